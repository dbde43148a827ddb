// The AST XML writer. The document is a plain concatenation of fixed pieces:
// no indentation, no escaping, line breaks only where the pieces have them.
#include "front/print_ast.h"
#include "front/print_common.h"

#include <cstdio>

namespace {

using print_common::onStream;
using print_common::put;
using print_common::putName;
using print_common::putText;
using print_common::wrongExp;
using print_common::wrongStm;

// The operator's name written between <op> and </op> (empty for an unknown).
const char *opName(A_binop op) {
  switch (op) {
    case A_and: return "AND";
    case A_or: return "OR";
    case A_less: return "LESS THAN";
    case A_le: return "LESS THAN OR EQUAL TO";
    case A_greater: return "GREATER THAN";
    case A_ge: return "GREATER THAN OR EQUAL TO";
    case A_eq: return "EQUAL TO";
    case A_ne: return "NOT EQUAL TO";
    case A_plus: return "PLUS";
    case A_minus: return "MINUS";
    case A_times: return "TIMES";
    case A_div: return "DIVIDES";
  }
  return "";
}

// The writers of every construct, appending to a U_Text; they call one
// another in the order of the tree.
void astProg(U_Text &out, A_prog x);
void astPos(U_Text &out, A_pos x);
void astType(U_Text &out, A_type x);
void astFormal(U_Text &out, A_formal x);
void astFormalList(U_Text &out, A_formalList x);
void astVarDecl(U_Text &out, A_varDecl x);
void astVarDeclList(U_Text &out, A_varDeclList x);
void astMethodDecl(U_Text &out, A_methodDecl x);
void astMethodDeclList(U_Text &out, A_methodDeclList x);
void astClassDecl(U_Text &out, A_classDecl x);
void astClassDeclList(U_Text &out, A_classDeclList x);
void astMainMethod(U_Text &out, A_mainMethod x);
void astStmList(U_Text &out, A_stmList x);
void astStm(U_Text &out, A_stm x);
void astExpList(U_Text &out, A_expList x);
void astExp(U_Text &out, A_exp x);
void astNestedStm(U_Text &out, A_stm x);
void astIfStm(U_Text &out, A_stm x);
void astWhileStm(U_Text &out, A_stm x);
void astAssignStm(U_Text &out, A_stm x);
void astArrayInit(U_Text &out, A_stm x);
void astCallStm(U_Text &out, A_stm x);
void astContinue(U_Text &out, A_stm x);
void astBreak(U_Text &out, A_stm x);
void astReturn(U_Text &out, A_stm x);
void astPutnum(U_Text &out, A_stm x);
void astPutarray(U_Text &out, A_stm x);
void astPutch(U_Text &out, A_stm x);
void astStarttime(U_Text &out, A_stm x);
void astStoptime(U_Text &out, A_stm x);
void astOpExp(U_Text &out, A_exp x);
void astArrayExp(U_Text &out, A_exp x);
void astCallExp(U_Text &out, A_exp x);
void astClassVarExp(U_Text &out, A_exp x);
void astBoolConst(U_Text &out, A_exp x);
void astNumConst(U_Text &out, A_exp x);
void astIdExp(U_Text &out, A_exp x);
void astThisExp(U_Text &out, A_exp x);
void astLengthExp(U_Text &out, A_exp x);
void astNewIntArrExp(U_Text &out, A_exp x);
void astNewFloatArrExp(U_Text &out, A_exp x);
void astNewObjExp(U_Text &out, A_exp x);
void astNotExp(U_Text &out, A_exp x);
void astMinusExp(U_Text &out, A_exp x);
void astEscExp(U_Text &out, A_exp x);
void astGetnum(U_Text &out, A_exp x);
void astGetch(U_Text &out, A_exp x);
void astGetarray(U_Text &out, A_exp x);

// Writes the whole AST file: header, <Program>, position, main method, classes.
void astProg(U_Text &out, A_prog p) {
  printAST_Head(out, p);
  for (A_classDeclList l = p ? p->classDeclList : nullptr; l; l = l->tail) printAST_ClassCell(out, l);
  printAST_Tail(out, p);
}

// Writes "<pos><line>%d</line><col>%d</col></pos>\n"; every node has one,
// so this is the writer's busiest piece.
void astPos(U_Text &out, A_pos p) {
  if (!p) return;
  out.lit("<pos><line>");
  out.dec(p->line);
  out.lit("</line><col>");
  out.dec(p->col);
  out.lit("</col></pos>\n");
}

// Writes a type's text: int, float, class and its name, int[] or float[].
void astType(U_Text &out, A_type t) {
  print_common::putType(out, t);
}

// Writes a formal parameter: position, its type in <type>, then its name in <id>.
void astFormal(U_Text &out, A_formal f) {
  if (!f) return;
  astPos(out, f->pos);
  put(out, "<type>\n");
  astType(out, f->type);
  put(out, "</type>\n<id>");
  putName(out, f->id);
  put(out, "</id>\n");
}

// Writes a parameter list as nested <formalList> elements, one level per parameter.
void astFormalList(U_Text &out, A_formalList fl) {
  if (!fl) return;
  put(out, "<formalList>\n<formal>\n");
  astFormal(out, fl->head);
  put(out, "</formal>");
  astFormalList(out, fl->tail);
  put(out, "</formalList>\n");
}

// Writes a variable declaration: position, type in <Type>, name in <id>, then any initialiser.
void astVarDecl(U_Text &out, A_varDecl vd) {
  if (!vd) return;
  astPos(out, vd->pos);
  put(out, "<Type>\n");
  astType(out, vd->type);
  put(out, "</Type>\n<id>");
  putName(out, vd->id);
  put(out, "</id>");
  if (!vd->initList) return;
  switch (vd->type ? static_cast<int>(vd->type->kind) : -1) {
    case A_intType:
    case A_floatType:
      put(out, "<initValue>");
      astExp(out, vd->initList->head);
      put(out, "</initValue>");
      if (vd->initList->tail) put(out, ": Initialize an integer with an array?!\n");
      break;
    case A_intArrType:
    case A_floatArrType:
      put(out, "<initValueList>\n");
      astExpList(out, vd->initList);
      put(out, "</initValueList>\n");
      break;
    default: put(out, ": Initialize non array?!\n"); break;
  }
}

// Writes a declaration list as nested <varDeclList> elements, one level per declaration.
void astVarDeclList(U_Text &out, A_varDeclList vdl) {
  if (!vdl) return;
  put(out, "<varDeclList>\n<varDecl>\n");
  astVarDecl(out, vdl->head);
  put(out, "</varDecl>\n");
  astVarDeclList(out, vdl->tail);
  put(out, "</varDeclList>\n");
}

// Writes a method: position, return type, name, then its parameters, declarations and body.
void astMethodDecl(U_Text &out, A_methodDecl md) {
  if (!md) return;
  astPos(out, md->pos);
  put(out, "<type>\n");
  astType(out, md->retType);
  put(out, "</type>\n<name>\n");
  putName(out, md->id);
  put(out, "</name>\n");
  astFormalList(out, md->formalList);
  astVarDeclList(out, md->varDeclList);
  astStmList(out, md->stmList);
}

// Writes a method list as nested <methodDeclList> elements, one level per method.
void astMethodDeclList(U_Text &out, A_methodDeclList mdl) {
  if (!mdl) return;
  put(out, "<methodDeclList>\n<methodDecl>\n");
  astMethodDecl(out, mdl->head);
  put(out, "</methodDecl>\n");
  astMethodDeclList(out, mdl->tail);
  put(out, "</methodDeclList>\n");
}

// Writes a class: position, name, any base class in <extends>, then its fields and methods.
void astClassDecl(U_Text &out, A_classDecl cd) {
  if (!cd) return;
  astPos(out, cd->pos);
  put(out, "<className>");
  putName(out, cd->id);
  put(out, "</className>\n");
  if (cd->parentId) {
    put(out, "<extends>");
    putName(out, cd->parentId);
    put(out, "</extends>\n");
  }
  astVarDeclList(out, cd->varDeclList);
  astMethodDeclList(out, cd->methodDeclList);
}

}  // namespace

