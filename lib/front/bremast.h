// The abstract syntax tree of a brem program.
#pragma once

#include "support/util.h"

// Represents a parsed program as plain linked records reached through pointer typedefs. The
// scanner makes the positions and number literals, and the constructors declared below wrap
// finished children into larger nodes, up to a single A_prog. Statements and expressions are told
// apart by their kind field, which has to be read before the fields that belong to that kind.
// Since the short names are pointers, const A_exp fixes only the pointer and leaves the node
// writable.
typedef struct A_pos_ *A_pos;
typedef struct A_type_ *A_type;
typedef struct A_prog_ *A_prog;
typedef struct A_mainMethod_ *A_mainMethod;
typedef struct A_classDecl_ *A_classDecl;
typedef struct A_classDeclList_ *A_classDeclList;
typedef struct A_varDecl_ *A_varDecl;
typedef struct A_varDeclList_ *A_varDeclList;
typedef struct A_methodDecl_ *A_methodDecl;
typedef struct A_methodDeclList_ *A_methodDeclList;
typedef struct A_formal_ *A_formal;
typedef struct A_formalList_ *A_formalList;
typedef struct A_stm_ *A_stm;
typedef struct A_stmList_ *A_stmList;
typedef struct A_exp_ *A_exp;
typedef struct A_expList_ *A_expList;

// Taken before the scanner moves past a token, so it marks the token's first byte. Both counts
// start at 1; a tab adds one column and a carriage return none.
struct A_pos_ {
  int line, col;
};

enum A_typeKind : int32_t { A_intType = 0, A_floatType = 1, A_idType = 2, A_intArrType = 3, A_floatArrType = 4 };

struct A_type_ {
  A_pos pos;
  A_typeKind kind;
  // A_Type stores this beside kind without checking that the two agree, so the caller has to pass
  // a matching pair.
  char *className;
};

struct A_prog_ {
  A_pos pos;
  A_mainMethod mainMethod;
  A_classDeclList classDeclList;
};

struct A_mainMethod_ {
  A_pos pos;
  A_varDeclList varDeclList;
  A_stmList stmList;
};

struct A_classDecl_ {
  A_pos pos;
  // Identifier text from the scanner is one lasting copy per spelling, shared between threads and
  // outliving the tree's records: never free or change it through a node.
  char *id;
  char *parentId;
  A_varDeclList varDeclList;
  A_methodDeclList methodDeclList;
};

struct A_varDecl_ {
  A_pos pos;
  A_type type;
  char *id;
  A_expList initList;
};

struct A_methodDecl_ {
  A_pos pos;
  A_type retType;
  char *id;
  A_formalList formalList;
  A_varDeclList varDeclList;
  A_stmList stmList;
};

struct A_formal_ {
  A_pos pos;
  A_type type;
  char *id;
};

// A cell goes in front of an existing list: A_ExpList(a, A_ExpList(b, nullptr)) reads a, then b.
// Building in source order therefore needs the tail first.
struct A_classDeclList_ { A_classDecl head; A_classDeclList tail; };
struct A_varDeclList_ { A_varDecl head; A_varDeclList tail; };
struct A_methodDeclList_ { A_methodDecl head; A_methodDeclList tail; };
struct A_formalList_ { A_formal head; A_formalList tail; };
struct A_stmList_ { A_stm head; A_stmList tail; };
struct A_expList_ { A_exp head; A_expList tail; };

// Enumerators differ from their constructors only in the case of one letter: A_break is a kind,
// A_Break(pos) makes a node.
enum A_stmKind : int32_t {
  A_nestedStm = 0, A_ifStm = 1, A_whileStm = 2, A_assignStm = 3, A_arrayInit = 4,
  A_callStm = 5, A_continue = 6, A_break = 7, A_return = 8, A_putnum = 9,
  A_putarray = 10, A_putch = 11, A_starttime = 12, A_stoptime = 13
};

// One record for every statement kind; each kind uses the fields named in
// its comment and leaves the others null.
struct A_stm_ {
  A_pos pos;
  A_stmKind kind;
  A_stmList stmList;   // A_nestedStm
  A_exp cond;          // A_ifStm, A_whileStm
  A_stm thenStm;       // A_ifStm
  A_stm elseStm;       // A_ifStm (null without else)
  // Test for null before following it, since an empty loop body has no node at all.
  A_stm body;          // A_whileStm (null for "while (e);")
  A_exp left, right;   // A_assignStm
  A_exp arr;           // A_arrayInit
  A_expList initList;  // A_arrayInit
  A_exp obj;           // A_callStm
  char *fun;           // A_callStm
  A_expList args;      // A_callStm
  A_exp exp;           // A_return, A_putnum, A_putch
  A_exp count, array;  // A_putarray
};

// These are not token codes: the scanner returns ADD as 283 while A_plus is 8, so operators must
// be mapped and not cast. Zero is a real operator, so oper cannot show whether a node is an
// A_opExp.
enum A_binop : int32_t {
  A_and = 0, A_or = 1, A_less = 2, A_le = 3, A_greater = 4, A_ge = 5,
  A_eq = 6, A_ne = 7, A_plus = 8, A_minus = 9, A_times = 10, A_div = 11
};

