// Writers of VexaIR+ trees in the XML form and the parenthesised form. Every
// operation looks at the module-wide form switch at each step; the XML form
// ignores depths, the parenthesised form indents 2 * (depth + 1) spaces.
#include "ir/print_irp.h"

#include "support/temp.h"
#include "support/util.h"

namespace {

// The module-wide form switch: 0 parenthesised, 1 XML.
int irpForm = 0;

const char *const relOpNames[] = {"T_eq", "T_ne", "T_lt", "T_gt", "T_le", "T_ge"};
const char *const binOpNames[] = {"T_plus", "T_minus", "T_mul", "T_div", "T_and", "T_or"};

// Whether the XML form is selected.
bool xmlForm() { return irpForm == 1; }

// Writes a fixed piece of text.
void put(FILE *out, const char *s) { fputs(s, out); }

// Writes n spaces.
void spaces(FILE *out, int n) { U_writeSpaces(out, n); }

// Writes the indentation of a node at depth d.
void indent(FILE *out, int d) { spaces(out, 2 * (d + 1)); }

// A relational operator's name, empty for a value outside the table.
const char *relName(T_relOp op) {
  const char *s = printIRP_relOpName(op);
  return s ? s : "";
}

// A binary operator's name, empty for a value outside the table.
const char *binName(T_binOp op) {
  const char *s = printIRP_binOpName(op);
  return s ? s : "";
}

// A label's text (empty for a label that was never filled in).
const char *labelText(Temp_label l) { return l ? Temp_labelstring(l) : ""; }

// A temporary's printed name: its entry in the process-wide name map.
void putTempName(FILE *out, Temp_temp t) {
  const char *name = Temp_look(Temp_name(), t);
  if (name)
    put(out, name);
  else
    fprintf(out, "%d", t->num);
}

void pr_stm(FILE *out, T_stm s, int d);
void pr_exp(FILE *out, T_exp e, int d);

// Writes one temporary (no depth; it never starts a line).
void pr_temp(FILE *out, Temp_temp t) {
  if (xmlForm()) {
    put(out, "<temp><name>");
    putTempName(out, t);
    fprintf(out, "</name><type>%s</type></temp>", printIRP_typeName(t->type));
  } else {
    put(out, "Temp_namedtemp(");
    putTempName(out, t);
    fprintf(out, ",%s)", printIRP_typeName(t->type));
  }
}

// Writes a temporary list; each further cell one level deeper.
void pr_templist(FILE *out, Temp_tempList l, int d) {
  if (xmlForm()) {
    if (!l) return;
    put(out, "<TempList>\n");
    pr_temp(out, l->head);
    pr_templist(out, l->tail, d + 1);
    put(out, "</TempList>\n");
    return;
  }
  indent(out, d);
  if (!l) {
    put(out, "NULL");
    return;
  }
  put(out, "Temp_TempList(");
  pr_temp(out, l->head);
  put(out, ",\n");
  pr_templist(out, l->tail, d + 1);
  put(out, ")");
}

// Writes an expression list; each element and further cell one level deeper.
void pr_explist(FILE *out, T_expList l, int d) {
  if (xmlForm()) {
    if (!l) return;
    put(out, "<ExpList>\n");
    pr_exp(out, l->head, d + 1);
    pr_explist(out, l->tail, d + 1);
    put(out, "</ExpList>\n");
    return;
  }
  indent(out, d);
  if (!l) {
    put(out, "NULL");
    return;
  }
  put(out, "T_ExpList(\n");
  pr_exp(out, l->head, d + 1);
  put(out, ",\n");
  pr_explist(out, l->tail, d + 1);
  put(out, ")");
}

// Writes a statement in the XML form.
void xml_stm(FILE *out, T_stm s) {
  switch (s->kind) {
  case T_SEQ:
    put(out, "<Seq>\n");
    pr_stm(out, s->u.SEQ.left, 0);
    pr_stm(out, s->u.SEQ.right, 0);
    put(out, "</Seq>\n");
    break;
  case T_LABEL:
    fprintf(out, "<Label>%s</Label>", labelText(s->u.LABEL));
    break;
  case T_JUMP:
    fprintf(out, "<Jump>\n<label>%s</label></Jump>\n", labelText(s->u.JUMP));
    break;
  case T_CJUMP:
    fprintf(out, "<Cjump>\n<op>%s</op>\n<left>\n", relName(s->u.CJUMP.op));
    pr_exp(out, s->u.CJUMP.left, 0);
    put(out, "</left>\n<right>\n");
    pr_exp(out, s->u.CJUMP.right, 0);
    fprintf(out, "</right>\n<true>%s</true>\n", labelText(s->u.CJUMP.t));
    fprintf(out, "<false>%s</false>\n</Cjump>\n", labelText(s->u.CJUMP.f));
    break;
  case T_MOVE:
    put(out, "<Move><left>\n");
    pr_exp(out, s->u.MOVE.dst, 0);
    put(out, "</left>\n<right>");
    pr_exp(out, s->u.MOVE.src, 0);
    put(out, "</right></Move>\n");
    break;
  case T_EXP:
    put(out, "<Exp>\n");
    pr_exp(out, s->u.EXP, 0);
    put(out, "</Exp>\n");
    break;
  case T_RETURN:
    put(out, "<Return>\n");
    pr_exp(out, s->u.RETURN, 0);
    put(out, "</Return>\n");
    break;
  }
}

// Writes a statement in the parenthesised form at depth d.
void paren_stm(FILE *out, T_stm s, int d) {
  indent(out, d);
  switch (s->kind) {
  case T_SEQ:
    put(out, "T_Seq(\n");
    pr_stm(out, s->u.SEQ.left, d + 1);
    put(out, ",\n");
    pr_stm(out, s->u.SEQ.right, d + 1);
    put(out, "\n");
    indent(out, d);
    put(out, ")");
    break;
  case T_LABEL:
    fprintf(out, "T_Label(Temp_namedlabel(String(\"%s\")))", labelText(s->u.LABEL));
    break;
  case T_JUMP:
    fprintf(out, "T_Jump(Temp_namedlabel(String(\"%s\")))", labelText(s->u.JUMP));
    break;
  case T_CJUMP:
    fprintf(out, "T_Cjump(%s,\n", relName(s->u.CJUMP.op));
    pr_exp(out, s->u.CJUMP.left, d + 1);
    put(out, ",\n");
    pr_exp(out, s->u.CJUMP.right, d + 1);
    put(out, ",\n");
    spaces(out, 2 * (d + 2));
    fprintf(out, "Temp_namedlabel(String(\"%s\")),\n", labelText(s->u.CJUMP.t));
    spaces(out, 2 * (d + 2));
    fprintf(out, "Temp_namedlabel(String(\"%s\"))\n", labelText(s->u.CJUMP.f));
    indent(out, d);
    put(out, ")");
    break;
  case T_MOVE:
    put(out, "T_Move(\n");
    pr_exp(out, s->u.MOVE.dst, d + 1);
    put(out, ",\n");
    pr_exp(out, s->u.MOVE.src, d + 1);
    put(out, "\n");
    indent(out, d);
    put(out, ")");
    break;
  case T_EXP:
  case T_RETURN:
    put(out, s->kind == T_EXP ? "T_Exp(\n" : "T_Return(\n");
    pr_exp(out, s->kind == T_EXP ? s->u.EXP : s->u.RETURN, d + 1);
    put(out, "\n");
    indent(out, d);
    put(out, ")");
    break;
  }
}

// Writes a statement in the selected form; a null statement writes nothing.
void pr_stm(FILE *out, T_stm s, int d) {
  if (!s) return;
  if (xmlForm())
    xml_stm(out, s);
  else
    paren_stm(out, s, d);
}

// Writes an expression in the XML form.
void xml_exp(FILE *out, T_exp e) {
  const char *type = printIRP_typeName(e->type);
  switch (e->kind) {
  case T_BINOP:
    fprintf(out, "<Binop><type>%s</type>\n<op>%s</op>\n<left>\n", type, binName(e->u.BINOP.op));
    pr_exp(out, e->u.BINOP.left, 0);
    put(out, "</left>\n<right>\n");
    pr_exp(out, e->u.BINOP.right, 0);
    put(out, "</right>\n</Binop>\n");
    break;
  case T_MEM:
    fprintf(out, "<Mem><type>%s</type>\n", type);
    pr_exp(out, e->u.MEM, 0);
    put(out, "</Mem>\n");
    break;
  case T_TEMP:
    put(out, "<Temp>\n");
    pr_temp(out, e->u.TEMP);
    put(out, "</Temp>\n");
    break;
  case T_ESEQ:
    fprintf(out, "<Eseq><type>%s</type>\n<Stm>\n", type);
    pr_stm(out, e->u.ESEQ.stm, 0);
    put(out, "</Stm>\n<Exp>\n");
    pr_exp(out, e->u.ESEQ.exp, 0);
    put(out, "</Exp>\n</Eseq>\n");
    break;
  case T_NAME:
    fprintf(out, "<Name>%s</Name>", labelText(e->u.NAME));
    break;
  case T_CONST:
    if (e->type == T_int)
      fprintf(out, "<IntConst>%i</IntConst>", e->u.CONST);
    else
      fprintf(out, "<FloatConst>%f</FloatConst>", static_cast<double>(e->u.FCONST));
    break;
  case T_CALL:
    fprintf(out, "<Call>\n<id>%s</id>\n<obj>", e->u.CALL.id);
    pr_exp(out, e->u.CALL.obj, 0);
    put(out, "</obj>\n<args>\n");
    pr_explist(out, e->u.CALL.args, 0);
    fprintf(out, "</args>\n<ret_type>%s</ret_type>\n</Call>\n", type);
    break;
  case T_EXTCALL:
    fprintf(out, "<ExtCall><id>%s</id><args>\n", e->u.EXTCALL.id);
    pr_explist(out, e->u.EXTCALL.args, 0);
    fprintf(out, "</args><ret_type>%s</ret_type></ExtCall>\n", type);
    break;
  case T_CAST:
    put(out, "<Cast>");
    pr_exp(out, e->u.CAST, 0);
    fprintf(out, "<type>%s</type></Cast>\n", type);
    break;
  }
}

// Writes an expression in the parenthesised form at depth d, followed by
// the comment with its value type.
void paren_exp(FILE *out, T_exp e, int d) {
  const char *type = printIRP_typeName(e->type);
  indent(out, d);
  switch (e->kind) {
  case T_BINOP:
    fprintf(out, "T_Binop(%s,\n", binName(e->u.BINOP.op));
    pr_exp(out, e->u.BINOP.left, d + 1);
    put(out, ",\n");
    pr_exp(out, e->u.BINOP.right, d + 1);
    put(out, "\n");
    indent(out, d);
    put(out, ")");
    break;
  case T_MEM:
    put(out, "T_Mem(\n");
    pr_exp(out, e->u.MEM, d + 1);
    put(out, "\n");
    indent(out, d);
    fprintf(out, ", %s)", type);
    break;
  case T_TEMP:
    put(out, "T_Temp(");
    pr_temp(out, e->u.TEMP);
    put(out, ")");
    break;
  case T_ESEQ:
    put(out, "T_Eseq(\n");
    pr_stm(out, e->u.ESEQ.stm, d + 1);
    put(out, ",\n");
    pr_exp(out, e->u.ESEQ.exp, d + 1);
    put(out, "\n");
    indent(out, d);
    put(out, ")");
    break;
  case T_NAME:
    fprintf(out, "T_Name(Temp_namedlabel(String(\"%s\")))", labelText(e->u.NAME));
    break;
  case T_CONST:
    if (e->type == T_int)
      fprintf(out, "T_IntConst(%i)", e->u.CONST);
    else
      fprintf(out, "T_FloatConst(%f)", static_cast<double>(e->u.FCONST));
    break;
  case T_CALL:
    fprintf(out, "T_Call(String(\"%s\"),\n", e->u.CALL.id);
    pr_exp(out, e->u.CALL.obj, d + 1);
    put(out, ",\n");
    pr_explist(out, e->u.CALL.args, d + 1);
    put(out, "\n");
    indent(out, d);
    fprintf(out, ", %s)", type);
    break;
  case T_EXTCALL:
    fprintf(out, "T_ExtCall(String(\"%s\"),\n", e->u.EXTCALL.id);
    pr_explist(out, e->u.EXTCALL.args, d + 1);
    put(out, "\n");
    indent(out, d);
    fprintf(out, ",%s)", type);
    break;
  case T_CAST:
    put(out, "T_Cast(\n");
    pr_exp(out, e->u.CAST, d + 1);
    put(out, "\n");
    indent(out, d);
    fprintf(out, ",%s)", type);
    break;
  }
  fprintf(out, "/*%s*/", type);
}

// Writes an expression in the selected form; a null expression writes nothing.
void pr_exp(FILE *out, T_exp e, int d) {
  if (!e) return;
  if (xmlForm())
    xml_exp(out, e);
  else
    paren_exp(out, e, d);
}

} // namespace

