// The AST XML writer: writes an abstract syntax tree as the XML document that
// passes it from srcparse to irbuild (B.2.ast).
//
// Every writer takes the stream and one node and writes that construct's
// pieces; a writer given a null node writes nothing. A per-kind writer handed
// a node of another kind writes a one-line "Not ..." message instead.
#pragma once

#include <cstdio>

#include "front/bremast.h"
#include "support/textout.h"

// Writes the whole document for program p, then flushes the stream.
void printAST_Prog(FILE *out, A_prog p);
// Appends the same text to out; the caller decides where it goes.
void printAST_Prog(U_Text &out, A_prog p);
// The same text in pieces that can be made apart and joined in order: the
// part before the classes, one piece per cell of the class list, the end.
void printAST_Head(U_Text &out, A_prog p);
void printAST_ClassCell(U_Text &out, A_classDeclList cell);
void printAST_Tail(U_Text &out, A_prog p);

// Writes a number constant's value: "%d" when the value survives truncation
// to a 32-bit int and back exactly, otherwise "%f" (shared with the listing).
void printAST_Number(FILE *out, float v);

void printAST_Pos(FILE *out, A_pos p);
void printAST_Type(FILE *out, A_type t);
void printAST_Formal(FILE *out, A_formal f);
void printAST_FormalList(FILE *out, A_formalList fl);
void printAST_VarDecl(FILE *out, A_varDecl vd);
void printAST_VarDeclList(FILE *out, A_varDeclList vdl);
void printAST_MethodDecl(FILE *out, A_methodDecl md);
void printAST_MethodDeclList(FILE *out, A_methodDeclList mdl);
void printAST_ClassDecl(FILE *out, A_classDecl cd);
void printAST_ClassDeclList(FILE *out, A_classDeclList cdl);
void printAST_MainMethod(FILE *out, A_mainMethod m);
void printAST_StmList(FILE *out, A_stmList sl);
void printAST_Stm(FILE *out, A_stm s);
void printAST_ExpList(FILE *out, A_expList el);
void printAST_Exp(FILE *out, A_exp e);

void printAST_NestedStm(FILE *out, A_stm s);
void printAST_IfStm(FILE *out, A_stm s);
void printAST_WhileStm(FILE *out, A_stm s);
void printAST_AssignStm(FILE *out, A_stm s);
void printAST_ArrayInit(FILE *out, A_stm s);
void printAST_CallStm(FILE *out, A_stm s);
void printAST_Continue(FILE *out, A_stm s);
void printAST_Break(FILE *out, A_stm s);
void printAST_Return(FILE *out, A_stm s);
void printAST_Putnum(FILE *out, A_stm s);
void printAST_Putarray(FILE *out, A_stm s);
void printAST_Putch(FILE *out, A_stm s);
void printAST_Starttime(FILE *out, A_stm s);
void printAST_Stoptime(FILE *out, A_stm s);

void printAST_OpExp(FILE *out, A_exp e);
void printAST_ArrayExp(FILE *out, A_exp e);
void printAST_CallExp(FILE *out, A_exp e);
void printAST_ClassVarExp(FILE *out, A_exp e);
void printAST_BoolConst(FILE *out, A_exp e);
void printAST_NumConst(FILE *out, A_exp e);
void printAST_IdExp(FILE *out, A_exp e);
void printAST_ThisExp(FILE *out, A_exp e);
void printAST_LengthExp(FILE *out, A_exp e);
void printAST_NewIntArrExp(FILE *out, A_exp e);
void printAST_NewFloatArrExp(FILE *out, A_exp e);
void printAST_NewObjExp(FILE *out, A_exp e);
void printAST_NotExp(FILE *out, A_exp e);
void printAST_MinusExp(FILE *out, A_exp e);
void printAST_EscExp(FILE *out, A_exp e);
void printAST_Getnum(FILE *out, A_exp e);
void printAST_Getch(FILE *out, A_exp e);
void printAST_Getarray(FILE *out, A_exp e);
