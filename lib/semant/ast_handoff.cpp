// The syntax tree put into the form irbuild's reader gives it. A tree as the
// parser builds it changes in a few places only on its way through B.2.ast:
//
// - a number is written as an integer when it is one (so -0 comes back as
//   0), else with six decimals (so 1.23456789 comes back as 1.234568, and a
//   negative above -0.0000005 as -0), and read back as a double narrowed to
//   float;
// - a declared type has no position in the file: it takes its declaration's;
// - an assignment has none either: it takes its left operand's;
// - every node gets a position record of its own (the parser gives a
//   variable and its type one record);
// - what the writer leaves out comes back empty: the fields a node's kind
//   does not use, the class name of a built-in type, the values after the
//   first of a scalar's initialiser, any initialiser of a class variable.
//
// One walk makes these changes in place; the nodes, lists and names stay the
// records they were (a node shared by two places, which the parser never
// makes, would stay shared). The walk also checks that the tree stays within
// the forms the parser builds: positions, names and operands present, kinds
// known, names made only of characters the reader's text cleaning keeps.
// Outside those forms the reader's answer (a cleaned name, a shifted child,
// a list cut short, or the end of the run) depends on the document in
// detail, so such a tree takes the real way instead: written, loaded and
// read in memory. Whatever the walk has changed by then leaves the reader's
// answer as it was, with one exception that is put back first: a small
// negative number that became -0, which the writer writes as 0.
#include "semant/ast_handoff.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "front/print_ast.h"
#include "semant/xml2ast.h"
#include "support/parallel.h"
#include "support/util.h"
#include "xml/lxml.h"

namespace {

// Thrown by the walk where the tree leaves the forms it follows.
struct Irregular {};

// Gives the tree up to the real way when ok is false.
void need(bool ok) {
  if (!ok) throw Irregular{};
}

// Whether the reader's text cleaning keeps c.
bool keptChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == ' ' || c == '-' || c == '.' || c == '[' || c == ']' || c == '_';
}

// Checks that the reader gives the name back as it is: present, not empty,
// and made only of characters that survive cleaning.
void checkName(const char *name) {
  need(name != nullptr && *name != '\0');
  for (const char *c = name; *c; c++) need(keptChar(*c));
}

// The position the reader makes from the pos element written of want: p
// when it is a record of its own with want's values, else a new record.
A_pos ownPos(A_pos p, A_pos want) {
  if (p != nullptr && p != want && p->line == want->line && p->col == want->col) return p;
  return A_Pos(want->line, want->col);
}

// The number the reader gets from the text the writer makes of v: the
// integer when v is one in the int range, else "%f", read as a double and
// narrowed. For a finite v no text is needed: v * 1e6 is exact in a double
// (a 24-bit mantissa times a 20-bit integer), "%f" rounds that exact value
// to whole millionths as nearbyint does, and dividing them by 1e6 rounds the
// same quotient that strtod rounds from the text.
float readBack(float v) {
  if (v >= -2147483648.0f && v < 2147483648.0f) {
    int32_t i = static_cast<int32_t>(v);
    if (static_cast<float>(i) == v) return static_cast<float>(static_cast<double>(i));
  }
  if (std::isfinite(v)) return static_cast<float>(std::nearbyint(static_cast<double>(v) * 1e6) / 1e6);
  char text[16];  // "inf", "-inf", "nan" or "-nan", cleaned as the reader cleans them
  int n = std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
  need(n > 0 && n < static_cast<int>(sizeof text));
  int kept = 0;
  for (int i = 0; i < n; i++)
    if (keptChar(text[i])) text[kept++] = text[i];
  text[kept] = '\0';
  return static_cast<float>(std::strtod(text, nullptr));
}

// The walk over the tree, with the numbers it must put back should the
// tree take the real way after all.
class Walk {
 public:
  // The whole program: position, main method, classes.
  void walkProg(A_prog prog) {
    walkMain(prog);
    for (A_classDeclList l = prog->classDeclList; l; l = l->tail) walkClassDecl(l->head);
  }

  // The program's position and its main method.
  void walkMain(A_prog prog) {
    need(prog != nullptr && prog->pos != nullptr);
    A_mainMethod m = prog->mainMethod;
    need(m != nullptr && m->pos != nullptr);
    walkVarDeclList(m->varDeclList);
    walkStmList(m->stmList);
  }

  // A class: position, name, base class name if any, fields, methods.
  void walkClassDecl(A_classDecl cd) {
    need(cd != nullptr && cd->pos != nullptr);
    checkName(cd->id);
    if (cd->parentId) checkName(cd->parentId);
    walkVarDeclList(cd->varDeclList);
    for (A_methodDeclList l = cd->methodDeclList; l; l = l->tail) walkMethodDecl(l->head);
  }

