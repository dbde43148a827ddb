// The IR XML reader. Elements are found by tag (the first child with that
// tag) or by place (the child at an index); every text is cleaned before use.
// Where the tree cannot be built from an element, the reader names the
// element on standard error and ends the process with status 255.
#include "ir/xml2irp.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ir/check_routines.h"
#include "ir/print_irp.h"
#include "support/symbol.h"
#include "support/temp.h"
#include "support/util.h"

namespace {

// Status of a run that met an unusable IR file (-1 as the shell sees it).
constexpr int kBadInputStatus = 255;

// Ends the process after writing one line about a malformed element.
[[noreturn]] void fail(const std::string &line) {
  fprintf(U_stderr(), "%s\n", line.c_str());
  U_exit(kBadInputStatus);
}

// Whether c survives text cleaning.
bool keptChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == ' ' || c == '$' || c == '-' || c == '.' || c == '[' || c == ']' || c == '_';
}

// The text with every character outside the kept set dropped.
std::string clean(const char *s) {
  std::string r;
  if (!s) return r;
  for (; *s; s++)
    if (keptChar(*s)) r += *s;
  return r;
}

// A cleaned copy of a text that lives for the rest of the run; most texts
// lose nothing to cleaning and are copied as they are.
char *onlyid(const char *s) {
  const char *p = s;
  if (p != nullptr)
    while (*p != '\0' && keptChar(*p)) p++;
  if (p != nullptr && *p == '\0') return String(s);
  return String(clean(s).c_str());
}

// The element's tag as cleaned text.
std::string tagOf(XMLNode *n) { return clean(n->tag); }

// The first child whose stored tag equals tag, or null.
XMLNode *childByTag(XMLNode *n, const char *tag) {
  for (int i = 0; i < n->children.count; i++) {
    XMLNode *c = n->children.items[i];
    if (c->tag && strcmp(c->tag, tag) == 0) return c;
  }
  return nullptr;
}

// The first child with that tag; its absence is fatal.
XMLNode *needChild(XMLNode *n, const char *tag) {
  XMLNode *c = childByTag(n, tag);
  if (!c) fail("Invalid " + tagOf(n) + " Element: missing child <" + tag + ">.");
  return c;
}

// The child at index i; its absence is fatal.
XMLNode *needAt(XMLNode *n, int i) {
  if (i >= n->children.count)
    fail("Invalid " + tagOf(n) + " Element: missing child " + std::to_string(i) + ".");
  return n->children.items[i];
}

// The first child of the first child named tag (the wrapped element).
XMLNode *needWrapped(XMLNode *n, const char *tag) { return needAt(needChild(n, tag), 0); }

// The element's own text, cleaned and copied; a missing text is fatal.
char *needText(XMLNode *n) {
  if (!n->text) fail("Invalid " + tagOf(n) + " Element: missing text.");
  return onlyid(n->text);
}

// The cleaned text of the first child named tag.
char *childText(XMLNode *n, const char *tag) { return needText(needChild(n, tag)); }

// A type name: "T_float" gives T_float, anything else T_int.
T_type typeOf(const char *text) { return strcmp(text, "T_float") == 0 ? T_float : T_int; }

// The type named by the first child named type (or ret_type).
T_type childType(XMLNode *n, const char *tag) { return typeOf(childText(n, tag)); }

// A label named by a cleaned text. A new label gets a lasting copy of it,
// so that the label outlives the function that named it first.
Temp_label labelOf(char *text) {
  if (S_symbol known = S_find(text)) return known;
  return Temp_namedlabel(U_lastingString(text));
}

// A base-10 integer the way a string-to-long conversion reads it, narrowed
// to 32 bits.
int32_t intOf(const char *text) { return static_cast<int32_t>(strtol(text, nullptr, 10)); }

// A decimal floating-point number narrowed to 32 bits.
float floatOf(const char *text) { return static_cast<float>(strtod(text, nullptr)); }

T_stm xmlirpstm(XMLNode *n);
T_exp xmlirpexp(XMLNode *n);

// The temporaries the reader has named, by number, once tracking is on; and
// where the types they had before a read go, while a log is set.
struct TempTracking {
  bool on = false;
  std::unordered_map<int32_t, Temp_temp> byNumber;
  std::vector<std::pair<Temp_temp, T_type>> *log = nullptr;
};
// This thread's tracking (a worker reads with none), behind a pointer so
// that using it costs no call to make the thread's variables.
thread_local TempTracking *threadTracking = nullptr;
inline TempTracking &tracking() {
  if (threadTracking == nullptr) threadTracking = new TempTracking();
  return *threadTracking;
}

