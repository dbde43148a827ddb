// Liveness by iteration to a fixed point. The records of all flow graphs live
// in one table keyed by node. Sets are kept as vectors in the order the list
// operations of the temporaries module would give them, with membership
// marks, so that every sweep is linear in the sizes of the sets it touches.
#include "dataflow/liveness.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "dataflow/flowgraph.h"

namespace {

typedef std::vector<Temp_temp> TempVec;

// The live sets of one node, with their list forms made on demand.
struct LiveRecord {
  TempVec in, out;
  Temp_tempList inList = nullptr, outList = nullptr;
  bool inMade = false, outMade = false;
};

// Made on first use and never freed, like every record of the run.
std::unordered_map<G_node, LiveRecord> &liveTable() {
  static auto *table = new std::unordered_map<G_node, LiveRecord>();
  return *table;
}

int g_iterations = 0;

// Membership marks over temporaries: a mark is current when it equals the
// stamp of the operation in progress.
struct Marks {
  std::unordered_map<Temp_temp, unsigned> index;
  std::vector<unsigned> stamp;
  unsigned now = 0;

  // Starts a new, empty set.
  void clear() {
    if (++now == 0) {
      std::fill(stamp.begin(), stamp.end(), 0u);
      now = 1;
    }
  }
  // The slot of t.
  unsigned &slot(Temp_temp t) {
    auto it = index.find(t);
    if (it == index.end()) {
      it = index.emplace(t, static_cast<unsigned>(stamp.size())).first;
      stamp.push_back(0);
    }
    return stamp[it->second];
  }
  bool has(Temp_temp t) { return slot(t) == now; }
  void add(Temp_temp t) { slot(t) = now; }
};

Marks &g_marks = *new Marks();  // never freed

// The vector as a fresh list in the same order.
Temp_tempList toList(const TempVec &v) {
  Temp_tempList l = nullptr;
  for (auto it = v.rbegin(); it != v.rend(); ++it) l = Temp_TempList(*it, l);
  return l;
}

// The list as a vector in the same order.
TempVec toVec(Temp_tempList l) {
  TempVec v;
  for (; l != nullptr; l = l->tail) v.push_back(l->head);
  return v;
}

// Whether a and b hold the same elements (order and repetitions aside).
bool sameSet(const TempVec &a, const TempVec &b) {
  g_marks.clear();
  for (Temp_temp t : b) g_marks.add(t);
  for (Temp_temp t : a)
    if (!g_marks.has(t)) return false;
  g_marks.clear();
  for (Temp_temp t : a) g_marks.add(t);
  for (Temp_temp t : b)
    if (!g_marks.has(t)) return false;
  return true;
}

// Union(use, Diff(out, def)) with the result order of the list operations:
// the difference comes out reversed, and the union puts each new element of
// it in front of use.
TempVec inOf(const TempVec &use, const TempVec &out, const TempVec &def) {
  g_marks.clear();
  for (Temp_temp t : def) g_marks.add(t);
  TempVec diff;  // in list order: the reverse of out's kept elements
  for (auto it = out.rbegin(); it != out.rend(); ++it)
    if (!g_marks.has(*it)) diff.push_back(*it);
  g_marks.clear();
  for (Temp_temp t : use) g_marks.add(t);
  TempVec front;  // elements in the order they are put in front
  for (Temp_temp t : diff)
    if (!g_marks.has(t)) {
      g_marks.add(t);
      front.push_back(t);
    }
  TempVec result(front.rbegin(), front.rend());
  result.insert(result.end(), use.begin(), use.end());
  return result;
}

// The current in of a node (empty without a record).
const TempVec &currentIn(G_node n) {
  static const TempVec empty;
  auto it = liveTable().find(n);
  return it != liveTable().end() ? it->second.in : empty;
}

// The union of the successors' in sets, successor by successor, each new
// element put in front of the accumulated list.
TempVec outOf(G_node n) {
  g_marks.clear();
  TempVec front;
  for (G_nodeList s = G_succ(n); s != nullptr; s = s->tail)
    for (Temp_temp t : currentIn(s->head))
      if (!g_marks.has(t)) {
        g_marks.add(t);
        front.push_back(t);
      }
  return TempVec(front.rbegin(), front.rend());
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
G_nodeList Liveness(G_nodeList nodes) {
  std::vector<G_node> order;
  std::unordered_map<G_node, int> pos;
  for (G_nodeList l = nodes; l != nullptr; l = l->tail) {
    pos.emplace(l->head, static_cast<int>(order.size()));
    order.push_back(l->head);
  }
  int count = static_cast<int>(order.size());
  std::vector<std::vector<int>> preds(count);  // list nodes that read a node's in
  for (int i = 0; i < count; i++)
    for (G_nodeList p = G_pred(order[i]); p != nullptr; p = p->tail) {
      auto it = pos.find(p->head);
      if (it != pos.end()) preds[i].push_back(it->second);
    }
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
      G_node n = order[i];
      TempVec oldIn, oldOut;
      auto it = liveTable().find(n);
      if (it != liveTable().end()) {
        oldIn = it->second.in;
        oldOut = it->second.out;
      }
      TempVec in = inOf(toVec(FG_use(n)), oldOut, toVec(FG_def(n)));
      TempVec out = outOf(n);
      if (!sameSet(in, oldIn) || !sameSet(out, oldOut)) changed = true;
      bool inMoved = in != oldIn, outMoved = out != oldOut;
      store(n, std::move(in), std::move(out));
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
  return nodes;
}

// The least fixed point of the live sets, by a work list from the last node
// backwards; each set is kept sorted by the temporaries' first appearance.
G_nodeList Liveness_sets(G_nodeList nodes) {
  std::vector<G_node> order;
  std::unordered_map<G_node, int> pos;
  for (G_nodeList l = nodes; l != nullptr; l = l->tail) {
    pos.emplace(l->head, static_cast<int>(order.size()));
    order.push_back(l->head);
  }
  // Dense numbers for the temporaries, and each node's use and def.
  std::unordered_map<Temp_temp, int> num;
  std::vector<Temp_temp> temps;
  auto numOf = [&](Temp_temp t) {
    auto it = num.find(t);
    if (it != num.end()) return it->second;
    num.emplace(t, static_cast<int>(temps.size()));
    temps.push_back(t);
    return static_cast<int>(temps.size()) - 1;
  };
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
      auto p = pos.find(s->head);
      if (p == pos.end()) continue;
      scratch.clear();
      std::set_union(o.begin(), o.end(), in[p->second].begin(), in[p->second].end(),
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
        auto q = pos.find(p->head);
        if (q != pos.end() && !queued[q->second]) {
          queued[q->second] = 1;
          work.push_back(q->second);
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

// The node's live-in list.
Temp_tempList FG_In(G_node n) {
  auto it = liveTable().find(n);
  if (it == liveTable().end()) return nullptr;
  LiveRecord &r = it->second;
  if (!r.inMade) {
    r.inList = toList(r.in);
    r.inMade = true;
  }
  return r.inList;
}

// The node's live-out list.
Temp_tempList FG_Out(G_node n) {
  auto it = liveTable().find(n);
  if (it == liveTable().end()) return nullptr;
  LiveRecord &r = it->second;
  if (!r.outMade) {
    r.outList = toList(r.out);
    r.outMade = true;
  }
  return r.outList;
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
    auto it = liveTable().find(n);
    fputs("\nIn=", out);
    writeTemps(out, it != liveTable().end() ? it->second.in : empty);
    fputs("\nOut=", out);
    writeTemps(out, it != liveTable().end() ? it->second.out : empty);
    fputs("\n", out);
  }
}
