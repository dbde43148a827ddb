// Instruction selection: the texts, operand lists and numbering of fresh
// temporaries and labels for every statement and expression kind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codegen/canon.h"
#include "codegen/llvmgen.h"
#include "instr_text.h"

namespace {

// A few temporaries below the fresh range, so that they never move the counter.
struct Temps {
  // The numbers 1 to 5 appear literally in the expected texts as %r1 to %r5, so renumbering a
  // field means rewriting those strings. a, b and x select i64 instructions.
  Temp_temp a = Temp_namedtemp(1, T_int);
  Temp_temp b = Temp_namedtemp(2, T_int);
  // f and g are the float operands. Their type alone turns the same tree shapes into double
  // instructions.
  Temp_temp f = Temp_namedtemp(3, T_float);
  Temp_temp g = Temp_namedtemp(4, T_float);
  Temp_temp x = Temp_namedtemp(5, T_int);
};

T_exp TA(Temp_temp t) { return T_Temp(t); }
T_exp I(int v) { return T_IntConst(v); }
T_exp F(float v) { return T_FloatConst(v); }
// The same text gives the same label record, which is why tests can compare labels by pointer with
// EXPECT_EQ.
Temp_label L(const char *s) { return Temp_namedlabel(s); }

// An expression list of the given expressions.
T_expList args(std::vector<T_exp> es) {
  T_expList list = nullptr;
  // The list grows at its head, so the vector is walked from the back to keep its order. An empty
  // vector gives nullptr, which is the empty argument list.
  for (auto it = es.rbegin(); it != es.rend(); ++it) list = T_ExpList(*it, list);
  return list;
}

// A one-statement block.
T_stmList block(std::vector<T_stm> ss) {
  T_stmList list = nullptr;
  // Built from the back for the same reason as args(), so the first element of ss is the first
  // statement of the block.
  for (auto it = ss.rbegin(); it != ss.rend(); ++it) list = T_StmList(*it, list);
  return list;
}

// type is the result type of the call. It defaults to int, so only a float routine such as
// getfloat has to name it.
T_exp ext(const char *name, std::vector<T_exp> es, T_type type = T_int) {
  return T_ExtCall(const_cast<char *>(name), args(es), type);
}

// obj is the expression for the method's address, not the receiver. The receiver has to be passed
// as the first element of es. The name "m" never shows up in the selected text, because the call
// goes through the converted address.
T_exp call(T_exp obj, std::vector<T_exp> es, T_type type = T_int) {
  return T_Call(const_cast<char *>("m"), obj, args(es), type);
}

// One row of a selection table. what names the row in a failure message, and expected holds the
// complete text, so one extra or missing instruction fails the row.
struct Case {
  const char *what;
  // Return type handed to llvmprolog before selection. It decides whether a RETURN needs a
  // conversion and has no effect on the other statement kinds used here.
  T_type ret;
  // Builds the statement when its row runs rather than when the table is made, so anything it
  // creates comes before the counters are read.
  std::function<T_stm(Temps &)> make;
  const char *expected;  // {tK}: K-th fresh temporary, {lK}: K-th fresh label
};

// Selects each case's statement as one block in a function of the case's
// return type and compares the formatted instructions.
void runCases(const std::vector<Case> &cases) {
  Temps t;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Called for its effect only: it records the return type that the selection of a RETURN
    // consults. The define line it returns is dropped.
    llvmprolog("f", nullptr, c.ret);
    T_stm s = c.make(t);
    // Read after the statement exists and before it is selected, so {t0} and {l0} are the first
    // ones the selection itself makes. Reading them any earlier would shift the expected numbers
    // if make() created temporaries or labels.
    int temps = Temp_counter(), labels = Temp_labelCounter();
    EXPECT_EQ(instrLines(llvmbody(block({s}))), numbered(c.expected, temps, labels));
  }
}