// The header, <Program>, the program's position and its main method.
void printAST_Head(U_Text &out, A_prog p) {
  put(out, "<?xml version=\"1.0\"?>\n<Program>\n");
  if (p) astPos(out, p->pos);
  if (p && p->mainMethod)
    astMainMethod(out, p->mainMethod);
  else
    put(out, "Error: There's no main class!\n");
}

// A class list cell's element up to where the rest of the list begins.
void printAST_ClassCell(U_Text &out, A_classDeclList cell) {
  put(out, "<classDeclList>\n<classDecl>\n");
  astClassDecl(out, cell->head);
  put(out, "</classDecl>\n");
}

// The end tags of the class list's cells and of <Program>.
void printAST_Tail(U_Text &out, A_prog p) {
  for (A_classDeclList l = p ? p->classDeclList : nullptr; l; l = l->tail) put(out, "</classDeclList>\n");
  put(out, "</Program>\n");
}

namespace {

// Writes a class list as nested <classDeclList> elements, one level per class.
void astClassDeclList(U_Text &out, A_classDeclList cdl) {
  if (!cdl) return;
  put(out, "<classDeclList>\n<classDecl>\n");
  astClassDecl(out, cdl->head);
  put(out, "</classDecl>\n");
  astClassDeclList(out, cdl->tail);
  put(out, "</classDeclList>\n");
}

// Writes the main method in <main>: position, declarations, then the statements.
void astMainMethod(U_Text &out, A_mainMethod m) {
  if (!m) return;
  put(out, "<main>\n");
  astPos(out, m->pos);
  astVarDeclList(out, m->varDeclList);
  astStmList(out, m->stmList);
  put(out, "</main>\n");
}

// Writes a statement list as nested <stmList> elements, one level per statement.
void astStmList(U_Text &out, A_stmList sl) {
  if (!sl) return;
  put(out, "<stmList>\n");
  astStm(out, sl->head);
  astStmList(out, sl->tail);
  put(out, "</stmList>\n");
}

// Writes a statement by handing it to the writer of its kind.
void astStm(U_Text &out, A_stm s) {
  if (!s) return;
  switch (s->kind) {
    case A_nestedStm: astNestedStm(out, s); break;
    case A_ifStm: astIfStm(out, s); break;
    case A_whileStm: astWhileStm(out, s); break;
    case A_assignStm: astAssignStm(out, s); break;
    case A_arrayInit: astArrayInit(out, s); break;
    case A_callStm: astCallStm(out, s); break;
    case A_continue: astContinue(out, s); break;
    case A_break: astBreak(out, s); break;
    case A_return: astReturn(out, s); break;
    case A_putnum: astPutnum(out, s); break;
    case A_putarray: astPutarray(out, s); break;
    case A_putch: astPutch(out, s); break;
    case A_starttime: astStarttime(out, s); break;
    case A_stoptime: astStoptime(out, s); break;
    default: put(out, "Unknown statement kind!"); break;
  }
}

// Writes an expression list as nested <expList> elements, one level per expression.
void astExpList(U_Text &out, A_expList el) {
  if (!el) return;
  put(out, "<expList>\n");
  astExp(out, el->head);
  astExpList(out, el->tail);
  put(out, "</expList>\n");
}

// Writes an expression by handing it to the writer of its kind.
void astExp(U_Text &out, A_exp e) {
  if (!e) return;
  switch (e->kind) {
    case A_opExp: astOpExp(out, e); break;
    case A_arrayExp: astArrayExp(out, e); break;
    case A_callExp: astCallExp(out, e); break;
    case A_classVarExp: astClassVarExp(out, e); break;
    case A_boolConst: astBoolConst(out, e); break;
    case A_numConst: astNumConst(out, e); break;
    case A_idExp: astIdExp(out, e); break;
    case A_thisExp: astThisExp(out, e); break;
    case A_lengthExp: astLengthExp(out, e); break;
    case A_newIntArrExp: astNewIntArrExp(out, e); break;
    case A_newFloatArrExp: astNewFloatArrExp(out, e); break;
    case A_newObjExp: astNewObjExp(out, e); break;
    case A_notExp: astNotExp(out, e); break;
    case A_minusExp: astMinusExp(out, e); break;
    case A_escExp: astEscExp(out, e); break;
    case A_getnum: astGetnum(out, e); break;
    case A_getch: astGetch(out, e); break;
    case A_getarray: astGetarray(out, e); break;
    default: put(out, "Unknown expression kind!\n"); break;
  }
}

// ---- Statements ----

// Writes a nested statement: its position and its statement list.
void astNestedStm(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_nestedStm, "Not a nested stm!\n")) return;
  put(out, "<nestedStm>\n");
  astPos(out, s->pos);
  astStmList(out, s->stmList);
  put(out, "</nestedStm>\n");
}

