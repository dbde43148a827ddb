// Liveness by iteration to a fixed point. The records of all flow graphs live
// in one table keyed by node. Sets are kept as vectors in the order the list
// operations of the temporaries module would give them, with membership
// marks, so that every sweep is linear in the sizes of the sets it touches.
#include "dataflow/liveness.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <vector>

#include "codegen/assem.h"
#include "dataflow/flowgraph.h"
#include "support/ptrmap.h"

namespace {

typedef std::vector<Temp_temp> TempVec;

// The live sets of one node, with their list forms made on demand.
struct LiveRecord {
  TempVec in, out;
  Temp_tempList inList = nullptr, outList = nullptr;
  bool inMade = false, outMade = false;
};

// Made on first use and never freed, like every record of the run.
U_PtrMap<G_node, LiveRecord> &liveTable() {
  static thread_local auto *table = new U_PtrMap<G_node, LiveRecord>();
  return *table;
}

thread_local int g_iterations = 0;

// A live set of one run: dense numbers of the run's temporaries, in the
// order the list operations of the temporaries module would give them.
typedef std::vector<int> NumVec;

// Membership marks over the dense numbers of one run: a mark is current when
// it equals the stamp of the operation in progress.
struct Marks {
  std::vector<unsigned> stamp;
  unsigned now = 0;

  // Room for count numbers, all unmarked.
  explicit Marks(size_t count) : stamp(count, 0) {}
  // Starts a new, empty set.
  void clear() {
    if (++now == 0) {
      std::fill(stamp.begin(), stamp.end(), 0u);
      now = 1;
    }
  }
  bool has(int t) const { return stamp[t] == now; }
  void add(int t) { stamp[t] = now; }
};

// The nodes of a list in order, with each node's position in it.
struct NodeOrder {
  std::vector<G_node> order;
  U_PtrMap<G_node, int> pos;

  explicit NodeOrder(G_nodeList nodes) {
    size_t count = 0;
    for (G_nodeList l = nodes; l != nullptr; l = l->tail) count++;
    order.reserve(count);
    pos.reserve(count);
    for (G_nodeList l = nodes; l != nullptr; l = l->tail) {
      pos.emplace(l->head, static_cast<int>(order.size()));
      order.push_back(l->head);
    }
  }
};

// Dense numbers for temporaries, given in the order they are first met.
struct TempNumbers {
  U_PtrMap<Temp_temp, int> num;
  TempVec temps;

  // The number of t, a new one when t is met for the first time.
  int of(Temp_temp t) {
    auto [at, entered] = num.emplace(t, static_cast<int>(temps.size()));
    if (entered) temps.push_back(t);
    return *at;
  }
};

// The vector as a fresh list in the same order.
Temp_tempList toList(const TempVec &v) {
  Temp_tempList l = nullptr;
  for (auto it = v.rbegin(); it != v.rend(); ++it) l = Temp_TempList(*it, l);
  return l;
}

// Whether a and b hold the same elements (order and repetitions aside).
bool sameSet(Marks &marks, const NumVec &a, const NumVec &b) {
  marks.clear();
  for (int t : b) marks.add(t);
  for (int t : a)
    if (!marks.has(t)) return false;
  marks.clear();
  for (int t : a) marks.add(t);
  for (int t : b)
    if (!marks.has(t)) return false;
  return true;
}

// Union(use, Diff(out, def)) with the result order of the list operations:
// the difference comes out reversed, and the union puts each new element of
// it in front of use.
NumVec inOf(Marks &marks, const NumVec &use, const NumVec &out, const NumVec &def) {
  marks.clear();
  for (int t : def) marks.add(t);
  NumVec diff;  // in list order: the reverse of out's kept elements
  for (auto it = out.rbegin(); it != out.rend(); ++it)
    if (!marks.has(*it)) diff.push_back(*it);
  marks.clear();
  for (int t : use) marks.add(t);
  NumVec front;  // elements in the order they are put in front
  for (int t : diff)
    if (!marks.has(t)) {
      marks.add(t);
      front.push_back(t);
    }
  NumVec result(front.rbegin(), front.rend());
  result.insert(result.end(), use.begin(), use.end());
  return result;
}

// The union of the successors' in sets, successor by successor, each new
// element put in front of the accumulated list.
NumVec outOf(Marks &marks, const std::vector<const NumVec *> &succIns) {
  marks.clear();
  NumVec front;
  for (const NumVec *in : succIns)
    for (int t : *in)
      if (!marks.has(t)) {
        marks.add(t);
        front.push_back(t);
      }
  return NumVec(front.rbegin(), front.rend());
}

// Stores a new record for n.
void store(G_node n, TempVec in, TempVec out) {
  LiveRecord &r = liveTable()[n];
  r.in = std::move(in);
  r.out = std::move(out);
  r.inMade = r.outMade = false;
  r.inList = r.outList = nullptr;
}

// The name of a temporary in the global map.
const char *nameOf(Temp_temp t) {
  const char *name = Temp_look(Temp_name(), t);
  return name != nullptr ? name : "";
}

// Writes "%s, " for each temporary of the vector.
void writeTemps(FILE *out, const TempVec &v) {
  for (Temp_temp t : v) fprintf(out, "%s, ", nameOf(t));
}

}  // namespace