// Fresh numbers follow the order of creation, while lines follow the order of evaluation, so the
// two can differ. A constant operand of a BINOP gets a temporary of its own through an addition of
// zero, but a constant that is the source of a MOVE goes straight into the destination.
TEST(LlvmgenTest, ArithmeticMovesConstantsAndCasts) {
  runCases({
      {"worked example: the BINOP computes into the MOVE's temporary", T_int,
       [](Temps &t) { return T_Move(TA(t.a), T_Binop(T_plus, TA(t.b), I(1))); },
       "%r{t0} = add i64 1, 0\n%r1 = add i64 %r2, %r{t0}\n"},
      {"nested float BINOP: destination made before its operands", T_int,
       [](Temps &t) {
         // The inner division reserves {t0} for its result before its operand 2.5 takes {t1}. The
         // constant still has to be computed first, so the {t1} line is printed above the {t0}
         // line. The outer product needs no fresh temporary, because it writes directly to %r3.
         return T_Move(TA(t.f), T_Binop(T_mul, TA(t.g), T_Binop(T_div, TA(t.g), F(2.5f))));
       },
       "%r{t1} = fadd double 2.500000, 0.0\n%r{t0} = fdiv double %r4, %r{t1}\n"
       "%r3 = fmul double %r4, %r{t0}\n"},
      {"int sub of two temporaries", T_int,
       [](Temps &t) { return T_Move(TA(t.a), T_Binop(T_minus, TA(t.a), TA(t.b))); },
       "%r1 = sub i64 %r1, %r2\n"},
      {"int TEMP to TEMP", T_int, [](Temps &t) { return T_Move(TA(t.a), TA(t.b)); },
       "%r1 = add i64 %r2, 0\n"},
      {"float TEMP to TEMP", T_int, [](Temps &t) { return T_Move(TA(t.f), TA(t.g)); },
       "%r3 = fadd double %r4, 0.0\n"},
      {"float constant", T_int, [](Temps &t) { return T_Move(TA(t.f), F(-0.125f)); },
       "%r3 = fadd double -0.125000, 0.0\n"},
      {"NAME", T_int, [](Temps &t) { return T_Move(TA(t.x), T_Name(L("C$m"))); },
       "%r5 = ptrtoint i64* @C$m to i64\n"},
      {"CAST to int: destination first, then the operand", T_int,
       [](Temps &t) {
         // The cast is the left operand and takes {t0}, then the constant takes {t1}. Both are
         // complete before the addition into %r1 that uses them.
         return T_Move(TA(t.a), T_Binop(T_plus, T_Cast(TA(t.f), T_int), I(1)));
       },
       "%r{t0} = fptosi double %r3 to i64\n%r{t1} = add i64 1, 0\n%r1 = add i64 %r{t0}, %r{t1}\n"},
      {"CAST to float", T_int, [](Temps &t) { return T_Move(TA(t.f), T_Cast(TA(t.a), T_float)); },
       "%r3 = sitofp i64 %r1 to double\n"},
      {"EXP of a constant selects nothing", T_int, [](Temps &) { return T_Exp(I(0)); }, ""},
  });
}

TEST(LlvmgenTest, OperationWordsByOperatorAndType) {
  // The three arrays run in parallel: index k picks an operator together with its integer and its
  // floating word. T_div at index 3, for example, must give sdiv for ints and fdiv for floats.
  const T_binOp ops[] = {T_plus, T_minus, T_mul, T_div};
  const char *intWords[] = {"add", "sub", "mul", "sdiv"};
  const char *floatWords[] = {"fadd", "fsub", "fmul", "fdiv"};
  Temps t;
  for (int k = 0; k < 4; k++) {
    // Both operands are already temporaries and the destination is given, so no fresh number
    // appears and the text can be compared without numbered().
    EXPECT_EQ(instrLines(llvmbody(block({T_Move(TA(t.a), T_Binop(ops[k], TA(t.a), TA(t.b)))}))),
              std::string("%r1 = ") + intWords[k] + " i64 %r1, %r2\n");
    // The operator is the same as above and only the operand type differs, which shows that the
    // word is chosen from both together.
    EXPECT_EQ(instrLines(llvmbody(block({T_Move(TA(t.f), T_Binop(ops[k], TA(t.f), TA(t.g)))}))),
              std::string("%r3 = ") + floatWords[k] + " double %r3, %r4\n");
  }
}

