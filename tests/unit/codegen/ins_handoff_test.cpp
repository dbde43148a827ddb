// The hand-off of the final instructions from llvmemit's work to ssagen's,
// checked against the real trip through B.6.ins: the writer's text loaded
// with the XML loader and read back with insxml2func, in a state started
// afresh as ssagen's process starts. Both ways are compared field by field
// (kinds, templates, temporaries with their numbers, types and which record
// they are, labels, list shapes, jump records), with the temporary state
// after each function, what goes to standard error, how the run ends, and
// the module that ssagen's conversion makes of both.
//
// Every case runs in a child process of its own: the pipeline's state is
// process-wide and its errors end the run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "instr_text.h"
#include "codegen/ins_handoff.h"
#include "codegen/llvmemit.h"
#include "codegen/print_ins.h"
#include "codegen/xml2ins.h"
#include "dataflow/ssagen.h"
#include "front/print_ast.h"
#include "front/srcparse.h"
#include "ir/print_irp.h"
#include "semant/semant.h"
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

// The whole content of a file ("" when it cannot be read).
std::string slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh scratch file path that the caller removes.
std::string scratchPath() {
  char path[] = "/tmp/ins_handoff_testXXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  return path;
}

// Runs work in a child process and returns what it reports, or why it gave
// no report (a crash, say).
std::string inChild(const std::function<std::string()> &work) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "no pipe";
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    if (!freopen("/dev/null", "w", stderr)) _exit(3);
    U_setExitHandler(throwEnded);
    std::string report;
    try {
      report = work();
    } catch (const Ended &e) {
      report = "unexpected end with status " + std::to_string(e.status);
    }
    for (size_t done = 0; done < report.size();) {
      ssize_t n = write(pipeFds[1], report.data() + done, report.size() - done);
      if (n <= 0) _exit(4);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "child killed by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "child exited with status " + std::to_string(WEXITSTATUS(status));
  return report;
}

// Runs step with standard error going to a scratch file; returns what was
// written there, and in ended the status of an end through U_exit (-1000
// when it returned).
std::string capturingStderr(const std::function<void()> &step, int &ended) {
  std::string path = scratchPath();
  fflush(stderr);
  int saved = dup(2);
  FILE *f = fopen(path.c_str(), "w");
  dup2(fileno(f), 2);
  ended = -1000;
  try {
    step();
  } catch (const Ended &e) {
    ended = e.status;
  }
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  fclose(f);
  std::string text = slurp(path);
  fs::remove(path);
  return text;
}

// What AS_print_xml writes of instrs.
std::string writtenXml(AS_instrList instrs) { return instrXml(instrs); }

// One function as llvmemit leaves it: its element of B.6.ins and the capture
// taken at the same moment.
struct Emitted {
  std::string xml;
  INS_function *capture;
};

// Writes and captures the function's instructions now, as llvmemit would.
Emitted emitNow(const std::string &name, AS_instrList instrs) {
  return {"<function name=\"" + name + "\">\n" + writtenXml(instrs) + "</function>\n",
          INS_capture(name.c_str(), instrs)};
}

// The largest label number of a function element by the document check's
// rule: texts of temp_label elements and of label elements in a labellist.
long elementMaxLabel(XMLNode *element) {
  long best = -1;
  std::vector<XMLNode *> work{element};
  while (!work.empty()) {
    XMLNode *node = work.back();
    work.pop_back();
    const char *tag = node->tag != nullptr ? node->tag : "";
    bool inList = node->parent != nullptr && node->parent->tag != nullptr &&
                  strcmp(node->parent->tag, "labellist") == 0;
    if (strcmp(tag, "temp_label") == 0 || (strcmp(tag, "label") == 0 && inList))
      best = std::max(best, INS_labelNumber(node->text));
    for (int i = 0; i < node->children.count; i++) work.push_back(XMLNode_child(node, i));
  }
  return best;
}

