// The AST XML reader. Children are found by tag (the first child with that
// tag, compared exactly) or by place (the child at an index); texts and the
// tags that select a construct are cleaned before use. The reader stops at
// the first element it cannot make sense of, naming it and its place.
#include "semant/xml2ast.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/parallel.h"
#include "support/symbol.h"
#include "support/util.h"
#include "xml/xmlcursor.h"
#include "xml/xmlstream.h"

namespace {

// How many enclosing element names an error message shows at most.
constexpr size_t kPathShown = 10;

// The element's stored tag, for messages: control characters such as line
// feeds become '?', so that a message stays on one line.
std::string tagName(XMLNode *n) {
  std::string tag = n->tag ? n->tag : "";
  for (char &c : tag)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return tag;
}

// The tags from the top-level element down to n, the last few of them.
std::string pathOf(XMLNode *n) {
  std::vector<std::string> tags;
  size_t total = 0;
  for (XMLNode *p = n; p && p->parent; p = p->parent) {
    if (tags.size() < kPathShown) tags.push_back(tagName(p));
    total++;
  }
  std::string path = total > tags.size() ? ".../" : "";
  for (size_t i = tags.size(); i-- > 0;) {
    path += tags[i];
    if (i > 0) path += '/';
  }
  return path;
}

// Ends the process with one line about element n of the AST document.
[[noreturn]] void fail(XMLNode *n, const std::string &what) {
  fprintf(U_stderr(), "Malformed AST: %s (at %s)\n", what.c_str(), pathOf(n).c_str());
  U_exit(1);
}

// Whether c survives text cleaning.
bool keptChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == ' ' || c == '-' || c == '.' || c == '[' || c == ']' || c == '_';
}

// The text with every character outside the kept set dropped.
std::string onlyid(const char *s) {
  std::string r;
  if (!s) return r;
  for (; *s; s++)
    if (keptChar(*s)) r += *s;
  return r;
}

// The cleaned text of s: s itself when cleaning drops nothing (the usual
// case, which needs no copy), else the cleaned copy kept in buf.
std::string_view cleanView(const char *s, std::string &buf) {
  if (!s) return {};
  size_t n = 0;
  for (; s[n]; n++)
    if (!keptChar(s[n])) {
      buf = onlyid(s);
      return buf;
    }
  return std::string_view(s, n);
}

// The first child whose stored tag equals tag, or null.
XMLNode *xmlgetchildnode(XMLNode *n, const char *tag) {
  if (!n) return nullptr;
  for (int i = 0; i < n->children.count; i++) {
    XMLNode *c = n->children.items[i];
    if (c->tag && c->tag[0] == tag[0] && strcmp(c->tag, tag) == 0) return c;
  }
  return nullptr;
}

// The first child with that tag; its absence ends the run.
XMLNode *needChild(XMLNode *n, const char *tag) {
  XMLNode *c = xmlgetchildnode(n, tag);
  if (!c) fail(n, "element <" + tagName(n) + "> has no <" + tag + "> element");
  return c;
}

// The child at index i; its absence ends the run.
XMLNode *needAt(XMLNode *n, int i) {
  if (i >= n->children.count)
    fail(n, "element <" + tagName(n) + "> has no child element number " + std::to_string(i + 1));
  return n->children.items[i];
}

// Child 0 of the first child named tag: the element that a wrapper holds.
XMLNode *needWrapped(XMLNode *n, const char *tag) { return needAt(needChild(n, tag), 0); }

// The element's cleaned text; a missing text ends the run.
std::string needText(XMLNode *n) {
  if (!n->text) fail(n, "element <" + tagName(n) + "> has no text");
  return onlyid(n->text);
}

// The cleaned text of the first child named tag.
std::string childText(XMLNode *n, const char *tag) { return needText(needChild(n, tag)); }

// While a class's bodies are read into the work pool for its translation,
// their names are the interned symbols' lasting ones instead of copies: a
// symbol first made from such a name keeps it after the bodies are given
// back, and a name used a thousand times is held once.
thread_local bool internNames = false;

// While only the declarations of the classes are kept: the pool that the
// locals and statements of methods are built in, to be checked and given
// back with their class (null when bodies are kept).
thread_local U_pool bodyScratch = nullptr;

// A name that lives as long as its tree: a copy of the cleaned text.
char *nameOf(const char *text) {
  if (!internNames) return String(text);
  S_symbol sym = S_find(text);
  if (!sym) sym = S_Symbol(U_lastingString(text));
  return S_name(sym);
}
char *nameOf(const std::string &text) { return nameOf(text.c_str()); }

// The number in a position's text, as strtol reads the cleaned text; a
// text of at most nine digits is read directly.
int numberOf(const char *t) {
  int value = 0, digits = 0;
  for (; t[digits] >= '0' && t[digits] <= '9' && digits < 9; digits++) value = value * 10 + (t[digits] - '0');
  if (digits > 0 && t[digits] == '\0') return value;
  return static_cast<int>(strtol(onlyid(t).c_str(), nullptr, 10));
}

// The number in the text of pos's child named tag.
int posNumber(XMLNode *pos, const char *tag) {
  XMLNode *n = needChild(pos, tag);
  if (!n->text) fail(n, "element <" + tagName(n) + "> has no text");
  return numberOf(n->text);
}

// A position from a pos element.
A_pos xmlpos(XMLNode *pos) {
  int line = posNumber(pos, "line");
  int col = posNumber(pos, "col");
  return A_Pos(line, col);
}

// The position read from the first pos child.
A_pos posOf(XMLNode *n) { return xmlpos(needChild(n, "pos")); }

// The position read from child 0.
A_pos posAt0(XMLNode *n) { return xmlpos(needAt(n, 0)); }

// Whether text begins with prefix.
bool startsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// A declared type at p from a type text; null when the text names no type.
A_type typeOf(A_pos p, const char *text) {
  std::string t = onlyid(text);
  if (startsWith(t, "int[]")) return A_Type(p, A_intArrType, nullptr);
  if (startsWith(t, "int")) return A_Type(p, A_intType, nullptr);
  if (startsWith(t, "float[]")) return A_Type(p, A_floatArrType, nullptr);
  if (startsWith(t, "float")) return A_Type(p, A_floatType, nullptr);
  if (startsWith(t, "class ")) return A_Type(p, A_idType, nameOf(t.substr(6)));
  return nullptr;
}

