// SSA construction and destruction over the blocks of one function.
//
// Dominator sets grow from each block alone: a block gets every label that is
// in the set of each of its predecessors, until nothing changes (so a block
// above a loop header is missing from the header's set, and more phis are
// placed than the smallest placement needs). These sets are chains: blocks
// that are in each other's sets form a cluster (this happens only in loops the
// first block cannot reach), and a block's set is its cluster with the
// clusters above it in a forest. The forest is kept as parent pointers and
// answered with tree intervals. Sets of labels and temporaries are vectors in
// the order the elements were entered and are walked from the most recent
// one, as walks over the hash tables of the tables module would go. Entering
// an element does not look for it first, so a block that defines a temporary
// twice holds it twice among its definitions.
#include "dataflow/ssa.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "codegen/assemblock.h"
#include "dataflow/flowgraph.h"
#include "dataflow/liveness.h"
#include "support/ptrmap.h"
#include "support/util.h"

namespace {

const char kPhiInt[] = "%`d0 = phi i64 ";
const char kPhiFloat[] = "%`d0 = phi double ";

// Integers grouped by key, each group in the order its pairs were given.
struct Groups {
  std::vector<int> start, items;

  // Groups the (key, item) pairs, keys below count.
  void build(const std::vector<std::pair<int, int>> &pairs, size_t count) {
    start.assign(count + 1, 0);
    for (const auto &[key, item] : pairs) start[key + 1]++;
    for (size_t k = 0; k < count; k++) start[k + 1] += start[k];
    items.assign(pairs.size(), 0);
    std::vector<int> next(start.begin(), start.end() - 1);
    for (const auto &[key, item] : pairs) items[next[key]++] = item;
  }
  const int *begin(int key) const { return items.data() + start[key]; }
  const int *end(int key) const { return items.data() + start[key + 1]; }
};

// The state of one conversion, replaced at the start of the next.
struct State {
  std::vector<G_node> nodes;                   // block nodes in order
  U_PtrMap<G_node, int> index;                 // node -> position
  U_PtrMap<Temp_label, int> byLabel;           // label -> position (label2node)
  std::vector<std::vector<int>> preds;         // positions, predecessor-list order

  // Dominators: a forest of clusters of blocks.
  std::vector<char> reach;                     // reached from the first block
  std::vector<int> parent;                     // reachable blocks: -1 when alone
  std::vector<int> cluster;                    // block -> its cluster
  std::vector<int> clusterParent, clusterDepth;  // -1: a root
  std::vector<std::vector<int>> members;       // cluster -> its blocks
  std::vector<int> tin, tout;                  // cluster intervals

  std::vector<std::vector<int>> df;            // DFtable, blocks in entry order

  // The definitions and live-in temporaries of each label (Origtable and
  // Intable) and the blocks that define each temporary (Deftable), as flat
  // groups: labels and temporaries get dense numbers as they are met.
  U_PtrMap<Temp_label, int> labelSlot;
  std::vector<int> blockSlot;                  // block -> its label's slot, or -1
  U_PtrMap<Temp_temp, int> tempId;
  std::vector<Temp_temp> defOrder;             // Deftable keys in entry order
  Groups defBlocks;                            // defOrder position -> blocks
  Groups liveSlots, defSlots;                  // temporary id -> label slots
  // Phi placement for one temporary at a time: a slot or block is marked
  // when its mark equals the stamp of the temporary in progress.
  std::vector<unsigned> liveMark, defMark, phiMark;
  unsigned stamp = 0;

