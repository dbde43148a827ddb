// The translation layer: turns checked brem constructs into VexaIR+ trees.
// Pieces travel as values (Ex), statements (Nx) or conditions (Cx) whose jump
// targets are filled in later through patch lists.
#pragma once

#include <cstdint>

#include "front/bremast.h"
#include "ir/vexairp.h"

// Size in bytes of one object slot and one array element.
extern int SEM_ARCH_SIZE;

// Fresh temporaries and labels of the translation. They come from the
// process's counters, except after Tr_rewindNumbering, when the translation
// is made again from an earlier point: then they are the records and labels
// the first translation made from there, in the same order, until the
// process's counters are reached.
Temp_temp Tr_newtemp(T_type type);
Temp_label Tr_newlabel(void);

// Where the numbering of temporaries and labels stands.
struct Tr_numbering {
  int32_t temp;
  int label;
};
// The numbering now. From here on the translation keeps the type each
// temporary is last made with, so that a rewound translation gives every
// record the type the first one left it with.
Tr_numbering Tr_markNumbering(void);
// Makes the next temporaries and labels those that followed mark.
void Tr_rewindNumbering(const Tr_numbering &mark);

typedef struct patchList_ *patchList;
// A list of label fields of CJUMPs still to be filled. The first cell also
// remembers the last one so that joining two lists takes constant time.
struct patchList_ {
  Temp_label *head;
  patchList tail;
  patchList last;
};

typedef struct Cx_ *Cx;
struct Cx_ {
  patchList trues;
  patchList falses;
  T_stm stm;
};

enum Tr_expKind { Tr_ex = 0, Tr_nx = 1, Tr_cx = 2 };

typedef struct Tr_exp_ *Tr_exp;
struct Tr_exp_ {
  Tr_expKind kind;
  union {
    T_exp ex;
    T_stm nx;
    Cx cx;
  } u;
};

typedef struct Tr_expList_ *Tr_expList;
struct Tr_expList_ {
  Tr_exp head;
  Tr_expList tail;
};

// Form conversions.
T_exp unEx(Tr_exp e);
Cx unCx(Tr_exp e);
T_stm unNx(Tr_exp e);
// One patch list cell.
patchList PatchList(Temp_label *head, patchList tail);
// Fills every label field of the list with label.
void doPatch(patchList list, Temp_label label);
// The fields of both lists (a is changed).
patchList joinPatch(patchList a, patchList b);

// Address of slot index counted from base, with constant folding.
T_exp movePtr(T_exp base, T_exp index);
// malloc of an array of count elements plus its length slot.
T_exp allocArrMem(T_exp count);

Tr_expList Tr_ExpList(Tr_exp head, Tr_expList tail);

Tr_exp Tr_OpExp(A_binop op, Tr_exp left, Tr_exp right);
Tr_exp Tr_andExp(Tr_exp left, Tr_exp right);
Tr_exp Tr_orExp(Tr_exp left, Tr_exp right);
Tr_exp Tr_arOpExp(T_binOp op, Tr_exp left, Tr_exp right);
Tr_exp Tr_condOpExp(T_relOp op, Tr_exp left, Tr_exp right);
Tr_exp Tr_NotExp(Tr_exp e);
Tr_exp Tr_MinusExp(Tr_exp e);
Tr_exp Tr_ArrayExp(Tr_exp arr, Tr_exp index, T_type type);
Tr_exp Tr_LengthExp(Tr_exp arr);
Tr_exp Tr_ClassVarExp(Tr_exp obj, Tr_exp slot, T_type type);
Tr_exp Tr_ClassMethExp(Tr_exp obj, Tr_exp slot);
Tr_exp Tr_ClassMethLabel(Temp_label label);
Tr_exp Tr_CallExp(char *name, Tr_exp fun, Tr_exp obj, Tr_expList args, T_type type);
Tr_exp Tr_BoolConst(bool b);
Tr_exp Tr_NumConst(T_type type, float value);
// An int constant given as an integer (slot indexes and counts).
Tr_exp Tr_IntConst(int32_t value);
Tr_exp Tr_IdExp(Temp_temp t);
Tr_exp Tr_ThisExp(Temp_temp t);
Tr_exp Tr_NewArrExp(Tr_exp count);
Tr_exp Tr_NewObjExp(Tr_exp slots);
Tr_exp Tr_EscExp(Tr_exp stms, Tr_exp exp);
Tr_exp Tr_Cast(Tr_exp e, T_type type);
Tr_exp Tr_Getint(void);
Tr_exp Tr_Getfloat(void);
Tr_exp Tr_Getch(void);
Tr_exp Tr_Getarray(Tr_exp arr);
Tr_exp Tr_Getfarray(Tr_exp arr);