// Writes an if statement: position, condition, the then part, and the else part if any.
void astIfStm(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_ifStm, "Not a if stm!\n")) return;
  put(out, "<if>\n");
  astPos(out, s->pos);
  astExp(out, s->cond);
  put(out, "<then>\n");
  astStm(out, s->thenStm);
  put(out, "</then>\n");
  if (s->elseStm) {
    put(out, "<else>\n");
    astStm(out, s->elseStm);
    put(out, "</else>\n");
  }
  put(out, "</if>\n");
}

// Writes a while statement: position, condition in <cond>, then the body.
void astWhileStm(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_whileStm, "Not a while stm!\n")) return;
  put(out, "<while>\n");
  astPos(out, s->pos);
  put(out, "<cond>\n");
  astExp(out, s->cond);
  put(out, "</cond>\n");
  astStm(out, s->body);
  put(out, "</while>\n");
}

// Writes an assignment: left side in <left>, right side in <right>; no position of its own.
void astAssignStm(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_assignStm, "Not an assign stm!\n")) return;
  put(out, "<assign>\n<left>\n");
  astExp(out, s->left);
  put(out, "</left>\n<right>\n");
  astExp(out, s->right);
  put(out, "</right>\n</assign>\n");
}

// Writes an array assignment: position, the array in <left>, its new values in <right>.
void astArrayInit(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_arrayInit, "Not an array init stm!\n")) return;
  put(out, "<arrayInit>\n");
  astPos(out, s->pos);
  put(out, "<left>");
  astExp(out, s->arr);
  put(out, "</left>\n<right>\n");
  astExpList(out, s->initList);
  put(out, "</right>\n</arrayInit>\n");
}

