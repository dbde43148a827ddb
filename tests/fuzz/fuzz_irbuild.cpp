// Fuzzes irbuild: arbitrary bytes, or mutations of real files, as B.2.ast.
#include "fork_harness.h"

int irbuild_main(int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(irbuild_main, "B.2.ast", data, size, {"irbuild", "-f", "xml", "B"},
                       {"B.3.irp"});
}
