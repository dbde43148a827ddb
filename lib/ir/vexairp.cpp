// VexaIR+ tree constructors, with the automatic int-to-float conversion of
// mixed operands.
#include "ir/vexairp.h"

#include "support/util.h"

// One expression list cell.
T_expList T_ExpList(T_exp head, T_expList tail) {
  T_expList l = U_new<T_expList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// One statement list cell.
T_stmList T_StmList(T_stm head, T_stmList tail) {
  T_stmList l = U_new<T_stmList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// One function: its name, argument temporaries, body and return type.
T_funcDecl T_FuncDecl(char *name, Temp_tempList args, T_stm stm, T_type ret_type) {
  T_funcDecl f = U_new<T_funcDecl_>();
  f->name = name;
  f->args = args;
  f->stm = stm;
  f->ret_type = ret_type;
  return f;
}

// One function list cell.
T_funcDeclList T_FuncDeclList(T_funcDecl head, T_funcDeclList tail) {
  T_funcDeclList l = U_new<T_funcDeclList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// A new statement of the given kind.
static T_stm newStm(T_stmKind kind) {
  T_stm s = U_new<T_stm_>();
  s->kind = kind;
  return s;
}

// left runs, then right.
T_stm T_Seq(T_stm left, T_stm right) {
  T_stm s = newStm(T_SEQ);
  s->u.SEQ.left = left;
  s->u.SEQ.right = right;
  return s;
}

// Defines label here.
T_stm T_Label(Temp_label label) {
  T_stm s = newStm(T_LABEL);
  s->u.LABEL = label;
  return s;
}

// Jumps to label.
T_stm T_Jump(Temp_label label) {
  T_stm s = newStm(T_JUMP);
  s->u.JUMP = label;
  return s;
}

// Whether e has float type.
static bool isFloat(T_exp e) { return e && e->type == T_float; }

// Converts both operands to float when either is float (the left one is
// converted first); tells whether they are float now.
static bool floatOperands(T_exp &left, T_exp &right) {
  if (!isFloat(left) && !isFloat(right)) return false;
  left = T_Cast(left, T_float);
  right = T_Cast(right, T_float);
  return true;
}

// Jumps to t when left op right holds, else to f; mixed operands become float.
T_stm T_Cjump(T_relOp op, T_exp left, T_exp right, Temp_label t, Temp_label f) {
  T_stm s = newStm(T_CJUMP);
  floatOperands(left, right);
  s->u.CJUMP.op = op;
  s->u.CJUMP.left = left;
  s->u.CJUMP.right = right;
  s->u.CJUMP.t = t;
  s->u.CJUMP.f = f;
  return s;
}

// Stores src into dst (no conversion).
T_stm T_Move(T_exp dst, T_exp src) {
  T_stm s = newStm(T_MOVE);
  s->u.MOVE.dst = dst;
  s->u.MOVE.src = src;
  return s;
}

// Evaluates exp for its effect.
T_stm T_Exp(T_exp exp) {
  T_stm s = newStm(T_EXP);
  s->u.EXP = exp;
  return s;
}

// Returns exp's value.
T_stm T_Return(T_exp exp) {
  T_stm s = newStm(T_RETURN);
  s->u.RETURN = exp;
  return s;
}

// A new expression of the given kind and value type.
static T_exp newExp(T_expKind kind, T_type type) {
  T_exp e = U_new<T_exp_>();
  e->kind = kind;
  e->type = type;
  return e;
}

// left op right: int when both are int, otherwise float with both converted.
T_exp T_Binop(T_binOp op, T_exp left, T_exp right) {
  bool fl = floatOperands(left, right);
  T_exp e = newExp(T_BINOP, fl ? T_float : T_int);
  e->u.BINOP.op = op;
  e->u.BINOP.left = left;
  e->u.BINOP.right = right;
  return e;
}

// The value of the given type stored at address exp.
T_exp T_Mem(T_exp exp, T_type type) {
  T_exp e = newExp(T_MEM, type);
  e->u.MEM = exp;
  return e;
}

// The temporary, typed as the temporary is now.
T_exp T_Temp(Temp_temp temp) {
  T_exp e = newExp(T_TEMP, temp ? temp->type : T_int);
  e->u.TEMP = temp;
  return e;
}

// stm runs, then exp gives the value.
T_exp T_Eseq(T_stm stm, T_exp exp) {
  T_exp e = newExp(T_ESEQ, exp ? exp->type : T_int);
  e->u.ESEQ.stm = stm;
  e->u.ESEQ.exp = exp;
  return e;
}

// The address of the function named by label.
T_exp T_Name(Temp_label label) {
  T_exp e = newExp(T_NAME, T_int);
  e->u.NAME = label;
  return e;
}

// An int constant.
T_exp T_IntConst(int32_t i) {
  T_exp e = newExp(T_CONST, T_int);
  e->u.CONST = i;
  return e;
}

// A float constant.
T_exp T_FloatConst(float f) {
  T_exp e = newExp(T_CONST, T_float);
  e->u.FCONST = f;
  return e;
}

// A call of method id through the function address obj.
T_exp T_Call(char *id, T_exp obj, T_expList args, T_type type) {
  T_exp e = newExp(T_CALL, type);
  e->u.CALL.id = id;
  e->u.CALL.obj = obj;
  e->u.CALL.args = args;
  return e;
}

// A call of the external routine id.
T_exp T_ExtCall(char *id, T_expList args, T_type type) {
  T_exp e = newExp(T_EXTCALL, type);
  e->u.EXTCALL.id = id;
  e->u.EXTCALL.args = args;
  return e;
}

// exp converted to type; exp itself when it already has that type.
T_exp T_Cast(T_exp exp, T_type type) {
  if (exp && exp->type == type) return exp;
  T_exp e = newExp(T_CAST, type);
  e->u.CAST = exp;
  return e;
}

// The comparison that holds exactly when op fails.
T_relOp T_notRel(T_relOp op) {
  switch (op) {
    case T_eq: return T_ne;
    case T_ne: return T_eq;
    case T_lt: return T_ge;
    case T_ge: return T_lt;
    case T_gt: return T_le;
    case T_le: return T_gt;
  }
  return T_eq;
}

// The comparison that holds with the operands swapped.
T_relOp T_commute(T_relOp op) {
  switch (op) {
    case T_eq: return T_eq;
    case T_ne: return T_ne;
    case T_lt: return T_gt;
    case T_gt: return T_lt;
    case T_le: return T_ge;
    case T_ge: return T_le;
  }
  return T_eq;
}
