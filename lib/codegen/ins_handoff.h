// The final instructions as ssagen reads them. llvmemit writes each
// function's instructions to B.6.ins as it makes them, and ssagen, in a
// process of its own, reads them back one function at a time: every
// temporary is made anew by number with the type written at its use, and
// so on. bremc passes the instructions in memory: it captures each function
// when llvmemit would write it, and releases it when ssagen would read it.
#pragma once

#include "codegen/assem.h"

// What B.6.ins holds of one function.
struct INS_function;

// Captures what AS_print_xml writes of the function's final instructions
// (with the temporaries' types as they are now), for the function named
// name.
INS_function *INS_capture(const char *name, AS_instrList instrs);

// The function's name, as ssagen reads it from the element's attribute.
const char *INS_name(const INS_function *f);

// The number of a label such as C12 (any first character, then decimal
// digits, saturating), or -1: the rule of ssagen's document check.
long INS_labelNumber(const char *text);

// The largest label number that ssagen's document check finds in the
// function's element (labels of Label instructions and of jump lists whose
// text is a letter and decimal digits), or -1 when there is none.
long INS_maxLabel(const INS_function *f);

// Renumbers a function captured on a worker thread that made its fresh
// temporaries from number freshFrom on and named its fresh labels as
// relocatable (Temp_beginRelocatableLabels): each temporary numbered
// freshFrom or more moves by tempShift, and each relocatable label name
// (in label texts and templates) takes its number from firstLabel, of
// labels in all. False when a name is not one such (nothing then holds).
bool INS_relocate(INS_function *f, int32_t freshFrom, int64_t tempShift, int64_t firstLabel, int64_t labels);

// Whether the byte c (not NUL) occurs in the text of the function's
// element: its name, templates or label texts.
bool INS_holdsByte(const INS_function *f, char c);

// The instructions insxml2func reads from the function's element, made
// with the temporaries and labels of the current state, exactly as ssagen
// makes them when it reads that element at this point of its run. Where
// the reader would refuse the element, this ends the run the same way.
AS_instrList INS_release(INS_function *f);

// Gives back the templates of a released function, once the instructions
// made from it are no longer used (their templates point into it).
void INS_free(INS_function *f);
