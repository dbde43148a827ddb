// SSA construction (dominators, frontiers, phi placement, renaming) and
// destruction over small functions given as blocks.
#include "dataflow/ssa.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "dataflow_test_util.h"

using namespace dft;

namespace {

typedef std::vector<std::string> Lines;

// prefix followed by suffix (built by appending, which keeps the compiler's
// overlap warning quiet).
std::string cat(const std::string &prefix, const char *suffix) {
  std::string s = prefix;
  s.append(suffix);
  return s;
}

// if (c) { x = 1; y = 3 } else { x = 2; y = 3 }; putint(x); return c —
// x is live at the join, y is not. Labels get the given prefix.
Function ifElse(const std::string &p, T_type xType) {
  Temp_temp c = tmp(1), x = tmp(2, xType), y = tmp(3);
  return Function({{label(cat(p, "E")), op("%`d0 = call i64 @getint()", {c}, {}), cbr(c, cat(p, "T"), cat(p, "F"))},
                   {label(cat(p, "T")), op("%`d0 = add i64 1, 0", {x}, {}),
                    op("%`d0 = add i64 3, 0", {y}, {}), br(cat(p, "J"))},
                   {label(cat(p, "F")), op("%`d0 = add i64 2, 0", {x}, {}),
                    op("%`d0 = add i64 3, 0", {y}, {}), br(cat(p, "J"))},
                   {label(cat(p, "J")), op("call void @putint(i64 %`s0)", {}, {x}), ret(c, cat(p, "Z"))}});
}

// i = 0; n = getint(); while (i < n) i = i + 1; return i.
Function loop(const std::string &p) {
  Temp_temp i = tmp(1), n = tmp(2), c = tmp(3);
  return Function({{label(cat(p, "E")), op("%`d0 = add i64 0, 0", {i}, {}),
                    op("%`d0 = call i64 @getint()", {n}, {}), br(cat(p, "H"))},
                   {label(cat(p, "H")), op("%`d0 = icmp slt i64 %`s0, %`s1", {c}, {i, n}),
                    cbr(c, cat(p, "B"), cat(p, "X"))},
                   {label(cat(p, "B")), op("%`d0 = add i64 %`s0, 1", {i}, {i}), br(cat(p, "H"))},
                   {label(cat(p, "X")), ret(i, cat(p, "Z"))}});
}

// Converts the function with fresh temporaries numbered from 100.
Lines toSSA(Function &f, Temp_tempList defined = nullptr) {
  Temp_resettemp();
  return lines(AS_instrList_to_SSA(f.flowList(), f.flowNodes, f.blockNodes, defined));
}

}  // namespace

// One phi at the join, its entries in predecessor order (the block whose
// edge came last first), each naming its predecessor; none for the dead y.
// The first definitions keep their temporaries; the use reads the phi.
TEST(SSA, IfElseJoinGetsOnePhiPerLiveTemporary) {
  Function f = ifElse("SA", T_int);
  EXPECT_EQ(toSSA(f), (Lines{"SAE:", "%r1 = call i64 @getint()", "br i1 %r1, label %SAT, label %SAF",
                             "SAT:", "%r104 = add i64 1, 0", "%r105 = add i64 3, 0", "br label %SAJ",
                             "SAF:", "%r2 = add i64 2, 0", "%r3 = add i64 3, 0", "br label %SAJ",
                             "SAJ:", "%r103 = phi i64 [%r2,%SAF],[%r104,%SAT]",
                             "call void @putint(i64 %r103)", "ret i64 %r1"}));
  EXPECT_EQ(Temp_counter(), 106);  // one fresh number per definition met
}

