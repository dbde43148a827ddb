// The source listing printer. Every binary operation is parenthesised, numbers
// are written in their stored form and every declaration and simple statement
// ends its own line; nothing is indented.
#include "front/print_src.h"
#include "front/print_common.h"

#include "front/print_ast.h"

namespace {

using print_common::put;
using print_common::putName;
using print_common::putText;
using print_common::wrongExp;
using print_common::wrongStm;

// The operator's source spelling (empty for an unknown operator).
const char *opText(A_binop op) {
  switch (op) {
    case A_and: return "&&";
    case A_or: return "||";
    case A_less: return "<";
    case A_le: return "<=";
    case A_greater: return ">";
    case A_ge: return ">=";
    case A_eq: return "==";
    case A_ne: return "!=";
    case A_plus: return "+";
    case A_minus: return "-";
    case A_times: return "*";
    case A_div: return "/";
  }
  return "";
}

}  // namespace

// Writes the listing of the whole program: main method first, then every class; then flushes.
void printSRC_Prog(FILE *out, A_prog p) {
  if (p && p->mainMethod)
    printSRC_MainMethod(out, p->mainMethod);
  else
    put(out, "Error: There's no main class!\n");
  if (p) printSRC_ClassDeclList(out, p->classDeclList);
  std::fflush(out);
}

// Positions do not appear in the listing.
void printSRC_Pos(FILE *, A_pos) {}

// Writes a type as source text: int, float, class and its name, int[] or float[].
void printSRC_Type(FILE *out, A_type t) {
  print_common::putType(out, t);
}

// Writes a formal parameter as its type, a space and its name.
void printSRC_Formal(FILE *out, A_formal f) {
  if (!f) return;
  printSRC_Type(out, f->type);
  put(out, " ");
  putName(out, f->id);
}

// Writes the parameters separated by ", ", skipping empty cells.
void printSRC_FormalList(FILE *out, A_formalList fl) {
  bool first = true;
  for (; fl; fl = fl->tail) {
    if (!fl->head) continue;
    if (!first) put(out, ", ");
    printSRC_Formal(out, fl->head);
    first = false;
  }
}

// Writes a variable declaration with any initialiser, ended by ";" and a line break.
void printSRC_VarDecl(FILE *out, A_varDecl vd) {
  if (!vd) return;
  printSRC_Type(out, vd->type);
  put(out, " ");
  putName(out, vd->id);
  if (vd->initList) {
    switch (vd->type ? static_cast<int>(vd->type->kind) : -1) {
      case A_intType:
      case A_floatType:
        put(out, "=");
        printSRC_Exp(out, vd->initList->head);
        if (vd->initList->tail) put(out, ": Initialize an integer with an array?!\n");
        break;
      case A_intArrType:
      case A_floatArrType:
        put(out, "={");
        printSRC_ExpList(out, vd->initList);
        put(out, "}");
        break;
      default: put(out, ": Initialize non array?!\n"); break;
    }
  }
  put(out, ";\n");
}

// Writes each variable declaration of the list in turn.
void printSRC_VarDeclList(FILE *out, A_varDeclList vdl) {
  for (; vdl; vdl = vdl->tail) printSRC_VarDecl(out, vdl->head);
}

// Writes the main method: its header line, declarations, statements and closing brace.
void printSRC_MainMethod(FILE *out, A_mainMethod m) {
  if (!m) return;
  put(out, "public int main () {\n");
  printSRC_VarDeclList(out, m->varDeclList);
  printSRC_StmList(out, m->stmList);
  put(out, "}\n");
}

// Writes a method: header with return type, name and parameters, then declarations and body.
void printSRC_MethodDecl(FILE *out, A_methodDecl md) {
  if (!md) return;
  put(out, "public ");
  printSRC_Type(out, md->retType);
  put(out, " ");
  putName(out, md->id);
  put(out, "(");
  printSRC_FormalList(out, md->formalList);
  put(out, ") {\n");
  printSRC_VarDeclList(out, md->varDeclList);
  printSRC_StmList(out, md->stmList);
  put(out, "}\n");
}

