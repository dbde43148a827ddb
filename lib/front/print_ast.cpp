// The AST XML writer. The document is a plain concatenation of fixed pieces:
// no indentation, no escaping, line breaks only where the pieces have them.
#include "front/print_ast.h"
#include "front/print_common.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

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

}  // namespace

// Writes a number as an integer when truncating it to an int loses nothing, else with six decimals.
void printAST_Number(FILE *out, float v) {
  // Truncation is only defined inside the int range; anything outside it (and
  // not-a-number) cannot come back exactly.
  if (v >= -2147483648.0f && v < 2147483648.0f) {
    int32_t i = static_cast<int32_t>(v);
    if (static_cast<float>(i) == v) {
      std::fprintf(out, "%d", i);
      return;
    }
  }
  std::fprintf(out, "%f", static_cast<double>(v));
}

// Writes the whole AST file: header, <Program>, position, main method, classes; then flushes.
void printAST_Prog(FILE *out, A_prog p) {
  put(out, "<?xml version=\"1.0\"?>\n<Program>\n");
  if (p) printAST_Pos(out, p->pos);
  if (p && p->mainMethod)
    printAST_MainMethod(out, p->mainMethod);
  else
    put(out, "Error: There's no main class!\n");
  if (p) printAST_ClassDeclList(out, p->classDeclList);
  put(out, "</Program>\n");
  std::fflush(out);
}

// Writes "<pos><line>%d</line><col>%d</col></pos>\n" without going through
// the formatter: every node has one, so this is the writer's busiest piece.
void printAST_Pos(FILE *out, A_pos p) {
  if (!p) return;
  char line[12], col[12];
  char *lineEnd = std::to_chars(line, line + sizeof line, p->line).ptr;
  char *colEnd = std::to_chars(col, col + sizeof col, p->col).ptr;
  fwrite_unlocked("<pos><line>", 1, 11, out);
  fwrite_unlocked(line, 1, static_cast<size_t>(lineEnd - line), out);
  fwrite_unlocked("</line><col>", 1, 12, out);
  fwrite_unlocked(col, 1, static_cast<size_t>(colEnd - col), out);
  fwrite_unlocked("</col></pos>\n", 1, 13, out);
}

// Writes a type's text: int, float, class and its name, int[] or float[].
void printAST_Type(FILE *out, A_type t) {
  print_common::putType(out, t);
}

// Writes a formal parameter: position, its type in <type>, then its name in <id>.
void printAST_Formal(FILE *out, A_formal f) {
  if (!f) return;
  printAST_Pos(out, f->pos);
  put(out, "<type>\n");
  printAST_Type(out, f->type);
  put(out, "</type>\n<id>");
  putName(out, f->id);
  put(out, "</id>\n");
}

// Writes a parameter list as nested <formalList> elements, one level per parameter.
void printAST_FormalList(FILE *out, A_formalList fl) {
  if (!fl) return;
  put(out, "<formalList>\n<formal>\n");
  printAST_Formal(out, fl->head);
  put(out, "</formal>");
  printAST_FormalList(out, fl->tail);
  put(out, "</formalList>\n");
}

// Writes a variable declaration: position, type in <Type>, name in <id>, then any initialiser.
void printAST_VarDecl(FILE *out, A_varDecl vd) {
  if (!vd) return;
  printAST_Pos(out, vd->pos);
  put(out, "<Type>\n");
  printAST_Type(out, vd->type);
  put(out, "</Type>\n<id>");
  putName(out, vd->id);
  put(out, "</id>");
  if (!vd->initList) return;
  switch (vd->type ? static_cast<int>(vd->type->kind) : -1) {
    case A_intType:
    case A_floatType:
      put(out, "<initValue>");
      printAST_Exp(out, vd->initList->head);
      put(out, "</initValue>");
      if (vd->initList->tail) put(out, ": Initialize an integer with an array?!\n");
      break;
    case A_intArrType:
    case A_floatArrType:
      put(out, "<initValueList>\n");
      printAST_ExpList(out, vd->initList);
      put(out, "</initValueList>\n");
      break;
    default: put(out, ": Initialize non array?!\n"); break;
  }
}