// A copy and the loading of a constant have the same form of text, an addition of zero, so the
// text cannot show which kind of instruction was made. The record itself is examined here.
TEST(LlvmgenTest, TempToTempIsAMoveInstruction) {
  Temps t;
  AS_instrList list = llvmbody(block({T_Move(TA(t.f), TA(t.g))}));
  // Has to stop the test on failure, because the lines below dereference the first cell.
  ASSERT_EQ(instrCount(list), 1);
  EXPECT_EQ(list->head->kind, I_MOVE);
  // Pointer comparison: the instruction has to refer to the very records of the tree, not to
  // temporaries with equal numbers.
  EXPECT_EQ(list->head->u.MOVE.dst->head, t.f);
  EXPECT_EQ(list->head->u.MOVE.src->head, t.g);
}

// A memory operand is an integer address that is converted to i64* before use. The pointer type
// stays i64* for a double too, and only the type of the value loaded or stored changes.
TEST(LlvmgenTest, MemoryLoadsAndStores) {
  runCases({
      {"float store: address, pointer, then the source", T_int,
       [](Temps &t) {
         // The address sum takes {t0}, its constant 8 takes {t1} and the converted pointer {t2}.
         // The source is a temporary already and adds no line. If it needed computing, its lines
         // would follow the pointer, as the next row shows with the constant 4.
         return T_Move(T_Mem(T_Binop(T_plus, TA(t.a), I(8)), T_float), TA(t.f));
       },
       "%r{t1} = add i64 8, 0\n%r{t0} = add i64 %r1, %r{t1}\n%r{t2} = inttoptr i64 %r{t0} to i64*\n"
       "store double %r3, i64* %r{t2}\n"},
      {"int store of a constant: the source is selected after the pointer", T_int,
       [](Temps &t) { return T_Move(T_Mem(TA(t.a), T_int), I(4)); },
       "%r{t0} = inttoptr i64 %r1 to i64*\n%r{t1} = add i64 4, 0\nstore i64 %r{t1}, i64* %r{t0}\n"},
      {"int load into a temporary", T_int,
       [](Temps &t) { return T_Move(TA(t.x), T_Mem(TA(t.a), T_int)); },
       "%r{t0} = inttoptr i64 %r1 to i64*\n%r5 = load i64, i64* %r{t0}\n"},
      {"float load into a fresh temporary", T_int,
       [](Temps &t) { return T_Move(TA(t.f), T_Binop(T_plus, T_Mem(TA(t.a), T_float), TA(t.g))); },
       "%r{t0} = inttoptr i64 %r1 to i64*\n%r{t1} = load double, i64* %r{t0}\n"
       "%r3 = fadd double %r{t1}, %r4\n"},
  });
}