// Writes each method of the list in turn.
void printSRC_MethodDeclList(FILE *out, A_methodDeclList mdl) {
  for (; mdl; mdl = mdl->tail) printSRC_MethodDecl(out, mdl->head);
}

// Writes a class: header with name and any base class, then its fields and methods.
void printSRC_ClassDecl(FILE *out, A_classDecl cd) {
  if (!cd) return;
  put(out, "public class ");
  putName(out, cd->id);
  put(out, " ");
  if (cd->parentId) {
    put(out, "extends ");
    putName(out, cd->parentId);
    put(out, " ");
  }
  put(out, "{\n");
  printSRC_VarDeclList(out, cd->varDeclList);
  printSRC_MethodDeclList(out, cd->methodDeclList);
  put(out, "}\n");
}

// Writes each class of the list in turn.
void printSRC_ClassDeclList(FILE *out, A_classDeclList cdl) {
  for (; cdl; cdl = cdl->tail) printSRC_ClassDecl(out, cdl->head);
}

// Writes each statement of the list in turn.
void printSRC_StmList(FILE *out, A_stmList sl) {
  for (; sl; sl = sl->tail) printSRC_Stm(out, sl->head);
}

// Writes a statement by handing it to the writer of its kind.
void printSRC_Stm(FILE *out, A_stm s) {
  if (!s) return;
  switch (s->kind) {
    case A_nestedStm: printSRC_NestedStm(out, s); break;
    case A_ifStm: printSRC_IfStm(out, s); break;
    case A_whileStm: printSRC_WhileStm(out, s); break;
    case A_assignStm: printSRC_AssignStm(out, s); break;
    case A_arrayInit: printSRC_ArrayInit(out, s); break;
    case A_callStm: printSRC_CallStm(out, s); break;
    case A_continue: printSRC_Continue(out, s); break;
    case A_break: printSRC_Break(out, s); break;
    case A_return: printSRC_Return(out, s); break;
    case A_putnum: printSRC_Putnum(out, s); break;
    case A_putarray: printSRC_Putarray(out, s); break;
    case A_putch: printSRC_Putch(out, s); break;
    case A_starttime: printSRC_Starttime(out, s); break;
    case A_stoptime: printSRC_Stoptime(out, s); break;
    default: put(out, "Unknown statement kind!"); break;
  }
}

// Writes the expressions separated by ", ", skipping empty cells.
void printSRC_ExpList(FILE *out, A_expList el) {
  bool first = true;
  for (; el; el = el->tail) {
    if (!el->head) continue;
    if (!first) put(out, ", ");
    printSRC_Exp(out, el->head);
    first = false;
  }
}

// Writes an expression by handing it to the writer of its kind.
void printSRC_Exp(FILE *out, A_exp e) {
  if (!e) return;
  switch (e->kind) {
    case A_opExp: printSRC_OpExp(out, e); break;
    case A_arrayExp: printSRC_ArrayExp(out, e); break;
    case A_callExp: printSRC_CallExp(out, e); break;
    case A_classVarExp: printSRC_ClassVarExp(out, e); break;
    case A_boolConst: printSRC_BoolConst(out, e); break;
    case A_numConst: printSRC_NumConst(out, e); break;
    case A_idExp: printSRC_IdExp(out, e); break;
    case A_thisExp: printSRC_ThisExp(out, e); break;
    case A_lengthExp: printSRC_LengthExp(out, e); break;
    case A_newIntArrExp: printSRC_NewIntArrExp(out, e); break;
    case A_newFloatArrExp: printSRC_NewFloatArrExp(out, e); break;
    case A_newObjExp: printSRC_NewObjExp(out, e); break;
    case A_notExp: printSRC_NotExp(out, e); break;
    case A_minusExp: printSRC_MinusExp(out, e); break;
    case A_escExp: printSRC_EscExp(out, e); break;
    case A_getnum: printSRC_Getnum(out, e); break;
    case A_getch: printSRC_Getch(out, e); break;
    case A_getarray: printSRC_Getarray(out, e); break;
    default: put(out, "Unknown expression kind!\n"); break;
  }
}