// Writes a declaration list as nested <varDeclList> elements, one level per declaration.
void printAST_VarDeclList(FILE *out, A_varDeclList vdl) {
  if (!vdl) return;
  put(out, "<varDeclList>\n<varDecl>\n");
  printAST_VarDecl(out, vdl->head);
  put(out, "</varDecl>\n");
  printAST_VarDeclList(out, vdl->tail);
  put(out, "</varDeclList>\n");
}

// Writes a method: position, return type, name, then its parameters, declarations and body.
void printAST_MethodDecl(FILE *out, A_methodDecl md) {
  if (!md) return;
  printAST_Pos(out, md->pos);
  put(out, "<type>\n");
  printAST_Type(out, md->retType);
  put(out, "</type>\n<name>\n");
  putName(out, md->id);
  put(out, "</name>\n");
  printAST_FormalList(out, md->formalList);
  printAST_VarDeclList(out, md->varDeclList);
  printAST_StmList(out, md->stmList);
}

// Writes a method list as nested <methodDeclList> elements, one level per method.
void printAST_MethodDeclList(FILE *out, A_methodDeclList mdl) {
  if (!mdl) return;
  put(out, "<methodDeclList>\n<methodDecl>\n");
  printAST_MethodDecl(out, mdl->head);
  put(out, "</methodDecl>\n");
  printAST_MethodDeclList(out, mdl->tail);
  put(out, "</methodDeclList>\n");
}

// Writes a class: position, name, any base class in <extends>, then its fields and methods.
void printAST_ClassDecl(FILE *out, A_classDecl cd) {
  if (!cd) return;
  printAST_Pos(out, cd->pos);
  put(out, "<className>");
  putName(out, cd->id);
  put(out, "</className>\n");
  if (cd->parentId) {
    put(out, "<extends>");
    putName(out, cd->parentId);
    put(out, "</extends>\n");
  }
  printAST_VarDeclList(out, cd->varDeclList);
  printAST_MethodDeclList(out, cd->methodDeclList);
}

// Writes a class list as nested <classDeclList> elements, one level per class.
void printAST_ClassDeclList(FILE *out, A_classDeclList cdl) {
  if (!cdl) return;
  put(out, "<classDeclList>\n<classDecl>\n");
  printAST_ClassDecl(out, cdl->head);
  put(out, "</classDecl>\n");
  printAST_ClassDeclList(out, cdl->tail);
  put(out, "</classDeclList>\n");
}

// Writes the main method in <main>: position, declarations, then the statements.
void printAST_MainMethod(FILE *out, A_mainMethod m) {
  if (!m) return;
  put(out, "<main>\n");
  printAST_Pos(out, m->pos);
  printAST_VarDeclList(out, m->varDeclList);
  printAST_StmList(out, m->stmList);
  put(out, "</main>\n");
}

// Writes a statement list as nested <stmList> elements, one level per statement.
void printAST_StmList(FILE *out, A_stmList sl) {
  if (!sl) return;
  put(out, "<stmList>\n");
  printAST_Stm(out, sl->head);
  printAST_StmList(out, sl->tail);
  put(out, "</stmList>\n");
}

// Writes a statement by handing it to the writer of its kind.
void printAST_Stm(FILE *out, A_stm s) {
  if (!s) return;
  switch (s->kind) {
    case A_nestedStm: printAST_NestedStm(out, s); break;
    case A_ifStm: printAST_IfStm(out, s); break;
    case A_whileStm: printAST_WhileStm(out, s); break;
    case A_assignStm: printAST_AssignStm(out, s); break;
    case A_arrayInit: printAST_ArrayInit(out, s); break;
    case A_callStm: printAST_CallStm(out, s); break;
    case A_continue: printAST_Continue(out, s); break;
    case A_break: printAST_Break(out, s); break;
    case A_return: printAST_Return(out, s); break;
    case A_putnum: printAST_Putnum(out, s); break;
    case A_putarray: printAST_Putarray(out, s); break;
    case A_putch: printAST_Putch(out, s); break;
    case A_starttime: printAST_Starttime(out, s); break;
    case A_stoptime: printAST_Stoptime(out, s); break;
    default: put(out, "Unknown statement kind!"); break;
  }
}

// Writes an expression list as nested <expList> elements, one level per expression.
void printAST_ExpList(FILE *out, A_expList el) {
  if (!el) return;
  put(out, "<expList>\n");
  printAST_Exp(out, el->head);
  printAST_ExpList(out, el->tail);
  put(out, "</expList>\n");
}