// The address expression is selected first, then converted to a pointer, and only then are the
// arguments handled. A constant argument is written into the call as a literal, unlike a constant
// operand of a BINOP.
TEST(LlvmgenTest, MethodCalls) {
  runCases({
      {"call through a method slot: the slot is loaded, then converted", T_int,
       [](Temps &t) {
         // Traced: {t0} is the slot address a + 8 with {t1} for the 8, {t2} the pointer to the
         // slot, {t3} the method address loaded from it and {t4} that address as a pointer. The
         // result goes directly to %r5, so the call itself needs no fresh temporary.
         return T_Move(TA(t.x), call(T_Mem(T_Binop(T_plus, TA(t.a), I(8)), T_int),
                                     {TA(Temp_this()), I(3)}));
       },
       "%r{t1} = add i64 8, 0\n%r{t0} = add i64 %r1, %r{t1}\n%r{t2} = inttoptr i64 %r{t0} to i64*\n"
       "%r{t3} = load i64, i64* %r{t2}\n%r{t4} = inttoptr i64 %r{t3} to i64*\n"
       "%r5 = call i64 %r{t4}(i64 %r99, i64 3)\n"},
      {"only the receiver", T_int, [](Temps &t) { return T_Exp(call(TA(t.a), {TA(Temp_this())})); },
       "%r{t0} = inttoptr i64 %r1 to i64*\n%r{t1} = call i64 %r{t0}(i64 %r99)\n"},
      {"float call: destination before the arguments, constants as literals", T_int,
       [](Temps &t) {
         // The EXP discards the value, yet the call still gets a destination, {t1}, right after
         // the pointer {t0}. The computed argument then takes {t2} and its constant 1.5 takes
         // {t3}, while the plain constant 2.5 stays a literal. Each argument is printed with its
         // own type, so the int b appears as i64 in a float call.
         return T_Exp(call(TA(t.a),
                           {TA(Temp_this()), T_Binop(T_plus, TA(t.f), F(1.5f)), F(2.5f), TA(t.b)},
                           T_float));
       },
       "%r{t0} = inttoptr i64 %r1 to i64*\n%r{t3} = fadd double 1.500000, 0.0\n"
       "%r{t2} = fadd double %r3, %r{t3}\n"
       "%r{t1} = call double %r{t0}(i64 %r99, double %r{t2}, double 2.500000, i64 %r2)\n"},
      {"no arguments", T_int, [](Temps &t) { return T_Exp(call(TA(t.a), {})); },
       "%r{t0} = inttoptr i64 %r1 to i64*\n%r{t1} = call i64 %r{t0}()\n"},
  });
}

// The printed call shows every argument, but the source list holds temporaries only. Here the text
// has the literal 3 between the receiver and b, while the list goes straight from one to the
// other.
TEST(LlvmgenTest, CallOperandLists) {
  Temps t;
  AS_instrList list = llvmbody(block({T_Move(TA(t.x), call(TA(t.a), {TA(Temp_this()), I(3), TA(t.b)}))}));
  ASSERT_EQ(instrCount(list), 2);
  // The first instruction converts the method address and the second is the call.
  AS_instr c = list->tail->head;
  EXPECT_EQ(c->u.OPER.dst->head, t.x);
  Temp_tempList src = c->u.OPER.src;
  EXPECT_EQ(src->head, list->head->u.OPER.dst->head);  // the pointer first
  EXPECT_EQ(src->tail->head, Temp_this());
  EXPECT_EQ(src->tail->tail->head, t.b);
  // The list ends after the pointer, the receiver and b, so the constant has left no entry.
  EXPECT_EQ(src->tail->tail->tail, nullptr);
}