// ---- Statements ----

// Writes a nested statement as its statements between braces.
void printSRC_NestedStm(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_nestedStm, "Not a nested stm!\n")) return;
  put(out, "{\n");
  printSRC_StmList(out, s->stmList);
  put(out, "}\n");
}

// Writes an if statement: the condition, the then part, and "else" with its part if any.
void printSRC_IfStm(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_ifStm, "Not a if stm!\n")) return;
  put(out, "if (");
  printSRC_Exp(out, s->cond);
  put(out, ")\n");
  printSRC_Stm(out, s->thenStm);
  if (s->elseStm) {
    put(out, "else\n");
    printSRC_Stm(out, s->elseStm);
  }
}

// Writes a while statement: the condition, then the body, or ";" when there is none.
void printSRC_WhileStm(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_whileStm, "Not a while stm!\n")) return;
  put(out, "while (");
  printSRC_Exp(out, s->cond);
  if (s->body) {
    put(out, ")\n");
    printSRC_Stm(out, s->body);
  } else {
    put(out, ");\n");
  }
}

// Writes an assignment as left side, "=", right side and ";".
void printSRC_AssignStm(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_assignStm, "Not an assign stm!\n")) return;
  printSRC_Exp(out, s->left);
  put(out, "=");
  printSRC_Exp(out, s->right);
  put(out, ";\n");
}

// Writes an array assignment as the array, "[]={", the values and "};".
void printSRC_ArrayInit(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_arrayInit, "Not an array init stm!\n")) return;
  printSRC_Exp(out, s->arr);
  put(out, "[]={");
  printSRC_ExpList(out, s->initList);
  put(out, "};\n");
}

// Writes a call statement as object, ".", method name and the arguments in parentheses.
void printSRC_CallStm(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_callStm, "Not a call stm!\n")) return;
  printSRC_Exp(out, s->obj);
  put(out, ".");
  putName(out, s->fun);
  put(out, "(");
  printSRC_ExpList(out, s->args);
  put(out, ");\n");
}

// Writes a continue statement.
void printSRC_Continue(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_continue, "Not a continue stm!\n")) return;
  put(out, "continue;\n");
}

// Writes a break statement.
void printSRC_Break(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_break, "Not a break stm!\n")) return;
  put(out, "break;\n");
}

// Writes a return statement with its expression.
void printSRC_Return(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_return, "Not a return stm!\n")) return;
  put(out, "return ");
  printSRC_Exp(out, s->exp);
  put(out, ";\n");
}

// Writes a putnum statement with the number to print.
void printSRC_Putnum(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_putnum, "Not a putnum stm!\n")) return;
  put(out, "putnum(");
  printSRC_Exp(out, s->exp);
  put(out, ");\n");
}

// Writes a putarray statement: the element count, then the array.
void printSRC_Putarray(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_putarray, "Not a putarray stm!\n")) return;
  put(out, "putarray(");
  printSRC_Exp(out, s->count);
  put(out, ", ");
  printSRC_Exp(out, s->array);
  put(out, ");\n");
}

// Writes a putch statement with the character code to print.
void printSRC_Putch(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_putch, "Not a putch stm!\n")) return;
  put(out, "putch(");
  printSRC_Exp(out, s->exp);
  put(out, ");\n");
}

// Writes a starttime statement.
void printSRC_Starttime(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_starttime, "Not a starttime stm!\n")) return;
  put(out, "starttime();\n");
}

// Writes a stoptime statement.
void printSRC_Stoptime(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_stoptime, "Not a stoptime stm!\n")) return;
  put(out, "stoptime();\n");
}

// ---- Expressions ----

