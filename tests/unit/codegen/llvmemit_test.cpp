// The llvmemit program as a whole, run as a separate process named
// "llvmemit": the command line, base names of any length, and input that
// cannot be used, which must leave every output file unwritten.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The llvmemit program of the same build: bin/ next to the tests' directory.
fs::path llvmemitPath() {
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "llvmemit";
}

// The whole content of a file ("" when it cannot be read).
std::string slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RunResult {
  int status;
  std::string out, err;
};

// Runs llvmemit with args (argv[0] included) in dir, both streams captured.
RunResult runIn(const fs::path &dir, const std::vector<std::string> &args) {
  fs::path outPath = dir / ".stdout", errPath = dir / ".stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (!freopen("/dev/null", "r", stdin)) _exit(121);
    if (!freopen(outPath.c_str(), "w", stdout)) _exit(121);
    if (!freopen(errPath.c_str(), "w", stderr)) _exit(121);
    // Nothing of the pipeline is ever freed, so a leak report of a sanitizer
    // build would only add to standard error.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(llvmemitPath().c_str(), argv.data());
    _exit(122);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(outPath), slurp(errPath)};
  fs::remove(outPath);
  fs::remove(errPath);
  return r;
}

// A fresh scratch directory.
fs::path scratch() {
  char tmpl[] = "/tmp/llvmemit_test_XXXXXX";
  return fs::path(mkdtemp(tmpl));
}

// The IR of a main whose body returns 0, with body replacing the Return.
std::string irp(const std::string &body = "<Return>\n<IntConst>0</IntConst></Return>\n") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FuncDeclList>\n<FuncDecl>\n"
         "<name>main</name>\n" + body + "<ret_type>T_int</ret_type>\n</FuncDecl>\n</FuncDeclList>\n";
}

// Whether any of the three output files of base exists.
bool anyOutput(const fs::path &base) {
  for (const char *suffix : {".4.stm", ".5.ins", ".6.ins"})
    if (fs::exists(base.string() + suffix)) return true;
  return false;
}

class Llvmemit : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(llvmemitPath())) << "build the llvmemit program first"; }
};

TEST_F(Llvmemit, WrongNumberOfArgumentsWritesTheUsageLine) {
  fs::path dir = scratch();
  std::ofstream(dir / "B.3.irp") << irp();
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"llvmemit"}, std::vector<std::string>{"llvmemit", "B", "B"}}) {
    RunResult r = runIn(dir, args);
    EXPECT_EQ(r.status, 1) << args.size();
    EXPECT_EQ(r.out, "Usage: llvmemit XMLIRPfilename\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(anyOutput(dir / "B"));
  }
  fs::remove_all(dir);
}

TEST_F(Llvmemit, BaseNamesOfAnyLength) {
  // A base name of well over 200 bytes, through nested directories.
  fs::path dir = scratch();
  fs::path sub = dir / std::string(80, 'd') / std::string(80, 'e') / std::string(80, 'f');
  fs::create_directories(sub);
  fs::path base = sub / std::string(60, 'b');
  std::ofstream(base.string() + ".3.irp") << irp();
  std::string arg = base.lexically_relative(dir).string();
  ASSERT_GT(arg.size(), 200u);
  RunResult r = runIn(dir, {"llvmemit", arg});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(slurp(base.string() + ".4.stm").find("------Canonical IR Tree------\n"), std::string::npos);
  EXPECT_NE(slurp(base.string() + ".5.ins").find("define i64 @main() {\n"), std::string::npos);
  EXPECT_NE(slurp(base.string() + ".6.ins").find("<function name=\"main\">\n"), std::string::npos);
  fs::remove_all(dir);
}

