// LLVM instruction selection. Every IR temporary becomes an LLVM value %rN,
// integers are i64, floats double, and memory goes through i64* pointers made
// with inttoptr. Templates keep their operands as placeholders (`d0, `s0, `j0).
#include "codegen/llvmgen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codegen/canon.h"
#include "ir/check_routines.h"
#include "support/util.h"

namespace {

// The list under construction and the return type of the current function.
thread_local AS_instrList g_first = nullptr;
thread_local AS_instrList g_last = nullptr;
thread_local T_type g_retType = T_int;

// LLVM comparison predicates by relational operator; +6 for floats.
const char *const kPredicates[12] = {"eq",  "ne",  "slt", "sgt", "sle", "sge",
                                     "oeq", "one", "olt", "ogt", "ole", "oge"};
// The float predicates that also hold on NaN, for the CJUMPs that trace
// scheduling made by negating an ordered comparison.
const char *const kUnorderedPredicates[6] = {"ueq", "une", "ult", "ugt", "ule", "uge"};

// Ends the program on a construct that instruction selection cannot translate.
[[noreturn]] void selectError(const std::string &what) {
  fprintf(U_stderr(), "Error: cannot select instructions for %s\n", what.c_str());
  U_exit(255);
}

// Starts a new, empty instruction list.
void startList() {
  g_first = nullptr;
  g_last = nullptr;
}

// Appends one instruction to the list under construction.
void emit(AS_instr instr) {
  AS_instrList cell = AS_InstrList(instr, nullptr);
  if (g_last == nullptr)
    g_first = cell;
  else
    g_last->tail = cell;
  g_last = cell;
}

// A template stored in memory that lives for the whole run.
char *stored(const std::string &text) { return String(text.c_str()); }

// The decimal text of an integer constant.
std::string intText(int32_t value) { return std::to_string(value); }

// The six-decimal text of a float constant widened to double.
std::string floatText(float value) {
  double wide = value;
  int size = snprintf(nullptr, 0, "%f", wide);
  std::string text(static_cast<size_t>(size) + 1, '\0');
  snprintf(text.data(), text.size(), "%f", wide);
  text.resize(static_cast<size_t>(size));
  return text;
}

// The LLVM type word of a value type.
const char *typeWord(T_type type) { return type == T_float ? "double" : "i64"; }

// One-element temporary lists and label lists.
Temp_tempList one(Temp_temp t) { return Temp_TempList(t, nullptr); }
// A two-element temporary list holding a, then b.
Temp_tempList two(Temp_temp a, Temp_temp b) {
  return Temp_TempList(a, Temp_TempList(b, nullptr));
}
// The jump targets of an instruction that goes to label alone.
AS_targets jumpTo(Temp_label label) {
  return AS_Targets(Temp_LabelList(label, nullptr));
}

// The given destination, or a fresh temporary of the given type.
Temp_temp destination(Temp_temp dst, T_type type) {
  return dst != nullptr ? dst : Temp_newtemp(type);
}

Temp_temp selectExp(T_exp e, Temp_temp dst);
void selectStm(T_stm s);

// Emits "%p = inttoptr i64 %addr to i64*" for a fresh p and returns p.
Temp_temp toPointer(Temp_temp address) {
  Temp_temp p = Temp_newtemp(T_int);
  emit(AS_Oper(stored("%`d0 = inttoptr i64 %`s0 to i64*"), one(p), one(address),
               nullptr));
  return p;
}

// Appends an argument list to text: constants as literals, everything else as
// the next src placeholder (from firstIndex on), selected in order; the
// selected temporaries are appended to *srcTail. Closes the list with ")".
void appendArgs(std::string &text, T_expList args, int firstIndex,
                Temp_tempList *srcTail) {
  int index = firstIndex;
  for (T_expList a = args; a != nullptr; a = a->tail) {
    T_exp arg = a->head;
    text += typeWord(arg->type);
    text += ' ';
    if (arg->kind == T_CONST) {
      text += arg->type == T_float ? floatText(arg->u.FCONST) : intText(arg->u.CONST);
    } else {
      text += "%`s" + std::to_string(index++);
      Temp_temp t = selectExp(arg, nullptr);
      *srcTail = Temp_TempList(t, nullptr);
      srcTail = &(*srcTail)->tail;
    }
    if (a->tail != nullptr) text += ", ";
  }
  text += ")";
}

// The argument at position index of an external call (ends the program when
// the call has fewer arguments).
T_exp argAt(T_exp call, int index) {
  T_expList a = call->u.EXTCALL.args;
  for (int i = 0; i < index && a != nullptr; i++) a = a->tail;
  if (a == nullptr)
    selectError(std::string("a call of ") + call->u.EXTCALL.id +
                " with too few arguments");
  return a->head;
}

// Selects an external routine call, chosen by the routine's name.
Temp_temp selectExtCall(T_exp e, Temp_temp dst) {
  const char *name = e->u.EXTCALL.id != nullptr ? e->u.EXTCALL.id : "";
  if (strcmp(name, "malloc") == 0) {
    std::string text = "%`d0 = call i64* @malloc(";
    Temp_tempList src = nullptr;
    appendArgs(text, e->u.EXTCALL.args, 0, &src);
    Temp_temp p = Temp_newtemp(T_int);
    emit(AS_Oper(stored(text), one(p), src, nullptr));
    Temp_temp d = destination(dst, T_int);
    emit(AS_Oper(stored("%`d0 = ptrtoint i64* %`s0 to i64"), one(d), one(p), nullptr));
    return d;
  }
  struct Getter { const char *name; T_type type; const char *text; };
  static const Getter getters[] = {
      {"getint", T_int, "%`d0 = call i64 @getint()"},
      {"getfloat", T_float, "%`d0 = call double @getfloat()"},
      {"getch", T_int, "%`d0 = call i64 @getch()"},
  };
  for (const Getter &g : getters) {
    if (strcmp(name, g.name) == 0) {
      Temp_temp d = destination(dst, g.type);
      emit(AS_Oper(stored(g.text), one(d), nullptr, nullptr));
      return d;
    }
  }
  if (strcmp(name, "getarray") == 0 || strcmp(name, "getfarray") == 0) {
    Temp_temp address = selectExp(argAt(e, 0), nullptr);
    Temp_temp p = toPointer(address);
    Temp_temp d = destination(dst, T_int);
    std::string text = std::string("%`d0 = call i64 @") + name + "(i64* %`s0)";
    emit(AS_Oper(stored(text), one(d), one(p), nullptr));
    return d;
  }
  if (strcmp(name, "putint") == 0 || strcmp(name, "putfloat") == 0 ||
      strcmp(name, "putch") == 0) {
    std::string text = std::string("call void @") + name + "(";
    Temp_tempList src = nullptr;
    appendArgs(text, e->u.EXTCALL.args, 0, &src);
    emit(AS_Oper(stored(text), nullptr, src, nullptr));
    return dst;
  }
  if (strcmp(name, "putarray") == 0 || strcmp(name, "putfarray") == 0) {
    Temp_temp address = selectExp(argAt(e, 1), nullptr);
    Temp_temp p = toPointer(address);
    Temp_temp n = selectExp(argAt(e, 0), nullptr);
    std::string text = std::string("call void @") + name + "(i64 %`s0, i64* %`s1)";
    emit(AS_Oper(stored(text), nullptr, two(n, p), nullptr));
    return dst;
  }
  if (strcmp(name, "starttime") == 0 || strcmp(name, "stoptime") == 0) {
    std::string text = std::string("call void @") + name + "()";
    emit(AS_Oper(stored(text), nullptr, nullptr, nullptr));
    return dst;
  }
  int checkArgs = CHK_routineArgs(name);
  if (checkArgs >= 0) {
    // A routine of checked programs: every argument an i64; the source
    // routine takes any number of them.
    for (T_expList a = e->u.EXTCALL.args; a != nullptr; a = a->tail)
      if (a->head->type != T_int) selectError(std::string("a call of ") + name + " with a float argument");
    argAt(e, checkArgs - 1);
    bool variadic = strcmp(name, CHK_sourceRoutine) == 0;
    std::string text = std::string("call void ") + (variadic ? "(i64, ...) " : "") + "@" + name + "(";
    Temp_tempList src = nullptr;
    appendArgs(text, e->u.EXTCALL.args, 0, &src);
    emit(AS_Oper(stored(text), nullptr, src, nullptr));
    return dst;
  }
  selectError(std::string("a call of the unknown external routine ") + name);
}

// Selects a method call through a function address.
Temp_temp selectCall(T_exp e, Temp_temp dst) {
  Temp_temp address = selectExp(e->u.CALL.obj, nullptr);
  Temp_temp p = toPointer(address);
  std::string text = std::string("%`d0 = call ") + typeWord(e->type) + " %`s0(";
  Temp_temp d = destination(dst, e->type);
  Temp_tempList src = one(p);
  appendArgs(text, e->u.CALL.args, 1, &src->tail);
  emit(AS_Oper(stored(text), one(d), src, nullptr));
  return d;
}

// Appends the instructions that compute e and returns the temporary holding
// its value: dst when given, otherwise the temporary each kind names.
Temp_temp selectExp(T_exp e, Temp_temp dst) {
  switch (e->kind) {
    case T_BINOP: {
      bool isFloat = e->type == T_float;
      const char *word = nullptr;
      switch (e->u.BINOP.op) {
        case T_plus: word = isFloat ? "fadd" : "add"; break;
        case T_minus: word = isFloat ? "fsub" : "sub"; break;
        case T_mul: word = isFloat ? "fmul" : "mul"; break;
        case T_div: word = isFloat ? "fdiv" : "sdiv"; break;
        case T_and: word = isFloat ? nullptr : "and"; break;
        case T_or: word = isFloat ? nullptr : "or"; break;
      }
      if (word == nullptr) selectError("a logical or unknown operator on these operands");
      Temp_temp d = destination(dst, e->type);
      Temp_temp left = selectExp(e->u.BINOP.left, nullptr);
      Temp_temp right = selectExp(e->u.BINOP.right, nullptr);
      std::string text = std::string("%`d0 = ") + word + " " + typeWord(e->type) +
                         " %`s0, %`s1";
      emit(AS_Oper(stored(text), one(d), two(left, right), nullptr));
      return d;
    }
    case T_MEM: {
      Temp_temp address = selectExp(e->u.MEM, nullptr);
      Temp_temp p = toPointer(address);
      Temp_temp d = destination(dst, e->type);
      std::string text = std::string("%`d0 = load ") + typeWord(e->type) + ", i64* %`s0";
      emit(AS_Oper(stored(text), one(d), one(p), nullptr));
      return d;
    }
    case T_TEMP: {
      if (dst == nullptr) return e->u.TEMP;
      const char *text = e->type == T_float ? "%`d0 = fadd double %`s0, 0.0"
                                            : "%`d0 = add i64 %`s0, 0";
      emit(AS_Move(stored(text), one(dst), one(e->u.TEMP)));
      return dst;
    }
    case T_ESEQ:
      selectStm(e->u.ESEQ.stm);
      return selectExp(e->u.ESEQ.exp, dst);
    case T_NAME: {
      Temp_temp d = destination(dst, T_int);
      std::string text = std::string("%`d0 = ptrtoint i64* @") +
                         Temp_labelstring(e->u.NAME) + " to i64";
      emit(AS_Oper(stored(text), one(d), nullptr, nullptr));
      return d;
    }
    case T_CONST: {
      if (e->type == T_float) {
        Temp_temp d = destination(dst, T_float);
        std::string text = "%`d0 = fadd double " + floatText(e->u.FCONST) + ", 0.0";
        emit(AS_Oper(stored(text), one(d), nullptr, nullptr));
        return d;
      }
      Temp_temp d = destination(dst, T_int);
      std::string text = "%`d0 = add i64 " + intText(e->u.CONST) + ", 0";
      emit(AS_Oper(stored(text), one(d), nullptr, nullptr));
      return d;
    }
    case T_CALL:
      return selectCall(e, dst);
    case T_EXTCALL:
      return selectExtCall(e, dst);
    case T_CAST: {
      bool toFloat = e->type == T_float;
      Temp_temp d = destination(dst, toFloat ? T_float : T_int);
      Temp_temp operand = selectExp(e->u.CAST, nullptr);
      const char *text = toFloat ? "%`d0 = sitofp i64 %`s0 to double"
                                 : "%`d0 = fptosi double %`s0 to i64";
      emit(AS_Oper(stored(text), one(d), one(operand), nullptr));
      return d;
    }
  }
  selectError("an expression of unknown kind " + std::to_string(static_cast<int>(e->kind)));
}

// Appends the instructions of one canonical statement.
void selectStm(T_stm s) {
  if (s == nullptr) return;
  switch (s->kind) {
    case T_LABEL: {
      std::string text = std::string(Temp_labelstring(s->u.LABEL)) + ":";
      emit(AS_Label(stored(text), s->u.LABEL));
      return;
    }
    case T_JUMP:
      emit(AS_Oper(stored("br label %`j0"), nullptr, nullptr, jumpTo(s->u.JUMP)));
      return;
    case T_CJUMP: {
      int op = static_cast<int>(s->u.CJUMP.op);
      if (op < 0 || op > 5) selectError("a comparison with the unknown operator " + std::to_string(op));
      Temp_temp left = selectExp(s->u.CJUMP.left, nullptr);
      Temp_temp right = selectExp(s->u.CJUMP.right, nullptr);
      std::string text;
      if (left->type == T_float || right->type == T_float)
        text = std::string("%`d0 = fcmp ") +
               (C_isUnorderedCjump(s) ? kUnorderedPredicates[op] : kPredicates[op + 6]) +
               " double %`s0, %`s1";
      else
        text = std::string("%`d0 = icmp ") + kPredicates[op] + " i64 %`s0, %`s1";
      Temp_temp c = Temp_newtemp(T_int);
      emit(AS_Oper(stored(text), one(c), two(left, right), nullptr));
      emit(AS_Oper(stored("br i1 %`s0, label %`j0, label %`j1"), nullptr, one(c),
                   AS_Targets(Temp_LabelList(s->u.CJUMP.t,
                                             Temp_LabelList(s->u.CJUMP.f, nullptr)))));
      return;
    }
    case T_MOVE: {
      T_exp dst = s->u.MOVE.dst;
      if (dst->kind == T_MEM) {
        Temp_temp address = selectExp(dst->u.MEM, nullptr);
        Temp_temp p = toPointer(address);
        std::string text = std::string("store ") + typeWord(dst->type) + " %`s0, i64* %`s1";
        Temp_temp value = selectExp(s->u.MOVE.src, nullptr);
        emit(AS_Oper(stored(text), nullptr, two(value, p), nullptr));
        return;
      }
      Temp_temp target = selectExp(dst, nullptr);
      selectExp(s->u.MOVE.src, target);
      return;
    }
    case T_EXP:
      if (s->u.EXP->kind != T_CONST) selectExp(s->u.EXP, nullptr);
      return;
    case T_RETURN: {
      const char *text = g_retType == T_float ? "ret double %`s0" : "ret i64 %`s0";
      Temp_temp value = selectExp(s->u.RETURN, nullptr);
      if (s->u.RETURN->type != g_retType) {
        // The default return of a float function returns an integer: convert
        // it so that the function stays well typed.
        Temp_temp converted = Temp_newtemp(g_retType);
        const char *conversion = g_retType == T_float
                                     ? "%`d0 = sitofp i64 %`s0 to double"
                                     : "%`d0 = fptosi double %`s0 to i64";
        emit(AS_Oper(stored(conversion), one(converted), one(value), nullptr));
        value = converted;
      }
      emit(AS_Oper(stored(text), nullptr, one(value), jumpTo(Temp_newlabel_prefix('Z'))));
      return;
    }
    case T_SEQ:
      return;
  }
}

}  // namespace

