// Flow graphs over instruction lists. A node's use/def record is its
// instruction's own operand lists, so it needs no table of its own; only the
// set of flow graphs is kept, to tell their nodes from other graphs' nodes.
// The label table is made anew per graph.
#include "dataflow/flowgraph.h"

#include <cstring>
#include <string>
#include <vector>

#include "support/ptrmap.h"

namespace {

// What a node's instruction defines and uses.
struct UseDef {
  Temp_tempList use = nullptr;
  Temp_tempList def = nullptr;
  bool isMove = false;
};

// Every graph made by FG_AssemFlowGraph; never freed, like every record of
// the run.
U_PtrSet<G_graph> &flowGraphs() {
  static thread_local auto *graphs = new U_PtrSet<G_graph>();
  return *graphs;
}

// The use/def record of an instruction: its lists themselves, not copies.
UseDef recordOf(AS_instr instr) {
  UseDef r;
  switch (instr->kind) {
    case I_OPER:
      r.use = instr->u.OPER.src;
      r.def = instr->u.OPER.dst;
      break;
    case I_MOVE:
      r.use = instr->u.MOVE.src;
      r.def = instr->u.MOVE.dst;
      r.isMove = true;
      break;
    default:
      break;
  }
  return r;
}

// The use/def record of a node: empty for a node of another kind of graph.
UseDef recordOf(G_node n) {
  if (n == nullptr || !flowGraphs().contains(n->mygraph)) return UseDef{};
  return recordOf(static_cast<AS_instr>(G_nodeInfo(n)));
}

// Whether the instruction jumps and so has no fall-through successor.
bool hasJumps(AS_instr instr) {
  return instr->kind == I_OPER && instr->u.OPER.jumps != nullptr &&
         instr->u.OPER.jumps->labels != nullptr;
}

// The name of a temporary in the global map ("" when it has none).
const char *nameOf(Temp_temp t) {
  const char *name = Temp_look(Temp_name(), t);
  return name != nullptr ? name : "";
}

// Removes the last newline and everything after it from a stored template.
void cutAtLastNewline(char *assem) {
  if (assem == nullptr) return;
  char *nl = strrchr(assem, '\n');
  if (nl != nullptr) *nl = '\0';
}

}  // namespace

// Builds nodes in list order, then fall-through edges, then jump edges.
G_graph FG_AssemFlowGraph(AS_instrList instrs) {
  G_graph g = G_Graph();
  U_PtrMap<Temp_label, G_node> labels;
  std::vector<G_node> nodes;
  size_t count = 0;
  for (AS_instrList l = instrs; l != nullptr; l = l->tail) count += l->head != nullptr;
  flowGraphs().insert(g);
  nodes.reserve(count);
  for (AS_instrList l = instrs; l != nullptr; l = l->tail) {
    if (l->head == nullptr) continue;
    G_node n = G_Node(g, l->head);
    if (l->head->kind == I_LABEL) labels[l->head->u.LABEL.label] = n;
    nodes.push_back(n);
  }
  for (size_t i = 1; i < nodes.size(); i++) {
    AS_instr prev = static_cast<AS_instr>(G_nodeInfo(nodes[i - 1]));
    if (!hasJumps(prev)) G_addEdge(nodes[i - 1], nodes[i]);
  }
  for (G_node n : nodes) {
    AS_instr instr = static_cast<AS_instr>(G_nodeInfo(n));
    if (!hasJumps(instr)) continue;
    for (Temp_labelList j = instr->u.OPER.jumps->labels; j != nullptr; j = j->tail) {
      if (j->head == nullptr) continue;
      if (G_node *target = labels.find(j->head)) G_addEdge(n, *target);
    }
  }
  return g;
}

// Forgets every flow graph made so far.
void FG_forget(void) { flowGraphs().clear(); }

// The node's defined temporaries.
Temp_tempList FG_def(G_node n) { return recordOf(n).def; }

// The node's used temporaries.
Temp_tempList FG_use(G_node n) { return recordOf(n).use; }

// Whether the node's instruction is a Move.
bool FG_isMove(G_node n) { return recordOf(n).isMove; }

// Writes the instruction, formatted with its operand lists, right-aligned.
void FG_Showinfo(FILE *out, AS_instr instr, Temp_map map) {
  std::string text;
  switch (instr->kind) {
    case I_LABEL:
      cutAtLastNewline(instr->u.LABEL.assem);
      text = AS_format(instr->u.LABEL.assem, nullptr, nullptr, nullptr, map);
      break;
    case I_MOVE:
      cutAtLastNewline(instr->u.MOVE.assem);
      text = AS_format(instr->u.MOVE.assem, instr->u.MOVE.dst, instr->u.MOVE.src, nullptr, map);
      break;
    case I_OPER:
      cutAtLastNewline(instr->u.OPER.assem);
      text = AS_format(instr->u.OPER.assem, instr->u.OPER.dst, instr->u.OPER.src,
                       instr->u.OPER.jumps, map);
      break;
    default:
      return;
  }
  fprintf(out, "[%20s] ", text.c_str());
}

// Shows an instruction on the standard output.
void FG_show(AS_instr instr) { FG_Showinfo(stdout, instr, Temp_name()); }

// Writes one temporary's name between blanks.
void PrintTemp(FILE *out, Temp_temp t) { fprintf(out, " %s ", nameOf(t)); }

// Writes every temporary of the list, each followed by ", ".
void PrintTemps(FILE *out, Temp_tempList list) {
  for (; list != nullptr; list = list->tail) fprintf(out, "%s, ", nameOf(list->head));
}
