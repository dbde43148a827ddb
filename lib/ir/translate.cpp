#include "ir/translate.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/util.h"

int SEM_ARCH_SIZE = 8;

namespace {

// The rewound numbering: the next temporary and label numbers handed out
// again (-1 when the process's counters are used).
// Each thread's own.
thread_local int64_t replayTemp = -1;
thread_local int replayLabel = -1;
// Since the numbering was marked: the type each temporary number was last
// made with (index: number - keptFrom).
thread_local bool keepingTypes = false;
thread_local int32_t keptFrom = 0;
thread_local std::vector<uint8_t> keptTypes;  // a T_type each

}  // namespace

// A fresh temporary, or the next one made again after a rewind.
Temp_temp Tr_newtemp(T_type type) {
  if (replayTemp >= 0 && replayTemp < Temp_counter()) {
    int32_t num = static_cast<int32_t>(replayTemp++);
    size_t i = static_cast<size_t>(num - keptFrom);
    if (num >= keptFrom && i < keptTypes.size()) type = static_cast<T_type>(keptTypes[i]);
    return Temp_namedtemp(num, type);
  }
  replayTemp = -1;
  Temp_temp t = Temp_newtemp(type);
  if (keepingTypes && t->num >= keptFrom) {
    size_t i = static_cast<size_t>(t->num - keptFrom);
    if (i >= keptTypes.size()) keptTypes.resize(i + 1, T_int);
    keptTypes[i] = static_cast<uint8_t>(type);
  }
  return t;
}

// A fresh label, or the next one made again after a rewind.
Temp_label Tr_newlabel(void) {
  if (replayLabel >= 0 && replayLabel < Temp_labelCounter()) {
    std::string text = "L" + std::to_string(replayLabel++);
    if (S_symbol label = S_find(text.c_str())) return label;
    return Temp_namedlabel(U_lastingString(text.c_str()));
  }
  replayLabel = -1;
  return Temp_newlabel();
}

// The numbering now; types are kept from here on.
Tr_numbering Tr_markNumbering(void) {
  keepingTypes = true;
  keptFrom = Temp_counter();
  keptTypes.clear();
  return Tr_numbering{Temp_counter(), Temp_labelCounter()};
}

// The next temporaries and labels are those that followed mark.
void Tr_rewindNumbering(const Tr_numbering &mark) {
  replayTemp = mark.temp;
  replayLabel = mark.label;
}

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
    p.objTemp = Tr_newtemp(T_int);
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

// After seq (which leaves the new array's address in t): the values stored
// from element 0 on, then t stored into place.
T_stm fillArray(T_stm seq, Temp_temp t, Tr_exp place, Tr_expList values, T_type type) {
  int32_t j = 0;
  for (Tr_expList v = values; v; v = v->tail, j++) {
    T_exp value = unEx(v->head);
    if (!value) continue;
    value = T_Cast(value, type);
    seq = T_Seq(seq, T_Move(T_Mem(movePtr(T_Temp(t), T_IntConst(j)), type), value));
  }
  return T_Seq(seq, T_Move(unEx(place), T_Temp(t)));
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
      Temp_temp r = Tr_newtemp(T_int);
      Temp_label t = Tr_newlabel();
      Temp_label f = Tr_newlabel();
      Temp_label j = Tr_newlabel();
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
  Temp_label z = Tr_newlabel();
  doPatch(l->trues, z);
  return Tr_Cx(r->trues, joinPatch(l->falses, r->falses),
               T_Seq(l->stm, T_Seq(T_Label(z), r->stm)));
}

