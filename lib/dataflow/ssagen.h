// The work of ssagen: from the final instructions of each function to an
// LLVM module in SSA form, with the liveness report on request.
#pragma once

#include <string>

#include "codegen/assem.h"

// The declarations of the run-time routines that begin every module.
extern const char SSAGEN_header[];

// The text a module begins with: with improve, the target lines of
// SSATARGET_header and a blank line, then SSAGEN_header and a blank line.
std::string SSAGEN_moduleStart(bool improve);

// Starts the label counter past maxLabel, the largest label number of the
// instruction file input, which holds that many functions; ends the program
// with status 255 when no room is left for their entry labels.
void SSAGEN_startLabels(long maxLabel, long functions, const std::string &input);

// Checks the instructions of function fn (ending the program with status
// 255 and one line when they are malformed), converts them to SSA form and
// appends the function to module, improved by the passes of ssaopt.h when
// improve is set; with dump, also its liveness report, interference graph
// and SSA instructions (as the conversion gives them) to report.
void SSAGEN_convertFunction(const std::string &fn, AS_instrList instrs, bool dump,
                            std::string &module, std::string &report, bool improve = true);

// The whole ssagen run for base name base; returns the exit status.
int SSAGEN_run(const std::string &base, bool dump, bool improve = true);
