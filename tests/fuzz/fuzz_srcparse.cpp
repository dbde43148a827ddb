// Fuzzes srcparse: arbitrary bytes, or mutations of real files, as B.brm.
#include "fork_harness.h"

int srcparse_main(int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(srcparse_main, "B.brm", data, size, {"srcparse", "B"},
                       {"B.1.src", "B.2.ast"});
}