  // Puts back the numbers whose new value the writer would write otherwise
  // than the old one: a negative value that reads back as -0 (any other
  // number reads back as a value that the writer writes as before).
  void undoMinusZeros() {
    for (const auto &[e, old] : minusZeros_) e->num = old;
  }

 private:
  std::vector<std::pair<A_exp, float>> minusZeros_;

  // A number constant's value as the reader gets it.
  float number(A_exp e) {
    float v = readBack(e->num);
    if (v == 0 && std::signbit(v)) minusZeros_.emplace_back(e, e->num);
    return v;
  }

  // A statement list: every cell holds a statement.
  A_stmList walkStmList(A_stmList list) {
    for (A_stmList l = list; l; l = l->tail) walkStm(l->head);
    return list;
  }

  // An expression list: every cell holds an expression.
  A_expList walkExpList(A_expList list) {
    for (A_expList l = list; l; l = l->tail) walkExp(l->head);
    return list;
  }

  // A statement, of a known kind with every part the reader needs; the fields
  // its kind does not use are cleared.
  A_stm walkStm(A_stm s) {
    need(s != nullptr);
    A_stm_ r{};
    r.kind = s->kind;
    r.pos = s->pos;
    need(s->kind == A_assignStm || s->pos != nullptr);
    switch (s->kind) {
      case A_nestedStm: r.stmList = walkStmList(s->stmList); break;
      case A_ifStm:
        r.cond = walkExp(s->cond);
        r.thenStm = walkStm(s->thenStm);
        r.elseStm = s->elseStm ? walkStm(s->elseStm) : nullptr;
        break;
      case A_whileStm:
        r.cond = walkExp(s->cond);
        r.body = s->body ? walkStm(s->body) : nullptr;
        break;
      case A_assignStm:
        r.left = walkExp(s->left);
        r.right = walkExp(s->right);
        r.pos = ownPos(s->pos, r.left->pos);
        break;
      case A_arrayInit:
        r.arr = walkExp(s->arr);
        r.initList = walkExpList(s->initList);
        break;
      case A_callStm:
        r.obj = walkExp(s->obj);
        checkName(s->fun);
        r.fun = s->fun;
        r.args = walkExpList(s->args);
        break;
      case A_continue:
      case A_break:
      case A_starttime:
      case A_stoptime: break;
      case A_return: r.exp = s->exp ? walkExp(s->exp) : nullptr; break;
      case A_putnum:
      case A_putch: r.exp = walkExp(s->exp); break;
      case A_putarray:
        r.count = walkExp(s->count);
        r.array = walkExp(s->array);
        break;
      default: need(false);
    }
    *s = r;
    return s;
  }

  // An expression, of a known kind with every part the reader needs; the
  // fields its kind does not use are cleared and a number takes the value the
  // reader gets from its text.
  A_exp walkExp(A_exp e) {
    need(e != nullptr && e->pos != nullptr);
    A_exp_ r{};
    r.pos = e->pos;
    r.kind = e->kind;
    switch (e->kind) {
      case A_opExp:
        need(e->oper >= A_and && e->oper <= A_div);
        r.left = walkExp(e->left);
        r.oper = e->oper;
        r.right = walkExp(e->right);
        break;
      case A_arrayExp:
        r.arr = walkExp(e->arr);
        r.index = walkExp(e->index);
        break;
      case A_callExp:
        r.obj = walkExp(e->obj);
        checkName(e->fun);
        r.fun = e->fun;
        r.args = walkExpList(e->args);
        break;
      case A_classVarExp:
        r.obj = walkExp(e->obj);
        checkName(e->var);
        r.var = e->var;
        break;
      case A_boolConst: r.value = e->value; break;
      case A_numConst: r.num = number(e); break;
      case A_idExp:
        checkName(e->id);
        r.id = e->id;
        break;
      case A_thisExp:
      case A_getnum:
      case A_getch: break;
      case A_lengthExp:
      case A_notExp:
      case A_minusExp:
      case A_getarray: r.exp = walkExp(e->exp); break;
      case A_newIntArrExp:
      case A_newFloatArrExp: r.size = walkExp(e->size); break;
      case A_newObjExp:
        checkName(e->className);
        r.className = e->className;
        break;
      case A_escExp:
        r.stmList = walkStmList(e->stmList);
        r.exp = walkExp(e->exp);
        break;
      default: need(false);
    }
    *e = r;
    return e;
  }

