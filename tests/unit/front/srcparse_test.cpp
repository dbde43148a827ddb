// The srcparse program as a whole: command line, file names and output files.
// The program is found next to this test, in the build's bin directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The srcparse binary of the build this test belongs to.
fs::path srcparseBinary() {
  // The link names the running test program. Dropping the file name and then its directory gives
  // the build directory, so a test at build/tests/x leads to build/bin/srcparse. The result is
  // absolute, which lets runSrcparse change directory first.
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "srcparse";
}

// A file that cannot be opened reads as an empty string, so a test that expects text also fails
// when the file is missing.
std::string readFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const fs::path &p, const std::string &text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // srcparse is started on the file.
  std::ofstream(p, std::ios::binary) << text;
}

struct RunResult {
  int status;
  std::string out, err;
};

// Runs srcparse with args (already shell-quoted) in dir.
RunResult runSrcparse(const fs::path &dir, const std::string &args) {
  // The directory and the program are quoted here but args is passed on as it stands, so a caller
  // must quote a name with a space in it. The two output files are created in dir after the cd.
  std::string cmd = "cd '" + dir.string() + "' && '" + srcparseBinary().string() + "' " + args +
                    " </dev/null >.out 2>.err";
  int raw = std::system(cmd.c_str());
  // Both files must be read before they are removed below. A status of -1 stands for a shell that
  // did not exit normally.
  RunResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / ".out"), readFile(dir / ".err")};
  fs::remove(dir / ".out");
  fs::remove(dir / ".err");
  return r;
}

// A fresh scratch directory for one test.
fs::path scratch(const std::string &name) {
  // The process id keeps test programs running at the same time apart, and the removal clears what
  // an earlier run with the same id may have left.
  fs::path dir = fs::temp_directory_path() / ("srcparse_test_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

const char *const kSmallest = "public int main(){}\n";
const char *const kSmallestListing = "public int main () {\n}\n";

class Srcparse : public testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body, so a missing binary is reported once by its
  // path.
  void SetUp() override { ASSERT_TRUE(fs::exists(srcparseBinary())) << srcparseBinary(); }
};

TEST_F(Srcparse, WrongNumberOfArgumentsPrintsUsage) {
  fs::path dir = scratch("usage");
  // The source exists, so the failure can only come from the number of arguments.
  writeFile(dir / "B.brm", kSmallest);
  for (const char *args : {"", "B B"}) {
    RunResult r = runSrcparse(dir, args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.out, "Usage: " + srcparseBinary().string() + " filename\n") << args;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(fs::exists(dir / "B.1.src"));
  EXPECT_FALSE(fs::exists(dir / "B.2.ast"));
  fs::remove_all(dir);
}

TEST_F(Srcparse, BaseNamesWithDirectoriesOfAnyLength) {
  fs::path dir = scratch("names");
  // A base name far longer than 200 bytes, through nested directories.
  std::string sub = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(60, 'f') +
                    "/" + std::string(60, 'g');
  fs::create_directories(dir / sub);
  // The first base has a space in its directory name; the second is 248 characters long, with each
  // directory name only 60.
  for (const std::string &base : {std::string("sub dir/prog"), sub + "/prog"}) {
    fs::create_directories(dir / fs::path(base).parent_path());
    writeFile(dir / (base + ".brm"), kSmallest);
    RunResult r = runSrcparse(dir, "'" + base + "'");
    EXPECT_EQ(r.status, 0) << base << r.err;
    EXPECT_EQ(readFile(dir / (base + ".1.src")), kSmallestListing) << base;
    EXPECT_TRUE(readFile(dir / (base + ".2.ast")).starts_with("<?xml version=\"1.0\"?>\n<Program>\n"));
  }
  fs::remove_all(dir);
}

TEST_F(Srcparse, OutputThatCannotBeCreatedIsLostSilently) {
  fs::path dir = scratch("unwritable");
  writeFile(dir / "B.brm", kSmallest);
  // Only the listing is blocked. The XML must still be complete, down to its closing tag, and the
  // exit status stays 0.
  fs::create_directory(dir / "B.1.src");  // a directory cannot be opened for writing
  RunResult r = runSrcparse(dir, "B");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_TRUE(fs::is_directory(dir / "B.1.src"));
  EXPECT_TRUE(readFile(dir / "B.2.ast").ends_with("</Program>\n"));
  fs::remove_all(dir);
}

TEST_F(Srcparse, ASourceThatIsADirectoryCannotBeRead) {
  fs::path dir = scratch("srcdir");
  fs::create_directory(dir / "B.brm");
  RunResult r = runSrcparse(dir, "B");
  // An unreadable source ends with status 2, apart from the 1 of a usage error, and before the
  // listing is created.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Could not read source file 'B.brm'\n");
  EXPECT_FALSE(fs::exists(dir / "B.1.src"));
  fs::remove_all(dir);
}

}  // namespace
