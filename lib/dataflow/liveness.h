// Live-in and live-out sets of temporaries for every node of a flow graph.
#pragma once

#include <cstdio>
#include <span>

#include "support/graph.h"
#include "support/temp.h"

// Computes in and out for every node of the list by sweeps in list order until
// one changes nothing; counts the sweeps; returns the same list.
G_nodeList Liveness(G_nodeList nodes);
// Computes the same live sets as Liveness, as sets only, with a work list:
// the lists come out in no particular order and no sweep is counted. For
// callers that only ask which temporaries are live.
G_nodeList Liveness_sets(G_nodeList nodes);
// Computes the live-in sets of the first node and of every Label node of the
// list, the same sets as Liveness gives them (in no particular order), and
// records only those: every other node keeps no record, and the recorded
// nodes have empty out lists. No sweep is counted. Works on runs of nodes
// that follow each other with no other way in or out, so that only such runs
// take part in the iteration; for callers that only ask what is live where
// blocks begin.
G_nodeList Liveness_entrySets(G_nodeList nodes);
// The node's live-in temporaries (empty when it has no record).
Temp_tempList FG_In(G_node n);
// The node's live-out temporaries (empty when it has no record).
Temp_tempList FG_Out(G_node n);
// The node's live-out temporaries in FG_Out's order, without making a list
// (empty when it has no record); valid until liveness changes the node.
std::span<const Temp_temp> FG_OutSet(G_node n);
// The number of sweeps of every Liveness run so far.
int Liveness_iterations(void);
// Writes the sweep count and, per node, its successors, def, use, In and Out.
void Show_Liveness(FILE *out, G_nodeList nodes);

// Forgets the live sets of every node so far: their graphs are done with,
// and a driver working function by function gives their memory back.
void Liveness_forget(void);
