// Flow graphs over instruction lists and their liveness.
#include "dataflow/flowgraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dataflow/liveness.h"
#include "dataflow_test_util.h"

using namespace dft;

namespace {
// prefix followed by suffix (built by appending).
std::string cat(const char *prefix, const std::string &suffix) {
  std::string s = prefix;
  s.append(suffix);
  return s;
}

// The live sets of a node as sorted numbers, for comparing set results.
std::vector<int> sorted(Temp_tempList l) {
  std::vector<int> v;
  for (; l != nullptr; l = l->tail) v.push_back(l->head->num);
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}
}  // namespace

// Fall-through, an unconditional branch back, a conditional branch (the later
// label first among the successors) and a return to an undefined label.
TEST(FlowGraph, EdgesOfEveryKindOfInstruction) {
  AS_instrList l = il({label("FA1"), op("%`d0 = add i64 1, 0", {tmp(10)}, {}),
                       cbr(tmp(10), "FA2", "FA3"), label("FA2"), br("FA1"), label("FA3"),
                       ret(tmp(10), "FZ9")});
  G_nodeList nodes = G_nodes(FG_AssemFlowGraph(l));
  EXPECT_EQ(captured([&](FILE *f) { G_show(f, nodes, nullptr); }),
            " (0): 1 \n (1): 2 \n (2): 5 3 \n (3): 4 \n (4): 0 \n (5): 6 \n (6): \n");
  std::vector<G_node> n = nodeVec(nodes);
  EXPECT_EQ(nodeVec(G_pred(n[5])), std::vector<G_node>{n[2]});  // no fall-through from the br
  EXPECT_EQ(names(FG_def(n[1])), "10");
  EXPECT_EQ(names(FG_use(n[2])), "10");
  EXPECT_EQ(FG_def(n[0]), nullptr);
}

// Each graph has its own label table: a second list with the same label text
// jumps to its own label.
TEST(FlowGraph, JumpsReachOnlyLabelsOfTheSameList) {
  std::vector<G_node> first = nodeVec(G_nodes(FG_AssemFlowGraph(il({label("FB1"), br("FB1")}))));
  std::vector<G_node> second = nodeVec(G_nodes(FG_AssemFlowGraph(il({label("FB1"), br("FB1")}))));
  EXPECT_EQ(nodeVec(G_succ(second[1])), std::vector<G_node>{second[0]});
  EXPECT_EQ(nodeVec(G_pred(first[0])), std::vector<G_node>{first[1]});
}

TEST(FlowGraph, MovesAreMarked) {
  std::vector<G_node> n = nodeVec(G_nodes(FG_AssemFlowGraph(
      il({move(tmp(11), tmp(10)), op("%`d0 = add i64 %`s0, 0", {tmp(11)}, {tmp(10)})}))));
  EXPECT_TRUE(FG_isMove(n[0]));
  EXPECT_FALSE(FG_isMove(n[1]));
}

// The template loses its last newline and what follows; the text is padded to
// twenty columns.
TEST(FlowGraph, ShowinfoCutsTheTemplateAndPads) {
  AS_instr add = op("%`d0 = add i64 %`s0, 0\n# note", {tmp(11)}, {tmp(10)});
  EXPECT_EQ(captured([&](FILE *f) { FG_Showinfo(f, add, Temp_name()); }),
            "[%r11 = add i64 %r10, 0; d: r11; s: r10] ");
  EXPECT_STREQ(add->u.OPER.assem, "%`d0 = add i64 %`s0, 0");
  EXPECT_EQ(captured([&](FILE *f) { FG_Showinfo(f, label("FC4"), Temp_name()); }),
            "[        FC4:; d: s: ] ");
  EXPECT_EQ(captured([&](FILE *f) {
              PrintTemp(f, tmp(12));
              PrintTemps(f, tl({tmp(12), tmp(13)}));
            }),
            " 12 12, 13, ");
}

// x = y + 1, then a use of x: three sweeps (the last changes nothing), and the
// report in full.
TEST(Liveness, DefinitionThenUse) {
  int before = Liveness_iterations();
  G_nodeList nodes = Liveness(G_nodes(FG_AssemFlowGraph(
      il({op("%`d0 = add i64 %`s0, 1", {tmp(11)}, {tmp(10)}),
          op("call void @putint(i64 %`s0)", {}, {tmp(11)})}))));
  EXPECT_EQ(Liveness_iterations() - before, 3);
  EXPECT_EQ(captured([&](FILE *f) { Show_Liveness(f, nodes); }),
            "Number of iterations=" + std::to_string(Liveness_iterations()) +
                "\n----------------------\n (0): 1 \ndef=11, \nuse=10, \nIn=10, \nOut=11, \n"
                "----------------------\n (1): \ndef=\nuse=11, \nIn=11, \nOut=\n");
}

