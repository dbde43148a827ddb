// The in-memory hand-off of the IR against the real trip through B.3.irp:
// the functions are written with the real writer, loaded and read as
// llvmemit reads them, and the result (tree and temporary state) must equal
// what IRP_handOff makes of the same functions, field by field. Every case
// runs in a child process of its own: the state is process-wide, and a
// refused file ends the run.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "codegen/llvmemit.h"
#include "front/print_ast.h"
#include "front/srcparse.h"
#include "ir/irbuild.h"
#include "ir/irp_handoff.h"
#include "ir/print_irp.h"
#include "semant/semant.h"
#include "semant/xml2ast.h"
#include "support/temp.h"
#include "support/util.h"
#include "xml/lxml.h"

namespace {

namespace fs = std::filesystem;

// The end of a run, thrown by the exit handler instead of exiting.
struct RunEnded {
  int status;
};

// The exit handler of the children: the run's end becomes an exception.
void throwOnExit(int status) { throw RunEnded{status}; }

// A file of the system's temporary directory, removed with the object.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    std::string pattern = (fs::temp_directory_path() / "irp_handoff_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    path = name.data();
  }
  ~ScratchFile() { remove(path.c_str()); }
};

// The whole content of a stream, read from its start.
std::string contentOf(FILE *f) {
  fflush(f);
  rewind(f);
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return text;
}

// What a reading leaves: the functions or the end of the run with what it
// wrote on standard error, and the state of the temporaries and labels.
struct Outcome {
  T_funcDeclList funcs = nullptr;
  bool ended = false;
  int status = 0;
  std::string errors;
  int32_t tempCounter = 0;
  int labelCounter = 0;
  std::string registry;  // every temporary with its type, newest first
};

// Runs one reading, catching the end of the run and standard error, then
// takes the state.
Outcome capture(const std::function<T_funcDeclList()> &reading) {
  Outcome o;
  FILE *err = tmpfile();
  fflush(stderr);
  int saved = dup(2);
  dup2(fileno(err), 2);
  U_setExitHandler(throwOnExit);
  try {
    o.funcs = reading();
  } catch (const RunEnded &e) {
    o.ended = true;
    o.status = e.status;
  }
  U_setExitHandler(nullptr);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  o.errors = contentOf(err);
  fclose(err);
  o.tempCounter = Temp_counter();
  o.labelCounter = Temp_labelCounter();
  char *buf = nullptr;
  size_t size = 0;
  FILE *dump = open_memstream(&buf, &size);
  Temp_dumpMap(dump, Temp_name());
  fclose(dump);
  o.registry.assign(buf, size);
  free(buf);
  return o;
}

// Compares two function lists field by field and reports the first
// difference with the path to it. Nodes must correspond one to one (the
// same node on one side is the same node on the other), records likewise,
// with equal numbers and types.
class Comparer {
 public:
  // With perFunction, records and labels correspond one to one within each
  // function only, labels by their text (a hand-off whose functions have
  // records and labels of their own).
  explicit Comparer(bool perFunction = false) : perFunction_(perFunction) {}

  // The first difference of the two lists, empty when there is none.
  std::string run(T_funcDeclList a, T_funcDeclList b) {
    int i = 0;
    for (; a && b && diff_.empty(); a = a->tail, b = b->tail, i++) {
      if (perFunction_) {
        tempAB_.clear();
        tempBA_.clear();
        labelAB_.clear();
        labelBA_.clear();
      }
      push("func " + std::to_string(i) + " (" + (a->head && a->head->name ? a->head->name : "?") +
           ")");
      if (pair(a, b)) func(a->head, b->head);
      pop();
    }
    if (diff_.empty() && (a || b)) note("function lists differ in length");
    return diff_;
  }

  // The records of side b met in the trees.
  const std::vector<Temp_temp> &recordsB() const { return recordsB_; }

 private:
  void push(const std::string &step) { path_.push_back(step); }
  void pop() { path_.pop_back(); }

  // Records the first difference at the current path.
  void note(const std::string &what) {
    if (!diff_.empty()) return;
    for (size_t i = 0; i < path_.size();) {
      size_t j = i;
      while (j < path_.size() && path_[j] == path_[i]) j++;
      diff_ += path_[i] + (j - i > 1 ? " x" + std::to_string(j - i) : "") + " / ";
      i = j;
    }
    diff_ += what;
  }

