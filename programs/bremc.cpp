// bremc: the brem compiler driver. It runs the four stages of the pipeline
// (srcparse, irbuild, llvmemit, ssagen) on one source file in its own
// process, through the library, and links the resulting LLVM module with the
// run-time library using clang. With --pipeline=files it runs the four stage
// programs instead, through their files in a private temporary directory:
// they are the reference the one-process way must match byte for byte. Stage
// programs and the run-time library are found beside bremc's own
// executable; every program is started with an argument vector, never
// through a shell. Children's output is kept in memory, so a full temporary
// file system cannot swallow their messages. An interrupt, quit, hangup or
// termination signal is passed on to the running child; bremc then removes
// its files and ends by the same signal.
#include "driver/pipeline.h"
#include "support/util.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const kVersion = "bremc 1.0";

// The oldest clang whose optimiser handles the generated IR.
const int kMinClangMajor = 16;

// The base name of the files inside the temporary directory.
const char *const kBase = "prog";

// A failure that ends the run with the given exit status after its message
// has been written; destructors (the temporary directory) still run.
struct Exit {
  int status;
};

// Writes "bremc: error: MESSAGE" and ends the run with status 1.
[[noreturn]] void fail(const std::string &message) {
  fprintf(stderr, "bremc: error: %s\n", message.c_str());
  throw Exit{1};
}

// Writes text to standard error byte for byte (it may hold any byte).
void writeError(const std::string &text) { fwrite(text.data(), 1, text.size(), stderr); }

// The signals that end bremc: each is passed on to the running child, and
// bremc ends by it once the child has ended and the files are removed.
const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signal mask bremc started with; children get it back before exec.
sigset_t startMask;

// Reads the end signals (except those ignored at start) and SIGCHLD, which
// stay blocked in every thread of bremc for the whole run.
int signalFd = -1;

// An end signal arrived: the run unwinds, removing its files on the way, and
// main then ends bremc by that signal.
struct Interrupted {
  int signal;
};

// Keeps descriptors 0, 1 and 2 open (on /dev/null when closed at start), so
// the pipes to a child never take their numbers.
void keepStandardDescriptors() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) close(null);
  }
}

// Blocks the end signals and SIGCHLD before any thread starts, so they stay
// pending until signalFd reads them; returns false when that cannot be set up.
// A signal ignored at start (say under nohup) stays ignored.
bool watchSignals() {
  signal(SIGCHLD, SIG_DFL);  // children must stay waitable
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  for (int sig : kEndSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaddset(&set, sig);
  }
  if (pthread_sigmask(SIG_BLOCK, &set, &startMask) != 0) return false;
  signalFd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  return signalFd >= 0;
}

// Takes every signal that has arrived and returns the end signals among them,
// oldest first (SIGCHLD only wakes the wait for a child and is dropped).
std::vector<int> takeEndSignals() {
  std::vector<int> taken;
  signalfd_siginfo info;
  for (;;) {
    ssize_t n = read(signalFd, &info, sizeof info);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof info)) return taken;
    int sig = static_cast<int>(info.ssi_signo);
    if (sig != SIGCHLD) taken.push_back(sig);
  }
}

// Ends the run when an end signal has arrived; called where no child runs.
void checkSignals() {
  std::vector<int> taken = takeEndSignals();
  if (!taken.empty()) throw Interrupted{taken.front()};
}

// Ends bremc by sig as if it had never caught it, so that its parent sees
// that signal. A quit leaves no core file: bremc's own state is of no use.
[[noreturn]] void endBySignal(int sig) {
  fflush(stdout);
  fflush(stderr);
  if (sig == SIGQUIT) {
    struct rlimit core {};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
      core.rlim_cur = 0;
      setrlimit(RLIMIT_CORE, &core);
    }
  }
  signal(sig, SIG_DFL);
  raise(sig);  // pending while blocked
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + sig);  // only when the signal did not end bremc
}

