// SSA construction and destruction over the blocks of one function.
//
// Dominator sets grow from each block alone: a block gets every label that is
// in the set of each of its predecessors, until nothing changes (so a block
// above a loop header is missing from the header's set, and more phis are
// placed than the smallest placement needs). Among the blocks reachable from
// the first one these sets are chains of a forest, kept as a parent pointer
// per block and answered with tree intervals; the blocks that cannot be
// reached keep explicit sets. Sets of labels and temporaries are vectors in
// the order the elements were entered and are walked from the most recent
// one, as walks over the hash tables of the tables module would go. Entering
// an element does not look for it first, so a block that defines a temporary
// twice holds it twice among its definitions.
#include "dataflow/ssa.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codegen/assemblock.h"
#include "dataflow/flowgraph.h"
#include "dataflow/liveness.h"
#include "support/util.h"

namespace {

const char kPhiInt[] = "%`d0 = phi i64 ";
const char kPhiFloat[] = "%`d0 = phi double ";

// The state of one conversion, replaced at the start of the next.
struct State {
  std::vector<G_node> nodes;                   // block nodes in order
  std::unordered_map<G_node, int> index;       // node -> position
  std::unordered_map<Temp_label, int> byLabel;  // label -> position (label2node)
  std::vector<std::vector<int>> preds;         // positions, predecessor-list order

  // Dominators: forest over the reachable blocks, explicit sets elsewhere.
  std::vector<char> reach;
  std::vector<int> parent;                     // -1: the block's set is itself alone
  std::vector<int> tin, tout;                  // forest intervals
  std::vector<std::vector<char>> udom;         // unreachable b: udom[b][a] = a dominates b

  std::vector<std::vector<int>> df;            // DFtable, blocks in entry order

  std::unordered_map<Temp_label, std::vector<Temp_temp>> orig;  // Origtable, entry order
  std::unordered_map<Temp_label, std::unordered_set<Temp_temp>> origSet;
  std::unordered_map<Temp_label, std::unordered_set<Temp_temp>> in;  // Intable
  std::vector<Temp_temp> defOrder;             // Deftable keys in entry order
  std::unordered_map<Temp_temp, std::vector<int>> defSets;  // Deftable sets
  std::vector<std::unordered_set<Temp_temp>> phis;          // Phitable

