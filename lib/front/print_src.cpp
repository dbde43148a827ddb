// The source listing printer. Every binary operation is parenthesised, numbers
// are written in their stored form and every declaration and simple statement
// ends its own line; nothing is indented.
#include "front/print_src.h"
#include "front/print_common.h"

#include <cstdio>

namespace {

using print_common::onStream;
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

// The writers of every construct, appending to a U_Text; they call one
// another in the order of the tree.
void srcProg(U_Text &out, A_prog x);
void srcPos(U_Text &out, A_pos x);
void srcType(U_Text &out, A_type x);
void srcFormal(U_Text &out, A_formal x);
void srcFormalList(U_Text &out, A_formalList x);
void srcVarDecl(U_Text &out, A_varDecl x);
void srcVarDeclList(U_Text &out, A_varDeclList x);
void srcMainMethod(U_Text &out, A_mainMethod x);
void srcMethodDecl(U_Text &out, A_methodDecl x);
void srcMethodDeclList(U_Text &out, A_methodDeclList x);
void srcClassDecl(U_Text &out, A_classDecl x);
void srcClassDeclList(U_Text &out, A_classDeclList x);
void srcStmList(U_Text &out, A_stmList x);
void srcStm(U_Text &out, A_stm x);
void srcExpList(U_Text &out, A_expList x);
void srcExp(U_Text &out, A_exp x);
void srcNestedStm(U_Text &out, A_stm x);
void srcIfStm(U_Text &out, A_stm x);
void srcWhileStm(U_Text &out, A_stm x);
void srcAssignStm(U_Text &out, A_stm x);
void srcArrayInit(U_Text &out, A_stm x);
void srcCallStm(U_Text &out, A_stm x);
void srcContinue(U_Text &out, A_stm x);
void srcBreak(U_Text &out, A_stm x);
void srcReturn(U_Text &out, A_stm x);
void srcPutnum(U_Text &out, A_stm x);
void srcPutarray(U_Text &out, A_stm x);
void srcPutch(U_Text &out, A_stm x);
void srcStarttime(U_Text &out, A_stm x);
void srcStoptime(U_Text &out, A_stm x);
void srcOpExp(U_Text &out, A_exp x);
void srcArrayExp(U_Text &out, A_exp x);
void srcCallExp(U_Text &out, A_exp x);
void srcClassVarExp(U_Text &out, A_exp x);
void srcBoolConst(U_Text &out, A_exp x);
void srcNumConst(U_Text &out, A_exp x);
void srcIdExp(U_Text &out, A_exp x);
void srcThisExp(U_Text &out, A_exp x);
void srcLengthExp(U_Text &out, A_exp x);
void srcNewIntArrExp(U_Text &out, A_exp x);
void srcNewFloatArrExp(U_Text &out, A_exp x);
void srcNewObjExp(U_Text &out, A_exp x);
void srcNotExp(U_Text &out, A_exp x);
void srcMinusExp(U_Text &out, A_exp x);
void srcEscExp(U_Text &out, A_exp x);
void srcGetnum(U_Text &out, A_exp x);
void srcGetch(U_Text &out, A_exp x);
void srcGetarray(U_Text &out, A_exp x);

// Writes the listing of the whole program: main method first, then every class.
void srcProg(U_Text &out, A_prog p) {
  printSRC_Head(out, p);
  if (p) srcClassDeclList(out, p->classDeclList);
}

// Positions do not appear in the listing.
void srcPos(U_Text &, A_pos) {}

// Writes a type as source text: int, float, class and its name, int[] or float[].
void srcType(U_Text &out, A_type t) {
  print_common::putType(out, t);
}

// Writes a formal parameter as its type, a space and its name.
void srcFormal(U_Text &out, A_formal f) {
  if (!f) return;
  srcType(out, f->type);
  put(out, " ");
  putName(out, f->id);
}

// Writes the parameters separated by ", ", skipping empty cells.
void srcFormalList(U_Text &out, A_formalList fl) {
  bool first = true;
  for (; fl; fl = fl->tail) {
    if (!fl->head) continue;
    if (!first) put(out, ", ");
    srcFormal(out, fl->head);
    first = false;
  }
}

// Writes a variable declaration with any initialiser, ended by ";" and a line break.
void srcVarDecl(U_Text &out, A_varDecl vd) {
  if (!vd) return;
  srcType(out, vd->type);
  put(out, " ");
  putName(out, vd->id);
  if (vd->initList) {
    switch (vd->type ? static_cast<int>(vd->type->kind) : -1) {
      case A_intType:
      case A_floatType:
        put(out, "=");
        srcExp(out, vd->initList->head);
        if (vd->initList->tail) put(out, ": Initialize an integer with an array?!\n");
        break;
      case A_intArrType:
      case A_floatArrType:
        put(out, "={");
        srcExpList(out, vd->initList);
        put(out, "}");
        break;
      default: put(out, ": Initialize non array?!\n"); break;
    }
  }
  put(out, ";\n");
}

// Writes each variable declaration of the list in turn.
void srcVarDeclList(U_Text &out, A_varDeclList vdl) {
  for (; vdl; vdl = vdl->tail) srcVarDecl(out, vdl->head);
}

// Writes the main method: its header line, declarations, statements and closing brace.
void srcMainMethod(U_Text &out, A_mainMethod m) {
  if (!m) return;
  put(out, "public int main () {\n");
  srcVarDeclList(out, m->varDeclList);
  srcStmList(out, m->stmList);
  put(out, "}\n");
}

// Writes a method: header with return type, name and parameters, then declarations and body.
void srcMethodDecl(U_Text &out, A_methodDecl md) {
  if (!md) return;
  put(out, "public ");
  srcType(out, md->retType);
  put(out, " ");
  putName(out, md->id);
  put(out, "(");
  srcFormalList(out, md->formalList);
  put(out, ") {\n");
  srcVarDeclList(out, md->varDeclList);
  srcStmList(out, md->stmList);
  put(out, "}\n");
}

// Writes each method of the list in turn.
void srcMethodDeclList(U_Text &out, A_methodDeclList mdl) {
  for (; mdl; mdl = mdl->tail) srcMethodDecl(out, mdl->head);
}

// Writes a class: header with name and any base class, then its fields and methods.
void srcClassDecl(U_Text &out, A_classDecl cd) {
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
  srcVarDeclList(out, cd->varDeclList);
  srcMethodDeclList(out, cd->methodDeclList);
  put(out, "}\n");
}

// Writes each class of the list in turn.
void srcClassDeclList(U_Text &out, A_classDeclList cdl) {
  for (; cdl; cdl = cdl->tail) printSRC_ClassCell(out, cdl);
}

}  // namespace

