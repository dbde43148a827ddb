// Instruction blocks and the joining of prolog, blocks and epilog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/assemblock.h"
#include "instr_text.h"
#include "support/util.h"

namespace {

char *text(const std::string &s) { return String(s.c_str()); }

AS_instr oper(const std::string &assem, std::vector<const char *> targets, bool withRecord = true) {
  Temp_labelList labels = nullptr;
  for (auto it = targets.rbegin(); it != targets.rend(); ++it)
    labels = Temp_LabelList(Temp_namedlabel(*it), labels);
  return AS_Oper(text(assem), nullptr, nullptr, withRecord ? AS_Targets(labels) : nullptr);
}

AS_instrList list(std::vector<AS_instr> is) {
  AS_instrList l = nullptr;
  for (auto it = is.rbegin(); it != is.rend(); ++it) l = AS_InstrList(*it, l);
  return l;
}

// A block "NAME:", "body NAME", then a branch to the targets: one target is a
// jump, two a conditional branch; "Z..." targets make a return.
AS_block blk(const char *name, std::vector<const char *> targets) {
  AS_instr label = AS_Label(text(std::string(name) + ":"), Temp_namedlabel(name));
  AS_instr body = oper(std::string("body ") + name, {}, false);
  AS_instr last;
  if (targets.size() == 2)
    last = oper("br i1 c, label %`j0, label %`j1", targets);
  else if (targets[0][0] == 'Z')
    last = oper("ret i64 0", targets);
  else
    last = oper("br label %`j0", targets);
  return AS_Block(list({label, body, last}));
}

AS_blockList blocks(std::vector<AS_block> bs) {
  AS_blockList l = nullptr;
  for (auto it = bs.rbegin(); it != bs.rend(); ++it) l = AS_BlockList(*it, l);
  return l;
}

AS_instrList prolog() { return list({oper("define", {}, false)}); }
AS_instrList epilog() { return list({oper("}", {}, false)}); }

TEST(AsBlockTest, LabelAndSuccessorsOfABlock) {
  AS_block b = blk("B1", {"B2", "B3"});
  EXPECT_EQ(b->label, Temp_namedlabel("B1"));
  ASSERT_NE(b->succs, nullptr);
  EXPECT_EQ(b->succs->head, Temp_namedlabel("B2"));
  EXPECT_EQ(b->succs->tail->head, Temp_namedlabel("B3"));

  // not starting with a label, not ending with a jump record
  AS_block plain = AS_Block(list({oper("a", {}, false), AS_Label(text("X:"), Temp_namedlabel("X"))}));
  EXPECT_EQ(plain->label, nullptr);
  EXPECT_EQ(plain->succs, nullptr);
}

TEST(AsBlockTest, Splicing) {
  AS_blockList a = blocks({blk("S1", {"S2"})});
  AS_blockList b = blocks({blk("S2", {"Z1"})});
  EXPECT_EQ(AS_BlockSplice(nullptr, b), b);
  EXPECT_EQ(AS_BlockSplice(a, nullptr), a);
  EXPECT_EQ(a->tail, nullptr);
  EXPECT_EQ(AS_BlockSplice(a, b), a);
  EXPECT_EQ(a->tail, b);
}

TEST(AsTraceScheduleTest, WithoutJumpRemovalBlocksStayInListOrder) {
  AS_instrList joined =
      AS_traceSchedule(blocks({blk("A1", {"C1"}), blk("B1", {"A1"}), blk("C1", {"Z9"})}), prolog(),
                       epilog(), false);
  EXPECT_EQ(instrLines(joined),
            "define\nA1:\nbody A1\nbr label %C1\nB1:\nbody B1\nbr label %A1\n"
            "C1:\nbody C1\nret i64 0\n}\n");
}

TEST(AsTraceScheduleTest, EmptyAndMissingParts) {
  EXPECT_EQ(instrLines(AS_traceSchedule(nullptr, prolog(), epilog(), true)), "define\n}\n");
  EXPECT_EQ(instrLines(AS_traceSchedule(blocks({blk("A2", {"Z9"})}), nullptr, epilog(), false)),
            "A2:\nbody A2\nret i64 0\n}\n");
  EXPECT_EQ(AS_traceSchedule(nullptr, nullptr, nullptr, false), nullptr);
}

TEST(AsTraceScheduleTest, RemovingJumps) {
  // A jumps to C, which is placed right after A without the jump; B jumps back
  // to the placed A (kept); C's conditional branch and D's return are kept.
  AS_instrList joined = AS_traceSchedule(
      blocks({blk("A3", {"C3"}), blk("B3", {"A3"}), blk("C3", {"B3", "D3"}), blk("D3", {"Z3"})}),
      prolog(), epilog(), true);
  EXPECT_EQ(instrLines(joined),
            "define\nA3:\nbody A3\nC3:\nbody C3\nbr i1 c, label %B3, label %D3\n"
            "B3:\nbody B3\nbr label %A3\nD3:\nbody D3\nret i64 0\n}\n");
}

TEST(AsTraceScheduleTest, RemovingJumpsFollowsAChain) {
  // E jumps to G, G to F, F to a label that heads no block.
  AS_instrList joined = AS_traceSchedule(
      blocks({blk("E4", {"G4"}), blk("F4", {"X4"}), blk("G4", {"F4"})}), nullptr, epilog(), true);
  EXPECT_EQ(instrLines(joined), "E4:\nbody E4\nG4:\nbody G4\nF4:\nbody F4\nbr label %X4\n}\n");
}

TEST(AsTraceScheduleTest, ManyBlocksScale) {
  // a long chain, every block jumping to the one listed before it
  const int n = 200000;
  std::vector<AS_block> bs;
  std::vector<std::string> names;
  for (int k = 0; k < n; k++) names.push_back("N5_" + std::to_string(k));
  for (int k = 0; k < n; k++)
    bs.push_back(blk(String(names[k].c_str()), {String(names[k > 0 ? k - 1 : n - 1].c_str())}));
  AS_instrList joined = AS_traceSchedule(blocks(bs), nullptr, nullptr, true);
  // block 0 jumps to the last block, which then runs back down to block 1;
  // block 1's jump goes to the placed block 0 and stays
  EXPECT_EQ(instrCount(joined), 2 * n + 1);
  EXPECT_EQ(joined->tail->tail->head->u.LABEL.label, Temp_namedlabel(names[n - 1].c_str()));
}

}  // namespace
