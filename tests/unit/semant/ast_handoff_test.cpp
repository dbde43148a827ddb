// The hand-off of the syntax tree from srcparse's work to irbuild's, checked
// against the real trip through B.2.ast: the tree written by printAST_Prog
// into a file, loaded with the XML loader and read back with xmlprog, as
// irbuild does. Both results are compared field by field, every field of
// every record whatever its kind (kinds, names as strings, float bits,
// positions, list shapes), together with which record is which (the reader
// makes every record anew, so no two places may share one), what goes to
// standard error and how the run ends.
//
// Every case runs in a child process of its own: the parser's state is
// process-wide and errors end the run.
#include "semant/ast_handoff.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "front/bremast.h"
#include "front/print_ast.h"
#include "front/srcparse.h"
#include "semant/xml2ast.h"
#include "support/util.h"
#include "xml/lxml.h"

namespace fs = std::filesystem;

namespace {

// A run ended through U_exit with this status.
struct Ended {
  int status;
};

// The exit handler of the children: U_exit unwinds instead of exiting.
void throwEnded(int status) { throw Ended{status}; }

// How one way of handing the tree over ended.
struct Outcome {
  bool ended = false;
  int status = 0;
  std::string errors;  // what it wrote to standard error
  A_prog prog = nullptr;
};

// Runs handOver with standard error caught and U_exit turned into a return.
Outcome capture(const std::function<A_prog()> &handOver) {
  Outcome o;
  fflush(stderr);
  FILE *sink = tmpfile();
  int saved = dup(2);
  dup2(fileno(sink), 2);
  try {
    o.prog = handOver();
  } catch (const Ended &e) {
    o.ended = true;
    o.status = e.status;
  }
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  rewind(sink);
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, sink)) > 0;) o.errors.append(buffer, n);
  fclose(sink);
  return o;
}

// The real trip: the document written to a file, loaded and read as irbuild
// does it.
A_prog throughTheFile(A_prog prog) {
  char path[] = "/tmp/ast_handoff_test_XXXXXX";
  int fd = mkstemp(path);
  FILE *f = fdopen(fd, "w");
  printAST_Prog(f, prog);
  fclose(f);
  XMLDocument doc{};
  bool loaded = XMLDocument_load(&doc, path);
  remove(path);
  if (!loaded) U_exit(1);
  if (doc.unclosed) {
    fprintf(stderr, "File '%s' ends early: <%s> is not closed\n", path, doc.unclosed->tag);
    U_exit(1);
  }
  if (doc.root->children.count == 0) xmlnoprog();
  return xmlprog(XMLNode_child(doc.root, 0));
}

// Compares the tree the file gives (want) with the hand-off's (got): every
// field, and a one-to-one match of the records. The first difference is
// kept with the path to it.
class Same {
 public:
  std::string difference;

  // Compares two programs.
  void prog(A_prog w, A_prog g) {
    if (!pair(w, g, "program")) return;
    pos("pos", w->pos, g->pos);
    if (pair(w->mainMethod, g->mainMethod, "mainMethod")) {
      Step in(this, "main");
      pos("pos", w->mainMethod->pos, g->mainMethod->pos);
      varDecls(w->mainMethod->varDeclList, g->mainMethod->varDeclList);
      stms("stmList", w->mainMethod->stmList, g->mainMethod->stmList);
    }
    int i = 0;
    for (A_classDeclList a = w->classDeclList, b = g->classDeclList;; a = a->tail, b = b->tail, i++) {
      if (!pair(a, b, "classDeclList cell")) break;
      Step in(this, "class[" + std::to_string(i) + "]");
      classDecl(a->head, b->head);
    }
  }

 private:
  std::vector<std::string> path_;
  std::unordered_map<const void *, const void *> forth_, back_;

  // A level of the path while it is open.
  struct Step {
    Step(Same *s, std::string name) : same(s) { same->path_.push_back(std::move(name)); }
    ~Step() { same->path_.pop_back(); }
    Same *same;
  };

  // Keeps the first difference, at field of the current path.
  void differ(const std::string &field, const std::string &want, const std::string &got) {
    if (!difference.empty()) return;
    std::string where;
    for (const std::string &p : path_) where += p + "/";
    difference = where + field + ": the file gives " + want + ", the hand-off " + got;
  }