  // Whether a and b may stand for each other: both null, or both non-null
  // and never yet paired with another node.
  bool pair(const void *a, const void *b) {
    if (!a || !b) {
      if (a != b) note(a ? "missing on the hand-off's side" : "extra on the hand-off's side");
      return false;
    }
    auto [ia, newA] = ab_.emplace(a, b);
    auto [ib, newB] = ba_.emplace(b, a);
    if (ia->second != b || ib->second != a)
      note("nodes shared differently");
    else if (!newA)
      note("a node is met twice");
    return diff_.empty();
  }

  // Compares two values of a field.
  template <typename V>
  void field(const std::string &name, V a, V b) {
    if (a != b) {
      std::ostringstream s;
      s << name << ": " << a << " != " << b;
      note(s.str());
    }
  }

  // Compares two strings by their text.
  void text(const char *name, const char *a, const char *b) {
    if (!a || !b) {
      if (a != b) note(std::string(name) + ": null on one side");
    } else if (strcmp(a, b) != 0) {
      note(std::string(name) + ": \"" + a + "\" != \"" + b + "\"");
    }
  }

  // Compares two labels: the same symbol, as labels are interned by text.
  void label(const char *name, Temp_label a, Temp_label b) {
    if (perFunction_ && a && b) {
      text(name, Temp_labelstring(a), Temp_labelstring(b));
      auto [ia, newA] = labelAB_.emplace(a, b);
      auto [ib, newB] = labelBA_.emplace(b, a);
      if (ia->second != b || ib->second != a) note(std::string(name) + ": labels paired differently");
      return;
    }
    if (a != b)
      note(std::string(name) + ": label " + (a ? Temp_labelstring(a) : "(none)") +
           " != " + (b ? Temp_labelstring(b) : "(none)"));
  }

  // Compares two temporaries: number, type, and the record pattern.
  void temp(Temp_temp a, Temp_temp b) {
    if (!a || !b) {
      if (a != b) note("temporary null on one side");
      return;
    }
    field("temp number", a->num, b->num);
    field("temp " + std::to_string(a->num) + " record type", a->type, b->type);
    auto [ia, newA] = tempAB_.emplace(a, b);
    auto [ib, newB] = tempBA_.emplace(b, a);
    if (ia->second != b || ib->second != a)
      note("temp " + std::to_string(a->num) + ": records paired differently");
    if (newB) recordsB_.push_back(b);
  }

  // Compares two functions.
  void func(T_funcDecl a, T_funcDecl b) {
    if (!pair(a, b)) return;
    text("name", a->name, b->name);
    field("ret_type", a->ret_type, b->ret_type);
    Temp_tempList la = a->args, lb = b->args;
    for (int i = 0; pair(la, lb); la = la->tail, lb = lb->tail, i++) {
      push("arg " + std::to_string(i));
      temp(la->head, lb->head);
      pop();
    }
    push("body");
    stm(a->stm, b->stm);
    pop();
  }

  // Compares two statements.
  void stm(T_stm a, T_stm b) {
    if (!pair(a, b)) return;
    field("stm kind", a->kind, b->kind);
    if (!diff_.empty()) return;
    switch (a->kind) {
      case T_SEQ:
        push("SEQ.left");
        stm(a->u.SEQ.left, b->u.SEQ.left);
        pop();
        push("SEQ.right");
        stm(a->u.SEQ.right, b->u.SEQ.right);
        pop();
        break;
      case T_LABEL:
        label("LABEL", a->u.LABEL, b->u.LABEL);
        break;
      case T_JUMP:
        label("JUMP", a->u.JUMP, b->u.JUMP);
        break;
      case T_CJUMP:
        field("CJUMP op", a->u.CJUMP.op, b->u.CJUMP.op);
        push("CJUMP.left");
        exp(a->u.CJUMP.left, b->u.CJUMP.left);
        pop();
        push("CJUMP.right");
        exp(a->u.CJUMP.right, b->u.CJUMP.right);
        pop();
        label("CJUMP true", a->u.CJUMP.t, b->u.CJUMP.t);
        label("CJUMP false", a->u.CJUMP.f, b->u.CJUMP.f);
        break;
      case T_MOVE:
        push("MOVE.dst");
        exp(a->u.MOVE.dst, b->u.MOVE.dst);
        pop();
        push("MOVE.src");
        exp(a->u.MOVE.src, b->u.MOVE.src);
        pop();
        break;
      case T_EXP:
        push("EXP");
        exp(a->u.EXP, b->u.EXP);
        pop();
        break;
      case T_RETURN:
        push("RETURN");
        exp(a->u.RETURN, b->u.RETURN);
        pop();
        break;
    }
  }