// The command-line settings of one run.
struct Options {
  std::string input;
  std::optional<std::string> output;
  bool emitIR = false;     // -S: stop after ssagen and write the LLVM module
  std::string optLevel = "-O2";
  bool saveTemps = false;  // keep the stage files beside the output
  bool run = false;        // build, run and exit with the program's status
  bool viaFiles = false;   // --pipeline=files: the stage programs, through files
  bool checks = false;     // --check: the program gets run-time checks (irbuild --check)
  std::optional<std::string> clang;
};

// Prints the usage text on standard output.
void printHelp() {
  fputs(
      "Usage: bremc [options] FILE.brm\n"
      "Compiles a brem program into an executable (a.out by default).\n"
      "\n"
      "Options:\n"
      "  -o PATH          write the output to PATH\n"
      "  -S               stop after code generation and write the LLVM module\n"
      "                   (FILE.ll, or the -o path)\n"
      "  -O0 -O1 -O2 -O3  optimisation level passed to clang (default -O2)\n"
      "  --save-temps     keep the intermediate files FILE.1.src ... FILE.7.ssa\n"
      "                   beside the output\n"
      "  --run            build in a temporary directory, run the program with\n"
      "                   this standard input and output, and exit with its status\n"
      "  --clang PATH     the clang to link with (also: environment BREM_CLANG);\n"
      "                   by default clang-16, else clang if it is version 16 or newer\n"
      "  --pipeline=files run the four stage programs through their files instead\n"
      "                   of compiling in one process (same result, slower)\n"
      "  --check          compile with run-time checks: a bad index, a null object,\n"
      "                   a bad array size, no memory or a zero divisor stops the\n"
      "                   program with a message and status 3\n"
      "  --help           show this text\n"
      "  --version        show the version\n",
      stdout);
}

// Parses the command line; --help and --version end the run with status 0.
Options parseOptions(int argc, char **argv) {
  Options o;
  bool inputSeen = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](const std::string &option) -> std::string {
      if (i + 1 >= argc) fail("missing argument to '" + option + "'");
      return argv[++i];
    };
    if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      if (a == "--") {
        optionsEnded = true;
      } else if (a == "-o") {
        o.output = value(a);
      } else if (a.rfind("-o", 0) == 0 && a.rfind("--", 0) != 0) {
        o.output = a.substr(2);
      } else if (a == "-S") {
        o.emitIR = true;
      } else if (a == "-O0" || a == "-O1" || a == "-O2" || a == "-O3") {
        o.optLevel = a;
      } else if (a == "--save-temps" || a == "-save-temps") {
        o.saveTemps = true;
      } else if (a == "--run") {
        o.run = true;
      } else if (a == "--clang") {
        o.clang = value(a);
      } else if (a.rfind("--clang=", 0) == 0) {
        o.clang = a.substr(8);
      } else if (a == "--pipeline=files" || a == "--pipeline=memory") {
        o.viaFiles = a == "--pipeline=files";
      } else if (a == "--check") {
        o.checks = true;
      } else if (a == "--help" || a == "-h") {
        printHelp();
        throw Exit{0};
      } else if (a == "--version") {
        printf("%s\n", kVersion);
        throw Exit{0};
      } else {
        fail("unknown option '" + a + "' (see bremc --help)");
      }
      continue;
    }
    if (inputSeen) fail("more than one input file given");
    o.input = a;
    inputSeen = true;
  }
  if (!inputSeen) fail("no input file (see bremc --help)");
  if (o.output && o.output->empty()) fail("empty output file name");
  if (o.run && o.emitIR) fail("--run cannot be combined with -S");
  if (o.run && o.output) fail("--run cannot be combined with -o");
  return o;
}