  // A declared type as the reader makes it from the type text and the
  // position of the declaration at declPos.
  void walkType(A_type t, A_pos declPos) {
    need(t != nullptr);
    switch (t->kind) {
      case A_intType:
      case A_floatType:
      case A_intArrType:
      case A_floatArrType: t->className = nullptr; break;
      case A_idType: checkName(t->className); break;
      default: need(false);
    }
    t->pos = ownPos(t->pos, declPos);
  }

  // A variable declaration: its type, its name and the initial values the
  // writer writes of it.
  void walkVarDecl(A_varDecl vd) {
    need(vd != nullptr && vd->pos != nullptr);
    walkType(vd->type, vd->pos);
    checkName(vd->id);
    if (vd->initList == nullptr) return;
    switch (vd->type->kind) {
      case A_intType:
      case A_floatType: {
        // Only the first value is written, and it is read back only as a number.
        A_exp first = vd->initList->head;
        need(first != nullptr && first->kind == A_numConst);
        walkExp(first);
        vd->initList->tail = nullptr;
        break;
      }
      case A_intArrType:
      case A_floatArrType: walkExpList(vd->initList); break;
      default: vd->initList = nullptr; break;  // a class variable's values are not written
    }
  }

  // A variable declaration list: every cell holds a declaration.
  A_varDeclList walkVarDeclList(A_varDeclList list) {
    for (A_varDeclList l = list; l; l = l->tail) walkVarDecl(l->head);
    return list;
  }

  // A method: position, return type, name, formals, declarations, body.
  void walkMethodDecl(A_methodDecl md) {
    need(md != nullptr && md->pos != nullptr);
    walkType(md->retType, md->pos);
    checkName(md->id);
    for (A_formalList l = md->formalList; l; l = l->tail) {
      A_formal f = l->head;
      need(f != nullptr && f->pos != nullptr);
      walkType(f->type, f->pos);
      checkName(f->id);
    }
    walkVarDeclList(md->varDeclList);
    walkStmList(md->stmList);
  }

};

// The real way: the document printAST_Prog writes, loaded and read as
// irbuild does, from a file that lives in memory only.
A_prog throughTheDocument(A_prog prog) {
  int fd = memfd_create("B.2.ast", MFD_CLOEXEC);
  if (fd < 0) U_outOfMemory();
  FILE *file = fdopen(fd, "w");
  if (file == nullptr) U_outOfMemory();
  printAST_Prog(file, prog);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  XMLDocument doc{};
  bool loaded = XMLDocument_load(&doc, path.c_str());
  std::fclose(file);
  if (!loaded) U_exit(1);
  if (doc.unclosed) {
    // Only a name holding markup can do this; the file has no name here.
    std::fprintf(stderr, "File '%s' ends early: <%s> is not closed\n", "B.2.ast", doc.unclosed->tag);
    U_exit(1);
  }
  if (doc.root == nullptr || doc.root->children.count == 0) xmlnoprog();
  return xmlprog(XMLNode_child(doc.root, 0));
}

}  // namespace

// The tree xmlprog reads from the document printAST_Prog writes of prog.
A_prog AST_handOff(A_prog prog) {
  Walk walk;
  try {
    walk.walkProg(prog);
    return prog;
  } catch (const Irregular &) {
    walk.undoMinusZeros();
    return throughTheDocument(prog);
  }
}

// The same with the classes walked on workers. The walk changes a node
// only as the trip through the document would, so any part of it leaves
// the reader's answer as it was (the numbers that became -0 put back):
// when one class leaves the forms, the others may have been walked or not.
A_prog AST_handOff(A_prog prog, U_keptPools &pools) {
  std::vector<A_classDecl> classes;
  if (prog != nullptr)
    for (A_classDeclList l = prog->classDeclList; l; l = l->tail) classes.push_back(l->head);
  unsigned threads = U_workerCount();
  if (threads == 1 || classes.size() < 2) return AST_handOff(prog);
  std::vector<Walk> walks(classes.size() + 1);  // the last one for main
  std::vector<char> irregular(classes.size() + 1, 0);
  auto work = [&](size_t k) {
    U_keptPools::In kept(pools);  // the position records stay with the tree
    try {
      if (k == classes.size())
        walks[k].walkMain(prog);
      else
        walks[k].walkClassDecl(classes[k]);
    } catch (const Irregular &) {
      irregular[k] = 1;
    }
  };
  U_inOrder(walks.size(), threads, walks.size(), work, [](size_t) {});
  if (std::find(irregular.begin(), irregular.end(), 1) == irregular.end()) return prog;
  for (Walk &w : walks) w.undoMinusZeros();
  return throughTheDocument(prog);
}
