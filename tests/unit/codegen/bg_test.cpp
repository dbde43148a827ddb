// The basic-block graph: nodes, edges, pruning of unreachable blocks, key
// renumbering and the listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codegen/bg.h"
#include "support/util.h"

namespace {

// A block labelled name whose last instruction jumps to the targets (none:
// the block ends without a jump record).
AS_block blk(const std::string &name, std::vector<std::string> targets) {
  Temp_labelList labels = nullptr;
  for (auto it = targets.rbegin(); it != targets.rend(); ++it)
    labels = Temp_LabelList(Temp_namedlabel(String(it->c_str())), labels);
  char *text = String(name.c_str());
  AS_instr label = AS_Label(String((name + ":").c_str()), Temp_namedlabel(text));
  AS_instr last = AS_Oper(String("br"), nullptr, nullptr, targets.empty() ? nullptr : AS_Targets(labels));
  return AS_Block(AS_InstrList(label, AS_InstrList(last, nullptr)));
}

AS_blockList blocks(std::vector<AS_block> bs) {
  AS_blockList l = nullptr;
  for (auto it = bs.rbegin(); it != bs.rend(); ++it) l = AS_BlockList(*it, l);
  return l;
}

// The Show_bg listing of nodes.
std::string shown(G_nodeList nodes) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buf, &size);
  Show_bg(out, nodes);
  fclose(out);
  std::string s(buf, size);
  free(buf);
  return s;
}

// The labels of a block list, blank-separated.
std::string labels(AS_blockList l) {
  std::string s;
  for (; l != nullptr; l = l->tail) s += std::string(s.empty() ? "" : " ") + Temp_labelstring(l->head->label);
  return s;
}

TEST(BgTest, SingleBlock) {
  AS_blockList bs = blocks({blk("G0", {"Z0"})});
  G_nodeList nodes = Create_bg(bs);
  EXPECT_EQ(shown(nodes), "G0 (0): \n");
  EXPECT_EQ(Bg_graph()->nodecount, 1);
  EXPECT_EQ(S_look(Bg_env(), Temp_namedlabel("G0")), bs->head);
  EXPECT_EQ(shown(Create_bg(nullptr)), "");
}

TEST(BgTest, EdgesNewestSuccessorFirstAndNoDuplicates) {
  // a conditional branch lists its false target's key before the true one;
  // a branch naming one label twice gives one edge; Z labels add nothing
  AS_blockList bs = blocks({blk("G1a", {"G1b", "G1c"}), blk("G1b", {"G1c", "G1c"}), blk("G1c", {"Z1"})});
  G_nodeList nodes = Create_bg(bs);
  EXPECT_EQ(shown(nodes), "G1a (0): 2 1 \nG1b (1): 2 \nG1c (2): \n");
  G_node c = nodes->tail->tail->head;
  EXPECT_EQ(G_degree(c), 2);  // one predecessor entry from each block
  EXPECT_EQ(G_pred(c)->head, nodes->tail->head);  // the newest edge first
}

TEST(BgTest, PruningCases) {
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::vector<std::string>>> blocks;
    const char *kept;
    const char *listing;
  };
  const std::vector<Case> cases = {
      {"an unreachable block goes; later keys move down",
       {{"H0", {"H2"}}, {"H1", {"H2"}}, {"H2", {"H3"}}, {"H3", {"Z"}}},
       "H0 H2 H3",
       "H0 (0): 1 \nH2 (1): 2 \nH3 (2): \n"},
      {"a chain listed backwards needs one sweep per link",
       {{"J0", {"Z"}}, {"J1", {"J0"}}, {"J2", {"J1"}}, {"J3", {"J2"}}, {"J4", {"J3"}}},
       "J0",
       "J0 (0): \n"},
      {"a chain listed forwards goes in one sweep",
       {{"K0", {"Z"}}, {"K1", {"K2"}}, {"K2", {"K3"}}, {"K3", {"K0"}}},
       "K0",
       "K0 (0): \n"},
      {"an unreachable loop stays, and so does what it reaches",
       {{"M0", {"Z"}}, {"M1", {"M2"}}, {"M2", {"M1", "M3"}}, {"M3", {"Z"}}},
       "M0 M1 M2 M3",
       "M0 (0): \nM1 (1): 2 \nM2 (2): 3 1 \nM3 (3): \n"},
      {"an unreachable self-loop stays",
       {{"N0", {"Z"}}, {"N1", {"N1"}}},
       "N0 N1",
       "N0 (0): \nN1 (1): 1 \n"},
      {"the first block stays without predecessors; the done block of a function "
       "that always returns goes",
       {{"P0", {"Z"}}, {"P1", {"Z"}}},
       "P0",
       "P0 (0): \n"},
      {"a block falling into the done block keeps it",
       {{"Q0", {"Q1"}}, {"Q1", {}}},
       "Q0 Q1",
       "Q0 (0): 1 \nQ1 (1): \n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<AS_block> bs;
    for (const auto &b : c.blocks) bs.push_back(blk(b.first, b.second));
    AS_blockList list = blocks(bs);
    G_nodeList nodes = Create_bg(list);
    EXPECT_EQ(labels(list), c.kept);
    EXPECT_EQ(shown(nodes), c.listing);
    // keys dense in list order, count and last cell consistent
    int key = 0;
    G_nodeList last = nullptr;
    for (G_nodeList n = nodes; n != nullptr; n = n->tail, key++) {
      EXPECT_EQ(n->head->mykey, key);
      last = n;
    }
    EXPECT_EQ(Bg_graph()->nodecount, key);
    EXPECT_EQ(Bg_graph()->mylast, last);
  }
}

TEST(BgTest, PredecessorsOfSurvivorsLoseRemovedBlocks) {
  // R3 is entered from R0 (kept) and from R1, R2 (unreachable)
  AS_blockList list = blocks({blk("R0", {"R3"}), blk("R1", {"R3"}), blk("R2", {"R3"}), blk("R3", {"Z"})});
  G_nodeList nodes = Create_bg(list);
  G_node r3 = nodes->tail->head;
  ASSERT_NE(G_pred(r3), nullptr);
  EXPECT_EQ(G_pred(r3)->head, nodes->head);
  EXPECT_EQ(G_pred(r3)->tail, nullptr);
  G_node again = G_Node(Bg_graph(), nullptr);  // appending still works after pruning
  EXPECT_EQ(again->mykey, 2);
  EXPECT_EQ(Bg_graph()->mylast->head, again);
}

TEST(BgTest, LargeUnreachableChainsScale) {
  // a backwards chain (one removal per sweep) and a fan-in of unreachable
  // blocks into one reachable block
  const int n = 100000;
  std::vector<AS_block> bs = {blk("W_0", {"W_f"})};
  for (int k = 1; k < n; k++) bs.push_back(blk("W_" + std::to_string(k), {"W_" + std::to_string(k - 1)}));
  for (int k = 0; k < n; k++) bs.push_back(blk("W_in" + std::to_string(k), {"W_f"}));
  bs.push_back(blk("W_f", {"Z"}));
  AS_blockList list = blocks(bs);
  G_nodeList nodes = Create_bg(list);
  EXPECT_EQ(shown(nodes), "W_0 (0): 1 \nW_f (1): \n");
  EXPECT_EQ(labels(list), "W_0 W_f");
}

}  // namespace
