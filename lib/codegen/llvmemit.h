// The work of llvmemit: reading a VexaIR+ program, taking each function
// through canonicalisation, instruction selection and the block graph, and
// writing the listings of every stage. bremc calls the same steps in memory.
#pragma once

#include <cstdio>
#include <string>

#include "codegen/assem.h"
#include "ir/vexairp.h"

// The three streams a function's listings go to: B.4.stm, B.5.ins, B.6.ins.
struct EMIT_listings {
  FILE *stm, *ins, *xml;
};

// Reads the function list of the IR file at path; ends the program with
// status -1 (after a message) when the file holds none or ends early.
T_funcDeclList EMIT_readProgram(const std::string &path);

// Takes one function through code generation and returns its final
// instructions (define line, blocks, epilog). With listings, each stage is
// written to its stream as llvmemit writes it.
AS_instrList EMIT_function(T_funcDecl fd, const EMIT_listings *listings);

// The header and trailer of B.6.ins around the functions' elements.
extern const char EMIT_xmlHeader[];
extern const char EMIT_xmlTrailer[];

// The whole llvmemit run for base name base; returns the exit status.
int EMIT_run(const std::string &base);