// Writes a call statement: position, object in <obj>, method name, arguments in <args>.
void astCallStm(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_callStm, "Not a call stm!\n")) return;
  put(out, "<call>\n");
  astPos(out, s->pos);
  put(out, "<obj>\n");
  astExp(out, s->obj);
  put(out, "</obj>\n<fun>\n");
  putName(out, s->fun);
  put(out, "</fun>\n<args>\n");
  astExpList(out, s->args);
  put(out, "</args>\n</call>\n");
}

// Writes a continue statement: its position in <continue>.
void astContinue(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_continue, "Not a continue stm!\n")) return;
  put(out, "<continue>\n");
  astPos(out, s->pos);
  put(out, "</continue>\n");
}

// Writes a break statement: its position in <break>.
void astBreak(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_break, "Not a break stm!\n")) return;
  put(out, "<break>\n");
  astPos(out, s->pos);
  put(out, "</break>\n");
}

// Writes a return statement: position, then the returned expression.
void astReturn(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_return, "Not a return stm!\n")) return;
  put(out, "<return>\n");
  astPos(out, s->pos);
  astExp(out, s->exp);
  put(out, "</return>\n");
}

// Writes a putnum statement: position, then the number to print.
void astPutnum(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_putnum, "Not a putnum stm!\n")) return;
  put(out, "<putnum>\n");
  astPos(out, s->pos);
  astExp(out, s->exp);
  put(out, "</putnum>\n");
}

// The element named arr holds the count (first argument) and the element
// named length holds the array (second argument); the reader maps them back.
void astPutarray(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_putarray, "Not a putarray stm!\n")) return;
  put(out, "<putarray>\n");
  astPos(out, s->pos);
  put(out, "<arr>\n");
  astExp(out, s->count);
  put(out, "</arr>\n<length>\n");
  astExp(out, s->array);
  put(out, "</length>\n</putarray>\n");
}