// A declared type from the type text of the declaration whose pos element is
// given; null when the text names no type.
A_type xmltype(XMLNode *pos, const char *text) { return typeOf(xmlpos(pos), text); }

// The type of a declaration element from the text of its child named tag;
// a text that names no type ends the run.
A_type declType(XMLNode *decl, XMLNode *pos, const char *tag) {
  XMLNode *typeNode = needChild(decl, tag);
  if (!typeNode->text) fail(typeNode, "element <" + tagName(typeNode) + "> has no text");
  A_type t = xmltype(pos, typeNode->text);
  if (!t) fail(typeNode, "unknown type '" + onlyid(typeNode->text) + "' in <" + tagName(typeNode) + ">");
  return t;
}

// Ends the run for a list element whose item is missing.
[[noreturn]] void noItem(XMLNode *list, const std::string &item) {
  std::string what = "list element <";
  what += tagName(list);
  what += "> has no ";
  what += item;
  fail(list, what);
}

A_stm xmlstm(XMLNode *n);
A_exp xmlexp(XMLNode *n);
A_stmList xmlstmlist(XMLNode *n);
A_expList xmlexplist(XMLNode *n);
A_varDeclList xmlvardecllist(XMLNode *n);

// The rest of a nested list: its first child with the list's own tag.
XMLNode *restOf(XMLNode *list) { return list->tag ? xmlgetchildnode(list, list->tag) : nullptr; }

// Whether a list element's child 0 is a nested list instead of an item.
bool itemMissing(XMLNode *list, XMLNode *item) {
  return list->tag && item->tag && strcmp(item->tag, list->tag) == 0;
}

// Whether a list element is absent or empty.
bool emptyList(XMLNode *n) { return !n || n->children.count == 0; }

// An expression list: child 0, then the rest.
A_expList xmlexplist(XMLNode *n) {
  if (emptyList(n)) return nullptr;
  XMLNode *item = n->children.items[0];
  if (itemMissing(n, item)) noItem(n, "expression");
  A_exp head = xmlexp(item);
  return A_ExpList(head, xmlexplist(restOf(n)));
}

// A statement list: child 0, then the rest.
A_stmList xmlstmlist(XMLNode *n) {
  if (emptyList(n)) return nullptr;
  XMLNode *item = n->children.items[0];
  if (itemMissing(n, item)) noItem(n, "statement");
  A_stm head = xmlstm(item);
  return A_StmList(head, xmlstmlist(restOf(n)));
}

// The item of a declaration list: its first child with the item's tag.
XMLNode *declItem(XMLNode *list, const char *item) {
  XMLNode *c = xmlgetchildnode(list, item);
  if (!c) {
    std::string what = "<";
    what += item;
    what += "> item";
    noItem(list, what);
  }
  return c;
}

// A variable declaration with its initial values.
A_varDecl xmlvardecl(XMLNode *n) {
  XMLNode *pos = needChild(n, "pos");
  A_pos p = xmlpos(pos);
  A_type type = declType(n, pos, "Type");
  char *id = nameOf(childText(n, "id"));
  A_expList init = nullptr;
  if (XMLNode *value = xmlgetchildnode(n, "initValue"))
    init = A_ExpList(xmlexp(needChild(value, "num")), nullptr);
  else if (XMLNode *values = xmlgetchildnode(n, "initValueList"))
    init = xmlexplist(xmlgetchildnode(values, "expList"));
  return A_VarDecl(p, type, id, init);
}

// A variable declaration list.
A_varDeclList xmlvardecllist(XMLNode *n) {
  if (emptyList(n)) return nullptr;
  A_varDecl head = xmlvardecl(declItem(n, "varDecl"));
  return A_VarDeclList(head, xmlvardecllist(restOf(n)));
}

// A formal parameter.
A_formal xmlformal(XMLNode *n) {
  XMLNode *pos = needChild(n, "pos");
  A_pos p = xmlpos(pos);
  A_type type = declType(n, pos, "type");
  return A_Formal(p, type, nameOf(childText(n, "id")));
}

// A formal parameter list.
A_formalList xmlformallist(XMLNode *n) {
  if (emptyList(n)) return nullptr;
  A_formal head = xmlformal(declItem(n, "formal"));
  return A_FormalList(head, xmlformallist(restOf(n)));
}

// The list elements of a method declaration from index 3 on (the last of
// each tag counts).
struct MethodLists {
  XMLNode *formals = nullptr, *decls = nullptr, *stms = nullptr;
};
MethodLists methodLists(XMLNode *n) {
  MethodLists m;
  for (int i = 3; i < n->children.count; i++) {
    XMLNode *c = n->children.items[i];
    std::string buf;
    std::string_view tag = cleanView(c->tag, buf);
    if (tag == "formalList")
      m.formals = c;
    else if (tag == "varDeclList")
      m.decls = c;
    else if (tag == "stmList")
      m.stms = c;
  }
  return m;
}

// A method declaration: pos, type and name, then its lists. Without kept
// bodies its locals and statements are built in the scratch pool, for
// their refusals only, and the method has none.
A_methodDecl xmlmethoddecl(XMLNode *n) {
  XMLNode *pos = needChild(n, "pos");
  A_pos p = xmlpos(pos);
  A_type ret = declType(n, pos, "type");
  char *id = nameOf(childText(n, "name"));
  MethodLists lists = methodLists(n);
  A_formalList fl = xmlformallist(lists.formals);
  if (bodyScratch) {
    U_swapWork(bodyScratch);
    xmlvardecllist(lists.decls);
    xmlstmlist(lists.stms);
    U_swapWork(bodyScratch);
    return A_MethodDecl(p, ret, id, fl, nullptr, nullptr);
  }
  A_varDeclList vdl = xmlvardecllist(lists.decls);
  return A_MethodDecl(p, ret, id, fl, vdl, xmlstmlist(lists.stms));
}