  std::unordered_map<Temp_temp, std::vector<Temp_temp>> varstack;  // top at the back
  std::vector<char> visited;
  std::vector<std::unordered_map<int, int>> predPos;  // block -> pred block -> k
  std::unordered_map<AS_instr, std::vector<Temp_tempList>> phiSrcCells;
};

State g;

// The block held by a block node.
AS_block blockOf(G_node n) { return static_cast<AS_block>(G_nodeInfo(n)); }

// Whether a cell ends a block's own instructions (the next block's label).
bool isLabelCell(AS_instrList c) { return c != nullptr && c->head != nullptr && c->head->kind == I_LABEL; }

// The cells of a block after its first, up to its end or the next label.
std::vector<AS_instrList> bodyCells(AS_block b) {
  std::vector<AS_instrList> cells;
  if (b == nullptr || b->instrs == nullptr) return cells;
  for (AS_instrList c = b->instrs->tail; c != nullptr && !isLabelCell(c); c = c->tail)
    cells.push_back(c);
  return cells;
}

// The last cell of a block's own instructions.
AS_instrList lastCell(AS_block b) {
  AS_instrList c = b->instrs;
  while (c->tail != nullptr && !isLabelCell(c->tail)) c = c->tail;
  return c;
}

// The source list of an Oper or Move.
Temp_tempList srcOf(AS_instr i) {
  if (i->kind == I_OPER) return i->u.OPER.src;
  if (i->kind == I_MOVE) return i->u.MOVE.src;
  return nullptr;
}

// The destination list of an Oper or Move.
Temp_tempList dstOf(AS_instr i) {
  if (i->kind == I_OPER) return i->u.OPER.dst;
  if (i->kind == I_MOVE) return i->u.MOVE.dst;
  return nullptr;
}

// Makes the position tables of a new conversion.
void reset(G_nodeList blockNodes) {
  g = State();
  for (G_nodeList l = blockNodes; l != nullptr; l = l->tail) {
    int i = static_cast<int>(g.nodes.size());
    g.nodes.push_back(l->head);
    g.index.emplace(l->head, i);
    AS_block b = blockOf(l->head);
    if (b != nullptr && b->label != nullptr) g.byLabel.emplace(b->label, i);
  }
  size_t count = g.nodes.size();
  g.preds.assign(count, {});
  for (size_t i = 0; i < count; i++)
    for (G_nodeList p = G_pred(g.nodes[i]); p != nullptr; p = p->tail) {
      auto it = g.index.find(p->head);
      g.preds[i].push_back(it != g.index.end() ? it->second : -1);
    }
}

// Whether block a dominates block b.
bool dominates(int a, int b) {
  if (a < 0 || b < 0) return false;
  if (g.reach[b]) return g.reach[a] && g.tin[a] <= g.tin[b] && g.tout[b] <= g.tout[a];
  return g.udom[b][a] != 0;
}

// The deepest block common to the chains of a and b (-1 when none), found by
// climbing from the one with the smaller post-order number.
int commonDominator(int a, int b, const std::vector<int> &post) {
  while (a != b) {
    if (post[a] < post[b]) {
      a = g.parent[a];
      if (a < 0) return -1;
    } else {
      b = g.parent[b];
      if (b < 0) return -1;
    }
  }
  return a;
}

// Successor positions of block i.
std::vector<int> succsOf(int i) {
  std::vector<int> s;
  for (G_nodeList l = G_succ(g.nodes[i]); l != nullptr; l = l->tail) {
    auto it = g.index.find(l->head);
    if (it != g.index.end()) s.push_back(it->second);
  }
  return s;
}

// The sets of the blocks that the first block does not reach, by sweeps as
// described at the top: their predecessors are unreachable blocks too.
void unreachableDominators() {
  size_t count = g.nodes.size();
  g.udom.assign(count, {});
  std::vector<int> unreachable;
  for (size_t i = 0; i < count; i++)
    if (!g.reach[i]) {
      g.udom[i].assign(count, 0);
      g.udom[i][i] = 1;
      unreachable.push_back(static_cast<int>(i));
    }
  bool changed = !unreachable.empty();
  while (changed) {
    changed = false;
    for (int n : unreachable) {
      if (n == 0 || g.preds[n].empty()) continue;
      int first = g.preds[n][0];
      if (first < 0) continue;
      for (size_t c = 0; c < count; c++) {
        if (!g.udom[first][c] || g.udom[n][c]) continue;
        bool all = true;
        for (int p : g.preds[n])
          if (p < 0 || !g.udom[p][c]) {
            all = false;
            break;
          }
        if (all) {
          g.udom[n][c] = 1;
          changed = true;
        }
      }
    }
  }
}

// The temporary's stack of names, made as (t, [t]) when absent.
std::vector<Temp_temp> &stackOf(Temp_temp t) {
  auto it = g.varstack.find(t);
  if (it == g.varstack.end()) it = g.varstack.emplace(t, std::vector<Temp_temp>{t}).first;
  return it->second;
}

// The src cells of a phi by position, made once per phi.
std::vector<Temp_tempList> &phiCells(AS_instr phi) {
  auto it = g.phiSrcCells.find(phi);
  if (it == g.phiSrcCells.end()) {
    std::vector<Temp_tempList> cells;
    for (Temp_tempList s = srcOf(phi); s != nullptr; s = s->tail) cells.push_back(s);
    it = g.phiSrcCells.emplace(phi, std::move(cells)).first;
  }
  return it->second;
}

// The position of block p in block s's predecessor list (-1 when absent).
int predPosition(int s, int p) {
  if (g.predPos.empty()) g.predPos.assign(g.nodes.size(), {});
  auto &m = g.predPos[s];
  if (m.empty())
    for (size_t k = 0; k < g.preds[s].size(); k++) m.emplace(g.preds[s][k], static_cast<int>(k));
  auto it = m.find(p);
  return it != m.end() ? it->second : -1;
}

// Links every block's own instructions to the next block's, in node order.
AS_instrList joinBlocks(G_nodeList blockNodes) {
  AS_instrList first = nullptr;
  AS_instrList prevLast = nullptr;
  for (G_nodeList l = blockNodes; l != nullptr; l = l->tail) {
    AS_block b = blockOf(l->head);
    if (b == nullptr || b->instrs == nullptr) continue;
    AS_instrList last = lastCell(b);
    if (prevLast != nullptr) prevLast->tail = b->instrs;
    if (first == nullptr) first = b->instrs;
    prevLast = last;
  }
  if (prevLast != nullptr) prevLast->tail = nullptr;
  return first;
}

// Inserts a phi for t into block y, right after its label.
void placePhi(int y, Temp_temp t) {
  AS_block b = blockOf(g.nodes[y]);
  AS_instr phi = newphiinst(g.nodes[y], t);
  b->instrs->tail = AS_InstrList(phi, b->instrs->tail);
}

// One step of phi placement: the frontier of block n, most recent first.
void IterAddphi(std::vector<int> &W, int n, Temp_temp v) {
  const std::vector<int> &frontier = g.df[n];
  for (auto it = frontier.rbegin(); it != frontier.rend(); ++it) {
    int y = *it;
    Temp_label ly = blockOf(g.nodes[y])->label;
    if (g.phis[y].count(v) != 0) continue;
    auto live = g.in.find(ly);
    if (live == g.in.end() || live->second.count(v) == 0) continue;
    placePhi(y, v);
    g.phis[y].insert(v);
    auto defs = g.origSet.find(ly);
    if (defs == g.origSet.end() || defs->second.count(v) == 0) W.push_back(y);
  }
}

// Uses up the work list of v, taking its most recent element each time.
void IterW(std::vector<int> &W, Temp_temp v) {
  while (!W.empty()) {
    int n = W.back();
    W.pop_back();
    IterAddphi(W, n, v);
  }
}

// Renames block i, then depth first its unvisited successors. Every
// temporary has a stack of the names it stands for, the temporary itself at
// the bottom; a definition pushes a fresh name (the first definition of a
// temporary never read before keeps its own name), and the block's names are
// popped again once its descendants are done.
void renameBlock(int i) {
  if (g.visited[i]) return;
  g.visited[i] = 1;
  AS_block b = blockOf(g.nodes[i]);
  std::vector<AS_instrList> cells = bodyCells(b);
  // Uses read the current names; each definition makes a fresh one.
  for (AS_instrList c : cells) {
    AS_instr instr = c->head;
    if (!isphifunc(instr))
      for (Temp_tempList s = srcOf(instr); s != nullptr; s = s->tail) s->head = stackOf(s->head).back();
    for (Temp_tempList d = dstOf(instr); d != nullptr; d = d->tail) {
      Temp_temp fresh = Temp_newtemp(d->head->type);
      auto it = g.varstack.find(d->head);
      if (it != g.varstack.end())
        it->second.push_back(fresh);
      else
        g.varstack.emplace(d->head, std::vector<Temp_temp>{d->head});
    }
  }
  // Each successor's phis read this block's names in this block's position.
  std::vector<int> succs = succsOf(i);
  for (int s : succs) {
    int k = predPosition(s, i);
    if (k < 0) continue;
    AS_block sb = blockOf(g.nodes[s]);
    for (AS_instrList c = sb->instrs->tail; c != nullptr && isphifunc(c->head); c = c->tail) {
      std::vector<Temp_tempList> &srcs = phiCells(c->head);
      if (static_cast<size_t>(k) < srcs.size()) srcs[k]->head = stackOf(srcs[k]->head).back();
    }
  }
  for (int s : succs)
    if (!g.visited[s]) renameBlock(s);
  // Last to second instruction: each definition takes its name and pops it.
  for (auto c = cells.rbegin(); c != cells.rend(); ++c)
    for (Temp_tempList d = dstOf((*c)->head); d != nullptr; d = d->tail) {
      std::vector<Temp_temp> &st = stackOf(d->head);
      Temp_temp top = st.back();
      Temp_temp original = d->head;
      d->head = top;
      if (top != original) st.pop_back();
    }
}

// Writes the name of a symbol key or element of a set table.
void showSetElement(void *key, void *) { printf("%s ", S_name(static_cast<S_symbol>(key))); }

// Writes one binding of a table of sets.
void showSetBinding(void *key, void *value) {
  printf("%s:", S_name(static_cast<S_symbol>(key)));
  if (value != nullptr) TAB_dump(static_cast<TAB_table>(value), showSetElement);
  printf("\n");
}

// Where the copies for one block go: the cell before its last instruction.
void insertBeforeLast(AS_block b, AS_instr instr) {
  if (b == nullptr || b->instrs == nullptr) return;
  if (b->instrs->tail == nullptr || isLabelCell(b->instrs->tail)) {
    b->instrs->tail = AS_InstrList(instr, b->instrs->tail);  // a block of its label alone
    return;
  }
  AS_instrList c = b->instrs;
  while (!(c->tail->tail == nullptr || isLabelCell(c->tail->tail))) c = c->tail;
  c->tail = AS_InstrList(instr, c->tail);
}

}  // namespace

