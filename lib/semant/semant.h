// Semantic analysis: checks a whole brem program against the declaration and
// type rules and translates it into VexaIR+ function declarations.
#pragma once

#include <cstdio>

#include "front/bremast.h"
#include "ir/translate.h"
#include "ir/vexairp.h"
#include "semant/env.h"

// Checks and translates the program. Errors are reported on out as
// "(line:%d col:%d) %s\n" and end the process with status 1. arch_size is the
// size in bytes of one object slot and array element (irbuild passes 8).
// Returns the function list: "main" first, then each class's methods C$m in
// declaration order.
T_funcDeclList transA_Prog(FILE *out, A_prog prog, int arch_size);

// The same analysis a part at a time, for a driver that writes each function
// as soon as it is made: transA_Begin sets up the state and runs the class
// passes (every declaration is read then, no body); then transA_Class for
// each class in order and transA_MainMethod give what transA_Prog gives,
// with the same numbering and the same first error.
void transA_Begin(FILE *out, A_prog prog, int arch_size);
// The functions of one class's methods, in order (none for a null class).
T_funcDeclList transA_Class(FILE *out, A_classDecl cd);
// Lets other threads run transA_Class on classes of the program this
// thread began with transA_Begin, as this thread would: call it once
// before, then transA_BeginWorker on each of them; meanwhile this thread
// changes none of the analysis state. The classes' tables are shared, the
// locals and loops of the body being translated are the worker's. A
// worker's symbols must be those of this thread (S_findFirstIn).
void transA_ShareWithWorkers(void);
void transA_BeginWorker(void);

// A translated expression with the type of its value and, when it denotes an
// assignable place, the type of that place (null otherwise).
typedef struct ExpTy_ *ExpTy;
struct ExpTy_ {
  Tr_exp exp;
  Ty_ty value;
  Ty_ty location;
};
// A new ExpTy record.
ExpTy ExpTy_make(Tr_exp exp, Ty_ty value, Ty_ty location);

// Writes "(line:%d col:%d) %s\n" to out, flushes it and exits with status 1.
[[noreturn]] void transError(FILE *out, A_pos pos, const char *message);

// Sets up the analysis state: slot size, empty environments, the main
// pseudo-class and the receiver temporary 99.
void transInit(int arch_size);

// The semantic type of a declared type, or null for an unknown kind.
Ty_ty convertASTToTyType(A_type t);

// Checks that a value of type value may be given to a target of type target;
// reports "Uncompatible type!", "Uncompatible array type!" or
// "Uncompatible class type!" at pos otherwise.
void transA_Compatible(FILE *out, Ty_ty value, Ty_ty target, A_pos pos);

// Lookups and updates of the analysis state.
E_enventry getClassEntry(S_symbol cls);
E_enventry getClassVarEntry(S_symbol cls, S_symbol field);
E_enventry getClassMethEntry(S_symbol cls, S_symbol meth);
E_enventry getVtblVarEntry(S_table vtbl, S_symbol field);
E_enventry getMtblMethEntry(S_table mtbl, S_symbol meth);
E_enventry getVenvVarEntry(S_symbol var);
E_enventry setCenv(S_symbol cls, A_classDecl cd, S_symbol fa, int status, S_table vtbl, S_table mtbl);
E_enventry setVtbl(S_table vtbl, S_symbol field, A_varDecl vd, Ty_ty ty);
E_enventry setMtbl(S_table mtbl, S_symbol meth, A_methodDecl md, S_symbol from, Ty_ty ret, Ty_fieldList fl);
E_enventry setVenv(S_symbol var, Ty_ty ty);
S_symbol getCurClassId(void);
void setCurClassId(S_symbol cls);
S_symbol getCurMethId(void);
void setCurMethId(S_symbol meth);
int *setClassVarOffset(S_symbol field);
int *setClassMethOffset(S_symbol meth);
int getClassVarOffset(S_symbol field);
int getClassMethOffset(S_symbol meth);
// The next free slot index (after the class pass: the slots of every object).
int getGlobalOffset(void);

// Loop label stacks.
void while_begin(void);
void while_end(void);
Temp_label getWhiletestsTop(void);
Temp_label getWhileendsTop(void);

// The class passes and the translation of classes and bodies.
void transPreprocess(FILE *out, A_classDeclList cl);
T_funcDeclList transSemant(FILE *out, A_classDeclList cl, A_mainMethod main);
T_funcDecl transA_MainMethod(FILE *out, A_mainMethod main);
Tr_exp transA_Stm(FILE *out, A_stm s);
// Checks and translates an expression; hint types a numeric constant.
// Returns null for a missing expression.
ExpTy transA_Exp(FILE *out, A_exp e, Ty_ty hint);