enum A_expKind : int32_t {
  A_opExp = 0, A_arrayExp = 1, A_callExp = 2, A_classVarExp = 3, A_boolConst = 4,
  A_numConst = 5, A_idExp = 6, A_thisExp = 7, A_lengthExp = 8, A_newIntArrExp = 9,
  A_newFloatArrExp = 10, A_newObjExp = 11, A_notExp = 12, A_minusExp = 13,
  A_escExp = 14, A_getnum = 15, A_getch = 16, A_getarray = 17
};

// One record for every expression kind; each kind uses the fields named in
// its comment and leaves the others null.
struct A_exp_ {
  A_pos pos;
  A_expKind kind;
  // With 8-byte pointers: 8 for pos, 4 each for kind and oper, 4 for value with its padding and 4
  // for num make 24, and 13 pointers add 104.
  A_binop oper;        // A_opExp (the small fields first: a record of 128 bytes)
  bool value;          // A_boolConst
  // Whole numbers are held as float too, so 1 and 1.0 look alike here and 16777217 becomes
  // 16777216.
  float num;           // A_numConst
  A_exp left;          // A_opExp
  A_exp right;         // A_opExp
  A_exp arr, index;    // A_arrayExp
  A_exp obj;           // A_callExp, A_classVarExp
  char *fun;           // A_callExp
  A_expList args;      // A_callExp
  char *var;           // A_classVarExp
  char *id;            // A_idExp
  // For A_escExp this is evaluated for the result, while the statements sit in stmList.
  A_exp exp;           // A_lengthExp, A_notExp, A_minusExp, A_getarray, A_escExp (result)
  A_exp size;          // A_newIntArrExp, A_newFloatArrExp
  char *className;     // A_newObjExp
  A_stmList stmList;   // A_escExp
};

// The constructors keep the pointers they are given and do not copy the children, so a node passed
// to two parents is shared by both.
A_pos A_Pos(int line, int col);
A_type A_Type(A_pos pos, A_typeKind kind, char *className);
A_prog A_Prog(A_pos pos, A_mainMethod m, A_classDeclList cdl);
A_mainMethod A_MainMethod(A_pos pos, A_varDeclList vdl, A_stmList sl);
A_classDecl A_ClassDecl(A_pos pos, char *id, char *parentId, A_varDeclList vdl, A_methodDeclList mdl);
A_classDeclList A_ClassDeclList(A_classDecl head, A_classDeclList tail);
A_varDecl A_VarDecl(A_pos pos, A_type t, char *id, A_expList initList);
A_varDeclList A_VarDeclList(A_varDecl head, A_varDeclList tail);
A_methodDecl A_MethodDecl(A_pos pos, A_type retType, char *id, A_formalList fl, A_varDeclList vdl, A_stmList sl);
A_methodDeclList A_MethodDeclList(A_methodDecl head, A_methodDeclList tail);
A_formal A_Formal(A_pos pos, A_type t, char *id);
A_formalList A_FormalList(A_formal head, A_formalList tail);
A_stmList A_StmList(A_stm head, A_stmList tail);
A_expList A_ExpList(A_exp head, A_expList tail);

A_stm A_NestedStm(A_pos pos, A_stmList sl);
A_stm A_IfStm(A_pos pos, A_exp e, A_stm s1, A_stm s2);
A_stm A_WhileStm(A_pos pos, A_exp e, A_stm s);
A_stm A_AssignStm(A_pos pos, A_exp left, A_exp right);
A_stm A_ArrayInit(A_pos pos, A_exp arr, A_expList init_values);
A_stm A_CallStm(A_pos pos, A_exp obj, char *fun, A_expList el);
A_stm A_Continue(A_pos pos);
A_stm A_Break(A_pos pos);
A_stm A_Return(A_pos pos, A_exp e);
A_stm A_Putnum(A_pos pos, A_exp e);
A_stm A_Putch(A_pos pos, A_exp e);
// The count comes first and the array second; both are A_exp, so swapping them still compiles.
A_stm A_Putarray(A_pos pos, A_exp e1, A_exp e2);
A_stm A_Starttime(A_pos pos);
A_stm A_Stoptime(A_pos pos);

A_exp A_OpExp(A_pos pos, A_exp left, A_binop oper, A_exp right);
A_exp A_ArrayExp(A_pos pos, A_exp arr, A_exp index);
A_exp A_CallExp(A_pos pos, A_exp obj, char *fun, A_expList el);
A_exp A_ClassVarExp(A_pos pos, A_exp obj, char *var);
A_exp A_NumConst(A_pos pos, float num);
A_exp A_BoolConst(A_pos pos, bool b);
A_exp A_LengthExp(A_pos pos, A_exp e);
A_exp A_IdExp(A_pos pos, char *v);
A_exp A_ThisExp(A_pos pos);
A_exp A_NewIntArrExp(A_pos pos, A_exp size);
A_exp A_NewFloatArrExp(A_pos pos, A_exp size);
A_exp A_NewObjExp(A_pos pos, char *name);
A_exp A_NotExp(A_pos pos, A_exp e);
// The scanner gives a minus sign as a token of its own, so literals carry no sign: -5 arrives as
// MINUS and then 5.
A_exp A_MinusExp(A_pos pos, A_exp e);
A_exp A_EscExp(A_pos pos, A_stmList ns, A_exp exp);
A_exp A_Getnum(A_pos pos);
A_exp A_Getch(A_pos pos);
A_exp A_Getarray(A_pos pos, A_exp e);
