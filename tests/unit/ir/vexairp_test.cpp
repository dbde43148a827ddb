// IR constructors: value types and the automatic int-to-float conversion.
#include "ir/vexairp.h"

#include <gtest/gtest.h>

TEST(IRTypes, BinopConvertsMixedOperands) {
  // These nodes are reused throughout the test, and the checks compare pointers: an operand must
  // be stored as the very node passed in, or sit unchanged under a cast.
  T_exp one = T_IntConst(1), half = T_FloatConst(2.5f);
  T_exp sum = T_Binop(T_plus, one, half);
  EXPECT_EQ(sum->kind, T_BINOP);
  EXPECT_EQ(sum->type, T_float);
  EXPECT_EQ(sum->u.BINOP.op, T_plus);
  // ASSERT ends the test on a wrong kind, since u.CAST has meaning only in a T_CAST node.
  ASSERT_EQ(sum->u.BINOP.left->kind, T_CAST);
  EXPECT_EQ(sum->u.BINOP.left->type, T_float);
  EXPECT_EQ(sum->u.BINOP.left->u.CAST, one);
  EXPECT_EQ(sum->u.BINOP.right, half);

  T_exp flipped = T_Binop(T_and, half, one);  // the operator plays no part
  EXPECT_EQ(flipped->type, T_float);
  EXPECT_EQ(flipped->u.BINOP.left, half);
  ASSERT_EQ(flipped->u.BINOP.right->kind, T_CAST);
  EXPECT_EQ(flipped->u.BINOP.right->u.CAST, one);

  T_exp two = T_IntConst(2);
  T_exp product = T_Binop(T_mul, one, two);
  EXPECT_EQ(product->type, T_int);
  EXPECT_EQ(product->u.BINOP.left, one);
  EXPECT_EQ(product->u.BINOP.right, two);

  // Two floats need no cast, and one node may serve as both operands.
  T_exp floats = T_Binop(T_div, half, half);
  EXPECT_EQ(floats->type, T_float);
  EXPECT_EQ(floats->u.BINOP.left, half);
  EXPECT_EQ(floats->u.BINOP.right, half);
}

TEST(IRTypes, CjumpConvertsMixedOperands) {
  Temp_label t = Temp_namedlabel("ir_t"), f = Temp_namedlabel("ir_f");
  T_exp x = T_FloatConst(1.5f), n = T_IntConst(3);
  T_stm s = T_Cjump(T_lt, x, n, t, f);
  EXPECT_EQ(s->kind, T_CJUMP);
  EXPECT_EQ(s->u.CJUMP.op, T_lt);
  EXPECT_EQ(s->u.CJUMP.left, x);
  ASSERT_EQ(s->u.CJUMP.right->kind, T_CAST);
  EXPECT_EQ(s->u.CJUMP.right->type, T_float);
  EXPECT_EQ(s->u.CJUMP.right->u.CAST, n);
  EXPECT_EQ(s->u.CJUMP.t, t);
  EXPECT_EQ(s->u.CJUMP.f, f);

  // Equal types leave both operands as they are, and null labels are accepted and stored.
  T_stm ints = T_Cjump(T_eq, n, n, nullptr, nullptr);
  EXPECT_EQ(ints->u.CJUMP.left, n);
  EXPECT_EQ(ints->u.CJUMP.right, n);
  EXPECT_EQ(ints->u.CJUMP.t, nullptr);
}

TEST(IRTypes, CastOnlyWhenTheTypeChanges) {
  T_exp n = T_IntConst(7);
  // Casting to the type a node already has returns that node, not a wrapper around it.
  EXPECT_EQ(T_Cast(n, T_int), n);
  T_exp c = T_Cast(n, T_float);
  EXPECT_EQ(c->kind, T_CAST);
  EXPECT_EQ(c->type, T_float);
  EXPECT_EQ(c->u.CAST, n);
}