// Routines that return a value get a destination even under an EXP, where it is a fresh temporary,
// while the put and time routines are void calls without one. malloc returns a pointer, which is
// converted back to i64. Array routines need the opposite conversion for their address argument.
TEST(LlvmgenTest, ExternalRoutines) {
  // Orders worth watching: malloc makes its fresh destination after the size and the raw pointer
  // ({t3} in the second row), whereas a method call makes it before the arguments. putarray
  // converts the address before it handles the count, although the count is printed first, so the
  // address is {t0} and the count {t1}.
  runCases({
      {"malloc of a constant", T_int,
       [](Temps &t) { return T_Move(TA(t.x), ext("malloc", {I(16)})); },
       "%r{t0} = call i64* @malloc(i64 16)\n%r5 = ptrtoint i64* %r{t0} to i64\n"},
      {"malloc of a computed size, fresh destination last", T_int,
       [](Temps &t) { return T_Exp(ext("malloc", {T_Binop(T_mul, TA(t.a), I(8))})); },
       "%r{t1} = add i64 8, 0\n%r{t0} = mul i64 %r1, %r{t1}\n%r{t2} = call i64* @malloc(i64 %r{t0})\n"
       "%r{t3} = ptrtoint i64* %r{t2} to i64\n"},
      {"getint", T_int, [](Temps &t) { return T_Move(TA(t.x), ext("getint", {})); },
       "%r5 = call i64 @getint()\n"},
      {"getfloat", T_int, [](Temps &t) { return T_Move(TA(t.f), ext("getfloat", {}, T_float)); },
       "%r3 = call double @getfloat()\n"},
      {"getch", T_int, [](Temps &) { return T_Exp(ext("getch", {})); },
       "%r{t0} = call i64 @getch()\n"},
      {"getarray", T_int, [](Temps &t) { return T_Move(TA(t.x), ext("getarray", {TA(t.a)})); },
       "%r{t0} = inttoptr i64 %r1 to i64*\n%r5 = call i64 @getarray(i64* %r{t0})\n"},
      {"getfarray", T_int, [](Temps &t) { return T_Exp(ext("getfarray", {TA(t.a)})); },
       "%r{t0} = inttoptr i64 %r1 to i64*\n%r{t1} = call i64 @getfarray(i64* %r{t0})\n"},
      {"putint", T_int, [](Temps &t) { return T_Exp(ext("putint", {TA(t.a)})); },
       "call void @putint(i64 %r1)\n"},
      {"putfloat of a constant", T_int, [](Temps &) { return T_Exp(ext("putfloat", {F(1.5f)})); },
       "call void @putfloat(double 1.500000)\n"},
      {"putch of a constant", T_int, [](Temps &) { return T_Exp(ext("putch", {I(65)})); },
       "call void @putch(i64 65)\n"},
      {"put routine without arguments", T_int, [](Temps &) { return T_Exp(ext("putint", {})); },
       "call void @putint()\n"},
      {"putarray: address first, a constant count still gets a temporary", T_int,
       [](Temps &t) { return T_Exp(ext("putarray", {I(5), TA(t.a)})); },
       "%r{t0} = inttoptr i64 %r1 to i64*\n%r{t1} = add i64 5, 0\n"
       "call void @putarray(i64 %r{t1}, i64* %r{t0})\n"},
      {"putfarray", T_int, [](Temps &t) { return T_Exp(ext("putfarray", {TA(t.b), TA(t.a)})); },
       "%r{t0} = inttoptr i64 %r1 to i64*\ncall void @putfarray(i64 %r2, i64* %r{t0})\n"},
      {"starttime", T_int, [](Temps &) { return T_Exp(ext("starttime", {})); },
       "call void @starttime()\n"},
      {"stoptime", T_int, [](Temps &) { return T_Exp(ext("stoptime", {})); },
       "call void @stoptime()\n"},
  });
}

// A CJUMP becomes two instructions, a comparison into a fresh temporary and a branch on it. If
// just one side is float, the int side is converted first and the comparison is a float one. A
// RETURN converts its value only when the value's type differs from the return type given to
// llvmprolog.
TEST(LlvmgenTest, BranchesAndReturns) {
  runCases({
      {"CJUMP of an int temporary and a constant", T_int,
       [](Temps &t) { return T_Cjump(T_lt, TA(t.a), I(3), L("Ct"), L("Cf")); },
       "%r{t0} = add i64 3, 0\n%r{t1} = icmp slt i64 %r1, %r{t0}\n"
       "br i1 %r{t1}, label %Ct, label %Cf\n"},
      {"CJUMP of a float and an int: fcmp with the o-predicate", T_int,
       [](Temps &t) { return T_Cjump(T_ge, TA(t.f), TA(t.a), L("Ct"), L("Cf")); },
       "%r{t0} = sitofp i64 %r1 to double\n%r{t1} = fcmp oge double %r3, %r{t0}\n"
       "br i1 %r{t1}, label %Ct, label %Cf\n"},
      {"JUMP", T_int, [](Temps &) { return T_Jump(L("C9")); }, "br label %C9\n"},
      {"RETURN of a constant", T_int, [](Temps &) { return T_Return(I(7)); },
       "%r{t0} = add i64 7, 0\nret i64 %r{t0}\n"},
      {"default RETURN(-1) of a float function is converted", T_float,
       [](Temps &) { return T_Return(I(-1)); },
       "%r{t0} = add i64 -1, 0\n%r{t1} = sitofp i64 %r{t0} to double\nret double %r{t1}\n"},
      {"float value returned by an int function is converted", T_int,
       [](Temps &t) { return T_Return(TA(t.f)); },
       "%r{t0} = fptosi double %r3 to i64\nret i64 %r{t0}\n"},
      {"float value of a float function", T_float, [](Temps &t) { return T_Return(TA(t.f)); },
       "ret double %r3\n"},
  });
}