// Sweeps the nodes in list order until a sweep changes nothing. A node whose
// own out list and whose successors' in lists are as they were when it was
// last computed would get the very same lists again, so a sweep recomputes
// only the nodes where one of them changed (in list order, so that a node
// still sees the new in of a successor updated earlier in the same sweep);
// the sweeps and every list are exactly those of recomputing every node.
// During the run the sets are kept per list position over dense numbers of
// the temporaries; the records are stored when the run ends.
G_nodeList Liveness(G_nodeList nodes) {
  NodeOrder nodeOrder(nodes);
  const std::vector<G_node> &order = nodeOrder.order;
  const U_PtrMap<G_node, int> &pos = nodeOrder.pos;
  int count = static_cast<int>(order.size());

  // Dense numbers for every temporary the run can meet: uses, definitions
  // and the sets of records made by earlier runs.
  TempNumbers numbers;
  const TempVec &temps = numbers.temps;
  auto numOf = [&numbers](Temp_temp t) { return numbers.of(t); };
  auto numsOf = [&](Temp_tempList l) {
    NumVec v;
    for (; l != nullptr; l = l->tail) v.push_back(numOf(l->head));
    return v;
  };
  auto numsOfVec = [&](const TempVec &tv) {
    NumVec v;
    v.reserve(tv.size());
    for (Temp_temp t : tv) v.push_back(numOf(t));
    return v;
  };
  std::vector<NumVec> use(count), def(count), in(count), out(count);
  for (int i = 0; i < count; i++) {
    use[i] = numsOf(FG_use(order[i]));
    def[i] = numsOf(FG_def(order[i]));
    if (const LiveRecord *r = liveTable().find(order[i])) {
      in[i] = numsOfVec(r->in);
      out[i] = numsOfVec(r->out);
    }
  }
  // Each node's successors' in sets, in successor-list order: those of list
  // nodes change during the run, those of other nodes stay as recorded.
  std::vector<NumVec> outside;
  U_PtrMap<G_node, size_t> outsideAt;
  std::vector<std::vector<int>> succ(count);  // position, or -1 - outside index
  for (int i = 0; i < count; i++)
    for (G_nodeList s = G_succ(order[i]); s != nullptr; s = s->tail) {
      if (const int *p = pos.find(s->head)) {
        succ[i].push_back(*p);
        continue;
      }
      const LiveRecord *r = liveTable().find(s->head);
      if (r == nullptr) continue;
      auto [at, entered] = outsideAt.emplace(s->head, outside.size());
      if (entered) outside.push_back(numsOfVec(r->in));
      succ[i].push_back(-1 - static_cast<int>(*at));
    }
  std::vector<std::vector<int>> preds(count);  // list nodes that read a node's in
  for (int i = 0; i < count; i++)
    for (G_nodeList p = G_pred(order[i]); p != nullptr; p = p->tail) {
      if (const int *at = pos.find(p->head)) preds[i].push_back(*at);
    }

  Marks marks(temps.size());
  std::vector<const NumVec *> succIns;
  std::vector<char> dirtyNow(count, 1), dirtyNext(count, 0);
  std::vector<int> next;
  std::priority_queue<int, std::vector<int>, std::greater<int>> now;
  for (int i = 0; i < count; i++) now.push(i);
  auto markNext = [&](int i) {
    if (!dirtyNext[i]) {
      dirtyNext[i] = 1;
      next.push_back(i);
    }
  };
  while (true) {
    g_iterations++;
    if (count == 0) break;
    bool changed = false;
    while (!now.empty()) {
      int i = now.top();
      now.pop();
      if (!dirtyNow[i]) continue;
      dirtyNow[i] = 0;
      NumVec newIn = inOf(marks, use[i], out[i], def[i]);
      succIns.clear();
      for (int s : succ[i]) succIns.push_back(s >= 0 ? &in[s] : &outside[-1 - s]);
      NumVec newOut = outOf(marks, succIns);
      if (!sameSet(marks, newIn, in[i]) || !sameSet(marks, newOut, out[i])) changed = true;
      bool inMoved = newIn != in[i], outMoved = newOut != out[i];
      in[i].swap(newIn);
      out[i].swap(newOut);
      if (outMoved) markNext(i);
      if (inMoved)
        for (int p : preds[i]) {
          if (p > i) {
            if (!dirtyNow[p]) {
              dirtyNow[p] = 1;
              now.push(p);
            }
          } else {
            markNext(p);
          }
        }
    }
    if (!changed) break;
    for (int i : next) {
      dirtyNext[i] = 0;
      dirtyNow[i] = 1;
      now.push(i);
    }
    next.clear();
  }
  for (int i = 0; i < count; i++) {
    TempVec inTemps, outTemps;
    inTemps.reserve(in[i].size());
    outTemps.reserve(out[i].size());
    for (int t : in[i]) inTemps.push_back(temps[t]);
    for (int t : out[i]) outTemps.push_back(temps[t]);
    NumVec().swap(in[i]);
    NumVec().swap(out[i]);
    store(order[i], std::move(inTemps), std::move(outTemps));
  }
  return nodes;
}

