// Semantic types and environment entries: what the analysis knows about
// variables, classes and methods.
#pragma once

#include <cstdio>

#include "front/bremast.h"
#include "support/symbol.h"
#include "support/temp.h"

typedef struct Ty_ty_ *Ty_ty;
typedef struct Ty_field_ *Ty_field;
typedef struct Ty_fieldList_ *Ty_fieldList;

enum Ty_kind { Ty_int = 0, Ty_float = 1, Ty_array = 2, Ty_name = 3, Ty_void = 4 };

struct Ty_ty_ {
  Ty_kind kind;
  union {
    Ty_ty elem;     // Ty_array: the element type
    S_symbol name;  // Ty_name: the class name
  } u;
};

// One formal parameter: its name and type.
struct Ty_field_ {
  S_symbol name;
  Ty_ty ty;
};

struct Ty_fieldList_ {
  Ty_field head;
  Ty_fieldList tail;
};

// The one shared int type record.
Ty_ty Ty_Int(void);
// The one shared float type record.
Ty_ty Ty_Float(void);
// A new array type of the given element type.
Ty_ty Ty_Array(Ty_ty elem);
// A new class type naming the class sym.
Ty_ty Ty_Name(S_symbol sym);
// A new formal (name, type).
Ty_field Ty_Field(S_symbol name, Ty_ty ty);
// One cell of a formal list.
Ty_fieldList Ty_FieldList(Ty_field head, Ty_fieldList tail);
// Writes the type's printed name (such as vector<int> or class A), no newline.
void Ty_print(FILE *out, Ty_ty t);

typedef struct E_enventry_ *E_enventry;

enum E_kind { E_varEntry = 0, E_classEntry = 1, E_methodEntry = 2 };

enum E_status { E_notExtended = 0, E_extending = 1, E_extended = 2 };

struct E_enventry_ {
  E_kind kind;
  union {
    struct {
      A_varDecl vd;   // the field's declaration; null for locals and formals
      Ty_ty ty;
      Temp_temp tmp;  // the temporary of a local or formal; null for fields
    } var;
    struct {
      A_classDecl cd;  // null for the main pseudo-class
      S_symbol fa;     // the parent class name
      int status;      // an E_status value
      S_table vtbl;    // own field name -> E_varEntry (inherited ones are
                       // reached through the parent chain)
      S_table mtbl;    // own method name -> E_methodEntry
    } cls;
    struct {
      A_methodDecl md;  // the declaring method
      S_symbol from;    // the class that declares it
      Ty_ty ret;
      Ty_fieldList fl;
    } meth;
  } u;
};

// A variable entry.
E_enventry E_VarEntry(A_varDecl vd, Ty_ty ty, Temp_temp tmp);
// A class entry.
E_enventry E_ClassEntry(A_classDecl cd, S_symbol fa, int status, S_table vtbl, S_table mtbl);
// A method entry.
E_enventry E_MethodEntry(A_methodDecl md, S_symbol from, Ty_ty ret, Ty_fieldList fl);