  // Compares two expression lists.
  void exps(T_expList a, T_expList b) {
    for (int i = 0; pair(a, b); a = a->tail, b = b->tail, i++) {
      push("arg " + std::to_string(i));
      exp(a->head, b->head);
      pop();
    }
  }

  // Compares two expressions.
  void exp(T_exp a, T_exp b) {
    if (!pair(a, b)) return;
    field("exp kind", a->kind, b->kind);
    field("exp type", a->type, b->type);
    if (!diff_.empty()) return;
    switch (a->kind) {
      case T_BINOP:
        field("BINOP op", a->u.BINOP.op, b->u.BINOP.op);
        push("BINOP.left");
        exp(a->u.BINOP.left, b->u.BINOP.left);
        pop();
        push("BINOP.right");
        exp(a->u.BINOP.right, b->u.BINOP.right);
        pop();
        break;
      case T_MEM:
        push("MEM");
        exp(a->u.MEM, b->u.MEM);
        pop();
        break;
      case T_TEMP:
        temp(a->u.TEMP, b->u.TEMP);
        break;
      case T_ESEQ:
        push("ESEQ.stm");
        stm(a->u.ESEQ.stm, b->u.ESEQ.stm);
        pop();
        push("ESEQ.exp");
        exp(a->u.ESEQ.exp, b->u.ESEQ.exp);
        pop();
        break;
      case T_NAME:
        label("NAME", a->u.NAME, b->u.NAME);
        break;
      case T_CONST: {
        uint32_t bitsA, bitsB;
        memcpy(&bitsA, &a->u.CONST, sizeof bitsA);
        memcpy(&bitsB, &b->u.CONST, sizeof bitsB);
        field("CONST bits", bitsA, bitsB);
        break;
      }
      case T_CALL:
        text("CALL id", a->u.CALL.id, b->u.CALL.id);
        push("CALL.obj");
        exp(a->u.CALL.obj, b->u.CALL.obj);
        pop();
        push("CALL.args");
        exps(a->u.CALL.args, b->u.CALL.args);
        pop();
        break;
      case T_EXTCALL:
        text("EXTCALL id", a->u.EXTCALL.id, b->u.EXTCALL.id);
        push("EXTCALL.args");
        exps(a->u.EXTCALL.args, b->u.EXTCALL.args);
        pop();
        break;
      case T_CAST:
        push("CAST");
        exp(a->u.CAST, b->u.CAST);
        pop();
        break;
    }
  }

  std::vector<std::string> path_;
  std::string diff_;
  std::unordered_map<const void *, const void *> ab_, ba_;
  std::unordered_map<Temp_temp, Temp_temp> tempAB_, tempBA_;
  std::unordered_map<Temp_label, Temp_label> labelAB_, labelBA_;
  std::vector<Temp_temp> recordsB_;
  bool perFunction_;
};

// Writes funcs as irbuild writes B.3.irp in the XML form.
void writeIrp(const std::string &path, T_funcDeclList funcs) {
  FILE *f = fopen(path.c_str(), "w");
  fputs("<?xml version=\"1.0\"?>\n", f);
  printIRP_set(1);
  printIRP_FuncDeclList(f, funcs);
  fclose(f);
}

// The hand-off under test: IRP_handOff, or a stand-in for the control case.
using HandOffFn = T_funcDeclList (*)(T_funcDeclList);

// What a child process reported and how it ended.
struct ChildResult {
  std::string report;
  int waitStatus = 0;
};

// Runs work in a child process and returns what it reported through a pipe.
ChildResult inChild(const std::function<std::string()> &work) {
  int fds[2];
  if (pipe(fds) != 0) return {"pipe failed", -1};
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string report = work();
    for (size_t done = 0; done < report.size();) {
      ssize_t n = write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fds[1]);
    fflush(nullptr);
    _exit(0);
  }
  close(fds[1]);
  ChildResult r;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    r.report.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &r.waitStatus, 0);
  return r;
}