  // Whether to look into a pair of records: both present, met for the first
  // time, and matching no other record met before.
  bool pair(const void *w, const void *g, const std::string &field) {
    if (!difference.empty() || (!w && !g)) return false;
    if (!w || !g) {
      differ(field, w ? "a record" : "none", g ? "a record" : "none");
      return false;
    }
    auto [f, newForth] = forth_.emplace(w, g);
    auto [b, newBack] = back_.emplace(g, w);
    if (newForth != newBack || f->second != g || b->second != w) {
      differ(field, newForth ? "a record of its own" : "a record met before",
             newBack ? "a record of its own" : "a record met before");
      return false;
    }
    return newForth;
  }

  // Compares two numbers of a field.
  void num(const std::string &field, long long w, long long g) {
    if (w != g) differ(field, std::to_string(w), std::to_string(g));
  }

  // Compares two names by their texts. Names are never written to, and the
  // scanner keeps one copy of each distinct name, so which records hold them
  // says nothing.
  void name(const std::string &field, const char *w, const char *g) {
    if (!difference.empty() || (!w && !g)) return;
    if (!w || !g) {
      differ(field, w ? "a name" : "none", g ? "a name" : "none");
      return;
    }
    if (strcmp(w, g) != 0) differ(field, "'" + std::string(w) + "'", "'" + std::string(g) + "'");
  }

  // Compares two positions.
  void pos(const std::string &field, A_pos w, A_pos g) {
    if (!pair(w, g, field)) return;
    num(field + ".line", w->line, g->line);
    num(field + ".col", w->col, g->col);
  }

  // Compares two types.
  void type(const std::string &field, A_type w, A_type g) {
    if (!pair(w, g, field)) return;
    num(field + ".kind", w->kind, g->kind);
    pos(field + ".pos", w->pos, g->pos);
    name(field + ".className", w->className, g->className);
  }

  // Walks two lists cell by cell, the cells named field[i], and compares
  // each pair of heads with each(name, w, g).
  template <class List, class Each>
  void cells(const std::string &field, List w, List g, Each each) {
    for (int i = 0;; w = w->tail, g = g->tail, i++) {
      std::string at = field + "[" + std::to_string(i) + "]";
      if (!pair(w, g, at + " cell")) return;
      each(at, w->head, g->head);
    }
  }

  // Compares two expression lists cell by cell.
  void exps(const std::string &field, A_expList w, A_expList g) {
    cells(field, w, g, [this](const std::string &at, A_exp a, A_exp b) { exp(at, a, b); });
  }

  // Compares two statement lists cell by cell.
  void stms(const std::string &field, A_stmList w, A_stmList g) {
    cells(field, w, g, [this](const std::string &at, A_stm a, A_stm b) { stm(at, a, b); });
  }

  // Compares two expressions, every field whatever the kind.
  void exp(const std::string &field, A_exp w, A_exp g) {
    if (!pair(w, g, field)) return;
    Step in(this, field);
    num("kind", w->kind, g->kind);
    pos("pos", w->pos, g->pos);
    exp("left", w->left, g->left);
    num("oper", w->oper, g->oper);
    exp("right", w->right, g->right);
    exp("arr", w->arr, g->arr);
    exp("index", w->index, g->index);
    exp("obj", w->obj, g->obj);
    name("fun", w->fun, g->fun);
    exps("args", w->args, g->args);
    name("var", w->var, g->var);
    num("value", w->value, g->value);
    uint32_t wb = std::bit_cast<uint32_t>(w->num), gb = std::bit_cast<uint32_t>(g->num);
    if (wb != gb) {
      char a[64], b[64];
      snprintf(a, sizeof a, "%a (bits %08x)", static_cast<double>(w->num), wb);
      snprintf(b, sizeof b, "%a (bits %08x)", static_cast<double>(g->num), gb);
      differ("num", a, b);
    }
    name("id", w->id, g->id);
    exp("exp", w->exp, g->exp);
    exp("size", w->size, g->size);
    name("className", w->className, g->className);
    stms("stmList", w->stmList, g->stmList);
  }

