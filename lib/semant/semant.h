// Semantic analysis: checks a whole brem program against the declaration and
// type rules and translates it into VexaIR+ function declarations.
#pragma once

#include <cstdio>

#include "front/bremast.h"
#include "ir/vexairp.h"

// Checks and translates the program. Errors are reported on out as
// "(line:%d col:%d) %s\n" and end the process with status 1. arch_size is the
// size in bytes of one object slot and array element (irbuild passes 8).
// Returns the function list: "main" first, then each class's methods C$m in
// declaration order.
T_funcDeclList transA_Prog(FILE *out, A_prog prog, int arch_size);
