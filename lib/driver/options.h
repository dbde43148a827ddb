// The command line of bremc: what one run is asked to do, how the words of
// the command line map onto it, and the usage text. Nothing here runs a
// program or touches a file; the driver acts on the result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/pipeline.h"

// One kind of --emit: the file of one stage, written on its own.
struct DRV_emitKind {
  const char *name;    // the word after --emit=
  const char *suffix;  // the stage file it writes, after the base name
  PIPE_stage stage;    // the last stage that must run to make it
  const char *what;    // what the file holds, for --help
  bool available;      // false: the kind is known but not built yet
};

// Every kind --emit knows, in the order --help lists them.
const std::vector<DRV_emitKind> &DRV_emitKinds();

// What the run produces.
enum class DRV_goal {
  executable,  // link a program (the default)
  module,      // -S: the LLVM module
  object,      // -c: an object file
  emit,        // --emit=KIND: one stage's file
  syntaxOnly,  // -fsyntax-only: the checks, and nothing written
  explore,     // --explore: the explorer page
};

// When diagnostics are coloured.
enum class DRV_color { automatic, always, never };

// The command-line settings of one run.
struct DRV_options {
  std::string input;                  // "-" is standard input
  std::optional<std::string> output;  // "-" is standard output
  DRV_goal goal = DRV_goal::executable;
  const DRV_emitKind *emit = nullptr;  // the kind, for DRV_goal::emit
  std::string optLevel = "-O2";
  bool saveTemps = false;  // keep the stage files beside the output
  bool run = false;        // build, run and exit with the program's status
  bool viaFiles = false;   // --pipeline=files: the stage programs, through files
  bool checks = false;     // --check: the program gets run-time checks (irbuild --check)
  bool verbose = false;    // -v: print each command before running it
  bool dryRun = false;     // -###: print the commands and run none
  DRV_color color = DRV_color::automatic;
  std::optional<std::string> clang;
  std::vector<std::string> linkArgs;  // -l, -L and -Wl, words, in order, for the link

  // True when the input is an object file to link rather than a source.
  bool inputIsObject() const;
};

// The outcome of reading the command line.
struct DRV_parsed {
  enum class Action { compile, help, version, error } action = Action::compile;
  DRV_options options;
  std::string error;  // for Action::error: the message, without "bremc: error: "
};

// Reads the words of the command line after the program name.
DRV_parsed DRV_parseOptions(const std::vector<std::string> &args);

// The usage text that --help prints.
std::string DRV_helpText();

// The version line that --version prints.
const char *DRV_version();

// The words of a command as one line a shell would run as the same command:
// each word that holds anything but letters, digits and -_./=:,+@% is put in
// single quotes.
std::string DRV_commandLine(const std::vector<std::string> &words);
