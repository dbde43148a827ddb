// Static single-assignment form over instruction blocks: dominators,
// dominance frontiers, phi placement where temporaries are live at joins,
// renaming; and the way back, replacing each phi by copies in the
// predecessors.
#pragma once

#include <cstdio>

#include "codegen/assem.h"
#include "support/graph.h"
#include "support/table.h"

// Converts the blocks of blockNodes (Create_bg's nodes) to SSA form, using the
// flow nodes of the same instructions with their liveness, and returns all
// blocks joined in node order; returns instrs unchanged when there are no
// blocks. The temporaries of defined (the function's arguments) count as
// defined on entry, so that a later assignment to one gets a fresh name.
AS_instrList AS_instrList_to_SSA(AS_instrList instrs, G_nodeList flowNodes,
                                 G_nodeList blockNodes, Temp_tempList defined = nullptr);
// The whole conversion; the blocks' instruction lists change in place.
void Convert2ssa(G_nodeList blockNodes, G_nodeList flowNodes, Temp_tempList defined = nullptr);

// The analysis steps of a conversion, in the order Convert2ssa runs them.
void Dominators(G_nodeList blockNodes);
void DFgenerator(G_nodeList blockNodes);
void Origgenerator(G_nodeList blockNodes, G_nodeList flowNodes);

// Whether the block labelled a dominates the block labelled b (last analysis).
bool isDom(Temp_label a, Temp_label b);
// Whether the label of block node n is in the dominance frontier of x.
bool isDomF(Temp_label x, G_node n);
// The dominance frontier of the block labelled x, in block order.
Temp_labelList SSA_DF(Temp_label x);

// Whether b is in the set (a table of b to b) that table t binds to a.
bool checkintable(TAB_table t, void *a, void *b);
// Puts b into the set bound to a in t, making the set first; returns the set.
TAB_table Insertentry(TAB_table t, void *a, void *b);
// Prints a table of label sets: "%s:" per key, "%s " per element, a line end.
void showtableD(TAB_table t);

// The phi instruction for v at block node n: one source per predecessor.
AS_instr newphiinst(G_node n, Temp_temp v);
// Whether the instruction is a phi (by its template's beginning).
bool isphifunc(AS_instr instr);

// Renames block n and, depth first, its unvisited successors.
void Renamenode(G_node n);
// Renames every unvisited block of the list, each as a starting point.
void Renameall(G_nodeList nodes);

// Removes every phi, putting one copy per predecessor before that block's
// last instruction, and returns all blocks joined in node order.
AS_instrList AS_instrList_rmphi(AS_instrList instrs, G_nodeList blockNodes);
// Inserts the copies for one phi into the blocks of its predecessors.
void eliminatePhi(AS_instr phi, G_nodeList preds);