  // Compares two statements, every field whatever the kind.
  void stm(const std::string &field, A_stm w, A_stm g) {
    if (!pair(w, g, field)) return;
    Step in(this, field);
    num("kind", w->kind, g->kind);
    pos("pos", w->pos, g->pos);
    stms("stmList", w->stmList, g->stmList);
    exp("cond", w->cond, g->cond);
    stm("thenStm", w->thenStm, g->thenStm);
    stm("elseStm", w->elseStm, g->elseStm);
    stm("body", w->body, g->body);
    exp("left", w->left, g->left);
    exp("right", w->right, g->right);
    exp("arr", w->arr, g->arr);
    exps("initList", w->initList, g->initList);
    exp("obj", w->obj, g->obj);
    name("fun", w->fun, g->fun);
    exps("args", w->args, g->args);
    exp("exp", w->exp, g->exp);
    exp("count", w->count, g->count);
    exp("array", w->array, g->array);
  }

  // Compares two variable declaration lists.
  void varDecls(A_varDeclList w, A_varDeclList g) {
    cells("varDecl", w, g, [this](const std::string &at, A_varDecl a, A_varDecl b) {
      if (!pair(a, b, at)) return;
      Step in(this, at);
      pos("pos", a->pos, b->pos);
      type("type", a->type, b->type);
      name("id", a->id, b->id);
      exps("initList", a->initList, b->initList);
    });
  }

  // Compares two formal parameter lists.
  void formals(A_formalList w, A_formalList g) {
    cells("formal", w, g, [this](const std::string &at, A_formal a, A_formal b) {
      if (!pair(a, b, at)) return;
      Step in(this, at);
      pos("pos", a->pos, b->pos);
      type("type", a->type, b->type);
      name("id", a->id, b->id);
    });
  }

  // Compares two classes with their fields and methods.
  void classDecl(A_classDecl w, A_classDecl g) {
    if (!pair(w, g, "classDecl")) return;
    pos("pos", w->pos, g->pos);
    name("id", w->id, g->id);
    name("parentId", w->parentId, g->parentId);
    varDecls(w->varDeclList, g->varDeclList);
    cells("method", w->methodDeclList, g->methodDeclList, [this](const std::string &at, A_methodDecl m,
                                                                  A_methodDecl n) {
      if (!pair(m, n, at)) return;
      Step in(this, at);
      pos("pos", m->pos, n->pos);
      type("retType", m->retType, n->retType);
      name("id", m->id, n->id);
      formals(m->formalList, n->formalList);
      varDecls(m->varDeclList, n->varDeclList);
      stms("stmList", m->stmList, n->stmList);
    });
  }
};

// What a case found, as the child reports it in its first character.
enum Verdict : char {
  kInPlace = 'P',     // both read the same tree; the hand-off kept the records
  kDocument = 'F',    // both read the same tree; the hand-off went through the document
  kEndedAlike = 'E',  // both ended the run the same way
  kSkipped = 'S',     // the tree could not be made (a syntax error)
  kDifferent = 'D',   // the rest of the report says what differs
};

