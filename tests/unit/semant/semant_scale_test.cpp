// Large and deep programs: the analysis stays near-linear and deep trees do
// not exhaust the stack.
// GCC 12 warns falsely about std::string concatenation at -O3.
#pragma GCC diagnostic ignored "-Wrestrict"
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "semant/semant.h"
#include "support/util.h"

namespace {

char *name(const std::string &s) { return String(s.c_str()); }
A_pos pos() { return A_Pos(1, 1); }
A_exp id(const std::string &s) { return A_IdExp(pos(), name(s)); }
A_exp num(float v) { return A_NumConst(pos(), v); }

// Seconds spent running f on a large stack.
double timed(const std::function<void()> &f) {
  auto start = std::chrono::steady_clock::now();
  U_runWithLargeStack([&] {
    f();
    return 0;
  });
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(SemantScale, ManyLocalsStatementsClassesAndALongCondition) {
  const int n = 200000, classes = 20000;
  A_varDeclList decls = nullptr;
  A_stmList stms = nullptr;
  for (int i = n - 1; i >= 0; i--) {
    std::string v = "v" + std::to_string(i);
    decls = A_VarDeclList(A_VarDecl(pos(), A_Type(pos(), A_intType, nullptr), name(v), nullptr), decls);
    stms = A_StmList(A_AssignStm(pos(), id(v), A_OpExp(pos(), id(v), A_plus, num(1))), stms);
  }
  A_exp cond = A_OpExp(pos(), id("v0"), A_less, num(3));
  for (int i = 1; i < n; i++) cond = A_OpExp(pos(), cond, A_and, A_OpExp(pos(), id("v" + std::to_string(i)), A_less, num(3)));
  stms = A_StmList(A_IfStm(pos(), cond, A_Putnum(pos(), num(1)), nullptr), stms);
  A_classDeclList cl = nullptr;
  for (int c = classes - 1; c >= 0; c--) {
    std::string f = "f" + std::to_string(c), m = "m" + std::to_string(c);
    A_varDeclList fields = A_VarDeclList(A_VarDecl(pos(), A_Type(pos(), A_intType, nullptr), name(f), A_ExpList(num(1), nullptr)), nullptr);
    A_stm ret = A_Return(pos(), A_ClassVarExp(pos(), A_ThisExp(pos()), name(f)));
    A_methodDeclList methods = A_MethodDeclList(
        A_MethodDecl(pos(), A_Type(pos(), A_intType, nullptr), name(m),
                     A_FormalList(A_Formal(pos(), A_Type(pos(), A_intType, nullptr), name("a")), nullptr), nullptr,
                     A_StmList(ret, nullptr)),
        nullptr);
    cl = A_ClassDeclList(A_ClassDecl(pos(), name("C" + std::to_string(c)), nullptr, fields, methods), cl);
  }
  A_prog prog = A_Prog(pos(), A_MainMethod(pos(), decls, stms), cl);
  T_funcDeclList fs = nullptr;
  int slotsBefore = getGlobalOffset();
  double secs = timed([&] { fs = transA_Prog(stderr, prog, 8); });
  int count = 0;
  for (T_funcDeclList l = fs; l; l = l->tail) count++;
  EXPECT_EQ(count, 1 + classes);
  EXPECT_STREQ(fs->head->name, "main");
  EXPECT_STREQ(fs->tail->head->name, "C0$m0");
  EXPECT_EQ(getGlobalOffset() - slotsBefore, 2 * classes);
  EXPECT_LT(secs, 20.0);
}

TEST(SemantScale, ExpressionsAMillionLevelsDeep) {
  // 1 + (1 + (1 + ...)) and -(-(-...)) a million levels deep.
  const int depth = 1000000;
  A_exp sum = num(1), neg = num(2);
  for (int i = 0; i < depth; i++) {
    sum = A_OpExp(pos(), num(1), A_plus, sum);
    neg = A_MinusExp(pos(), neg);
  }
  A_stmList stms = A_StmList(A_Putnum(pos(), sum), A_StmList(A_Return(pos(), neg), nullptr));
  A_prog prog = A_Prog(pos(), A_MainMethod(pos(), nullptr, stms), nullptr);
  T_funcDeclList fs = nullptr;
  timed([&] { fs = transA_Prog(stderr, prog, 8); });
  ASSERT_NE(fs, nullptr);
  T_stm body = fs->head->stm;
  ASSERT_EQ(body->kind, T_SEQ);
  EXPECT_EQ(body->u.SEQ.left->kind, T_EXP);
  EXPECT_EQ(body->u.SEQ.right->kind, T_RETURN);
}

}  // namespace