  // Every temporary's stack of names: the index of its top entry; entries
  // are kept in one list and link to the entry below (-1 at the bottom).
  struct Name {
    Temp_temp temp;
    int below;
  };
  U_PtrMap<Temp_temp, int> varstack;
  std::vector<Name> names;
  std::vector<char> visited;
  std::vector<std::vector<int>> succ;          // positions, successor-list order
  std::vector<AS_instrList> cellStack;         // the cells of the blocks being renamed
  std::vector<std::unordered_map<int, int>> predPos;  // block -> pred block -> k, long lists
  U_PtrMap<AS_instr, int> phiSrcAt;            // phi -> its first src cell in phiSrcCells
  std::vector<Temp_tempList> phiSrcCells;
};

// This thread's state, made on first use and never destroyed: the process
// ends without taking the last conversion apart. (A pointer, so that using
// it costs no call to make the thread's variables.)
thread_local State *threadState = nullptr;
inline State &g() {
  if (threadState == nullptr) threadState = new State();
  return *threadState;
}

// The block held by a block node.
AS_block blockOf(G_node n) { return static_cast<AS_block>(G_nodeInfo(n)); }

// Whether a cell ends a block's own instructions (the next block's label).
bool isLabelCell(AS_instrList c) { return c != nullptr && c->head != nullptr && c->head->kind == I_LABEL; }

// Pushes the cells of a block after its first, up to its end or the next
// label, onto the cell stack.
void pushBodyCells(AS_block b) {
  if (b == nullptr || b->instrs == nullptr) return;
  for (AS_instrList c = b->instrs->tail; c != nullptr && !isLabelCell(c); c = c->tail)
    g().cellStack.push_back(c);
}

// The last cell of a block's own instructions.
AS_instrList lastCell(AS_block b) {
  AS_instrList c = b->instrs;
  while (c->tail != nullptr && !isLabelCell(c->tail)) c = c->tail;
  return c;
}

// Makes the position tables of a new conversion.
void reset(G_nodeList blockNodes) {
  g() = State();
  for (G_nodeList l = blockNodes; l != nullptr; l = l->tail) {
    int i = static_cast<int>(g().nodes.size());
    g().nodes.push_back(l->head);
    g().index.emplace(l->head, i);
    AS_block b = blockOf(l->head);
    if (b != nullptr && b->label != nullptr) g().byLabel.emplace(b->label, i);
  }
  size_t count = g().nodes.size();
  g().preds.assign(count, {});
  for (size_t i = 0; i < count; i++)
    for (G_nodeList p = G_pred(g().nodes[i]); p != nullptr; p = p->tail) {
      int *at = g().index.find(p->head);
      g().preds[i].push_back(at != nullptr ? *at : -1);
    }
}

// Whether cluster a is cluster b or above it.
bool clusterAbove(int a, int b) { return g().tin[a] <= g().tin[b] && g().tout[b] <= g().tout[a]; }

// Whether block a dominates block b.
bool dominates(int a, int b) {
  if (a < 0 || b < 0) return false;
  return clusterAbove(g().cluster[a], g().cluster[b]);
}

// The deepest block common to the chains of a and b (-1 when none), found by
// climbing from the one with the smaller post-order number.
int commonDominator(int a, int b, const std::vector<int> &post) {
  while (a != b) {
    if (post[a] < post[b]) {
      a = g().parent[a];
      if (a < 0) return -1;
    } else {
      b = g().parent[b];
      if (b < 0) return -1;
    }
  }
  return a;
}

// Successor positions of block i.
const std::vector<int> &succsOf(int i) {
  if (g().succ.size() != g().nodes.size()) {
    g().succ.assign(g().nodes.size(), {});
    for (size_t n = 0; n < g().nodes.size(); n++)
      for (G_nodeList l = G_succ(g().nodes[n]); l != nullptr; l = l->tail)
        if (int *at = g().index.find(l->head)) g().succ[n].push_back(*at);
  }
  return g().succ[i];
}

// A new cluster of the given blocks under parent (-1: a root).
int newCluster(std::vector<int> blocks, int parent) {
  int c = static_cast<int>(g().members.size());
  for (int b : blocks) g().cluster[b] = c;
  g().members.push_back(std::move(blocks));
  g().clusterParent.push_back(parent);
  g().clusterDepth.push_back(parent >= 0 ? g().clusterDepth[parent] + 1 : 0);
  return c;
}

// The deepest cluster above or equal to both (-1 when they share none).
int commonCluster(int a, int b) {
  while (a >= 0 && b >= 0 && a != b) {
    if (g().clusterDepth[a] >= g().clusterDepth[b])
      a = g().clusterParent[a];
    else
      b = g().clusterParent[b];
  }
  return a >= 0 && b >= 0 ? a : -1;
}

// The strongly connected parts of the blocks the first block does not reach,
// sources first (Tarjan's algorithm, without recursion).
std::vector<std::vector<int>> unreachableParts(const std::vector<std::vector<int>> &succ) {
  size_t count = g().nodes.size();
  std::vector<int> index(count, -1), low(count, 0);
  std::vector<char> onStack(count, 0);
  std::vector<int> stack;
  std::vector<std::vector<int>> parts;
  int clock = 0;
  for (size_t root = 0; root < count; root++) {
    if (g().reach[root] || index[root] >= 0) continue;
    std::vector<std::pair<int, size_t>> walk{{static_cast<int>(root), 0}};
    index[root] = low[root] = clock++;
    stack.push_back(static_cast<int>(root));
    onStack[root] = 1;
    while (!walk.empty()) {
      auto &[n, next] = walk.back();
      if (next < succ[n].size()) {
        int s = succ[n][next++];
        if (g().reach[s]) continue;
        if (index[s] < 0) {
          index[s] = low[s] = clock++;
          stack.push_back(s);
          onStack[s] = 1;
          walk.push_back({s, 0});
        } else if (onStack[s]) {
          low[n] = std::min(low[n], index[s]);
        }
      } else {
        int done = n;
        walk.pop_back();
        if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
        if (low[done] == index[done]) {
          std::vector<int> part;
          int m;
          do {
            m = stack.back();
            stack.pop_back();
            onStack[m] = 0;
            part.push_back(m);
          } while (m != done);
          parts.push_back(std::move(part));
        }
      }
    }
  }
  std::reverse(parts.begin(), parts.end());
  return parts;
}

// The clusters of the blocks the first block does not reach. Their
// predecessors are unreachable too. A block on no cycle gets the common
// cluster of its predecessors as parent. In a part with a cycle a backward
// walk can stay forever, so its sets hold blocks of the part alone; they are
// found by the sweeps themselves, restricted to the part, and blocks with
// equal sets form one cluster.
void unreachableDominators(const std::vector<std::vector<int>> &succ) {
  std::vector<int> partOf(g().nodes.size(), -1);
  std::vector<std::vector<int>> parts = unreachableParts(succ);
  for (size_t k = 0; k < parts.size(); k++)
    for (int n : parts[k]) partOf[n] = static_cast<int>(k);
  for (size_t k = 0; k < parts.size(); k++) {
    std::vector<int> &part = parts[k];
    int n0 = part[0];
    bool selfLoop = false;
    for (int p : g().preds[n0]) selfLoop = selfLoop || p == n0;
    if (part.size() == 1 && !selfLoop) {
      int common = -2;
      for (int p : g().preds[n0]) {
        int c = p >= 0 ? g().cluster[p] : -1;
        common = common == -2 ? c : commonCluster(common, c);
      }
      newCluster({n0}, common < 0 ? -1 : common);
      continue;
    }
    std::sort(part.begin(), part.end());
    size_t size = part.size();
    std::unordered_map<int, size_t> at;
    for (size_t i = 0; i < size; i++) at.emplace(part[i], i);
    std::vector<std::vector<char>> set(size, std::vector<char>(size, 0));
    std::vector<char> alone(size, 0);
    for (size_t i = 0; i < size; i++) {
      set[i][i] = 1;
      for (int p : g().preds[part[i]])
        if (p < 0 || partOf[p] != static_cast<int>(k)) alone[i] = 1;
    }
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t i = 0; i < size; i++) {
        if (alone[i]) continue;
        const std::vector<int> &preds = g().preds[part[i]];
        size_t first = at[preds[0]];
        for (size_t c = 0; c < size; c++) {
          if (!set[first][c] || set[i][c]) continue;
          bool all = true;
          for (int p : preds) all = all && set[at[p]][c];
          if (all) {
            set[i][c] = 1;
            changed = true;
          }
        }
      }
    }
    // Equal sets make a cluster; a cluster's parent is the cluster of the
    // member of its set outside it that has the largest set.
    std::vector<size_t> sizes(size, 0);
    for (size_t i = 0; i < size; i++)
      for (char c : set[i]) sizes[i] += c != 0;
    std::vector<size_t> order(size);
    for (size_t i = 0; i < size; i++) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] < sizes[b]; });
    std::unordered_map<std::string, std::vector<size_t>> bySet;
    for (size_t i = 0; i < size; i++) bySet[std::string(set[i].begin(), set[i].end())].push_back(i);
    std::vector<int> clusterOfMember(size, -1);
    for (size_t i : order) {
      if (clusterOfMember[i] >= 0) continue;
      const std::vector<size_t> &same = bySet[std::string(set[i].begin(), set[i].end())];
      int parent = -1;
      size_t best = 0;
      for (size_t j = 0; j < size; j++)
        if (set[i][j] && sizes[j] < sizes[i] && sizes[j] >= best) {
          best = sizes[j];
          parent = clusterOfMember[j];
        }
      std::vector<int> blocks;
      for (size_t j : same) blocks.push_back(part[j]);
      int c = newCluster(blocks, parent);
      for (size_t j : same) clusterOfMember[j] = c;
    }
  }
}