// Dominator sets: the forest of the reachable blocks and the sets of the rest.
void Dominators(G_nodeList blockNodes) {
  reset(blockNodes);
  size_t count = g.nodes.size();
  g.reach.assign(count, 0);
  g.parent.assign(count, -1);
  g.tin.assign(count, 0);
  g.tout.assign(count, 0);
  if (count == 0) return;

  // Depth-first post-order of the blocks the first one reaches.
  std::vector<int> post(count, -1), order;
  std::vector<std::pair<int, size_t>> stack{{0, 0}};
  std::vector<std::vector<int>> succ(count);
  for (size_t i = 0; i < count; i++) succ[i] = succsOf(static_cast<int>(i));
  g.reach[0] = 1;
  while (!stack.empty()) {
    auto &[n, next] = stack.back();
    if (next < succ[n].size()) {
      int s = succ[n][next++];
      if (!g.reach[s]) {
        g.reach[s] = 1;
        stack.push_back({s, 0});
      }
    } else {
      post[n] = static_cast<int>(order.size());
      order.push_back(n);
      stack.pop_back();
    }
  }

  // A reachable block with an unreachable predecessor keeps itself alone:
  // the sets of the two kinds of blocks never meet.
  std::vector<char> alone(count, 0);
  for (int n : order)
    for (int p : g.preds[n])
      if (p < 0 || !g.reach[p]) alone[n] = 1;
  bool changed = true;
  while (changed) {
    changed = false;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      int n = *it;
      if (n == 0 || alone[n] || g.preds[n].empty()) continue;
      int common = g.preds[n][0];
      for (size_t k = 1; k < g.preds[n].size() && common >= 0; k++)
        common = commonDominator(common, g.preds[n][k], post);
      if (common != g.parent[n]) {
        g.parent[n] = common;
        changed = true;
      }
    }
  }

  // Intervals of the forest, for constant-time dominance questions.
  std::vector<std::vector<int>> children(count);
  for (int n : order)
    if (g.parent[n] >= 0) children[g.parent[n]].push_back(n);
  int clock = 0;
  for (size_t r = 0; r < count; r++) {
    if (!g.reach[r] || g.parent[r] >= 0) continue;
    std::vector<std::pair<int, size_t>> walk{{static_cast<int>(r), 0}};
    g.tin[r] = clock++;
    while (!walk.empty()) {
      auto &[n, next] = walk.back();
      if (next < children[n].size()) {
        int c = children[n][next++];
        g.tin[c] = clock++;
        walk.push_back({c, 0});
      } else {
        g.tout[n] = clock++;
        walk.pop_back();
      }
    }
  }
  unreachableDominators();
}

