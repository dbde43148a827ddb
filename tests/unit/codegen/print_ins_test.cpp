// The instruction XML writer: the exact text of every element kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "codegen/print_ins.h"
#include "instr_text.h"
#include "support/util.h"

namespace {

// What AS_print_xml writes for list.
std::string xml(AS_instrList list) { return instrXml(list); }

// The writer takes a list, so a single instruction is wrapped in one cell.
AS_instrList one(AS_instr i) { return AS_InstrList(i, nullptr); }

// Walks backwards because cells are added in front. No arguments would give nullptr, the same as
// an absent operand list.
Temp_tempList temps(std::initializer_list<Temp_temp> ts) {
  Temp_tempList l = nullptr;
  for (auto it = std::rbegin(ts); it != std::rend(ts); ++it) l = Temp_TempList(*it, l);
  return l;
}

// Same construction for jump targets. Order matters, since the first label belongs to the
// placeholder `j0 and the second to `j1.
Temp_labelList labels(std::initializer_list<const char *> ls) {
  Temp_labelList l = nullptr;
  for (auto it = std::rbegin(ls); it != std::rend(ls); ++it) l = Temp_LabelList(Temp_namedlabel(*it), l);
  return l;
}

TEST(PrintInsXmlTest, ElementKinds) {
  // Both types occur, because each temporary is written with its number and the name of its type.
  Temp_temp t101 = Temp_namedtemp(101, T_int), t102 = Temp_namedtemp(102, T_int);
  Temp_temp t105 = Temp_namedtemp(105, T_int), t7 = Temp_namedtemp(7, T_float);
  Temp_temp t8 = Temp_namedtemp(8, T_float);
  struct Case {
    const char *what;
    AS_instr instr;
    const char *expected;
  };
  // The texts keep their placeholders, so the operand elements are needed to fill them in later. A
  // list nests: the tail is a further list element inside the first, after its item. Absent
  // operands are left out entirely, but an empty jump record still gives an empty jumps element,
  // so it differs from a null one.
  const Case cases[] = {
      {"label", AS_Label(String("C3:"), Temp_namedlabel("C3")),
       "<label>\n<assem>C3:</assem>\n<temp_label>C3</temp_label></label>\n"},
      {"oper without operands", AS_Oper(String("}"), nullptr, nullptr, nullptr),
       "<oper>\n<assem>}</assem>\n</oper>\n"},
      {"add of two temporaries", AS_Oper(String("%`d0 = add i64 %`s0, %`s1"), temps({t105}), temps({t101, t102}), nullptr),
       "<oper>\n<assem>%`d0 = add i64 %`s0, %`s1</assem>\n"
       "    <dst><templist><temp><name>105</name><type>T_int</type></temp></templist></dst>\n"
       "    <src><templist><temp><name>101</name><type>T_int</type></temp>"
       "<templist><temp><name>102</name><type>T_int</type></temp></templist></templist></src>\n"
       "</oper>\n"},
      {"conditional branch", AS_Oper(String("br i1 %`s0, label %`j0, label %`j1"), nullptr, temps({t105}),
                                     AS_Targets(labels({"C4", "C5"}))),
       "<oper>\n<assem>br i1 %`s0, label %`j0, label %`j1</assem>\n"
       "    <src><templist><temp><name>105</name><type>T_int</type></temp></templist></src>\n"
       "    <jumps><labellist><label>C4</label><labellist><label>C5</label></labellist></labellist>"
       "</jumps></oper>\n"},
      {"return with its Z label", AS_Oper(String("ret i64 %`s0"), nullptr, temps({t101}), AS_Targets(labels({"Z6"}))),
       "<oper>\n<assem>ret i64 %`s0</assem>\n"
       "    <src><templist><temp><name>101</name><type>T_int</type></temp></templist></src>\n"
       "    <jumps><labellist><label>Z6</label></labellist></jumps></oper>\n"},
      {"empty jump record", AS_Oper(String("x"), nullptr, nullptr, AS_Targets(nullptr)),
       "<oper>\n<assem>x</assem>\n    <jumps></jumps></oper>\n"},
      {"float move", AS_Move(String("%`d0 = fadd double %`s0, 0.0"), temps({t7}), temps({t8})),
       "<move>\n<assem>%`d0 = fadd double %`s0, 0.0</assem>\n"
       "    <dst><templist><temp><name>7</name><type>T_float</type></temp></templist></dst>\n"
       "    <src><templist><temp><name>8</name><type>T_float</type></temp></templist></src>\n"
       "</move>\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The comparison covers blanks and line ends too: the closing oper tag follows a jumps element
    // on the same line, but starts a new line after anything else.
    EXPECT_EQ(xml(one(c.instr)), c.expected);
  }
}

TEST(PrintInsXmlTest, OneLineEndPerInstructionAndNothingForAnEmptyList) {
  // The same instruction record stands in both cells below, and it has to be written once for each
  // cell.
  AS_instr close = AS_Oper(String("}"), nullptr, nullptr, nullptr);
  EXPECT_EQ(xml(AS_InstrList(close, one(close))), "<oper>\n<assem>}</assem>\n</oper>\n<oper>\n<assem>}</assem>\n</oper>\n");
  // An empty list writes no bytes, not even a line end.
  EXPECT_EQ(xml(nullptr), "");
}

}  // namespace
