// A target whose "program" misbehaves on purpose, chosen by the input's
// text, so that the harness can be shown to report every kind of finding.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fork_harness.h"

namespace {

// Reads the whole input file named by path.
std::string read_input(const char *path) {
  std::string text;
  if (FILE *f = fopen(path, "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
  }
  return text;
}

volatile int sink;

// Does what the input names; anything else is a clean run.
int misbehave_main(int argc, char **argv) {
  if (argc != 2) return 1;
  std::string what = read_input(argv[1]);
  if (what == "ok") return 0;
  if (what == "error") { fputs("an error\n", stderr); exit(1); }
  if (what == "status") exit(7);
  if (what == "silent") exit(1);
  if (what == "partial") {
    if (FILE *f = fopen("out.txt", "w")) { fputs("half\n", f); fclose(f); }
    fputs("an error after writing\n", stderr);
    exit(1);
  }
  if (what == "written") {
    if (FILE *f = fopen("out.txt", "w")) { fputs("whole\n", f); fclose(f); }
    return 0;
  }
  if (what == "segv") { sink = *reinterpret_cast<volatile int *>(sink + 16); }
  if (what == "abort") abort();
  if (what == "overflow") {
    char *p = static_cast<char *>(malloc(8));
    p[sink + 8] = 1;
  }
  if (what == "ub") {
    int big = 0x7fffffff - sink;
    sink = big + 1;
  }
  if (what == "huge") sink = static_cast<char *>(malloc(size_t(3) << 30))[0];
  if (what == "grow") {
    std::vector<char *> blocks;
    for (;;) {
      char *b = static_cast<char *>(malloc(1 << 20));
      memset(b, 1, 1 << 20);
      blocks.push_back(b);
    }
  }
  // Flips one bit forever: a hang with no overflow, however fast the core.
  if (what == "hang") for (;;) sink = sink ^ 1;
  if (what == "recurse") {
    struct R { static int down(int n) { volatile char pad[256]; pad[0] = 0; return n ? down(n + 1) + pad[0] : 0; } };
    sink = R::down(1);
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(misbehave_main, "in", data, size, {"misbehave", "in"}, {"out.txt"});
}
