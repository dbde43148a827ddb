// Fuzzes the whole pipeline on a source: srcparse, then irbuild, llvmemit
// and ssagen, each on the files the stage before it wrote. A mutated source
// that still parses reaches the semantic checks and the code generators with
// well-formed intermediate files, which mutating those files rarely gives.
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fork_harness.h"

int srcparse_main(int argc, char **argv);
int irbuild_main(int argc, char **argv);
int llvmemit_main(int argc, char **argv);
int ssagen_main(int argc, char **argv);

namespace {

struct Stage {
  ProgramMain main;
  std::vector<std::string> args;
};

// Runs the stages in order while each succeeds. A stage that ends badly
// ends this process the same way, so the harness reports it.
int pipeline_main(int, char **) {
  const Stage stages[] = {
      {srcparse_main, {"srcparse", "B"}},
      {irbuild_main, {"irbuild", "-f", "xml", "B"}},
      {llvmemit_main, {"llvmemit", "B"}},
      {ssagen_main, {"ssagen", "B"}},
  };
  for (const Stage &stage : stages) {
    int status = brem_fuzz_run_stage(stage.main, stage.args);
    if (WIFSIGNALED(status)) {
      fprintf(stderr, "fuzz pipeline: %s died from signal %d\n", stage.args[0].c_str(),
              WTERMSIG(status));
      fflush(stderr);
      signal(WTERMSIG(status), SIG_DFL);
      raise(WTERMSIG(status));
      _exit(128 + WTERMSIG(status));
    }
    int code = WEXITSTATUS(status);
    if (code != 0) {
      if (code != 1 && code != 2 && code != 255)
        fprintf(stderr, "fuzz pipeline: %s ended with status %d\n", stage.args[0].c_str(), code);
      return code;
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return brem_fuzz_run(pipeline_main, "B.brm", data, size, {"pipeline"});
}
