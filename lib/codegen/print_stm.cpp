// The IR tree listing printer.

#include "codegen/print_stm.h"

#include "support/util.h"

namespace {

const char *const relOpNames[] = {"T_eq", "T_ne", "T_lt", "T_gt", "T_le", "T_ge"};
const char *const binOpNames[] = {"T_plus", "T_minus", "T_mul", "T_div", "T_and", "T_or"};

// The name of a relational operator; empty for a value outside the table.
const char *relOpName(T_relOp op) {
  int i = static_cast<int>(op);
  return i >= 0 && i < 6 ? relOpNames[i] : "";
}

// The name of a binary operator; empty for a value outside the table.
const char *binOpName(T_binOp op) {
  int i = static_cast<int>(op);
  return i >= 0 && i < 6 ? binOpNames[i] : "";
}

// Appends n blanks (nothing for n <= 0).
void blanks(U_Text &out, int n) { out.spaces(n); }

// The text of a label (empty when absent).
const char *labelText(Temp_label l) { return l != nullptr ? S_name(l) : ""; }

void printExp(U_Text &out, T_exp e, int depth);

// Writes call arguments at depth -1, separated by ", ".
void printArgs(U_Text &out, T_expList args) {
  for (T_expList a = args; a != nullptr; a = a->tail) {
    printExp(out, a->head, -1);
    if (a->tail != nullptr) out.lit(", ");
  }
}

// Writes one statement at depth (without the line's leading blanks or end).
void printStm(U_Text &out, T_stm s, int depth) {
  if (s == nullptr) return;
  switch (s->kind) {
    case T_SEQ:
      blanks(out, depth + 1);
      out.lit("Seq(\n");
      printStm(out, s->u.SEQ.left, depth + 1);
      out.lit(",\n");
      printStm(out, s->u.SEQ.right, depth + 1);
      out.lit(")");
      break;
    case T_LABEL:
      if (depth > 1) blanks(out, depth - 1);
      out.str(labelText(s->u.LABEL));
      out.ch(':');
      break;
    case T_JUMP:
      blanks(out, depth + 1);
      out.lit("Jump ");
      out.str(labelText(s->u.JUMP));
      break;
    case T_CJUMP:
      blanks(out, depth + 1);
      out.lit("Cjump ");
      out.str(relOpName(s->u.CJUMP.op));
      out.lit(", ");
      printExp(out, s->u.CJUMP.left, depth + 1);
      out.lit(", ");
      printExp(out, s->u.CJUMP.right, depth + 1);
      out.lit(", ");
      out.str(labelText(s->u.CJUMP.t));
      out.lit(", ");
      out.str(labelText(s->u.CJUMP.f));
      break;
    case T_MOVE:
      blanks(out, depth + 1);
      out.lit("Move ");
      printExp(out, s->u.MOVE.dst, depth + 1);
      out.lit(", ");
      printExp(out, s->u.MOVE.src, depth + 1);
      break;
    case T_EXP:
      blanks(out, depth + 1);
      printExp(out, s->u.EXP, depth);
      break;
    case T_RETURN:
      blanks(out, depth + 1);
      out.lit("Return ");
      printExp(out, s->u.RETURN, depth + 1);
      break;
    default:
      break;
  }
}

// Writes one expression at depth, ending with ":" and its value type.
void printExp(U_Text &out, T_exp e, int depth) {
  if (e == nullptr) return;
  switch (e->kind) {
    case T_BINOP:
      out.lit("Binop(");
      out.str(binOpName(e->u.BINOP.op));
      out.lit(", ");
      printExp(out, e->u.BINOP.left, 0);
      out.lit(", ");
      printExp(out, e->u.BINOP.right, 0);
      out.lit(")");
      break;
    case T_MEM:
      out.lit("Mem(");
      printExp(out, e->u.MEM, 0);
      out.lit(")");
      break;
    case T_TEMP: {
      const char *name = e->u.TEMP != nullptr ? Temp_look(Temp_name(), e->u.TEMP) : nullptr;
      out.ch('t');
      out.str(name);
      break;
    }
    case T_ESEQ:
      out.lit("T_Eseq(\n");
      printStm(out, e->u.ESEQ.stm, depth + 1);
      out.lit(",\n");
      printExp(out, e->u.ESEQ.exp, depth + 1);
      out.lit(")");
      break;
    case T_NAME:
      out.str(labelText(e->u.NAME));
      break;
    case T_CONST:
      if (e->type == T_float) out.fixed6(static_cast<double>(e->u.FCONST));
      else out.dec(e->u.CONST);
      break;
    case T_CALL:
      printExp(out, e->u.CALL.obj, 0);
      out.ch('.');
      out.str(e->u.CALL.id);
      out.ch(' ');
      printArgs(out, e->u.CALL.args);
      break;
    case T_EXTCALL:
      out.str(e->u.EXTCALL.id);
      out.ch(' ');
      printArgs(out, e->u.EXTCALL.args);
      break;
    case T_CAST:
      blanks(out, depth + 1);
      out.lit("Cast(");
      printExp(out, e->u.CAST, depth + 1);
      out.lit(")");
      break;
    default:
      break;
  }
  if (e->type == T_int)
    out.lit(":int");
  else
    out.lit(":float");
}

}  // namespace

// Appends each statement of the list on its own line, after depth + 1 blanks.
void printStm_StmList(U_Text &out, T_stmList list, int depth) {
  for (T_stmList l = list; l != nullptr; l = l->tail) {
    blanks(out, depth + 1);
    printStm(out, l->head, depth);
    out.ch('\n');
  }
}

// Writes the same lines to a stream, in large pieces.
void printStm_StmList(FILE *out, T_stmList list, int depth) {
  U_Text text(out);
  printStm_StmList(text, list, depth);
}