// The define line of a function; records its return type.
AS_instrList llvmprolog(const char *name, Temp_tempList args, T_type rettype) {
  startList();
  g_retType = rettype;
  if (name == nullptr) return nullptr;
  std::string text = std::string("define ") + typeWord(rettype) + " @" + name + "(";
  int index = 0;
  for (Temp_tempList a = args; a != nullptr; a = a->tail, index++) {
    if (index > 0) text += ", ";
    text += std::string(typeWord(a->head->type)) + " %`s" + std::to_string(index);
  }
  text += ") {";
  emit(AS_Oper(stored(text), nullptr, args, nullptr));
  return g_first;
}

// The instructions of one basic block, statement by statement.
AS_instrList llvmbody(T_stmList stms) {
  startList();
  for (T_stmList s = stms; s != nullptr; s = s->tail) selectStm(s->head);
  return g_first;
}

// The done label, the default return of the function's type and "}".
AS_instrList llvmepilog(Temp_label label) {
  static char retInt[] = "ret i64 -1";
  static char retFloat[] = "ret double -1.0";
  static char closing[] = "}";
  startList();
  if (label == nullptr) return nullptr;
  emit(AS_Label(stored(std::string(Temp_labelstring(label)) + ":"), label));
  emit(AS_Oper(g_retType == T_float ? retFloat : retInt, nullptr, nullptr, nullptr));
  emit(AS_Oper(closing, nullptr, nullptr, nullptr));
  return g_first;
}

// A block under a fresh L label that branches to label.
AS_instrList llvmbodybeg(Temp_label label) {
  startList();
  Temp_label entry = Temp_newlabel();
  emit(AS_Label(stored(std::string(Temp_labelstring(entry)) + ":"), entry));
  emit(AS_Oper(stored("br label %`j0"), nullptr, nullptr, jumpTo(label)));
  return g_first;
}