// Writes a putch statement: position, then the character code to print.
void astPutch(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_putch, "Not a putch stm!\n")) return;
  put(out, "<putch>\n");
  astPos(out, s->pos);
  astExp(out, s->exp);
  put(out, "</putch>\n");
}

// Writes a starttime statement: its position in <starttime>.
void astStarttime(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_starttime, "Not a starttime stm!\n")) return;
  put(out, "<starttime>\n");
  astPos(out, s->pos);
  put(out, "</starttime>\n");
}

// Writes a stoptime statement: its position in <stoptime>.
void astStoptime(U_Text &out, A_stm s) {
  if (!s || wrongStm(out, s, A_stoptime, "Not a stoptime stm!\n")) return;
  put(out, "<stoptime>\n");
  astPos(out, s->pos);
  put(out, "</stoptime>\n");
}

// ---- Expressions ----

// Writes a binary operation: position, left operand, operator name, right operand.
void astOpExp(U_Text &out, A_exp e) {
  if (!e) return;
  put(out, "<opExp>\n");
  astPos(out, e->pos);
  put(out, "<left>\n");
  astExp(out, e->left);
  put(out, "</left>\n<op>");
  putText(out, opName(e->oper));
  put(out, "</op>\n<right>\n");
  astExp(out, e->right);
  put(out, "</right>\n</opExp>\n");
}

// Writes an element access: position, the array in <arr>, the index in <index>.
void astArrayExp(U_Text &out, A_exp e) {
  if (!e) return;
  put(out, "<arrExp>\n");
  astPos(out, e->pos);
  put(out, "<arr>\n");
  astExp(out, e->arr);
  put(out, "</arr>\n<index>\n");
  astExp(out, e->index);
  put(out, "</index>\n</arrExp>\n");
}

// Writes a method call: position, object in <obj>, method name in <fun>, arguments in <par>.
void astCallExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_callExp, "Not Call exp!\n")) return;
  put(out, "<callExp>\n");
  astPos(out, e->pos);
  put(out, "<obj>\n");
  astExp(out, e->obj);
  put(out, "</obj>\n<fun>\n");
  putName(out, e->fun);
  put(out, "</fun>\n<par>\n");
  astExpList(out, e->args);
  put(out, "</par>\n</callExp>\n");
}

// Writes a field access: position, object in <obj>, field name in <var>.
void astClassVarExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_classVarExp, "Not classVar exp!\n")) return;
  put(out, "<classVarExp>\n");
  astPos(out, e->pos);
  put(out, "<obj>\n");
  astExp(out, e->obj);
  put(out, "</obj>\n<var>\n");
  putName(out, e->var);
  put(out, "</var>\n</classVarExp>\n");
}

// Writes a truth value as a <true> or <false> element holding its position.
void astBoolConst(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_boolConst, "Not Bool constant!\n")) return;
  putText(out, e->value ? "<true>\n" : "<false>\n");
  astPos(out, e->pos);
  putText(out, e->value ? "</true>\n" : "</false>\n");
}

// Writes a number constant: position, then its value in <value>.
void astNumConst(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_numConst, "Not Num constant!\n")) return;
  put(out, "<num>\n");
  astPos(out, e->pos);
  put(out, "<value>");
  print_common::putNumber(out, e->num);
  put(out, "</value></num>\n");
}

// Writes a variable use: position, then its name in <string>.
void astIdExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_idExp, "Not ID exp!\n")) return;
  put(out, "<id>\n");
  astPos(out, e->pos);
  put(out, "<string>");
  putName(out, e->id);
  put(out, "</string></id>\n");
}

// Writes this: its position in <this>.
void astThisExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_thisExp, "Not This exp!\n")) return;
  put(out, "<this>\n");
  astPos(out, e->pos);
  put(out, "</this>\n");
}

