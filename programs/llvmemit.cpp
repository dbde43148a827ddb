// llvmemit B: reads the VexaIR+ program B.3.irp and, for each function,
// canonicalises it, selects LLVM IR instructions, prunes its block graph and
// appends the listings of every stage to B.4.stm and B.5.ins and the final
// instructions as XML to B.6.ins.
#include <cstdio>
#include <string>

#include "codegen/llvmemit.h"
#include "support/util.h"

// Checks for the single base-name argument, then runs the work on a large stack.
int main(int argc, char **argv) {
  if (argc != 2) {
    printf("Usage: %s XMLIRPfilename\n", argv[0]);
    return 1;
  }
  std::string base = argv[1];
  return U_runWithLargeStack([&base] { return EMIT_run(base); });
}
