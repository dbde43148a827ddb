// The basic-block graph: nodes in block-list order, an edge for every jump
// label that names a block, and pruning of every block (other than the first)
// that has no predecessor, repeated until none is left.
#include "codegen/bg.h"

#include <vector>

#include "support/ptrmap.h"

namespace {

// The graph and label table of the last build.
thread_local G_graph g_graph = nullptr;
thread_local S_table g_env = nullptr;

// The stream Show_bg is writing to, for the label callback.
thread_local FILE *g_showOut = nullptr;

// Writes a block's label as the information of its node.
void showLabel(void *info) {
  AS_block b = static_cast<AS_block>(info);
  if (b != nullptr && b->label != nullptr)
    fputs(Temp_labelstring(b->label), g_showOut != nullptr ? g_showOut : stdout);
}

// The nodes with no predecessor are removed repeatedly until none is left
// (the first node is kept whatever its predecessors). Which blocks go does not
// depend on the order of removal, so the nodes are peeled with a work list;
// the surviving lists keep their order, and keys are renumbered densely in
// list order at the end, exactly as removing the nodes one by one would.
void prune(AS_blockList blocks, const U_PtrMap<AS_block, G_node> &nodeOf) {
  G_node first = *nodeOf.find(blocks->head);
  U_PtrMap<G_node, int> predCount;
  std::vector<G_node> work;
  for (G_nodeList n = G_nodes(g_graph); n != nullptr; n = n->tail) {
    int count = 0;
    for (G_nodeList p = G_pred(n->head); p != nullptr; p = p->tail) count++;
    predCount[n->head] = count;
    if (count == 0 && n->head != first) work.push_back(n->head);
  }
  if (work.empty()) return;

  U_PtrSet<G_node> removed;
  std::vector<G_node> removedNodes;
  while (!work.empty()) {
    G_node gone = work.back();
    work.pop_back();
    if (removed.insert(gone)) removedNodes.push_back(gone);
    for (G_nodeList s = G_succ(gone); s != nullptr; s = s->tail) {
      G_node next = s->head;
      if (--predCount[next] == 0 && next != first && !removed.contains(next))
        work.push_back(next);
    }
  }

  // The removed nodes lose their out-edges; every predecessor list drops the
  // removed nodes (a survivor never has a removed successor).
  for (G_node gone : removedNodes) gone->succs = nullptr;
  for (G_nodeList n = G_nodes(g_graph); n != nullptr; n = n->tail) {
    if (removed.contains(n->head)) continue;
    bool touched = false;
    for (G_nodeList p = G_pred(n->head); p != nullptr && !touched; p = p->tail)
      touched = removed.contains(p->head);
    if (!touched) continue;
    // fresh cells, so that lists sharing the old cells stay intact
    G_nodeList kept = nullptr;
    G_nodeList *link = &kept;
    for (G_nodeList p = G_pred(n->head); p != nullptr; p = p->tail) {
      if (removed.contains(p->head)) continue;
      *link = G_NodeList(p->head, nullptr);
      link = &(*link)->tail;
    }
    n->head->preds = kept;
  }

  // Unlink removed nodes from the graph and renumber the survivors.
  G_nodeList *link = &g_graph->mynodes;
  G_nodeList last = nullptr;
  int key = 0;
  while (*link != nullptr) {
    if (removed.contains((*link)->head)) {
      *link = (*link)->tail;
    } else {
      (*link)->head->mykey = key++;
      last = *link;
      link = &(*link)->tail;
    }
  }
  g_graph->mylast = last;
  g_graph->nodecount = key;

  // Unlink removed blocks from the caller's list (never the first cell).
  for (AS_blockList cell = blocks; cell->tail != nullptr;) {
    if (removed.contains(*nodeOf.find(cell->tail->head)))
      cell->tail = cell->tail->tail;
    else
      cell = cell->tail;
  }
}

}  // namespace

// Builds the graph, prunes unreachable blocks, returns the node list.
G_nodeList Create_bg(AS_blockList blocks) {
  g_graph = G_Graph();
  g_env = S_empty();
  if (blocks == nullptr) return G_nodes(g_graph);

  U_PtrMap<AS_block, G_node> nodeOf;
  U_PtrMap<Temp_label, AS_block> byLabel;
  for (AS_blockList l = blocks; l != nullptr; l = l->tail) {
    AS_block b = l->head;
    if (b->label != nullptr) {
      S_enter(g_env, b->label, b);
      byLabel[b->label] = b;
    }
    if (nodeOf.find(b) == nullptr) nodeOf[b] = G_Node(g_graph, b);
  }
  for (AS_blockList l = blocks; l != nullptr; l = l->tail) {
    G_node from = nodeOf[l->head];
    for (Temp_labelList s = l->head->succs; s != nullptr; s = s->tail) {
      AS_block *target = byLabel.find(s->head);
      if (target != nullptr) G_addEdge(from, nodeOf[*target]);
    }
  }
  prune(blocks, nodeOf);
  return G_nodes(g_graph);
}

// The graph of the last build.
G_graph Bg_graph(void) { return g_graph; }

// The label-to-block table of the last build.
S_table Bg_env(void) { return g_env; }

// One line per node: label, " (key): ", successor keys, line end.
void Show_bg(FILE *out, G_nodeList nodes) {
  g_showOut = out;
  G_show(out, nodes, showLabel);
  g_showOut = nullptr;
}