// How a child ended, for a failure message.
std::string describeEnd(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return "killed by signal " + std::to_string(WTERMSIG(waitStatus));
  return "exit status " + std::to_string(WEXITSTATUS(waitStatus));
}

// What llvmemit's steps write of funcs to B.4.stm, B.5.ins and B.6.ins, in
// a child process (code generation changes the trees and the state).
std::string listingsOf(T_funcDeclList funcs) {
  ChildResult r = inChild([funcs] {
    EMIT_listings out{tmpfile(), tmpfile(), tmpfile()};
    for (T_funcDeclList f = funcs; f; f = f->tail) EMIT_function(f->head, &out);
    return contentOf(out.stm) + contentOf(out.ins) + contentOf(out.xml);
  });
  if (!WIFEXITED(r.waitStatus) || WEXITSTATUS(r.waitStatus) != 0 || r.report.empty())
    return "";  // no listings: the caller reports it
  return r.report;
}

// The first difference between the real trip of funcs through the file
// and the hand-off of funcs, empty when there is none. The hand-off runs
// first, in the state the functions were made in, as bremc runs it; the
// reader then runs as a fresh llvmemit process would. Sets *refused when
// the reader refused the file.
std::string tripDifference(T_funcDeclList funcs, HandOffFn handOff = IRP_handOff,
                           bool *refused = nullptr, bool ownRecords = false) {
  ScratchFile file;
  writeIrp(file.path, funcs);
  Outcome mine = capture([&] { return handOff(funcs); });
  std::string selfCheck;
  if (!mine.ended && !ownRecords) {
    // The hand-off's trees must use the registered records themselves (a
    // comparison of the result with itself meets each of its records).
    Comparer self;
    selfCheck = self.run(mine.funcs, mine.funcs);
    for (Temp_temp t : self.recordsB())
      if (selfCheck.empty() && Temp_namedtemp(t->num, t->type) != t)
        selfCheck = "temp " + std::to_string(t->num) + " is not the registered record";
  }
  std::string myListings = mine.ended || ownRecords ? "" : listingsOf(mine.funcs);
  // The reader makes records of its own; the hand-off's keep their types.
  Outcome read = capture([&] {
    Temp_resetAll();
    return EMIT_readProgram(file.path);
  });
  if (refused) *refused = read.ended;
  std::ostringstream d;
  if (read.ended != mine.ended || read.status != mine.status)
    d << "end of run: reader "
      << (read.ended ? "ends with " + std::to_string(read.status) : "reads") << ", hand-off "
      << (mine.ended ? "ends with " + std::to_string(mine.status) : "passes");
  else if (read.errors != mine.errors)
    d << "standard error: reader \"" << read.errors << "\", hand-off \"" << mine.errors << "\"";
  else if (read.tempCounter != mine.tempCounter)
    d << "temporary counter " << read.tempCounter << " != " << mine.tempCounter;
  else if (read.labelCounter != mine.labelCounter)
    d << "label counter " << read.labelCounter << " != " << mine.labelCounter;
  else if (!ownRecords && read.registry != mine.registry)
    d << "registered temporaries:\n" << read.registry << "!=\n" << mine.registry;
  else if (!selfCheck.empty())
    d << selfCheck;
  if (!d.str().empty() || read.ended) return d.str();
  std::string tree = Comparer(ownRecords).run(read.funcs, mine.funcs);
  // Listings name a temporary through the registry of the thread that
  // prints them, which holds none of a worker's records: the code bremc
  // makes of those is compared with the stage programs' in e2e/one-process.
  if (!tree.empty() || ownRecords) return tree;
  // Equal trees and state give llvmemit's steps nothing to tell apart.
  std::string readListings = listingsOf(read.funcs);
  if (readListings.empty() || myListings.empty()) return "llvmemit's steps wrote no listings";
  if (readListings != myListings) return "llvmemit's listings differ";
  return "";
}

// IRP_handOffEach on four workers, as a list (its pools stay till the end).
T_funcDeclList handOffEach(T_funcDeclList funcs) {
  setenv("BREM_THREADS", "4", 1);
  auto *out = new IRP_handedOff;
  IRP_handOffEach(funcs, *out);
  T_funcDeclList list = nullptr;
  for (size_t k = out->functions.size(); k-- > 0;) list = T_FuncDeclList(out->functions[k], list);
  return list;
}