TEST(SSA, FloatPhiUsesTheDoubleTemplate) {
  Function f = ifElse("SB", T_float);
  Temp_resettemp();
  AS_instrList l = AS_instrList_to_SSA(f.flowList(), f.flowNodes, f.blockNodes);
  AS_instr phi = nullptr;
  for (; l != nullptr; l = l->tail)
    if (isphifunc(l->head)) phi = l->head;
  ASSERT_NE(phi, nullptr);
  EXPECT_STREQ(phi->u.OPER.assem, "%`d0 = phi double [%`s0,%SBF],[%`s1,%SBT]");
  EXPECT_EQ(AS_formatText(phi, Temp_name()), "%r103 = phi double [%r2,%SBF],[%r104,%SBT]");
}

// The counter gets a header phi fed by the body and the block before the
// loop; the increment reads the phi and defines a temporary of its own. The
// bound n, defined only above the loop, gets a header phi too: the header's
// dominator set holds the header alone.
TEST(SSA, LoopHeaderPhi) {
  Function f = loop("SC");
  EXPECT_EQ(toSSA(f), (Lines{"SCE:", "%r1 = add i64 0, 0", "%r2 = call i64 @getint()", "br label %SCH",
                             "SCH:", "%r102 = phi i64 [%r102,%SCB],[%r2,%SCE]",
                             "%r103 = phi i64 [%r105,%SCB],[%r1,%SCE]",
                             "%r3 = icmp slt i64 %r103, %r102", "br i1 %r3, label %SCB, label %SCX",
                             "SCB:", "%r105 = add i64 %r103, 1", "br label %SCH",
                             "SCX:", "ret i64 %r103"}));
  EXPECT_FALSE(isDom(lab("SCE"), lab("SCH")));
  EXPECT_TRUE(isDom(lab("SCH"), lab("SCB")));
  EXPECT_TRUE(isDomF(lab("SCB"), G_nodes(Bg_graph())->tail->head));
}

TEST(SSA, StraightLineCodeIsUnchanged) {
  Temp_temp a = tmp(1), b = tmp(2);
  Function f({{label("SDE"), op("%`d0 = add i64 1, 0", {a}, {}), br("SDN")},
              {label("SDN"), op("%`d0 = add i64 %`s0, 1", {b}, {a}),
               op("call void @putint(i64 %`s0)", {}, {b}), ret(b, "SDZ")}});
  Lines before = lines(f.flowList());
  EXPECT_EQ(toSSA(f), before);
  EXPECT_EQ(Temp_counter(), 102);
}

// Temporaries defined on entry (the arguments) are renamed when assigned.
TEST(SSA, AssignedArgumentGetsAFreshName) {
  Temp_temp x = tmp(1);
  Function f({{label("SEE"), op("%`d0 = add i64 5, 0", {x}, {}), ret(x, "SEZ")}});
  EXPECT_EQ(toSSA(f, tl({x})), (Lines{"SEE:", "%r100 = add i64 5, 0", "ret i64 %r100"}));
}

// A loop the first block cannot reach is renamed afterwards on its own; its
// counter gets a phi over its two predecessors.
TEST(SSA, UnreachableLoopIsRenamedAsANewStart) {
  Temp_temp i = tmp(1), c = tmp(3);
  Function f({{label("SFE"), ret(i, "SFZ")},
              {label("SFH"), op("%`d0 = icmp slt i64 %`s0, 10", {c}, {i}), cbr(c, "SFB", "SFX")},
              {label("SFB"), op("%`d0 = add i64 %`s0, 1", {i}, {i}), br("SFH")},
              {label("SFX"), br("SFH")}});
  Lines out = toSSA(f);
  EXPECT_EQ(out, (Lines{"SFE:", "ret i64 %r1", "SFH:", "%r100 = phi i64 [%r100,%SFX],[%r102,%SFB]",
                        "%r3 = icmp slt i64 %r100, 10", "br i1 %r3, label %SFB, label %SFX",
                        "SFB:", "%r102 = add i64 %r100, 1", "br label %SFH", "SFX:", "br label %SFH"}));
}