// The main method, or the message that there is none.
void printSRC_Head(U_Text &out, A_prog p) {
  if (p && p->mainMethod)
    srcMainMethod(out, p->mainMethod);
  else
    put(out, "Error: There's no main class!\n");
}

// The class of one cell of the class list.
void printSRC_ClassCell(U_Text &out, A_classDeclList cell) { srcClassDecl(out, cell->head); }

namespace {

// Writes each statement of the list in turn.
void srcStmList(U_Text &out, A_stmList sl) {
  for (; sl; sl = sl->tail) srcStm(out, sl->head);
}

// Writes a statement by handing it to the writer of its kind.
void srcStm(U_Text &out, A_stm s) {
  if (!s) return;
  switch (s->kind) {
    case A_nestedStm: srcNestedStm(out, s); break;
    case A_ifStm: srcIfStm(out, s); break;
    case A_whileStm: srcWhileStm(out, s); break;
    case A_assignStm: srcAssignStm(out, s); break;
    case A_arrayInit: srcArrayInit(out, s); break;
    case A_callStm: srcCallStm(out, s); break;
    case A_continue: srcContinue(out, s); break;
    case A_break: srcBreak(out, s); break;
    case A_return: srcReturn(out, s); break;
    case A_putnum: srcPutnum(out, s); break;
    case A_putarray: srcPutarray(out, s); break;
    case A_putch: srcPutch(out, s); break;
    case A_starttime: srcStarttime(out, s); break;
    case A_stoptime: srcStoptime(out, s); break;
    default: put(out, "Unknown statement kind!"); break;
  }
}

// Writes the expressions separated by ", ", skipping empty cells.
void srcExpList(U_Text &out, A_expList el) {
  bool first = true;
  for (; el; el = el->tail) {
    if (!el->head) continue;
    if (!first) put(out, ", ");
    srcExp(out, el->head);
    first = false;
  }
}

// Writes an expression by handing it to the writer of its kind.
void srcExp(U_Text &out, A_exp e) {
  if (!e) return;
  switch (e->kind) {
    case A_opExp: srcOpExp(out, e); break;
    case A_arrayExp: srcArrayExp(out, e); break;
    case A_callExp: srcCallExp(out, e); break;
    case A_classVarExp: srcClassVarExp(out, e); break;
    case A_boolConst: srcBoolConst(out, e); break;
    case A_numConst: srcNumConst(out, e); break;
    case A_idExp: srcIdExp(out, e); break;
    case A_thisExp: srcThisExp(out, e); break;
    case A_lengthExp: srcLengthExp(out, e); break;
    case A_newIntArrExp: srcNewIntArrExp(out, e); break;
    case A_newFloatArrExp: srcNewFloatArrExp(out, e); break;
    case A_newObjExp: srcNewObjExp(out, e); break;
    case A_notExp: srcNotExp(out, e); break;
    case A_minusExp: srcMinusExp(out, e); break;
    case A_escExp: srcEscExp(out, e); break;
    case A_getnum: srcGetnum(out, e); break;
    case A_getch: srcGetch(out, e); break;
    case A_getarray: srcGetarray(out, e); break;
    default: put(out, "Unknown expression kind!\n"); break;
  }
}

// ---- Statements ----

// Writes a nested statement as its statements between braces.
void srcNestedStm(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_nestedStm, "Not a nested stm!\n")) return;
  put(out, "{\n");
  srcStmList(out, s->stmList);
  put(out, "}\n");
}