// Dominance frontiers: y joins the frontier of x when x dominates a
// predecessor of y and does not strictly dominate y. For a reachable
// predecessor the candidates are its chain up to the chain of y's parent.
void DFgenerator(G_nodeList) {
  size_t count = g.nodes.size();
  g.df.assign(count, {});
  auto add = [](int x, int y) {
    if (g.df[x].empty() || g.df[x].back() != y) g.df[x].push_back(y);
  };
  for (size_t yi = 0; yi < count; yi++) {
    int y = static_cast<int>(yi);
    for (int p : g.preds[y]) {
      if (p < 0) continue;
      if (g.reach[p]) {
        int stop = g.parent[y];
        for (int r = p; r >= 0 && !(stop >= 0 && dominates(r, stop)); r = g.parent[r]) add(r, y);
      } else {
        for (size_t x = 0; x < count; x++)
          if (g.udom[p][x] && (static_cast<int>(x) == y || !dominates(static_cast<int>(x), y)))
            add(static_cast<int>(x), y);
      }
    }
  }
  // Frontiers come out in block order: y only grows, and a y met twice for
  // the same x is the last one entered.
}

// Definitions per block and live-in sets per block label.
void Origgenerator(G_nodeList blockNodes, G_nodeList flowNodes) {
  Temp_label current = nullptr;
  for (G_nodeList l = flowNodes; l != nullptr; l = l->tail) {
    AS_instr instr = static_cast<AS_instr>(G_nodeInfo(l->head));
    if (instr != nullptr && instr->kind == I_LABEL) {
      current = instr->u.LABEL.label;
      auto &set = g.in[current];
      for (Temp_tempList t = FG_In(l->head); t != nullptr; t = t->tail) set.insert(t->head);
    } else if (current != nullptr) {
      auto &defs = g.orig[current];
      auto &set = g.origSet[current];
      for (Temp_tempList t = FG_def(l->head); t != nullptr; t = t->tail) {
        defs.push_back(t->head);
        set.insert(t->head);
      }
    }
  }
  for (G_nodeList l = blockNodes; l != nullptr; l = l->tail) {
    AS_block b = blockOf(l->head);
    if (b == nullptr || b->label == nullptr) continue;
    auto defs = g.orig.find(b->label);
    if (defs == g.orig.end()) continue;
    int i = g.index[l->head];
    for (auto t = defs->second.rbegin(); t != defs->second.rend(); ++t) {
      auto it = g.defSets.find(*t);
      if (it == g.defSets.end()) {
        it = g.defSets.emplace(*t, std::vector<int>{}).first;
        g.defOrder.push_back(*t);
      }
      it->second.push_back(i);
    }
  }
}