TEST(LlvmgenTest, ComparisonPredicates) {
  // Indexed by the numeric value of T_relOp, so both arrays have to keep the enumerator order:
  // equal, not equal, less, greater, less or equal, greater or equal. Index 2 gives slt for ints
  // and olt for floats.
  const char *ints[] = {"eq", "ne", "slt", "sgt", "sle", "sge"};
  const char *floats[] = {"oeq", "one", "olt", "ogt", "ole", "oge"};
  Temps t;
  for (int op = 0; op < 6; op++) {
    // With two temporaries as operands the comparison is the first instruction. A constant operand
    // would put its own addition at the head, and the search below would then look at the wrong
    // line.
    AS_instrList i = llvmbody(block({T_Cjump(T_relOp(op), TA(t.a), TA(t.b), L("Ct"), L("Cf"))}));
    // The search starts at " = " because the destination in front of it is a fresh temporary whose
    // number is not fixed here.
    EXPECT_NE(AS_formatText(i->head, Temp_name()).find(std::string(" = icmp ") + ints[op] + " i64 %r1, %r2"),
              std::string::npos);
    AS_instrList f = llvmbody(block({T_Cjump(T_relOp(op), TA(t.f), TA(t.g), L("Ct"), L("Cf"))}));
    EXPECT_NE(AS_formatText(f->head, Temp_name()).find(std::string(" = fcmp ") + floats[op] + " double %r3, %r4"),
              std::string::npos);
  }
}

// The CJUMP that trace scheduling puts after the already placed block LF when
// the CJUMP of block LA branches to LT or LF: the given one, or its negation.
T_stm scheduledCjump(T_stm cjump, Temp_label lf, Temp_label lt) {
  // The block of lf stands first and ends in a RETURN, so its trace is finished before the block
  // LA is placed. When the CJUMP's false label is lf, that block can no longer follow it, so the
  // scheduler negates the comparison and lets the lt block follow. When the false label is lt,
  // that block is still free and the CJUMP stays as given.
  C_stmListList blocks = C_StmListList(
      block({T_Label(lf), T_Return(I(0))}),
      C_StmListList(block({T_Label(L("LA")), cjump}),
                    C_StmListList(block({T_Label(lt), T_Return(I(1))}), nullptr)));
  // The other two blocks end in a RETURN, so the first CJUMP found is the one from block LA,
  // whether it was kept or negated.
  for (T_stmList l = C_traceSchedule(C_block{blocks, L("LD")}); l != nullptr; l = l->tail)
    if (l->head->kind == T_CJUMP) return l->head;
  // Reached when the schedule contains no CJUMP. Callers check for it before they use the result.
  return nullptr;
}

