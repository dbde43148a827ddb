// Fuzzes ssagen: arbitrary bytes, or mutations of real files, as B.6.ins.
#include "fork_harness.h"

int ssagen_main(int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(ssagen_main, "B.6.ins", data, size, {"ssagen", "B"}, {"B.7.ssa"});
}
