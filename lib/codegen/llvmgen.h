// LLVM instruction selection: turns the canonical statements of one function
// into instruction records whose templates are LLVM IR text.
#pragma once

#include "codegen/assem.h"
#include "ir/vexairp.h"

// The define line of a function (absent when name is absent); records the
// function's return type for the bodies and the epilog that follow.
AS_instrList llvmprolog(const char *name, Temp_tempList args, T_type rettype);
// The instructions selected for one basic block, in order.
AS_instrList llvmbody(T_stmList stms);
// The closing label, the default return and the closing brace.
AS_instrList llvmepilog(Temp_label label);
// A fresh entry block that only branches to label.
AS_instrList llvmbodybeg(Temp_label label);