// A directory of its own under $TMPDIR (or /tmp), removed with everything in
// it when the run ends, however it ends.
class TempDir {
 public:
  TempDir() {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/bremc-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
      fail("cannot create a temporary directory in " + pattern.substr(0, pattern.size() - 13) +
           ": " + strerror(errno));
    path_ = buffer.data();
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  // The directory's path.
  const std::string &path() const { return path_; }
  // The path of a file inside the directory.
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  // The words that say this directory ran out of space.
  std::string noSpace() const {
    return "no space left on device (temporary directory " + path_ + ")";
  }
  // True when the file system of the directory has no free blocks or no
  // free file slots left (where it counts them).
  bool full() const {
    struct statvfs st;
    if (statvfs(path_.c_str(), &st) != 0) return false;
    return (st.f_blocks > 0 && st.f_bavail == 0) || (st.f_files > 0 && st.f_favail == 0);
  }

 private:
  std::string path_;
};

// A descriptor that is closed when it goes out of scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() { reset(); }
  // Closes the descriptor now.
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// How a child process ended, and what it wrote when its output was kept.
struct ProcessResult {
  bool exited = false;  // false: killed by a signal
  int status = 0;       // exit status, or the signal number
  std::string out, err;
};

// In the child between fork and exec (only async-signal-safe calls): gives
// back the start mask, then either runs with an empty standard input and its
// output and errors going to the given pipe ends, or inherits all three
// (outFd < 0). Never returns.
[[noreturn]] void execChild(char *const argv[], const std::string *cwd, int outFd, int errFd) {
  sigprocmask(SIG_SETMASK, &startMask, nullptr);
  if (cwd && chdir(cwd->c_str()) != 0) _exit(127);
  if (outFd >= 0) {
    int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(127);
    if (null != 0) close(null);
  }
  execv(argv[0], argv);
  const char msg[] = "bremc: error: cannot execute ";
  ssize_t ignored = write(2, msg, sizeof msg - 1);
  ignored = write(2, argv[0], strlen(argv[0]));
  ignored = write(2, "\n", 1);
  (void)ignored;
  _exit(127);
}

// Reads one piece from a pipe into text; at its end (or on an error) closes
// it. Returns false when there was nothing to read for now.
bool readPipe(Fd &pipe, std::string &text) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(pipe.fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    pipe.reset();
    return false;
  }
}

// Waits for the child pid to end while reading both of its pipes (when it
// has them) so that neither can fill up, and passes every end signal that
// arrives on to it. After the child has ended, what is left in the pipes is
// read; a grandchild that keeps them open is not waited for.
ProcessResult waitChild(pid_t pid, const std::string &program, Fd &out, Fd &err, int &endSignal) {
  ProcessResult r;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) fail("lost the process of " + program);
    if (done == pid) break;
    struct pollfd fds[3] = {{signalFd, POLLIN, 0}, {out.fd, POLLIN, 0}, {err.fd, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0 && errno != EINTR)
      fail("cannot wait for " + program + ": " + strerror(errno));
    for (int sig : takeEndSignals()) {
      if (!endSignal) endSignal = sig;
      kill(pid, sig);  // not reaped yet, so pid is still this child
    }
    if (fds[1].revents && out.fd >= 0) readPipe(out, r.out);
    if (fds[2].revents && err.fd >= 0) readPipe(err, r.err);
  }
  while (out.fd >= 0 && readPipe(out, r.out)) {
  }
  while (err.fd >= 0 && readPipe(err, r.err)) {
  }
  if (WIFEXITED(status)) {
    r.exited = true;
    r.status = WEXITSTATUS(status);
  } else {
    r.status = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return r;
}