// Selects the form of every later call: 0 parenthesised, 1 XML.
void printIRP_set(int form) { irpForm = form; }

// The printed name of a relational operator, or null for a value outside the table.
const char *printIRP_relOpName(T_relOp op) {
  int i = static_cast<int>(op);
  return i >= 0 && i < 6 ? relOpNames[i] : nullptr;
}

// The printed name of a binary operator, or null for a value outside the table.
const char *printIRP_binOpName(T_binOp op) {
  int i = static_cast<int>(op);
  return i >= 0 && i < 6 ? binOpNames[i] : nullptr;
}

// The name of a value type: "T_int" for T_int, "T_float" for any other value.
const char *printIRP_typeName(T_type type) { return type == T_int ? "T_int" : "T_float"; }

// Writes a function's name, parameters, body and return type in the selected form.
void printIRP_FuncDecl(FILE *out, T_funcDecl fd) {
  if (!fd) return;
  const char *ret = printIRP_typeName(fd->ret_type);
  if (xmlForm()) {
    fprintf(out, "<FuncDecl>\n<name>%s</name>\n", fd->name);
    pr_templist(out, fd->args, 0);
    pr_stm(out, fd->stm, 0);
    fprintf(out, "<ret_type>%s</ret_type>\n</FuncDecl>\n", ret);
    return;
  }
  fprintf(out, "T_FuncDecl(String(\"%s\"),\n", fd->name);
  pr_templist(out, fd->args, 0);
  put(out, ",\n");
  if (fd->stm)
    pr_stm(out, fd->stm, 0);
  else
    put(out, "  ");
  fprintf(out, ", %s\n)", ret);
}

