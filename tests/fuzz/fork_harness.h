// Runs one pipeline program on a fuzzer's input in a forked child process.
//
// The programs end with exit() on every error and never free their memory, so
// they cannot run many inputs in one process. Each input therefore runs in a
// child process; the child's coverage counters are copied back into the
// fuzzer before it ends, so the fuzzer still learns from every run.
//
// The children are not forked from the fuzzer itself but from a fork server,
// a copy of the fuzzer made at start-up while its memory is still small:
// forking costs in proportion to the memory of the process forked, and the
// fuzzer's grows with its corpus.
//
// A child that dies from a signal, makes a sanitizer report, takes memory
// out of proportion to its input, ends with a status outside the programs'
// own (0, 1, 2, 255), or fails without a message or with output files left
// behind makes the fuzzer report a crash and keep the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using ProgramMain = int (*)(int argc, char **argv);

// Writes data to input_name in a private scratch directory, runs
// program_main(args) there in a child process and checks how it ended. A
// failing run (status 1, 2 or 255) must have written a message, and none of
// the files named in untouched_on_failure may exist after it: a program that
// fails leaves no half-written output.
int brem_fuzz_run(ProgramMain program_main, const std::string &input_name,
                  const uint8_t *data, size_t size, const std::vector<std::string> &args,
                  const std::vector<std::string> &untouched_on_failure = {});

// Inside a child (from a program_main given to brem_fuzz_run): runs
// stage_main(args) in a process of its own, in the same directory and with
// the same output streams, adds its coverage to this process's and returns
// its wait status. Lets one input go through several programs in turn.
int brem_fuzz_run_stage(ProgramMain stage_main, const std::vector<std::string> &args);
