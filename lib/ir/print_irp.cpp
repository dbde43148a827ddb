// Writers of VexaIR+ trees in the XML form and the parenthesised form. Every
// operation looks at the module-wide form switch at each step; the XML form
// ignores depths, the parenthesised form indents 2 * (depth + 1) spaces.
#include "ir/print_irp.h"

#include "support/temp.h"
#include "support/util.h"

namespace {

// The form switch of this thread: 0 parenthesised, 1 XML.
thread_local int irpForm = 0;

const char *const relOpNames[] = {"T_eq", "T_ne", "T_lt", "T_gt", "T_le", "T_ge"};
const char *const binOpNames[] = {"T_plus", "T_minus", "T_mul", "T_div", "T_and", "T_or"};

// Whether the XML form is selected.
bool xmlForm() { return irpForm == 1; }

// Appends a fixed piece of text.
template <size_t N> void put(U_Text &out, const char (&s)[N]) { out.lit(s); }

// Appends n spaces.
void spaces(U_Text &out, int n) { out.spaces(n); }

// Writes the indentation of a node at depth d.
void indent(U_Text &out, int d) { spaces(out, 2 * (d + 1)); }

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

// Appends a name the way "%s" writes it: a missing name is "(null)".
void putString(U_Text &out, const char *s) {
  if (s)
    out.str(s);
  else
    put(out, "(null)");
}

// Appends Temp_namedlabel(String("label")).
void namedLabel(U_Text &out, Temp_label l) {
  put(out, "Temp_namedlabel(String(\"");
  out.str(labelText(l));
  put(out, "\"))");
}

// A temporary's printed name: its entry in the process-wide name map.
void putTempName(U_Text &out, Temp_temp t) {
  const char *name = Temp_look(Temp_name(), t);
  if (name)
    out.str(name);
  else
    out.dec(t->num);
}

void pr_stm(U_Text &out, T_stm s, int d);
void pr_exp(U_Text &out, T_exp e, int d);

// Writes one temporary (no depth; it never starts a line).
void pr_temp(U_Text &out, Temp_temp t) {
  if (xmlForm()) {
    put(out, "<temp><name>");
    putTempName(out, t);
    put(out, "</name><type>");
    out.str(printIRP_typeName(t->type));
    put(out, "</type></temp>");
  } else {
    put(out, "Temp_namedtemp(");
    putTempName(out, t);
    put(out, ",");
    out.str(printIRP_typeName(t->type));
    put(out, ")");
  }
}

// Writes a temporary list; each further cell one level deeper.
void pr_templist(U_Text &out, Temp_tempList l, int d) {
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
void pr_explist(U_Text &out, T_expList l, int d) {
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
void xml_stm(U_Text &out, T_stm s) {
  switch (s->kind) {
  case T_SEQ:
    put(out, "<Seq>\n");
    pr_stm(out, s->u.SEQ.left, 0);
    pr_stm(out, s->u.SEQ.right, 0);
    put(out, "</Seq>\n");
    break;
  case T_LABEL:
    put(out, "<Label>");
    out.str(labelText(s->u.LABEL));
    put(out, "</Label>");
    break;
  case T_JUMP:
    put(out, "<Jump>\n<label>");
    out.str(labelText(s->u.JUMP));
    put(out, "</label></Jump>\n");
    break;
  case T_CJUMP:
    put(out, "<Cjump>\n<op>");
    out.str(relName(s->u.CJUMP.op));
    put(out, "</op>\n<left>\n");
    pr_exp(out, s->u.CJUMP.left, 0);
    put(out, "</left>\n<right>\n");
    pr_exp(out, s->u.CJUMP.right, 0);
    put(out, "</right>\n<true>");
    out.str(labelText(s->u.CJUMP.t));
    put(out, "</true>\n<false>");
    out.str(labelText(s->u.CJUMP.f));
    put(out, "</false>\n</Cjump>\n");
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
void paren_stm(U_Text &out, T_stm s, int d) {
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
    put(out, "T_Label(");
    namedLabel(out, s->u.LABEL);
    put(out, ")");
    break;
  case T_JUMP:
    put(out, "T_Jump(");
    namedLabel(out, s->u.JUMP);
    put(out, ")");
    break;
  case T_CJUMP:
    put(out, "T_Cjump(");
    out.str(relName(s->u.CJUMP.op));
    put(out, ",\n");
    pr_exp(out, s->u.CJUMP.left, d + 1);
    put(out, ",\n");
    pr_exp(out, s->u.CJUMP.right, d + 1);
    put(out, ",\n");
    spaces(out, 2 * (d + 2));
    namedLabel(out, s->u.CJUMP.t);
    put(out, ",\n");
    spaces(out, 2 * (d + 2));
    namedLabel(out, s->u.CJUMP.f);
    put(out, "\n");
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
    if (s->kind == T_EXP)
      put(out, "T_Exp(\n");
    else
      put(out, "T_Return(\n");
    pr_exp(out, s->kind == T_EXP ? s->u.EXP : s->u.RETURN, d + 1);
    put(out, "\n");
    indent(out, d);
    put(out, ")");
    break;
  }
}

// Writes a statement in the selected form; a null statement writes nothing.
void pr_stm(U_Text &out, T_stm s, int d) {
  if (!s) return;
  if (xmlForm())
    xml_stm(out, s);
  else
    paren_stm(out, s, d);
}

// Writes an expression in the XML form.
void xml_exp(U_Text &out, T_exp e) {
  const char *type = printIRP_typeName(e->type);
  switch (e->kind) {
  case T_BINOP:
    put(out, "<Binop><type>");
    out.str(type);
    put(out, "</type>\n<op>");
    out.str(binName(e->u.BINOP.op));
    put(out, "</op>\n<left>\n");
    pr_exp(out, e->u.BINOP.left, 0);
    put(out, "</left>\n<right>\n");
    pr_exp(out, e->u.BINOP.right, 0);
    put(out, "</right>\n</Binop>\n");
    break;
  case T_MEM:
    put(out, "<Mem><type>");
    out.str(type);
    put(out, "</type>\n");
    pr_exp(out, e->u.MEM, 0);
    put(out, "</Mem>\n");
    break;
  case T_TEMP:
    put(out, "<Temp>\n");
    pr_temp(out, e->u.TEMP);
    put(out, "</Temp>\n");
    break;
  case T_ESEQ:
    put(out, "<Eseq><type>");
    out.str(type);
    put(out, "</type>\n<Stm>\n");
    pr_stm(out, e->u.ESEQ.stm, 0);
    put(out, "</Stm>\n<Exp>\n");
    pr_exp(out, e->u.ESEQ.exp, 0);
    put(out, "</Exp>\n</Eseq>\n");
    break;
  case T_NAME:
    put(out, "<Name>");
    out.str(labelText(e->u.NAME));
    put(out, "</Name>");
    break;
  case T_CONST:
    if (e->type == T_int) {
      put(out, "<IntConst>");
      out.dec(e->u.CONST);
      put(out, "</IntConst>");
    } else {
      put(out, "<FloatConst>");
      out.fixed6(static_cast<double>(e->u.FCONST));
      put(out, "</FloatConst>");
    }
    break;
  case T_CALL:
    put(out, "<Call>\n<id>");
    putString(out, e->u.CALL.id);
    put(out, "</id>\n<obj>");
    pr_exp(out, e->u.CALL.obj, 0);
    put(out, "</obj>\n<args>\n");
    pr_explist(out, e->u.CALL.args, 0);
    put(out, "</args>\n<ret_type>");
    out.str(type);
    put(out, "</ret_type>\n</Call>\n");
    break;
  case T_EXTCALL:
    put(out, "<ExtCall><id>");
    putString(out, e->u.EXTCALL.id);
    put(out, "</id><args>\n");
    pr_explist(out, e->u.EXTCALL.args, 0);
    put(out, "</args><ret_type>");
    out.str(type);
    put(out, "</ret_type></ExtCall>\n");
    break;
  case T_CAST:
    put(out, "<Cast>");
    pr_exp(out, e->u.CAST, 0);
    put(out, "<type>");
    out.str(type);
    put(out, "</type></Cast>\n");
    break;
  }
}

// Writes an expression in the parenthesised form at depth d, followed by
// the comment with its value type.
void paren_exp(U_Text &out, T_exp e, int d) {
  const char *type = printIRP_typeName(e->type);
  indent(out, d);
  switch (e->kind) {
  case T_BINOP:
    put(out, "T_Binop(");
    out.str(binName(e->u.BINOP.op));
    put(out, ",\n");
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
    put(out, ", ");
    out.str(type);
    put(out, ")");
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
    put(out, "T_Name(");
    namedLabel(out, e->u.NAME);
    put(out, ")");
    break;
  case T_CONST:
    if (e->type == T_int) {
      put(out, "T_IntConst(");
      out.dec(e->u.CONST);
    } else {
      put(out, "T_FloatConst(");
      out.fixed6(static_cast<double>(e->u.FCONST));
    }
    put(out, ")");
    break;
  case T_CALL:
    put(out, "T_Call(String(\"");
    putString(out, e->u.CALL.id);
    put(out, "\"),\n");
    pr_exp(out, e->u.CALL.obj, d + 1);
    put(out, ",\n");
    pr_explist(out, e->u.CALL.args, d + 1);
    put(out, "\n");
    indent(out, d);
    put(out, ", ");
    out.str(type);
    put(out, ")");
    break;
  case T_EXTCALL:
    put(out, "T_ExtCall(String(\"");
    putString(out, e->u.EXTCALL.id);
    put(out, "\"),\n");
    pr_explist(out, e->u.EXTCALL.args, d + 1);
    put(out, "\n");
    indent(out, d);
    put(out, ",");
    out.str(type);
    put(out, ")");
    break;
  case T_CAST:
    put(out, "T_Cast(\n");
    pr_exp(out, e->u.CAST, d + 1);
    put(out, "\n");
    indent(out, d);
    put(out, ",");
    out.str(type);
    put(out, ")");
    break;
  }
  put(out, "/*");
  out.str(type);
  put(out, "*/");
}

// Writes an expression in the selected form; a null expression writes nothing.
void pr_exp(U_Text &out, T_exp e, int d) {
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

namespace {

// Writes a function's name, parameters, body and return type in the selected form.
void pr_funcDecl(U_Text &out, T_funcDecl fd) {
  if (!fd) return;
  const char *ret = printIRP_typeName(fd->ret_type);
  if (xmlForm()) {
    put(out, "<FuncDecl>\n<name>");
    putString(out, fd->name);
    put(out, "</name>\n");
    pr_templist(out, fd->args, 0);
    pr_stm(out, fd->stm, 0);
    put(out, "<ret_type>");
    out.str(ret);
    put(out, "</ret_type>\n</FuncDecl>\n");
    return;
  }
  put(out, "T_FuncDecl(String(\"");
  putString(out, fd->name);
  put(out, "\"),\n");
  pr_templist(out, fd->args, 0);
  put(out, ",\n");
  if (fd->stm)
    pr_stm(out, fd->stm, 0);
  else
    put(out, "  ");
  put(out, ", ");
  out.str(ret);
  put(out, "\n)");
}

// Writes a function list in the selected form: nested cells, NULL for the empty list.
void pr_funcDeclList(U_Text &out, T_funcDeclList list) {
  if (xmlForm()) {
    if (!list) return;
    put(out, "<FuncDeclList>\n");
    pr_funcDecl(out, list->head);
    pr_funcDeclList(out, list->tail);
    put(out, "</FuncDeclList>\n");
    return;
  }
  if (!list) {
    put(out, "NULL");
    return;
  }
  put(out, "T_FuncDeclList(\n");
  pr_funcDecl(out, list->head);
  if (!list->tail) {
    put(out, ", NULL)");
    return;
  }
  put(out, ",\n");
  pr_funcDeclList(out, list->tail);
  put(out, "\n)");
}

// Writes a statement list at the given depth in the selected form, one nested cell per statement.
void pr_stmList(U_Text &out, T_stmList list, int depth) {
  if (xmlForm()) {
    if (!list) return;
    put(out, "<StmList>\n");
    pr_stm(out, list->head, depth);
    pr_stmList(out, list->tail, depth);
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
    pr_stmList(out, list->tail, depth);
    put(out, "\n");
    indent(out, depth);
    put(out, ")");
  } else {
    indent(out, depth);
    put(out, ", NULL)");
  }
}

}  // namespace

// Appends one function declaration to out.
void printIRP_FuncDecl(U_Text &out, T_funcDecl fd) { pr_funcDecl(out, fd); }

// Writes one function declaration to a stream.
void printIRP_FuncDecl(FILE *out, T_funcDecl fd) {
  U_Text text(out);
  pr_funcDecl(text, fd);
}

// Appends a list of function declarations to out.
void printIRP_FuncDeclList(U_Text &out, T_funcDeclList list) { pr_funcDeclList(out, list); }

// Writes a list of function declarations to a stream.
void printIRP_FuncDeclList(FILE *out, T_funcDeclList list) {
  U_Text text(out);
  pr_funcDeclList(text, list);
}

// Appends a statement list at the given depth to out.
void printIRP_StmList(U_Text &out, T_stmList list, int depth) { pr_stmList(out, list, depth); }

// Writes a statement list at the given depth to a stream.
void printIRP_StmList(FILE *out, T_stmList list, int depth) {
  U_Text text(out);
  pr_stmList(text, list, depth);
}

namespace {

// A cell's opening and its function.
void putCell(U_Text &out, T_funcDecl fd, bool xml) {
  if (xml)
    put(out, "<FuncDeclList>\n");
  else
    put(out, "T_FuncDeclList(\n");
  pr_funcDecl(out, fd);
}

}  // namespace

// A writer of the list in the form selected now.
IRP_FuncListWriter::IRP_FuncListWriter(FILE *out) : text_(out), xml_(xmlForm()) {}

// One more cell of the list: in the XML form its opening and the function,
// in the parenthesised form the separator after the cell before, then the
// cell's opening and the function.
void IRP_FuncListWriter::add(T_funcDecl fd) {
  if (!fd) return;
  if (!xml_ && count_ > 0) put(text_, ",\n");
  putCell(text_, fd, xml_);
  count_++;
}

// Cells of at least this many bytes are handed to the writer of large ones.
constexpr size_t kLargeCells = size_t{64} << 10;

// The cells made apart, the first one's separator written here.
void IRP_FuncListWriter::add(const IRP_cells &cells) {
  if (cells.count == 0) return;
  size_t skip = !xml_ && count_ == 0 ? 2 : 0;  // the ",\n" before the list's first cell
  const char *data = cells.text.data() + skip;
  size_t size = cells.text.size() - skip;
  if (large_ && size >= kLargeCells) {
    text_.flush();
    large_(data, size);
  } else {
    text_.put(data, size);
  }
  count_ += cells.count;
}

// Every function's cell after a separator (in the parenthesised form).
IRP_cells IRP_makeCells(T_funcDeclList funcs) {
  IRP_cells cells;
  U_Text text;
  bool xml = xmlForm();
  for (T_funcDeclList l = funcs; l; l = l->tail) {
    if (!l->head) continue;
    if (!xml) put(text, ",\n");
    putCell(text, l->head, xml);
    cells.count++;
  }
  cells.text = text.take();
  return cells;
}

// Closes every cell: the nested ends, or NULL for an empty list.
void IRP_FuncListWriter::finish() {
  if (xml_) {
    for (long i = 0; i < count_; i++) put(text_, "</FuncDeclList>\n");
  } else if (count_ == 0) {
    put(text_, "NULL");
  } else {
    put(text_, ", NULL)");
    for (long i = 1; i < count_; i++) put(text_, "\n)");
  }
  text_.flush();
}
