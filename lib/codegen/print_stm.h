// The IR tree listing: a statement list as readable text, one statement per
// line, each expression followed by ":" and its value type.
#pragma once

#include <cstdio>

#include "ir/vexairp.h"
#include "support/textout.h"

// Writes every statement of list on its own line: depth + 1 blanks (none for
// a negative depth), the statement printed at depth, and a line end.
void printStm_StmList(FILE *out, T_stmList list, int depth);
// The same lines appended to a text buffer.
void printStm_StmList(U_Text &out, T_stmList list, int depth);
