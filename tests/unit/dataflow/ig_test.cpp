// Interference graphs built from liveness, shown and written as code.
#include "dataflow/ig.h"

#include <gtest/gtest.h>

#include "dataflow_test_util.h"

using namespace dft;

namespace {
// The interference graph of an instruction list, as Show_ig writes it.
std::string shownIg(AS_instrList l) {
  G_nodeList flow = Liveness(G_nodes(FG_AssemFlowGraph(l)));
  G_nodeList ig = Create_ig(flow);
  return captured([&](FILE *f) { Show_ig(f, ig); });
}
}  // namespace

// A move's destination does not interfere with its source; the same pair in
// an ordinary instruction does. A definition never gets an edge to itself.
TEST(InterferenceGraph, MoveSourceIsExempt) {
  AS_instr use = op("y", {}, {tmp(30), tmp(31)});
  EXPECT_EQ(shownIg(il({move(tmp(31), tmp(30)), use})), "31,  (0): \n");
  EXPECT_EQ(shownIg(il({op("%`d0 = add i64 %`s0, 0", {tmp(31)}, {tmp(30)}), use})),
            "31,  (0): 1 \n30,  (1): \n");
}

// Two definitions of one temporary add edges from the same node, once.
TEST(InterferenceGraph, RepeatedDefinitionsShareOneNode) {
  EXPECT_EQ(shownIg(il({op("a", {tmp(40)}, {tmp(41)}), op("b", {tmp(40)}, {tmp(41), tmp(40)}),
                        op("c", {}, {tmp(40), tmp(41)})})),
            "40,  (0): 1 \n41,  (1): \n");
}

TEST(InterferenceGraph, NoDefinitionsGiveNoNodes) {
  G_nodeList flow = Liveness(G_nodes(FG_AssemFlowGraph(il({op("x", {}, {tmp(42)})}))));
  EXPECT_EQ(Create_ig(flow), nullptr);
}

// The rebuilding code: a name below 100 goes through F_Ri with the name
// without its first character.
TEST(InterferenceGraph, RebuildingCode) {
  Ig_empty();
  Enter_ig(tmp(107), tmp(5));
  EXPECT_EQ(captured([](FILE *f) { Create_ig_Code(f, G_nodes(Ig_graph())); }),
            "G_nodeList Create_ig1() {\n\tTemp_temp t107=Temp_newtemp();\n\tTemp_temp t5=F_Ri();\n"
            "\n\tIg_empty();\n\n\tEnter_ig(t107, t5);\n\n\treturn G_nodes(Ig_graph());\n}\n");
  Ig_empty();
  EXPECT_EQ(captured([](FILE *f) { Create_ig_Code(f, G_nodes(Ig_graph())); }),
            "G_nodeList Create_ig1() {\n\n\tIg_empty();\n\n\n\treturn G_nodes(Ig_graph());\n}\n");
}
