// The instruction XML writer: every instruction with its template, its
// temporaries (name and type) and its jump labels kept apart.
#pragma once

#include <cstdio>

#include "codegen/assem.h"
#include "support/textout.h"

// Writes every instruction of instrs as one XML element and a line end.
void AS_print_xml(FILE *out, AS_instrList instrs, Temp_map map);
// The same elements appended to a text buffer.
void AS_print_xml(U_Text &out, AS_instrList instrs, Temp_map map);