// Writes an if statement: the condition, the then part, and "else" with its part if any.
void srcIfStm(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_ifStm, "Not a if stm!\n")) return;
  put(out, "if (");
  srcExp(out, s->cond);
  put(out, ")\n");
  srcStm(out, s->thenStm);
  if (s->elseStm) {
    put(out, "else\n");
    srcStm(out, s->elseStm);
  }
}

// Writes a while statement: the condition, then the body, or ";" when there is none.
void srcWhileStm(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_whileStm, "Not a while stm!\n")) return;
  put(out, "while (");
  srcExp(out, s->cond);
  if (s->body) {
    put(out, ")\n");
    srcStm(out, s->body);
  } else {
    put(out, ");\n");
  }
}

// Writes an assignment as left side, "=", right side and ";".
void srcAssignStm(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_assignStm, "Not an assign stm!\n")) return;
  srcExp(out, s->left);
  put(out, "=");
  srcExp(out, s->right);
  put(out, ";\n");
}

// Writes an array assignment as the array, "[]={", the values and "};".
void srcArrayInit(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_arrayInit, "Not an array init stm!\n")) return;
  srcExp(out, s->arr);
  put(out, "[]={");
  srcExpList(out, s->initList);
  put(out, "};\n");
}

// Writes a call statement as object, ".", method name and the arguments in parentheses.
void srcCallStm(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_callStm, "Not a call stm!\n")) return;
  srcExp(out, s->obj);
  put(out, ".");
  putName(out, s->fun);
  put(out, "(");
  srcExpList(out, s->args);
  put(out, ");\n");
}

// Writes a continue statement.
void srcContinue(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_continue, "Not a continue stm!\n")) return;
  put(out, "continue;\n");
}

// Writes a break statement.
void srcBreak(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_break, "Not a break stm!\n")) return;
  put(out, "break;\n");
}

// Writes a return statement with its expression.
void srcReturn(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_return, "Not a return stm!\n")) return;
  put(out, "return ");
  srcExp(out, s->exp);
  put(out, ";\n");
}

// Writes a putnum statement with the number to print.
void srcPutnum(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_putnum, "Not a putnum stm!\n")) return;
  put(out, "putnum(");
  srcExp(out, s->exp);
  put(out, ");\n");
}

// Writes a putarray statement: the element count, then the array.
void srcPutarray(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_putarray, "Not a putarray stm!\n")) return;
  put(out, "putarray(");
  srcExp(out, s->count);
  put(out, ", ");
  srcExp(out, s->array);
  put(out, ");\n");
}

// Writes a putch statement with the character code to print.
void srcPutch(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_putch, "Not a putch stm!\n")) return;
  put(out, "putch(");
  srcExp(out, s->exp);
  put(out, ");\n");
}

// Writes a starttime statement.
void srcStarttime(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_starttime, "Not a starttime stm!\n")) return;
  put(out, "starttime();\n");
}

// Writes a stoptime statement.
void srcStoptime(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_stoptime, "Not a stoptime stm!\n")) return;
  put(out, "stoptime();\n");
}

// ---- Expressions ----

// Writes a binary operation fully parenthesised, without spaces.
void srcOpExp(U_Text &out, A_exp e) {
  if (!e) return;
  put(out, "(");
  srcExp(out, e->left);
  putText(out, opText(e->oper));
  srcExp(out, e->right);
  put(out, ")");
}