// The index of the top of the temporary's stack of names, made as (t, [t])
// when absent.
int stackOf(Temp_temp t) {
  auto [top, entered] = g().varstack.emplace(t, static_cast<int>(g().names.size()));
  if (entered) g().names.push_back({t, -1});
  return *top;
}

// The name on top of the temporary's stack.
Temp_temp currentName(Temp_temp t) { return g().names[stackOf(t)].temp; }

// The k-th src cell of a phi (null when it has fewer), its cells listed once
// per phi.
Temp_tempList phiCell(AS_instr phi, int k) {
  auto [at, entered] = g().phiSrcAt.emplace(phi, static_cast<int>(g().phiSrcCells.size()));
  if (entered) {
    for (Temp_tempList s = AS_srcOf(phi); s != nullptr; s = s->tail) g().phiSrcCells.push_back(s);
    g().phiSrcCells.push_back(nullptr);  // ends the phi's cells
  }
  for (int j = *at; g().phiSrcCells[j] != nullptr; j++, k--)
    if (k == 0) return g().phiSrcCells[j];
  return nullptr;
}

// The position of block p in block s's predecessor list (-1 when absent).
int predPosition(int s, int p) {
  const std::vector<int> &preds = g().preds[s];
  if (preds.size() <= 16) {  // a short list is searched, a long one is indexed
    for (size_t k = 0; k < preds.size(); k++)
      if (preds[k] == p) return static_cast<int>(k);
    return -1;
  }
  if (g().predPos.empty()) g().predPos.assign(g().nodes.size(), {});
  auto &m = g().predPos[s];
  if (m.empty())
    for (size_t k = 0; k < g().preds[s].size(); k++) m.emplace(g().preds[s][k], static_cast<int>(k));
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
  AS_block b = blockOf(g().nodes[y]);
  AS_instr phi = newphiinst(g().nodes[y], t);
  b->instrs->tail = AS_InstrList(phi, b->instrs->tail);
}