// The least fixed point of the live sets, by a work list from the last node
// backwards; each set is kept sorted by the temporaries' first appearance.
G_nodeList Liveness_sets(G_nodeList nodes) {
  NodeOrder nodeOrder(nodes);
  const std::vector<G_node> &order = nodeOrder.order;
  const U_PtrMap<G_node, int> &pos = nodeOrder.pos;
  // Dense numbers for the temporaries, and each node's use and def.
  TempNumbers numbers;
  const TempVec &temps = numbers.temps;
  auto numOf = [&numbers](Temp_temp t) { return numbers.of(t); };
  size_t count = order.size();
  std::vector<std::vector<int>> use(count), def(count), in(count), out(count);
  for (size_t i = 0; i < count; i++) {
    for (Temp_tempList u = FG_use(order[i]); u != nullptr; u = u->tail) use[i].push_back(numOf(u->head));
    for (Temp_tempList d = FG_def(order[i]); d != nullptr; d = d->tail) def[i].push_back(numOf(d->head));
    std::sort(use[i].begin(), use[i].end());
    use[i].erase(std::unique(use[i].begin(), use[i].end()), use[i].end());
    std::sort(def[i].begin(), def[i].end());
  }
  std::vector<char> queued(count, 1);
  std::vector<int> work;
  for (size_t i = 0; i < count; i++) work.push_back(static_cast<int>(i));  // last popped first
  std::vector<int> scratch;
  while (!work.empty()) {
    int i = work.back();
    work.pop_back();
    queued[i] = 0;
    std::vector<int> o;
    for (G_nodeList s = G_succ(order[i]); s != nullptr; s = s->tail) {
      const int *p = pos.find(s->head);
      if (p == nullptr) continue;
      scratch.clear();
      std::set_union(o.begin(), o.end(), in[*p].begin(), in[*p].end(),
                     std::back_inserter(scratch));
      o.swap(scratch);
    }
    out[i] = o;
    scratch.clear();
    std::set_difference(o.begin(), o.end(), def[i].begin(), def[i].end(), std::back_inserter(scratch));
    std::vector<int> newIn;
    std::set_union(use[i].begin(), use[i].end(), scratch.begin(), scratch.end(),
                   std::back_inserter(newIn));
    if (newIn != in[i]) {
      in[i].swap(newIn);
      for (G_nodeList p = G_pred(order[i]); p != nullptr; p = p->tail) {
        const int *q = pos.find(p->head);
        if (q != nullptr && !queued[*q]) {
          queued[*q] = 1;
          work.push_back(*q);
        }
      }
    }
  }
  for (size_t i = 0; i < count; i++) {
    TempVec inv, outv;
    for (int k : in[i]) inv.push_back(temps[k]);
    for (int k : out[i]) outv.push_back(temps[k]);
    store(order[i], std::move(inv), std::move(outv));
  }
  return nodes;
}