// The description of one way of reading, line by line, so that two ways can
// be compared and the first difference named. Records are told apart by the
// order in which they are first met, so the same record for the same number
// shows as the same mark on both ways.
class Description {
 public:
  // Starts the lines of function index, named name.
  void enter(size_t index, const std::string &name) {
    prefix_ = "function " + std::to_string(index) + " (" + name + ")";
  }

  // Describes the instructions read for the function entered last.
  void function(AS_instrList instrs) {
    size_t k = 0;
    for (AS_instrList l = instrs; l != nullptr; l = l->tail, k++) instr(k, l->head);
    line("instructions=" + std::to_string(k));
    state("after reading");
  }

  // Describes how a step ended and what it wrote to standard error.
  void outcome(const std::string &what, int ended, const std::string &err) {
    line(what + " status=" + (ended == -1000 ? "none" : std::to_string(ended)) + " stderr=" + err);
  }

  // Describes the counters and the type of every record met so far.
  void state(const std::string &when) {
    line(when + ": temp counter=" + std::to_string(Temp_counter()) +
         " label counter=" + std::to_string(Temp_labelCounter()));
    for (size_t i = 0; i < records_.size(); i++)
      line(when + ": record #" + std::to_string(i) + " num=" + std::to_string(records_[i]->num) +
           " type=" + std::to_string(records_[i]->type));
  }

  // Adds a line of its own.
  void line(const std::string &text) { lines_.push_back(prefix_ + ": " + text); }

  const std::vector<std::string> &lines() const { return lines_; }

 private:
  // Describes one instruction.
  void instr(size_t k, AS_instr i) {
    std::string at = "instr " + std::to_string(k) + " ";
    line(at + "kind=" + std::to_string(i->kind));
    const char *assem = i->kind == I_OPER    ? i->u.OPER.assem
                        : i->kind == I_LABEL ? i->u.LABEL.assem
                                             : i->u.MOVE.assem;
    line(at + "assem=" + (assem != nullptr ? "'" + std::string(assem) + "'" : "null"));
    if (assem != nullptr && !assems_.insert(assem).second) line(at + "assem shares its buffer");
    if (i->kind == I_LABEL) {
      line(at + "label=" + label(i->u.LABEL.label));
      return;
    }
    temps(at + "dst", i->kind == I_OPER ? i->u.OPER.dst : i->u.MOVE.dst);
    temps(at + "src", i->kind == I_OPER ? i->u.OPER.src : i->u.MOVE.src);
    if (i->kind != I_OPER) return;
    if (i->u.OPER.jumps == nullptr) {
      line(at + "jumps=none");
      return;
    }
    size_t j = 0;
    for (Temp_labelList l = i->u.OPER.jumps->labels; l != nullptr; l = l->tail, j++)
      line(at + "jump[" + std::to_string(j) + "]=" + label(l->head));
    line(at + "jumps=" + std::to_string(j));
  }

  // Describes a temporary list: number, type and record of each element.
  void temps(const std::string &what, Temp_tempList list) {
    size_t j = 0;
    for (Temp_tempList l = list; l != nullptr; l = l->tail, j++) {
      auto [it, fresh] = ids_.emplace(l->head, records_.size());
      if (fresh) records_.push_back(l->head);
      line(what + "[" + std::to_string(j) + "]=" + std::to_string(l->head->num) + " type " +
           std::to_string(l->head->type) + " record #" + std::to_string(it->second));
    }
    line(what + " length=" + std::to_string(j));
  }

  // A label's text and identity (labels are interned for the whole run).
  static std::string label(Temp_label l) {
    if (l == nullptr) return "null";
    char identity[32];
    snprintf(identity, sizeof identity, "%p", static_cast<void *>(l));
    return std::string("'") + Temp_labelstring(l) + "' " + identity;
  }

  std::string prefix_ = "document";
  std::vector<std::string> lines_;
  std::unordered_map<Temp_temp, size_t> ids_;
  std::vector<Temp_temp> records_;
  std::unordered_set<const char *> assems_;
};