// Writes a binary operation fully parenthesised, without spaces.
void printSRC_OpExp(FILE *out, A_exp e) {
  if (!e) return;
  put(out, "(");
  printSRC_Exp(out, e->left);
  putText(out, opText(e->oper));
  printSRC_Exp(out, e->right);
  put(out, ")");
}

// Writes an element access as the array followed by the index in brackets.
void printSRC_ArrayExp(FILE *out, A_exp e) {
  if (!e) return;
  printSRC_Exp(out, e->arr);
  put(out, "[");
  printSRC_Exp(out, e->index);
  put(out, "]");
}

// Writes a method call as object, ".", method name and the arguments in parentheses.
void printSRC_CallExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_callExp, "Not Call exp!\n")) return;
  printSRC_Exp(out, e->obj);
  put(out, ".");
  putName(out, e->fun);
  put(out, "(");
  printSRC_ExpList(out, e->args);
  put(out, ")");
}

// Writes a field access as object, "." and the field name.
void printSRC_ClassVarExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_classVarExp, "Not classVar exp!\n")) return;
  printSRC_Exp(out, e->obj);
  put(out, ".");
  putName(out, e->var);
}

// Writes a truth value as true or false.
void printSRC_BoolConst(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_boolConst, "Not Bool constant!\n")) return;
  putText(out, e->value ? "true" : "false");
}

// Writes a number constant in its stored form.
void printSRC_NumConst(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_numConst, "Not Num constant!\n")) return;
  printAST_Number(out, e->num);
}

// Writes a variable use as its name.
void printSRC_IdExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_idExp, "Not ID exp!\n")) return;
  putName(out, e->id);
}

// Writes this.
void printSRC_ThisExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_thisExp, "Not This exp!\n")) return;
  put(out, "this");
}

// Writes a length expression with the array in parentheses.
void printSRC_LengthExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_lengthExp, "Not length exp!\n")) return;
  put(out, "length(");
  printSRC_Exp(out, e->exp);
  put(out, ")");
}

// Writes a new int array with its size in brackets.
void printSRC_NewIntArrExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_newIntArrExp, "Not NewIntArray Exp!\n")) return;
  put(out, "new int[");
  printSRC_Exp(out, e->size);
  put(out, "]");
}

// Writes a new float array with its size in brackets.
void printSRC_NewFloatArrExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_newFloatArrExp, "Not NewFloatArray Exp!\n")) return;
  put(out, "new float[");
  printSRC_Exp(out, e->size);
  put(out, "]");
}

// Writes an object creation as new, the class name and "()".
void printSRC_NewObjExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_newObjExp, "Not newObj exp!\n")) return;
  put(out, "new ");
  putName(out, e->className);
  put(out, "()");
}

// Writes a logical negation as "!" and the operand in parentheses.
void printSRC_NotExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_notExp, "Not Not exp!\n")) return;
  put(out, "!(");
  printSRC_Exp(out, e->exp);
  put(out, ")");
}

// Writes an arithmetic negation as "-" and the operand, with no parentheses of its own.
void printSRC_MinusExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_minusExp, "Not Minus exp!\n")) return;
  put(out, "-");
  printSRC_Exp(out, e->exp);
}

// Writes a statement expression as "({", its statements, "} ", its result and ")".
void printSRC_EscExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_escExp, "Not Esc exp!\n")) return;
  put(out, "({");
  printSRC_StmList(out, e->stmList);
  put(out, "} ");
  printSRC_Exp(out, e->exp);
  put(out, ")");
}

// Writes a getnum call.
void printSRC_Getnum(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_getnum, "Not getnum exp!\n")) return;
  put(out, "getnum()");
}

// Writes a getch call.
void printSRC_Getch(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_getch, "Not getch exp!\n")) return;
  put(out, "getch()");
}

// Writes a getarray call with the array to fill.
void printSRC_Getarray(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_getarray, "Not getarray exp!\n")) return;
  put(out, "getarray(");
  printSRC_Exp(out, e->exp);
  put(out, ")");
}
