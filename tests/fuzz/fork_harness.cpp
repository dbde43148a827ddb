#include "fork_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The compiler's inline coverage counters of the whole executable.
extern "C" uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern "C" uint8_t __stop___sancov_cntrs[] __attribute__((weak));

// Sanitizer run-time hook: called instead of the usual exit after a report.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));

// Sanitizer settings for the fuzzing build. The programs never free, so a
// quarantine of freed blocks only costs memory; short allocation stacks make
// every malloc cheaper (a finding is rerun on the sanitizer build to see the
// whole report); a thread's fake stack for use-after-return checks would be
// sized by the programs' very large work stack. No input of at most a few
// hundred KiB may need a single block of a GiB: such a request is reported.
extern "C" const char *__asan_default_options() {
  return "quarantine_size_mb=0:malloc_context_size=4:detect_stack_use_after_return=0:"
         "detect_leaks=0:allocator_may_return_null=0:max_allocation_size_mb=1024";
}

namespace {

// Exit statuses the programs themselves use; any other one is a finding.
bool is_program_status(int code) { return code == 0 || code == 1 || code == 2 || code == 255; }

// Statuses of the harness's own: a sanitizer report, too much memory, a
// child that could not be set up.
constexpr int kSanitizerReport = 86;
constexpr int kTooMuchMemory = 76;
constexpr int kSetupFailed = 3;

// What the fuzzer process asks of the fork server for one input.
struct Request {
  ProgramMain program_main;
  size_t rss_limit_kb;
  char input_name[64];
  int argc;
  char args[8][64];
};

// The memory shared by the fuzzer, the fork server and every child: the
// request and the child's coverage counters when it ends.
struct Shared {
  Request request;
  uint8_t counters[];
};

Shared *shared = nullptr;
size_t counter_bytes = 0;
std::string scratch_dir;

// Pipes between the fuzzer and the fork server: one byte asks for a run, an
// int answers with the child's wait status.
int to_server = -1;
int from_server = -1;
pid_t server_pid = -1;

// Writes exactly n bytes or ends the process: a broken pipe means the other
// side is gone.
void write_all(int fd, const void *buf, size_t n) {
  const char *p = static_cast<const char *>(buf);
  while (n) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) { perror("fuzz harness: write"); _exit(kSetupFailed); }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Reads exactly n bytes; false at end of file.
bool read_all(int fd, void *buf, size_t n) {
  char *p = static_cast<char *>(buf);
  while (n) {
    ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Hands the child's coverage to the fuzzer through the shared memory.
void publish_counters() {
  if (counter_bytes) memcpy(shared->counters, __start___sancov_cntrs, counter_bytes);
}

// Runs in the child after a sanitizer report: keeps the coverage and ends
// with the harness's own status, before any other exit handler could run.
void child_on_death() {
  publish_counters();
  _exit(kSanitizerReport);
}

// Ends the child with kTooMuchMemory if its resident memory ever passed the
// limit of this run.
void check_memory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  size_t limit = shared->request.rss_limit_kb;
  if (limit && static_cast<size_t>(usage.ru_maxrss) > limit) {
    // Formatted by hand: this may run in a signal handler.
    char digits[24];
    int n = 0;
    for (long v = usage.ru_maxrss; n == 0 || v > 0; v /= 10) digits[n++] = char('0' + v % 10);
    const char head[] = "fuzz harness: the program used ";
    const char tail[] = " KiB of memory\n";
    (void)!write(2, head, sizeof head - 1);
    while (n > 0) (void)!write(2, &digits[--n], 1);
    (void)!write(2, tail, sizeof tail - 1);
    publish_counters();
    _exit(kTooMuchMemory);
  }
}

// Signal handler of the child's CPU-time timer: stops a run that is still
// growing before it can take the machine's memory.
void on_cpu_tick(int) { check_memory(); }

// Runs in the child when the program exits: hands the coverage over, checks
// the memory the run took, and ends at once.
void child_on_exit(int status, void *) {
  fflush(nullptr);
  publish_counters();
  check_memory();
  _exit(status);
}

// Starts the CPU-time timer whose ticks check the memory (a forked process
// does not inherit it).
void start_memory_watch() {
  itimerval every{{0, 50000}, {0, 50000}};
  setitimer(ITIMER_PROF, &every, nullptr);
}

// Calls a program's main with a private copy of args as its argv.
int call_main(ProgramMain program_main, const std::vector<std::string> &args) {
  std::vector<std::string> copy = args;
  std::vector<char *> argv;
  for (auto &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  return program_main(static_cast<int>(copy.size()), argv.data());
}

// The child: runs the requested program in the scratch directory with its
// output streams on files there. Never returns.
[[noreturn]] void run_child() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) _exit(kSetupFailed);
  if (counter_bytes) memset(__start___sancov_cntrs, 0, counter_bytes);
  __sanitizer_set_death_callback(child_on_death);
  if (chdir(scratch_dir.c_str()) != 0) _exit(kSetupFailed);
  int devnull_in = open("/dev/null", O_RDONLY);
  if (devnull_in >= 0) dup2(devnull_in, 0);
  // The program's messages go to files the fuzzer shows after a finding.
  FILE *out = freopen(".stdout", "w", stdout);
  FILE *err = freopen(".stderr", "w", stderr);
  if (!out || !err) _exit(kSetupFailed);
  on_exit(child_on_exit, nullptr);
  struct sigaction tick{};
  tick.sa_handler = on_cpu_tick;
  tick.sa_flags = SA_RESTART;
  sigaction(SIGPROF, &tick, nullptr);
  start_memory_watch();
  const Request &req = shared->request;
  std::vector<std::string> args(req.args, req.args + req.argc);
  exit(call_main(req.program_main, args));
}

// Removes every file of the scratch directory (the outputs of the last run).
void clear_scratch() {
  DIR *d = opendir(scratch_dir.c_str());
  if (!d) return;
  while (dirent *e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    unlink((scratch_dir + "/" + e->d_name).c_str());
  }
  closedir(d);
}

// Waits for the child to end and returns its wait status; if the fuzzer
// goes away meanwhile (it stopped a run that took too long), kills the child,
// removes the scratch directory and ends the server.
int wait_child(pid_t pid, int requests) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {requests, POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[0].revents) break;
      if (fds[1].revents & (POLLHUP | POLLERR)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        clear_scratch();
        rmdir(scratch_dir.c_str());
        _exit(0);
      }
    }
    close(pidfd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return status;
}