// The whole conversion.
void Convert2ssa(G_nodeList blockNodes, G_nodeList flowNodes, Temp_tempList defined) {
  Dominators(blockNodes);
  DFgenerator(blockNodes);
  Origgenerator(blockNodes, flowNodes);
  g.phis.assign(g.nodes.size(), {});
  for (auto t = g.defOrder.rbegin(); t != g.defOrder.rend(); ++t) IterW(g.defSets[*t], *t);
  for (Temp_tempList d = defined; d != nullptr; d = d->tail) stackOf(d->head);
  g.visited.assign(g.nodes.size(), 0);
  Renameall(blockNodes);
}

// Converts and joins the blocks.
AS_instrList AS_instrList_to_SSA(AS_instrList instrs, G_nodeList flowNodes,
                                 G_nodeList blockNodes, Temp_tempList defined) {
  if (blockNodes == nullptr) return instrs;
  Convert2ssa(blockNodes, flowNodes, defined);
  return joinBlocks(blockNodes);
}

// Whether a dominates b, by labels.
bool isDom(Temp_label a, Temp_label b) {
  auto ia = g.byLabel.find(a), ib = g.byLabel.find(b);
  if (ia == g.byLabel.end() || ib == g.byLabel.end()) return false;
  return dominates(ia->second, ib->second);
}

// Whether n's label is in the dominance frontier of x.
bool isDomF(Temp_label x, G_node n) {
  auto ix = g.byLabel.find(x);
  auto in = g.index.find(n);
  if (ix == g.byLabel.end() || in == g.index.end()) return false;
  int xi = ix->second, y = in->second;
  if (y != xi && dominates(xi, y)) return false;
  for (int p : g.preds[y])
    if (dominates(xi, p)) return true;
  return false;
}

// The frontier of x as labels, in block order.
Temp_labelList SSA_DF(Temp_label x) {
  auto ix = g.byLabel.find(x);
  if (ix == g.byLabel.end() || static_cast<size_t>(ix->second) >= g.df.size()) return nullptr;
  Temp_labelList result = nullptr;
  const std::vector<int> &f = g.df[ix->second];
  for (auto it = f.rbegin(); it != f.rend(); ++it)
    result = Temp_LabelList(blockOf(g.nodes[*it])->label, result);
  return result;
}

