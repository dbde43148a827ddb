// Fuzzes llvmemit: arbitrary bytes, or mutations of real files, as B.3.irp.
#include "fork_harness.h"

int llvmemit_main(int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(llvmemit_main, "B.3.irp", data, size, {"llvmemit", "B"},
                       {"B.4.stm", "B.5.ins", "B.6.ins"});
}