// Runs of nodes: a run goes on from node i to node i + 1 when i + 1 is i's
// only successor, i is i + 1's only predecessor and i + 1 is no Label. Per
// run, the temporaries read before the run defines them (up) and those it
// defines (kill) give in = up + (out - kill); the runs iterate by a work list
// like Liveness_sets, and the first node of a run takes the run's in.
G_nodeList Liveness_entrySets(G_nodeList nodes) {
  NodeOrder nodeOrder(nodes);
  const std::vector<G_node> &order = nodeOrder.order;
  const U_PtrMap<G_node, int> &pos = nodeOrder.pos;
  size_t count = order.size();
  auto isLabel = [](G_node n) {
    AS_instr instr = static_cast<AS_instr>(G_nodeInfo(n));
    return instr != nullptr && instr->kind == I_LABEL;
  };
  auto onlyNode = [](G_nodeList l, G_node n) { return l != nullptr && l->tail == nullptr && l->head == n; };
  std::vector<int> runOf(count, 0);
  std::vector<size_t> firsts;  // each run's first position
  for (size_t i = 0; i < count; i++) {
    bool goesOn = i > 0 && !isLabel(order[i]) && onlyNode(G_succ(order[i - 1]), order[i]) &&
                  onlyNode(G_pred(order[i]), order[i - 1]);
    if (!goesOn) firsts.push_back(i);
    runOf[i] = static_cast<int>(firsts.size()) - 1;
  }
  size_t runs = firsts.size();

  // Dense numbers for the temporaries; up and kill per run, sorted.
  TempNumbers numbers;
  const TempVec &temps = numbers.temps;
  auto numOf = [&numbers](Temp_temp t) { return numbers.of(t); };
  std::vector<std::vector<int>> up(runs), kill(runs), in(runs);
  std::vector<unsigned> seenUp, seenKill;  // stamps: run + 1
  // Room for temporary number t and, as the numbers come in order, twice
  // as many as there are now.
  auto grow = [&seenUp, &seenKill](size_t t) {
    size_t size = std::max(t + 1, 2 * seenUp.size());
    seenUp.resize(size, 0);
    seenKill.resize(size, 0);
  };
  for (size_t r = 0; r < runs; r++) {
    size_t end = r + 1 < runs ? firsts[r + 1] : count;
    unsigned stamp = static_cast<unsigned>(r) + 1;
    for (size_t i = firsts[r]; i < end; i++) {
      for (Temp_tempList u = FG_use(order[i]); u != nullptr; u = u->tail) {
        size_t t = static_cast<size_t>(numOf(u->head));
        if (t >= seenUp.size()) grow(t);
        if (seenKill[t] != stamp && seenUp[t] != stamp) {
          seenUp[t] = stamp;
          up[r].push_back(static_cast<int>(t));
        }
      }
      for (Temp_tempList d = FG_def(order[i]); d != nullptr; d = d->tail) {
        size_t t = static_cast<size_t>(numOf(d->head));
        if (t >= seenUp.size()) grow(t);
        if (seenKill[t] != stamp) {
          seenKill[t] = stamp;
          kill[r].push_back(static_cast<int>(t));
        }
      }
    }
    std::sort(up[r].begin(), up[r].end());
    std::sort(kill[r].begin(), kill[r].end());
  }
  // The runs that follow each run (a successor always begins a run) and
  // those that precede it.
  std::vector<std::vector<int>> succ(runs), pred(runs);
  for (size_t r = 0; r < runs; r++) {
    size_t last = (r + 1 < runs ? firsts[r + 1] : count) - 1;
    for (G_nodeList s = G_succ(order[last]); s != nullptr; s = s->tail) {
      const int *p = pos.find(s->head);
      if (p == nullptr) continue;
      succ[r].push_back(runOf[*p]);
      pred[runOf[*p]].push_back(static_cast<int>(r));
    }
  }
  std::vector<char> queued(runs, 1);
  std::vector<int> work;
  for (size_t r = 0; r < runs; r++) work.push_back(static_cast<int>(r));  // last popped first
  std::vector<int> out, scratch, newIn;
  while (!work.empty()) {
    int r = work.back();
    work.pop_back();
    queued[r] = 0;
    out.clear();
    for (int s : succ[r]) {
      scratch.clear();
      std::set_union(out.begin(), out.end(), in[s].begin(), in[s].end(), std::back_inserter(scratch));
      out.swap(scratch);
    }
    scratch.clear();
    std::set_difference(out.begin(), out.end(), kill[r].begin(), kill[r].end(), std::back_inserter(scratch));
    newIn.clear();
    std::set_union(up[r].begin(), up[r].end(), scratch.begin(), scratch.end(), std::back_inserter(newIn));
    if (newIn != in[r]) {
      in[r].swap(newIn);
      for (int p : pred[r])
        if (!queued[p]) {
          queued[p] = 1;
          work.push_back(p);
        }
    }
  }
  for (size_t r = 0; r < runs; r++) {
    G_node first = order[firsts[r]];
    if (r != 0 && !isLabel(first)) continue;
    TempVec inTemps;
    inTemps.reserve(in[r].size());
    for (int t : in[r]) inTemps.push_back(temps[t]);
    store(first, std::move(inTemps), {});
  }
  return nodes;
}