// A temp element: the one temporary of that number, re-typed.
Temp_temp xmlirptemp(XMLNode *n) {
  char *text = childText(n, "name");
  errno = 0;
  long num = strtol(text, nullptr, 10);
  // The counter of fresh temporaries must stay representable above the number.
  if (errno == ERANGE || num < INT32_MIN || num >= INT32_MAX)
    fail("Invalid temp Element: number " + std::string(text) + " out of range.");
  return xmlirpNameTemp(static_cast<int32_t>(num), childType(n, "type"));
}

// A nested temporary list: head, then the rest in a TempList child.
Temp_tempList xmlirptemplist(XMLNode *n) {
  switch (n->children.count) {
  case 0:
    return nullptr;
  case 1:
    return Temp_TempList(xmlirptemp(needAt(n, 0)), nullptr);
  case 2: {
    Temp_temp head = xmlirptemp(needAt(n, 0));
    return Temp_TempList(head, xmlirptemplist(needChild(n, "TempList")));
  }
  default:
    fail("Invalid TempList Element.");
  }
}

// A nested expression list: head, then the rest in an ExpList child.
T_expList xmlirpexplist(XMLNode *n) {
  T_exp head = xmlirpexp(needAt(n, 0));
  if (n->children.count == 1) return T_ExpList(head, nullptr);
  return T_ExpList(head, xmlirpexplist(needChild(n, "ExpList")));
}

// The relational operator named by a Cjump's op text.
T_relOp relOpOf(XMLNode *cjump) {
  char *text = childText(cjump, "op");
  for (int i = 0; i < 6; i++)
    if (strcmp(text, printIRP_relOpName(static_cast<T_relOp>(i))) == 0) return static_cast<T_relOp>(i);
  fail("Invalid Cjump Element: unknown op " + std::string(text) + ".");
}

// The binary operator named by a Binop's op text; an unknown text adds.
T_binOp binOpOf(XMLNode *binop) {
  char *text = childText(binop, "op");
  for (int i = 0; i < 6; i++)
    if (strcmp(text, printIRP_binOpName(static_cast<T_binOp>(i))) == 0) return static_cast<T_binOp>(i);
  return T_plus;
}

// A statement element; an unknown tag gives no statement.
T_stm xmlirpstm(XMLNode *n) {
  std::string tag = tagOf(n);
  if (tag == "Seq") {
    T_stm left = xmlirpstm(needAt(n, 0));
    return T_Seq(left, xmlirpstm(needAt(n, 1)));
  }
  if (tag == "Label") return T_Label(labelOf(needText(n)));
  if (tag == "Jump") return T_Jump(labelOf(childText(n, "label")));
  if (tag == "Cjump") {
    T_relOp op = relOpOf(n);
    T_exp left = xmlirpexp(needWrapped(n, "left"));
    T_exp right = xmlirpexp(needWrapped(n, "right"));
    Temp_label t = labelOf(childText(n, "true"));
    return T_Cjump(op, left, right, t, labelOf(childText(n, "false")));
  }
  if (tag == "Move") {
    T_exp dst = xmlirpexp(needWrapped(n, "left"));
    return T_Move(dst, xmlirpexp(needWrapped(n, "right")));
  }
  if (tag == "Exp") return T_Exp(xmlirpexp(needAt(n, 0)));
  if (tag == "Return") return T_Return(xmlirpexp(needAt(n, 0)));
  return nullptr;
}

// Refuses a call of a routine that code generation does not know, or with
// fewer arguments than the routine reads, before any output is written.
void checkExtCall(const char *id, T_expList args) {
  int count = 0;
  for (T_expList a = args; a; a = a->tail) count++;
  std::string problem = xmlirpExtCallProblem(id, count);
  if (!problem.empty()) fail(problem);
}

// An expression element; an unknown tag is fatal.
T_exp xmlirpexp(XMLNode *n) {
  std::string tag = tagOf(n);
  if (tag == "Binop") {
    T_binOp op = binOpOf(n);
    T_exp left = xmlirpexp(needWrapped(n, "left"));
    T_exp binop = T_Binop(op, left, xmlirpexp(needWrapped(n, "right")));
    // Code generation has no instruction for a logical operator on floats;
    // the file is refused here, before any output is written.
    if ((op == T_and || op == T_or) && binop->type == T_float)
      fail("Invalid Binop Element: logical operator on float operands.");
    return binop;
  }
  if (tag == "Mem") {
    T_type type = childType(n, "type");
    return T_Mem(xmlirpexp(needAt(n, 1)), type);
  }
  if (tag == "Name") return T_Name(labelOf(needText(n)));
  if (tag == "Temp") return T_Temp(xmlirptemp(needChild(n, "temp")));
  if (tag == "Eseq") {
    XMLNode *stm = childByTag(n, "Stm");
    T_stm s = stm && stm->children.count > 0 ? xmlirpstm(needAt(stm, 0)) : nullptr;
    return T_Eseq(s, xmlirpexp(needWrapped(n, "Exp")));
  }
  if (tag == "IntConst") return T_IntConst(intOf(needText(n)));
  if (tag == "FloatConst") return T_FloatConst(floatOf(needText(n)));
  if (tag == "Call") {
    char *id = childText(n, "id");
    T_exp obj = xmlirpexp(needWrapped(n, "obj"));
    T_expList args = xmlirpexplist(needWrapped(n, "args"));
    return T_Call(id, obj, args, childType(n, "ret_type"));
  }
  if (tag == "ExtCall") {
    char *id = childText(n, "id");
    XMLNode *args = needChild(n, "args");
    T_expList list = args->children.count > 0 ? xmlirpexplist(needAt(args, 0)) : nullptr;
    checkExtCall(id, list);
    return T_ExtCall(id, list, childType(n, "ret_type"));
  }
  if (tag == "Cast") {
    if (n->children.count != 2) fail("Invalid Cast Element.");
    T_exp operand = xmlirpexp(needAt(n, 0));
    return T_Cast(operand, childType(n, "type"));
  }
  fail("Invalid tag=" + tag);
}

