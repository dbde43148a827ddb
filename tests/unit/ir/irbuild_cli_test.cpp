// The irbuild command line, run as a separate process named "irbuild" (the
// usage line shows the name as invoked): option handling, the usage line,
// an output file that cannot be opened or written, and the memory a very
// large output takes. No failing case may create B.3.irp. irbuild writes
// each function as it is made, translating the classes twice; its file is
// compared with the whole function list translated at once and written in
// one piece, and its errors must all come before the file is touched.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "front/print_ast.h"
#include "front/srcparse.h"
#include "ir/irbuild.h"
#include "ir/print_irp.h"
#include "semant/semant.h"
#include "semant/xml2ast.h"
#include "support/temp.h"

namespace {

// The irbuild program of the same build: bin/ next to the tests' directory.
std::string irbuildPath() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string dir(self, static_cast<size_t>(n));
  dir = dir.substr(0, dir.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/bin/irbuild";
}

// The whole content of a file ("" when it cannot be read).
std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RunResult {
  int status;
  std::string err;
  long peakKb;  // the child's peak resident memory
};

// Runs irbuild with args (argv[0] included) in dir, standard error captured.
RunResult runIn(const std::string &dir, const std::vector<std::string> &args) {
  std::string errPath = dir + "/.stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (!freopen(errPath.c_str(), "w", stderr)) _exit(121);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::string path = irbuildPath();
    execv(path.c_str(), argv.data());
    _exit(122);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(errPath), usage.ru_maxrss};
  unlink(errPath.c_str());
  return r;
}

const char *const kSmallestAst =
    "<?xml version=\"1.0\"?>\n<Program>\n<pos><line>1</line><col>1</col></pos>\n<main>\n"
    "<pos><line>1</line><col>1</col></pos>\n</main>\n</Program>\n";

// A scratch directory holding B.2.ast.
std::string scratchDir() {
  char tmpl[] = "/tmp/irbuild_cli_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/B.2.ast") << kSmallestAst;
  return dir;
}

TEST(IrbuildCli, WrongCommandLinesWriteTheUsageLine) {
  ASSERT_EQ(access(irbuildPath().c_str(), X_OK), 0) << "build the irbuild program first";
  const std::string usage = "Usage: irbuild [-f paren/xml] filename\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"irbuild"}, usage},
      {{"irbuild", "A", "B"}, usage},
      // The option is looked at once, and only before the base name.
      {{"irbuild", "B", "-f", "xml"}, usage},
      {{"irbuild", "-f", "xml", "-f", "paren", "B"}, usage},
      // The platform's option parser reports a bad option first.
      {{"irbuild", "-f"}, "irbuild: option requires an argument -- 'f'\n" + usage},
      {{"irbuild", "-x", "B"}, "irbuild: invalid option -- 'x'\n" + usage},
  };
  std::string dir = scratchDir();
  for (const Case &c : cases) {
    RunResult r = runIn(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args.size();
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(access((dir + "/B.3.irp").c_str(), F_OK), 0) << "B.3.irp written";
  }
  unlink((dir + "/B.2.ast").c_str());
  rmdir(dir.c_str());
}