// Writes a length expression in <lengthOf>: position, then the array.
void astLengthExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_lengthExp, "Not length exp!\n")) return;
  put(out, "<lengthOf>\n");
  astPos(out, e->pos);
  astExp(out, e->exp);
  put(out, "</lengthOf>\n");
}

// Writes a new int array in <newInt>: position, then the size expression.
void astNewIntArrExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_newIntArrExp, "Not NewIntArray Exp!\n")) return;
  put(out, "<newInt>\n");
  astPos(out, e->pos);
  astExp(out, e->size);
  put(out, "</newInt>\n");
}

// Writes a new float array in <newFloat>: position, then the size expression.
void astNewFloatArrExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_newFloatArrExp, "Not NewFloatArray Exp!\n")) return;
  put(out, "<newFloat>\n");
  astPos(out, e->pos);
  astExp(out, e->size);
  put(out, "</newFloat>\n");
}

// Writes an object creation: position, then the class name in <id>.
void astNewObjExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_newObjExp, "Not newObj exp!\n")) return;
  put(out, "<newObj>\n");
  astPos(out, e->pos);
  put(out, "<id>");
  putName(out, e->className);
  put(out, "</id></newObj>\n");
}

// Writes a logical negation in <notExp>: position, then the negated expression.
void astNotExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_notExp, "Not Not exp!\n")) return;
  put(out, "<notExp>\n");
  astPos(out, e->pos);
  astExp(out, e->exp);
  put(out, "</notExp>\n");
}

// Writes an arithmetic negation in <minusExp>: position, then the negated expression.
void astMinusExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_minusExp, "Not Minus exp!\n")) return;
  put(out, "<minusExp>\n");
  astPos(out, e->pos);
  astExp(out, e->exp);
  put(out, "</minusExp>\n");
}

// Writes a statement expression: position, its statements, then its result expression.
void astEscExp(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_escExp, "Not Esc exp!\n")) return;
  put(out, "<escExp>\n");
  astPos(out, e->pos);
  astStmList(out, e->stmList);
  astExp(out, e->exp);
  put(out, "</escExp>\n");
}

// Writes a getnum call: its position in <getnum>.
void astGetnum(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_getnum, "Not getnum exp!\n")) return;
  put(out, "<getnum>\n");
  astPos(out, e->pos);
  put(out, "</getnum>\n");
}

// Writes a getch call: its position in <getch>.
void astGetch(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_getch, "Not getch exp!\n")) return;
  put(out, "<getch>\n");
  astPos(out, e->pos);
  put(out, "</getch>\n");
}

// Writes a getarray call in <getarray>: position, then the array to fill.
void astGetarray(U_Text &out, A_exp e) {
  if (!e || wrongExp(out, e, A_getarray, "Not getarray exp!\n")) return;
  put(out, "<getarray>\n");
  astPos(out, e->pos);
  astExp(out, e->exp);
  put(out, "</getarray>\n");
}

}  // namespace

// ---- The entry points onto a stream ----
//
// Each collects its construct's text in a U_Text and hands it to the stream
// in large pieces.

// Writes a number constant's value as the listing and the document spell it.
void printAST_Number(FILE *out, float v) { onStream(out, print_common::putNumber, v); }

// Writes the whole document of p onto out, then flushes the stream.
void printAST_Prog(FILE *out, A_prog p) {
  onStream(out, astProg, p);
  std::fflush(out);
}

// Appends the whole document of p to out.
void printAST_Prog(U_Text &out, A_prog p) { astProg(out, p); }

