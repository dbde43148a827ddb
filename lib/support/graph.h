// Directed graphs with successor and predecessor lists.
#pragma once

#include <cstdio>

#include "support/table.h"

typedef struct G_graph_ *G_graph;
typedef struct G_node_ *G_node;
typedef struct G_nodeList_ *G_nodeList;

struct G_nodeList_ {
  G_node head;
  G_nodeList tail;
};

struct G_graph_ {
  int nodecount;
  G_nodeList mynodes;
  // The last cell of mynodes, so that G_Node appends without walking the list.
  G_nodeList mylast;
};

struct G_node_ {
  G_graph mygraph;
  int mykey;
  G_nodeList succs;
  G_nodeList preds;
  void *info;
};

G_graph G_Graph(void);
G_node G_Node(G_graph g, void *info);
G_nodeList G_nodes(G_graph g);
G_nodeList G_NodeList(G_node head, G_nodeList tail);
bool G_inNodeList(G_node n, G_nodeList list);
// Puts the new cells at the front of both lists; an edge already there is not added twice.
void G_addEdge(G_node from, G_node to);
// Removes the edge; does nothing when it is absent.
void G_rmEdge(G_node from, G_node to);
G_nodeList G_succ(G_node n);
G_nodeList G_pred(G_node n);
bool G_goesTo(G_node from, G_node n);
int G_degree(G_node n);
// The result ends in n's own predecessor cells, not copies; a neighbour joined both ways appears
// twice.
G_nodeList G_adj(G_node n);
void *G_nodeInfo(G_node n);
// Nodes with null info are skipped; showInfo may be null.
void G_show(FILE *out, G_nodeList list, void (*showInfo)(void *info));

typedef TAB_table G_table;
G_table G_empty(void);
void G_enter(G_table t, G_node n, void *value);
void *G_look(G_table t, G_node n);
