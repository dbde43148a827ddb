// Interference graphs: one node per temporary, an edge from a temporary an
// instruction defines to every temporary live after it.
#pragma once

#include <cstdio>

#include "support/graph.h"
#include "support/temp.h"

// A new current graph built from flow nodes whose liveness is computed.
G_nodeList Create_ig(G_nodeList flowNodes);
// A new, empty current graph.
G_graph Ig_empty(void);
// The current graph.
G_graph Ig_graph(void);
// The node of t in the current graph, made when absent.
G_node Look_ig(Temp_temp t);
// Adds the edge from a's node to b's node (nodes made when absent, a's first).
void Enter_ig(Temp_temp a, Temp_temp b);
// One line per node: the temporary's name, ", ", its key and successor keys.
void Show_ig(FILE *out, G_nodeList nodes);
// Writes the source of a function that rebuilds the graph of the nodes.
void Create_ig_Code(FILE *out, G_nodeList nodes);