// Every other construct's writer onto a stream.
void printAST_Pos(FILE *out, A_pos x) { onStream(out, astPos, x); }
void printAST_Type(FILE *out, A_type x) { onStream(out, astType, x); }
void printAST_Formal(FILE *out, A_formal x) { onStream(out, astFormal, x); }
void printAST_FormalList(FILE *out, A_formalList x) { onStream(out, astFormalList, x); }
void printAST_VarDecl(FILE *out, A_varDecl x) { onStream(out, astVarDecl, x); }
void printAST_VarDeclList(FILE *out, A_varDeclList x) { onStream(out, astVarDeclList, x); }
void printAST_MethodDecl(FILE *out, A_methodDecl x) { onStream(out, astMethodDecl, x); }
void printAST_MethodDeclList(FILE *out, A_methodDeclList x) { onStream(out, astMethodDeclList, x); }
void printAST_ClassDecl(FILE *out, A_classDecl x) { onStream(out, astClassDecl, x); }
void printAST_ClassDeclList(FILE *out, A_classDeclList x) { onStream(out, astClassDeclList, x); }
void printAST_MainMethod(FILE *out, A_mainMethod x) { onStream(out, astMainMethod, x); }
void printAST_StmList(FILE *out, A_stmList x) { onStream(out, astStmList, x); }
void printAST_Stm(FILE *out, A_stm x) { onStream(out, astStm, x); }
void printAST_ExpList(FILE *out, A_expList x) { onStream(out, astExpList, x); }
void printAST_Exp(FILE *out, A_exp x) { onStream(out, astExp, x); }
void printAST_NestedStm(FILE *out, A_stm x) { onStream(out, astNestedStm, x); }
void printAST_IfStm(FILE *out, A_stm x) { onStream(out, astIfStm, x); }
void printAST_WhileStm(FILE *out, A_stm x) { onStream(out, astWhileStm, x); }
void printAST_AssignStm(FILE *out, A_stm x) { onStream(out, astAssignStm, x); }
void printAST_ArrayInit(FILE *out, A_stm x) { onStream(out, astArrayInit, x); }
void printAST_CallStm(FILE *out, A_stm x) { onStream(out, astCallStm, x); }
void printAST_Continue(FILE *out, A_stm x) { onStream(out, astContinue, x); }
void printAST_Break(FILE *out, A_stm x) { onStream(out, astBreak, x); }
void printAST_Return(FILE *out, A_stm x) { onStream(out, astReturn, x); }
void printAST_Putnum(FILE *out, A_stm x) { onStream(out, astPutnum, x); }
void printAST_Putarray(FILE *out, A_stm x) { onStream(out, astPutarray, x); }
void printAST_Putch(FILE *out, A_stm x) { onStream(out, astPutch, x); }
void printAST_Starttime(FILE *out, A_stm x) { onStream(out, astStarttime, x); }
void printAST_Stoptime(FILE *out, A_stm x) { onStream(out, astStoptime, x); }
void printAST_OpExp(FILE *out, A_exp x) { onStream(out, astOpExp, x); }
void printAST_ArrayExp(FILE *out, A_exp x) { onStream(out, astArrayExp, x); }
void printAST_CallExp(FILE *out, A_exp x) { onStream(out, astCallExp, x); }
void printAST_ClassVarExp(FILE *out, A_exp x) { onStream(out, astClassVarExp, x); }
void printAST_BoolConst(FILE *out, A_exp x) { onStream(out, astBoolConst, x); }
void printAST_NumConst(FILE *out, A_exp x) { onStream(out, astNumConst, x); }
void printAST_IdExp(FILE *out, A_exp x) { onStream(out, astIdExp, x); }
void printAST_ThisExp(FILE *out, A_exp x) { onStream(out, astThisExp, x); }
void printAST_LengthExp(FILE *out, A_exp x) { onStream(out, astLengthExp, x); }
void printAST_NewIntArrExp(FILE *out, A_exp x) { onStream(out, astNewIntArrExp, x); }
void printAST_NewFloatArrExp(FILE *out, A_exp x) { onStream(out, astNewFloatArrExp, x); }
void printAST_NewObjExp(FILE *out, A_exp x) { onStream(out, astNewObjExp, x); }
void printAST_NotExp(FILE *out, A_exp x) { onStream(out, astNotExp, x); }
void printAST_MinusExp(FILE *out, A_exp x) { onStream(out, astMinusExp, x); }
void printAST_EscExp(FILE *out, A_exp x) { onStream(out, astEscExp, x); }
void printAST_Getnum(FILE *out, A_exp x) { onStream(out, astGetnum, x); }
void printAST_Getch(FILE *out, A_exp x) { onStream(out, astGetch, x); }
void printAST_Getarray(FILE *out, A_exp x) { onStream(out, astGetarray, x); }