// left || right: the right condition is tried only when the left fails.
Tr_exp Tr_orExp(Tr_exp left, Tr_exp right) {
  Cx l = unCx(left);
  Cx r = unCx(right);
  Temp_label z = Tr_newlabel();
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
  Temp_temp r = Tr_newtemp(type);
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
    Temp_temp t = Tr_newtemp(T_int);
    T_stm s = T_Seq(T_Move(T_Temp(t), movePtr(allocArrMem(n), T_IntConst(1))),
                    T_Move(T_Mem(movePtr(T_Temp(t), T_IntConst(-1)), T_int), n));
    return Tr_Ex(T_Eseq(s, T_Temp(t)));
  }
  Temp_temp s = Tr_newtemp(T_int);
  Temp_temp t = Tr_newtemp(T_int);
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
  Temp_temp t = Tr_newtemp(T_int);
  T_stm seq = T_Seq(T_Move(T_Temp(t), movePtr(allocArrMem(T_IntConst(n)), T_IntConst(1))),
                    T_Move(T_Mem(movePtr(T_Temp(t), T_IntConst(-1)), T_int), T_IntConst(n)));
  return Tr_Nx(fillArray(seq, t, place, values, type));
}

// if (cond) then else: jumps around the parts that are present.
Tr_exp Tr_IfStm(Tr_exp cond, Tr_exp thenStm, Tr_exp elseStm) {
  Cx c = unCx(cond);
  T_stm body;
  if (thenStm) {
    Temp_label t = Tr_newlabel();
    Temp_label f = Tr_newlabel();
    doPatch(c->trues, t);
    doPatch(c->falses, f);
    if (elseStm) {
      Temp_label j = Tr_newlabel();
      body = T_Seq(T_Label(t),
                   T_Seq(unNx(thenStm),
                         T_Seq(T_Jump(j), T_Seq(T_Label(f), T_Seq(unNx(elseStm), T_Label(j))))));
    } else {
      body = T_Seq(T_Label(t), T_Seq(unNx(thenStm), T_Label(f)));
    }
  } else if (elseStm) {
    Temp_label t = Tr_newlabel();
    Temp_label f = Tr_newlabel();
    doPatch(c->trues, t);
    doPatch(c->falses, f);
    body = T_Seq(T_Label(f), T_Seq(unNx(elseStm), T_Label(t)));
  } else {
    Temp_label l = Tr_newlabel();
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
    Temp_label b = Tr_newlabel();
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

namespace {
T_stm sourceNameCall();
}

// The function "main": declarations, then statements. With checks on, it
// first tells the run-time library the name of the source.
T_funcDecl Tr_MainMethod(Tr_exp decls, Tr_exp stms) {
  T_stm body = seqOpt(unNx(decls), unNx(stms));
  if (Tr_checksOn()) body = seqOpt(sourceNameCall(), body);
  return T_FuncDecl(String("main"), nullptr, body, T_int);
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

// ---------------------------------------------------------------------------
// Checked translation

namespace {

bool g_checks = false;
std::string g_checkSource;

// An int constant of a source position's line or column (0 when unknown).
T_exp lineOf(A_pos pos) { return T_IntConst(pos ? pos->line : 0); }
T_exp colOf(A_pos pos) { return T_IntConst(pos ? pos->col : 0); }

// A call of the failure routine name with the values, then the line and
// column of pos.
T_stm failCall(const char *name, T_expList values, A_pos pos) {
  T_expList tail = T_ExpList(lineOf(pos), T_ExpList(colOf(pos), nullptr));
  if (!values) return T_Exp(T_ExtCall(String(name), tail, T_int));
  T_expList last = values;
  while (last->tail) last = last->tail;
  last->tail = tail;
  return T_Exp(T_ExtCall(String(name), values, T_int));
}

// The statements of a guard: the tests, each a CJUMP whose true exit is
// failure, then the failing branch and the label where the code goes on.
// tests are built by the caller with their true labels left to fill;
// a test's false label is the next test (or the continuation).
struct Guard {
  Temp_label fail = Tr_newlabel();
  Temp_label ok = Tr_newlabel();
  T_stm tests = nullptr;
  // Appends "if (left op right) goto fail"; otherwise the next test.
  void failWhen(T_relOp op, T_exp left, T_exp right) {
    Temp_label next = Tr_newlabel();
    T_stm s = T_Seq(T_Cjump(op, left, right, fail, next), T_Label(next));
    tests = seqOpt(tests, s);
  }
  // Appends "if (left op right) goto label, else go on".
  void branchWhen(T_relOp op, T_exp left, T_exp right, Temp_label label) {
    Temp_label next = Tr_newlabel();
    T_stm s = T_Seq(T_Cjump(op, left, right, label, next), T_Label(next));
    tests = seqOpt(tests, s);
  }
  // The whole guard: the tests fall through to ok; the failing branch calls
  // the routine (which does not return) and would go on at ok.
  T_stm finish(T_stm failing) {
    T_stm tail = T_Seq(T_Jump(ok),
                       T_Seq(T_Label(fail), T_Seq(failing, T_Seq(T_Jump(ok), T_Label(ok)))));
    return seqOpt(tests, tail);
  }
};

// A fresh int temporary holding e: the statement and the temporary.
T_stm intoTemp(Temp_temp t, T_exp e) { return T_Move(T_Temp(t), e); }

// The statement that stops the program when the pointer in t is null.
T_stm nullGuard(Temp_temp t, Tr_nullUse use, A_pos pos) {
  Guard g;
  g.failWhen(T_eq, T_Temp(t), T_IntConst(0));
  return g.finish(failCall("__brem_null_fail", T_ExpList(T_IntConst(use), nullptr), pos));
}

// The statement that stops the program when malloc gave null in t for
// bytes.
T_stm allocGuard(Temp_temp t, T_exp bytes, A_pos pos) {
  Guard g;
  g.failWhen(T_eq, T_Temp(t), T_IntConst(0));
  return g.finish(failCall("__brem_alloc_fail", T_ExpList(bytes, nullptr), pos));
}

// The largest element count whose byte count, with the length slot, still
// fits in 64 bits: (n + 1) * 8 <= 2^63 - 1 for n <= 2^60 - 2. Integer
// constants of the IR are 32-bit, so it is written as a product.
T_exp maxElements() {
  T_exp twoTo60 = T_Binop(T_mul, T_IntConst(1 << 30), T_IntConst(1 << 30));
  return T_Binop(T_minus, twoTo60, T_IntConst(2));
}

// The smallest 64-bit integer, -2^63, as a product of 32-bit constants.
T_exp int64Min() {
  T_exp twoTo62 = T_Binop(T_mul, T_IntConst(INT32_MIN), T_IntConst(INT32_MIN));
  return T_Binop(T_mul, twoTo62, T_IntConst(-2));
}

// The bytes of n array elements and the length slot: (n + 1) * 8.
T_exp arrayBytes(T_exp n) {
  return T_Binop(T_mul, T_Binop(T_plus, n, T_IntConst(1)), T_IntConst(SEM_ARCH_SIZE));
}

// A checked new array of the count in n: the count's guard, the checked
// allocation, and the length stored; the array's address ends up in t.
T_stm newArrayInto(Temp_temp t, Temp_temp n, A_pos pos) {
  Guard g;
  g.failWhen(T_lt, T_Temp(n), T_IntConst(0));
  g.failWhen(T_gt, T_Temp(n), maxElements());
  T_stm count = g.finish(failCall("__brem_length_fail", T_ExpList(T_Temp(n), nullptr), pos));
  Temp_temp block = Tr_newtemp(T_int);
  T_stm alloc = intoTemp(block, extCall1("malloc", arrayBytes(T_Temp(n)), T_int));
  T_stm guard = allocGuard(block, arrayBytes(T_Temp(n)), pos);
  T_stm place = intoTemp(t, movePtr(T_Temp(block), T_IntConst(1)));
  T_stm length = T_Move(T_Mem(movePtr(T_Temp(t), T_IntConst(-1)), T_int), T_Temp(n));
  return T_Seq(count, T_Seq(alloc, T_Seq(guard, T_Seq(place, length))));
}

// The checked receiver and arguments of a call: the receiver always goes
// into a temporary, checked for null unless it is known.
CallParts checkedReceiverAndArgs(Tr_exp obj, Tr_expList args, bool known, A_pos pos,
                                 T_stm *before) {
  CallParts p{Tr_newtemp(T_int), unEx(obj), nullptr};
  *before = intoTemp(p.objTemp, p.whole);
  if (!known) *before = T_Seq(*before, nullGuard(p.objTemp, Tr_nullCall, pos));
  T_expList head = T_ExpList(T_Temp(p.objTemp), nullptr), last = head;
  for (Tr_expList a = args; a; a = a->tail) {
    last->tail = T_ExpList(unEx(a->head), nullptr);
    last = last->tail;
  }
  p.args = head;
  return p;
}

// The call that tells the run-time library the source's name: its length,
// then its bytes four to a constant (the first byte lowest).
T_stm sourceNameCall() {
  const std::string &name = g_checkSource;
  T_expList head = T_ExpList(T_IntConst(static_cast<int32_t>(name.size())), nullptr), last = head;
  for (size_t i = 0; i < name.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4 && i + k < name.size(); k++)
      word |= static_cast<uint32_t>(static_cast<unsigned char>(name[i + k])) << (8 * k);
    last->tail = T_ExpList(T_IntConst(static_cast<int32_t>(word)), nullptr);
    last = last->tail;
  }
  return T_Exp(T_ExtCall(String("__brem_source"), head, T_int));
}

}  // namespace

// Turns the checks on or off and names the source for their messages.
void Tr_setChecks(bool on, const char *source) {
  g_checks = on;
  g_checkSource = source ? source : "";
}

// Whether the checks are on.
bool Tr_checksOn(void) { return g_checks; }

// The value of e in a temporary, checked for null.
Tr_exp Tr_CheckedNonNull(Tr_exp e, Tr_nullUse use, A_pos pos) {
  Temp_temp t = Tr_newtemp(T_int);
  T_stm s = T_Seq(intoTemp(t, unEx(e)), nullGuard(t, use, pos));
  return Tr_Ex(T_Eseq(s, T_Temp(t)));
}

// arr[index] behind its null and bounds checks.
Tr_exp Tr_CheckedArrayExp(Tr_exp arr, Tr_exp index, T_type type, A_pos pos) {
  Temp_temp a = Tr_newtemp(T_int);
  Temp_temp i = Tr_newtemp(T_int);
  T_stm s = T_Seq(intoTemp(a, unEx(arr)), intoTemp(i, T_Cast(unEx(index), T_int)));
  s = T_Seq(s, nullGuard(a, Tr_nullIndex, pos));
  // Two plain comparisons with the length slot: LLVM drops the lower one for
  // an index it knows is not negative, and the upper one under a loop
  // condition that compares with the same length.
  Guard g;
  g.failWhen(T_lt, T_Temp(i), T_IntConst(0));
  g.failWhen(T_ge, T_Temp(i), T_Mem(movePtr(T_Temp(a), T_IntConst(-1)), T_int));
  T_expList values =
      T_ExpList(T_Temp(i), T_ExpList(T_Mem(movePtr(T_Temp(a), T_IntConst(-1)), T_int), nullptr));
  s = T_Seq(s, g.finish(failCall("__brem_index_fail", values, pos)));
  return Tr_Ex(T_Eseq(s, T_Mem(movePtr(T_Temp(a), T_Temp(i)), type)));
}

// left / right; an int division behind its divisor checks.
Tr_exp Tr_CheckedDivExp(Tr_exp left, Tr_exp right, A_pos pos) {
  T_exp r = unEx(right);
  T_exp l = unEx(left);
  T_exp plain = T_Binop(T_div, l, r);
  if (plain->type == T_float) return Tr_Ex(plain);
  Temp_temp lt = Tr_newtemp(T_int);
  Temp_temp rt = Tr_newtemp(T_int);
  T_stm s = T_Seq(intoTemp(lt, l), intoTemp(rt, r));
  Guard g;
  g.failWhen(T_eq, T_Temp(rt), T_IntConst(0));
  Temp_label minusOne = Tr_newlabel();
  g.tests = seqOpt(g.tests, T_Seq(T_Cjump(T_eq, T_Temp(rt), T_IntConst(-1), minusOne, g.ok),
                                  T_Label(minusOne)));
  g.failWhen(T_eq, T_Temp(lt), int64Min());
  T_expList values = T_ExpList(T_Temp(lt), T_ExpList(T_Temp(rt), nullptr));
  s = T_Seq(s, g.finish(failCall("__brem_div_fail", values, pos)));
  return Tr_Ex(T_Eseq(s, T_Binop(T_div, T_Temp(lt), T_Temp(rt))));
}

// new T[count] with its count and allocation checked.
Tr_exp Tr_CheckedNewArrExp(Tr_exp count, A_pos pos) {
  Temp_temp n = Tr_newtemp(T_int);
  Temp_temp t = Tr_newtemp(T_int);
  T_stm s = T_Seq(intoTemp(n, T_Cast(unEx(count), T_int)), newArrayInto(t, n, pos));
  return Tr_Ex(T_Eseq(s, T_Temp(t)));
}

// malloc of an object, checked.
Tr_exp Tr_CheckedNewObjExp(Tr_exp slots, A_pos pos) {
  T_exp bytes = unEx(Tr_NewObjExp(slots))->u.EXTCALL.args->head;
  Temp_temp t = Tr_newtemp(T_int);
  T_stm s = T_Seq(intoTemp(t, extCall1("malloc", bytes, T_int)), allocGuard(t, bytes, pos));
  return Tr_Ex(T_Eseq(s, T_Temp(t)));
}

// arr[] = {values} with the allocation checked.
Tr_exp Tr_CheckedArrayInit(Tr_exp place, Tr_expList values, T_type type, A_pos pos) {
  int32_t n = 0;
  for (Tr_expList v = values; v; v = v->tail) n++;
  if (n == 0) return nullptr;
  Temp_temp count = Tr_newtemp(T_int);
  Temp_temp t = Tr_newtemp(T_int);
  T_stm seq = T_Seq(intoTemp(count, T_IntConst(n)), newArrayInto(t, count, pos));
  return Tr_Nx(fillArray(seq, t, place, values, type));
}

// A method call whose result is kept, its receiver checked.
Tr_exp Tr_CheckedCallExp(char *name, Tr_exp fun, Tr_exp obj, Tr_expList args, T_type type,
                         bool receiverKnown, A_pos pos) {
  T_stm before = nullptr;
  CallParts p = checkedReceiverAndArgs(obj, args, receiverKnown, pos, &before);
  Temp_temp r = Tr_newtemp(type);
  T_exp f = callAddress(p, fun);
  T_exp call = T_Eseq(T_Move(T_Temp(r), T_Call(name, f, p.args, type)), T_Temp(r));
  return Tr_Ex(T_Eseq(before, call));
}

// A method call whose result is discarded, its receiver checked.
Tr_exp Tr_CheckedCallStm(char *name, Tr_exp fun, Tr_exp obj, Tr_expList args, T_type type,
                         bool receiverKnown, A_pos pos) {
  T_stm before = nullptr;
  CallParts p = checkedReceiverAndArgs(obj, args, receiverKnown, pos, &before);
  T_exp f = callAddress(p, fun);
  return Tr_Nx(T_Seq(before, T_Exp(T_Call(name, f, p.args, type))));
}

// getarray / getfarray of an array checked for null.
Tr_exp Tr_CheckedGetarray(Tr_exp arr, bool isFloat, A_pos pos) {
  Tr_exp a = Tr_CheckedNonNull(arr, Tr_nullGetarray, pos);
  return isFloat ? Tr_Getfarray(a) : Tr_Getarray(a);
}

// putarray / putfarray of an array checked for null; the count is
// evaluated first, as unchecked.
Tr_exp Tr_CheckedPutarray(Tr_exp count, Tr_exp arr, bool isFloat, A_pos pos) {
  Temp_temp n = Tr_newtemp(T_int);
  T_stm first = intoTemp(n, T_Cast(unEx(count), T_int));
  Tr_exp a = Tr_CheckedNonNull(arr, Tr_nullPutarray, pos);
  Tr_exp put = isFloat ? Tr_Putfarray(Tr_IdExp(n), a) : Tr_Putarray(Tr_IdExp(n), a);
  return Tr_Nx(T_Seq(first, unNx(put)));
}
