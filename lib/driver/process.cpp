// The processes of bremc: early ends, signals, the temporary directory and
// the children.
#include "driver/process.h"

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

#include "driver/diagnostics.h"

namespace fs = std::filesystem;

namespace {

// The signals that end bremc: each is passed on to the running child, and
// bremc ends by it once the child has ended and the files are removed.
const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signal mask bremc started with; children get it back before exec.
sigset_t startMask;

// Reads the end signals (except those ignored at start) and SIGCHLD, which
// stay blocked in every thread of bremc for the whole run.
int signalFd = -1;

// Whether the messages of DRV_fail are coloured.
bool colorMessages = false;

}  // namespace

// Writes text to standard error byte for byte (it may hold any byte).
void DRV_writeError(const std::string &text) { fwrite(text.data(), 1, text.size(), stderr); }

// Sets whether the messages of DRV_fail are coloured.
void DRV_setColor(bool color) { colorMessages = color; }

// Whether the messages of DRV_fail are coloured.
bool DRV_colored() { return colorMessages; }

// Writes "bremc: error: MESSAGE" and ends the run with status 1.
[[noreturn]] void DRV_fail(const std::string &message) {
  DRV_writeError(DRV_renderError(message, colorMessages));
  throw DRV_exit{1};
}

// Keeps descriptors 0, 1 and 2 open (on /dev/null when closed at start), so
// the pipes to a child never take their numbers.
void DRV_keepStandardDescriptors() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) close(null);
  }
}

// Blocks the end signals and SIGCHLD before any thread starts, so they stay
// pending until signalFd reads them; returns false when that cannot be set up.
// A signal ignored at start (say under nohup) stays ignored.
bool DRV_watchSignals() {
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
std::vector<int> DRV_takeEndSignals() {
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
void DRV_checkSignals() {
  std::vector<int> taken = DRV_takeEndSignals();
  if (!taken.empty()) throw DRV_interrupted{taken.front()};
}

// Gives back the signal mask bremc started with.
void DRV_restoreSignalMask() { pthread_sigmask(SIG_SETMASK, &startMask, nullptr); }

// Ends bremc by sig as if it had never caught it, so that its parent sees
// that signal. A quit leaves no core file: bremc's own state is of no use.
[[noreturn]] void DRV_endBySignal(int sig) {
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

// Makes the directory under $TMPDIR (or /tmp).
DRV_tempDir::DRV_tempDir() {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/bremc-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data()))
    DRV_fail("cannot create a temporary directory in " + pattern.substr(0, pattern.size() - 13) + ": " +
             strerror(errno));
  path_ = buffer.data();
}

// Removes the directory with everything in it.
DRV_tempDir::~DRV_tempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// The words that say this directory ran out of space.
std::string DRV_tempDir::noSpace() const {
  return "no space left on device (temporary directory " + path_ + ")";
}

// True when the directory's file system has no free blocks or file slots.
bool DRV_tempDir::full() const {
  struct statvfs st;
  if (statvfs(path_.c_str(), &st) != 0) return false;
  return (st.f_blocks > 0 && st.f_bavail == 0) || (st.f_files > 0 && st.f_favail == 0);
}

namespace {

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
DRV_processResult waitChild(pid_t pid, const std::string &program, Fd &out, Fd &err, int &endSignal) {
  DRV_processResult r;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) DRV_fail("lost the process of " + program);
    if (done == pid) break;
    struct pollfd fds[3] = {{signalFd, POLLIN, 0}, {out.fd, POLLIN, 0}, {err.fd, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0 && errno != EINTR)
      DRV_fail("cannot wait for " + program + ": " + strerror(errno));
    for (int sig : DRV_takeEndSignals()) {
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

}  // namespace

// Runs args[0] (a path) with the given arguments, in cwd when it is given.
// With keepOutput its standard input is empty and its output and errors are
// kept in the result; otherwise it inherits all three from bremc. When an end
// signal arrives the child gets it too; once the child has ended (its errors
// written out) the run ends by that signal. No child starts after one.
DRV_processResult DRV_runProcess(const std::vector<std::string> &args, const std::string *cwd,
                         bool keepOutput) {
  DRV_checkSignals();
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  Fd outRead, outWrite, errRead, errWrite;
  if (keepOutput) {
    int p[2], q[2];
    if (pipe2(p, O_CLOEXEC) != 0) DRV_fail("cannot start " + args[0] + ": " + strerror(errno));
    outRead.fd = p[0];
    outWrite.fd = p[1];
    if (pipe2(q, O_CLOEXEC) != 0) DRV_fail("cannot start " + args[0] + ": " + strerror(errno));
    errRead.fd = q[0];
    errWrite.fd = q[1];
    // Only bremc's ends do not block; the child writes as to any pipe.
    fcntl(outRead.fd, F_SETFL, O_NONBLOCK);
    fcntl(errRead.fd, F_SETFL, O_NONBLOCK);
  }
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) DRV_fail("cannot start " + args[0] + ": " + strerror(errno));
  if (pid == 0) execChild(argv.data(), cwd, outWrite.fd, errWrite.fd);
  outWrite.reset();
  errWrite.reset();
  int endSignal = 0;
  DRV_processResult r = waitChild(pid, args[0], outRead, errRead, endSignal);
  if (endSignal) {
    DRV_writeError(r.err);
    throw DRV_interrupted{endSignal};
  }
  return r;
}

// The full path of a program: name itself when it holds a slash, otherwise
// the first executable of that name on PATH.
std::optional<std::string> DRV_findProgram(const std::string &name) {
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