// Runs body in a child and returns its report ("D..." when the child died).
std::string inChild(const std::function<std::string()> &body) {
  int fds[2];
  if (pipe(fds) != 0) return "Dno pipe";
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string report = body();
    for (size_t done = 0; done < report.size();) {
      ssize_t n = write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
    return "Dthe child ended with status " + std::to_string(status) + " after '" + report + "'";
  return report;
}

// In the child: makes the tree with build, hands it over both ways and
// compares what they give; onWorkers hands it over a class at a time on
// four workers.
std::string compareBothWays(const std::function<A_prog()> &build, bool onWorkers = false) {
  U_setExitHandler(throwEnded);
  Outcome made = capture(build);  // a syntax error's message is not shown
  if (made.ended) return std::string(1, kSkipped) + made.errors;
  Outcome want = capture([&] { return throughTheFile(made.prog); });
  if (onWorkers) setenv("BREM_THREADS", "4", 1);
  Outcome got = capture([&] { return onWorkers ? AST_handOff(made.prog, *new U_keptPools) : AST_handOff(made.prog); });
  if (want.ended != got.ended || want.status != got.status)
    return std::string(1, kDifferent) + "the file " +
           (want.ended ? "ends the run with status " + std::to_string(want.status) : "is read") +
           ", the hand-off " +
           (got.ended ? "ends the run with status " + std::to_string(got.status) : "reads it");
  if (want.errors != got.errors)
    return std::string(1, kDifferent) + "standard error: the file gives '" + want.errors +
           "', the hand-off '" + got.errors + "'";
  if (want.ended) return std::string(1, kEndedAlike) + want.errors;
  Same same;
  same.prog(want.prog, got.prog);
  if (!same.difference.empty()) return std::string(1, kDifferent) + same.difference;
  return std::string(1, got.prog == made.prog ? kInPlace : kDocument);
}

// The tree of a source text, parsed as srcparse does.
A_prog parsed(const std::string &text) { return SRC_parse(text, "B.brm"); }

// The whole content of a file.
std::string slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The directory the sources of the project are in.
fs::path sourceRoot() { return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path(); }

// Every program of the corpus: the examples and the golden cases' sources.
std::vector<fs::path> corpus() {
  std::vector<fs::path> files;
  for (const auto &e : fs::directory_iterator(sourceRoot() / "examples"))
    if (e.path().extension() == ".brm") files.push_back(e.path());
  for (const auto &e : fs::directory_iterator(sourceRoot() / "tests" / "golden"))
    if (fs::exists(e.path() / "B.brm")) files.push_back(e.path() / "B.brm");
  std::sort(files.begin(), files.end());
  return files;
}

TEST(AstHandOff, EveryProgramOfTheCorpusComesOutAsTheFileGivesIt) {
  std::vector<fs::path> files = corpus();
  ASSERT_GT(files.size(), 30u);
  int inPlace = 0;
  for (const fs::path &file : files) {
    std::string text = slurp(file);
    for (bool onWorkers : {false, true}) {
      std::string report = inChild([&] { return compareBothWays([&] { return parsed(text); }, onWorkers); });
      bool example = file.parent_path().filename() == "examples";
      if (report[0] == kSkipped && !example) continue;  // a golden case of a syntax error
      EXPECT_EQ(report[0], kInPlace) << file << (onWorkers ? " on workers: " : ": ") << report.substr(1);
      inPlace += report[0] == kInPlace;
    }
  }
  EXPECT_GT(inPlace, 60);
}

// The floats of a declaration list's initial values, in order.
std::vector<float> initialValues(A_varDeclList l) {
  std::vector<float> values;
  for (; l; l = l->tail)
    for (A_expList v = l->head->initList; v; v = v->tail) values.push_back(v->head->num);
  return values;
}

// The lossy spots of the file, seen from source: numbers that lose digits
// or their sign, a return type that takes its method's position, a
// variable's type that gets a position record of its own, an assignment
// placed at its left operand.
TEST(AstHandOff, NumbersAndPositionsChangeAsOnTheWayThroughTheFile) {
  const std::string source =
      "public int main() {\n"
      "  float a = 0.1;\n"
      "  float b = 1.23456789;\n"
      "  float c = 0.0000001;\n"
      "  float d = 0.0000006;\n"
      "  float z = -0;\n"
      "  float n = -0.0000001;\n"
      "  float[] e = {2.5, -99999999999, 1000000000000000000000000000000000000000};\n"
      "  (a) = 3;\n"
      "}\n"
      "public class C {\n"
      "  public   float f(int x) { return 1; }\n"
      "}\n";
  std::string report = inChild([&] {
    std::string r = compareBothWays([&] { return parsed(source); });
    if (r[0] != kInPlace) return r;
    U_setExitHandler(throwEnded);
    A_prog prog = parsed(source);
    std::vector<float> before = initialValues(prog->mainMethod->varDeclList);
    A_varDecl first = prog->mainMethod->varDeclList->head;
    bool typeShared = first->type->pos == first->pos;
    A_methodDecl f = prog->classDeclList->head->methodDeclList->head;
    A_pos typeBefore = f->retType->pos;
    std::string out(1, kInPlace);
    std::ostringstream s;
    s << "before: b " << std::bit_cast<uint32_t>(before[1]) << ", z sign " << std::signbit(before[4])
      << ", shared " << typeShared << ", return type at " << typeBefore->line << ":" << typeBefore->col
      << "\n";
    AST_handOff(prog);
    std::vector<float> after = initialValues(prog->mainMethod->varDeclList);
    s << "after:";
    for (float v : after) s << " " << std::bit_cast<uint32_t>(v);
    s << "\nshared " << (first->type->pos == first->pos) << ", type at " << first->type->pos->line << ":"
      << first->type->pos->col << ", return type at " << f->retType->pos->line << ":" << f->retType->pos->col
      << ", formal type at " << f->formalList->head->type->pos->col << ", assign at "
      << prog->mainMethod->stmList->head->pos->line << ":" << prog->mainMethod->stmList->head->pos->col;
    return out + s.str();
  });
  ASSERT_EQ(report[0], kInPlace) << report.substr(1);
  std::ostringstream want;
  want << "before: b " << std::bit_cast<uint32_t>(1.23456789f)
       << ", z sign 1, shared 1, return type at 12:12\n";
  want << "after:";
  for (float v : {0.1f, 1.234568f, 0.0f, 0.000001f, 0.0f, -0.0f, 2.5f, -99999997952.0f, INFINITY})
    want << " " << std::bit_cast<uint32_t>(v);
  want << "\nshared 0, type at 2:3, return type at 12:3, formal type at 20, assign at 9:3";
  EXPECT_EQ(report.substr(1), want.str());
}

// A small tree made by hand, with the way its hand-off has to go.
struct HandMade {
  const char *what;
  Verdict verdict;
  std::function<A_prog()> build;
};

// A fresh copy of a name.
char *fresh(const char *s) { return s ? String(s) : nullptr; }

// A fresh position.
A_pos at(int line, int col) { return A_Pos(line, col); }

// A program whose main method holds the given statements.
A_prog mainWith(A_varDeclList decls, A_stmList stms) {
  return A_Prog(at(1, 1), A_MainMethod(at(1, 1), decls, stms), nullptr);
}

// A number constant.
A_exp number(float v) { return A_NumConst(at(2, 9), v); }

// A scalar or array declaration as the parser makes it (type and variable share the position).
A_varDeclList declared(A_typeKind kind, const char *cls, A_expList init) {
  A_pos p = at(2, 3);
  return A_VarDeclList(A_VarDecl(p, A_Type(p, kind, fresh(cls)), fresh("v"), init), nullptr);
}

// Trees outside what the parser builds, one for each kind of thing the
// writer leaves out or the reader reads in its own way.
TEST(AstHandOff, TreesOutsideTheParsersFormsComeOutAsTheFileGivesThem) {
  const std::vector<HandMade> cases = {
      {"a scalar with two values keeps the first", kInPlace,
       [] {
         return mainWith(declared(A_intType, nullptr, A_ExpList(number(1), A_ExpList(number(2), nullptr))),
                         nullptr);
       }},
      {"a class variable's values are dropped", kInPlace,
       [] { return mainWith(declared(A_idType, "C", A_ExpList(number(1), nullptr)), nullptr); }},
      {"a built-in type's class name is dropped", kInPlace,
       [] { return mainWith(declared(A_floatArrType, "C", nullptr), nullptr); }},
      {"an assignment takes its left operand's position", kInPlace,
       [] {
         A_stm s = A_AssignStm(at(5, 5), A_IdExp(at(2, 3), fresh("x")), number(1));
         return mainWith(
             nullptr, A_StmList(s, A_StmList(A_AssignStm(nullptr, A_IdExp(at(3, 3), fresh("y")), number(2)),
                                             nullptr)));
       }},
      {"fields of another kind are cleared", kInPlace,
       [] {
         A_stm s = A_Break(at(2, 3));
         s->left = A_IdExp(at(2, 4), fresh("x"));
         A_exp e = A_IdExp(at(3, 9), fresh("y"));
         e->num = 2.5f;
         e->value = true;
         e->oper = A_div;
         return mainWith(nullptr, A_StmList(s, A_StmList(A_Putnum(at(3, 3), e), nullptr)));
       }},
      {"a small negative number reads back as -0 also on the way through the document", kDocument,
       [] {
         return mainWith(declared(A_floatType, nullptr, A_ExpList(number(-1e-7f), nullptr)),
                         A_StmList(A_Break(at(3, 3)), A_StmList(nullptr, nullptr)));
       }},
      {"a trailing empty cell of a list is dropped", kDocument,
       [] { return mainWith(nullptr, A_StmList(A_Break(at(2, 3)), A_StmList(nullptr, nullptr))); }},
      {"a statement of no known kind at the end is dropped", kDocument,
       [] {
         A_stm odd = A_Break(at(3, 3));
         odd->kind = static_cast<A_stmKind>(42);
         return mainWith(nullptr, A_StmList(A_Continue(at(2, 3)), A_StmList(odd, nullptr)));
       }},
      {"an if without condition reads its then part as none", kDocument,
       [] {
         return mainWith(nullptr, A_StmList(A_IfStm(at(2, 3), nullptr, A_Break(at(2, 9)), nullptr), nullptr));
       }},
      {"a name is cleaned", kDocument,
       [] {
         return mainWith(nullptr, A_StmList(A_Putnum(at(2, 3), A_IdExp(at(2, 9), fresh("a\tb+c"))), nullptr));
       }},
      {"a statement without position ends the run", kEndedAlike,
       [] { return mainWith(nullptr, A_StmList(A_Putch(at(2, 3), A_NumConst(nullptr, 1)), nullptr)); }},
      {"an unknown operator ends the run", kEndedAlike,
       [] {
         A_exp op = A_OpExp(at(2, 9), number(1), static_cast<A_binop>(12), number(2));
         return mainWith(nullptr, A_StmList(A_Putnum(at(2, 3), op), nullptr));
       }},
      {"a program without main ends the run", kEndedAlike, [] { return A_Prog(at(1, 1), nullptr, nullptr); }},
      {"a name holding markup ends the load", kEndedAlike,
       [] {
         A_pos p = at(2, 3);
         return mainWith(
             A_VarDeclList(A_VarDecl(p, A_Type(p, A_intType, nullptr), fresh("a<b>"), nullptr), nullptr),
             nullptr);
       }},
  };
  for (const HandMade &c : cases) {
    std::string report = inChild([&] { return compareBothWays(c.build); });
    EXPECT_EQ(report[0], c.verdict) << c.what << ": " << report;
  }
}

// Makes random trees: as the parser makes them, or with faults sown in.
class Trees {
 public:
  Trees(unsigned seed, double faultRate) : rng_(seed), faults_(faultRate) {}

  // A whole program.
  A_prog prog() {
    A_mainMethod m = fault() ? nullptr : A_MainMethod(pos(), varDecls(), stms(3));
    A_classDeclList classes = nullptr;
    for (int i = pick(3); i > 0; i--) classes = A_ClassDeclList(fault() ? nullptr : classDecl(), classes);
    return A_Prog(pos(), m, classes);
  }

 private:
  std::mt19937 rng_;
  double faults_;

  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool fault() { return faults_ > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < faults_; }

  A_pos pos() {
    if (fault()) return nullptr;
    static const int extremes[] = {INT_MIN, -1, 0, INT_MAX};
    if (pick(20) == 0) return A_Pos(extremes[pick(4)], extremes[pick(4)]);
    return A_Pos(1 + pick(500), 1 + pick(80));
  }

  char *name() {
    static const char *const bad[] = {nullptr, "", "a\nb", "x+y", "q\t", "\n", "a<b/>c"};
    if (fault()) return fresh(bad[pick(7)]);
    static const char kept[] = "abcXYZ019_ -.[]";
    std::string s;
    for (int n = 1 + pick(6); n > 0; n--) s += kept[pick(sizeof kept - 1)];
    return fresh(s.c_str());
  }

  float value() {
    static const float tricky[] = {0.1f, -0.0f, 0.0f, 1e-7f, 4.9e-7f, 5e-7f, 5.0000006e-7f, 1.23456789f,
                                   2147483648.0f, -2147483648.0f, 2147483520.0f, 3e9f, 8388608.5f, 1e38f,
                                   FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f, INFINITY, -INFINITY, NAN, -NAN,
                                   std::bit_cast<float>(0x7fa00001u), 123456.789f, 2.5f, -7.0f};
    switch (pick(4)) {
      case 0:
        return tricky[pick(sizeof tricky / sizeof tricky[0])];
      case 1:
        return std::bit_cast<float>(static_cast<uint32_t>(rng_()));
      case 2:
        return static_cast<float>(pick(1000)) / 8.0f;
      default:
        return static_cast<float>(pick(100));
    }
  }

  A_type type(A_pos p) {
    if (fault()) return nullptr;
    A_typeKind kind = static_cast<A_typeKind>(fault() ? 7 : pick(5));
    bool named = kind == A_idType || fault();
    return A_Type(p, kind, named ? name() : nullptr);
  }

  A_exp exp(int depth) {
    if (fault()) return nullptr;
    int kind = depth <= 0 ? std::vector<int>{4, 5, 6, 7, 11, 15, 16}[pick(7)] : pick(18);
    A_pos p = pos();
    A_exp e = nullptr;
    switch (kind) {
      case A_opExp:
        e = A_OpExp(p, exp(depth - 1), static_cast<A_binop>(fault() ? 12 : pick(12)), exp(depth - 1));
        break;
      case A_arrayExp:
        e = A_ArrayExp(p, exp(depth - 1), exp(depth - 1));
        break;
      case A_callExp:
        e = A_CallExp(p, exp(depth - 1), name(), exps(depth - 1));
        break;
      case A_classVarExp:
        e = A_ClassVarExp(p, exp(depth - 1), name());
        break;
      case A_boolConst:
        e = A_BoolConst(p, pick(2) == 0);
        break;
      case A_numConst:
        e = A_NumConst(p, value());
        break;
      case A_idExp:
        e = A_IdExp(p, name());
        break;
      case A_thisExp:
        e = A_ThisExp(p);
        break;
      case A_lengthExp:
        e = A_LengthExp(p, exp(depth - 1));
        break;
      case A_newIntArrExp:
        e = A_NewIntArrExp(p, exp(depth - 1));
        break;
      case A_newFloatArrExp:
        e = A_NewFloatArrExp(p, exp(depth - 1));
        break;
      case A_newObjExp:
        e = A_NewObjExp(p, name());
        break;
      case A_notExp:
        e = A_NotExp(p, exp(depth - 1));
        break;
      case A_minusExp:
        e = A_MinusExp(p, exp(depth - 1));
        break;
      case A_escExp:
        e = A_EscExp(p, stms(depth - 1), exp(depth - 1));
        break;
      case A_getnum:
        e = A_Getnum(p);
        break;
      case A_getch:
        e = A_Getch(p);
        break;
      default:
        e = A_Getarray(p, exp(depth - 1));
        break;
    }
    if (fault()) e->kind = static_cast<A_expKind>(18 + pick(3));
    if (fault()) e->num = 1.5f;  // a field of another kind
    return e;
  }

  A_expList exps(int depth) {
    A_expList l = nullptr;
    for (int n = pick(4); n > 0; n--) l = A_ExpList(exp(depth), l);
    return l;
  }

  A_stm stm(int depth) {
    if (fault()) return nullptr;
    int kind = depth <= 0 ? std::vector<int>{6, 7, 12, 13}[pick(4)] : pick(14);
    A_pos p = pos();
    A_stm s = nullptr;
    switch (kind) {
      case A_nestedStm:
        s = A_NestedStm(p, stms(depth - 1));
        break;
      case A_ifStm:
        s = A_IfStm(p, exp(2), stm(depth - 1), pick(2) ? stm(depth - 1) : nullptr);
        break;
      case A_whileStm:
        s = A_WhileStm(p, exp(2), pick(2) ? stm(depth - 1) : nullptr);
        break;
      case A_assignStm: {
        A_exp left = exp(2);
        s = A_AssignStm(left && left->pos && !fault() ? A_Pos(left->pos->line, left->pos->col) : pos(), left,
                        exp(2));
        break;
      }
      case A_arrayInit:
        s = A_ArrayInit(p, exp(1), exps(1));
        break;
      case A_callStm:
        s = A_CallStm(p, exp(1), name(), exps(1));
        break;
      case A_continue:
        s = A_Continue(p);
        break;
      case A_break:
        s = A_Break(p);
        break;
      case A_return:
        s = A_Return(p, fault() ? nullptr : exp(2));
        break;
      case A_putnum:
        s = A_Putnum(p, exp(2));
        break;
      case A_putarray:
        s = A_Putarray(p, exp(1), exp(1));
        break;
      case A_putch:
        s = A_Putch(p, exp(2));
        break;
      case A_starttime:
        s = A_Starttime(p);
        break;
      default:
        s = A_Stoptime(p);
        break;
    }
    if (fault()) s->kind = static_cast<A_stmKind>(14 + pick(3));
    if (fault()) s->exp = exp(0);  // a field of another kind
    return s;
  }

  A_stmList stms(int depth) {
    A_stmList l = nullptr;
    for (int n = pick(4); n > 0; n--) l = A_StmList(stm(depth), l);
    return l;
  }

  A_varDecl varDecl() {
    A_pos p = pos();
    A_type t = type(p);
    A_expList init = nullptr;
    int kind = t ? t->kind : -1;
    if ((kind == A_intType || kind == A_floatType) && pick(2)) {
      init = A_ExpList(fault() ? exp(1) : A_NumConst(pos(), value()), fault() ? exps(0) : nullptr);
    } else if ((kind == A_intArrType || kind == A_floatArrType) && pick(2)) {
      for (int n = pick(4); n > 0; n--) init = A_ExpList(fault() ? exp(1) : A_NumConst(pos(), value()), init);
    } else if (fault()) {
      init = exps(1);
    }
    return A_VarDecl(p, t, name(), init);
  }

  A_varDeclList varDecls() {
    A_varDeclList l = nullptr;
    for (int n = pick(4); n > 0; n--) l = A_VarDeclList(fault() ? nullptr : varDecl(), l);
    return l;
  }

  A_methodDecl methodDecl() {
    A_formalList formals = nullptr;
    for (int n = pick(3); n > 0; n--) {
      A_pos tp = pos();
      A_pos fp = tp && !fault() ? A_Pos(tp->line, tp->col) : pos();
      formals = A_FormalList(fault() ? nullptr : A_Formal(fp, type(tp), name()), formals);
    }
    A_pos p = pos();
    return A_MethodDecl(p, type(pos()), name(), formals, varDecls(), stms(3));
  }

  A_classDecl classDecl() {
    A_methodDeclList methods = nullptr;
    for (int n = pick(3); n > 0; n--) methods = A_MethodDeclList(fault() ? nullptr : methodDecl(), methods);
    A_pos p = pos();
    char *id = name();
    return A_ClassDecl(p, id, pick(2) ? name() : nullptr, varDecls(), methods);
  }
};

// Random trees: those of the parser's forms stay in place; those with
// faults may take the document or end the run, but always as the file does,
// also with the classes walked on workers (one class may leave the forms
// after others were walked, or before).
TEST(AstHandOff, RandomTreesComeOutAsTheFileGivesThem) {
  int seen[128] = {};
  for (unsigned seed = 1; seed <= 1600; seed++) {
    bool faulty = seed % 2 == 0, onWorkers = seed > 800;
    std::string report = inChild(
        [&] { return compareBothWays([&] { return Trees(seed, faulty ? 0.01 : 0).prog(); }, onWorkers); });
    seen[static_cast<unsigned char>(report[0]) & 127]++;
    if (faulty)
      EXPECT_NE(report[0], kDifferent) << "seed " << seed << ": " << report.substr(1);
    else
      EXPECT_EQ(report[0], kInPlace) << "seed " << seed << ": " << report.substr(1);
  }
  // The faults reach every way out.
  EXPECT_GT(seen[kDocument], 20);
  EXPECT_GT(seen[kEndedAlike], 20);
  EXPECT_GT(seen[kInPlace], 300);
}

}  // namespace