// Writes an element access as the array followed by the index in brackets.
void srcArrayExp(U_Text &out, A_exp e) {
  if (!e) return;
  srcExp(out, e->arr);
  put(out, "[");
  srcExp(out, e->index);
  put(out, "]");
}

// Writes a method call as object, ".", method name and the arguments in parentheses.
void srcCallExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_callExp, "Not Call exp!\n")) return;
  srcExp(out, e->obj);
  put(out, ".");
  putName(out, e->fun);
  put(out, "(");
  srcExpList(out, e->args);
  put(out, ")");
}

// Writes a field access as object, "." and the field name.
void srcClassVarExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_classVarExp, "Not classVar exp!\n")) return;
  srcExp(out, e->obj);
  put(out, ".");
  putName(out, e->var);
}

// Writes a truth value as true or false.
void srcBoolConst(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_boolConst, "Not Bool constant!\n")) return;
  putText(out, e->value ? "true" : "false");
}

// Writes a number constant in its stored form.
void srcNumConst(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_numConst, "Not Num constant!\n")) return;
  print_common::putNumber(out, e->num);
}

// Writes a variable use as its name.
void srcIdExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_idExp, "Not ID exp!\n")) return;
  putName(out, e->id);
}

// Writes this.
void srcThisExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_thisExp, "Not This exp!\n")) return;
  put(out, "this");
}

// Writes a length expression with the array in parentheses.
void srcLengthExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_lengthExp, "Not length exp!\n")) return;
  put(out, "length(");
  srcExp(out, e->exp);
  put(out, ")");
}

// Writes a new int array with its size in brackets.
void srcNewIntArrExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_newIntArrExp, "Not NewIntArray Exp!\n")) return;
  put(out, "new int[");
  srcExp(out, e->size);
  put(out, "]");
}

// Writes a new float array with its size in brackets.
void srcNewFloatArrExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_newFloatArrExp, "Not NewFloatArray Exp!\n")) return;
  put(out, "new float[");
  srcExp(out, e->size);
  put(out, "]");
}

// Writes an object creation as new, the class name and "()".
void srcNewObjExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_newObjExp, "Not newObj exp!\n")) return;
  put(out, "new ");
  putName(out, e->className);
  put(out, "()");
}

// Writes a logical negation as "!" and the operand in parentheses.
void srcNotExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_notExp, "Not Not exp!\n")) return;
  put(out, "!(");
  srcExp(out, e->exp);
  put(out, ")");
}

// Writes an arithmetic negation as "-" and the operand, with no parentheses of its own.
void srcMinusExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_minusExp, "Not Minus exp!\n")) return;
  put(out, "-");
  srcExp(out, e->exp);
}

// Writes a statement expression as "({", its statements, "} ", its result and ")".
void srcEscExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_escExp, "Not Esc exp!\n")) return;
  put(out, "({");
  srcStmList(out, e->stmList);
  put(out, "} ");
  srcExp(out, e->exp);
  put(out, ")");
}

// Writes a getnum call.
void srcGetnum(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_getnum, "Not getnum exp!\n")) return;
  put(out, "getnum()");
}

// Writes a getch call.
void srcGetch(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_getch, "Not getch exp!\n")) return;
  put(out, "getch()");
}

// Writes a getarray call with the array to fill.
void srcGetarray(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_getarray, "Not getarray exp!\n")) return;
  put(out, "getarray(");
  srcExp(out, e->exp);
  put(out, ")");
}

}  // namespace

// ---- The entry points onto a stream ----
//
// Each collects its construct's text in a U_Text and hands it to the stream
// in large pieces.

// Writes the whole document of p onto out, then flushes the stream.
void printSRC_Prog(FILE *out, A_prog p) {
  onStream(out, srcProg, p);
  std::fflush(out);
}

// Appends the whole document of p to out.
void printSRC_Prog(U_Text &out, A_prog p) { srcProg(out, p); }