// Writes an expression by handing it to the writer of its kind.
void printAST_Exp(FILE *out, A_exp e) {
  if (!e) return;
  switch (e->kind) {
    case A_opExp: printAST_OpExp(out, e); break;
    case A_arrayExp: printAST_ArrayExp(out, e); break;
    case A_callExp: printAST_CallExp(out, e); break;
    case A_classVarExp: printAST_ClassVarExp(out, e); break;
    case A_boolConst: printAST_BoolConst(out, e); break;
    case A_numConst: printAST_NumConst(out, e); break;
    case A_idExp: printAST_IdExp(out, e); break;
    case A_thisExp: printAST_ThisExp(out, e); break;
    case A_lengthExp: printAST_LengthExp(out, e); break;
    case A_newIntArrExp: printAST_NewIntArrExp(out, e); break;
    case A_newFloatArrExp: printAST_NewFloatArrExp(out, e); break;
    case A_newObjExp: printAST_NewObjExp(out, e); break;
    case A_notExp: printAST_NotExp(out, e); break;
    case A_minusExp: printAST_MinusExp(out, e); break;
    case A_escExp: printAST_EscExp(out, e); break;
    case A_getnum: printAST_Getnum(out, e); break;
    case A_getch: printAST_Getch(out, e); break;
    case A_getarray: printAST_Getarray(out, e); break;
    default: put(out, "Unknown expression kind!\n"); break;
  }
}

// ---- Statements ----

// Writes a nested statement: its position and its statement list.
void printAST_NestedStm(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_nestedStm, "Not a nested stm!\n")) return;
  put(out, "<nestedStm>\n");
  printAST_Pos(out, s->pos);
  printAST_StmList(out, s->stmList);
  put(out, "</nestedStm>\n");
}

// Writes an if statement: position, condition, the then part, and the else part if any.
void printAST_IfStm(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_ifStm, "Not a if stm!\n")) return;
  put(out, "<if>\n");
  printAST_Pos(out, s->pos);
  printAST_Exp(out, s->cond);
  put(out, "<then>\n");
  printAST_Stm(out, s->thenStm);
  put(out, "</then>\n");
  if (s->elseStm) {
    put(out, "<else>\n");
    printAST_Stm(out, s->elseStm);
    put(out, "</else>\n");
  }
  put(out, "</if>\n");
}

// Writes a while statement: position, condition in <cond>, then the body.
void printAST_WhileStm(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_whileStm, "Not a while stm!\n")) return;
  put(out, "<while>\n");
  printAST_Pos(out, s->pos);
  put(out, "<cond>\n");
  printAST_Exp(out, s->cond);
  put(out, "</cond>\n");
  printAST_Stm(out, s->body);
  put(out, "</while>\n");
}

// Writes an assignment: left side in <left>, right side in <right>; no position of its own.
void printAST_AssignStm(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_assignStm, "Not an assign stm!\n")) return;
  put(out, "<assign>\n<left>\n");
  printAST_Exp(out, s->left);
  put(out, "</left>\n<right>\n");
  printAST_Exp(out, s->right);
  put(out, "</right>\n</assign>\n");
}

// Writes an array assignment: position, the array in <left>, its new values in <right>.
void printAST_ArrayInit(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_arrayInit, "Not an array init stm!\n")) return;
  put(out, "<arrayInit>\n");
  printAST_Pos(out, s->pos);
  put(out, "<left>");
  printAST_Exp(out, s->arr);
  put(out, "</left>\n<right>\n");
  printAST_ExpList(out, s->initList);
  put(out, "</right>\n</arrayInit>\n");
}

// Writes a call statement: position, object in <obj>, method name, arguments in <args>.
void printAST_CallStm(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_callStm, "Not a call stm!\n")) return;
  put(out, "<call>\n");
  printAST_Pos(out, s->pos);
  put(out, "<obj>\n");
  printAST_Exp(out, s->obj);
  put(out, "</obj>\n<fun>\n");
  putName(out, s->fun);
  put(out, "</fun>\n<args>\n");
  printAST_ExpList(out, s->args);
  put(out, "</args>\n</call>\n");
}

// Writes a continue statement: its position in <continue>.
void printAST_Continue(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_continue, "Not a continue stm!\n")) return;
  put(out, "<continue>\n");
  printAST_Pos(out, s->pos);
  put(out, "</continue>\n");
}