// Gives each method of cd the locals and statements of its element in the
// class element n, which cd was read from.
void xmlmethodbodies(XMLNode *n, A_classDecl cd) {
  XMLNode *list = xmlgetchildnode(n, "methodDeclList");
  for (A_methodDeclList l = cd->methodDeclList; l && list; l = l->tail) {
    MethodLists lists = methodLists(declItem(list, "methodDecl"));
    l->head->varDeclList = xmlvardecllist(lists.decls);
    l->head->stmList = xmlstmlist(lists.stms);
    list = restOf(list);
  }
}

// A method declaration list.
A_methodDeclList xmlmethoddecllist(XMLNode *n) {
  if (emptyList(n)) return nullptr;
  A_methodDecl head = xmlmethoddecl(declItem(n, "methodDecl"));
  return A_MethodDeclList(head, xmlmethoddecllist(restOf(n)));
}

// A class declaration.
A_classDecl xmlclassdecl(XMLNode *n) {
  A_pos p = posOf(n);
  char *id = nameOf(childText(n, "className"));
  XMLNode *ext = xmlgetchildnode(n, "extends");
  char *parent = ext ? nameOf(needText(ext)) : nullptr;
  A_varDeclList fields = xmlvardecllist(xmlgetchildnode(n, "varDeclList"));
  A_methodDeclList methods = xmlmethoddecllist(xmlgetchildnode(n, "methodDeclList"));
  return A_ClassDecl(p, id, parent, fields, methods);
}

// A class declaration list.
A_classDeclList xmlclassdecllist(XMLNode *n) {
  if (emptyList(n)) return nullptr;
  A_classDecl head = xmlclassdecl(declItem(n, "classDecl"));
  return A_ClassDeclList(head, xmlclassdecllist(restOf(n)));
}

// The main method.
A_mainMethod xmlmain(XMLNode *n) {
  A_pos p = posOf(n);
  A_varDeclList decls = xmlvardecllist(xmlgetchildnode(n, "varDeclList"));
  return A_MainMethod(p, decls, xmlstmlist(xmlgetchildnode(n, "stmList")));
}

// The expression list held as child 0 of a wrapper element (none when the
// wrapper is empty).
A_expList wrappedList(XMLNode *wrapper) {
  return wrapper->children.count > 0 ? xmlexplist(wrapper->children.items[0]) : nullptr;
}

// A statement; an unknown tag gives no statement.
A_stm xmlstm(XMLNode *n) {
  std::string buf;
  std::string_view tag = cleanView(n->tag, buf);
  if (tag == "nestedStm") {
    A_pos p = posAt0(n);
    return A_NestedStm(p, xmlstmlist(xmlgetchildnode(n, "stmList")));
  }
  if (tag == "if") {
    A_pos p = posOf(n);
    A_exp cond = xmlexp(needAt(n, 1));
    A_stm thenStm = xmlstm(needWrapped(n, "then"));
    XMLNode *elseNode = xmlgetchildnode(n, "else");
    A_stm elseStm = elseNode ? xmlstm(needAt(elseNode, 0)) : nullptr;
    return A_IfStm(p, cond, thenStm, elseStm);
  }
  if (tag == "while") {
    A_pos p = posAt0(n);
    A_exp cond = xmlexp(needWrapped(n, "cond"));
    A_stm body = n->children.count >= 3 ? xmlstm(n->children.items[2]) : nullptr;
    return A_WhileStm(p, cond, body);
  }
  if (tag == "assign") {
    XMLNode *left = needWrapped(n, "left");
    A_pos p = posOf(left);
    A_exp l = xmlexp(left);
    return A_AssignStm(p, l, xmlexp(needWrapped(n, "right")));
  }
  if (tag == "arrayInit") {
    A_pos p = posAt0(n);
    A_exp arr = xmlexp(needWrapped(n, "left"));
    return A_ArrayInit(p, arr, wrappedList(needChild(n, "right")));
  }
  if (tag == "call") {
    A_pos p = posAt0(n);
    A_exp obj = xmlexp(needWrapped(n, "obj"));
    char *fun = nameOf(childText(n, "fun"));
    XMLNode *args = xmlgetchildnode(n, "args");
    return A_CallStm(p, obj, fun, args ? wrappedList(args) : nullptr);
  }
  if (tag == "continue") return A_Continue(posAt0(n));
  if (tag == "break") return A_Break(posAt0(n));
  if (tag == "starttime") return A_Starttime(posAt0(n));
  if (tag == "stoptime") return A_Stoptime(posAt0(n));
  if (tag == "return") {
    A_pos p = posAt0(n);
    return A_Return(p, n->children.count >= 2 ? xmlexp(n->children.items[1]) : nullptr);
  }
  if (tag == "putnum") {
    A_pos p = posAt0(n);
    return A_Putnum(p, xmlexp(needAt(n, 1)));
  }
  if (tag == "putch") {
    A_pos p = posOf(n);
    return A_Putch(p, xmlexp(needAt(n, 1)));
  }
  if (tag == "putarray") {
    A_pos p = posAt0(n);
    A_exp count = xmlexp(needWrapped(n, "arr"));
    return A_Putarray(p, count, xmlexp(needWrapped(n, "length")));
  }
  return nullptr;
}

// The operator a cleaned op text names; false for an unknown text.
bool opOf(const std::string &text, A_binop &op) {
  static const char *const names[] = {"AND",
                                      "OR",
                                      "LESS THAN",
                                      "LESS THAN OR EQUAL TO",
                                      "GREATER THAN",
                                      "GREATER THAN OR EQUAL TO",
                                      "EQUAL TO",
                                      "NOT EQUAL TO",
                                      "PLUS",
                                      "MINUS",
                                      "TIMES",
                                      "DIVIDES"};
  for (int i = 0; i < 12; i++)
    if (text == names[i]) {
      op = static_cast<A_binop>(i);
      return true;
    }
  return false;
}

