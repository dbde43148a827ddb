// The syntax tree as irbuild reads it. srcparse writes B.2.ast and irbuild
// reads it back, and on the way some things change: a float constant is
// written with six decimals, a type takes the position of its declaration,
// and so on. bremc passes the tree in memory, and first puts it into the
// form the reader would give, so that both ways check and translate the
// same program and report the same positions.
#pragma once

#include "front/bremast.h"
#include "support/parallel.h"

// The tree xmlprog reads from the document printAST_Prog writes of prog
// (changing prog in place where it can). Where the reader would end the
// program on that document, this ends it the same way: the same message on
// the same stream and the same status, through U_exit.
A_prog AST_handOff(A_prog prog);
// The same with the walk spread over the workers, a class at a time; the
// position records it makes are kept in pools, which must outlive the tree.
A_prog AST_handOff(A_prog prog, U_keptPools &pools);