Tr_exp Tr_StmList(Tr_exp first, Tr_exp rest);
Tr_exp Tr_AssignStm(Tr_exp place, Tr_exp value);
Tr_exp Tr_ArrayInit(Tr_exp place, Tr_expList values, T_type type);
Tr_exp Tr_IfStm(Tr_exp cond, Tr_exp thenStm, Tr_exp elseStm);
Tr_exp Tr_WhileStm(Tr_exp cond, Tr_exp body, Temp_label test, Temp_label end);
Tr_exp Tr_CallStm(char *name, Tr_exp fun, Tr_exp obj, Tr_expList args, T_type type);
Tr_exp Tr_Continue(Temp_label test);
Tr_exp Tr_Break(Temp_label end);
Tr_exp Tr_Return(Tr_exp value, T_type type);
Tr_exp Tr_Putint(Tr_exp value);
Tr_exp Tr_Putfloat(Tr_exp value);
Tr_exp Tr_Putch(Tr_exp value);
Tr_exp Tr_Putarray(Tr_exp count, Tr_exp arr);
Tr_exp Tr_Putfarray(Tr_exp count, Tr_exp arr);
Tr_exp Tr_Starttime(void);
Tr_exp Tr_Stoptime(void);

T_funcDecl Tr_MainMethod(Tr_exp decls, Tr_exp stms);
T_funcDecl Tr_ClassMethod(char *name, Temp_tempList args, Tr_exp decls, Tr_exp stms, T_type type);
T_funcDeclList Tr_FuncDeclList(T_funcDecl f, T_funcDeclList list);
T_funcDeclList Tr_ChainFuncDeclList(T_funcDeclList a, T_funcDeclList b);

// ---------------------------------------------------------------------------
// Checked translation. When checks are on, the pieces below guard each array
// index, object and array use, array size, allocation and integer division
// with a comparison whose failing branch calls a run-time routine (the
// __brem_* routines of the run-time library) with the values involved and
// the source position as constants. When they are off, nothing here is used
// and the translation is exactly the unchecked one.

// Turns the checks on or off; source names the program in the messages.
void Tr_setChecks(bool on, const char *source);
// Whether the checks are on.
bool Tr_checksOn(void);

// What a null check guards; the run-time library words its message by it.
enum Tr_nullUse {
  Tr_nullField = 1,
  Tr_nullCall = 2,
  Tr_nullLength = 3,
  Tr_nullIndex = 4,
  Tr_nullPutarray = 5,
  Tr_nullGetarray = 6
};

// The object or array value e, evaluated once, after a check that it is not
// null (use says what it is used for).
Tr_exp Tr_CheckedNonNull(Tr_exp e, Tr_nullUse use, A_pos pos);
// arr[index] with the array checked for null and the index against its
// length; the array is evaluated first, then the index.
Tr_exp Tr_CheckedArrayExp(Tr_exp arr, Tr_exp index, T_type type, A_pos pos);
// left / right with a check for a zero divisor and for the one quotient
// that overflows; a float division is not checked.
Tr_exp Tr_CheckedDivExp(Tr_exp left, Tr_exp right, A_pos pos);
// A new array whose count is checked (not negative, its byte count not
// overflowing) and whose allocation is checked.
Tr_exp Tr_CheckedNewArrExp(Tr_exp count, A_pos pos);
// A new object of the given number of slots, its allocation checked.
Tr_exp Tr_CheckedNewObjExp(Tr_exp slots, A_pos pos);
// arr[] = {values} with the allocation checked.
Tr_exp Tr_CheckedArrayInit(Tr_exp place, Tr_expList values, T_type type, A_pos pos);
// A method call (value or statement) whose receiver is evaluated once and
// checked for null first; receiverKnown skips the check (the receiver is this).
Tr_exp Tr_CheckedCallExp(char *name, Tr_exp fun, Tr_exp obj, Tr_expList args, T_type type,
                         bool receiverKnown, A_pos pos);
Tr_exp Tr_CheckedCallStm(char *name, Tr_exp fun, Tr_exp obj, Tr_expList args, T_type type,
                         bool receiverKnown, A_pos pos);
// getarray / getfarray and putarray / putfarray of an array checked for null.
Tr_exp Tr_CheckedGetarray(Tr_exp arr, bool isFloat, A_pos pos);
Tr_exp Tr_CheckedPutarray(Tr_exp count, Tr_exp arr, bool isFloat, A_pos pos);