// The operator named by an op text; an unknown text ends the run.
A_binop xmlop(XMLNode *opExp) {
  XMLNode *op = needChild(opExp, "op");
  std::string text = needText(op);
  A_binop binop;
  if (!opOf(text, binop)) fail(op, "unknown operator '" + text + "' in <" + tagName(op) + ">");
  return binop;
}

// An expression; an unknown tag gives no expression.
A_exp xmlexp(XMLNode *n) {
  std::string buf;
  std::string_view tag = cleanView(n->tag, buf);
  if (tag == "opExp") {
    A_pos p = posOf(n);
    A_exp left = xmlexp(needWrapped(n, "left"));
    A_binop op = xmlop(n);
    return A_OpExp(p, left, op, xmlexp(needWrapped(n, "right")));
  }
  if (tag == "arrExp") {
    A_pos p = posOf(n);
    A_exp arr = xmlexp(needWrapped(n, "arr"));
    return A_ArrayExp(p, arr, xmlexp(needWrapped(n, "index")));
  }
  if (tag == "callExp") {
    A_pos p = posOf(n);
    A_exp obj = xmlexp(needWrapped(n, "obj"));
    char *fun = nameOf(childText(n, "fun"));
    return A_CallExp(p, obj, fun, wrappedList(needChild(n, "par")));
  }
  if (tag == "classVarExp") {
    A_pos p = posOf(n);
    A_exp obj = xmlexp(needWrapped(n, "obj"));
    return A_ClassVarExp(p, obj, nameOf(childText(n, "var")));
  }
  if (tag == "true") return A_BoolConst(posOf(n), true);
  if (tag == "false") return A_BoolConst(posOf(n), false);
  if (tag == "num") {
    A_pos p = posOf(n);
    double v = strtod(childText(n, "value").c_str(), nullptr);
    return A_NumConst(p, static_cast<float>(v));
  }
  if (tag == "lengthOf") {
    A_pos p = posOf(n);
    return A_LengthExp(p, xmlexp(needAt(n, 1)));
  }
  if (tag == "id") {
    A_pos p = posOf(n);
    return A_IdExp(p, nameOf(childText(n, "string")));
  }
  if (tag == "this") return A_ThisExp(posOf(n));
  if (tag == "newInt") {
    A_pos p = posOf(n);
    return A_NewIntArrExp(p, xmlexp(needAt(n, 1)));
  }
  if (tag == "newFloat") {
    A_pos p = posOf(n);
    return A_NewFloatArrExp(p, xmlexp(needAt(n, 1)));
  }
  if (tag == "newObj") {
    A_pos p = posOf(n);
    return A_NewObjExp(p, nameOf(childText(n, "id")));
  }
  if (tag == "notExp") {
    A_pos p = posOf(n);
    return A_NotExp(p, xmlexp(needAt(n, 1)));
  }
  if (tag == "minusExp") {
    A_pos p = posOf(n);
    return A_MinusExp(p, xmlexp(needAt(n, 1)));
  }
  if (tag == "escExp") {
    A_pos p = posOf(n);
    if (XMLNode *stms = xmlgetchildnode(n, "stmList")) {
      A_stmList sl = xmlstmlist(stms);
      return A_EscExp(p, sl, xmlexp(needAt(n, 2)));
    }
    return A_EscExp(p, nullptr, xmlexp(needAt(n, 1)));
  }
  if (tag == "getnum") return A_Getnum(posOf(n));
  if (tag == "getch") return A_Getch(posOf(n));
  if (tag == "getarray") {
    A_pos p = posOf(n);
    return A_Getarray(p, xmlexp(needAt(n, 1)));
  }
  return nullptr;
}

// The direct reader of the elements srcparse writes: main, a class, or a
// class's method bodies, read straight from a copy of their bytes into the
// records the tree reader above makes of them, in the same order and with
// the same names. It knows only the writer's shape (each construct's
// elements in their fixed order, texts between them, no attributes or
// comments); at anything else it gives up (Decline), and the element is
// read through its tree instead, which also writes the messages.
class DirectAst : public XMLCursor {
 public:
  DirectAst(char *bytes, size_t len) : XMLCursor(bytes, len) { items_.clear(); }

  // main: its position, declarations and statements.
  A_mainMethod mainMethod() {
    tag("<main>");
    A_pos p = pos();
    A_varDeclList decls = optionalVarDecls();
    A_stmList stms = optionalStms();
    tag("</main>");
    finish();
    return A_MainMethod(p, decls, stms);
  }

  // A class: position, name, base class, fields and methods.
  A_classDecl classDecl() {
    tag("<classDecl>");
    A_pos p = pos();
    tag("<className>");
    char *id = name("</className>");
    char *parent = nullptr;
    if (next("<extends>")) {
      tag("<extends>");
      parent = name("</extends>");
    }
    A_varDeclList fields = optionalVarDecls();
    A_methodDeclList methods = nullptr;
    if (next("<methodDeclList>")) {
      size_t base = items_.size();
      list("<methodDeclList>", "</methodDeclList>", [&] { items_.push_back(methodDecl()); });
      methods = linked(base, A_MethodDeclList);
    }
    tag("</classDecl>");
    finish();
    return A_ClassDecl(p, id, parent, fields, methods);
  }

  // The locals and statements of each method of the class element, given
  // to cd's methods in turn (the rest of the element is passed over).
  void bodies(A_classDecl cd) {
    tag("<classDecl>");
    skipElement("<pos>");
    skipElement("<className>");
    if (next("<extends>")) skipElement("<extends>");
    if (next("<varDeclList>")) skipElement("<varDeclList>");
    std::vector<std::pair<A_varDeclList, A_stmList>> found;
    if (next("<methodDeclList>")) {
      list("<methodDeclList>", "</methodDeclList>", [&] {
        tag("<methodDecl>");
        skipElement("<pos>");
        skipElement("<type>");
        skipElement("<name>");
        if (next("<formalList>")) skipElement("<formalList>");
        A_varDeclList decls = optionalVarDecls();
        A_stmList stms = optionalStms();
        tag("</methodDecl>");
        found.emplace_back(decls, stms);
      });
    }
    tag("</classDecl>");
    finish();
    A_methodDeclList l = cd->methodDeclList;
    for (size_t k = 0; l != nullptr && k < found.size(); l = l->tail, k++) {
      l->head->varDeclList = found[k].first;
      l->head->stmList = found[k].second;
    }
  }