TEST_F(Llvmemit, UnusableInputIsOneLineAndStatus255WithNoOutput) {
  struct Case {
    const char *what;
    std::string input;
    const char *err;
  } cases[] = {
      {"an expression element of an unknown tag", irp("<Return>\n<Foo>1</Foo></Return>\n"),
       "Invalid tag=Foo\n"},
      {"a Cast without its type", irp("<Return>\n<Cast><IntConst>1</IntConst></Cast>\n</Return>\n"),
       "Invalid Cast Element.\n"},
      // The error lies in the second function: nothing of the first is written.
      {"a bad element after a good function",
       "<?xml version=\"1.0\"?>\n<FuncDeclList>\n<FuncDecl>\n<name>main</name>\n"
       "<ret_type>T_int</ret_type>\n</FuncDecl>\n<FuncDeclList>\n<FuncDecl>\n<name>C$m</name>\n"
       "<Return>\n<Bar></Bar></Return>\n<ret_type>T_int</ret_type>\n</FuncDecl>\n"
       "</FuncDeclList>\n</FuncDeclList>\n",
       "Invalid tag=Bar\n"},
      // The list is read link by link: a link's function comes before the
      // rest of the list, wherever it lies among the link's children.
      {"a function placed after the rest of the list",
       "<FuncDeclList>\n<FuncDeclList>\n<FuncDecl>\n<name>g</name>\n<Return>\n<Bar></Bar></Return>\n"
       "<ret_type>T_int</ret_type>\n</FuncDecl>\n</FuncDeclList>\n<FuncDecl>\n<name>main</name>\n"
       "<Return>\n<Baz></Baz></Return>\n<ret_type>T_int</ret_type>\n</FuncDecl>\n</FuncDeclList>\n",
       "Invalid tag=Baz\n"},
      {"a link of two children without the rest of the list",
       "<FuncDeclList><FuncDecl><name>main</name><ret_type>T_int</ret_type></FuncDecl><x/></FuncDeclList>",
       "Invalid FuncDeclList Element: missing child <FuncDeclList>.\n"},
      {"a first element without a function (its tag cleaned in the message)", "<Top#1><x/></Top#1>",
       "Invalid Top1 Element: missing child <FuncDecl>.\n"},
      // The whole file is scanned before any function is read.
      {"a bad function before a mismatched end tag",
       "<FuncDeclList><FuncDecl><name>main</name><Return><Bar></Bar></Return>"
       "<ret_type>T_int</ret_type></FuncDecl></FuncDecl>",
       "Mismatched tags (FuncDeclList != FuncDecl)\nError: No function decl list in the VexaIR+ XML file\n"},
      {"a bad function in a file that ends early",
       "<FuncDeclList><FuncDecl><name>main</name><Return><Bar></Bar></Return></FuncDecl>",
       "Error: The VexaIR+ XML file 'B.3.irp' ends early: <FuncDeclList> is not closed\n"},
      {"a document without elements", "just text\n", "Error: Nothing in the VexaIR+ XML file\n"},
      {"a first element that holds no function", "<?xml version=\"1.0\"?>\n<FuncDeclList></FuncDeclList>\n",
       "Error: No function decl list in the VexaIR+ XML file\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::path dir = scratch();
    std::ofstream(dir / "B.3.irp") << c.input;
    RunResult r = runIn(dir, {"llvmemit", "B"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(anyOutput(dir / "B"));
    fs::remove_all(dir);
  }
}

// A temporary takes the type of its last occurrence in the file, and every
// function is generated with that type, the ones before that occurrence too:
// main's listing shows temporary 100 as g makes it, a float.
TEST_F(Llvmemit, EveryFunctionSeesTheTypesTheWholeFileLeaves) {
  auto file = [](const char *typeInG) {
    return std::string(
               "<?xml version=\"1.0\"?>\n<FuncDeclList>\n<FuncDecl>\n<name>main</name>\n<Seq>\n"
               "<Move><left><Temp><temp><name>100</name><type>T_int</type></temp></Temp></left>"
               "<right><IntConst>1</IntConst></right></Move>\n"
               "<Return><Temp><temp><name>100</name><type>T_int</type></temp></Temp></Return>\n</Seq>\n"
               "<ret_type>T_int</ret_type>\n</FuncDecl>\n<FuncDeclList>\n<FuncDecl>\n<name>g</name>\n<Seq>\n"
               "<Move><left><Temp><temp><name>100</name><type>") +
           typeInG +
           "</type></temp></Temp></left><right><FloatConst>1.5</FloatConst></right></Move>\n"
           "<Return><IntConst>0</IntConst></Return>\n</Seq>\n<ret_type>T_int</ret_type>\n</FuncDecl>\n"
           "</FuncDeclList>\n</FuncDeclList>\n";
  };
  for (const char *type : {"T_float", "T_int"}) {
    SCOPED_TRACE(type);
    fs::path dir = scratch();
    std::ofstream(dir / "B.3.irp") << file(type);
    RunResult r = runIn(dir, {"llvmemit", "B"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string stm = slurp(dir / "B.4.stm");
    std::string mainPart = stm.substr(0, stm.find("T_FuncDecl(String(\"g\")"));
    ASSERT_NE(mainPart.find("T_FuncDecl(String(\"main\")"), std::string::npos) << stm;
    std::string shown = std::string("T_Temp(Temp_namedtemp(100,") + type + "))/*T_int*/";
    EXPECT_NE(mainPart.find(shown), std::string::npos) << mainPart;
    std::string ins = slurp(dir / "B.6.ins");
    std::string mainIns = ins.substr(0, ins.find("<function name=\"g\">"));
    EXPECT_NE(mainIns.find(std::string("<name>100</name><type>") + type + "</type>"), std::string::npos)
        << mainIns;
    fs::remove_all(dir);
  }
}

}  // namespace