// Converts count functions as ssagen does, from a fresh state, after its
// label check against maxLabel: fn(i) names function i and read(i) reads its
// instructions. Every outcome and state goes into d; the first end stops.
void convertAll(Description &d, size_t count, long maxLabel, const std::function<std::string(size_t)> &fn,
                const std::function<AS_instrList(size_t)> &read) {
  Temp_resetAll();
  int ended;
  std::string err = capturingStderr(
      [&] { SSAGEN_startLabels(maxLabel, static_cast<long>(count), "B.6.ins"); }, ended);
  d.outcome("label check", ended, err);
  d.state("start");
  if (ended != -1000) return;
  std::string module, report;
  for (size_t i = 0; i < count; i++) {
    std::string name = fn(i);
    AS_instrList instrs = nullptr;
    d.enter(i, name);
    err = capturingStderr([&] { instrs = read(i); }, ended);
    d.outcome("reading", ended, err);
    if (ended != -1000) {
      d.state("after refusal");
      return;
    }
    d.function(instrs);
    err = capturingStderr([&] { SSAGEN_convertFunction(name, instrs, false, module, report); }, ended);
    d.outcome("conversion", ended, err);
    d.state("after conversion");
    if (ended != -1000) return;
  }
  d.line("module=" + module);
}

// Reads the functions the real way: the file, the loader, the document
// check's label rule, then each element with insxml2func and ssagen's
// conversion, from a fresh state.
Description throughTheFile(const std::vector<Emitted> &functions, std::vector<long> &maxLabels) {
  Description d;
  std::string text = EMIT_xmlHeader;
  for (const Emitted &e : functions) text += e.xml;
  text += EMIT_xmlTrailer;
  std::string path = scratchPath();
  std::ofstream(path, std::ios::binary) << text;
  XMLDocument doc{};
  bool loaded = XMLDocument_load(&doc, path.c_str());
  fs::remove(path);
  if (!loaded || doc.unclosed != nullptr || doc.root->children.count != 1) {
    d.line("the document does not load whole");
    return d;
  }
  XMLNode *top = XMLNode_child(doc.root, 0);
  d.line("elements=" + std::to_string(top->children.count));
  long maxLabel = -1;
  for (int i = 0; i < top->children.count; i++) {
    maxLabels.push_back(elementMaxLabel(XMLNode_child(top, i)));
    maxLabel = std::max(maxLabel, maxLabels.back());
  }
  convertAll(d, static_cast<size_t>(top->children.count), maxLabel, [top](size_t i) {
    const char *name = XMLNode_attr_val(XMLNode_child(top, static_cast<int>(i)), "name");
    return std::string(name != nullptr ? name : "");
  }, [top](size_t i) { return insxml2func(XMLNode_child(top, static_cast<int>(i))); });
  return d;
}

// Reads the functions through the hand-off, from a fresh state.
Description throughTheHandOff(const std::vector<Emitted> &functions, std::vector<long> &maxLabels) {
  Description d;
  d.line("elements=" + std::to_string(functions.size()));
  long maxLabel = -1;
  for (const Emitted &e : functions) {
    maxLabels.push_back(INS_maxLabel(e.capture));
    maxLabel = std::max(maxLabel, maxLabels.back());
  }
  convertAll(d, functions.size(), maxLabel,
             [&functions](size_t i) { return std::string(INS_name(functions[i].capture)); },
             [&functions](size_t i) { return INS_release(functions[i].capture); });
  return d;
}