 private:
  // The name of a text, as nameOf(onlyid(text)) makes it: the text itself
  // when cleaning drops nothing (the writer's names), without a copy.
  static char *cleanName(const char *text) {
    for (const char *c = text; *c; c++)
      if (!keptChar(*c)) return nameOf(onlyid(text));
    return nameOf(text);
  }

  // A number constant's value, as strtod reads the cleaned text: an integer
  // of up to fifteen digits, which strtod reads exactly, directly.
  static double numberText(const char *text) {
    const char *c = text + (*text == '-' ? 1 : 0);
    int64_t value = 0;
    int digits = 0;
    for (; *c >= '0' && *c <= '9' && digits < 15; c++, digits++) value = value * 10 + (*c - '0');
    if (digits > 0 && *c == '\0') return *text == '-' ? -static_cast<double>(value) : static_cast<double>(value);
    return strtod(onlyid(text).c_str(), nullptr);
  }

  // While it lives, records are made in the scratch pool of bodies.
  struct InScratch {
    InScratch() { U_swapWork(bodyScratch); }
    ~InScratch() { U_swapWork(bodyScratch); }
  };

  // The name in the text up to endTag, cleaned.
  template <size_t N> char *name(const char (&endTag)[N]) { return cleanName(text(endTag)); }

  // Passes over the next element, which must be t's, and everything in it.
  template <size_t N> void skipElement(const char (&t)[N]) {
    tag(t);
    for (size_t depth = 1; depth > 0;) {
      skipText();
      if (end_ - p_ < 2) decline();
      if (p_[1] == '/') {
        depth--;
      } else if (p_[1] == '!' || p_[1] == '?') {
        decline();
      } else {
        depth++;
      }
      while (p_ < end_ && *p_ != '>') {
        if (*p_ == '"' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '>')) decline();
        p_++;
      }
      if (p_ >= end_) decline();
      p_++;
    }
  }

  // The position in the next pos element.
  struct Place {
    int line, col;
  };
  Place place() {
    // The writer's bytes, read at once: "<pos><line>" digits "</line><col>"
    // digits "</col></pos>" (up to nine digits each, as numberOf reads them).
    skipText();
    if (static_cast<size_t>(end_ - p_) > 40 && memcmp(p_, "<pos><line>", 11) == 0) {
      char *q = p_ + 11;
      int line = 0, col = 0, digits = 0;
      for (; *q >= '0' && *q <= '9' && digits < 9; q++, digits++) line = line * 10 + (*q - '0');
      if (digits > 0 && memcmp(q, "</line><col>", 12) == 0) {
        q += 12;
        int colDigits = 0;
        for (; *q >= '0' && *q <= '9' && colDigits < 9; q++, colDigits++) col = col * 10 + (*q - '0');
        if (colDigits > 0 && memcmp(q, "</col></pos>", 12) == 0) {
          p_ = q + 12;
          return {line, col};
        }
      }
    }
    tag("<pos>");
    tag("<line>");
    int line = numberOf(text("</line>"));
    tag("<col>");
    int col = numberOf(text("</col>"));
    tag("</pos>");
    return {line, col};
  }
  A_pos pos() {
    Place at = place();
    return A_Pos(at.line, at.col);
  }

  // The items pushed since base as a list (the records made from the back,
  // as the tree reader's recursion makes them), taken off the stack.
  template <class Item, class List> List linked(size_t base, List (*make)(Item, List)) {
    List l = nullptr;
    for (size_t k = items_.size(); k-- > base;) l = make(static_cast<Item>(items_[k]), l);
    items_.resize(base);
    return l;
  }

  // A declared type from the text up to endTag, at the place given.
  template <size_t N> A_type type(const char (&endTag)[N], Place at) {
    A_type t = typeOf(A_Pos(at.line, at.col), text(endTag));
    if (!t) decline();
    return t;
  }

  // A variable declaration with its initial values.
  A_varDecl varDecl() {
    Place at = place();
    A_pos p = A_Pos(at.line, at.col);
    tag("<Type>");
    A_type t = type("</Type>", at);
    tag("<id>");
    char *id = name("</id>");
    A_expList init = nullptr;
    if (next("<initValue>")) {
      tag("<initValue>");
      if (!next("<num>")) decline();
      init = A_ExpList(exp(), nullptr);
      tag("</initValue>");
    } else if (next("<initValueList>")) {
      tag("<initValueList>");
      init = optionalExps();
      tag("</initValueList>");
    }
    return A_VarDecl(p, t, id, init);
  }
  A_varDeclList optionalVarDecls() {
    if (!next("<varDeclList>")) return nullptr;
    size_t base = items_.size();
    list("<varDeclList>", "</varDeclList>", [&] {
      tag("<varDecl>");
      items_.push_back(varDecl());
      tag("</varDecl>");
    });
    return linked(base, A_VarDeclList);
  }

  // A method: position, return type, name, parameters, locals and
  // statements (the locals and statements in the scratch pool, and not
  // kept, while only declarations are read).
  A_methodDecl methodDecl() {
    tag("<methodDecl>");
    Place at = place();
    A_pos p = A_Pos(at.line, at.col);
    tag("<type>");
    A_type ret = type("</type>", at);
    tag("<name>");
    char *id = name("</name>");
    A_formalList formals = nullptr;
    if (next("<formalList>")) {
      size_t base = items_.size();
      list("<formalList>", "</formalList>", [&] {
        tag("<formal>");
        Place fat = place();
        A_pos fp = A_Pos(fat.line, fat.col);
        tag("<type>");
        A_type ft = type("</type>", fat);
        tag("<id>");
        items_.push_back(A_Formal(fp, ft, name("</id>")));
        tag("</formal>");
      });
      formals = linked(base, A_FormalList);
    }
    A_varDeclList decls;
    A_stmList stms;
    if (bodyScratch) {
      InScratch scratch;
      optionalVarDecls();
      optionalStms();
      decls = nullptr;
      stms = nullptr;
    } else {
      decls = optionalVarDecls();
      stms = optionalStms();
    }
    tag("</methodDecl>");
    return A_MethodDecl(p, ret, id, formals, decls, stms);
  }

  A_stmList optionalStms() {
    if (!next("<stmList>")) return nullptr;
    size_t base = items_.size();
    list("<stmList>", "</stmList>", [&] { items_.push_back(stm()); });
    return linked(base, A_StmList);
  }
  A_expList optionalExps() {
    if (!next("<expList>")) return nullptr;
    size_t base = items_.size();
    list("<expList>", "</expList>", [&] { items_.push_back(exp()); });
    return linked(base, A_ExpList);
  }
  // The expression wrapped in the element open/close.
  template <size_t N, size_t M> A_exp wrapped(const char (&open)[N], const char (&close)[M]) {
    tag(open);
    A_exp e = exp();
    tag(close);
    return e;
  }

  // A statement.
  A_stm stm() {
    std::string_view t = startTag();
    A_stm s;
    if (t == "nestedStm") {
      A_pos p = pos();
      s = A_NestedStm(p, optionalStms());
    } else if (t == "if") {
      A_pos p = pos();
      A_exp cond = exp();
      tag("<then>");
      A_stm thenStm = stm();
      tag("</then>");
      A_stm elseStm = nullptr;
      if (next("<else>")) {
        tag("<else>");
        elseStm = stm();
        tag("</else>");
      }
      s = A_IfStm(p, cond, thenStm, elseStm);
    } else if (t == "while") {
      A_pos p = pos();
      A_exp cond = wrapped("<cond>", "</cond>");
      s = A_WhileStm(p, cond, next("</while>") ? nullptr : stm());
    } else if (t == "assign") {
      tag("<left>");
      A_exp left = exp();
      tag("</left>");
      A_pos p = A_Pos(left->pos->line, left->pos->col);  // the left side's own
      s = A_AssignStm(p, left, wrapped("<right>", "</right>"));
    } else if (t == "arrayInit") {
      A_pos p = pos();
      A_exp arr = wrapped("<left>", "</left>");
      tag("<right>");
      s = A_ArrayInit(p, arr, optionalExps());
      tag("</right>");
    } else if (t == "call") {
      A_pos p = pos();
      A_exp obj = wrapped("<obj>", "</obj>");
      tag("<fun>");
      char *fun = name("</fun>");
      tag("<args>");
      s = A_CallStm(p, obj, fun, optionalExps());
      tag("</args>");
    } else if (t == "continue") {
      s = A_Continue(pos());
    } else if (t == "break") {
      s = A_Break(pos());
    } else if (t == "starttime") {
      s = A_Starttime(pos());
    } else if (t == "stoptime") {
      s = A_Stoptime(pos());
    } else if (t == "return") {
      A_pos p = pos();
      s = A_Return(p, next("</return>") ? nullptr : exp());
    } else if (t == "putnum") {
      A_pos p = pos();
      s = A_Putnum(p, exp());
    } else if (t == "putch") {
      A_pos p = pos();
      s = A_Putch(p, exp());
    } else if (t == "putarray") {
      A_pos p = pos();
      A_exp count = wrapped("<arr>", "</arr>");
      s = A_Putarray(p, count, wrapped("<length>", "</length>"));
    } else {
      decline();
    }
    endTag(t);
    return s;
  }

  // An expression.
  A_exp exp() {
    std::string_view t = startTag();
    A_exp e;
    if (t == "opExp") {
      A_pos p = pos();
      A_exp left = wrapped("<left>", "</left>");
      tag("<op>");
      A_binop op;
      if (!opOf(onlyid(text("</op>")), op)) decline();
      e = A_OpExp(p, left, op, wrapped("<right>", "</right>"));
    } else if (t == "arrExp") {
      A_pos p = pos();
      A_exp arr = wrapped("<arr>", "</arr>");
      e = A_ArrayExp(p, arr, wrapped("<index>", "</index>"));
    } else if (t == "callExp") {
      A_pos p = pos();
      A_exp obj = wrapped("<obj>", "</obj>");
      tag("<fun>");
      char *fun = name("</fun>");
      tag("<par>");
      e = A_CallExp(p, obj, fun, optionalExps());
      tag("</par>");
    } else if (t == "classVarExp") {
      A_pos p = pos();
      A_exp obj = wrapped("<obj>", "</obj>");
      tag("<var>");
      e = A_ClassVarExp(p, obj, name("</var>"));
    } else if (t == "true" || t == "false") {
      e = A_BoolConst(pos(), t == "true");
    } else if (t == "num") {
      A_pos p = pos();
      tag("<value>");
      double v = numberText(text("</value>"));
      e = A_NumConst(p, static_cast<float>(v));
    } else if (t == "lengthOf") {
      A_pos p = pos();
      e = A_LengthExp(p, exp());
    } else if (t == "id") {
      A_pos p = pos();
      tag("<string>");
      e = A_IdExp(p, name("</string>"));
    } else if (t == "this") {
      e = A_ThisExp(pos());
    } else if (t == "newInt") {
      A_pos p = pos();
      e = A_NewIntArrExp(p, exp());
    } else if (t == "newFloat") {
      A_pos p = pos();
      e = A_NewFloatArrExp(p, exp());
    } else if (t == "newObj") {
      A_pos p = pos();
      tag("<id>");
      e = A_NewObjExp(p, name("</id>"));
    } else if (t == "notExp") {
      A_pos p = pos();
      e = A_NotExp(p, exp());
    } else if (t == "minusExp") {
      A_pos p = pos();
      e = A_MinusExp(p, exp());
    } else if (t == "escExp") {
      A_pos p = pos();
      A_stmList stms = optionalStms();
      e = A_EscExp(p, stms, exp());
    } else if (t == "getnum") {
      e = A_Getnum(pos());
    } else if (t == "getch") {
      e = A_Getch(pos());
    } else if (t == "getarray") {
      A_pos p = pos();
      e = A_Getarray(p, exp());
    } else {
      decline();
    }
    endTag(t);
    return e;
  }

  // The items of the lists being read, innermost last (one stack per thread,
  // kept from element to element).
  static thread_local std::vector<void *> items_;
};
thread_local std::vector<void *> DirectAst::items_;