// Writes a break statement: its position in <break>.
void printAST_Break(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_break, "Not a break stm!\n")) return;
  put(out, "<break>\n");
  printAST_Pos(out, s->pos);
  put(out, "</break>\n");
}

// Writes a return statement: position, then the returned expression.
void printAST_Return(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_return, "Not a return stm!\n")) return;
  put(out, "<return>\n");
  printAST_Pos(out, s->pos);
  printAST_Exp(out, s->exp);
  put(out, "</return>\n");
}

// Writes a putnum statement: position, then the number to print.
void printAST_Putnum(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_putnum, "Not a putnum stm!\n")) return;
  put(out, "<putnum>\n");
  printAST_Pos(out, s->pos);
  printAST_Exp(out, s->exp);
  put(out, "</putnum>\n");
}

// The element named arr holds the count (first argument) and the element
// named length holds the array (second argument); the reader maps them back.
void printAST_Putarray(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_putarray, "Not a putarray stm!\n")) return;
  put(out, "<putarray>\n");
  printAST_Pos(out, s->pos);
  put(out, "<arr>\n");
  printAST_Exp(out, s->count);
  put(out, "</arr>\n<length>\n");
  printAST_Exp(out, s->array);
  put(out, "</length>\n</putarray>\n");
}

// Writes a putch statement: position, then the character code to print.
void printAST_Putch(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_putch, "Not a putch stm!\n")) return;
  put(out, "<putch>\n");
  printAST_Pos(out, s->pos);
  printAST_Exp(out, s->exp);
  put(out, "</putch>\n");
}

// Writes a starttime statement: its position in <starttime>.
void printAST_Starttime(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_starttime, "Not a starttime stm!\n")) return;
  put(out, "<starttime>\n");
  printAST_Pos(out, s->pos);
  put(out, "</starttime>\n");
}

// Writes a stoptime statement: its position in <stoptime>.
void printAST_Stoptime(FILE *out, A_stm s) {
  if (!s || wrongStm(out, s, A_stoptime, "Not a stoptime stm!\n")) return;
  put(out, "<stoptime>\n");
  printAST_Pos(out, s->pos);
  put(out, "</stoptime>\n");
}

// ---- Expressions ----

// Writes a binary operation: position, left operand, operator name, right operand.
void printAST_OpExp(FILE *out, A_exp e) {
  if (!e) return;
  put(out, "<opExp>\n");
  printAST_Pos(out, e->pos);
  put(out, "<left>\n");
  printAST_Exp(out, e->left);
  put(out, "</left>\n<op>");
  putText(out, opName(e->oper));
  put(out, "</op>\n<right>\n");
  printAST_Exp(out, e->right);
  put(out, "</right>\n</opExp>\n");
}

// Writes an element access: position, the array in <arr>, the index in <index>.
void printAST_ArrayExp(FILE *out, A_exp e) {
  if (!e) return;
  put(out, "<arrExp>\n");
  printAST_Pos(out, e->pos);
  put(out, "<arr>\n");
  printAST_Exp(out, e->arr);
  put(out, "</arr>\n<index>\n");
  printAST_Exp(out, e->index);
  put(out, "</index>\n</arrExp>\n");
}

// Writes a method call: position, object in <obj>, method name in <fun>, arguments in <par>.
void printAST_CallExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_callExp, "Not Call exp!\n")) return;
  put(out, "<callExp>\n");
  printAST_Pos(out, e->pos);
  put(out, "<obj>\n");
  printAST_Exp(out, e->obj);
  put(out, "</obj>\n<fun>\n");
  putName(out, e->fun);
  put(out, "</fun>\n<par>\n");
  printAST_ExpList(out, e->args);
  put(out, "</par>\n</callExp>\n");
}

// Writes a field access: position, object in <obj>, field name in <var>.
void printAST_ClassVarExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_classVarExp, "Not classVar exp!\n")) return;
  put(out, "<classVarExp>\n");
  printAST_Pos(out, e->pos);
  put(out, "<obj>\n");
  printAST_Exp(out, e->obj);
  put(out, "</obj>\n<var>\n");
  putName(out, e->var);
  put(out, "</var>\n</classVarExp>\n");
}