// Compares both ways of reading the emitted functions: "" when they agree,
// otherwise the first difference. converted tells whether the file's way got
// through every function to the module.
std::string compareWays(const std::vector<Emitted> &functions, bool *converted = nullptr) {
  std::vector<long> fileMax, handOffMax;
  Description file = throughTheFile(functions, fileMax);
  if (converted != nullptr)
    *converted = !file.lines().empty() && file.lines().back().find(": module=") != std::string::npos;
  Description handOff = throughTheHandOff(functions, handOffMax);
  if (fileMax != handOffMax) {
    for (size_t i = 0; i < std::min(fileMax.size(), handOffMax.size()); i++)
      if (fileMax[i] != handOffMax[i])
        return "function " + std::to_string(i) + ": largest label " + std::to_string(fileMax[i]) +
               " in the file, " + std::to_string(handOffMax[i]) + " by the hand-off";
    return "different numbers of functions";
  }
  const std::vector<std::string> &a = file.lines(), &b = handOff.lines();
  for (size_t i = 0; i < std::max(a.size(), b.size()); i++) {
    const std::string none = "(nothing)";
    const std::string &x = i < a.size() ? a[i] : none, &y = i < b.size() ? b[i] : none;
    if (x != y) return "file:     " + x + "\nhand-off: " + y;
  }
  return "";
}

// The stages before ssagen, run the way their programs run them, for a
// source (.brm) or an IR file (.3.irp); each function is written and
// captured as soon as it is made. Empty when the program stops before.
std::vector<Emitted> emitProgram(const fs::path &path, std::string &why) {
  std::string irp = path.string();
  std::string scratch;
  try {
    if (path.extension() == ".brm") {
      Temp_resetAll();
      A_prog parsed = SRC_parse(slurp(path), "B.brm");
      scratch = scratchPath();
      FILE *ast = fopen(scratch.c_str(), "w");
      printAST_Prog(ast, parsed);
      fclose(ast);
      XMLDocument doc{};
      if (!XMLDocument_load(&doc, scratch.c_str()) || doc.root->children.count == 0) {
        why = "the syntax tree does not load";
        return {};
      }
      Temp_resetAll();
      T_funcDeclList funcs = transA_Prog(stderr, xmlprog(XMLNode_child(doc.root, 0)), 8);
      FILE *out = fopen(scratch.c_str(), "w");
      fputs("<?xml version=\"1.0\"?>\n", out);
      printIRP_set(1);
      printIRP_FuncDeclList(out, funcs);
      fclose(out);
      irp = scratch;
    }
    Temp_resetAll();
    T_funcDeclList funcs = EMIT_readProgram(irp);
    if (!scratch.empty()) fs::remove(scratch);
    std::vector<Emitted> emitted;
    for (T_funcDeclList f = funcs; f != nullptr; f = f->tail) {
      if (f->head == nullptr) continue;
      AS_instrList final = EMIT_function(f->head, nullptr);
      emitted.push_back(emitNow(f->head->name != nullptr ? f->head->name : "", final));
    }
    return emitted;
  } catch (const Ended &e) {
    if (!scratch.empty()) fs::remove(scratch);
    why = "a stage before ssagen ended with status " + std::to_string(e.status);
    return {};
  }
}

// The root of the source tree, from this file's place in it.
fs::path sourceRoot() { return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path(); }

// A program with many methods whose parameters and locals alternate between
// int and float, so that the same temporary numbers come with other types in
// other functions, and nested loops and branches that need many labels.
std::string generatedProgram(int methods) {
  std::string text = "public int main() {\n  class G g;\n  int i;\n  float f;\n  g = new G();\n"
                     "  i = 0;\n  f = 0.5;\n  while (i < 20) {\n";
  for (int m = 0; m < methods; m++)
    text += "    if (i > " + std::to_string(m) + ") f = f + g.m" + std::to_string(m) + "(i, f);\n";
  text += "    i = i + 1;\n  }\n  putnum(f);\n  return 0;\n}\npublic class G {\n";
  for (int m = 0; m < methods; m++) {
    const char *a = m % 2 == 0 ? "int" : "float", *b = m % 2 == 0 ? "float" : "int";
    text += std::string("  public ") + b + " m" + std::to_string(m) + "(" + a + " x, " + b + " y) {\n" +
            "    " + a + " k;\n    k = 0;\n    while (k < x) {\n      if (k * 2 < y) { y = y + k; "
            "continue; } else if (k > 7) break;\n      k = k + 1;\n    }\n    return y - x;\n  }\n";
  }
  return text + "}\n";
}