// irbuild's function list of a brem source, made as srcparse and irbuild
// make it (the syntax tree passing through its XML file); null when the
// program stops before (a lexical, syntax or semantic error).
T_funcDeclList irbuildFuncs(const std::string &source, const std::string &name) {
  FILE *quiet = fopen("/dev/null", "w");
  fflush(nullptr);
  int savedOut = dup(1), savedErr = dup(2);
  dup2(fileno(quiet), 1);  // the front end reports its errors on both
  dup2(fileno(quiet), 2);
  U_setExitHandler(throwOnExit);
  T_funcDeclList funcs = nullptr;
  try {
    Temp_resetAll();
    A_prog parsed = SRC_parse(source, name);
    ScratchFile ast;
    FILE *f = fopen(ast.path.c_str(), "w");
    printAST_Prog(f, parsed);
    fclose(f);
    XMLDocument doc{};
    if (XMLDocument_load(&doc, ast.path.c_str()) && !doc.unclosed && doc.root->children.count > 0) {
      A_prog prog = xmlprog(XMLNode_child(doc.root, 0));
      funcs = transA_Prog(quiet, prog, IRB_slotSize);
    }
  } catch (const RunEnded &) {
    funcs = nullptr;
  }
  U_setExitHandler(nullptr);
  fflush(nullptr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  fclose(quiet);
  return funcs;
}

// The source tree, found from this file's place in it.
fs::path sourceRoot() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

// The text of a file.
std::string fileText(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Programs written for the hand-off: objects whose temporary serves many
// statements, receivers that are fields or calls, conditions as values and
// on floats, every run-time routine, float constants of more digits than
// the files keep, and methods whose formals reuse numbers with other types.
const char *const generatedPrograms[][2] = {
    {"objects.brm", R"(public int main() {
  class P p;
  class Q q;
  float f;
  int[] a = {1, 2, 3};
  float[] g = {0.1, 1.0000001, 123456.789, 0.0000001};
  p = new P();
  q = new Q();
  f = p.mix(3, 0.25) + q.mix(1, 2) * 1.5;
  putnum(new Q().get().mix(2, 0.5));
  putnum(p.q.get().k + p.k);
  putnum((f > 1.5 && !(f < 0.5)) || (1 && 2.5));
  putnum(({ f = f / 3; } f) - g[2]);
  putarray(getarray(a), a);
  putnum(999999999999999999999999999999999999999999.0);
  return p.k < f;
}
public class P {
  int k = 7;
  float w = 2.5;
  class Q q;
  int[] v = {4, 5};
  public float mix(int i, float x) {
    int j;
    float y;
    this.q = new Q();
    y = x * i + this.w;
    j = y;
    while (j > 0) { j = j - 1; if (j == 3) break; else continue; }
    return y + this.q.mix(j, y);
  }
}
public class Q extends P {
  public float mix(int i, float x) { return i - x; }
  public class P get() { return this; }
}
)"},
    {"temps.brm", R"(public int main() {
  class T t;
  t = new T();
  putnum(t.a(1.5, 2) + t.b(3, 4.5) + t.c());
  return 0;
}
public class T {
  public float a(float x, int y) { float z; z = x + y; return z; }
  public int b(int x, float y) { int z; z = x * y; return z; }
  public int c() { float u; int v; float w; u = 1; v = u; w = v; return w; }
}
)"},
    {"conditions.brm", R"(public int main() {
  float[] a = {1.5, 2.5};
  float f;
  int n;
  f = 1.5;
  n = (f && 2.5) || !f;
  n = getarray(a);
  putarray(n, a);
  putnum(f && f);
  putch(f);
  starttime(); stoptime();
  putnum(getnum() && 0.5);
  return f || 0.5;
}
)"},
};

// Every program of the corpus: the examples, the golden cases' sources and
// the generated programs.
std::vector<std::pair<std::string, std::string>> corpus() {
  std::vector<std::pair<std::string, std::string>> programs;
  fs::path root = sourceRoot();
  std::vector<fs::path> files;
  for (const auto &e : fs::directory_iterator(root / "examples"))
    if (e.path().extension() == ".brm") files.push_back(e.path());
  for (const auto &e : fs::directory_iterator(root / "tests" / "golden"))
    if (fs::exists(e.path() / "B.brm")) files.push_back(e.path() / "B.brm");
  std::sort(files.begin(), files.end());
  for (const fs::path &p : files)
    programs.emplace_back(fs::relative(p, root).string(), fileText(p));
  for (const auto &g : generatedPrograms)
    programs.emplace_back(std::string("generated/") + g[0], g[1]);
  return programs;
}