// One step of phi placement: the frontier of block n, most recent first.
void IterAddphi(std::vector<int> &W, int n, Temp_temp v) {
  const std::vector<int> &frontier = g().df[n];
  for (auto it = frontier.rbegin(); it != frontier.rend(); ++it) {
    int y = *it;
    if (g().phiMark[y] == g().stamp) continue;
    int slot = g().blockSlot[y];
    if (slot < 0 || g().liveMark[slot] != g().stamp) continue;
    placePhi(y, v);
    g().phiMark[y] = g().stamp;
    if (g().defMark[slot] != g().stamp) W.push_back(y);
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
  if (g().visited[i]) return;
  g().visited[i] = 1;
  AS_block b = blockOf(g().nodes[i]);
  // The block's cells sit on the cell stack from first to end while its
  // descendants push and pop theirs above them.
  size_t first = g().cellStack.size();
  pushBodyCells(b);
  size_t end = g().cellStack.size();
  // Uses read the current names; each definition makes a fresh one.
  for (size_t at = first; at < end; at++) {
    AS_instr instr = g().cellStack[at]->head;
    if (!isphifunc(instr))
      for (Temp_tempList s = AS_srcOf(instr); s != nullptr; s = s->tail) s->head = currentName(s->head);
    for (Temp_tempList d = AS_dstOf(instr); d != nullptr; d = d->tail) {
      // Every definition takes a number; only a fresh name that is used
      // needs its record.
      auto [top, entered] = g().varstack.emplace(d->head, static_cast<int>(g().names.size()));
      if (entered) {
        Temp_skiptemp(d->head->type);
        g().names.push_back({d->head, -1});
      } else {
        Temp_temp fresh = Temp_newtemp(d->head->type);
        g().names.push_back({fresh, *top});
        *top = static_cast<int>(g().names.size()) - 1;
      }
    }
  }
  // Each successor's phis read this block's names in this block's position.
  const std::vector<int> &succs = succsOf(i);
  for (int s : succs) {
    int k = predPosition(s, i);
    if (k < 0) continue;
    AS_block sb = blockOf(g().nodes[s]);
    for (AS_instrList c = sb->instrs->tail; c != nullptr && isphifunc(c->head); c = c->tail)
      if (Temp_tempList cell = phiCell(c->head, k)) cell->head = currentName(cell->head);
  }
  for (int s : succs)
    if (!g().visited[s]) renameBlock(s);
  // Last to second instruction: each definition takes its name and pops it.
  for (size_t at = end; at-- > first;)
    for (Temp_tempList d = AS_dstOf(g().cellStack[at]->head); d != nullptr; d = d->tail) {
      int top = stackOf(d->head);
      Temp_temp original = d->head;
      d->head = g().names[top].temp;
      if (d->head != original) *g().varstack.find(original) = g().names[top].below;
    }
  g().cellStack.resize(first);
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

// Dominator sets as a forest of clusters: the reachable blocks first, each a
// cluster of its own, then the blocks the first block does not reach.
void Dominators(G_nodeList blockNodes) {
  reset(blockNodes);
  size_t count = g().nodes.size();
  g().reach.assign(count, 0);
  g().parent.assign(count, -1);
  g().cluster.assign(count, -1);
  if (count == 0) return;

  // Depth-first post-order of the blocks the first one reaches.
  std::vector<int> post(count, -1), order;
  std::vector<std::pair<int, size_t>> stack{{0, 0}};
  succsOf(0);  // makes every block's successor list
  const std::vector<std::vector<int>> &succ = g().succ;
  g().reach[0] = 1;
  while (!stack.empty()) {
    auto &[n, next] = stack.back();
    if (next < succ[n].size()) {
      int s = succ[n][next++];
      if (!g().reach[s]) {
        g().reach[s] = 1;
        stack.push_back({s, 0});
      }
    } else {
      post[n] = static_cast<int>(order.size());
      order.push_back(n);
      stack.pop_back();
    }
  }

  // A reachable block with an unreachable predecessor keeps itself alone:
  // the sets of the two kinds of blocks never meet. The others get the
  // deepest block common to their predecessors' chains, repeated until
  // nothing changes; a parent is always a true dominator, so it lies above
  // its child in the depth-first tree and the climb by post-order works.
  std::vector<char> alone(count, 0);
  for (int n : order)
    for (int p : g().preds[n])
      if (p < 0 || !g().reach[p]) alone[n] = 1;
  bool changed = true;
  while (changed) {
    changed = false;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      int n = *it;
      if (n == 0 || alone[n] || g().preds[n].empty()) continue;
      int common = g().preds[n][0];
      for (size_t k = 1; k < g().preds[n].size() && common >= 0; k++)
        common = commonDominator(common, g().preds[n][k], post);
      if (common != g().parent[n]) {
        g().parent[n] = common;
        changed = true;
      }
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it)  // parents first
    newCluster({*it}, g().parent[*it] >= 0 ? g().cluster[g().parent[*it]] : -1);
  unreachableDominators(succ);

  // Intervals of the cluster forest, for constant-time questions.
  size_t clusters = g().members.size();
  std::vector<std::vector<int>> children(clusters);
  for (size_t c = 0; c < clusters; c++)
    if (g().clusterParent[c] >= 0) children[g().clusterParent[c]].push_back(static_cast<int>(c));
  g().tin.assign(clusters, 0);
  g().tout.assign(clusters, 0);
  int clock = 0;
  for (size_t r = 0; r < clusters; r++) {
    if (g().clusterParent[r] >= 0) continue;
    std::vector<std::pair<int, size_t>> walk{{static_cast<int>(r), 0}};
    g().tin[r] = clock++;
    while (!walk.empty()) {
      auto &[c, next] = walk.back();
      if (next < children[c].size()) {
        int child = children[c][next++];
        g().tin[child] = clock++;
        walk.push_back({child, 0});
      } else {
        g().tout[c] = clock++;
        walk.pop_back();
      }
    }
  }
}

// Dominance frontiers: y joins the frontier of x when x dominates a
// predecessor p of y and does not strictly dominate y. The candidates are the
// clusters from p's upwards, up to the first that is y's own or above it (of
// y's own cluster only y itself qualifies).
void DFgenerator(G_nodeList) {
  size_t count = g().nodes.size();
  g().df.assign(count, {});
  auto add = [](int x, int y) {
    if (g().df[x].empty() || g().df[x].back() != y) g().df[x].push_back(y);
  };
  for (size_t yi = 0; yi < count; yi++) {
    int y = static_cast<int>(yi);
    int cy = g().cluster[y];
    for (int p : g().preds[y]) {
      if (p < 0) continue;
      for (int c = g().cluster[p]; c >= 0; c = g().clusterParent[c]) {
        if (clusterAbove(c, cy)) {
          if (c == cy) add(y, y);
          break;
        }
        for (int x : g().members[c]) add(x, y);
      }
    }
  }
  // Frontiers come out in block order: y only grows, and a y met twice for
  // the same x is the last one entered.
}

// Definitions per block and live-in sets per block label.
void Origgenerator(G_nodeList blockNodes, G_nodeList flowNodes) {
  auto slotOf = [](Temp_label l) {
    return *g().labelSlot.emplace(l, static_cast<int>(g().labelSlot.size())).first;
  };
  auto idOf = [](Temp_temp t) { return *g().tempId.emplace(t, static_cast<int>(g().tempId.size())).first; };
  // (slot, temporary id) in flow order; a label without a name takes no
  // definitions.
  std::vector<std::pair<int, int>> live, defs;
  int current = -1;
  for (G_nodeList l = flowNodes; l != nullptr; l = l->tail) {
    AS_instr instr = static_cast<AS_instr>(G_nodeInfo(l->head));
    if (instr != nullptr && instr->kind == I_LABEL) {
      int slot = slotOf(instr->u.LABEL.label);
      current = instr->u.LABEL.label != nullptr ? slot : -1;
      for (Temp_tempList t = FG_In(l->head); t != nullptr; t = t->tail) live.push_back({slot, idOf(t->head)});
    } else if (current >= 0) {
      for (Temp_tempList t = FG_def(l->head); t != nullptr; t = t->tail) defs.push_back({current, idOf(t->head)});
    }
  }
  size_t slots = g().labelSlot.size(), temps = g().tempId.size();
  std::vector<Temp_temp> tempOf(temps);
  auto remember = [&tempOf](Temp_tempList l) {
    for (; l != nullptr; l = l->tail) tempOf[*g().tempId.find(l->head)] = l->head;
  };
  for (G_nodeList l = flowNodes; l != nullptr; l = l->tail) {
    remember(FG_In(l->head));
    remember(FG_def(l->head));
  }
  Groups origBySlot;  // slot -> temporary ids, in entry order
  origBySlot.build(defs, slots);
  std::vector<std::pair<int, int>> byTemp;
  for (const auto &[slot, id] : live) byTemp.push_back({id, slot});
  g().liveSlots.build(byTemp, temps);
  byTemp.clear();
  for (const auto &[slot, id] : defs) byTemp.push_back({id, slot});
  g().defSlots.build(byTemp, temps);

  // Each labelled block's definitions, from the last one, enter the
  // temporary's group of defining blocks.
  g().blockSlot.assign(g().nodes.size(), -1);
  std::vector<int> defAt(temps, -1);  // id -> position in defOrder
  std::vector<std::pair<int, int>> defBlocks;
  int i = 0;
  for (G_nodeList l = blockNodes; l != nullptr; l = l->tail, i++) {
    AS_block b = blockOf(l->head);
    if (b == nullptr) continue;
    const int *slot = g().labelSlot.find(b->label);
    if (slot == nullptr) continue;
    g().blockSlot[i] = *slot;
    if (b->label == nullptr) continue;
    for (const int *t = origBySlot.end(*slot); t != origBySlot.begin(*slot);) {
      int id = *--t;
      if (defAt[id] < 0) {
        defAt[id] = static_cast<int>(g().defOrder.size());
        g().defOrder.push_back(tempOf[id]);
      }
      defBlocks.push_back({defAt[id], i});
    }
  }
  g().defBlocks.build(defBlocks, g().defOrder.size());
}

// The whole conversion.
void Convert2ssa(G_nodeList blockNodes, G_nodeList flowNodes, Temp_tempList defined) {
  Dominators(blockNodes);
  DFgenerator(blockNodes);
  Origgenerator(blockNodes, flowNodes);
  g().liveMark.assign(g().labelSlot.size(), 0);
  g().defMark.assign(g().labelSlot.size(), 0);
  g().phiMark.assign(g().nodes.size(), 0);
  std::vector<int> W;
  for (size_t k = g().defOrder.size(); k-- > 0;) {
    Temp_temp v = g().defOrder[k];
    int id = *g().tempId.find(v);
    g().stamp++;
    for (const int *s = g().liveSlots.begin(id); s != g().liveSlots.end(id); ++s) g().liveMark[*s] = g().stamp;
    for (const int *s = g().defSlots.begin(id); s != g().defSlots.end(id); ++s) g().defMark[*s] = g().stamp;
    W.assign(g().defBlocks.begin(static_cast<int>(k)), g().defBlocks.end(static_cast<int>(k)));
    IterW(W, v);
  }
  for (Temp_tempList d = defined; d != nullptr; d = d->tail) stackOf(d->head);
  g().visited.assign(g().nodes.size(), 0);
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
  const int *ia = g().byLabel.find(a), *ib = g().byLabel.find(b);
  if (ia == nullptr || ib == nullptr) return false;
  return dominates(*ia, *ib);
}

// Whether n's label is in the dominance frontier of x.
bool isDomF(Temp_label x, G_node n) {
  const int *ix = g().byLabel.find(x), *in = g().index.find(n);
  if (ix == nullptr || in == nullptr) return false;
  int xi = *ix, y = *in;
  if (y != xi && dominates(xi, y)) return false;
  for (int p : g().preds[y])
    if (dominates(xi, p)) return true;
  return false;
}

// The frontier of x as labels, in block order.
Temp_labelList SSA_DF(Temp_label x) {
  const int *ix = g().byLabel.find(x);
  if (ix == nullptr || static_cast<size_t>(*ix) >= g().df.size()) return nullptr;
  Temp_labelList result = nullptr;
  const std::vector<int> &f = g().df[*ix];
  for (auto it = f.rbegin(); it != f.rend(); ++it)
    result = Temp_LabelList(blockOf(g().nodes[*it])->label, result);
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
  const char *assem = AS_assemOf(instr);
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
  if (const int *at = g().index.find(n)) renameBlock(*at);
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
  Temp_tempList dst = AS_dstOf(phi);
  if (dst == nullptr) return;
  Temp_temp d = dst->head;
  const char *assem = d->type == T_float ? "%`d0 = fadd double %`s0, 0.0" : "%`d0 = add i64 %`s0, 0";
  Temp_tempList s = AS_srcOf(phi);
  for (G_nodeList p = preds; p != nullptr && s != nullptr; p = p->tail, s = s->tail) {
    AS_instr copy = AS_Move(String(assem), Temp_TempList(d, nullptr), Temp_TempList(s->head, nullptr));
    insertBeforeLast(blockOf(p->head), copy);
  }
}