// A FuncDecl element: arguments and body found by place from the child count.
T_funcDecl xmlirpfunc(XMLNode *n) {
  char *name = childText(n, "name");
  T_type ret = childType(n, "ret_type");
  int count = n->children.count;
  Temp_tempList args = nullptr;
  T_stm body = nullptr;
  XMLNode *temps = childByTag(n, "TempList");
  if (count == 2) {
    // name and ret_type only
  } else if (temps && (count == 3 || count == 4)) {
    args = xmlirptemplist(temps);
    if (count == 4) body = xmlirpstm(needAt(n, 2));
  } else if (!temps && count == 3) {
    body = xmlirpstm(needAt(n, 1));
  } else {
    fail("Invalid FuncDecl Element: " + std::to_string(count) + " children.");
  }
  return T_FuncDecl(name, args, body, ret);
}

} // namespace

// The temporary a temp element of that number and type gives.
Temp_temp xmlirpNameTemp(int32_t num, T_type type) {
  TempTracking &t = tracking();
  if (!t.on) return Temp_namedtemp(num, type);
  auto known = t.byNumber.find(num);
  if (known != t.byNumber.end() && t.log != nullptr) t.log->emplace_back(known->second, known->second->type);
  Temp_temp temp = Temp_namedtemp(num, type);
  if (known == t.byNumber.end()) t.byNumber.emplace(num, temp);
  return temp;
}

// Starts following the temporaries the reader names, afresh.
void xmlirpTrackTemps() {
  tracking().on = true;
  tracking().byNumber.clear();
}

// Sets where the types of re-typed temporaries go (null: nowhere).
void xmlirpLogTypes(std::vector<std::pair<Temp_temp, T_type>> *log) { tracking().log = log; }

// Reads one FuncDecl element.
T_funcDecl xmlirpfuncdecl(XMLNode *element) { return xmlirpfunc(element); }

// Ends the process as the list reader does when a function list element has
// no child with the tag child.
void xmlirpMissingChild(const char *listTag, const char *child) {
  fail("Invalid " + clean(listTag) + " Element: missing child <" + child + ">.");
}

// Reads a function list element and its nested rest into function declarations.
T_funcDeclList xmlirpfunclist(XMLNode *n) {
  if (n->children.count == 0) return nullptr;
  T_funcDecl head = xmlirpfunc(needChild(n, "FuncDecl"));
  if (n->children.count == 1) return T_FuncDeclList(head, nullptr);
  return T_FuncDeclList(head, xmlirpfunclist(needChild(n, "FuncDeclList")));
}

// The reader's message for a call of the external routine id with count
// arguments: empty when the routine is known and gets enough of them.
std::string xmlirpExtCallProblem(const char *id, int count) {
  static const struct { const char *name; int minArgs; } routines[] = {
      {"malloc", 0},    {"getint", 0},    {"getfloat", 0},  {"getch", 0},
      {"getarray", 1},  {"getfarray", 1}, {"putint", 0},    {"putfloat", 0},
      {"putch", 0},     {"putarray", 2},  {"putfarray", 2}, {"starttime", 0},
      {"stoptime", 0}};
  for (const auto &r : routines) {
    if (strcmp(id, r.name) != 0) continue;
    if (count < r.minArgs) return "Invalid ExtCall Element: " + std::string(id) + " with too few arguments.";
    return "";
  }
  // The routines of checked programs take exactly their arguments (the
  // source name any number after its length).
  int wanted = CHK_routineArgs(id);
  if (wanted >= 0 && count < wanted)
    return "Invalid ExtCall Element: " + std::string(id) + " with too few arguments.";
  if (wanted >= 0 && count > wanted && strcmp(id, CHK_sourceRoutine) != 0)
    return "Invalid ExtCall Element: " + std::string(id) + " with too many arguments.";
  if (wanted >= 0) return "";
  return "Invalid ExtCall Element: unknown routine " + std::string(id) + ".";
}
