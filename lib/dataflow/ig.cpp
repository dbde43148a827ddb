// The interference graph. Nodes are found through a map from temporary to
// node and edges through a set of pairs, so that building stays linear in the
// number of edges made; the graph records them exactly as G_addEdge would.
#include "dataflow/ig.h"

#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "dataflow/flowgraph.h"
#include "dataflow/liveness.h"

namespace {

thread_local G_graph g_ig = nullptr;
thread_local std::unordered_map<Temp_temp, G_node> g_nodeOf;
thread_local std::unordered_set<uint64_t> g_edges;  // keys from * 2^32 + to

// The current graph, made when none exists yet.
G_graph current() {
  if (g_ig == nullptr) Ig_empty();
  return g_ig;
}

// Adds the edge unless present: from at the front of to's predecessors and to
// at the front of from's successors.
void addEdge(G_node from, G_node to) {
  uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(from->mykey)) << 32) |
                 static_cast<uint32_t>(to->mykey);
  if (!g_edges.insert(key).second) return;
  to->preds = G_NodeList(from, to->preds);
  from->succs = G_NodeList(to, from->succs);
}

// The name of a temporary in the global map.
const char *nameOf(Temp_temp t) {
  const char *name = Temp_look(Temp_name(), t);
  return name != nullptr ? name : "";
}

// The stream Show_ig is writing to.
thread_local FILE *g_showOut = nullptr;

// Writes a node's temporary before its G_show line.
void showTemp(void *info) {
  fprintf(g_showOut, "%s, ", nameOf(static_cast<Temp_temp>(info)));
}

}  // namespace

// Builds the graph from the definitions and live-out sets of the flow nodes.
G_nodeList Create_ig(G_nodeList flowNodes) {
  Ig_empty();
  for (G_nodeList l = flowNodes; l != nullptr; l = l->tail) {
    G_node n = l->head;
    bool move = FG_isMove(n);
    Temp_temp moveSrc = move && FG_use(n) != nullptr ? FG_use(n)->head : nullptr;
    std::span<const Temp_temp> live = FG_OutSet(n);  // FG_Out's order, no list made
    for (Temp_tempList d = FG_def(n); d != nullptr; d = d->tail) {
      G_node dn = Look_ig(d->head);
      for (Temp_temp o : live) {
        if (move && o == moveSrc) continue;
        if (o == d->head) continue;
        addEdge(dn, Look_ig(o));
      }
    }
  }
  return G_nodes(g_ig);
}

// Replaces the current graph by an empty one.
G_graph Ig_empty(void) {
  g_ig = G_Graph();
  g_nodeOf.clear();
  g_edges.clear();
  return g_ig;
}

// The current graph.
G_graph Ig_graph(void) { return current(); }

// The node of t, made on first need.
G_node Look_ig(Temp_temp t) {
  G_graph g = current();
  auto it = g_nodeOf.find(t);
  if (it != g_nodeOf.end()) return it->second;
  G_node n = G_Node(g, t);
  g_nodeOf.emplace(t, n);
  return n;
}

// Adds the edge from a to b.
void Enter_ig(Temp_temp a, Temp_temp b) {
  G_node from = Look_ig(a);
  G_node to = Look_ig(b);
  addEdge(from, to);
}

// Writes the graph with each node's temporary as its information.
void Show_ig(FILE *out, G_nodeList nodes) {
  g_showOut = out;
  G_show(out, nodes, showTemp);
}

// Writes a function that rebuilds the graph through Ig_empty and Enter_ig.
void Create_ig_Code(FILE *out, G_nodeList nodes) {
  fputs("G_nodeList Create_ig1() {\n", out);
  for (G_nodeList l = nodes; l != nullptr; l = l->tail) {
    const char *name = nameOf(static_cast<Temp_temp>(G_nodeInfo(l->head)));
    if (atoi(name) < 100)
      fprintf(out, "\tTemp_temp t%s=F_Ri(%s);\n", name, name[0] != '\0' ? name + 1 : name);
    else
      fprintf(out, "\tTemp_temp t%s=Temp_newtemp();\n", name);
  }
  fputs("\n\tIg_empty();\n\n", out);
  for (G_nodeList l = nodes; l != nullptr; l = l->tail) {
    const char *from = nameOf(static_cast<Temp_temp>(G_nodeInfo(l->head)));
    for (G_nodeList s = G_succ(l->head); s != nullptr; s = s->tail)
      fprintf(out, "\tEnter_ig(t%s, t%s);\n", from,
              nameOf(static_cast<Temp_temp>(G_nodeInfo(s->head))));
  }
  fputs("\n\treturn G_nodes(Ig_graph());\n}\n", out);
}