TEST(IrpHandOff, EqualsTheTripThroughTheFileForEveryProgram) {
  int compared = 0, stopped = 0, whole = 0, wholeCompared = 0;
  for (const auto &[name, source] : corpus()) {
    // The examples and the generated programs are whole programs; the
    // golden cases also hold errors that stop before the IR.
    bool isWhole = name.rfind("tests/golden/", 0) != 0;
    whole += isWhole;
    // Both hand-offs: the whole list on this thread, each function on a
    // worker (whose records of temporaries are the function's own).
    ChildResult r = inChild([&, name = name, source = source]() -> std::string {
      T_funcDeclList funcs = irbuildFuncs(source, name);
      if (!funcs) return "stopped";
      std::string d = tripDifference(funcs);
      if (!d.empty()) return "compared\n" + d;
      funcs = irbuildFuncs(source, name);
      d = tripDifference(funcs, handOffEach, nullptr, true);
      return "compared\n" + (d.empty() ? "" : "on workers: " + d);
    });
    if (r.report == "stopped") {
      stopped++;
      continue;
    }
    ASSERT_TRUE(WIFEXITED(r.waitStatus) && WEXITSTATUS(r.waitStatus) == 0)
        << name << ": the child ended with " << describeEnd(r.waitStatus)
        << "; it reported: " << r.report;
    ASSERT_EQ(r.report.rfind("compared\n", 0), 0u) << name << ": " << r.report;
    EXPECT_EQ(r.report.substr(9), "") << name;
    compared++;
    wholeCompared += isWhole;
  }
  EXPECT_EQ(wholeCompared, whole);
  EXPECT_GT(compared, whole + 10);
  printf("compared %d programs, %d stopped before the IR\n", compared, stopped);
}

// Hand-made functions for the places where the file loses something that
// irbuild's own output does not show, or that the reader refuses.
struct Case {
  const char *name;
  bool refused;  // the reader refuses the file
  std::function<T_funcDeclList()> make;
};

// One function "f" with the given body.
T_funcDeclList one(T_stm body, Temp_tempList args = nullptr) {
  return T_FuncDeclList(T_FuncDecl(String("f"), args, body, T_int), nullptr);
}

// A statement evaluating e.
T_stm use(T_exp e) { return T_Exp(e); }

// Temporary n, made int and used by the returned node, then retyped float
// by a later creation of the same number (as after a counter reset).
T_exp retypedTemp(int n) {
  T_exp e = T_Temp(Temp_namedtemp(n, T_int));
  Temp_namedtemp(n, T_float);
  return e;
}

// A float constant.
T_exp fc(float f) { return T_FloatConst(f); }

// A label.
Temp_label lab(const char *text) { return Temp_namedlabel(String(text)); }

