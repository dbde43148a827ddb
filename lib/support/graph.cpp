// Directed graphs with successor and predecessor lists.
#include "support/graph.h"

#include "support/util.h"

// A new empty graph.
G_graph G_Graph(void) {
  G_graph g = U_new<G_graph_>();
  g->nodecount = 0;
  g->mynodes = nullptr;
  g->mylast = nullptr;
  return g;
}

// A new node keyed by the graph's count, appended to the graph's node list.
G_node G_Node(G_graph g, void *info) {
  G_node n = U_new<G_node_>();
  n->mygraph = g;
  n->mykey = g->nodecount++;
  n->succs = nullptr;
  n->preds = nullptr;
  n->info = info;
  G_nodeList cell = G_NodeList(n, nullptr);
  if (g->mylast == nullptr)
    g->mynodes = cell;
  else
    g->mylast->tail = cell;
  g->mylast = cell;
  return n;
}

// The graph's node list itself.
G_nodeList G_nodes(G_graph g) { return g->mynodes; }

// One list cell.
G_nodeList G_NodeList(G_node head, G_nodeList tail) {
  G_nodeList l = U_new<G_nodeList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// Whether n is an element of list.
bool G_inNodeList(G_node n, G_nodeList list) {
  for (; list; list = list->tail)
    if (list->head == n) return true;
  return false;
}

// Adds the edge from -> to unless it is already there.
void G_addEdge(G_node from, G_node to) {
  if (G_goesTo(from, to)) return;
  to->preds = G_NodeList(from, to->preds);
  from->succs = G_NodeList(to, from->succs);
}

// list without its first cell holding n: the cells before it are copied, the
// ones after it shared. Returns list itself when n is absent.
static G_nodeList withoutNode(G_node n, G_nodeList list) {
  if (!G_inNodeList(n, list)) return list;
  G_nodeList first = nullptr;
  G_nodeList *link = &first;
  G_nodeList l = list;
  for (; l->head != n; l = l->tail) {
    *link = G_NodeList(l->head, nullptr);
    link = &(*link)->tail;
  }
  *link = l->tail;
  return first;
}

// Removes the edge from -> to; nothing happens when it is absent.
void G_rmEdge(G_node from, G_node to) {
  if (!G_goesTo(from, to)) return;
  to->preds = withoutNode(from, to->preds);
  from->succs = withoutNode(to, from->succs);
}

// n's successor list.
G_nodeList G_succ(G_node n) { return n->succs; }

// n's predecessor list.
G_nodeList G_pred(G_node n) { return n->preds; }

// Whether n is a successor of from.
bool G_goesTo(G_node from, G_node n) { return G_inNodeList(n, from->succs); }

// The number of predecessors plus the number of successors.
int G_degree(G_node n) {
  int count = 0;
  for (G_nodeList l = n->preds; l; l = l->tail) count++;
  for (G_nodeList l = n->succs; l; l = l->tail) count++;
  return count;
}

// Copies of n's successor cells followed by n's predecessor list itself.
G_nodeList G_adj(G_node n) {
  G_nodeList first = nullptr;
  G_nodeList *link = &first;
  for (G_nodeList l = n->succs; l; l = l->tail) {
    *link = G_NodeList(l->head, nullptr);
    link = &(*link)->tail;
  }
  *link = n->preds;
  return first;
}

// n's information pointer.
void *G_nodeInfo(G_node n) { return n->info; }

// One line per node with information: its info, key and successor keys.
void G_show(FILE *out, G_nodeList list, void (*showInfo)(void *info)) {
  for (; list; list = list->tail) {
    G_node n = list->head;
    if (n->info == nullptr) continue;
    if (showInfo) showInfo(n->info);
    fprintf(out, " (%d): ", n->mykey);
    for (G_nodeList s = n->succs; s; s = s->tail) fprintf(out, "%d ", s->head->mykey);
    fputs("\n", out);
  }
}

// A new node table.
G_table G_empty(void) { return TAB_empty(); }

// Binds n to value in t.
void G_enter(G_table t, G_node n, void *value) { TAB_enter(t, n, value); }

// The value bound to n in t, or null.
void *G_look(G_table t, G_node n) { return TAB_look(t, n); }