// Runs args[0] (a path) with the given arguments, in cwd when it is given.
// With keepOutput its standard input is empty and its output and errors are
// kept in the result; otherwise it inherits all three from bremc. When an end
// signal arrives the child gets it too; once the child has ended (its errors
// written out) the run ends by that signal. No child starts after one.
ProcessResult runProcess(const std::vector<std::string> &args, const std::string *cwd,
                         bool keepOutput) {
  checkSignals();
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  Fd outRead, outWrite, errRead, errWrite;
  if (keepOutput) {
    int p[2], q[2];
    if (pipe2(p, O_CLOEXEC) != 0) fail("cannot start " + args[0] + ": " + strerror(errno));
    outRead.fd = p[0];
    outWrite.fd = p[1];
    if (pipe2(q, O_CLOEXEC) != 0) fail("cannot start " + args[0] + ": " + strerror(errno));
    errRead.fd = q[0];
    errWrite.fd = q[1];
    // Only bremc's ends do not block; the child writes as to any pipe.
    fcntl(outRead.fd, F_SETFL, O_NONBLOCK);
    fcntl(errRead.fd, F_SETFL, O_NONBLOCK);
  }
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) fail("cannot start " + args[0] + ": " + strerror(errno));
  if (pid == 0) execChild(argv.data(), cwd, outWrite.fd, errWrite.fd);
  outWrite.reset();
  errWrite.reset();
  int endSignal = 0;
  ProcessResult r = waitChild(pid, args[0], outRead, errRead, endSignal);
  if (endSignal) {
    writeError(r.err);
    throw Interrupted{endSignal};
  }
  return r;
}

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// The bytes of the source file; fails the run with the system's reason when
// it cannot be read.
std::string readSource(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) fail("cannot read " + path + ": " + strerror(errno));
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  int error = ferror(f) ? errno : 0;
  fclose(f);
  if (error) fail("cannot read " + path + ": " + strerror(error));
  return text;
}

// Writes text to a new file name in the temporary directory; fails the run
// with the system's reason when it cannot, saying plainly when it is space.
void writeTempFile(const TempDir &tmp, const std::string &name, const std::string &text) {
  std::string path = tmp.file(name);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int error = fd < 0 ? errno : 0;
  for (size_t done = 0; !error && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    else done += static_cast<size_t>(n);
  }
  if (fd >= 0 && close(fd) != 0 && !error) error = errno;
  if (error == ENOSPC || error == EDQUOT) fail("cannot write " + name + ": " + tmp.noSpace());
  if (error) fail("cannot write " + path + ": " + strerror(error));
}

// The directory that holds bremc's own executable.
std::string ownDirectory() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) fail("cannot find bremc's own executable: " + ec.message());
  return self.parent_path().string();
}

// The full path of a program: name itself when it holds a slash, otherwise
// the first executable of that name on PATH.
std::optional<std::string> findProgram(const std::string &name) {
  if (name.find('/') != std::string::npos)
    return access(name.c_str(), X_OK) == 0 ? std::optional<std::string>(name) : std::nullopt;
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    fs::path directory = dir.empty() ? fs::path(".") : fs::path(dir);
    std::string candidate = (directory / name).string();
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

// The major version of a clang as its --version output states it ("clang
// version 16.0.6"), or nothing when it does not say.
std::optional<int> clangMajor(const std::string &clang) {
  ProcessResult r = runProcess({clang, "--version"}, nullptr, true);
  if (!r.exited || r.status != 0) return std::nullopt;
  const std::string text = r.out + r.err;
  size_t at = text.find("clang version ");
  if (at == std::string::npos) return std::nullopt;
  at += strlen("clang version ");
  int major = 0;
  bool digits = false;
  while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) {
    major = major * 10 + (text[at++] - '0');
    digits = true;
    if (major > 100000) break;
  }
  return digits ? std::optional<int>(major) : std::nullopt;
}

// Chooses the clang to link with: the one named by --clang or BREM_CLANG,
// else clang-16, else clang when it is new enough. An older clang is refused
// with one line that names the package to install.
std::string chooseClang(const Options &o) {
  const char *env = getenv("BREM_CLANG");
  std::optional<std::string> named = o.clang;
  if (!named && env && *env) named = std::string(env);
  const std::string advice = "install the package clang-16";
  if (named) {
    std::optional<std::string> path = findProgram(*named);
    if (!path) fail("clang '" + *named + "' not found");
    std::optional<int> major = clangMajor(*path);
    if (!major) fail("'" + *named + "' does not report a clang version");
    if (*major < kMinClangMajor)
      fail("'" + *named + "' is clang " + std::to_string(*major) +
           "; brem programs need clang 16 or newer (" + advice + ")");
    return *path;
  }
  if (std::optional<std::string> path = findProgram("clang-16")) return *path;
  if (std::optional<std::string> path = findProgram("clang")) {
    std::optional<int> major = clangMajor(*path);
    if (major && *major >= kMinClangMajor) return *path;
    fail("clang " + (major ? std::to_string(*major) : std::string("of unknown version")) +
         " is too old: brem programs need clang 16 or newer (" + advice + ")");
  }
  fail("clang 16 or newer not found (" + advice + ")");
}