// The fork server: a copy of the fuzzer made before the fuzzer grew, so that
// forking it for each input copies little. Ends when the fuzzer goes away,
// removing the scratch directory.
[[noreturn]] void serve(int requests, int answers) {
  for (;;) {
    char ask;
    if (!read_all(requests, &ask, 1)) {
      clear_scratch();
      rmdir(scratch_dir.c_str());
      _exit(0);
    }
    pid_t pid = fork();
    if (pid == 0) {
      close(requests);
      close(answers);
      run_child();
    }
    int status = pid < 0 ? kSetupFailed << 8 : wait_child(pid, requests);
    write_all(answers, &status, sizeof status);
  }
}

// Sets up the scratch directory, the shared memory and the fork server once.
void init_once() {
  if (server_pid > 0) return;
  // In memory where it can be: every run writes its input and outputs there.
  // TMPDIR, when set, names another place.
  const char *base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/dev/shm") + "/brem-fuzz-XXXXXX";
  char *dir = mkdtemp(tmpl.data());
  if (!dir) {
    tmpl = "/tmp/brem-fuzz-XXXXXX";
    dir = mkdtemp(tmpl.data());
  }
  if (!dir) { perror("mkdtemp"); abort(); }
  scratch_dir = dir;
  if (__start___sancov_cntrs && __stop___sancov_cntrs)
    counter_bytes = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
  void *p = mmap(nullptr, sizeof(Shared) + counter_bytes, PROT_READ | PROT_WRITE,
                 MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) { perror("mmap"); abort(); }
  shared = static_cast<Shared *>(p);

  int req[2], ans[2];
  if (pipe2(req, O_CLOEXEC) != 0 || pipe2(ans, O_CLOEXEC) != 0) { perror("pipe"); abort(); }
  fflush(nullptr);
  server_pid = fork();
  if (server_pid < 0) { perror("fork"); abort(); }
  if (server_pid == 0) {
    close(req[1]);
    close(ans[0]);
    serve(req[0], ans[1]);
  }
  close(req[0]);
  close(ans[1]);
  to_server = req[1];
  from_server = ans[0];
}

