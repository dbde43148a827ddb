#include "ir/translate.h"

#include <cmath>
#include <cstdint>

#include "support/util.h"

int SEM_ARCH_SIZE = 8;

namespace {

// A translated value.
Tr_exp Tr_Ex(T_exp e) {
  Tr_exp t = U_new<Tr_exp_>();
  t->kind = Tr_ex;
  t->u.ex = e;
  return t;
}

// A translated statement.
Tr_exp Tr_Nx(T_stm s) {
  Tr_exp t = U_new<Tr_exp_>();
  t->kind = Tr_nx;
  t->u.nx = s;
  return t;
}

// A new condition record.
Cx newCx(patchList trues, patchList falses, T_stm stm) {
  Cx c = U_new<Cx_>();
  c->trues = trues;
  c->falses = falses;
  c->stm = stm;
  return c;
}

// A translated condition.
Tr_exp Tr_Cx(patchList trues, patchList falses, T_stm stm) {
  Tr_exp t = U_new<Tr_exp_>();
  t->kind = Tr_cx;
  t->u.cx = newCx(trues, falses, stm);
  return t;
}

// Products and sums of 32-bit constants wrap around instead of overflowing.
int32_t wrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// The sum of two int constants, wrapping around on overflow.
int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Whether e is an int constant.
bool isIntConst(T_exp e) { return e->kind == T_CONST && e->type == T_int; }

// An external call with one argument.
T_exp extCall1(const char *name, T_exp arg, T_type type) {
  return T_ExtCall(String(name), T_ExpList(arg, nullptr), type);
}

// EXP of an external call of type int: the put routines and the timers.
Tr_exp extCallStm(const char *name, T_expList args) {
  return Tr_Nx(T_Exp(T_ExtCall(String(name), args, T_int)));
}

// Whether evaluating e has effects of its own: it holds a call or an ESEQ.
bool hasEffects(T_exp e) {
  if (!e) return false;
  switch (e->kind) {
    case T_CALL:
    case T_EXTCALL:
    case T_ESEQ:
      return true;
    case T_BINOP:
      return hasEffects(e->u.BINOP.left) || hasEffects(e->u.BINOP.right);
    case T_MEM:
      return hasEffects(e->u.MEM);
    case T_CAST:
      return hasEffects(e->u.CAST);
    default:
      return false;
  }
}

// The function address fun, built from the object expression obj, re-aimed at
// the temporary that holds the object: MEM(obj) or MEM(obj + offset) become
// MEM(TEMP o) or MEM(TEMP o + offset). Another shape is left as it is.
T_exp addressFromTemp(T_exp fun, T_exp obj, Temp_temp o) {
  if (fun->kind != T_MEM) return fun;
  T_exp addr = fun->u.MEM;
  if (addr == obj) return T_Mem(T_Temp(o), fun->type);
  if (addr->kind == T_BINOP && addr->u.BINOP.op == T_plus && addr->u.BINOP.left == obj)
    return T_Mem(T_Binop(T_plus, T_Temp(o), addr->u.BINOP.right), fun->type);
  return fun;
}

// The parts of a method call shared by call expressions and call statements,
// made in the order the numbering depends on.
struct CallParts {
  Temp_temp objTemp;  // set when the receiver is held in a temporary
  T_exp whole;        // the whole object expression
  T_expList args;     // receiver first, then the arguments
};

// Steps 1 and 2 of a call: the receiver and the converted arguments. When
// the receiver, stripped of its top-level ESEQs, still has effects, the whole
// object is evaluated once into a fresh temporary that serves as receiver.
CallParts callReceiverAndArgs(Tr_exp obj, Tr_expList args) {
  CallParts p{nullptr, unEx(obj), nullptr};
  T_exp receiver = p.whole;
  while (receiver && receiver->kind == T_ESEQ) receiver = receiver->u.ESEQ.exp;
  if (hasEffects(receiver)) {
    p.objTemp = Temp_newtemp(T_int);
    receiver = T_Temp(p.objTemp);
  }
  T_expList head = T_ExpList(receiver, nullptr), last = head;
  for (Tr_expList a = args; a; a = a->tail) {
    last->tail = T_ExpList(unEx(a->head), nullptr);
    last = last->tail;
  }
  p.args = head;
  return p;
}

// The function address of a call: fun itself, or re-aimed at the receiver's
// temporary.
T_exp callAddress(const CallParts &p, Tr_exp fun) {
  T_exp f = unEx(fun);
  return p.objTemp ? addressFromTemp(f, p.whole, p.objTemp) : f;
}

// Builds SEQ(a, b), dropping a missing half.
T_stm seqOpt(T_stm a, T_stm b) {
  if (!a) return b;
  if (!b) return a;
  return T_Seq(a, b);
}

}  // namespace

