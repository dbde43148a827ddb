// Improvements of a function in SSA form before it is written to B.7.ssa,
// so that LLVM can optimise the module as well as one written by hand. Each
// pass keeps every result: integer arithmetic still wraps, float arithmetic
// stays strict, and no call, load, store or division moves or disappears.
//
// The passes read instruction templates. A template they do not recognise
// is left as it is: its temporaries may be renamed (a name for a name of the
// same value), but nothing else about it changes.
#pragma once

#include "codegen/assem.h"

// A float copy made by a Move ("%`d0 = fadd double %`s0, 0.0", which turns
// -0.0 into +0.0) becomes the exact copy "%`d0 = fadd double %`s0, -0.0".
void SSAOPT_exactCopies(AS_instrList code);

// Propagates copies and constants into their uses: the uses of an integer
// copy ("add i64 %x, 0") or an exact float copy ("fadd double %x, -0.0")
// read x instead, the uses of a constant ("add i64 5, 0", "fadd double 1.5,
// 0.0") read the literal where the template has a value there, and a phi
// whose inputs are all one value (or the phi itself) stands for that value.
// The definitions are left for SSAOPT_removeDead.
void SSAOPT_propagate(AS_instrList code);

// Removes the definitions of values nothing uses that have no effect:
// copies, constants, arithmetic other than division, comparisons,
// conversions and phis, also when they only use each other.
AS_instrList SSAOPT_removeDead(AS_instrList code);

// An integer sum used only as an address ("%a = add i64 %base, %off" read by
// "inttoptr i64 %a to i64*" alone) becomes a pointer: "%a = inttoptr i64
// %base to ptr", and each of its inttoptr uses "getelementptr i8, ptr %a,
// i64 %off", which the loads and stores then take.
void SSAOPT_addresses(AS_instrList code);

// All of the above in order; returns the improved list.
AS_instrList SSAOPT_improve(AS_instrList code);

// The define line of a function with internal linkage, unless it is main's
// (or not a define line): only main is called from outside the module.
AS_instr SSAOPT_linkage(AS_instr define);