const Case cases[] = {
    {"float constants", false,
     [] {
       float nan;
       uint32_t bits = 0x7fc00123;  // a NaN with a payload
       memcpy(&nan, &bits, sizeof nan);
       T_exp values[] = {fc(1.0000001f),     fc(1e-7f),   fc(-1e-7f), fc(123456.789f),
                         fc(0.1f),           fc(3.0e38f), fc(-0.0f),  fc(INFINITY),
                         fc(-INFINITY),      fc(nan),     fc(-nan),   fc(16.000001f),
                         fc(-2147483648.0f), fc(7.0f)};
       T_stm s = use(values[0]);
       for (size_t i = 1; i < std::size(values); i++) s = T_Seq(s, use(values[i]));
       return one(s);
     }},
    {"temporary retyped after its use", false,
     [] {
       T_exp t = retypedTemp(100);
       Temp_temp r = t->u.TEMP;
       T_stm s = T_Seq(T_Move(t, T_Binop(T_plus, T_Temp(r), T_IntConst(1))),
                       T_Cjump(T_lt, T_Temp(r), T_IntConst(0), lab("L0"), lab("L1")));
       s = T_Seq(s, T_Return(T_Eseq(T_Label(lab("L0")), T_Cast(T_Temp(r), T_float))));
       return one(s, Temp_TempList(r, nullptr));
     }},
    {"shared nodes", false,
     [] {
       T_exp obj = T_Temp(Temp_newtemp(T_int));
       T_exp field = T_Mem(T_Binop(T_plus, obj, T_IntConst(8)), T_int);
       T_expList args = T_ExpList(field, T_ExpList(obj, nullptr));
       T_stm label = T_Label(lab("L3"));
       T_stm s = T_Seq(T_Move(obj, T_Binop(T_plus, field, obj)), T_Seq(label, label));
       s = T_Seq(s, T_Exp(T_ExtCall(String("putint"), args, T_int)));
       s = T_Seq(s, T_Exp(T_Call(String("m"), field, args, T_int)));
       Temp_tempList formals = Temp_TempList(Temp_newtemp(T_float), nullptr);
       T_funcDecl f = T_FuncDecl(String("f"), formals, s, T_int);
       T_funcDecl g = T_FuncDecl(String("g"), formals, T_Return(obj), T_float);
       T_funcDeclList rest = T_FuncDeclList(g, nullptr);
       return T_FuncDeclList(f, T_FuncDeclList(f, T_FuncDeclList(g, rest)));
     }},
    {"a shared cast the reader drops", false,
     [] {
       T_exp dropped = T_Cast(retypedTemp(100), T_float);
       T_exp sum = T_Binop(T_mul, T_IntConst(2), dropped);
       T_stm s = T_Seq(T_Move(T_Temp(Temp_namedtemp(101, T_float)), sum),
                       T_Return(T_Binop(T_minus, sum, dropped)));
       return one(
           T_Seq(s, T_Exp(T_ExtCall(String("putfloat"), T_ExpList(dropped, nullptr), T_int))));
     }},
    {"texts the reader cleans", false,
     [] {
       T_stm s = T_Seq(T_Label(lab("a+b\tc")), T_Jump(lab("a b")));
       s = T_Seq(s, use(T_ExtCall(String("put\nint"), nullptr, T_int)));
       s = T_Seq(s, use(T_Call(String("C$(m)"), T_Name(lab("C$m!")),
                               T_ExpList(T_IntConst(1), nullptr), T_int)));
       return T_FuncDeclList(T_FuncDecl(String("f&g"), nullptr, s, T_int), nullptr);
     }},
    {"unknown kinds and types", false,
     [] {
       T_stm odd = T_Label(lab("L0"));
       odd->kind = static_cast<T_stmKind>(9);
       T_exp mem = T_Mem(T_IntConst(0), static_cast<T_type>(7));
       T_exp c = T_IntConst(0x40490fdb);
       c->type = static_cast<T_type>(3);
       T_stm s = T_Seq(use(T_Eseq(odd, mem)), use(T_Binop(T_plus, c, T_IntConst(1))));
       T_funcDecl f = T_FuncDecl(String("f"), nullptr, s, static_cast<T_type>(5));
       T_funcDecl g =
           T_FuncDecl(String("g"), Temp_TempList(Temp_namedtemp(-5, T_float), nullptr), odd, T_int);
       return T_FuncDeclList(f, T_FuncDeclList(g, T_FuncDeclList(nullptr, nullptr)));
     }},
    {"state: only the numbers in the file", false,
     [] {
       for (int i = 0; i < 20; i++) Temp_newtemp(T_float);
       for (int i = 0; i < 7; i++) Temp_newlabel();
       return one(T_Seq(T_Move(T_Temp(Temp_namedtemp(5, T_float)), fc(1.5f)),
                        T_Return(T_Temp(Temp_namedtemp(3, T_int)))));
     }},
    {"logical operator on floats", true,
     [] { return one(use(T_Binop(T_and, retypedTemp(100), T_IntConst(1)))); }},
    {"unknown external routine", true,
     [] { return one(use(T_ExtCall(String("puts"), nullptr, T_int))); }},
    {"external routine with too few arguments", true,
     [] {
       return one(use(T_ExtCall(String("putarray"), T_ExpList(T_IntConst(1), nullptr), T_int)));
     }},
    {"Cjump without a false label", true,
     [] { return one(T_Cjump(T_eq, T_IntConst(1), fc(2), lab("L1"), nullptr)); }},
    {"Label without a label", true, [] { return one(T_Label(nullptr)); }},
    {"Jump to an empty label", true, [] { return one(T_Jump(lab(""))); }},
    {"Name without a label", true, [] { return one(use(T_Name(nullptr))); }},
    {"Seq without its left half", true, [] { return one(T_Seq(nullptr, use(T_IntConst(1)))); }},
    {"Seq without its right half", true, [] { return one(T_Seq(use(T_IntConst(1)), nullptr)); }},
    {"Seq without halves", true, [] { return one(T_Seq(nullptr, nullptr)); }},
    {"Eseq without a value", true, [] { return one(use(T_Eseq(T_Label(lab("L0")), nullptr))); }},
    {"Cast without an operand", true, [] { return one(T_Return(T_Cast(nullptr, T_int))); }},
    {"expression list with an empty head and a rest", true,
     [] {
       return one(use(T_ExtCall(String("putint"),
                                T_ExpList(nullptr, T_ExpList(T_IntConst(1), nullptr)), T_int)));
     }},
    {"expression list with only an empty head", true,
     [] { return one(use(T_ExtCall(String("putint"), T_ExpList(nullptr, nullptr), T_int))); }},
    {"Call without arguments", true,
     [] { return one(use(T_Call(String("m"), T_IntConst(0), nullptr, T_int))); }},
    {"Mem without an address", true, [] { return one(use(T_Mem(nullptr, T_int))); }},
    {"Move without a source", true,
     [] { return one(T_Move(T_Temp(Temp_newtemp(T_int)), nullptr)); }},
    {"Return without a value", true, [] { return one(T_Return(nullptr)); }},
    {"operators outside the tables", true,
     [] { return one(use(T_Binop(static_cast<T_binOp>(9), T_IntConst(1), T_IntConst(2)))); }},
    {"temporary at the top of the range", true,
     [] { return one(T_Return(T_Temp(Temp_namedtemp(INT32_MAX, T_int)))); }},
    {"function without a name", true,
     [] { return T_FuncDeclList(T_FuncDecl(String(""), nullptr, nullptr, T_int), nullptr); }},
    {"no functions", true, [] { return static_cast<T_funcDeclList>(nullptr); }},
    {"a list cell without its function", true, [] { return T_FuncDeclList(nullptr, nullptr); }},
    {"a missing function before another", true,
     [] { return T_FuncDeclList(nullptr, one(T_Return(T_IntConst(0)))); }},
};