// The node's live-in list.
Temp_tempList FG_In(G_node n) {
  LiveRecord *found = liveTable().find(n);
  if (found == nullptr) return nullptr;
  LiveRecord &r = *found;
  if (!r.inMade) {
    r.inList = toList(r.in);
    r.inMade = true;
  }
  return r.inList;
}

// The node's live-out list.
Temp_tempList FG_Out(G_node n) {
  LiveRecord *found = liveTable().find(n);
  if (found == nullptr) return nullptr;
  LiveRecord &r = *found;
  if (!r.outMade) {
    r.outList = toList(r.out);
    r.outMade = true;
  }
  return r.outList;
}

// The node's live-out temporaries as they are stored.
std::span<const Temp_temp> FG_OutSet(G_node n) {
  const LiveRecord *r = liveTable().find(n);
  if (r == nullptr) return {};
  return r->out;
}

// The sweep counter.
int Liveness_iterations(void) { return g_iterations; }

// The liveness report.
void Show_Liveness(FILE *out, G_nodeList nodes) {
  fprintf(out, "Number of iterations=%d\n", g_iterations);
  static const TempVec empty;
  for (G_nodeList l = nodes; l != nullptr; l = l->tail) {
    G_node n = l->head;
    fputs("----------------------\n", out);
    G_show(out, G_NodeList(n, nullptr), nullptr);
    fputs("def=", out);
    PrintTemps(out, FG_def(n));
    fputs("\nuse=", out);
    PrintTemps(out, FG_use(n));
    const LiveRecord *r = liveTable().find(n);
    fputs("\nIn=", out);
    writeTemps(out, r != nullptr ? r->in : empty);
    fputs("\nOut=", out);
    writeTemps(out, r != nullptr ? r->out : empty);
    fputs("\n", out);
  }
}

// Forgets the live sets of every node so far.
void Liveness_forget(void) { liveTable().clear(); }