// Whether b is in the set bound to a.
bool checkintable(TAB_table t, void *a, void *b) {
  TAB_table set = static_cast<TAB_table>(TAB_look(t, a));
  return set != nullptr && TAB_look(set, b) != nullptr;
}

// Enters b into the set bound to a.
TAB_table Insertentry(TAB_table t, void *a, void *b) {
  TAB_table set = static_cast<TAB_table>(TAB_look(t, a));
  if (set == nullptr) {
    set = TAB_empty();
    TAB_enter(t, a, set);
  }
  TAB_enter(set, b, b);
  return set;
}

// Prints every set of the table, most recent binding first.
void showtableD(TAB_table t) { TAB_dump(t, showSetBinding); }

// Whether the template begins as a phi's does.
bool isphifunc(AS_instr instr) {
  if (instr == nullptr) return false;
  const char *assem = instr->kind == I_OPER   ? instr->u.OPER.assem
                      : instr->kind == I_MOVE ? instr->u.MOVE.assem
                                              : nullptr;
  if (assem == nullptr) return false;
  return strncmp(assem, kPhiInt, sizeof kPhiInt - 1) == 0 ||
         strncmp(assem, kPhiFloat, sizeof kPhiFloat - 1) == 0;
}

// "%`d0 = phi TYPE [%`s0,%P0],[%`s1,%P1],..." over n's predecessors.
AS_instr newphiinst(G_node n, Temp_temp v) {
  std::string text = v->type == T_float ? kPhiFloat : kPhiInt;
  Temp_tempList src = nullptr;
  int k = 0;
  for (G_nodeList p = G_pred(n); p != nullptr; p = p->tail, k++) {
    if (k > 0) text += ",";
    AS_block b = blockOf(p->head);
    text += "[%`s" + std::to_string(k) + ",%" +
            (b != nullptr && b->label != nullptr ? Temp_labelstring(b->label) : "") + "]";
    src = Temp_TempList(v, src);
  }
  return AS_Oper(String(text.c_str()), Temp_TempList(v, nullptr), src, nullptr);
}

// Renames n and its unvisited descendants, depth first.
void Renamenode(G_node n) {
  auto it = g.index.find(n);
  if (it != g.index.end()) renameBlock(it->second);
}

// Renames every block of the list that is not yet visited.
void Renameall(G_nodeList nodes) {
  for (; nodes != nullptr; nodes = nodes->tail) Renamenode(nodes->head);
}

// Copies before each predecessor's last instruction, then phis unlinked.
AS_instrList AS_instrList_rmphi(AS_instrList, G_nodeList blockNodes) {
  for (G_nodeList l = blockNodes; l != nullptr; l = l->tail) {
    AS_block b = blockOf(l->head);
    if (b == nullptr || b->instrs == nullptr) continue;
    AS_instrList prev = b->instrs;
    while (prev->tail != nullptr && !isLabelCell(prev->tail)) {
      AS_instr instr = prev->tail->head;
      if (isphifunc(instr)) {
        eliminatePhi(instr, G_pred(l->head));
        prev->tail = prev->tail->tail;
      } else {
        prev = prev->tail;
      }
    }
  }
  return joinBlocks(blockNodes);
}

// One Move per source and predecessor, before that predecessor's last
// instruction.
void eliminatePhi(AS_instr phi, G_nodeList preds) {
  Temp_tempList dst = dstOf(phi);
  if (dst == nullptr) return;
  Temp_temp d = dst->head;
  const char *assem = d->type == T_float ? "%`d0 = fadd double %`s0, 0.0" : "%`d0 = add i64 %`s0, 0";
  Temp_tempList s = srcOf(phi);
  for (G_nodeList p = preds; p != nullptr && s != nullptr; p = p->tail, s = s->tail) {
    AS_instr copy = AS_Move(String(assem), Temp_TempList(d, nullptr), Temp_TempList(s->head, nullptr));
    insertBeforeLast(blockOf(p->head), copy);
  }
}