// Destruction: one copy per entry at the end of each predecessor, before its
// branch; the phi is gone. Float phis copy with fadd.
TEST(SSADestruction, JoinPhiBecomesCopiesInThePredecessors) {
  Function fi = ifElse("SGI", T_int);
  toSSA(fi);
  EXPECT_EQ(lines(AS_instrList_rmphi(nullptr, fi.blockNodes)),
            (Lines{"SGIE:", "%r1 = call i64 @getint()", "br i1 %r1, label %SGIT, label %SGIF",
                   "SGIT:", "%r104 = add i64 1, 0", "%r105 = add i64 3, 0", "%r103 = add i64 %r104, 0",
                   "br label %SGIJ", "SGIF:", "%r2 = add i64 2, 0", "%r3 = add i64 3, 0",
                   "%r103 = add i64 %r2, 0", "br label %SGIJ", "SGIJ:", "call void @putint(i64 %r103)",
                   "ret i64 %r1"}));
  Function ff = ifElse("SGF", T_float);
  toSSA(ff);
  Lines out = lines(AS_instrList_rmphi(nullptr, ff.blockNodes));
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[6], "%r103 = fadd double %r104, 0.0");
  EXPECT_EQ(out[11], "%r103 = fadd double %r2, 0.0");
}

// A loop-header phi puts one copy in the block before the loop and one in the
// loop's last block, before the branch back; copies keep the phis' order.
TEST(SSADestruction, LoopHeaderPhisBecomeCopiesBeforeEachBranch) {
  Function f = loop("SH");
  toSSA(f);
  EXPECT_EQ(lines(AS_instrList_rmphi(nullptr, f.blockNodes)),
            (Lines{"SHE:", "%r1 = add i64 0, 0", "%r2 = call i64 @getint()", "%r102 = add i64 %r2, 0",
                   "%r103 = add i64 %r1, 0", "br label %SHH", "SHH:", "%r3 = icmp slt i64 %r103, %r102",
                   "br i1 %r3, label %SHB, label %SHX", "SHB:", "%r105 = add i64 %r103, 1",
                   "%r102 = add i64 %r102, 0", "%r103 = add i64 %r105, 0", "br label %SHH", "SHX:",
                   "ret i64 %r103"}));
}

TEST(SSADestruction, WithoutPhisOnlyJoins) {
  Function f = ifElse("SI", T_int);
  Lines before = lines(f.flowList());
  EXPECT_EQ(lines(AS_instrList_rmphi(nullptr, f.blockNodes)), before);
  EXPECT_EQ(AS_instrList_rmphi(nullptr, nullptr), nullptr);
  AS_instrList same = il({label("SIX")});
  EXPECT_EQ(AS_instrList_to_SSA(same, nullptr, nullptr), same);
}

