// The IR tree listing: statement lines, expression texts and indentation.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "codegen/print_stm.h"

namespace {

// The listing of list at depth, as printStm_StmList writes it.
std::string listing(T_stmList list, int depth = 0) {
  // open_memstream allocates and grows this buffer while the listing is written, and the buffer
  // belongs to this function afterwards.
  char *buf = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buf, &size);
  printStm_StmList(out, list, depth);
  // Closing the stream brings buf and size up to date, so neither may be read before this line.
  fclose(out);
  // Copies exactly size bytes, and has to happen before the buffer is freed.
  std::string text(buf, size);
  free(buf);
  return text;
}

// The listing of a single statement.
std::string line(T_stm s, int depth = 0) { return listing(T_StmList(s, nullptr), depth); }

T_exp temp(int n, T_type type = T_int) { return T_Temp(Temp_namedtemp(n, type)); }
T_exp ci(int v) { return T_IntConst(v); }
// Longer lists are made by nesting, as in args(a, args(b)), and the default rest ends the list.
T_expList args(T_exp a, T_expList rest = nullptr) { return T_ExpList(a, rest); }
Temp_label label(const char *text) { return Temp_namedlabel(text); }
char *str(const char *s) { return const_cast<char *>(s); }

// Each expression is followed by a colon and its type, so types can pile up: in "putint
// t105:int:int" the first belongs to the argument and the second to the call. A call without
// arguments still prints the blank after its name, hence "getint :int".
TEST(PrintStm, StatementsAtDepthZero) {
  struct Case {
    T_stm stm;
    const char *text;
  } cases[] = {
      {T_Move(temp(100), T_Binop(T_plus, temp(101), ci(1))),
       "  Move t100:int, Binop(T_plus, t101:int, 1:int):int\n"},
      {T_Cjump(T_lt, temp(102), ci(10), label("L3"), label("L4")),
       "  Cjump T_lt, t102:int, 10:int, L3, L4\n"},
      {T_Exp(T_ExtCall(str("putint"), args(temp(105)), T_int)), "  putint t105:int:int\n"},
      {T_Label(label("C7")), " C7:\n"},
      {T_Jump(label("L9")), "  Jump L9\n"},
      {T_Return(ci(-1)), "  Return -1:int\n"},
      {T_Exp(T_ExtCall(str("getint"), nullptr, T_int)), "  getint :int\n"},
      {T_Move(T_Mem(T_Binop(T_minus, temp(103), ci(8)), T_float), T_FloatConst(0.5f)),
       "  Move Mem(Binop(T_minus, t103:int, 8:int):int):float, 0.500000:float\n"},
      {T_Move(temp(104), T_Name(label("A$m"))), "  Move t104:int, A$m:int\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(line(c.stm), c.text);
}

TEST(PrintStm, CallsListTheirArgumentsAfterTheMethodName) {
  // The object is printed before the dot and is not repeated among the arguments. The last
  // ":float" is the call's own type, after that of 2.5.
  T_exp call = T_Call(str("m"), temp(110), args(temp(99), args(ci(3), args(T_FloatConst(2.5f)))),
                      T_float);
  EXPECT_EQ(line(T_Move(temp(111, T_float), call)),
            "  Move t111:float, t110:int.m t99:int, 3:int, 2.500000:float:float\n");
}

TEST(PrintStm, CastIndentationDependsOnWhereItStands) {
  // One cast node serves in all three trees, so differences in the output come from its position
  // alone.
  T_exp cast = T_Cast(temp(120), T_float);
  // In a call argument (depth -1) no blanks; as a MOVE source (depth 1) two;
  // as a BINOP operand (depth 0) one.
  EXPECT_EQ(line(T_Exp(T_ExtCall(str("putfloat"), args(cast), T_int))),
            "  putfloat Cast(t120:int):float:int\n");
  // Of the three blanks before Cast, one belongs to the separator after the comma and two to the
  // cast itself.
  EXPECT_EQ(line(T_Move(temp(121, T_float), cast)), "  Move t121:float,   Cast(t120:int):float\n");
  EXPECT_EQ(line(T_Move(temp(121, T_float), T_Binop(T_mul, cast, T_FloatConst(1.0f)))),
            "  Move t121:float, Binop(T_mul,  Cast(t120:int):float, 1.000000:float):float\n");
}

TEST(PrintStm, LabelsIndentOnlyBeyondDepthOne) {
  // Own blanks are one more than the depth, up to two: none at -1, one at 0, two at 1. Deeper
  // levels add blanks for the line.
  T_stm l = T_Label(label("L5"));
  EXPECT_EQ(line(l, 0), " L5:\n");
  EXPECT_EQ(line(l, 1), "  L5:\n");
  EXPECT_EQ(line(l, 3), "    " "  L5:\n");  // 4 line blanks, then 2 of its own
  EXPECT_EQ(line(l, -1), "L5:\n");
  // A jump starts with two blanks at depth 0 and gains two per level, so depth 2 gives six.
  EXPECT_EQ(line(T_Jump(label("L5")), 2), "      Jump L5\n");
}

TEST(PrintStm, EseqAndEmptyList) {
  EXPECT_EQ(listing(nullptr), "");
  // The inner statement ends in a comma before its line end, and the value follows on a new line
  // without indentation.
  T_exp e = T_Eseq(T_Move(temp(130), ci(1)), temp(130));
  EXPECT_EQ(line(T_Exp(e)), "  T_Eseq(\n  Move t130:int, 1:int,\nt130:int):int\n");
}

}  // namespace
