// VexaIR+ trees: typed statements and expressions, one function per method.
#pragma once

#include <cstdint>

#include "support/temp.h"

// Defines the typed trees that the translation and the XML reader build through the constructors
// below. Statements and expressions nest in each other: ESEQ holds a statement, while MOVE, CJUMP,
// EXP and RETURN hold expressions. A node's kind says which union member is valid, so it must be
// tested before u is read.
enum T_binOp : int32_t { T_plus = 0, T_minus = 1, T_mul = 2, T_div = 3, T_and = 4, T_or = 5 };
// The XML reader matches operator texts by casting 0 to 5 to this type and to T_binOp, so both
// must stay free of gaps.
enum T_relOp : int32_t { T_eq = 0, T_ne = 1, T_lt = 2, T_gt = 3, T_le = 4, T_ge = 5 };

typedef struct T_stm_ *T_stm;
typedef struct T_exp_ *T_exp;
typedef struct T_expList_ *T_expList;
typedef struct T_stmList_ *T_stmList;
typedef struct T_funcDecl_ *T_funcDecl;
typedef struct T_funcDeclList_ *T_funcDeclList;

enum T_stmKind : int32_t { T_SEQ = 0, T_LABEL = 1, T_JUMP = 2, T_CJUMP = 3, T_MOVE = 4, T_EXP = 5, T_RETURN = 6 };

struct T_stm_ {
  T_stmKind kind;
  union {
    struct { T_stm left, right; } SEQ;
    Temp_label LABEL;
    Temp_label JUMP;
    // Patch lists keep the addresses of label fields such as t and f, so the node must not move
    // before they are filled.
    struct { T_relOp op; T_exp left, right; Temp_label t, f; } CJUMP;
    struct { T_exp dst, src; } MOVE;
    T_exp EXP;
    T_exp RETURN;
  } u;
};

enum T_expKind : int32_t {
  T_BINOP = 0, T_MEM = 1, T_TEMP = 2, T_ESEQ = 3, T_NAME = 4,
  T_CONST = 5, T_CALL = 6, T_EXTCALL = 7, T_CAST = 8
};

struct T_exp_ {
  T_expKind kind;
  // For a TEMP this is copied at construction; re-typing the temporary later does not change it.
  T_type type;
  union {
    struct { T_binOp op; T_exp left, right; } BINOP;
    T_exp MEM;                        // the address
    Temp_temp TEMP;
    // stm is null when the reader finds no statement in the element.
    struct { T_stm stm; T_exp exp; } ESEQ;
    Temp_label NAME;
    // Both constants have kind T_CONST, so only type tells which field to read.
    int32_t CONST;                    // T_int constant
    float FCONST;                     // T_float constant (same storage)
    struct { char *id; T_exp obj; T_expList args; } CALL;
    struct { char *id; T_expList args; } EXTCALL;
    T_exp CAST;
  } u;
};

struct T_expList_ { T_exp head; T_expList tail; };
struct T_stmList_ { T_stm head; T_stmList tail; };

struct T_funcDecl_ {
  char *name;
  Temp_tempList args;
  T_stm stm;
  T_type ret_type;
};

struct T_funcDeclList_ { T_funcDecl head; T_funcDeclList tail; };

T_expList T_ExpList(T_exp head, T_expList tail);
T_stmList T_StmList(T_stm head, T_stmList tail);
T_funcDecl T_FuncDecl(char *name, Temp_tempList args, T_stm stm, T_type ret_type);
T_funcDeclList T_FuncDeclList(T_funcDecl head, T_funcDeclList tail);

T_stm T_Seq(T_stm left, T_stm right);
T_stm T_Label(Temp_label label);
T_stm T_Jump(Temp_label label);
T_stm T_Cjump(T_relOp op, T_exp left, T_exp right, Temp_label t, Temp_label f);
T_stm T_Move(T_exp dst, T_exp src);
T_stm T_Exp(T_exp exp);
T_stm T_Return(T_exp exp);

// With an int 1 and a float 2.5, the 1 is wrapped in a CAST and the result is T_float.
T_exp T_Binop(T_binOp op, T_exp left, T_exp right);
T_exp T_Mem(T_exp exp, T_type type);
T_exp T_Temp(Temp_temp temp);
T_exp T_Eseq(T_stm stm, T_exp exp);
T_exp T_Name(Temp_label label);
T_exp T_IntConst(int32_t i);
T_exp T_FloatConst(float f);
T_exp T_Call(char *id, T_exp obj, T_expList args, T_type type);
T_exp T_ExtCall(char *id, T_expList args, T_type type);
T_exp T_Cast(T_exp exp, T_type type);

// The comparison that holds exactly when op fails (T_eq for unknown values).
T_relOp T_notRel(T_relOp op);
// The comparison that holds with the operands swapped (T_eq for unknown values).
T_relOp T_commute(T_relOp op);