TEST(IrpHandOff, EqualsTheTripWhereTheFileLosesOrRefuses) {
  for (const Case &c : cases) {
    ChildResult r = inChild([&] {
      Temp_resetAll();
      bool refused = false;
      std::string d = tripDifference(c.make(), IRP_handOff, &refused);
      return std::string(refused ? "refused\n" : "read\n") + d;
    });
    ASSERT_TRUE(WIFEXITED(r.waitStatus) && WEXITSTATUS(r.waitStatus) == 0)
        << c.name << ": the child ended with " << describeEnd(r.waitStatus)
        << "; it reported: " << r.report;
    std::string expected = c.refused ? "refused\n" : "read\n";
    EXPECT_EQ(r.report.substr(0, expected.size()), expected) << c.name;
    EXPECT_EQ(r.report.substr(r.report.find('\n') + 1), "") << c.name;
  }
}

TEST(IrpHandOff, TheLossyCasesDoChangeInTheFile) {
  // Without any hand-off, the file's result differs from the functions
  // written, at the field each case is about: the cases reach the lossy
  // places, and the comparison sees them.
  const std::pair<const char *, const char *> expected[] = {
      {"float constants", "CONST bits"},      {"temporary retyped after its use", "exp type"},
      {"shared nodes", "shared differently"}, {"a shared cast the reader drops", "exp kind"},
      {"texts the reader cleans", "name:"},   {"unknown kinds and types", "ret_type"}};
  for (const auto &[name, what] : expected) {
    const Case *c = nullptr;
    for (const Case &k : cases)
      if (strcmp(k.name, name) == 0) c = &k;
    ASSERT_NE(c, nullptr) << name;
    ChildResult r = inChild([c] {
      Temp_resetAll();
      T_funcDeclList funcs = c->make();
      ScratchFile file;
      writeIrp(file.path, funcs);
      Temp_resetAll();
      return Comparer().run(funcs, EMIT_readProgram(file.path));
    });
    ASSERT_TRUE(WIFEXITED(r.waitStatus) && WEXITSTATUS(r.waitStatus) == 0)
        << name << ": " << describeEnd(r.waitStatus);
    EXPECT_NE(r.report.find(what), std::string::npos) << name << ": " << r.report;
  }
}

}  // namespace