// Every other construct's writer onto a stream.
void printSRC_Pos(FILE *out, A_pos x) { onStream(out, srcPos, x); }
void printSRC_Type(FILE *out, A_type x) { onStream(out, srcType, x); }
void printSRC_Formal(FILE *out, A_formal x) { onStream(out, srcFormal, x); }
void printSRC_FormalList(FILE *out, A_formalList x) { onStream(out, srcFormalList, x); }
void printSRC_VarDecl(FILE *out, A_varDecl x) { onStream(out, srcVarDecl, x); }
void printSRC_VarDeclList(FILE *out, A_varDeclList x) { onStream(out, srcVarDeclList, x); }
void printSRC_MainMethod(FILE *out, A_mainMethod x) { onStream(out, srcMainMethod, x); }
void printSRC_MethodDecl(FILE *out, A_methodDecl x) { onStream(out, srcMethodDecl, x); }
void printSRC_MethodDeclList(FILE *out, A_methodDeclList x) { onStream(out, srcMethodDeclList, x); }
void printSRC_ClassDecl(FILE *out, A_classDecl x) { onStream(out, srcClassDecl, x); }
void printSRC_ClassDeclList(FILE *out, A_classDeclList x) { onStream(out, srcClassDeclList, x); }
void printSRC_StmList(FILE *out, A_stmList x) { onStream(out, srcStmList, x); }
void printSRC_Stm(FILE *out, A_stm x) { onStream(out, srcStm, x); }
void printSRC_ExpList(FILE *out, A_expList x) { onStream(out, srcExpList, x); }
void printSRC_Exp(FILE *out, A_exp x) { onStream(out, srcExp, x); }
void printSRC_NestedStm(FILE *out, A_stm x) { onStream(out, srcNestedStm, x); }
void printSRC_IfStm(FILE *out, A_stm x) { onStream(out, srcIfStm, x); }
void printSRC_WhileStm(FILE *out, A_stm x) { onStream(out, srcWhileStm, x); }
void printSRC_AssignStm(FILE *out, A_stm x) { onStream(out, srcAssignStm, x); }
void printSRC_ArrayInit(FILE *out, A_stm x) { onStream(out, srcArrayInit, x); }
void printSRC_CallStm(FILE *out, A_stm x) { onStream(out, srcCallStm, x); }
void printSRC_Continue(FILE *out, A_stm x) { onStream(out, srcContinue, x); }
void printSRC_Break(FILE *out, A_stm x) { onStream(out, srcBreak, x); }
void printSRC_Return(FILE *out, A_stm x) { onStream(out, srcReturn, x); }
void printSRC_Putnum(FILE *out, A_stm x) { onStream(out, srcPutnum, x); }
void printSRC_Putarray(FILE *out, A_stm x) { onStream(out, srcPutarray, x); }
void printSRC_Putch(FILE *out, A_stm x) { onStream(out, srcPutch, x); }
void printSRC_Starttime(FILE *out, A_stm x) { onStream(out, srcStarttime, x); }
void printSRC_Stoptime(FILE *out, A_stm x) { onStream(out, srcStoptime, x); }
void printSRC_OpExp(FILE *out, A_exp x) { onStream(out, srcOpExp, x); }
void printSRC_ArrayExp(FILE *out, A_exp x) { onStream(out, srcArrayExp, x); }
void printSRC_CallExp(FILE *out, A_exp x) { onStream(out, srcCallExp, x); }
void printSRC_ClassVarExp(FILE *out, A_exp x) { onStream(out, srcClassVarExp, x); }
void printSRC_BoolConst(FILE *out, A_exp x) { onStream(out, srcBoolConst, x); }
void printSRC_NumConst(FILE *out, A_exp x) { onStream(out, srcNumConst, x); }
void printSRC_IdExp(FILE *out, A_exp x) { onStream(out, srcIdExp, x); }
void printSRC_ThisExp(FILE *out, A_exp x) { onStream(out, srcThisExp, x); }
void printSRC_LengthExp(FILE *out, A_exp x) { onStream(out, srcLengthExp, x); }
void printSRC_NewIntArrExp(FILE *out, A_exp x) { onStream(out, srcNewIntArrExp, x); }
void printSRC_NewFloatArrExp(FILE *out, A_exp x) { onStream(out, srcNewFloatArrExp, x); }
void printSRC_NewObjExp(FILE *out, A_exp x) { onStream(out, srcNewObjExp, x); }
void printSRC_NotExp(FILE *out, A_exp x) { onStream(out, srcNotExp, x); }
void printSRC_MinusExp(FILE *out, A_exp x) { onStream(out, srcMinusExp, x); }
void printSRC_EscExp(FILE *out, A_exp x) { onStream(out, srcEscExp, x); }
void printSRC_Getnum(FILE *out, A_exp x) { onStream(out, srcGetnum, x); }
void printSRC_Getch(FILE *out, A_exp x) { onStream(out, srcGetch, x); }
void printSRC_Getarray(FILE *out, A_exp x) { onStream(out, srcGetarray, x); }