// The fast dominator sets and frontiers agree with the sweeps and the
// pairwise frontier test, on random graphs with loops, self-loops and parts
// the first block does not reach.
TEST(SSA, DominatorsAndFrontiersMatchTheSweeps) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; round++) {
    int count = 1 + static_cast<int>(rng() % 12);
    G_graph g = G_Graph();
    std::vector<G_node> nodes;
    std::vector<Temp_label> labels;
    for (int i = 0; i < count; i++) {
      std::string name = cat(std::to_string(round), "_");
      name.append(std::to_string(i));
      labels.push_back(lab(cat(name, "R")));
      AS_block b = AS_Block(il({AS_Label(String("x:"), labels.back())}));
      nodes.push_back(G_Node(g, b));
    }
    int edges = static_cast<int>(rng() % (2 * count + 1));
    for (int e = 0; e < edges; e++) G_addEdge(nodes[rng() % count], nodes[rng() % count]);
    G_nodeList list = G_nodes(g);
    Dominators(list);
    DFgenerator(list);

    // The sets grow from each block alone by sweeps over the second to last.
    std::vector<std::set<int>> dom(count);
    for (int i = 0; i < count; i++) dom[i] = {i};
    for (bool changed = true; changed;) {
      changed = false;
      for (int n = 1; n < count; n++) {
        std::vector<int> preds;
        for (G_nodeList p = G_pred(nodes[n]); p != nullptr; p = p->tail) preds.push_back(p->head->mykey);
        if (preds.empty()) continue;
        for (int c : std::set<int>(dom[preds[0]])) {
          bool all = true;
          for (int p : preds) all = all && dom[p].count(c) != 0;
          if (all && dom[n].insert(c).second) changed = true;
        }
      }
    }
    auto dominates = [&](int a, int b) { return dom[b].count(a) != 0; };
    for (int a = 0; a < count; a++) {
      std::string frontier;
      for (int b = 0; b < count; b++) {
        ASSERT_EQ(isDom(labels[a], labels[b]), dominates(a, b)) << round << ": " << a << " " << b;
        bool inFrontier = false;
        if (b == a || !dominates(a, b))
          for (G_nodeList p = G_pred(nodes[b]); p != nullptr; p = p->tail)
            inFrontier = inFrontier || dominates(a, p->head->mykey);
        if (inFrontier) frontier.append(Temp_labelstring(labels[b])).append(" ");
        ASSERT_EQ(isDomF(labels[a], nodes[b]), inFrontier) << round << ": " << a << " " << b;
      }
      std::string fast;
      for (Temp_labelList l = SSA_DF(labels[a]); l != nullptr; l = l->tail)
        fast.append(Temp_labelstring(l->head)).append(" ");
      ASSERT_EQ(fast, frontier) << round << ": " << a;
    }
  }
}

// Sets held in tables: membership, insertion and the printed form.
TEST(SSA, TablesOfSets) {
  TAB_table t = TAB_empty();
  Temp_label a = lab("STA"), b = lab("STB"), c = lab("STC");
  EXPECT_FALSE(checkintable(t, a, b));
  Insertentry(t, a, b);
  Insertentry(t, a, c);
  Insertentry(t, b, a);
  EXPECT_TRUE(checkintable(t, a, c));
  EXPECT_FALSE(checkintable(t, b, c));
  testing::internal::CaptureStdout();
  showtableD(t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "STB:STA \nSTA:STC STB \n");
}

// A block that defines a temporary twice holds it twice in its set of
// definitions; its walk meets the later definition first, which fixes the
// order in which temporaries get their phis: a (defined last) is handled after
// b, so its phi is inserted later and comes first.
TEST(SSA, PhiOrderFollowsTheWalkOverDefinitions) {
  Temp_temp a = tmp(1), b = tmp(2), c = tmp(3);
  Function f({{label("SJE"), op("%`d0 = add i64 1, 0", {a}, {}), op("%`d0 = add i64 2, 0", {b}, {}),
               op("%`d0 = add i64 3, 0", {a}, {}), op("%`d0 = call i64 @getint()", {c}, {}),
               cbr(c, "SJT", "SJJ")},
              {label("SJT"), op("%`d0 = add i64 4, 0", {a}, {}), op("%`d0 = add i64 5, 0", {b}, {}),
               br("SJJ")},
              {label("SJJ"), op("%`d0 = add i64 %`s0, %`s1", {c}, {a, b}), ret(c, "SJZ")}});
  Lines out = toSSA(f);
  EXPECT_EQ(out, (Lines{"SJE:", "%r1 = add i64 1, 0", "%r2 = add i64 2, 0", "%r102 = add i64 3, 0",
                        "%r3 = call i64 @getint()", "br i1 %r3, label %SJT, label %SJJ", "SJT:",
                        "%r107 = add i64 4, 0", "%r108 = add i64 5, 0", "br label %SJJ", "SJJ:",
                        "%r104 = phi i64 [%r107,%SJT],[%r102,%SJE]",
                        "%r105 = phi i64 [%r108,%SJT],[%r2,%SJE]", "%r106 = add i64 %r104, %r105",
                        "ret i64 %r106"}));
}
