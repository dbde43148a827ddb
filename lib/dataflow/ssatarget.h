// The target lines that begin every module ssagen writes: the data layout
// and the triple of the machine, as LLVM describes them.
#pragma once

// "target datalayout = ...", "target triple = ..." and a line end each.
extern const char SSATARGET_header[];
