// The instruction XML writer: every instruction with its template, its
// temporaries (name and type) and its jump labels kept apart.
#pragma once

#include <cstdio>

#include "codegen/assem.h"

// Writes every instruction of instrs as one XML element and a line end.
void AS_print_xml(FILE *out, AS_instrList instrs, Temp_map map);
