// Runs one pipeline program on a fuzzer's input in a forked child process.
//
// The programs end with exit() on every error and never free their memory, so
// they cannot run many inputs in one process. Each input therefore runs in a
// child forked from the fuzzer; the child's coverage counters are copied back
// into the parent before it ends, so the fuzzer still learns from every run.
// A child that dies from a signal, a sanitizer report or an exit status
// outside the programs' own (0, 1, 2, 255) makes the parent report a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using ProgramMain = int (*)(int argc, char **argv);

// Writes data to input_name in a private scratch directory, runs
// program_main(args) there in a child process and checks how it ended.
int brem_fuzz_run(ProgramMain program_main, const std::string &input_name,
                  const uint8_t *data, size_t size, const std::vector<std::string> &args);
