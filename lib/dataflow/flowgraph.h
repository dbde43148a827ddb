// Instruction-level flow graphs: one node per instruction, edges for
// fall-through and jumps, and each node's defined and used temporaries.
#pragma once

#include <cstdio>

#include "codegen/assem.h"
#include "support/graph.h"

// The flow graph of an instruction list; every call has its own label table,
// so jumps reach only labels of the same list.
G_graph FG_AssemFlowGraph(AS_instrList instrs);
// Forgets every flow graph made so far: their nodes no longer count as flow
// nodes (a driver working function by function gives their memory back).
void FG_forget(void);
// The temporaries the node's instruction defines (empty without a record).
Temp_tempList FG_def(G_node n);
// The temporaries the node's instruction uses (empty without a record).
Temp_tempList FG_use(G_node n);
// Whether the node's instruction is a Move.
bool FG_isMove(G_node n);

// Writes one instruction with its operands as "[%20s] " (Label, Move, Oper).
void FG_Showinfo(FILE *out, AS_instr instr, Temp_map map);
// FG_Showinfo to the standard output with the global temporary map.
void FG_show(AS_instr instr);
// Writes " %s " with the temporary's name.
void PrintTemp(FILE *out, Temp_temp t);
// Writes "%s, " with the name of each temporary of the list.
void PrintTemps(FILE *out, Temp_tempList list);
