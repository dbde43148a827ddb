// The basic-block graph of one function: one node per instruction block, an
// edge to every block named by its jump labels; building it drops every block
// that cannot be reached.
#pragma once

#include <cstdio>

#include "codegen/assemblock.h"
#include "support/graph.h"
#include "support/symbol.h"

// Builds the graph of blocks, removes unreachable blocks from the graph and
// from the list (in place) and returns the graph's node list.
G_nodeList Create_bg(AS_blockList blocks);
// The graph of the last build.
G_graph Bg_graph(void);
// The label-to-block table of the last build.
S_table Bg_env(void);
// Writes one line per node: the block's label, its key and its successors.
void Show_bg(FILE *out, G_nodeList nodes);
