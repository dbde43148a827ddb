#include "semant/env.h"

#include "support/util.h"

namespace {
Ty_ty_ intTy = {Ty_int, {nullptr}};
Ty_ty_ floatTy = {Ty_float, {nullptr}};

// The printed names of the five type kinds.
const char kTyNames[5][12] = {"int", "float", "vector", "class", "void"};

// The printed name of a kind (an unknown kind prints nothing).
const char *kindName(Ty_kind k) {
  return (k >= Ty_int && k <= Ty_void) ? kTyNames[k] : "";
}
}  // namespace

// The one shared int type record.
Ty_ty Ty_Int(void) { return &intTy; }

// The one shared float type record.
Ty_ty Ty_Float(void) { return &floatTy; }

// A new array type of the given element type.
Ty_ty Ty_Array(Ty_ty elem) {
  Ty_ty t = U_new<Ty_ty_>();
  t->kind = Ty_array;
  t->u.elem = elem;
  return t;
}

// A new class type naming the class sym.
Ty_ty Ty_Name(S_symbol sym) {
  Ty_ty t = U_new<Ty_ty_>();
  t->kind = Ty_name;
  t->u.name = sym;
  return t;
}

// A new formal (name, type).
Ty_field Ty_Field(S_symbol name, Ty_ty ty) {
  Ty_field f = U_new<Ty_field_>();
  f->name = name;
  f->ty = ty;
  return f;
}

// One cell of a formal list.
Ty_fieldList Ty_FieldList(Ty_field head, Ty_fieldList tail) {
  Ty_fieldList l = U_new<Ty_fieldList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// Writes the type's printed name: the kind, then an array's element in angle
// brackets or a class type's name after a blank.
void Ty_print(FILE *out, Ty_ty t) {
  if (!t) return;
  fputs(kindName(t->kind), out);
  if (t->kind == Ty_array) {
    Ty_ty e = t->u.elem;
    fputs("<", out);
    if (e) {
      fputs(kindName(e->kind), out);
      if (e->kind == Ty_array) {
        fputs("<", out);
        Ty_print(out, e->u.elem);
        fputs(">", out);
      } else if (e->kind == Ty_name) {
        fprintf(out, " %s", S_name(e->u.name));
      }
    }
    fputs(">", out);
  } else if (t->kind == Ty_name) {
    fprintf(out, " %s", S_name(t->u.name));
  }
}

// A variable entry.
E_enventry E_VarEntry(A_varDecl vd, Ty_ty ty, Temp_temp tmp) {
  E_enventry e = U_new<E_enventry_>();
  e->kind = E_varEntry;
  e->u.var.vd = vd;
  e->u.var.ty = ty;
  e->u.var.tmp = tmp;
  return e;
}

// A class entry.
E_enventry E_ClassEntry(A_classDecl cd, S_symbol fa, int status, S_table vtbl, S_table mtbl) {
  E_enventry e = U_new<E_enventry_>();
  e->kind = E_classEntry;
  e->u.cls.cd = cd;
  e->u.cls.fa = fa;
  e->u.cls.status = status;
  e->u.cls.vtbl = vtbl;
  e->u.cls.mtbl = mtbl;
  return e;
}

// A method entry.
E_enventry E_MethodEntry(A_methodDecl md, S_symbol from, Ty_ty ret, Ty_fieldList fl) {
  E_enventry e = U_new<E_enventry_>();
  e->kind = E_methodEntry;
  e->u.meth.md = md;
  e->u.meth.from = from;
  e->u.meth.ret = ret;
  e->u.meth.fl = fl;
  return e;
}