// The lists come out in the orders of the list operations: a union puts the
// new elements in front in reverse order, a difference reverses its list.
TEST(Liveness, ListOrdersFollowTheSetOperations) {
  int before = Liveness_iterations();
  std::vector<G_node> n = nodeVec(Liveness(G_nodes(FG_AssemFlowGraph(
      il({op("x", {}, {tmp(23)}), op("y", {}, {tmp(21), tmp(22)})})))));
  EXPECT_EQ(Liveness_iterations() - before, 4);
  EXPECT_EQ(names(FG_Out(n[0])), "22 21");
  EXPECT_EQ(names(FG_In(n[0])), "22 21 23");
}

TEST(Liveness, EmptyListCountsOneSweep) {
  int before = Liveness_iterations();
  EXPECT_EQ(Liveness(nullptr), nullptr);
  EXPECT_EQ(Liveness_iterations() - before, 1);
}

// The work-list form gives the same sets on a loop with a value carried
// around it and one defined on a single path, and counts no sweep.
TEST(Liveness, SetFormAgreesWithTheSweeps) {
  auto build = [] {
    return il({label("FD0"), op("%`d0 = add i64 0, 0", {tmp(30)}, {}), br("FD1"), label("FD1"),
               op("%`d0 = icmp slt i64 %`s0, %`s1", {tmp(31)}, {tmp(30), tmp(32)}),
               cbr(tmp(31), "FD2", "FD3"), label("FD2"),
               op("%`d0 = add i64 %`s0, 1", {tmp(30)}, {tmp(30)}),
               op("%`d0 = add i64 %`s0, 1", {tmp(33)}, {tmp(30)}), br("FD1"), label("FD3"),
               ret(tmp(30), "FZ1")});
  };
  std::vector<G_node> exact = nodeVec(Liveness(G_nodes(FG_AssemFlowGraph(build()))));
  int before = Liveness_iterations();
  std::vector<G_node> fast = nodeVec(Liveness_sets(G_nodes(FG_AssemFlowGraph(build()))));
  EXPECT_EQ(Liveness_iterations(), before);
  ASSERT_EQ(exact.size(), fast.size());
  for (size_t i = 0; i < exact.size(); i++) {
    EXPECT_EQ(sorted(FG_In(exact[i])), sorted(FG_In(fast[i]))) << "node " << i;
    EXPECT_EQ(sorted(FG_Out(exact[i])), sorted(FG_Out(fast[i]))) << "node " << i;
  }
  EXPECT_EQ(sorted(FG_In(exact[0])), (std::vector<int>{32}));
  EXPECT_EQ(sorted(FG_In(exact[3])), (std::vector<int>{30, 32}));
}