// One pipeline program with its arguments and the files it leaves behind.
struct Stage {
  const char *program;
  std::vector<std::string> args;
  std::vector<std::string> outputs;  // suffixes after the base name
};

// The four stages of the pipeline, in order; with --check, irbuild is told
// to check and to name the source as it was given.
std::vector<Stage> pipeline(const Options &o) {
  std::vector<std::string> irbuildArgs = {"-f", "xml", kBase};
  if (o.checks) irbuildArgs.insert(irbuildArgs.begin(), "--check=" + o.input);
  return {
      {"srcparse", {kBase}, {".1.src", ".2.ast"}},
      {"irbuild", irbuildArgs, {".3.irp"}},
      {"llvmemit", {kBase}, {".4.stm", ".5.ins", ".6.ins"}},
      {"ssagen", {kBase}, {".7.ssa"}},
  };
}

// A source position found in a stage's report.
struct Positioned {
  long line = 0, col = 0;
  std::string message;
};

// Finds the first line of the form "(line:L col:C) MESSAGE" in text.
std::optional<Positioned> findPositioned(const std::string &text) {
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    long line = 0, col = 0;
    int used = 0;
    if (sscanf(l.c_str(), "(line:%ld col:%ld)%n", &line, &col, &used) == 2 && used > 0) {
      std::string message = l.substr(static_cast<size_t>(used));
      if (!message.empty() && message[0] == ' ') message.erase(0, 1);
      return Positioned{line, col, message};
    }
  }
  return std::nullopt;
}

// Reports a positioned error as "FILE:LINE:COL: error: MESSAGE", then the
// source line and a caret under the column (tabs kept so the caret lines up).
void reportPositioned(const std::string &file, const std::string &source, const Positioned &p) {
  writeError(file + ":" + std::to_string(p.line) + ":" + std::to_string(p.col) + ": error: " +
             p.message + "\n");
  if (p.line < 1) return;
  size_t start = 0;
  for (long n = 1; n < p.line; n++) {
    start = source.find('\n', start);
    if (start == std::string::npos) return;
    start++;
  }
  if (start >= source.size()) return;  // past the last line
  size_t end = source.find('\n', start);
  std::string text = source.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  writeError(text + "\n");
  if (p.col < 1) return;
  std::string caret;
  for (long i = 0; i + 1 < p.col; i++)
    caret += (static_cast<size_t>(i) < text.size() && text[static_cast<size_t>(i)] == '\t') ? '\t' : ' ';
  writeError(caret + "^\n");
}

// Text for a child that was killed by a signal.
std::string signalText(int sig) {
  const char *name = strsignal(sig);
  return "signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
}

// True when a failed child says it ran out of space (in the system's words),
// or the temporary directory's file system is full.
bool ranOutOfSpace(const ProcessResult &r, const TempDir &tmp) {
  const std::string words = strerror(ENOSPC);
  return r.out.find(words) != std::string::npos || r.err.find(words) != std::string::npos ||
         tmp.full();
}

// Reports a failed stage: a positioned report in the FILE:LINE:COL form
// when the stage gave one, else the stage's own messages and a line naming
// the stage (saying spaceText when it ran out of space); the run then ends
// with status 1.
[[noreturn]] void reportStageFailure(const std::string &stage, const ProcessResult &r,
                                     bool outOfSpace, const std::string &spaceText,
                                     const Options &o, const std::string &source) {
  if (r.exited) {
    std::optional<Positioned> p = findPositioned(r.out);
    if (!p) p = findPositioned(r.err);
    if (p) {
      reportPositioned(o.input, source, *p);
      throw Exit{1};
    }
  }
  writeError(r.out);
  writeError(r.err);
  if (outOfSpace) fail(stage + " failed: " + spaceText);
  if (r.exited) fail(stage + " failed with exit status " + std::to_string(r.status));
  fail(stage + " was killed by " + signalText(r.status));
}