// Reads the element at range of file straight from a copy of its bytes in
// scratch with read(reader); false when the reader gave up (what it made
// is left unused).
template <class Read>
bool readDirect(XMLFile *file, size_t start, size_t end, std::vector<char> &scratch, Read &&read) {
  XMLFile_copy(file, start, end, scratch);
  DirectAst reader(scratch.data(), end - start);
  try {
    read(reader);
    return true;
  } catch (const DirectAst::Decline &) {
    return false;
  }
}

} // namespace

// Reads the top-level element into a program: position, main method and classes.
A_prog xmlprog(XMLNode *element) {
  if (!element) xmlnoprog();
  A_pos p = posOf(element);
  A_mainMethod m = xmlmain(needChild(element, "main"));
  return A_Prog(p, m, xmlclassdecllist(xmlgetchildnode(element, "classDeclList")));
}

// Reports AST text without a top-level element on standard error and exits with status 1.
void xmlnoprog() {
  fputs("Malformed AST: the document has no top-level element\n", stderr);
  U_exit(1);
}

namespace {

// The parts of an AST file that the program is read from, as the check scan
// finds them: the first top-level element; where its first pos, main and
// classDeclList children lie; and the chain of class lists, each link
// holding a class and the rest of the list.
class AstParts : public XMLObserver {
 public:
  // Where an element lies in the file (end 0: not seen).
  struct Range {
    size_t start = 0, end = 0;
  };
  // One class list: whether it has children, its first classDecl child and
  // whether it has a classDeclList child (the next link).
  struct Link {
    bool any = false, hasList = false;
    Range item;
  };

