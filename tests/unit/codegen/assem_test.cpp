// Instruction records, template formatting and the instruction listing.
#include "codegen/assem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Builds from the last number back, because each step puts its cell in front of the list so far:
// {8, 9} gives a list with 8 at its head, so `s0 means 8 and `s1 means 9. An empty vector gives a
// null list.
Temp_tempList temps(std::vector<int> nums) {
  Temp_tempList l = nullptr;
  for (auto it = nums.rbegin(); it != nums.rend(); ++it) l = Temp_TempList(Temp_namedtemp(*it, T_int), l);
  return l;
}
// The record constructors take char *, so literals need this cast; writing through the result
// would be undefined behaviour.
char *text(const char *s) { return const_cast<char *>(s); }

// Rewinds first, since the printers leave the position at the end of what they wrote. Closes f, so
// the caller must not use it afterwards.
std::string readAll(FILE *f) {
  std::string s;
  rewind(f);
  int c;
  while ((c = fgetc(f)) != EOF) s += static_cast<char>(c);
  fclose(f);
  return s;
}
}  // namespace

TEST(Assem, TemplatePlaceholders) {
  Temp_tempList dst = temps({7}), src = temps({8, 9});
  AS_targets jumps = AS_Targets(Temp_LabelList(Temp_namedlabel("C3"), Temp_LabelList(Temp_namedlabel("C4"), nullptr)));
  struct Case {
    const char *assem, *expected;
  };
  const Case cases[] = {
      {"}", "}"},
      {"%`d0 = add i64 %`s0, 0", "%r7 = add i64 %r8, 0"},
      {"br i1 %`s1, label %`j0, label %`j1", "br i1 %r9, label %C3, label %C4"},
      {"a``b", "a`b"},
      {"a`xb", "ab"},          // any other character: both dropped
      {"end`", "end"},         // a backquote at the end gives nothing
      {"`s5 x", " x"},         // an index beyond the list gives nothing
      {"`j2|`d1|", "||"},
      {"`s x", " x"},          // no index at all gives nothing
      {"%`s01", "%r9"},        // every digit counts: 01 is 1
      {"100% `` done", "100% ` done"},
  };
  for (const Case &c : cases) {
    AS_instr i = AS_Oper(text(c.assem), dst, src, jumps);
    EXPECT_EQ(AS_formatText(i, Temp_name()), c.expected) << c.assem;
  }
}

// The sources are numbered 110 to 121, so `s10 must give r120; a reader that took one digit would
// give r111 and a stray 0. The x in `s1x ends the index and stays in the text.
TEST(Assem, IndexesOfSeveralDigits) {
  std::vector<int> nums;
  for (int i = 0; i < 12; i++) nums.push_back(110 + i);
  AS_instr i = AS_Oper(text("`s10 `s1 `s11 `s1x"), nullptr, temps(nums), nullptr);
  EXPECT_EQ(AS_formatText(i, Temp_name()), "r120 r111 r121 r111x");
}

TEST(Assem, MoveAndLabelKinds) {
  AS_instr move = AS_Move(text("%`d0 = `s0 `j0"), temps({5}), temps({6}));
  EXPECT_EQ(move->kind, I_MOVE);
  EXPECT_EQ(AS_formatText(move, Temp_name()), "%r5 = r6 ");  // a move has no jumps

  Temp_label c3 = Temp_namedlabel("C3");
  AS_instr label = AS_Label(text("C3:"), c3);
  EXPECT_EQ(label->kind, I_LABEL);
  EXPECT_EQ(label->u.LABEL.label, c3);
  EXPECT_EQ(AS_formatText(label, Temp_name()), "C3:");
}

TEST(Assem, PrintersWriteLines) {
  AS_instrList list = AS_InstrList(AS_Label(text("C1:"), Temp_namedlabel("C1")),
                                   AS_InstrList(AS_Oper(text("ret i64 %`s0"), nullptr, temps({42}), nullptr), nullptr));
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  AS_printInstrList(f, list, Temp_name());
  // A null list still writes its closing empty line, which accounts for the second of the two
  // blank lines expected below; AS_print adds none after its instruction.
  AS_printInstrList(f, nullptr, Temp_name());
  AS_print(f, list->head, Temp_name());
  EXPECT_EQ(readAll(f), "C1:\nret i64 %r42\n\n\nC1:\n");
}

// The "; " before "s:" comes only after a destination list with entries: without one the text runs
// "d: s: r3", and with both lists empty it ends in "s: " with the trailing space.
TEST(Assem, FormatAppendsOperandLists) {
  EXPECT_EQ(AS_format("%`d0 = add i64 %`s0, 0", temps({105}), temps({101}), nullptr, Temp_name()),
            "%r105 = add i64 %r101, 0; d: r105; s: r101");
  EXPECT_EQ(AS_format("x", temps({1, 2}), temps({3, 4}), nullptr, Temp_name()), "x; d: r1, r2; s: r3, r4");
  EXPECT_EQ(AS_format("store %`s0", nullptr, temps({3}), nullptr, Temp_name()), "store %r3; d: s: r3");
  EXPECT_EQ(AS_format("br label %`j0", nullptr, nullptr, AS_Targets(Temp_LabelList(Temp_namedlabel("L9"), nullptr)),
                      Temp_name()),
            "br label %L9; d: s: ");
}

// The null cases come first because the last splice changes a itself: it links b into a's tail and
// returns a, with no copy made.
TEST(Assem, Splice) {
  AS_instrList b = AS_InstrList(AS_Label(text("B:"), Temp_namedlabel("B")), nullptr);
  EXPECT_EQ(AS_splice(nullptr, b), b);
  AS_instrList a = AS_InstrList(AS_Label(text("A:"), Temp_namedlabel("A")), nullptr);
  EXPECT_EQ(AS_splice(a, nullptr), a);
  EXPECT_EQ(a->tail, nullptr);
  EXPECT_EQ(AS_splice(a, b), a);
  EXPECT_EQ(a->tail, b);
}

// Compares pointers, not contents: the record must hold the very lists it was given. The jumps
// here are a non-null record around a null label list.
TEST(Assem, RecordsAndProc) {
  Temp_tempList d = temps({1}), s = temps({2});
  AS_targets j = AS_Targets(nullptr);
  AS_instr op = AS_Oper(text("t"), d, s, j);
  EXPECT_EQ(op->kind, I_OPER);
  EXPECT_EQ(op->u.OPER.dst, d);
  EXPECT_EQ(op->u.OPER.src, s);
  EXPECT_EQ(op->u.OPER.jumps, j);
  EXPECT_EQ(AS_formatText(op, Temp_name()), "t");
  AS_instrList body = AS_InstrList(op, nullptr);
  AS_proc p = AS_Proc(text("pro"), body, text("epi"));
  EXPECT_STREQ(p->prolog, "pro");
  EXPECT_EQ(p->body, body);
  EXPECT_STREQ(p->epilog, "epi");
}