// Runs one stage in the temporary directory. On failure: a positioned report
// in the FILE:LINE:COL form when the stage gave one, else the stage's own
// messages and a line naming the stage (and saying so when the temporary
// directory ran out of space); the run then ends with status 1.
void runStage(const Stage &stage, const std::string &stageDir, const TempDir &tmp,
              const Options &o, const std::string &source) {
  std::string program = stageDir + "/" + stage.program;
  if (access(program.c_str(), X_OK) != 0) fail("cannot find the stage program " + program);
  std::vector<std::string> args{program};
  args.insert(args.end(), stage.args.begin(), stage.args.end());
  ProcessResult r = runProcess(args, &tmp.path(), true);
  bool ok = r.exited && r.status == 0;
  if (ok) {
    writeError(r.err);  // a successful stage's notes, if any
    for (const std::string &suffix : stage.outputs)
      if (access(tmp.file(kBase + suffix).c_str(), R_OK) != 0)
        fail(std::string(stage.program) + " did not write its output file" +
             (tmp.full() ? ": " + tmp.noSpace() : std::string()));
    return;
  }
  reportStageFailure(stage.program, r, ranOutOfSpace(r, tmp), tmp.noSpace(), o, source);
}

// The current file-creation mask.
mode_t currentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Puts text at dest all at once: the bytes go to a fresh file in dest's
// directory, which then replaces dest, so dest is never half-written.
void installBytes(const std::string &text, const std::string &dest, bool executable) {
  fs::path destPath(dest);
  std::string dir = destPath.has_parent_path() ? destPath.parent_path().string() : ".";
  std::string pattern = dir + "/." + destPath.filename().string() + ".bremc-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) fail("cannot write " + dest + ": " + strerror(errno));
  // The partial file goes again however installFile ends, short of the rename.
  struct Partial {
    std::string path;
    ~Partial() {
      if (!path.empty()) unlink(path.c_str());
    }
  } partial{name.data()};
  bool good = true;
  size_t done = 0;
  while (good && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) good = false;
    else done += static_cast<size_t>(n);
  }
  mode_t mode = (executable ? 0777 : 0666) & ~currentUmask();
  if (fchmod(fd, mode) != 0) good = false;
  if (close(fd) != 0) good = false;
  int saved = errno;
  checkSignals();  // an interrupted run installs nothing
  if (!good || rename(partial.path.c_str(), dest.c_str()) != 0) {
    if (good) saved = errno;
    fail("cannot write " + dest + ": " + strerror(saved));
  }
  partial.path.clear();
}

// Puts a copy of the file src at dest all at once.
void installFile(const std::string &src, const std::string &dest, bool executable) {
  std::optional<std::string> text = readFile(src);
  if (!text) fail("cannot read " + src);
  installBytes(*text, dest, executable);
}

// The source's name without its directory and without a final ".brm".
std::string sourceStem(const std::string &input) {
  std::string name = fs::path(input).filename().string();
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".brm") == 0)
    name.erase(name.size() - 4);
  return name;
}

// The default path of the LLVM module for -S: the source path with ".ll" in
// place of ".brm".
std::string defaultModulePath(const std::string &input) {
  std::string path = input;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".brm") == 0) path.erase(path.size() - 4);
  return path + ".ll";
}

// Copies the stage files that exist into dir, named after the source.
void saveTemps(const TempDir &tmp, const std::string &dir, const std::string &stem,
               const std::vector<std::string> &suffixes) {
  for (const std::string &suffix : suffixes) {
    std::string from = tmp.file(kBase + suffix);
    if (access(from.c_str(), R_OK) == 0) installFile(from, dir + "/" + stem + suffix, false);
  }
}

