// ssagen [--dump] [--dot] [--no-opt] B: reads the final instructions B.6.ins
// and writes B.7.ssa, a complete LLVM module in SSA form: the target of the
// machine, the declarations of the run-time routines, then every function
// with its temporaries renamed so that each is assigned once, phi
// instructions where control paths join, and the improvements of ssaopt.h
// (exact copies, copies and constants propagated, dead definitions removed,
// addresses as pointers, internal linkage). --no-opt writes the module as
// the SSA conversion gives it, without the target lines and improvements.
// With --dump it also writes B.7.dfa: per function the liveness report, the
// interference graph and the SSA instructions of the conversion. With --dot
// it also writes B.7.dot: per function a Graphviz digraph of its blocks in
// SSA form, phis set apart, with the temporaries live on entry to and on
// exit from each block.
#include <cstdio>
#include <cstring>
#include <string>

#include "dataflow/ssagen.h"
#include "support/util.h"

// Checks the command line (each option at most once, before the base
// name) and runs the work on a large stack.
int main(int argc, char **argv) {
  bool dump = false, dot = false, noOpt = false;
  int i = 1;
  for (; i < argc && argc - i > 1; i++) {
    bool *flag = strcmp(argv[i], "--dump") == 0     ? &dump
                 : strcmp(argv[i], "--dot") == 0    ? &dot
                 : strcmp(argv[i], "--no-opt") == 0 ? &noOpt
                                                    : nullptr;
    if (flag == nullptr || *flag) break;
    *flag = true;
  }
  if (argc - i != 1) {
    const char *slash = strrchr(argv[0], '/');
    printf("Usage: %s [--dump] [--dot] [--no-opt] INSfilename\n", slash != nullptr ? slash + 1 : argv[0]);
    return 1;
  }
  std::string base = argv[i];
  return U_runWithLargeStack([&base, dump, dot, noOpt] { return SSAGEN_run(base, dump, dot, !noOpt); });
}