// The entry form, on random instruction lists with jumps, loops, dead ends and
// runs of plain instructions: the first node and every label get the sets of
// the sweeps; no other node gets a record, and no node an out list.
TEST(Liveness, EntrySetsAgreeWithTheSweepsAtLabels) {
  std::mt19937 rng(23);
  for (int round = 0; round < 300; round++) {
    int count = 1 + static_cast<int>(rng() % 16);
    std::vector<std::string> ids;
    for (int i = 0; i < count; i++) ids.push_back(std::to_string(round).append("_").append(std::to_string(i)));
    std::vector<std::vector<Temp_temp>> dsts(count), srcs(count);
    std::vector<int> kinds(count), targets(count * 2);
    for (int i = 0; i < count; i++) {
      kinds[i] = static_cast<int>(rng() % 5);
      for (int k = static_cast<int>(rng() % 3); k > 0; k--) dsts[i].push_back(tmp(60 + static_cast<int>(rng() % 6)));
      for (int k = static_cast<int>(rng() % 3); k > 0; k--) srcs[i].push_back(tmp(60 + static_cast<int>(rng() % 6)));
      targets[2 * i] = static_cast<int>(rng() % count);
      targets[2 * i + 1] = static_cast<int>(rng() % count);
    }
    auto build = [&] {  // the same list again, for a second flow graph
      std::vector<AS_instr> instrs;
      for (int i = 0; i < count; i++) {
        if (kinds[i] == 0) {
          instrs.push_back(label(cat("LE", ids[i])));
        } else if (kinds[i] == 1) {
          Temp_labelList to = Temp_LabelList(lab(cat("LE", ids[targets[2 * i]])),
                                             Temp_LabelList(lab(cat("LE", ids[targets[2 * i + 1]])), nullptr));
          instrs.push_back(AS_Oper(String("j"), tl(dsts[i]), tl(srcs[i]), AS_Targets(to)));
        } else {
          instrs.push_back(op("x", dsts[i], srcs[i]));
        }
      }
      return il(instrs);
    };
    std::vector<G_node> exact = nodeVec(Liveness(G_nodes(FG_AssemFlowGraph(build()))));
    int before = Liveness_iterations();
    std::vector<G_node> entry = nodeVec(Liveness_entrySets(G_nodes(FG_AssemFlowGraph(build()))));
    ASSERT_EQ(Liveness_iterations(), before);
    ASSERT_EQ(exact.size(), entry.size());
    for (size_t i = 0; i < entry.size(); i++) {
      bool kept = i == 0 || kinds[i] == 0;
      if (kept)
        ASSERT_EQ(sorted(FG_In(entry[i])), sorted(FG_In(exact[i]))) << "round " << round << " node " << i;
      else
        ASSERT_EQ(FG_In(entry[i]), nullptr) << "round " << round << " node " << i;
      ASSERT_EQ(FG_Out(entry[i]), nullptr);
    }
  }
}

// The sweeps, written plainly with the list operations of the temporaries
// module, on random instruction lists with jumps, loops and dead ends: every
// in and out list, order included, and the sweep count agree.
TEST(Liveness, SweepsMatchThePlainListAlgorithm) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; round++) {
    int count = 1 + static_cast<int>(rng() % 14);
    std::vector<std::string> ids;
    for (int i = 0; i < count; i++) ids.push_back(std::to_string(round).append("_").append(std::to_string(i)));
    std::vector<AS_instr> instrs;
    for (int i = 0; i < count; i++) {
      auto some = [&] {
        std::vector<Temp_temp> ts;
        for (int k = static_cast<int>(rng() % 3); k > 0; k--) ts.push_back(tmp(50 + static_cast<int>(rng() % 6)));
        return ts;
      };
      switch (rng() % 4) {
        case 0: instrs.push_back(label(cat("LV", ids[i]))); break;
        case 1: {
          AS_instr j = AS_Oper(String("j"), tl(some()), tl(some()),
                               AS_Targets(Temp_LabelList(lab(cat("LV", ids[rng() % count])),
                                                         Temp_LabelList(lab(cat("LV", ids[rng() % count])), nullptr))));
          instrs.push_back(j);
          break;
        }
        default: instrs.push_back(op("x", some(), some()));
      }
    }
    G_nodeList nodes = G_nodes(FG_AssemFlowGraph(il(instrs)));
    int before = Liveness_iterations();
    Liveness(nodes);
    int sweeps = Liveness_iterations() - before;

    std::vector<G_node> n = nodeVec(nodes);
    std::vector<Temp_tempList> in(n.size(), nullptr), out(n.size(), nullptr);
    auto at = [&](G_node x) {
      for (size_t i = 0; i < n.size(); i++)
        if (n[i] == x) return static_cast<int>(i);
      return -1;
    };
    int plainSweeps = 0;
    for (bool changed = true; changed;) {
      changed = false;
      plainSweeps++;
      for (size_t i = 0; i < n.size(); i++) {
        Temp_tempList newIn = Temp_TempListUnion(FG_use(n[i]), Temp_TempListDiff(out[i], FG_def(n[i])));
        Temp_tempList newOut = nullptr;
        for (G_nodeList s = G_succ(n[i]); s != nullptr; s = s->tail)
          newOut = Temp_TempListUnion(newOut, in[at(s->head)]);
        if (!Temp_TempListEq(newIn, in[i]) || !Temp_TempListEq(newOut, out[i])) changed = true;
        in[i] = newIn;
        out[i] = newOut;
      }
    }
    ASSERT_EQ(sweeps, plainSweeps) << "round " << round;
    for (size_t i = 0; i < n.size(); i++) {
      ASSERT_EQ(names(FG_In(n[i])), names(in[i])) << "round " << round << " node " << i;
      ASSERT_EQ(names(FG_Out(n[i])), names(out[i])) << "round " << round << " node " << i;
    }
  }
}