TEST(LlvmgenTest, NegatedFloatComparisonsAlsoHoldOnNaN) {
  // A negated CJUMP must branch to its new true label exactly when the
  // original comparison fails, NaN operands included: the unordered predicate.
  Temps t;
  // Why the predicate matters, with f = NaN and f < g: the comparison fails, so control must go to
  // LF. After negation LF is the true label. The predicate oge would be false on NaN and lead to
  // LT, while uge is true and leads to LF. Integers have no unordered values, so their negation is
  // plain sge.
  struct Case {
    const char *what;
    T_stm cjump;
    const char *predicate;
  } cases[] = {
      {"float, false target placed: negated", T_Cjump(T_lt, TA(t.f), TA(t.g), L("LT"), L("LF")),
       "fcmp uge"},
      {"float, false target free: kept", T_Cjump(T_lt, TA(t.f), TA(t.g), L("LF"), L("LT")), "fcmp olt"},
      {"int, negated", T_Cjump(T_lt, TA(t.a), TA(t.b), L("LT"), L("LF")), "icmp sge"},
      {"float equality, negated", T_Cjump(T_eq, TA(t.f), TA(t.g), L("LT"), L("LF")), "fcmp une"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The false block comes first in the parameter list, the reverse of the label order in
    // T_Cjump. Exchanging the two would turn the negated rows into kept ones.
    T_stm s = scheduledCjump(c.cjump, L("LF"), L("LT"));
    ASSERT_NE(s, nullptr);
    std::string text = AS_formatText(llvmbody(block({s}))->head, Temp_name());
    EXPECT_NE(text.find(std::string(" = ") + c.predicate + " "), std::string::npos) << text;
  }
  // Negating a negated CJUMP again gives back the ordered comparison.
  T_stm once = scheduledCjump(T_Cjump(T_gt, TA(t.f), TA(t.g), L("LT"), L("LF")), L("LF"), L("LT"));
  ASSERT_NE(once, nullptr);
  // The negated jump has LF as its true and LT as its false label, so the roles are exchanged
  // here: LT is the placed block this time, which forces a second negation.
  T_stm twice = scheduledCjump(once, L("LT"), L("LF"));
  ASSERT_NE(twice, nullptr);
  // The operator has to be T_gt itself again. An operator that lost track of the ordered form
  // would still compare ints correctly but would select another predicate for floats.
  EXPECT_EQ(twice->u.CJUMP.op, T_gt);
  std::string text = AS_formatText(llvmbody(block({twice}))->head, Temp_name());
  EXPECT_NE(text.find(" = fcmp ogt "), std::string::npos) << text;
}

// The int constant in a float function makes the RETURN three instructions long: the constant, its
// conversion and the ret. The test is about the jump list of the last one, which the formatted
// text does not show.
TEST(LlvmgenTest, ReturnCarriesAFreshZLabelMadeLast) {
  Temps t;
  llvmprolog("f", nullptr, T_float);
  // Read after the prolog, so the difference measured at the end belongs to the selection of the
  // RETURN alone.
  int labels = Temp_labelCounter();
  AS_instrList list = llvmbody(block({T_Return(I(-1))}));
  ASSERT_EQ(instrCount(list), 3);
  AS_instr ret = list->tail->tail->head;
  ASSERT_NE(ret->u.OPER.jumps, nullptr);
  ASSERT_NE(ret->u.OPER.jumps->labels, nullptr);
  // A fresh label takes the counter's old value as its number: with the counter at 12 the label is
  // Z12 and the counter ends at 13.
  EXPECT_EQ(std::string(Temp_labelstring(ret->u.OPER.jumps->labels->head)), "Z" + std::to_string(labels));
  EXPECT_EQ(ret->u.OPER.jumps->labels->tail, nullptr);
  // The operand of the ret is the converted double, not the integer temporary that held -1.
  EXPECT_EQ(ret->u.OPER.src->head->type, T_float);
  EXPECT_EQ(Temp_labelCounter(), labels + 1);
}

// The label and the jump stay separate instructions, each with its label record besides the text,
// so later passes need not parse the text.
TEST(LlvmgenTest, LabelAndJumpBlockGivesTwoInstructions) {
  AS_instrList first = llvmbody(block({T_Label(L("C1")), T_Jump(L("C2"))}));
  ASSERT_EQ(instrCount(first), 2);
  EXPECT_EQ(first->head->kind, I_LABEL);
  EXPECT_EQ(first->head->u.LABEL.label, L("C1"));
  EXPECT_EQ(instrLines(first), "C1:\nbr label %C2\n");
  // The target is held in the jump list, and the printed name %C2 is filled in from there.
  EXPECT_EQ(first->tail->head->u.OPER.jumps->labels->head, L("C2"));
  // a later selection starts a new list and leaves this one alone
  llvmbody(block({T_Jump(L("C3"))}));
  EXPECT_EQ(instrCount(first), 2);
}

TEST(LlvmgenTest, Prolog) {
  // One int and one float parameter, so the define line must take each parameter's type from its
  // temporary and not from the return type.
  Temp_temp i = Temp_namedtemp(10, T_int), d = Temp_namedtemp(11, T_float);
  Temp_tempList params = Temp_TempList(i, Temp_TempList(d, nullptr));
  AS_instrList p = llvmprolog("m", params, T_int);
  ASSERT_EQ(instrCount(p), 1);
  EXPECT_EQ(instrLines(p), "define i64 @m(i64 %r10, double %r11) {\n");
  // The parameter list itself becomes the source list, not a copy, so the instruction and the
  // caller share its cells.
  EXPECT_EQ(p->head->u.OPER.src, params);
  EXPECT_EQ(p->head->u.OPER.dst, nullptr);
  EXPECT_EQ(p->head->u.OPER.jumps, nullptr);
  EXPECT_EQ(instrLines(llvmprolog("main", nullptr, T_float)), "define double @main() {\n");
  // Without a name there is nothing to define, and the result is an empty list even though
  // parameters are given.
  EXPECT_EQ(llvmprolog(nullptr, params, T_int), nullptr);

  // eleven parameters: placeholders of two digits
  Temp_tempList many = nullptr;
  // Counts down because each cell goes in front, so the list runs from 20 up to 30.
  for (int k = 30; k >= 20; k--) many = Temp_TempList(Temp_namedtemp(k, T_int), many);
  std::string expected = "define i64 @C$big(";
  // The last parameter is number 10 counting from zero. Reading only one digit of its placeholder
  // would take parameter 1 and leave a 0 behind, giving %r210 in place of %r30.
  for (int k = 20; k <= 30; k++) expected += "i64 %r" + std::to_string(k) + (k < 30 ? ", " : ") {\n");
  EXPECT_EQ(instrLines(llvmprolog("C$big", many, T_int)), expected);
}

// The epilog takes no type argument. It returns -1 in the type that the latest llvmprolog call
// recorded, so the order of prolog and epilog matters here.
TEST(LlvmgenTest, EpilogAndEntryBlock) {
  llvmprolog("f", nullptr, T_int);
  EXPECT_EQ(instrLines(llvmepilog(L("C7"))), "C7:\nret i64 -1\n}\n");
  llvmprolog("f", nullptr, T_float);
  AS_instrList e = llvmepilog(L("C8"));
  EXPECT_EQ(instrLines(e), "C8:\nret double -1.0\n}\n");
  EXPECT_EQ(e->head->u.LABEL.label, L("C8"));
  // This ret has no jump record at all, unlike the one selected for a RETURN statement, which
  // carries a Z label.
  EXPECT_EQ(e->tail->head->u.OPER.jumps, nullptr);
  EXPECT_EQ(llvmepilog(nullptr), nullptr);

  int labels = Temp_labelCounter();
  // The entry block makes one fresh label for itself and branches to the given one, so that the
  // function's first block has no predecessor in the body.
  AS_instrList entry = llvmbodybeg(L("C8"));
  // No temporary occurs in the text, so the temporary base passed to numbered() is irrelevant and
  // zero will do.
  EXPECT_EQ(instrLines(entry), numbered("L{l0}:\nbr label %C8\n", 0, labels));
}

TEST(LlvmgenDeathTest, UnknownExternalRoutineIsReported) {
  // The threadsafe style runs the test again in a new process for the death check instead of
  // carrying on in a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  T_stmList b = block({T_Exp(ext("frobnicate", {}))});
  // The selection must end the program with this message. Falling back to some generic call would
  // let an unknown name through to the output.
  EXPECT_EXIT(llvmbody(b), testing::ExitedWithCode(255), "unknown external routine frobnicate");
}

}  // namespace
