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

// Writes n blanks (nothing for n <= 0).
void blanks(FILE *out, int n) { U_writeSpaces(out, n); }

// The text of a label (empty when absent).
const char *labelText(Temp_label l) { return l != nullptr ? S_name(l) : ""; }

void printExp(FILE *out, T_exp e, int depth);

// Writes call arguments at depth -1, separated by ", ".
void printArgs(FILE *out, T_expList args) {
  for (T_expList a = args; a != nullptr; a = a->tail) {
    printExp(out, a->head, -1);
    if (a->tail != nullptr) fputs(", ", out);
  }
}

// Writes one statement at depth (without the line's leading blanks or end).
void printStm(FILE *out, T_stm s, int depth) {
  if (s == nullptr) return;
  switch (s->kind) {
    case T_SEQ:
      blanks(out, depth + 1);
      fputs("Seq(\n", out);
      printStm(out, s->u.SEQ.left, depth + 1);
      fputs(",\n", out);
      printStm(out, s->u.SEQ.right, depth + 1);
      fputs(")", out);
      break;
    case T_LABEL:
      if (depth > 1) blanks(out, depth - 1);
      fprintf(out, "%s:", labelText(s->u.LABEL));
      break;
    case T_JUMP:
      blanks(out, depth + 1);
      fprintf(out, "Jump %s", labelText(s->u.JUMP));
      break;
    case T_CJUMP:
      blanks(out, depth + 1);
      fprintf(out, "Cjump %s", relOpName(s->u.CJUMP.op));
      fputs(", ", out);
      printExp(out, s->u.CJUMP.left, depth + 1);
      fputs(", ", out);
      printExp(out, s->u.CJUMP.right, depth + 1);
      fputs(", ", out);
      fprintf(out, "%s, ", labelText(s->u.CJUMP.t));
      fputs(labelText(s->u.CJUMP.f), out);
      break;
    case T_MOVE:
      blanks(out, depth + 1);
      fputs("Move ", out);
      printExp(out, s->u.MOVE.dst, depth + 1);
      fputs(", ", out);
      printExp(out, s->u.MOVE.src, depth + 1);
      break;
    case T_EXP:
      blanks(out, depth + 1);
      printExp(out, s->u.EXP, depth);
      break;
    case T_RETURN:
      blanks(out, depth + 1);
      fputs("Return ", out);
      printExp(out, s->u.RETURN, depth + 1);
      break;
    default:
      break;
  }
}

// Writes one expression at depth, ending with ":" and its value type.
void printExp(FILE *out, T_exp e, int depth) {
  if (e == nullptr) return;
  switch (e->kind) {
    case T_BINOP:
      fprintf(out, "Binop(%s, ", binOpName(e->u.BINOP.op));
      printExp(out, e->u.BINOP.left, 0);
      fputs(", ", out);
      printExp(out, e->u.BINOP.right, 0);
      fputs(")", out);
      break;
    case T_MEM:
      fputs("Mem(", out);
      printExp(out, e->u.MEM, 0);
      fputs(")", out);
      break;
    case T_TEMP: {
      const char *name = e->u.TEMP != nullptr ? Temp_look(Temp_name(), e->u.TEMP) : nullptr;
      fprintf(out, "t%s", name != nullptr ? name : "");
      break;
    }
    case T_ESEQ:
      fputs("T_Eseq(\n", out);
      printStm(out, e->u.ESEQ.stm, depth + 1);
      fputs(",\n", out);
      printExp(out, e->u.ESEQ.exp, depth + 1);
      fputs(")", out);
      break;
    case T_NAME:
      fputs(labelText(e->u.NAME), out);
      break;
    case T_CONST:
      if (e->type == T_float) fprintf(out, "%f", static_cast<double>(e->u.FCONST));
      else fprintf(out, "%i", e->u.CONST);
      break;
    case T_CALL:
      printExp(out, e->u.CALL.obj, 0);
      fprintf(out, ".%s ", e->u.CALL.id != nullptr ? e->u.CALL.id : "");
      printArgs(out, e->u.CALL.args);
      break;
    case T_EXTCALL:
      fprintf(out, "%s ", e->u.EXTCALL.id != nullptr ? e->u.EXTCALL.id : "");
      printArgs(out, e->u.EXTCALL.args);
      break;
    case T_CAST:
      blanks(out, depth + 1);
      fputs("Cast(", out);
      printExp(out, e->u.CAST, depth + 1);
      fputs(")", out);
      break;
    default:
      break;
  }
  fputs(e->type == T_int ? ":int" : ":float", out);
}

}  // namespace

// Writes each statement of the list on its own line, after depth + 1 blanks.
void printStm_StmList(FILE *out, T_stmList list, int depth) {
  for (T_stmList l = list; l != nullptr; l = l->tail) {
    blanks(out, depth + 1);
    printStm(out, l->head, depth);
    fputs("\n", out);
  }
}
