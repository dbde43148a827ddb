// The source listing printer: writes an abstract syntax tree back as brem
// source text, fully parenthesised and without indentation (B.1.src).
//
// Every writer takes the stream and one node and writes that construct's
// pieces; a writer given a null node writes nothing. A per-kind writer handed
// a node of another kind writes a one-line "Not ..." message instead. The
// formal and expression lists separate their elements with ", ".
#pragma once

#include <cstdio>

#include "front/bremast.h"
#include "support/textout.h"

// Writes the listing of program p, then flushes the stream.
void printSRC_Prog(FILE *out, A_prog p);
// Appends the same text to out; the caller decides where it goes.
void printSRC_Prog(U_Text &out, A_prog p);
// The same text in pieces that can be made apart and joined in order: the
// part before the classes and one piece per cell of the class list.
void printSRC_Head(U_Text &out, A_prog p);
void printSRC_ClassCell(U_Text &out, A_classDeclList cell);

// Positions are not listed: writes nothing.
void printSRC_Pos(FILE *out, A_pos p);
void printSRC_Type(FILE *out, A_type t);
void printSRC_Formal(FILE *out, A_formal f);
void printSRC_FormalList(FILE *out, A_formalList fl);
void printSRC_VarDecl(FILE *out, A_varDecl vd);
void printSRC_VarDeclList(FILE *out, A_varDeclList vdl);
void printSRC_MethodDecl(FILE *out, A_methodDecl md);
void printSRC_MethodDeclList(FILE *out, A_methodDeclList mdl);
void printSRC_ClassDecl(FILE *out, A_classDecl cd);
void printSRC_ClassDeclList(FILE *out, A_classDeclList cdl);
void printSRC_MainMethod(FILE *out, A_mainMethod m);
void printSRC_StmList(FILE *out, A_stmList sl);
void printSRC_Stm(FILE *out, A_stm s);
void printSRC_ExpList(FILE *out, A_expList el);
void printSRC_Exp(FILE *out, A_exp e);

void printSRC_NestedStm(FILE *out, A_stm s);
void printSRC_IfStm(FILE *out, A_stm s);
void printSRC_WhileStm(FILE *out, A_stm s);
void printSRC_AssignStm(FILE *out, A_stm s);
void printSRC_ArrayInit(FILE *out, A_stm s);
void printSRC_CallStm(FILE *out, A_stm s);
void printSRC_Continue(FILE *out, A_stm s);
void printSRC_Break(FILE *out, A_stm s);
void printSRC_Return(FILE *out, A_stm s);
void printSRC_Putnum(FILE *out, A_stm s);
void printSRC_Putarray(FILE *out, A_stm s);
void printSRC_Putch(FILE *out, A_stm s);
void printSRC_Starttime(FILE *out, A_stm s);
void printSRC_Stoptime(FILE *out, A_stm s);

void printSRC_OpExp(FILE *out, A_exp e);
void printSRC_ArrayExp(FILE *out, A_exp e);
void printSRC_CallExp(FILE *out, A_exp e);
void printSRC_ClassVarExp(FILE *out, A_exp e);
void printSRC_BoolConst(FILE *out, A_exp e);
void printSRC_NumConst(FILE *out, A_exp e);
void printSRC_IdExp(FILE *out, A_exp e);
void printSRC_ThisExp(FILE *out, A_exp e);
void printSRC_LengthExp(FILE *out, A_exp e);
void printSRC_NewIntArrExp(FILE *out, A_exp e);
void printSRC_NewFloatArrExp(FILE *out, A_exp e);
void printSRC_NewObjExp(FILE *out, A_exp e);
void printSRC_NotExp(FILE *out, A_exp e);
void printSRC_MinusExp(FILE *out, A_exp e);
void printSRC_EscExp(FILE *out, A_exp e);
void printSRC_Getnum(FILE *out, A_exp e);
void printSRC_Getch(FILE *out, A_exp e);
void printSRC_Getarray(FILE *out, A_exp e);