// The corpus: the examples, every source and IR file of the golden cases, and
// two generated programs. Whether each must get through to ssagen.
std::vector<std::pair<fs::path, bool>> corpus(const fs::path &scratchDir) {
  std::vector<std::pair<fs::path, bool>> cases;
  for (const auto &e : fs::directory_iterator(sourceRoot() / "examples"))
    if (e.path().extension() == ".brm") cases.push_back({e.path(), true});
  for (const auto &dir : fs::directory_iterator(sourceRoot() / "tests" / "golden")) {
    if (!dir.is_directory()) continue;
    for (const auto &e : fs::directory_iterator(dir.path())) {
      std::string name = e.path().filename().string();
      bool irp = name.size() > 6 && name.compare(name.size() - 6, 6, ".3.irp") == 0;
      if (e.path().extension() == ".brm" || irp) cases.push_back({e.path(), false});
    }
  }
  for (int methods : {3, 14}) {
    fs::path p = scratchDir / ("generated" + std::to_string(methods) + ".brm");
    std::ofstream(p) << generatedProgram(methods);
    cases.push_back({p, true});
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

TEST(InsHandOffTest, CorpusReadsAsThroughTheFile) {
  fs::path scratchDir = fs::temp_directory_path() / ("ins_handoff_test_" + std::to_string(getpid()));
  fs::create_directories(scratchDir);
  int compared = 0, skipped = 0, functions = 0;
  for (const auto &[path, mustCompile] : corpus(scratchDir)) {
    SCOPED_TRACE(path.string());
    std::string report = inChild([&path] {
      std::string why;
      std::vector<Emitted> emitted = emitProgram(path, why);
      if (emitted.empty()) return "skip " + why;
      bool converted = false;
      std::string diff = compareWays(emitted, &converted);
      if (!diff.empty()) return "diff " + diff;
      return converted ? "ok " + std::to_string(emitted.size()) : std::string("ssagen refused it");
    });
    if (report.rfind("skip ", 0) == 0 && !mustCompile) {
      skipped++;
      continue;
    }
    EXPECT_EQ(report.rfind("ok ", 0), 0u) << report;
    if (report.rfind("ok ", 0) != 0) continue;
    compared++;
    functions += std::stoi(report.substr(3));
  }
  fs::remove_all(scratchDir);
  printf("compared %d programs with %d functions; %d stopped before ssagen\n", compared, functions,
         skipped);
  EXPECT_GE(compared, 20);
}

// A temporary list of the given temporaries.
Temp_tempList tempList(std::initializer_list<Temp_temp> temps) {
  Temp_tempList l = nullptr;
  for (auto it = std::rbegin(temps); it != std::rend(temps); ++it) l = Temp_TempList(*it, l);
  return l;
}

// An instruction list of the given instructions.
AS_instrList instrList(std::initializer_list<AS_instr> instrs) {
  AS_instrList l = nullptr;
  for (auto it = std::rbegin(instrs); it != std::rend(instrs); ++it) l = AS_InstrList(*it, l);
  return l;
}

// A function in the shape ssagen converts: define line, one block, "}".
AS_instrList function(const char *name, std::initializer_list<AS_instr> body) {
  Temp_label entry = Temp_namedlabel(String((std::string(name) + "_L7").c_str()));
  std::vector<AS_instr> all{AS_Oper(String(("define i64 @" + std::string(name) + "() {").c_str()),
                                    nullptr, nullptr, nullptr),
                            AS_Label(String((std::string(name) + "_L7:").c_str()), entry)};
  all.insert(all.end(), body);
  all.push_back(AS_Oper(String("}"), nullptr, nullptr, nullptr));
  AS_instrList l = nullptr;
  for (auto it = all.rbegin(); it != all.rend(); ++it) l = AS_InstrList(*it, l);
  return l;
}

// A case of hand-made instructions; make runs in the child and returns the
// functions as llvmemit would leave them.
struct HandMade {
  const char *what;
  std::function<std::vector<Emitted>()> make;
};

// The spots where the file changes what was written, or where the reader
// refuses it: each must come out of the hand-off as out of the file.
TEST(InsHandOffTest, LossySpotsAndRefusalsReadAsThroughTheFile) {
  const std::vector<HandMade> cases = {
      {"an Oper without a jump record and one with an empty record both read with an empty one; "
       "absent and empty templates read as empty ones; texts keep '>', '&', quotes, newlines",
       [] {
         Temp_temp a = Temp_namedtemp(300, T_int);
         AS_instr unknown =
             AS_Oper(String("lost"), tempList({Temp_namedtemp(301, T_float)}), nullptr, nullptr);
         unknown->kind = static_cast<AS_kind>(7);  // written as nothing, so read as nothing
         return std::vector<Emitted>{emitNow(
             "f", function("f", {AS_Oper(String("%`d0 = add i64 0, 0"), tempList({a}), nullptr, nullptr),
                                 AS_Oper(nullptr, nullptr, tempList({a}), AS_Targets(nullptr)),
                                 AS_Move(String(""), nullptr, tempList({a})), unknown,
                                 AS_Oper(String(" a > b && \"c\"\n\t`s0 "), nullptr, tempList({a}), nullptr),
                                 AS_Oper(String("ret i64 %`s0"), nullptr, tempList({a}),
                                         AS_Targets(Temp_LabelList(Temp_namedlabel("Z9"), nullptr)))}))};
       }},
      {"types as at capture, T_int for a value that is no type, and the same number in two "
       "functions is one record, typed as the later one reads it",
       [] {
         Temp_temp t = Temp_namedtemp(120, T_float);
         Temp_temp odd = Temp_namedtemp(121, static_cast<T_type>(5));
         Temp_temp big = Temp_namedtemp(90000, T_int);
         Emitted first = emitNow(
             "f", function("f", {AS_Oper(String("%`d0 = fadd double %`s0, %`s1"), tempList({t}),
                                         tempList({odd, big}), nullptr),
                                 AS_Oper(String("ret double %`s0"), nullptr, tempList({t}), nullptr)}));
         t->type = T_int;  // changes after the capture are not seen
         Temp_temp this99 = Temp_namedtemp(99, T_int);
         Emitted second = emitNow(
             "g", function("g", {AS_Move(String("%`d0 = add i64 %`s0, 0"), tempList({t}),
                                         tempList({this99})),
                                 AS_Oper(String("ret i64 %`s0"), nullptr, tempList({t}), nullptr)}));
         return std::vector<Emitted>{first, second};
       }},
      {"names the map gives are read as the reader parses them",
       [] {
         Temp_temp t = Temp_namedtemp(130, T_int), u = Temp_namedtemp(131, T_int);
         Temp_enter(Temp_name(), t, " +0000000000140");
         Temp_enter(Temp_name(), u, "-3");
         return std::vector<Emitted>{emitNow(
             "f", function("f", {AS_Oper(String("%`d0 = add i64 %`s0, 0"), tempList({t}),
                                         tempList({u}), nullptr),
                                 AS_Oper(String("ret i64 %`s0"), nullptr, tempList({t}), nullptr)}))};
       }},
      {"label numbers by the document check's rule: any first character, saturation",
       [] {
         auto jump = [](const char *text) {
           return AS_Oper(String("br label %`j0"), nullptr, nullptr,
                          AS_Targets(Temp_LabelList(Temp_namedlabel(text), nullptr)));
         };
         return std::vector<Emitted>{
             emitNow("f", function("f", {jump("12"), AS_Label(String("x:"), Temp_namedlabel("main")),
                                         jump("f")})),
             emitNow("g", function("g", {jump("C2147483649")})),
             emitNow("h", function("h", {jump("L99999999999")}))};
       }},
      {"a label without text is refused in a Label element",
       [] {
         Temp_temp t = Temp_namedtemp(140, T_int);
         return std::vector<Emitted>{
             emitNow("f", function("f", {AS_Oper(String("ret i64 %`s0"), nullptr, tempList({t}), nullptr)})),
             emitNow("g", function("g", {AS_Move(String("%`d0 = add i64 %`s0, 0"), tempList({t}),
                                                 tempList({Temp_namedtemp(141, T_float)})),
                                         AS_Label(String("x:"), Temp_namedlabel("")),
                                         AS_Oper(String("ret i64 %`s0"), nullptr, tempList({t}), nullptr)}))};
       }},
      {"a jump label without text is refused after the instruction's temporaries",
       [] {
         Temp_temp t = Temp_namedtemp(150, T_float);
         return std::vector<Emitted>{emitNow(
             "f", function("f", {AS_Oper(String("br i1 %`s0, label %`j0, label %`j1"), nullptr,
                                         tempList({t, Temp_namedtemp(151, T_int)}),
                                         AS_Targets(Temp_LabelList(Temp_namedlabel("L1"),
                                                                   Temp_LabelList(nullptr, nullptr))))}))};
       }},
      {"a name beyond the number range is refused where it stands",
       [] {
         Temp_temp t = Temp_namedtemp(160, T_int), bad = Temp_namedtemp(161, T_int);
         Temp_enter(Temp_name(), bad, "2147483648");
         return std::vector<Emitted>{
             emitNow("f", function("f", {AS_Oper(String("x"), tempList({t}),
                                                 tempList({Temp_namedtemp(163, T_float), bad}), nullptr)}))};
       }},
      {"an empty name is refused",
       [] {
         Temp_temp empty = Temp_namedtemp(170, T_int);
         Temp_enter(Temp_name(), empty, "");
         return std::vector<Emitted>{
             emitNow("g", function("g", {AS_Oper(String("x"), tempList({Temp_namedtemp(171, T_int), empty}),
                                                 nullptr, nullptr)}))};
       }},
  };
  for (const HandMade &c : cases) {
    SCOPED_TRACE(c.what);
    std::string report = inChild([&c] {
      std::string diff = compareWays(c.make());
      return diff.empty() ? std::string("ok") : diff;
    });
    EXPECT_EQ(report, "ok");
  }
}

// Text with a "<" does not come back from the file as written, and the
// element it is in cannot be rebuilt alone: the release ends the run
// rather than hand over instructions the file would not give.
TEST(InsHandOffTest, TextTheFileCannotCarryEndsTheRun) {
  struct Case {
    const char *name, *text;
    std::function<AS_instrList()> make;
  };
  const std::vector<Case> cases = {
      {"f", "a<b>c</b>d",
       [] { return function("f", {AS_Oper(String("a<b>c</b>d"), nullptr, nullptr, nullptr)}); }},
      {"f", "L<1", [] { return function("f", {AS_Label(String("x:"), Temp_namedlabel("L<1"))}); }},
      {"f\"g", "f\"g", [] { return function("f", {}); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string report = inChild([&c] {
      INS_function *f = INS_capture(c.name, c.make());
      int ended;
      std::string err = capturingStderr([&] { INS_release(f); }, ended);
      return std::to_string(ended) + " " + err;
    });
    EXPECT_EQ(report, std::string("255 Error: the instructions of function ") + c.name +
                          " hold text the instruction XML cannot carry: '" + c.text + "'\n");
  }
}

// The capture copies the templates, so that each released instruction has a
// buffer of its own and later changes to the originals are not seen.
TEST(InsHandOffTest, ReleasedTemplatesAreCopiesTakenAtCapture) {
  std::string report = inChild([] {
    static char shared[] = "ret i64 -1";
    AS_instrList instrs = instrList({AS_Oper(shared, nullptr, nullptr, nullptr),
                                     AS_Oper(shared, nullptr, nullptr, nullptr)});
    INS_function *f = INS_capture("f", instrs);
    shared[0] = 'X';
    AS_instrList released = INS_release(f);
    char *a = released->head->u.OPER.assem, *b = released->tail->head->u.OPER.assem;
    return std::string(a) + "|" + b + "|" + (a == b || a == shared ? "shared" : "own");
  });
  EXPECT_EQ(report, "ret i64 -1|ret i64 -1|own");
}

}  // namespace
