// Large and deep programs: the analysis stays near-linear and deep trees do
// not exhaust the stack. Each program is built and analysed in a child
// process so that its memory does not stay with the test runner.
// GCC 12 warns falsely about std::string concatenation at -O3.
#pragma GCC diagnostic ignored "-Wrestrict"
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "semant/semant.h"
#include "support/util.h"

namespace {

char *name(const std::string &s) { return String(s.c_str()); }
A_pos pos() { return A_Pos(1, 1); }
A_exp id(const std::string &s) { return A_IdExp(pos(), name(s)); }
A_exp num(float v) { return A_NumConst(pos(), v); }

// Runs work on a large stack in this (child) process and exits with status
// 0 when it returns true; a failed check writes its reason first.
[[noreturn]] void runChild(const std::function<bool()> &work) {
  int ok = U_runWithLargeStack([&] { return work() ? 1 : 0; });
  std::exit(ok ? 0 : 1);
}

// Reports a failed check in the child.
bool fail(const char *what) {
  std::fprintf(stderr, "check failed: %s\n", what);
  return false;
}

// 200000 locals and assignments, a 200000-term && chain and 20000 classes.
bool manyLocalsStatementsClassesAndALongCondition() {
  const int n = 200000, classes = 20000;
  A_varDeclList decls = nullptr;
  A_stmList stms = nullptr;
  for (int i = n - 1; i >= 0; i--) {
    std::string v = "v" + std::to_string(i);
    decls = A_VarDeclList(A_VarDecl(pos(), A_Type(pos(), A_intType, nullptr), name(v), nullptr), decls);
    stms = A_StmList(A_AssignStm(pos(), id(v), A_OpExp(pos(), id(v), A_plus, num(1))), stms);
  }
  A_exp cond = A_OpExp(pos(), id("v0"), A_less, num(3));
  for (int i = 1; i < n; i++)
    cond = A_OpExp(pos(), cond, A_and, A_OpExp(pos(), id("v" + std::to_string(i)), A_less, num(3)));
  stms = A_StmList(A_IfStm(pos(), cond, A_Putnum(pos(), num(1)), nullptr), stms);
  A_classDeclList cl = nullptr;
  for (int c = classes - 1; c >= 0; c--) {
    std::string f = "f" + std::to_string(c), m = "m" + std::to_string(c);
    A_varDeclList fields = A_VarDeclList(
        A_VarDecl(pos(), A_Type(pos(), A_intType, nullptr), name(f), A_ExpList(num(1), nullptr)), nullptr);
    A_stm ret = A_Return(pos(), A_ClassVarExp(pos(), A_ThisExp(pos()), name(f)));
    A_methodDeclList methods = A_MethodDeclList(
        A_MethodDecl(pos(), A_Type(pos(), A_intType, nullptr), name(m),
                     A_FormalList(A_Formal(pos(), A_Type(pos(), A_intType, nullptr), name("a")), nullptr), nullptr,
                     A_StmList(ret, nullptr)),
        nullptr);
    cl = A_ClassDeclList(A_ClassDecl(pos(), name("C" + std::to_string(c)), nullptr, fields, methods), cl);
  }
  A_prog prog = A_Prog(pos(), A_MainMethod(pos(), decls, stms), cl);
  auto start = std::chrono::steady_clock::now();
  T_funcDeclList fs = transA_Prog(stderr, prog, 8);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int count = 0;
  for (T_funcDeclList l = fs; l; l = l->tail) count++;
  if (count != 1 + classes) return fail("one function per method plus main");
  if (std::strcmp(fs->head->name, "main") != 0) return fail("main comes first");
  if (std::strcmp(fs->tail->head->name, "C0$m0") != 0) return fail("then the first class's method");
  if (getGlobalOffset() != 2 * classes) return fail("one slot per field name and per method name");
  if (secs > 60) return fail("the analysis takes near-linear time");
  return true;
}

// 1 + (1 + (1 + ...)) and -(-(-...)) a million levels deep.
bool expressionsAMillionLevelsDeep() {
  const int depth = 1000000;
  A_exp sum = num(1), neg = num(2);
  for (int i = 0; i < depth; i++) {
    sum = A_OpExp(pos(), num(1), A_plus, sum);
    neg = A_MinusExp(pos(), neg);
  }
  A_stmList stms = A_StmList(A_Putnum(pos(), sum), A_StmList(A_Return(pos(), neg), nullptr));
  A_prog prog = A_Prog(pos(), A_MainMethod(pos(), nullptr, stms), nullptr);
  T_funcDeclList fs = transA_Prog(stderr, prog, 8);
  T_stm body = fs->head->stm;
  if (body->kind != T_SEQ) return fail("two statements");
  if (body->u.SEQ.left->kind != T_EXP || body->u.SEQ.right->kind != T_RETURN) return fail("output, then return");
  return true;
}

// A chain of depth classes, each extending the one before, declaring a field
// (only the root's with an initial value) and overriding a method; main
// creates depth objects, each given to a variable of the root class: of the
// deepest class, or of each class of the chain once. Either way the output
// stays linear.
bool aDeepInheritanceChain(int depth, bool eachClass) {
  A_classDeclList cl = nullptr;
  for (int c = depth - 1; c >= 0; c--) {
    std::string f = "f" + std::to_string(c);
    A_varDeclList fields = A_VarDeclList(
        A_VarDecl(pos(), A_Type(pos(), A_intType, nullptr), name(f), c ? nullptr : A_ExpList(num(1), nullptr)),
        nullptr);
    A_methodDeclList methods = A_MethodDeclList(
        A_MethodDecl(pos(), A_Type(pos(), A_intType, nullptr), name("m"), nullptr, nullptr,
                     A_StmList(A_Return(pos(), A_ClassVarExp(pos(), A_ThisExp(pos()), name("f0"))), nullptr)),
        nullptr);
    char *parent = c ? name("C" + std::to_string(c - 1)) : nullptr;
    cl = A_ClassDeclList(A_ClassDecl(pos(), name("C" + std::to_string(c)), parent, fields, methods), cl);
  }
  std::string deepest = "C" + std::to_string(depth - 1);
  A_varDeclList decls = A_VarDeclList(A_VarDecl(pos(), A_Type(pos(), A_idType, name("C0")), name("o"), nullptr), nullptr);
  A_stmList stms = A_StmList(A_Return(pos(), A_CallExp(pos(), id("o"), name("m"), nullptr)), nullptr);
  for (int i = 0; i < depth; i++) {
    std::string cls = eachClass ? "C" + std::to_string(i) : deepest;
    stms = A_StmList(A_AssignStm(pos(), id("o"), A_NewObjExp(pos(), name(cls))), stms);
  }
  A_prog prog = A_Prog(pos(), A_MainMethod(pos(), decls, stms), cl);
  auto start = std::chrono::steady_clock::now();
  T_funcDeclList fs = transA_Prog(stderr, prog, 8);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!fs || std::strcmp(fs->tail->head->name, "C0$m") != 0) return fail("the functions of every class");
  if (secs > 60) return fail("the analysis takes near-linear time");
  return true;
}

TEST(SemantScaleDeathTest, ADeepInheritanceChain) {
  EXPECT_EXIT(runChild([] { return aDeepInheritanceChain(20000, false); }), testing::ExitedWithCode(0), "^$");
}

TEST(SemantScaleDeathTest, EveryClassOfADeepChainCreatedOnce) {
  EXPECT_EXIT(runChild([] { return aDeepInheritanceChain(100000, true); }), testing::ExitedWithCode(0), "^$");
}

TEST(SemantScaleDeathTest, ManyLocalsStatementsClassesAndALongCondition) {
  EXPECT_EXIT(runChild(manyLocalsStatementsClassesAndALongCondition), testing::ExitedWithCode(0), "^$");
}

TEST(SemantScaleDeathTest, ExpressionsAMillionLevelsDeep) {
  EXPECT_EXIT(runChild(expressionsAMillionLevelsDeep), testing::ExitedWithCode(0), "^$");
}

}  // namespace