  // A start tag: notes the children of the top element and of the open links.
  void open(size_t depth, const char *name, size_t n, size_t at) override {
    auto is = [&](const char *tag) { return strlen(tag) == n && memcmp(name, tag, n) == 0; };
    if (depth == 1) {
      if (haveTop) return;  // only the first top-level element is read
      haveTop = true;
      topTag.assign(name, n);
      openLinks_ = 1;
      return;
    }
    if (depth != openLinks_ + 1) return;  // not a child of the top element or of the innermost link
    if (depth == 2) {
      if (is("pos") && !pos.end && !capturing(pos)) capture(pos, depth, at);
      else if (is("main") && !main.end && !capturing(main)) capture(main, depth, at);
      else if (is("classDeclList") && links.empty()) openLink(depth);
      return;
    }
    Link &link = links[depth - 3];
    link.any = true;
    if (is("classDecl") && link.item.end == 0 && !capturing(link.item)) capture(link.item, depth, at);
    else if (is("classDeclList") && !link.hasList) {
      link.hasList = true;
      openLink(depth);
    }
  }

  // Attributes are not read.
  void attribute(const char *, size_t, const char *, size_t) override {}
  // Text is read from each part's own tree.
  void text(size_t, const char *, size_t) override {}

  // An end: a captured part ends, or an open link (or the top) closes.
  void close(size_t depth, size_t end) override {
    if (target_ != nullptr && depth == targetDepth_) {
      target_->end = end;
      target_ = nullptr;
    }
    if (depth == openLinks_) openLinks_--;
  }

  // The main method and each class are read whole: nothing inside them
  // makes a difference here.
  bool isItem(const char *name, size_t n) const override {
    return (n == 4 && memcmp(name, "main", 4) == 0) || (n == 9 && memcmp(name, "classDecl", 9) == 0);
  }

  bool haveTop = false;
  std::string topTag;
  Range pos, main;
  std::deque<Link> links;

 private:
  // Starts following the element at depth as the part range.
  void capture(Range &range, size_t depth, size_t at) {
    range.start = at;
    target_ = &range;
    targetDepth_ = depth;
  }
  // Whether range is the part being followed now.
  bool capturing(const Range &range) const { return target_ == &range; }
  // A class list element at depth becomes the innermost open link.
  void openLink(size_t depth) {
    links.emplace_back();
    openLinks_ = depth;
  }

  size_t openLinks_ = 0;  // the top element and the open links lie at depths 1 to this
  Range *target_ = nullptr;
  size_t targetDepth_ = 0;
};

// The tree of one part of the file, built over a copy of its bytes, its
// element hung under parent so that messages name the element's place.
class PartTree {
 public:
  // Builds the tree of range in file.
  PartTree(XMLFile *file, const AstParts::Range &range, XMLNode *parent, std::vector<char> &scratch)
      : tree_(file, range.start, range.end, scratch) {
    tree_.element()->parent = parent;
  }

  XMLNode *element() const { return tree_.element(); }

 private:
  XMLElementTree tree_;
};

// A stand-in for an element of the file that is not built, with its tag and
// parent only: what messages need of the elements above a part.
XMLNode *standIn(std::deque<XMLNode> &nodes, const char *tag, XMLNode *parent) {
  XMLNode &node = nodes.emplace_back();
  node = XMLNode{};
  node.tag = const_cast<char *>(tag);
  node.parent = parent;
  return &node;
}

}  // namespace

// What the reading of a program keeps for reading its classes' bodies
// again: the open file and where each class lies in it.
struct AST_BodyReader::Kept {
  U_keptPools pools;  // the classes read on workers; they outlive the file
  XMLFile file;
  std::unordered_map<A_classDecl, AstParts::Range> classes;
  std::deque<XMLNode> standIns;  // the parent of every class element read again
  ~Kept() { XMLFile_close(&file); }
};

