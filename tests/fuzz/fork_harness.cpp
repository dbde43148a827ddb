#include "fork_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The compiler's inline coverage counters of the whole executable.
extern "C" uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern "C" uint8_t __stop___sancov_cntrs[] __attribute__((weak));

namespace {

// Memory shared with the children: their counters when they end.
uint8_t *shared_counters = nullptr;
size_t counter_bytes = 0;
std::string scratch_dir;

// A child may use this much resident memory before it counts as a finding:
// the programs' memory must stay in proportion to their input.
size_t rss_limit_kb = 0;

constexpr int kTooMuchMemory = 76;

// Sets up the scratch directory and the shared counter copy once.
void init_once() {
  if (!scratch_dir.empty()) return;
  char tmpl[] = "/dev/shm/brem-fuzz-XXXXXX";
  char *dir = mkdtemp(tmpl);
  if (!dir) {
    char tmpl2[] = "/tmp/brem-fuzz-XXXXXX";
    dir = mkdtemp(tmpl2);
  }
  if (!dir) { perror("mkdtemp"); abort(); }
  scratch_dir = dir;
  if (__start___sancov_cntrs && __stop___sancov_cntrs) {
    counter_bytes = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
    void *p = mmap(nullptr, counter_bytes ? counter_bytes : 1, PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) { perror("mmap"); abort(); }
    shared_counters = static_cast<uint8_t *>(p);
  }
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

// Runs in the child when the program exits: hands the coverage to the parent
// and ends at once, before the fuzzer's own exit handlers could run.
void child_on_exit(int status, void *) {
  fflush(nullptr);
  if (shared_counters) memcpy(shared_counters, __start___sancov_cntrs, counter_bytes);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (rss_limit_kb && static_cast<size_t>(usage.ru_maxrss) > rss_limit_kb) {
    fprintf(stderr, "fuzz harness: the program used %ld KiB of memory\n", usage.ru_maxrss);
    _exit(kTooMuchMemory);
  }
  _exit(status);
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

}  // namespace

int brem_fuzz_run(ProgramMain program_main, const std::string &input_name,
                  const uint8_t *data, size_t size, const std::vector<std::string> &args) {
  init_once();
  clear_scratch();
  std::string path = scratch_dir + "/" + input_name;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) { perror("fopen"); abort(); }
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  // 256 MiB over the sanitizers' own use, plus 200 bytes per input byte.
  rss_limit_kb = 256 * 1024 + 600 * 1024 + size / 5;

  pid_t pid = fork();
  if (pid < 0) { perror("fork"); abort(); }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(scratch_dir.c_str()) != 0) _exit(3);
    int devnull_in = open("/dev/null", 0);
    if (devnull_in >= 0) dup2(devnull_in, 0);
    // The program's messages go to files the parent shows after a crash.
    FILE *out = freopen(".stdout", "w", stdout);
    FILE *err = freopen(".stderr", "w", stderr);
    if (!out || !err) _exit(3);
    on_exit(child_on_exit, nullptr);
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    exit(program_main(static_cast<int>(copy.size()), argv.data()));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {}
  if (shared_counters) memcpy(__start___sancov_cntrs, shared_counters, counter_bytes);
  bool died = WIFSIGNALED(status);
  int code = died ? 0 : WEXITSTATUS(status);
  if (died || (code != 0 && code != 1 && code != 2 && code != 255)) show_child_stderr();
  if (died) {
    fprintf(stderr, "fuzz harness: the program died from signal %d\n", WTERMSIG(status));
    abort();
  }
  if (code != 0 && code != 1 && code != 2 && code != 255) {
    fprintf(stderr, "fuzz harness: the program ended with status %d (sanitizer report or "
                    "memory limit; rerun the input on the sanitizer build to see it)\n", code);
    abort();
  }
  return 0;
}
