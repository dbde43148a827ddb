// ssagen [--dump] B: reads the final instructions B.6.ins and writes B.7.ssa,
// a complete LLVM module in SSA form: the declarations of the run-time
// routines, then every function with its temporaries renamed so that each is
// assigned once, and phi instructions where control paths join. With --dump
// it also writes B.7.dfa: per function the liveness report, the interference
// graph and the SSA instructions.
#include <cstdio>
#include <cstring>
#include <string>

#include "dataflow/ssagen.h"
#include "support/util.h"

// Checks the command line and runs the work on a large stack.
int main(int argc, char **argv) {
  bool dump = argc == 3 && strcmp(argv[1], "--dump") == 0;
  if (!(argc == 2 && strcmp(argv[1], "--dump") != 0) && !dump) {
    const char *slash = strrchr(argv[0], '/');
    printf("Usage: %s [--dump] INSfilename\n", slash != nullptr ? slash + 1 : argv[0]);
    return 1;
  }
  std::string base = argv[dump ? 2 : 1];
  return U_runWithLargeStack([&base, dump] { return SSAGEN_run(base, dump); });
}
