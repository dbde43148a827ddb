// ssagen [--dump] [--no-opt] B: reads the final instructions B.6.ins and
// writes B.7.ssa, a complete LLVM module in SSA form: the target of the
// machine, the declarations of the run-time routines, then every function
// with its temporaries renamed so that each is assigned once, phi
// instructions where control paths join, and the improvements of ssaopt.h
// (exact copies, copies and constants propagated, dead definitions removed,
// addresses as pointers, internal linkage). --no-opt writes the module as
// the SSA conversion gives it, without the target lines and improvements.
// With --dump it also writes B.7.dfa: per function the liveness report, the
// interference graph and the SSA instructions of the conversion.
#include <cstdio>
#include <cstring>
#include <string>

#include "dataflow/ssagen.h"
#include "support/util.h"

// Checks the command line and runs the work on a large stack.
int main(int argc, char **argv) {
  bool dump = false, improve = true, usable = argc >= 2;
  for (int i = 1; i + 1 < argc && usable; i++) {
    if (strcmp(argv[i], "--dump") == 0 && !dump) dump = true;
    else if (strcmp(argv[i], "--no-opt") == 0 && improve) improve = false;
    else usable = false;
  }
  if (usable && (strcmp(argv[argc - 1], "--dump") == 0 || strcmp(argv[argc - 1], "--no-opt") == 0))
    usable = false;
  if (!usable) {
    const char *slash = strrchr(argv[0], '/');
    printf("Usage: %s [--dump] [--no-opt] INSfilename\n", slash != nullptr ? slash + 1 : argv[0]);
    return 1;
  }
  std::string base = argv[argc - 1];
  return U_runWithLargeStack([&base, dump, improve] { return SSAGEN_run(base, dump, improve); });
}
