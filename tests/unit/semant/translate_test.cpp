// The translation layer: tree shapes, constant folding, conversions and the
// order in which temporaries and labels are made.
// GCC 12 warns falsely about std::string concatenation at -O3.
#pragma GCC diagnostic ignored "-Wrestrict"
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "ir/translate.h"
#include "support/util.h"
#include "tree_text.h"

using tree_text::show;

namespace {

// Names of temporaries and labels relative to the counters at construction.
struct Fresh {
  // Both counters are read when the object is built, so a Fresh has to stand right before the
  // calls it measures. Temporaries with a fixed number, as intTemp makes them, do not move the
  // counter.
  int t0 = Temp_counter();
  int l0 = Temp_labelCounter();
  // The index counts from zero in order of creation. With the counter at 100 at construction, t(1)
  // is "TEMP101", the way show spells it, so expectations hold whatever ran before in the same
  // process.
  std::string t(int k) const { return "TEMP" + std::to_string(t0 + k); }
  std::string L(int k) const { return "L" + std::to_string(l0 + k); }
  int temps() const { return Temp_counter() - t0; }
  int labels() const { return Temp_labelCounter() - l0; }
};

Tr_exp intTemp(int n) { return Tr_IdExp(Temp_namedtemp(n, T_int)); }
Tr_exp floatTemp(int n) { return Tr_IdExp(Temp_namedtemp(n, T_float)); }
Tr_exp iconst(int v) { return Tr_NumConst(T_int, static_cast<float>(v)); }
// a < b on two int temporaries: a condition.
Tr_exp less(int a, int b) { return Tr_OpExp(A_less, intTemp(a), intTemp(b)); }

class TranslateTest : public ::testing::Test {
 protected:
  // Every offset expected below is a multiple of this word size, so it is set again before each
  // test. Another value would change the constants in nearly all the trees.
  void SetUp() override { SEM_ARCH_SIZE = 8; }
};

TEST_F(TranslateTest, AddressesFoldConstantIndexes) {
  struct Case {
    Tr_exp index;
    const char *want;
  } cases[] = {
      {iconst(0), "MEM(TEMP5)"},
      {iconst(3), "MEM(BINOP(+,TEMP5,CONST24))"},
      {intTemp(6), "MEM(BINOP(+,TEMP5,BINOP(*,TEMP6,CONST8)))"},
      // A float index is converted to int and is no longer a constant.
      {Tr_NumConst(T_float, 1.5f), "MEM(BINOP(+,TEMP5,BINOP(*,CAST_i(f1.5),CONST8)))"},
  };
  // A constant index is multiplied out while translating: 3 gives 3 * 8 = 24, and 0 leaves the
  // bare address without an addition. Any other index keeps its multiplication in the tree.
  for (const Case &c : cases) EXPECT_EQ(show(unEx(Tr_ArrayExp(intTemp(5), c.index, T_int))), c.want);
  // The element type changes the load to MEM_f but not the stride: float elements also sit 8 bytes
  // apart, so index 1 is still offset 8.
  EXPECT_EQ(show(unEx(Tr_ArrayExp(intTemp(5), iconst(1), T_float))), "MEM_f(BINOP(+,TEMP5,CONST8))");
  // The length is kept in the word just before element 0, which is why the offset is negative.
  EXPECT_EQ(show(unEx(Tr_LengthExp(intTemp(5)))), "MEM(BINOP(+,TEMP5,CONST-8))");
  EXPECT_EQ(show(unEx(Tr_ClassMethExp(intTemp(99), iconst(2)))), "MEM(BINOP(+,TEMP99,CONST16))");
}

TEST_F(TranslateTest, NewArrayOfConstantAndOfComputedCount) {
  Fresh f;
  // Five elements and the length word take (5 + 1) * 8 = 48 bytes, folded into one constant. The
  // result points 8 bytes past the start of the block, at element 0, so the length lands at offset
  // -8.
  Tr_exp a = Tr_NewArrExp(iconst(5));
  EXPECT_EQ(f.temps(), 1);
  EXPECT_EQ(show(unEx(a)),
            "ESEQ(SEQ(MOVE(" + f.t(0) + ",BINOP(+,EXTCALL(malloc,CONST48),CONST8)),MOVE(MEM(BINOP(+," + f.t(0) +
                ",CONST-8)),CONST5))," + f.t(0) + ")");

  Fresh g;
  // A computed count is needed twice, for the block size and for the stored length. It is
  // therefore converted to int once into a temporary of its own, made before the one for the
  // array.
  Tr_exp b = Tr_NewArrExp(floatTemp(7));
  EXPECT_EQ(g.temps(), 2);
  EXPECT_EQ(show(unEx(b)), "ESEQ(SEQ(MOVE(" + g.t(0) + ",CAST_i(TEMP7)),SEQ(MOVE(" + g.t(1) +
                               ",BINOP(+,EXTCALL(malloc,BINOP(*,BINOP(+," + g.t(0) + ",CONST1),CONST8)),CONST8)),"
                               "MOVE(MEM(BINOP(+," + g.t(1) + ",CONST-8))," + g.t(0) + ")))," + g.t(1) + ")");

  // An object has no length word in front: four slots are 4 * 8 = 32 bytes, and the malloc result
  // is used unshifted.
  EXPECT_EQ(show(unEx(Tr_NewObjExp(iconst(4)))), "EXTCALL(malloc,CONST32)");
}

TEST_F(TranslateTest, ConditionAsValueMakesOneTempThenThreeLabels) {
  Tr_exp c = less(1, 2);
  Fresh f;
  // Turning the condition into a value fills its open exits: the true label leads to storing 1,
  // the false label to storing 0, and both paths meet at the third label. The jump after the first
  // store keeps it from being overwritten by 0.
  T_exp v = unEx(c);
  EXPECT_EQ(f.temps(), 1);
  EXPECT_EQ(f.labels(), 3);
  std::string r = f.t(0), t = f.L(0), fl = f.L(1), j = f.L(2);
  EXPECT_EQ(show(v), "ESEQ(SEQ(CJUMP(<,TEMP1,TEMP2," + t + "," + fl + "),SEQ(LABEL(" + t + "),SEQ(MOVE(" + r +
                         ",CONST1),SEQ(JUMP(" + j + "),SEQ(LABEL(" + fl + "),SEQ(MOVE(" + r + ",CONST0),LABEL(" + j +
                         ")))))))," + r + ")");
}

TEST_F(TranslateTest, OperandConversionOrder) {
  // Arithmetic and comparisons convert the right operand first, && the left.
  Fresh f;
  // Each operand takes three labels when it becomes a value. The right one is converted first and
  // gets 0 to 2, so the left one, though printed first, starts at 3.
  Tr_exp sum = Tr_OpExp(A_plus, less(1, 2), less(3, 4));
  EXPECT_EQ(show(unEx(sum)).find("BINOP(+,ESEQ(SEQ(CJUMP(<,TEMP1,TEMP2," + f.L(3)), 0u);
  EXPECT_NE(show(unEx(sum)).find("CJUMP(<,TEMP3,TEMP4," + f.L(0) + ","), std::string::npos);

  Fresh g;
  Tr_exp cmp = Tr_OpExp(A_eq, less(1, 2), less(3, 4));
  // This call makes the third temporary, for the comparison's own 0 or 1; the two operands made
  // theirs when the comparison was built. It also fills the exits, so only the start of the
  // statement is compared below.
  unEx(cmp);
  EXPECT_EQ(show(cmp->u.cx->stm).find("CJUMP(==,ESEQ(SEQ(CJUMP(<,TEMP1,TEMP2," + g.L(3)), 0u);
  EXPECT_EQ(g.temps(), 3);

  Fresh h;
  Tr_exp both = Tr_OpExp(A_and, less(1, 2), less(3, 4));
  EXPECT_EQ(h.labels(), 1);  // only z: unCx of a condition makes nothing
  // An underscore is an exit not filled in yet. Building && settles only the left operand's true
  // exit, which must reach the test of the right operand; the other three stay open for whoever
  // uses the condition.
  EXPECT_EQ(show(both->u.cx->stm),
            "SEQ(CJUMP(<,TEMP1,TEMP2," + h.L(0) + ",_),SEQ(LABEL(" + h.L(0) + "),CJUMP(<,TEMP3,TEMP4,_,_)))");
}

TEST_F(TranslateTest, AndOrPatchTheirExits) {
  // The order of the next four lines fixes the numbers: the two conditions take labels 0 and 1 for
  // their middle points, then each if statement takes a pair.
  Fresh f;
  Tr_exp a = Tr_andExp(less(1, 2), intTemp(3));
  Tr_exp o = Tr_orExp(intTemp(4), less(5, 6));
  Tr_exp s = Tr_IfStm(a, Tr_Putint(iconst(1)), nullptr);  // labels 2 (t), 3 (f)
  Tr_exp w = Tr_IfStm(o, Tr_Putint(iconst(2)), nullptr);  // labels 4 (t), 5 (f)
  // &&: the left's true exit goes to z, both false exits to f.
  EXPECT_EQ(show(unNx(s)), "SEQ(SEQ(CJUMP(<,TEMP1,TEMP2," + f.L(0) + "," + f.L(3) + "),SEQ(LABEL(" + f.L(0) +
                               "),CJUMP(!=,TEMP3,CONST0," + f.L(2) + "," + f.L(3) + "))),SEQ(LABEL(" + f.L(2) +
                               "),SEQ(EXP(EXTCALL(putint,CONST1)),LABEL(" + f.L(3) + "))))");
  // ||: the left's false exit goes to z, both true exits to t.
  std::string orCond = "SEQ(SEQ(CJUMP(!=,TEMP4,CONST0," + f.L(4) + "," + f.L(1) + "),SEQ(LABEL(" + f.L(1) +
                       "),CJUMP(<,TEMP5,TEMP6," + f.L(4) + "," + f.L(5) + "))),";
  // Only the condition part is compared, as the arm behind it has the shape already checked for
  // the && case.
  EXPECT_EQ(show(unNx(w)).substr(0, orCond.size()), orCond);
}

TEST_F(TranslateTest, NotSwapsTheExits) {
  Tr_exp n = Tr_NotExp(intTemp(1));
  Tr_exp nn = Tr_NotExp(Tr_NotExp(less(1, 2)));
  Fresh f;
  // Without a body there is nothing to label between test and repeat, so the condition's true exit
  // goes straight back to T and no label is made.
  Tr_exp s = Tr_WhileStm(n, nullptr, Temp_namedlabel("T"), Temp_namedlabel("E"));
  // x != 0 fails -> the loop goes on (test), holds -> end.
  EXPECT_EQ(show(unNx(s)), "SEQ(LABEL(T),SEQ(CJUMP(!=,TEMP1,CONST0,E,T),LABEL(E)))");
  EXPECT_EQ(f.labels(), 0);
  // Two negations swap the exits twice and leave the comparison as it was. A body needs one new
  // label, and its jump back to T must come before the end label.
  Tr_exp s2 = Tr_WhileStm(nn, Tr_Putch(iconst(65)), Temp_namedlabel("T"), Temp_namedlabel("E"));
  EXPECT_EQ(show(unNx(s2)), "SEQ(LABEL(T),SEQ(CJUMP(<,TEMP1,TEMP2," + f.L(0) + ",E),SEQ(LABEL(" + f.L(0) +
                                "),SEQ(EXP(EXTCALL(putch,CONST65)),SEQ(JUMP(T),LABEL(E))))))");
}

TEST_F(TranslateTest, IfShapes) {
  Tr_exp then = Tr_Putint(iconst(1)), els = Tr_Putint(iconst(2));
  std::string T = "EXP(EXTCALL(putint,CONST1))", E = "EXP(EXTCALL(putint,CONST2))";
  Fresh f;
  // With both arms there are three labels: then, else and the join. The jump behind the then arm
  // skips the else arm.
  std::string both = show(unNx(Tr_IfStm(intTemp(1), then, els)));
  EXPECT_EQ(both, "SEQ(CJUMP(!=,TEMP1,CONST0," + f.L(0) + "," + f.L(1) + "),SEQ(LABEL(" + f.L(0) + "),SEQ(" + T +
                      ",SEQ(JUMP(" + f.L(2) + "),SEQ(LABEL(" + f.L(1) + "),SEQ(" + E + ",LABEL(" + f.L(2) + ")))))))");
  Fresh g;
  // With only an else arm the true exit has nothing to run, so its label is placed at the end and
  // serves as the join. No jump is needed.
  EXPECT_EQ(show(unNx(Tr_IfStm(intTemp(1), nullptr, els))),
            "SEQ(CJUMP(!=,TEMP1,CONST0," + g.L(0) + "," + g.L(1) + "),SEQ(LABEL(" + g.L(1) + "),SEQ(" + E +
                ",LABEL(" + g.L(0) + "))))");
  Fresh h;
  // With no arms both exits share one label, but the comparison stays in the tree.
  EXPECT_EQ(show(unNx(Tr_IfStm(intTemp(1), nullptr, nullptr))),
            "SEQ(CJUMP(!=,TEMP1,CONST0," + h.L(0) + "," + h.L(0) + "),LABEL(" + h.L(0) + "))");
  // A float condition is compared with a float zero.
  EXPECT_EQ(show(unCx(floatTemp(3))->stm), "CJUMP(!=,TEMP3,CAST_f(CONST0),_,_)");
}

TEST_F(TranslateTest, NumConstTruncatesAndSaturates) {
  // Fractions are cut towards zero, so -3.7 gives -3. Converting an out-of-range float to int is
  // undefined in C++, so such values must be clamped to the nearest limit and NaN must become 0
  // before any cast.
  struct Case {
    float v;
    int32_t want;
  } cases[] = {
      {3.7f, 3},
      {-3.7f, -3},
      {-2147483648.0f, std::numeric_limits<int32_t>::min()},
      {3e9f, std::numeric_limits<int32_t>::max()},
      {-3e9f, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
      {std::nanf(""), 0},
  };
  for (const Case &c : cases) {
    T_exp e = unEx(Tr_NumConst(T_int, c.v));
    EXPECT_EQ(e->type, T_int);
    EXPECT_EQ(e->u.CONST, c.want) << c.v;
  }
  T_exp f = unEx(Tr_NumConst(T_float, 2.0f));
  EXPECT_EQ(f->type, T_float);
  EXPECT_EQ(f->u.FCONST, 2.0f);
}

TEST_F(TranslateTest, AssignmentsAndReturnsConvertToTheTarget) {
  // Conversions of constants stay in the tree as casts and are not folded, so int 1 becomes
  // CAST_f(CONST1) and not a float constant.
  EXPECT_EQ(show(unNx(Tr_AssignStm(floatTemp(10), iconst(1)))), "MOVE(TEMP10,CAST_f(CONST1))");
  EXPECT_EQ(show(unNx(Tr_AssignStm(intTemp(11), Tr_NumConst(T_float, 1.5f)))), "MOVE(TEMP11,CAST_i(f1.5))");
  EXPECT_EQ(show(unNx(Tr_Return(intTemp(11), T_float))), "RETURN(CAST_f(TEMP11))");
  // Negation is built as zero minus the operand, and the zero has to be cast to match a float
  // operand.
  EXPECT_EQ(show(unEx(Tr_MinusExp(floatTemp(10)))), "BINOP_f(-,CAST_f(CONST0),TEMP10)");
  EXPECT_EQ(show(unNx(Tr_Putarray(floatTemp(12), intTemp(13)))), "EXP(EXTCALL(putarray,CAST_i(TEMP12),TEMP13))");
  EXPECT_EQ(show(unNx(Tr_Putfloat(iconst(3)))), "EXP(EXTCALL(putfloat,CAST_f(CONST3)))");
}

TEST_F(TranslateTest, ArrayInitBuildsAFreshArray) {
  EXPECT_EQ(Tr_ArrayInit(intTemp(20), nullptr, T_int), nullptr);
  Fresh f;
  // Two elements need (2 + 1) * 8 = 24 bytes. The int element is cast to the float element type
  // while 2.5 is stored as it is. The variable receives the new array in the last move, after all
  // elements are filled.
  Tr_exp s = Tr_ArrayInit(intTemp(20), Tr_ExpList(iconst(1), Tr_ExpList(Tr_NumConst(T_float, 2.5f), nullptr)),
                          T_float);
  EXPECT_EQ(f.temps(), 1);
  std::string t = f.t(0);
  EXPECT_EQ(show(unNx(s)), "SEQ(SEQ(SEQ(SEQ(MOVE(" + t + ",BINOP(+,EXTCALL(malloc,CONST24),CONST8)),MOVE(MEM(BINOP(+," +
                               t + ",CONST-8)),CONST2)),MOVE(MEM_f(" + t + "),CAST_f(CONST1))),MOVE(MEM_f(BINOP(+," +
                               t + ",CONST8)),f2.5)),MOVE(TEMP20," + t + "))");
}

// A translated value around an IR expression.
Tr_exp ex(T_exp e) {
  Tr_exp t = U_new<Tr_exp_>();
  t->kind = Tr_ex;
  t->u.ex = e;
  return t;
}

TEST_F(TranslateTest, CallsPassTheReceiverWithoutItsStatements) {
  // new C() as object: its statements run inside the function address only.
  T_exp t30 = T_Temp(Temp_namedtemp(30, T_int));
  // The receiver is a statement followed by a plain temporary. That allows the argument to be just
  // TEMP30; repeating the whole expression would call malloc twice and pass a different object
  // from the one whose slot was read.
  Tr_exp obj = ex(T_Eseq(T_Move(t30, T_ExtCall(String("malloc"), nullptr, T_int)), t30));
  Tr_exp fun = Tr_ClassMethExp(obj, iconst(1));
  Fresh f;
  Tr_exp call = Tr_CallExp(String("m"), fun, obj, Tr_ExpList(iconst(7), nullptr), T_float);
  EXPECT_EQ(f.temps(), 1);
  EXPECT_EQ(Temp_namedtemp(f.t0, T_float)->type, T_float);
  EXPECT_EQ(show(unEx(call)), "ESEQ(MOVE(" + f.t(0) +
                                  ",CALL(m,MEM(BINOP(+,ESEQ(MOVE(TEMP30,EXTCALL(malloc)),TEMP30),CONST8)),TEMP30,"
                                  "CONST7))," + f.t(0) + ")");
  // A call used as a statement drops its result, so it needs neither a result temporary nor a
  // move.
  EXPECT_EQ(show(unNx(Tr_CallStm(String("m"), fun, obj, nullptr, T_int))),
            "EXP(CALL(m,MEM(BINOP(+,ESEQ(MOVE(TEMP30,EXTCALL(malloc)),TEMP30),CONST8)),TEMP30))");
}

TEST_F(TranslateTest, ReceiverWithEffectsIsEvaluatedOnceIntoATemporary) {
  // h.bump().box as object: a field of a call result.
  T_exp t31 = T_Temp(Temp_namedtemp(31, T_int));
  T_exp bump = T_Eseq(T_Move(t31, T_Call(String("bump"), T_Temp(Temp_namedtemp(32, T_int)), nullptr, T_int)), t31);
  // Here the call sits inside a memory load, so there is no simple tail to reuse. The whole load
  // must go into a temporary first, or bump would run once for the address and again for the
  // argument.
  Tr_exp obj = ex(T_Mem(T_Binop(T_plus, bump, T_IntConst(16)), T_int));
  std::string whole = "MEM(BINOP(+,ESEQ(MOVE(TEMP31,CALL(bump,TEMP32)),TEMP31),CONST16))";
  Fresh f;
  // The receiver's temporary comes before those of the arguments.
  Tr_exp call = Tr_CallExp(String("get"), Tr_ClassMethExp(obj, iconst(2)), obj,
                           Tr_ExpList(less(1, 2), nullptr), T_int);
  // One temporary each for the receiver, the condition passed as argument and the call's result,
  // in that order.
  EXPECT_EQ(f.temps(), 3);
  std::string o = f.t(0), arg = f.t(1), r = f.t(2);
  std::string s = show(unEx(call));
  EXPECT_EQ(s.substr(0, ("ESEQ(MOVE(" + o + "," + whole + "),ESEQ(MOVE(" + r + ",CALL(get,MEM(BINOP(+," + o +
                         ",CONST16))," + o + ",ESEQ(").size()),
            "ESEQ(MOVE(" + o + "," + whole + "),ESEQ(MOVE(" + r + ",CALL(get,MEM(BINOP(+," + o + ",CONST16))," + o +
                ",ESEQ(");
  EXPECT_NE(s.find("MOVE(" + arg + ",CONST1)"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - r.size() - 3), "," + r + "))");

  // Slot 0 addresses the temporary itself; a call statement moves first.
  Fresh g;
  Tr_exp stm = Tr_CallStm(String("get"), Tr_ClassMethExp(obj, iconst(0)), obj, nullptr, T_int);
  EXPECT_EQ(show(unNx(stm)),
            "SEQ(MOVE(" + g.t(0) + "," + whole + "),EXP(CALL(get,MEM(" + g.t(0) + ")," + g.t(0) + ")))");
}

TEST_F(TranslateTest, LongConditionChainsJoinInLinearTime) {
  // a < b && ... with 200000 terms: joining the false exits must not walk
  // the growing list each time.
  auto start = std::chrono::steady_clock::now();
  Tr_exp c = less(1, 2);
  // Each step adds one more false exit to the list, which gives the 200001 counted below. Walking
  // the list at every join would take about 200000 * 200000 / 2, or 20 billion, steps and miss the
  // time limit.
  for (int i = 0; i < 200000; i++) c = Tr_andExp(c, less(1, 2));
  Temp_label end = Temp_newlabel();
  doPatch(c->u.cx->trues, end);
  doPatch(c->u.cx->falses, end);
  int n = 0;
  for (patchList p = c->u.cx->falses; p; p = p->tail) n++;
  EXPECT_EQ(n, 200001);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(TranslateTest, FunctionsAndLists) {
  T_funcDecl empty = Tr_MainMethod(nullptr, nullptr);
  EXPECT_STREQ(empty->name, "main");
  EXPECT_EQ(empty->stm, nullptr);
  EXPECT_EQ(empty->ret_type, T_int);
  T_funcDecl m = Tr_ClassMethod(String("A$f"), nullptr, Tr_Putch(iconst(1)), Tr_Putch(iconst(2)), T_float);
  EXPECT_EQ(show(m->stm), "SEQ(EXP(EXTCALL(putch,CONST1)),EXP(EXTCALL(putch,CONST2)))");
  EXPECT_EQ(Tr_FuncDeclList(nullptr, nullptr), nullptr);
  T_funcDeclList a = Tr_FuncDeclList(empty, nullptr), b = Tr_FuncDeclList(m, nullptr);
  T_funcDeclList ab = Tr_ChainFuncDeclList(a, b);
  // Chaining links the second list onto the end of the first in place and returns the same cell,
  // so a itself is changed.
  ASSERT_EQ(ab, a);
  EXPECT_EQ(ab->tail, b);
  EXPECT_EQ(Tr_ChainFuncDeclList(nullptr, b), b);
  // A missing first part leaves the other statement alone, without a SEQ around it.
  EXPECT_EQ(show(unNx(Tr_StmList(nullptr, Tr_Starttime()))), "EXP(EXTCALL(starttime))");
  EXPECT_EQ(show(unEx(Tr_EscExp(Tr_Stoptime(), iconst(4)))), "ESEQ(EXP(EXTCALL(stoptime)),CONST4)");
  EXPECT_EQ(show(unEx(Tr_Getfarray(intTemp(9)))), "EXTCALL(getfarray,TEMP9)");
}

}  // namespace