// True when both paths name the same existing file.
bool sameFile(const std::string &a, const std::string &b) {
  std::error_code ec;
  return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// An end of a stage inside the library (U_exit): carries its exit status.
struct StageEnd {
  int status;
};

// The exit handler of the one-process way: the run unwinds instead of
// ending the process.
[[noreturn]] void throwStageEnd(int status) { throw StageEnd{status}; }

// While it lives, what the library writes to the standard output and error
// streams is kept in memory, as a stage program's messages are kept when it
// runs as a child. The two streams are put back when it goes.
class CapturedStreams {
 public:
  CapturedStreams() {
    fflush(stdout);
    fflush(stderr);
    out_.stream = open_memstream(&out_.data, &out_.size);
    err_.stream = open_memstream(&err_.data, &err_.size);
    if (out_.stream == nullptr || err_.stream == nullptr) fail("cannot keep the stage messages");
    savedOut_ = stdout;
    savedErr_ = stderr;
    stdout = out_.stream;
    stderr = err_.stream;
  }
  ~CapturedStreams() { restore(); }
  CapturedStreams(const CapturedStreams &) = delete;
  CapturedStreams &operator=(const CapturedStreams &) = delete;

  // Puts the streams back and returns what was written to each.
  std::pair<std::string, std::string> take() {
    restore();
    return {out_.text(), err_.text()};
  }

 private:
  // One stream in memory.
  struct Memory {
    FILE *stream = nullptr;
    char *data = nullptr;
    size_t size = 0;
    // The bytes written, once the stream is closed.
    std::string text() const { return data ? std::string(data, size) : std::string(); }
  };
  // Closes the memory streams and gives the real ones back (once).
  void restore() {
    if (savedOut_ == nullptr) return;
    stdout = savedOut_;
    stderr = savedErr_;
    savedOut_ = savedErr_ = nullptr;
    if (out_.stream) fclose(out_.stream);
    if (err_.stream) fclose(err_.stream);
    out_.stream = err_.stream = nullptr;
  }
  Memory out_, err_;
  FILE *savedOut_ = nullptr, *savedErr_ = nullptr;
};

// Compiles in this process and returns the module; the stage files are
// written as savePrefix.1.src ... when savePrefix is not empty.
std::string compileInMemory(const Options &o, const std::string &source,
                            const std::string &savePrefix) {
  PIPE_options options;
  options.baseName = kBase;
  options.savePrefix = savePrefix;
  options.checks = o.checks;
  options.checkSource = o.input;
  PIPE_stage current = PIPE_stage::srcparse;
  options.onStage = [&current](PIPE_stage stage) {
    current = stage;
    checkSignals();
  };
  CapturedStreams captured;
  U_setExitHandler(throwStageEnd);
  try {
    std::string module = PIPE_compile(source, options);
    U_setExitHandler(nullptr);
    writeError(captured.take().second);  // a successful stage's notes, if any
    return module;
  } catch (const StageEnd &end) {
    U_setExitHandler(nullptr);
    ProcessResult r;
    r.exited = true;
    r.status = end.status & 0xff;  // a stage program's status as its parent sees it
    std::tie(r.out, r.err) = captured.take();
    const std::string words = strerror(ENOSPC);
    bool outOfSpace = r.out.find(words) != std::string::npos || r.err.find(words) != std::string::npos;
    reportStageFailure(PIPE_stageName(current), r, outOfSpace, "no space left on device", o, source);
  } catch (...) {
    U_setExitHandler(nullptr);
    captured.take();
    throw;
  }
}

// Compiles with the four stage programs in the temporary directory and
// returns the module; the stage files are copied into saveDir as
// stem.1.src ... when saveTemps is set.
std::string compileWithFiles(const Options &o, const std::string &source, const std::string &stageDir,
                             const TempDir &tmp, const std::string &saveDir, const std::string &stem) {
  writeTempFile(tmp, std::string(kBase) + ".brm", source);
  std::vector<std::string> finished;
  for (const Stage &stage : pipeline(o)) {
    try {
      runStage(stage, stageDir, tmp, o, source);
    } catch (const Exit &) {
      if (o.saveTemps) saveTemps(tmp, saveDir, stem, finished);
      throw;
    }
    finished.insert(finished.end(), stage.outputs.begin(), stage.outputs.end());
  }
  if (o.saveTemps) saveTemps(tmp, saveDir, stem, finished);
  std::optional<std::string> module = readFile(tmp.file(std::string(kBase) + ".7.ssa"));
  if (!module) fail("cannot read the module ssagen wrote");
  return *module;
}

// The whole driver run; returns the exit status.
int bremcMain(int argc, char **argv) {
  Options o = parseOptions(argc, argv);
  std::string source = readSource(o.input);
  checkSignals();

  std::string output = o.output ? *o.output : (o.emitIR ? defaultModulePath(o.input) : "a.out");
  if (!o.run && sameFile(o.input, output)) fail("the output file would overwrite the input " + o.input);

  std::string stageDir = ownDirectory();
  // The temporary directory is made only when files must go through it.
  std::optional<TempDir> tmp;
  if (o.viaFiles || !o.emitIR) tmp.emplace();
  std::string clang = o.emitIR ? "" : chooseClang(o);

  // Stage files are saved beside the output (the current directory for --run).
  fs::path outPath(output);
  std::string saveDir = (!o.run && outPath.has_parent_path()) ? outPath.parent_path().string() : ".";
  std::string stem = sourceStem(o.input);

  std::string module = o.viaFiles ? compileWithFiles(o, source, stageDir, *tmp, saveDir, stem)
                                  : compileInMemory(o, source, o.saveTemps ? saveDir + "/" + stem : "");
  checkSignals();
  if (o.emitIR) {
    installBytes(module, output, false);
    return 0;
  }

  std::string runtime = stageDir + "/libbremrt.a";
  if (access(runtime.c_str(), R_OK) != 0) fail("cannot find the run-time library " + runtime);
  std::string moduleFile = std::string(kBase) + ".ll";
  writeTempFile(*tmp, moduleFile, module);
  std::string linked = tmp->file("a.out");
  // The module is LLVM IR text; -x ir names its language whatever its suffix.
  ProcessResult r = runProcess({clang, o.optLevel, "-Wno-override-module", "-o", linked, "-x", "ir",
                                tmp->file(moduleFile), "-x", "none", runtime},
                               nullptr, true);
  fwrite(r.out.data(), 1, r.out.size(), stdout);  // clang's output goes where it always went
  writeError(r.err);
  bool linkedOk = r.exited && r.status == 0;
  if (!linkedOk && ranOutOfSpace(r, *tmp)) fail("clang failed: " + tmp->noSpace());
  if (!r.exited) fail("clang was killed by " + signalText(r.status));
  if (r.status != 0) fail("clang failed with exit status " + std::to_string(r.status));

  if (!o.run) {
    installFile(linked, output, true);
    return 0;
  }
  ProcessResult run = runProcess({linked}, nullptr, false);
  if (run.exited) return run.status;
  fprintf(stderr, "bremc: the program was killed by %s\n", signalText(run.status).c_str());
  return 128 + run.status;
}

}  // namespace

// Runs the driver on a large stack and turns an early end into its status;
// after an end signal (taken during the run or still pending at its end)
// bremc ends by that signal.
int main(int argc, char **argv) {
  keepStandardDescriptors();
  if (!watchSignals()) {
    fprintf(stderr, "bremc: error: cannot watch for signals: %s\n", strerror(errno));
    return 1;
  }
  int endSignal = 0;
  int status = U_runWithLargeStack([&]() -> int {
    try {
      return bremcMain(argc, argv);
    } catch (const Exit &e) {
      return e.status;
    } catch (const Interrupted &i) {
      endSignal = i.signal;
      return 128 + i.signal;
    }
  });
  if (!endSignal) {
    std::vector<int> taken = takeEndSignals();
    if (!taken.empty()) endSignal = taken.front();
  }
  if (endSignal) endBySignal(endSignal);
  // From here a late end signal ends bremc at once: nothing is left to clean up.
  fflush(stdout);
  fflush(stderr);
  pthread_sigmask(SIG_SETMASK, &startMask, nullptr);
  return status;
}