TEST(IrbuildCli, OutputFileThatCannotBeOpened) {
  ASSERT_EQ(access(irbuildPath().c_str(), X_OK), 0) << "build the irbuild program first";
  std::string dir = scratchDir();
  ASSERT_EQ(mkdir((dir + "/B.3.irp").c_str(), 0755), 0);
  RunResult r = runIn(dir, {"irbuild", "-f", "xml", "B"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Could not open file 'B.3.irp'\n");
  rmdir((dir + "/B.3.irp").c_str());
  // A file that takes no bytes: the failed write is reported.
  if (symlink("/dev/full", (dir + "/B.3.irp").c_str()) == 0) {
    r = runIn(dir, {"irbuild", "-f", "xml", "B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Could not write file 'B.3.irp': No space left on device\n");
    unlink((dir + "/B.3.irp").c_str());
  }
  // With the obstacle gone the same run succeeds.
  r = runIn(dir, {"irbuild", "-f", "xml", "B"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(slurp(dir + "/B.3.irp"),
            "<?xml version=\"1.0\"?>\n<FuncDeclList>\n<FuncDecl>\n<name>main</name>\n"
            "<ret_type>T_int</ret_type>\n</FuncDecl>\n</FuncDeclList>\n");
  unlink((dir + "/B.3.irp").c_str());
  unlink((dir + "/B.2.ast").c_str());
  rmdir(dir.c_str());
}

TEST(IrbuildCli, LargeOutputIsNotHeldInMemory) {
  ASSERT_EQ(access(irbuildPath().c_str(), X_OK), 0) << "build the irbuild program first";
  // One block of 4000 assignments: the parenthesised form indents each
  // level of its statement sequence deeper, so the file (about 100 MB) is
  // far larger than everything irbuild keeps of the program.
  std::string stm = "<stmList>\n<assign>\n<left>\n<id>\n<pos><line>2</line><col>1</col></pos>\n"
                    "<string>x</string></id>\n</left>\n<right>\n<num>\n<pos><line>2</line><col>5</col></pos>\n"
                    "<value>1</value></num>\n</right>\n</assign>\n";
  std::string body;
  for (int i = 0; i < 4000; ++i) body += stm;
  for (int i = 0; i < 4000; ++i) body += "</stmList>\n";
  std::string dir = scratchDir();
  std::ofstream(dir + "/B.2.ast")
      << "<?xml version=\"1.0\"?>\n<Program>\n<pos><line>1</line><col>1</col></pos>\n<main>\n"
         "<pos><line>1</line><col>1</col></pos>\n<varDeclList>\n<varDecl>\n"
         "<pos><line>1</line><col>1</col></pos>\n<Type>\nint</Type>\n<id>x</id></varDecl>\n</varDeclList>\n"
         "<stmList>\n<nestedStm>\n<pos><line>2</line><col>1</col></pos>\n"
      << body << "</nestedStm>\n</stmList>\n</main>\n</Program>\n";
  RunResult r = runIn(dir, {"irbuild", "B"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  struct stat st {};
  ASSERT_EQ(stat((dir + "/B.3.irp").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 80L << 20);
  EXPECT_LT(r.peakKb * 1024, st.st_size / 2) << "peak " << r.peakKb << " KB";
  unlink((dir + "/B.3.irp").c_str());
  unlink((dir + "/B.2.ast").c_str());
  rmdir(dir.c_str());
}

// The syntax tree file is scanned whole before any part of it is read, and
// the parts are read in the order of the program (its pos, main, then the
// classes link by link), each message naming the element's place.
TEST(IrbuildCli, RefusedSyntaxTreeFiles) {
  ASSERT_EQ(access(irbuildPath().c_str(), X_OK), 0) << "build the irbuild program first";
  const std::string pos = "<pos><line>1</line><col>1</col></pos>";
  const std::string main = "<main>" + pos + "</main>";
  auto cls = [&](const char *name) { return "<classDecl>" + pos + "<className>" + name + "</className></classDecl>"; };
  std::string deep;  // twelve links, the last one without its class
  for (int i = 0; i < 11; i++) deep += "<classDeclList>" + cls("A");
  deep += "<classDeclList><x/></classDeclList>";
  for (int i = 0; i < 11; i++) deep += "</classDeclList>";
  const std::string deepPath = "...";
  std::string tenLinks;
  for (int i = 0; i < 10; i++) tenLinks += "/classDeclList";
  struct Case {
    const char *what;
    std::string ast, err;
  } cases[] = {
      {"a missing main before a mismatched end tag", "<Program>" + pos + "<x></Program>",
       "Mismatched tags (x != Program)\n"},
      {"an element left open", "<Program>" + pos + main,
       "File 'B.2.ast' ends early: <Program> is not closed\n"},
      {"no element at all", "text only\n", "Malformed AST: the document has no top-level element\n"},
      {"no pos (main is there)", "<Program>" + main + "</Program>",
       "Malformed AST: element <Program> has no <pos> element (at Program)\n"},
      {"a pos after main, no main", "<Program><mian/>" + pos + "</Program>",
       "Malformed AST: element <Program> has no <main> element (at Program)\n"},
      {"the second link without its class",
       "<Program>" + pos + main + "<classDeclList>" + cls("A") + "<classDeclList><x/></classDeclList></classDeclList></Program>",
       "Malformed AST: list element <classDeclList> has no <classDecl> item (at Program/classDeclList/classDeclList)\n"},
      {"a class without its name in the second link",
       "<Program>" + pos + main + "<classDeclList>" + cls("A") + "<classDeclList><classDecl>" + pos +
           "</classDecl></classDeclList></classDeclList></Program>",
       "Malformed AST: element <classDecl> has no <className> element (at "
       "Program/classDeclList/classDeclList/classDecl)\n"},
      {"a link deeper than a message shows", "<Program>" + pos + main + deep + "</Program>",
       "Malformed AST: list element <classDeclList> has no <classDecl> item (at " + deepPath + tenLinks + ")\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = scratchDir();
    std::ofstream(dir + "/B.2.ast") << c.ast;
    RunResult r = runIn(dir, {"irbuild", "-f", "xml", "B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(access((dir + "/B.3.irp").c_str(), F_OK), 0) << "B.3.irp written";
    unlink((dir + "/B.2.ast").c_str());
    rmdir(dir.c_str());
  }
}

// Runs work in a child process (the stages keep process-wide state and end
// the run on an error); its exit status.
template <typename Work> int inChild(Work work) {
  pid_t pid = fork();
  if (pid == 0) {
    fflush(stdout);
    _exit(work());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes dir/B.2.ast, the syntax tree file of source.
void writeAst(const std::string &dir, const std::string &source) {
  ASSERT_EQ(inChild([&] {
              A_prog prog = SRC_parse(source, "B.brm");
              FILE *f = fopen((dir + "/B.2.ast").c_str(), "w");
              if (!f) return 1;
              printAST_Prog(f, prog);
              return fclose(f) == 0 ? 0 : 1;
            }),
            0);
}

// The IR file of dir/B.2.ast as the whole function list, translated at once
// and then written in one piece (how irbuild wrote it before it wrote each
// function as it is made).
std::string wholeListIrp(const std::string &dir, bool xml, bool checks) {
  std::string path = dir + "/whole.3.irp";
  EXPECT_EQ(inChild([&] {
              A_prog prog = xmlprogfile(dir + "/B.2.ast");
              if (!prog) return 1;
              Tr_setChecks(checks, "B.brm");
              T_funcDeclList funcs = transA_Prog(stderr, prog, IRB_slotSize);
              FILE *f = fopen(path.c_str(), "w");
              if (!f) return 1;
              if (xml) fputs("<?xml version=\"1.0\"?>\n", f);
              printIRP_set(xml ? 1 : 0);
              printIRP_FuncDeclList(f, funcs);
              return fclose(f) == 0 ? 0 : 1;
            }),
            0);
  std::string text = slurp(path);
  unlink(path.c_str());
  return text;
}

// Programs whose numbering a second translation of the classes must repeat:
// inheritance (methods entered in binding order by new), float formals
// whose numbers the signatures' pass types first and the first class
// types again, loops (labels), calls with effects on the receiver, field
// initial values, a class without methods, and main with more temporaries
// than any class. Each in both forms, with and without the run-time checks.
TEST(IrbuildCli, FileIsTheWholeListWrittenAtOnce) {
  ASSERT_EQ(access(irbuildPath().c_str(), X_OK), 0) << "build the irbuild program first";
  const char *classes =
      "public int main() {\n"
      "  class B b; class A a; float x; int[] v; int i = 0;\n"
      "  b = new B(); a = b; v = new int[3];\n"
      "  while (i < 3) { v[i] = a.f(i) / (i + 1); i = i + 1; }\n"
      "  x = b.g(1.5, 2.5, v[2]) + ({ putch(10); } b).g(0.5, 1, 2);\n"
      "  putnum(x); return a.f(2);\n"
      "}\n"
      "public class A {\n"
      "  int k = 3;\n"
      "  public int f(int n) { int i = 0; while (i < n) { if (i > 5) break; i = i + 1; } return i + this.k; }\n"
      "}\n"
      "public class B extends A {\n"
      "  float[] w = {1.5, 2};\n"
      "  public float g(float p, float q, int r) { float s; s = p * q + r; if (s > 1) s = s / 2; return s + this.w[1]; }\n"
      "  public int f(int n) { return n * 2; }\n"
      "}\n"
      "public class Empty { int unused; }\n"
      "public class C extends B {\n"
      "  public float g(float p, float q, int r) { class A o; o = new C(); return o.f(r) + p; }\n"
      "}\n";
  const char *mainOnly =
      "public int main() { float f = 1.5; int[] a = {1, 2}; putarray(2, a); putnum(f / a[1]); return 0; }\n";
  const char *methodless = "public int main() { class P p; p = new P(); return 0; }\npublic class P { int x = 1; }\n";
  struct Program {
    const char *what, *source;
  } programs[] = {{"classes", classes}, {"main only", mainOnly}, {"a class without methods", methodless}};
  for (const Program &p : programs) {
    std::string dir = scratchDir();
    writeAst(dir, p.source);
    if (HasFatalFailure()) return;
    for (bool xml : {true, false}) {
      for (bool checks : {false, true}) {
        SCOPED_TRACE(std::string(p.what) + (xml ? ", XML" : ", text") + (checks ? ", checked" : ""));
        std::vector<std::string> args = {"irbuild"};
        if (checks) args.push_back("--check=B.brm");
        if (xml) args.insert(args.end(), {"-f", "xml"});
        args.push_back("B");
        RunResult r = runIn(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::string streamed = slurp(dir + "/B.3.irp");
        EXPECT_GT(streamed.size(), 100u);
        EXPECT_TRUE(streamed == wholeListIrp(dir, xml, checks)) << "the files differ";
        unlink((dir + "/B.3.irp").c_str());
      }
    }
    unlink((dir + "/B.2.ast").c_str());
    rmdir(dir.c_str());
  }
}

// Every check of every class and of main comes before the file is touched
// (an old B.3.irp stays as it was), whatever body the error is in; and
// every refusal of the syntax tree file comes before any check, though the
// first reading gives each class's bodies back before the next class.
TEST(IrbuildCli, EveryErrorComesBeforeTheFile) {
  ASSERT_EQ(access(irbuildPath().c_str(), X_OK), 0) << "build the irbuild program first";
  const std::string good = "public class A { public int f(int n) { int i; i = n; while (i > 0) { i = i - 1; } return i; } }\n";
  const std::string fine = "public int main() { class A a; a = new A(); return a.f(3); }\n";
  struct Case {
    const char *what;
    std::string source;
    const char *from, *to;  // a change made to the syntax tree file (none when from is null)
    std::string err;
  } cases[] = {
      {"in the last class's body, after other classes", fine + good + "public class B { public int g(int n) { int i; i = n; return i + j; } }\n",
       nullptr, nullptr, "(line:3 col:65) Undefined variable!\n"},
      {"in main, after every class", "public int main() { return q; }\n" + good, nullptr, nullptr,
       "(line:1 col:28) Undefined variable!\n"},
      {"a refusal in the second class's body before a check in the first's",
       fine + "public class A { public int f(int n) { return m; } }\n" +
           "public class B { public int g(int n) { return n + 1; } }\n",
       "PLUS", "PLUSS", "Malformed AST: unknown operator 'PLUSS' in <op> (at Program/classDeclList/classDeclList/"
       "classDecl/methodDeclList/methodDecl/stmList/return/opExp/op)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = scratchDir();
    writeAst(dir, c.source);
    if (HasFatalFailure()) return;
    if (c.from) {
      std::string ast = slurp(dir + "/B.2.ast");
      size_t at = ast.rfind(std::string(">") + c.from + "<");
      ASSERT_NE(at, std::string::npos);
      ast.replace(at + 1, strlen(c.from), c.to);
      std::ofstream(dir + "/B.2.ast") << ast;
    }
    std::ofstream(dir + "/B.3.irp") << "old";
    RunResult r = runIn(dir, {"irbuild", "-f", "xml", "B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(slurp(dir + "/B.3.irp"), "old");
    unlink((dir + "/B.3.irp").c_str());
    unlink((dir + "/B.2.ast").c_str());
    rmdir(dir.c_str());
  }
}

// A program of many classes with long method bodies: irbuild holds one
// class's bodies and functions at a time, never the whole syntax tree or
// the whole IR, so it stays well under the size of its input (holding
// either one takes two to four times that). Not measured under the
// sanitizers, whose allocators keep what is given back.
TEST(IrbuildCli, BodiesAndFunctionsAreHeldOneClassAtATime) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "memory is not measured under the sanitizers";
#endif
  ASSERT_EQ(access(irbuildPath().c_str(), X_OK), 0) << "build the irbuild program first";
  std::string source = "public int main() { class C0 c; c = new C0(); return c.m0(1); }\n";
  for (int k = 0; k < 300; k++) {
    std::string body;
    for (int i = 0; i < 60; i++)
      body += "x = x * 3 + y - " + std::to_string(i) + "; if (x > 1000) { x = x / 7; } ";
    source += "public class C" + std::to_string(k) + " { public int m0(int y) { int x; x = y; " + body +
              "return x; } public int m1(int y) { return y + 1; } }\n";
  }
  std::string dir = scratchDir();
  writeAst(dir, source);
  if (HasFatalFailure()) return;
  struct stat ast {};
  ASSERT_EQ(stat((dir + "/B.2.ast").c_str(), &ast), 0);
  EXPECT_GT(ast.st_size, 25L << 20);
  RunResult r = runIn(dir, {"irbuild", "-f", "xml", "B"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_LT(r.peakKb * 1024, ast.st_size) << "peak " << r.peakKb << " KB";
  unlink((dir + "/B.3.irp").c_str());
  unlink((dir + "/B.2.ast").c_str());
  rmdir(dir.c_str());
}

} // namespace