// The value form of a translated piece; a condition becomes 1 or 0 in a
// fresh temporary.
T_exp unEx(Tr_exp e) {
  if (!e) return nullptr;
  switch (e->kind) {
    case Tr_ex:
      return e->u.ex;
    case Tr_nx:
      return T_Eseq(e->u.nx, T_IntConst(0));
    case Tr_cx: {
      Temp_temp r = Temp_newtemp(T_int);
      Temp_label t = Temp_newlabel();
      Temp_label f = Temp_newlabel();
      Temp_label j = Temp_newlabel();
      doPatch(e->u.cx->trues, t);
      doPatch(e->u.cx->falses, f);
      T_stm tail = T_Seq(T_Label(f), T_Seq(T_Move(T_Temp(r), T_IntConst(0)), T_Label(j)));
      T_stm body = T_Seq(T_Label(t), T_Seq(T_Move(T_Temp(r), T_IntConst(1)), T_Seq(T_Jump(j), tail)));
      return T_Eseq(T_Seq(e->u.cx->stm, body), T_Temp(r));
    }
  }
  return nullptr;
}

// The condition form: a value becomes "value != 0".
Cx unCx(Tr_exp e) {
  if (e->kind == Tr_cx) return e->u.cx;
  T_stm s = T_Cjump(T_ne, unEx(e), T_IntConst(0), nullptr, nullptr);
  return newCx(PatchList(&s->u.CJUMP.t, nullptr), PatchList(&s->u.CJUMP.f, nullptr), s);
}

// The statement form: a value is evaluated for its effect.
T_stm unNx(Tr_exp e) {
  if (!e) return nullptr;
  if (e->kind == Tr_nx) return e->u.nx;
  return T_Exp(unEx(e));
}

// One patch list cell.
patchList PatchList(Temp_label *head, patchList tail) {
  patchList p = U_new<patchList_>();
  p->head = head;
  p->tail = tail;
  p->last = tail ? tail->last : p;
  return p;
}

// Fills every label field of the list with label.
void doPatch(patchList list, Temp_label label) {
  for (; list; list = list->tail) *list->head = label;
}

// The fields of both lists: a with b attached behind its last cell.
patchList joinPatch(patchList a, patchList b) {
  if (!a) return b;
  if (!b) return a;
  a->last->tail = b;
  a->last = b->last;
  return a;
}

// Address of slot index counted from base; a constant index folds.
T_exp movePtr(T_exp base, T_exp index) {
  index = T_Cast(index, T_int);
  if (isIntConst(index) && index->u.CONST == 0) return base;
  T_exp offset = isIntConst(index) ? T_IntConst(wrapMul(index->u.CONST, SEM_ARCH_SIZE))
                                   : T_Binop(T_mul, index, T_IntConst(SEM_ARCH_SIZE));
  return T_Binop(T_plus, base, offset);
}

// malloc of count elements plus the length slot.
T_exp allocArrMem(T_exp count) {
  count = T_Cast(count, T_int);
  T_exp slots = isIntConst(count) ? T_IntConst(wrapAdd(count->u.CONST, 1))
                                  : T_Binop(T_plus, count, T_IntConst(1));
  T_exp bytes = isIntConst(slots) ? T_IntConst(wrapMul(slots->u.CONST, SEM_ARCH_SIZE))
                                  : T_Binop(T_mul, slots, T_IntConst(SEM_ARCH_SIZE));
  return extCall1("malloc", bytes, T_int);
}

