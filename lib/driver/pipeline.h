// The whole pipeline in one process: srcparse, irbuild, llvmemit and ssagen
// run one after the other on data in memory, each stage starting from the
// state its own program would start from, so that the module and every
// diagnostic are those the four programs give through their files.
#pragma once

#include <functional>
#include <string>

// The stages, in order.
enum class PIPE_stage { srcparse, irbuild, llvmemit, ssagen };

// The name of a stage's program.
const char *PIPE_stageName(PIPE_stage stage);

// How one run goes.
struct PIPE_options {
  // The base name B that the stage programs would be given; messages that
  // name a stage file name it after this (B.6.ins).
  std::string baseName = "B";
  // When set, the files the stage programs would write for base name
  // savePrefix (savePrefix + ".1.src" ... ".7.ssa") are written, each stage's
  // as soon as it is done.
  std::string savePrefix;
  // Called when a stage begins, before its first step (for progress
  // reports and for telling which stage an early end came from).
  std::function<void(PIPE_stage)> onStage;
  // The last stage to run; the stages after it are left out.
  PIPE_stage lastStage = PIPE_stage::ssagen;
  // When set, is given the text of every file a stage program would write
  // (its suffix, such as ".2.ast", and its bytes), once the stage is done;
  // the texts are made in memory, with or without savePrefix.
  std::function<void(const std::string &suffix, const std::string &text)> onText;
  // When set, the module goes to onModule piece by piece, in order, each as
  // soon as it is final (the first while later functions are still being
  // converted), and PIPE_compile returns nothing. A run that ends early
  // has handed on only a part of it.
  std::function<void(const std::string &piece)> onModule;
  // When set, irbuild translates with run-time checks (irbuild --check),
  // their messages naming the program checkSource.
  bool checks = false;
  std::string checkSource;
};

// Compiles the source text and returns the LLVM module that ssagen would
// write (nothing when options.lastStage stops the run before ssagen). Diagnostics go to the standard output and error streams as the
// stage programs write them; an error ends the run through U_exit with the
// stage program's exit status, so a caller that wants to go on sets an exit
// handler. A save file that cannot be written ends the run the same way,
// with the message and status of the stage that writes it.
std::string PIPE_compile(const std::string &source, const PIPE_options &options);