// Writes a function list in the selected form: nested cells, NULL for the empty list.
void printIRP_FuncDeclList(FILE *out, T_funcDeclList list) {
  if (xmlForm()) {
    if (!list) return;
    put(out, "<FuncDeclList>\n");
    printIRP_FuncDecl(out, list->head);
    printIRP_FuncDeclList(out, list->tail);
    put(out, "</FuncDeclList>\n");
    return;
  }
  if (!list) {
    put(out, "NULL");
    return;
  }
  put(out, "T_FuncDeclList(\n");
  printIRP_FuncDecl(out, list->head);
  if (!list->tail) {
    put(out, ", NULL)");
    return;
  }
  put(out, ",\n");
  printIRP_FuncDeclList(out, list->tail);
  put(out, "\n)");
}

// Writes a statement list at the given depth in the selected form, one nested cell per statement.
void printIRP_StmList(FILE *out, T_stmList list, int depth) {
  if (xmlForm()) {
    if (!list) return;
    put(out, "<StmList>\n");
    pr_stm(out, list->head, depth);
    printIRP_StmList(out, list->tail, depth);
    put(out, "</StmList>\n");
    return;
  }
  indent(out, depth);
  if (!list) {
    put(out, "NULL");
    return;
  }
  put(out, "T_StmList(\n");
  pr_stm(out, list->head, depth);
  if (list->tail) {
    put(out, ",\n");
    printIRP_StmList(out, list->tail, depth);
    put(out, "\n");
    indent(out, depth);
    put(out, ")");
  } else {
    indent(out, depth);
    put(out, ", NULL)");
  }
}