// One cell of a translated expression list.
Tr_expList Tr_ExpList(Tr_exp head, Tr_expList tail) {
  Tr_expList l = U_new<Tr_expList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// A binary operator of the source: a condition for the logical operators and
// comparisons, a value for arithmetic.
Tr_exp Tr_OpExp(A_binop op, Tr_exp left, Tr_exp right) {
  switch (op) {
    case A_and: return Tr_andExp(left, right);
    case A_or: return Tr_orExp(left, right);
    case A_less: return Tr_condOpExp(T_lt, left, right);
    case A_le: return Tr_condOpExp(T_le, left, right);
    case A_greater: return Tr_condOpExp(T_gt, left, right);
    case A_ge: return Tr_condOpExp(T_ge, left, right);
    case A_eq: return Tr_condOpExp(T_eq, left, right);
    case A_ne: return Tr_condOpExp(T_ne, left, right);
    case A_plus: return Tr_arOpExp(T_plus, left, right);
    case A_minus: return Tr_arOpExp(T_minus, left, right);
    case A_times: return Tr_arOpExp(T_mul, left, right);
    case A_div: return Tr_arOpExp(T_div, left, right);
  }
  return nullptr;
}

// left && right: the right condition is tried only when the left holds.
Tr_exp Tr_andExp(Tr_exp left, Tr_exp right) {
  Cx l = unCx(left);
  Cx r = unCx(right);
  Temp_label z = Temp_newlabel();
  doPatch(l->trues, z);
  return Tr_Cx(r->trues, joinPatch(l->falses, r->falses),
               T_Seq(l->stm, T_Seq(T_Label(z), r->stm)));
}

// left || right: the right condition is tried only when the left fails.
Tr_exp Tr_orExp(Tr_exp left, Tr_exp right) {
  Cx l = unCx(left);
  Cx r = unCx(right);
  Temp_label z = Temp_newlabel();
  doPatch(l->falses, z);
  return Tr_Cx(joinPatch(l->trues, r->trues), r->falses,
               T_Seq(l->stm, T_Seq(T_Label(z), r->stm)));
}

// An arithmetic operation; the right operand is converted first.
Tr_exp Tr_arOpExp(T_binOp op, Tr_exp left, Tr_exp right) {
  T_exp r = unEx(right);
  T_exp l = unEx(left);
  return Tr_Ex(T_Binop(op, l, r));
}

// A comparison as a condition; the right operand is converted first.
Tr_exp Tr_condOpExp(T_relOp op, Tr_exp left, Tr_exp right) {
  T_exp r = unEx(right);
  T_exp l = unEx(left);
  T_stm s = T_Cjump(op, l, r, nullptr, nullptr);
  return Tr_Cx(PatchList(&s->u.CJUMP.t, nullptr), PatchList(&s->u.CJUMP.f, nullptr), s);
}

// !e: the condition with its two exits exchanged.
Tr_exp Tr_NotExp(Tr_exp e) {
  Cx c = unCx(e);
  return Tr_Cx(c->falses, c->trues, c->stm);
}

// -e as 0 - e.
Tr_exp Tr_MinusExp(Tr_exp e) { return Tr_Ex(T_Binop(T_minus, T_IntConst(0), unEx(e))); }

// Element index of an array; the index is converted first.
Tr_exp Tr_ArrayExp(Tr_exp arr, Tr_exp index, T_type type) {
  T_exp i = unEx(index);
  T_exp a = unEx(arr);
  return Tr_Ex(T_Mem(movePtr(a, i), type));
}

// The length slot just before the first element.
Tr_exp Tr_LengthExp(Tr_exp arr) {
  return Tr_Ex(T_Mem(movePtr(unEx(arr), T_IntConst(-1)), T_int));
}

// A field slot of an object; the slot is converted first.
Tr_exp Tr_ClassVarExp(Tr_exp obj, Tr_exp slot, T_type type) {
  T_exp k = unEx(slot);
  T_exp o = unEx(obj);
  return Tr_Ex(T_Mem(movePtr(o, k), type));
}

// A method slot of an object: the address of the method's function.
Tr_exp Tr_ClassMethExp(Tr_exp obj, Tr_exp slot) { return Tr_ClassVarExp(obj, slot, T_int); }

// The address of a function.
Tr_exp Tr_ClassMethLabel(Temp_label label) { return Tr_Ex(T_Name(label)); }

// A method call whose result is kept in a fresh temporary.
Tr_exp Tr_CallExp(char *name, Tr_exp fun, Tr_exp obj, Tr_expList args, T_type type) {
  CallParts p = callReceiverAndArgs(obj, args);
  Temp_temp r = Temp_newtemp(type);
  T_exp f = callAddress(p, fun);
  T_exp call = T_Eseq(T_Move(T_Temp(r), T_Call(name, f, p.args, type)), T_Temp(r));
  if (p.objTemp) call = T_Eseq(T_Move(T_Temp(p.objTemp), p.whole), call);
  return Tr_Ex(call);
}

// The int constant 1 or 0.
Tr_exp Tr_BoolConst(bool b) { return Tr_Ex(T_IntConst(b ? 1 : 0)); }

// A numeric constant of the given type; an int truncates toward zero and
// saturates at the 32-bit limits (NaN gives 0).
Tr_exp Tr_NumConst(T_type type, float value) {
  if (type == T_float) return Tr_Ex(T_FloatConst(value));
  int32_t i;
  if (std::isnan(value)) i = 0;
  else if (value >= 2147483648.0f) i = INT32_MAX;
  else if (value < -2147483648.0f) i = INT32_MIN;
  else i = static_cast<int32_t>(value);
  return Tr_Ex(T_IntConst(i));
}

// An int constant given as an integer.
Tr_exp Tr_IntConst(int32_t value) { return Tr_Ex(T_IntConst(value)); }

// A variable's temporary.
Tr_exp Tr_IdExp(Temp_temp t) { return Tr_Ex(T_Temp(t)); }

// The receiver's temporary.
Tr_exp Tr_ThisExp(Temp_temp t) { return Tr_Ex(T_Temp(t)); }

// A new array of count elements with its length stored; the count is
// evaluated once.
Tr_exp Tr_NewArrExp(Tr_exp count) {
  T_exp n = T_Cast(unEx(count), T_int);
  if (isIntConst(n)) {
    Temp_temp t = Temp_newtemp(T_int);
    T_stm s = T_Seq(T_Move(T_Temp(t), movePtr(allocArrMem(n), T_IntConst(1))),
                    T_Move(T_Mem(movePtr(T_Temp(t), T_IntConst(-1)), T_int), n));
    return Tr_Ex(T_Eseq(s, T_Temp(t)));
  }
  Temp_temp s = Temp_newtemp(T_int);
  Temp_temp t = Temp_newtemp(T_int);
  T_stm body = T_Seq(
      T_Move(T_Temp(s), n),
      T_Seq(T_Move(T_Temp(t), movePtr(allocArrMem(T_Temp(s)), T_IntConst(1))),
            T_Move(T_Mem(movePtr(T_Temp(t), T_IntConst(-1)), T_int), T_Temp(s))));
  return Tr_Ex(T_Eseq(body, T_Temp(t)));
}

// malloc of an object of the given number of slots.
Tr_exp Tr_NewObjExp(Tr_exp slots) {
  T_exp n = T_Cast(unEx(slots), T_int);
  T_exp bytes = isIntConst(n) ? T_IntConst(wrapMul(n->u.CONST, SEM_ARCH_SIZE))
                              : T_Binop(T_mul, n, T_IntConst(SEM_ARCH_SIZE));
  return Tr_Ex(extCall1("malloc", bytes, T_int));
}

// Statements run before a value; the value is converted first.
Tr_exp Tr_EscExp(Tr_exp stms, Tr_exp exp) {
  T_exp v = unEx(exp);
  if (!stms) return Tr_Ex(v);
  return Tr_Ex(T_Eseq(unNx(stms), v));
}

// A value converted to the given type.
Tr_exp Tr_Cast(Tr_exp e, T_type type) { return Tr_Ex(T_Cast(unEx(e), type)); }

// Reads an int.
Tr_exp Tr_Getint(void) { return Tr_Ex(T_ExtCall(String("getint"), nullptr, T_int)); }

// Reads a float.
Tr_exp Tr_Getfloat(void) { return Tr_Ex(T_ExtCall(String("getfloat"), nullptr, T_float)); }

// Reads a character.
Tr_exp Tr_Getch(void) { return Tr_Ex(T_ExtCall(String("getch"), nullptr, T_int)); }

// Reads an int array; the result is the number of elements read.
Tr_exp Tr_Getarray(Tr_exp arr) {
  return Tr_Ex(extCall1("getarray", T_Cast(unEx(arr), T_int), T_int));
}

// Reads a float array; the result is the number of elements read.
Tr_exp Tr_Getfarray(Tr_exp arr) {
  return Tr_Ex(extCall1("getfarray", T_Cast(unEx(arr), T_int), T_int));
}

// Two statements in sequence; a missing one is dropped.
Tr_exp Tr_StmList(Tr_exp first, Tr_exp rest) {
  if (!first) return rest;
  if (!rest) return first;
  return Tr_Nx(T_Seq(unNx(first), unNx(rest)));
}

// Stores a value, converted to the place's type; the place is converted first.
Tr_exp Tr_AssignStm(Tr_exp place, Tr_exp value) {
  T_exp p = unEx(place);
  T_exp v = unEx(value);
  return Tr_Nx(T_Move(p, T_Cast(v, p->type)));
}

// A new array holding the values, whose address is stored in the place.
// A missing value counts as an element but stores nothing.
Tr_exp Tr_ArrayInit(Tr_exp place, Tr_expList values, T_type type) {
  int32_t n = 0;
  for (Tr_expList v = values; v; v = v->tail) n++;
  if (n == 0) return nullptr;
  Temp_temp t = Temp_newtemp(T_int);
  T_stm seq = T_Seq(T_Move(T_Temp(t), movePtr(allocArrMem(T_IntConst(n)), T_IntConst(1))),
                    T_Move(T_Mem(movePtr(T_Temp(t), T_IntConst(-1)), T_int), T_IntConst(n)));
  int32_t j = 0;
  for (Tr_expList v = values; v; v = v->tail, j++) {
    T_exp value = unEx(v->head);
    if (!value) continue;
    value = T_Cast(value, type);
    seq = T_Seq(seq, T_Move(T_Mem(movePtr(T_Temp(t), T_IntConst(j)), type), value));
  }
  seq = T_Seq(seq, T_Move(unEx(place), T_Temp(t)));
  return Tr_Nx(seq);
}

// if (cond) then else: jumps around the parts that are present.
Tr_exp Tr_IfStm(Tr_exp cond, Tr_exp thenStm, Tr_exp elseStm) {
  Cx c = unCx(cond);
  T_stm body;
  if (thenStm) {
    Temp_label t = Temp_newlabel();
    Temp_label f = Temp_newlabel();
    doPatch(c->trues, t);
    doPatch(c->falses, f);
    if (elseStm) {
      Temp_label j = Temp_newlabel();
      body = T_Seq(T_Label(t),
                   T_Seq(unNx(thenStm),
                         T_Seq(T_Jump(j), T_Seq(T_Label(f), T_Seq(unNx(elseStm), T_Label(j))))));
    } else {
      body = T_Seq(T_Label(t), T_Seq(unNx(thenStm), T_Label(f)));
    }
  } else if (elseStm) {
    Temp_label t = Temp_newlabel();
    Temp_label f = Temp_newlabel();
    doPatch(c->trues, t);
    doPatch(c->falses, f);
    body = T_Seq(T_Label(f), T_Seq(unNx(elseStm), T_Label(t)));
  } else {
    Temp_label l = Temp_newlabel();
    doPatch(c->trues, l);
    doPatch(c->falses, l);
    body = T_Label(l);
  }
  return Tr_Nx(T_Seq(c->stm, body));
}

// while (cond) body, with the loop's test and end labels made by the caller.
Tr_exp Tr_WhileStm(Tr_exp cond, Tr_exp body, Temp_label test, Temp_label end) {
  Cx c = unCx(cond);
  doPatch(c->falses, end);
  T_stm tail;
  if (body) {
    Temp_label b = Temp_newlabel();
    doPatch(c->trues, b);
    tail = T_Seq(T_Label(b), T_Seq(unNx(body), T_Seq(T_Jump(test), T_Label(end))));
  } else {
    doPatch(c->trues, test);
    tail = T_Label(end);
  }
  return Tr_Nx(T_Seq(T_Label(test), T_Seq(c->stm, tail)));
}

// A method call whose result is discarded.
Tr_exp Tr_CallStm(char *name, Tr_exp fun, Tr_exp obj, Tr_expList args, T_type type) {
  CallParts p = callReceiverAndArgs(obj, args);
  T_exp f = callAddress(p, fun);
  T_stm s = T_Exp(T_Call(name, f, p.args, type));
  if (p.objTemp) s = T_Seq(T_Move(T_Temp(p.objTemp), p.whole), s);
  return Tr_Nx(s);
}

// continue: back to the loop's test.
Tr_exp Tr_Continue(Temp_label test) { return Tr_Nx(T_Jump(test)); }

// break: out to the loop's end.
Tr_exp Tr_Break(Temp_label end) { return Tr_Nx(T_Jump(end)); }

// Returns the value converted to the function's type.
Tr_exp Tr_Return(Tr_exp value, T_type type) { return Tr_Nx(T_Return(T_Cast(unEx(value), type))); }

// Writes an int.
Tr_exp Tr_Putint(Tr_exp value) {
  return extCallStm("putint", T_ExpList(T_Cast(unEx(value), T_int), nullptr));
}

// Writes a float.
Tr_exp Tr_Putfloat(Tr_exp value) {
  return extCallStm("putfloat", T_ExpList(T_Cast(unEx(value), T_float), nullptr));
}

// Writes a character.
Tr_exp Tr_Putch(Tr_exp value) {
  return extCallStm("putch", T_ExpList(T_Cast(unEx(value), T_int), nullptr));
}

// Writes count elements of an array; the routine name picks int or float.
static Tr_exp putArrayCall(const char *name, Tr_exp count, Tr_exp arr) {
  T_exp a = T_Cast(unEx(arr), T_int);
  T_exp n = T_Cast(unEx(count), T_int);
  return extCallStm(name, T_ExpList(n, T_ExpList(a, nullptr)));
}

// Writes count elements of an int array.
Tr_exp Tr_Putarray(Tr_exp count, Tr_exp arr) { return putArrayCall("putarray", count, arr); }

// Writes count elements of a float array.
Tr_exp Tr_Putfarray(Tr_exp count, Tr_exp arr) { return putArrayCall("putfarray", count, arr); }

// Starts the timer.
Tr_exp Tr_Starttime(void) { return extCallStm("starttime", nullptr); }

// Stops the timer.
Tr_exp Tr_Stoptime(void) { return extCallStm("stoptime", nullptr); }

// The function "main": declarations, then statements.
T_funcDecl Tr_MainMethod(Tr_exp decls, Tr_exp stms) {
  return T_FuncDecl(String("main"), nullptr, seqOpt(unNx(decls), unNx(stms)), T_int);
}

// The function of a class method.
T_funcDecl Tr_ClassMethod(char *name, Temp_tempList args, Tr_exp decls, Tr_exp stms, T_type type) {
  return T_FuncDecl(name, args, seqOpt(unNx(decls), unNx(stms)), type);
}

// A function in front of a list; a missing function is dropped.
T_funcDeclList Tr_FuncDeclList(T_funcDecl f, T_funcDeclList list) {
  if (!f) return list;
  return T_FuncDeclList(f, list);
}

// List a followed by list b (a is changed).
T_funcDeclList Tr_ChainFuncDeclList(T_funcDeclList a, T_funcDeclList b) {
  if (!a) return b;
  if (!b) return a;
  T_funcDeclList last = a;
  while (last->tail) last = last->tail;
  last->tail = b;
  return a;
}