TEST(IRTypes, ConstantsAndOtherExpressions) {
  T_exp i = T_IntConst(7), f = T_FloatConst(7.0f);
  EXPECT_EQ(i->kind, T_CONST);
  EXPECT_EQ(f->kind, T_CONST);
  EXPECT_EQ(i->type, T_int);
  EXPECT_EQ(f->type, T_float);
  EXPECT_EQ(i->u.CONST, 7);
  EXPECT_EQ(f->u.FCONST, 7.0f);

  T_exp name = T_Name(Temp_namedlabel("C$m"));
  EXPECT_EQ(name->type, T_int);
  // The type of a memory read comes from the argument; the address below it stays T_int.
  T_exp mem = T_Mem(name, T_float);
  EXPECT_EQ(mem->type, T_float);
  EXPECT_EQ(mem->u.MEM, name);
  T_exp eseq = T_Eseq(T_Exp(i), f);
  EXPECT_EQ(eseq->type, T_float);
  T_exp call = T_Call(const_cast<char *>("m"), mem, T_ExpList(i, nullptr), T_float);
  EXPECT_EQ(call->type, T_float);
  EXPECT_EQ(call->u.CALL.obj, mem);
  T_exp ext = T_ExtCall(const_cast<char *>("putint"), nullptr, T_int);
  EXPECT_EQ(ext->kind, T_EXTCALL);
  EXPECT_EQ(ext->u.EXTCALL.args, nullptr);
}

TEST(IRTypes, TempKeepsTheTypeAtConstruction) {
  // Resetting restarts the numbering, so the second T_newtemp request after a reset yields the
  // same record as the first, now retyped to T_float. The older node e keeps T_int, while a node
  // built afterwards picks up T_float.
  Temp_resettemp();
  Temp_temp t = Temp_newtemp(T_int);
  T_exp e = T_Temp(t);
  Temp_resettemp();
  EXPECT_EQ(Temp_newtemp(T_float), t);
  EXPECT_EQ(t->type, T_float);
  EXPECT_EQ(e->type, T_int);
  EXPECT_EQ(T_Temp(t)->type, T_float);
}

TEST(IRTypes, StatementsStoreTheirOperands) {
  T_exp dst = T_Temp(Temp_newtemp(T_float)), src = T_IntConst(1);
  T_stm move = T_Move(dst, src);  // no conversion
  EXPECT_EQ(move->u.MOVE.src, src);
  T_stm seq = T_Seq(move, T_Return(src));
  EXPECT_EQ(seq->kind, T_SEQ);
  EXPECT_EQ(seq->u.SEQ.left, move);
  EXPECT_EQ(seq->u.SEQ.right->kind, T_RETURN);
  EXPECT_EQ(seq->u.SEQ.right->u.RETURN, src);
  Temp_label l = Temp_namedlabel("ir_l");
  EXPECT_EQ(T_Label(l)->u.LABEL, l);
  EXPECT_EQ(T_Jump(l)->u.JUMP, l);
  // The function returns T_float although its return statement holds the int constant 1: the
  // declared type is stored without converting the body.
  T_funcDecl fn = T_FuncDecl(const_cast<char *>("main"), nullptr, seq, T_float);
  EXPECT_EQ(fn->stm, seq);
  EXPECT_EQ(fn->ret_type, T_float);
  T_funcDeclList fl = T_FuncDeclList(fn, nullptr);
  EXPECT_EQ(fl->head, fn);
  EXPECT_EQ(T_StmList(seq, nullptr)->head, seq);
}

TEST(IRTypes, RelationInverses) {
  struct Case {
    T_relOp op, negated, commuted;
  };
  // Negating gives the relation that holds when the first fails, commuting the one that holds with
  // operands swapped. For T_lt, 2 < 5 fails exactly when 2 >= 5 holds, and it means the same as 5
  // > 2.
  const Case cases[] = {
      {T_eq, T_ne, T_eq}, {T_ne, T_eq, T_ne}, {T_lt, T_ge, T_gt},
      {T_gt, T_le, T_lt}, {T_le, T_gt, T_ge}, {T_ge, T_lt, T_le},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(T_notRel(c.op), c.negated) << c.op;
    EXPECT_EQ(T_commute(c.op), c.commuted) << c.op;
  }
  // Values outside the six relations give T_eq from both functions, so a caller gets no sign of a
  // bad operator.
  EXPECT_EQ(T_notRel(static_cast<T_relOp>(7)), T_eq);
  EXPECT_EQ(T_commute(static_cast<T_relOp>(6)), T_eq);
}