// The size of a file of the scratch directory, or -1 when there is none.
long file_size(const std::string &name) {
  struct stat st{};
  if (stat((scratch_dir + "/" + name).c_str(), &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

// Copies the end of the child's standard error to ours.
void show_child_stderr() {
  FILE *f = fopen((scratch_dir + "/.stderr").c_str(), "rb");
  if (!f) return;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, n > 8192 ? n - 8192 : 0, SEEK_SET);
  char buf[8192];
  size_t got = fread(buf, 1, sizeof buf, f);
  fclose(f);
  fwrite(buf, 1, got, stderr);
}

// Copies a short text into a fixed request field, ending the fuzzer if it
// does not fit (the targets pass only short fixed names).
void put_text(char *field, size_t cap, const std::string &text) {
  if (text.size() >= cap) {
    fprintf(stderr, "fuzz harness: argument too long: %s\n", text.c_str());
    abort();
  }
  memcpy(field, text.c_str(), text.size() + 1);
}

}  // namespace

int brem_fuzz_run_stage(ProgramMain stage_main, const std::vector<std::string> &args) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) _exit(kSetupFailed);
  if (pid == 0) {
    // The exit handler, the death callback and the streams come with the
    // fork; the counters start from this process's, so the stage's ones
    // include everything counted so far.
    start_memory_watch();
    exit(call_main(stage_main, args));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (counter_bytes) memcpy(__start___sancov_cntrs, shared->counters, counter_bytes);
  return status;
}

// Called by the fuzzer before it sets itself up: the fork server is made
// here, while the fuzzer's own memory is still small.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  init_once();
  return 0;
}

int brem_fuzz_run(ProgramMain program_main, const std::string &input_name,
                  const uint8_t *data, size_t size, const std::vector<std::string> &args,
                  const std::vector<std::string> &untouched_on_failure) {
  init_once();
  clear_scratch();
  std::string path = scratch_dir + "/" + input_name;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) { perror("fopen"); abort(); }
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  Request &req = shared->request;
  req.program_main = program_main;
  // 256 MiB over the sanitizers' own use, plus 200 bytes per input byte.
  req.rss_limit_kb = 256 * 1024 + 600 * 1024 + size / 5;
  put_text(req.input_name, sizeof req.input_name, input_name);
  if (args.size() > 8) { fputs("fuzz harness: too many arguments\n", stderr); abort(); }
  req.argc = static_cast<int>(args.size());
  for (size_t i = 0; i < args.size(); i++) put_text(req.args[i], sizeof req.args[i], args[i]);

  char ask = 1;
  write_all(to_server, &ask, 1);
  int status = 0;
  if (!read_all(from_server, &status, sizeof status)) {
    fputs("fuzz harness: the fork server is gone\n", stderr);
    abort();
  }
  if (counter_bytes) memcpy(__start___sancov_cntrs, shared->counters, counter_bytes);

  bool died = WIFSIGNALED(status);
  int code = died ? 0 : WEXITSTATUS(status);
  if (died || !is_program_status(code)) show_child_stderr();
  if (died) {
    fprintf(stderr, "fuzz harness: the program died from signal %d\n", WTERMSIG(status));
    abort();
  }
  if (code == kSanitizerReport) {
    fputs("fuzz harness: sanitizer report (shown above)\n", stderr);
    abort();
  }
  if (code == kTooMuchMemory) {
    fputs("fuzz harness: the program took memory out of proportion to its input\n", stderr);
    abort();
  }
  if (!is_program_status(code)) {
    fprintf(stderr, "fuzz harness: the program ended with status %d\n", code);
    abort();
  }
  if (code != 0) {
    if (file_size(".stdout") <= 0 && file_size(".stderr") <= 0) {
      fprintf(stderr, "fuzz harness: the program failed with status %d without a message\n",
              code);
      abort();
    }
    for (const std::string &name : untouched_on_failure) {
      if (file_size(name) >= 0) {
        show_child_stderr();
        fprintf(stderr, "fuzz harness: the program failed with status %d but wrote %s\n", code,
                name.c_str());
        abort();
      }
    }
  }
  return 0;
}