namespace {

// The scratch pool's place, to give back what one class's bodies took.
class ScratchMark {
 public:
  ScratchMark() {
    if (!bodyScratch) return;
    U_swapWork(bodyScratch);
    mark_ = U_markWork();
    U_swapWork(bodyScratch);
  }
  // Gives back everything built in the scratch pool since the mark.
  void release() {
    if (!bodyScratch) return;
    U_swapWork(bodyScratch);
    U_releaseWork(mark_);
    U_swapWork(bodyScratch);
  }

 private:
  U_mark mark_;
};

// Reads the program of the AST file at path a part at a time. With kept
// set, only the classes' declarations are kept (their bodies checked and
// given back), kept holds the open file and each class's place, and the
// classes are read on threads workers when that is more than one.
A_prog readProgram(const std::string &path, AST_BodyReader::Kept *kept, unsigned threads = 1) {
  XMLFile localFile;
  XMLFile &file = kept ? kept->file : localFile;
  if (!XMLFile_open(&file, path.c_str())) return nullptr;
  AstParts parts;
  std::string unclosed;
  // Parts of 3 MiB or more: a file of some 50 MiB is scanned on 15 threads.
  XMLCheck scanned = XMLFile_check(&file, &parts, &unclosed, XMLParts{0, size_t{3} << 20});
  if (scanned == XMLCheck::Unclosed)
    fprintf(stderr, "File '%s' ends early: <%s> is not closed\n", path.c_str(), unclosed.c_str());
  if (scanned != XMLCheck::Complete) {
    if (!kept) XMLFile_close(&file);
    return nullptr;
  }
  if (!parts.haveTop) xmlnoprog();

  std::deque<XMLNode> standIns;
  std::vector<char> scratch;
  XMLNode *root = standIn(standIns, nullptr, nullptr);
  XMLNode *program = standIn(standIns, parts.topTag.c_str(), root);
  if (parts.pos.end == 0) needChild(program, "pos");
  A_pos p = xmlpos(PartTree(&file, parts.pos, program, scratch).element());
  if (parts.main.end == 0) needChild(program, "main");
  A_mainMethod m = nullptr;
  if (!readDirect(&file, parts.main.start, parts.main.end, scratch, [&](DirectAst &r) { m = r.mainMethod(); }))
    m = xmlmain(PartTree(&file, parts.main, program, scratch).element());
  // The links the list reader goes through, each under the stand-in of its
  // list element: up to one without the rest of the list, or without a
  // class (refused in its turn).
  std::vector<std::pair<const AstParts::Link *, XMLNode *>> walk;
  XMLNode *list = program;
  for (const AstParts::Link &link : parts.links) {
    list = standIn(standIns, "classDeclList", list);
    if (!link.any) break;
    walk.emplace_back(&link, list);
    if (link.item.end == 0 || !link.hasList) break;
  }
  std::vector<A_classDecl> read(walk.size());
  // Reads the class of step k; only the declarations are kept.
  auto readClass = [&](size_t k, std::vector<char> &bytes) {
    ScratchMark bodies;
    const AstParts::Range &range = walk[k].first->item;
    if (!readDirect(&file, range.start, range.end, bytes, [&](DirectAst &r) { read[k] = r.classDecl(); }))
      read[k] = xmlclassdecl(PartTree(&file, range, walk[k].second, bytes).element());
    if (kept) bodies.release();
  };
  A_classDeclList classes = nullptr;
  A_classDeclList *next = &classes;
  // Takes step k in its turn.
  auto take = [&](size_t k) {
    if (walk[k].first->item.end == 0) declItem(walk[k].second, "classDecl");
    if (kept) kept->classes[read[k]] = walk[k].first->item;
    *next = A_ClassDeclList(read[k], nullptr);
    next = &(*next)->tail;
  };
  if (kept && threads > 1) {
    // The classes are read on the workers into pools that live with kept,
    // their bodies built in a scratch pool of each worker's own.
    auto work = [&](size_t k) {
      if (walk[k].first->item.end == 0) return;
      thread_local std::vector<char> bytes;
      thread_local U_pool scratchOfWorker = U_newPool();
      U_keptPools::In records(kept->pools);
      bodyScratch = scratchOfWorker;
      readClass(k, bytes);
      bodyScratch = nullptr;
    };
    U_inOrder(walk.size(), threads, 4 * size_t(threads), work, take);
  } else {
    for (size_t k = 0; k < walk.size(); k++) {
      if (walk[k].first->item.end != 0) readClass(k, scratch);
      take(k);
    }
  }
  if (!kept) XMLFile_close(&file);
  return A_Prog(p, m, classes);
}

}  // namespace

// Reads the program of the AST file at path a part at a time.
A_prog xmlprogfile(const std::string &path) { return readProgram(path, nullptr); }

AST_BodyReader::AST_BodyReader(unsigned threads) : threads_(threads) {}
AST_BodyReader::~AST_BodyReader() = default;

// Reads the program with its classes' declarations only.
A_prog AST_BodyReader::open(const std::string &path) {
  kept_ = std::make_unique<Kept>();
  U_pool scratch = U_newPool();
  bodyScratch = scratch;
  A_prog prog = readProgram(path, kept_.get(), threads_);
  bodyScratch = nullptr;
  U_freePool(scratch);
  standIn(kept_->standIns, nullptr, nullptr);  // the parent load gives every class element
  return prog;
}

// Reads cd's bodies again, from a tree of its element.
void AST_BodyReader::load(A_classDecl cd) {
  auto it = kept_->classes.find(cd);
  if (it == kept_->classes.end()) return;
  thread_local std::vector<char> scratch;
  internNames = true;
  const AstParts::Range &range = it->second;
  if (!readDirect(&kept_->file, range.start, range.end, scratch, [&](DirectAst &r) { r.bodies(cd); })) {
    PartTree tree(&kept_->file, range, &kept_->standIns.front(), scratch);
    xmlmethodbodies(tree.element(), cd);
  }
  internNames = false;
}

// Takes cd's bodies away.
void AST_BodyReader::drop(A_classDecl cd) {
  for (A_methodDeclList l = cd->methodDeclList; l; l = l->tail) {
    l->head->varDeclList = nullptr;
    l->head->stmList = nullptr;
  }
}