// Writes a truth value as a <true> or <false> element holding its position.
void printAST_BoolConst(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_boolConst, "Not Bool constant!\n")) return;
  putText(out, e->value ? "<true>\n" : "<false>\n");
  printAST_Pos(out, e->pos);
  putText(out, e->value ? "</true>\n" : "</false>\n");
}

// Writes a number constant: position, then its value in <value>.
void printAST_NumConst(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_numConst, "Not Num constant!\n")) return;
  put(out, "<num>\n");
  printAST_Pos(out, e->pos);
  put(out, "<value>");
  printAST_Number(out, e->num);
  put(out, "</value></num>\n");
}

// Writes a variable use: position, then its name in <string>.
void printAST_IdExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_idExp, "Not ID exp!\n")) return;
  put(out, "<id>\n");
  printAST_Pos(out, e->pos);
  put(out, "<string>");
  putName(out, e->id);
  put(out, "</string></id>\n");
}

// Writes this: its position in <this>.
void printAST_ThisExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_thisExp, "Not This exp!\n")) return;
  put(out, "<this>\n");
  printAST_Pos(out, e->pos);
  put(out, "</this>\n");
}

// Writes a length expression in <lengthOf>: position, then the array.
void printAST_LengthExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_lengthExp, "Not length exp!\n")) return;
  put(out, "<lengthOf>\n");
  printAST_Pos(out, e->pos);
  printAST_Exp(out, e->exp);
  put(out, "</lengthOf>\n");
}

// Writes a new int array in <newInt>: position, then the size expression.
void printAST_NewIntArrExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_newIntArrExp, "Not NewIntArray Exp!\n")) return;
  put(out, "<newInt>\n");
  printAST_Pos(out, e->pos);
  printAST_Exp(out, e->size);
  put(out, "</newInt>\n");
}

// Writes a new float array in <newFloat>: position, then the size expression.
void printAST_NewFloatArrExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_newFloatArrExp, "Not NewFloatArray Exp!\n")) return;
  put(out, "<newFloat>\n");
  printAST_Pos(out, e->pos);
  printAST_Exp(out, e->size);
  put(out, "</newFloat>\n");
}

// Writes an object creation: position, then the class name in <id>.
void printAST_NewObjExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_newObjExp, "Not newObj exp!\n")) return;
  put(out, "<newObj>\n");
  printAST_Pos(out, e->pos);
  put(out, "<id>");
  putName(out, e->className);
  put(out, "</id></newObj>\n");
}

// Writes a logical negation in <notExp>: position, then the negated expression.
void printAST_NotExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_notExp, "Not Not exp!\n")) return;
  put(out, "<notExp>\n");
  printAST_Pos(out, e->pos);
  printAST_Exp(out, e->exp);
  put(out, "</notExp>\n");
}

// Writes an arithmetic negation in <minusExp>: position, then the negated expression.
void printAST_MinusExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_minusExp, "Not Minus exp!\n")) return;
  put(out, "<minusExp>\n");
  printAST_Pos(out, e->pos);
  printAST_Exp(out, e->exp);
  put(out, "</minusExp>\n");
}

// Writes a statement expression: position, its statements, then its result expression.
void printAST_EscExp(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_escExp, "Not Esc exp!\n")) return;
  put(out, "<escExp>\n");
  printAST_Pos(out, e->pos);
  printAST_StmList(out, e->stmList);
  printAST_Exp(out, e->exp);
  put(out, "</escExp>\n");
}

// Writes a getnum call: its position in <getnum>.
void printAST_Getnum(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_getnum, "Not getnum exp!\n")) return;
  put(out, "<getnum>\n");
  printAST_Pos(out, e->pos);
  put(out, "</getnum>\n");
}

// Writes a getch call: its position in <getch>.
void printAST_Getch(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_getch, "Not getch exp!\n")) return;
  put(out, "<getch>\n");
  printAST_Pos(out, e->pos);
  put(out, "</getch>\n");
}

// Writes a getarray call in <getarray>: position, then the array to fill.
void printAST_Getarray(FILE *out, A_exp e) {
  if (!e || wrongExp(out, e, A_getarray, "Not getarray exp!\n")) return;
  put(out, "<getarray>\n");
  printAST_Pos(out, e->pos);
  printAST_Exp(out, e->exp);
  put(out, "</getarray>\n");
}
