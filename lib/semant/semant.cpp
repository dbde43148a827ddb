#include "semant/semant.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "support/util.h"

namespace {

// Analysis-wide state, set up by transInit; what the translation of a
// body changes is the translating thread's.
thread_local S_table venv;  // formals and locals of the body being translated
S_table cenv;               // class name -> class entry
S_table varoff;             // field name -> slot index
S_table methoff;            // method name -> slot index
int globaloff = 0;
S_symbol MAIN_CLASS;
thread_local S_symbol cur_class_id;
thread_local S_symbol cur_meth_id;
Temp_temp THIS_TEMP;

// A stack of loop labels, innermost on top.
struct LabelStack_ {
  Temp_label label;
  LabelStack_ *next;
};
typedef LabelStack_ *LabelStack;
thread_local LabelStack whiletests = nullptr;
thread_local LabelStack whileends = nullptr;

A_pos_ noPos = {0, 0};

// Pushes a label on a loop stack.
void while_push(LabelStack *stack, Temp_label label) {
  LabelStack cell = U_new<LabelStack_>();
  cell->label = label;
  cell->next = *stack;
  *stack = cell;
}

// Pops the top label of a loop stack (nothing on an empty one).
void while_pop(LabelStack *stack) {
  if (*stack) *stack = (*stack)->next;
}

// The label on top of a loop stack, or null.
Temp_label while_top(LabelStack stack) { return stack ? stack->label : nullptr; }

// Whether an expression result is a number (int or float value).
bool isNum(ExpTy e) {
  return e && e->value && (e->value->kind == Ty_int || e->value->kind == Ty_float);
}

// The IR type that holds values of a semantic type.
T_type irType(Ty_ty t) { return (t && t->kind == Ty_float) ? T_float : T_int; }

// An int constant for a slot index or slot count (exact at any size).
Tr_exp slotConst(int slot) { return Tr_IntConst(slot); }

// Whether a numeric constant is an integer: it survives truncation to a
// 32-bit integer and back.
bool isIntValued(float v) {
  if (std::isnan(v)) return false;
  if (v >= 2147483648.0f || v < -2147483648.0f) return false;
  return static_cast<float>(static_cast<int32_t>(v)) == v;
}

// The class entry of a declared class (the main pseudo-class is none).
E_enventry declaredClass(S_symbol cls) {
  E_enventry e = getClassEntry(cls);
  return (e && e->u.cls.cd) ? e : nullptr;
}

// Whether two types are identical (same kind, element kind, class name).
bool tyIdentical(Ty_ty a, Ty_ty b) {
  if (!a || !b) return a == b;
  if (a->kind != b->kind) return false;
  if (a->kind == Ty_array) return a->u.elem->kind == b->u.elem->kind;
  if (a->kind == Ty_name) return a->u.name == b->u.name;
  return true;
}

// Joins translated statements in order.
struct StmJoiner {
  Tr_exp seq = nullptr;
  void add(Tr_exp s) { seq = Tr_StmList(seq, s); }
};

// Builds a translated expression list in order.
struct ExpListBuilder {
  Tr_expList head = nullptr, last = nullptr;
  void add(Tr_exp e) {
    Tr_expList cell = Tr_ExpList(e, nullptr);
    if (last) last->tail = cell; else head = cell;
    last = cell;
  }
};

// A persistent map from member names to entries, ordered by a scrambled
// hash of the symbol's address. Adding a binding copies only the path to it,
// so a class's map of own and inherited members shares its parent's nodes.
// Each binding also records where its member is declared: the depth of the
// declaring class in the inheritance tree and the member's index among that
// class's own members.
struct PMap_ {
  S_symbol key;
  uint64_t hash;
  E_enventry value;
  int depth, index;
  const PMap_ *left, *right;
};
typedef const PMap_ *PMap;

// A well-mixed 64-bit hash of a symbol's address (a bijection, so distinct
// symbols never share a hash).
uint64_t symHash(S_symbol s) {
  uint64_t x = reinterpret_cast<uintptr_t>(s);
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The entry bound to key, or null.
E_enventry pmapFind(PMap m, S_symbol key) {
  uint64_t h = symHash(key);
  while (m && m->key != key) m = h < m->hash ? m->left : m->right;
  return m ? m->value : nullptr;
}

// The map with key bound to value, declared at the given depth and index
// (replacing an earlier binding of key).
PMap pmapInsert(PMap m, S_symbol key, uint64_t h, E_enventry value, int depth, int index) {
  PMap_ *n = U_new<PMap_>();
  if (!m) {
    *n = PMap_{key, h, value, depth, index, nullptr, nullptr};
  } else if (m->key == key) {
    *n = PMap_{key, h, value, depth, index, m->left, m->right};
  } else if (h < m->hash) {
    *n = *m;
    n->left = pmapInsert(m->left, key, h, value, depth, index);
  } else {
    *n = *m;
    n->right = pmapInsert(m->right, key, h, value, depth, index);
  }
  return n;
}

// One member of a class: its name and entry.
struct Member {
  S_symbol name;
  E_enventry entry;
};

// What the extend pass knows of a class: its own members in declaration
// order, its parent, its depth in the inheritance tree (0 for a class without
// a parent), and maps of every member it has (own and inherited, the nearest
// declaration winning). A class's full member tables are never copied.
struct ClassInfo {
  ClassInfo *parent = nullptr;
  int depth = 0;
  std::vector<Member> ownFields, ownMethods;
  std::vector<int> ownInitFields;  // indexes of the own fields that new initialises
  ClassInfo *initAncestor = nullptr;  // nearest ancestor that has such fields
  PMap fields = nullptr, methods = nullptr;
  int pre = -1, post = -1;  // interval of the class in a walk of the inheritance forest
  bool ordered = false;                        // the two lists below are filled
  std::vector<Member> methodOrder, initFields;  // in binding order
};

std::unordered_map<E_enventry, ClassInfo> classInfos;

// The members of a class's own table in the order they were entered.
std::vector<Member> ownMembers(S_table t) {
  std::vector<Member> m;
  if (t) {
    for (void *key = TAB_top(t); key;) {
      TAB_binder b = S_getBinder(t, static_cast<S_symbol>(key));
      m.push_back({static_cast<S_symbol>(b->key), static_cast<E_enventry>(b->value)});
      key = b->prevtop;
    }
  }
  return std::vector<Member>(m.rbegin(), m.rend());
}

// A member of a class placed in the class's binding order.
struct PlacedMember {
  int depth, index;  // where it is declared
  Member m;
};

// Binding order. A class enters its own members in declaration order and
// then its parent's in the parent's binding order, leaving out the names it
// declares itself; walking back from the most recent binding reverses that.
// Unfolded along the parent chain, the members declared an odd number of
// levels above class c come first, nearest class first, each class's in
// declaration order; then those declared an even number of levels above
// (c's own included), farthest class first, each class's in reverse.
void sortInBindingOrder(const ClassInfo *c, std::vector<PlacedMember> &ms, std::vector<Member> &out) {
  auto key = [c](const PlacedMember &p) {
    bool odd = (c->depth - p.depth) % 2 != 0;
    return odd ? std::make_tuple(0, -p.depth, p.index) : std::make_tuple(1, p.depth, -p.index);
  };
  std::sort(ms.begin(), ms.end(), [&](const PlacedMember &a, const PlacedMember &b) { return key(a) < key(b); });
  for (const PlacedMember &p : ms) out.push_back(p.m);
}

// Every binding of a member map.
void collectMembers(PMap m, std::vector<PlacedMember> &out) {
  std::vector<PMap> stack;
  if (m) stack.push_back(m);
  while (!stack.empty()) {
    PMap n = stack.back();
    stack.pop_back();
    out.push_back({n->depth, n->index, {n->key, n->value}});
    if (n->left) stack.push_back(n->left);
    if (n->right) stack.push_back(n->right);
  }
}

// The fields or methods of a class in binding order (most recent first).
std::vector<Member> membersInBindingOrder(const ClassInfo *c, bool fields) {
  std::vector<PlacedMember> ms;
  collectMembers(fields ? c->fields : c->methods, ms);
  std::vector<Member> out;
  sortInBindingOrder(c, ms, out);
  return out;
}

// Fills the lists new uses: the methods, and the fields that new initialises
// (scalars and arrays with initial values), both in binding order. Fields
// are never overridden, so those fields are the ones of the class and of
// its ancestors that declare such fields.
void orderForNew(ClassInfo *c) {
  if (c->ordered) return;
  c->methodOrder = membersInBindingOrder(c, false);
  std::vector<PlacedMember> ms;
  for (const ClassInfo *a = c->ownInitFields.empty() ? c->initAncestor : c; a; a = a->initAncestor)
    for (int i : a->ownInitFields) ms.push_back({a->depth, i, a->ownFields[i]});
  sortInBindingOrder(c, ms, c->initFields);
  c->ordered = true;
}

// The methods of a class in binding order.
const std::vector<Member> &methodsForNew(ClassInfo *c) {
  orderForNew(c);
  return c->methodOrder;
}

// The fields that new initialises, in binding order.
const std::vector<Member> &initialisedFields(ClassInfo *c) {
  orderForNew(c);
  return c->initFields;
}

// The extend-pass record of a class entry, or null before the pass.
ClassInfo *infoOf(E_enventry cls) {
  auto it = classInfos.find(cls);
  return it == classInfos.end() ? nullptr : &it->second;
}

// Numbers every class by a depth-first walk of the inheritance forest, so
// that a class is an ancestor of another exactly when its interval holds the
// other's.
void numberClasses() {
  std::unordered_map<ClassInfo *, std::vector<ClassInfo *>> children;
  std::vector<ClassInfo *> roots;
  for (auto &entry : classInfos) {
    ClassInfo *c = &entry.second;
    if (c->parent) children[c->parent].push_back(c); else roots.push_back(c);
  }
  int clock = 0;
  std::vector<std::pair<ClassInfo *, size_t>> stack;
  for (ClassInfo *root : roots) {
    root->pre = clock++;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      auto &[c, next] = stack.back();
      auto it = children.find(c);
      if (it != children.end() && next < it->second.size()) {
        ClassInfo *child = it->second[next++];
        child->pre = clock++;
        stack.push_back({child, 0});
      } else {
        c->post = clock++;
        stack.pop_back();
      }
    }
  }
}

// Whether class a is class b or one of its descendants (1 or 0); a class
// that is not declared has no ancestors. -1 before the classes are numbered.
int isSubclass(S_symbol a, S_symbol b) {
  E_enventry ea = declaredClass(a), eb = declaredClass(b);
  ClassInfo *ca = ea ? infoOf(ea) : nullptr, *cb = eb ? infoOf(eb) : nullptr;
  if ((ca && ca->pre < 0) || (cb && cb->pre < 0) || (ea && !ca) || (eb && !cb)) return -1;
  if (!ca || !cb) return a == b;
  return cb->pre <= ca->pre && ca->post <= cb->post;
}

// A field of a class, own or inherited.
E_enventry memberField(E_enventry cls, S_symbol name) {
  ClassInfo *c = infoOf(cls);
  return c ? pmapFind(c->fields, name) : getVtblVarEntry(cls->u.cls.vtbl, name);
}

// A method of a class, own or inherited.
E_enventry memberMethod(E_enventry cls, S_symbol name) {
  ClassInfo *c = infoOf(cls);
  return c ? pmapFind(c->methods, name) : getMtblMethEntry(cls->u.cls.mtbl, name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Records, errors and state

// A new ExpTy record.
ExpTy ExpTy_make(Tr_exp exp, Ty_ty value, Ty_ty location) {
  ExpTy e = U_new<ExpTy_>();
  e->exp = exp;
  e->value = value;
  e->location = location;
  return e;
}

// Reports an error of the program being compiled and ends the run.
void transError(FILE *out, A_pos pos, const char *message) {
  if (!pos) pos = &noPos;
  fprintf(out, "(line:%d col:%d) %s\n", pos->line, pos->col, message);
  fflush(out);
  U_exit(1);
}

// Sets up the analysis state.
void transInit(int arch_size) {
  SEM_ARCH_SIZE = arch_size;
  venv = S_empty();
  cenv = S_empty();
  MAIN_CLASS = S_Symbol("#main");
  S_enter(cenv, MAIN_CLASS, E_ClassEntry(nullptr, nullptr, E_extended, nullptr, nullptr));
  varoff = S_empty();
  methoff = S_empty();
  THIS_TEMP = Temp_namedtemp(99, T_int);
  cur_class_id = cur_meth_id = MAIN_CLASS;
}

// The semantic type of a declared type.
Ty_ty convertASTToTyType(A_type t) {
  if (!t) return nullptr;
  switch (t->kind) {
    case A_intType: return Ty_Int();
    case A_floatType: return Ty_Float();
    case A_idType: return t->className ? Ty_Name(S_Symbol(t->className)) : nullptr;
    case A_intArrType: return Ty_Array(Ty_Int());
    case A_floatArrType: return Ty_Array(Ty_Float());
  }
  return nullptr;
}

// Whether a value of one type may be given to a target of another.
void transA_Compatible(FILE *out, Ty_ty value, Ty_ty target, A_pos pos) {
  if (target->kind == Ty_int || target->kind == Ty_float) {
    if (value->kind != Ty_int && value->kind != Ty_float) transError(out, pos, "Uncompatible type!");
    return;
  }
  if (value->kind != target->kind) transError(out, pos, "Uncompatible type!");
  if (target->kind == Ty_array) {
    if (value->u.elem->kind != target->u.elem->kind) transError(out, pos, "Uncompatible array type!");
  } else if (target->kind == Ty_name) {
    S_symbol c = value->u.name;
    int sub = c == target->u.name ? 1 : isSubclass(c, target->u.name);
    if (sub >= 0) {
      if (!sub) transError(out, pos, "Uncompatible class type!");
      return;
    }
    while (c != target->u.name) {
      E_enventry e = getClassEntry(c);
      if (!e || !e->u.cls.fa || e->u.cls.fa == MAIN_CLASS) transError(out, pos, "Uncompatible class type!");
      c = e->u.cls.fa;
    }
  }
}

// The entry of a class in cenv, or null.
E_enventry getClassEntry(S_symbol cls) { return static_cast<E_enventry>(S_look(cenv, cls)); }

// A field of a class (own or inherited), or null.
E_enventry getClassVarEntry(S_symbol cls, S_symbol field) {
  E_enventry c = getClassEntry(cls);
  return c ? memberField(c, field) : nullptr;
}

// A method of a class (own or inherited), or null.
E_enventry getClassMethEntry(S_symbol cls, S_symbol meth) {
  E_enventry c = getClassEntry(cls);
  return c ? memberMethod(c, meth) : nullptr;
}

// Lookup in a field table.
E_enventry getVtblVarEntry(S_table vtbl, S_symbol field) {
  return vtbl ? static_cast<E_enventry>(S_look(vtbl, field)) : nullptr;
}

// Lookup in a method table.
E_enventry getMtblMethEntry(S_table mtbl, S_symbol meth) {
  return mtbl ? static_cast<E_enventry>(S_look(mtbl, meth)) : nullptr;
}

// Lookup of a formal or local.
E_enventry getVenvVarEntry(S_symbol var) { return static_cast<E_enventry>(S_look(venv, var)); }

// Enters a class.
E_enventry setCenv(S_symbol cls, A_classDecl cd, S_symbol fa, int status, S_table vtbl, S_table mtbl) {
  E_enventry e = E_ClassEntry(cd, fa, status, vtbl, mtbl);
  S_enter(cenv, cls, e);
  return e;
}

// Enters a field in a class's field table.
E_enventry setVtbl(S_table vtbl, S_symbol field, A_varDecl vd, Ty_ty ty) {
  E_enventry e = E_VarEntry(vd, ty, nullptr);
  S_enter(vtbl, field, e);
  return e;
}

// Enters a method in a class's method table.
E_enventry setMtbl(S_table mtbl, S_symbol meth, A_methodDecl md, S_symbol from, Ty_ty ret, Ty_fieldList fl) {
  E_enventry e = E_MethodEntry(md, from, ret, fl);
  S_enter(mtbl, meth, e);
  return e;
}

// Enters a formal or local with a new temporary (float for float, else int).
E_enventry setVenv(S_symbol var, Ty_ty ty) {
  E_enventry e = E_VarEntry(nullptr, ty, Tr_newtemp(irType(ty)));
  S_enter(venv, var, e);
  return e;
}

S_symbol getCurClassId(void) { return cur_class_id; }
void setCurClassId(S_symbol cls) { cur_class_id = cls; }
S_symbol getCurMethId(void) { return cur_meth_id; }
void setCurMethId(S_symbol meth) { cur_meth_id = meth; }

// The slot of a name in a slot table, given the next free slot if it has none.
static int *setOffset(S_table table, S_symbol name) {
  int *slot = static_cast<int *>(S_look(table, name));
  if (slot) return slot;
  slot = U_new<int>();
  *slot = globaloff++;
  S_enter(table, name, slot);
  return slot;
}

// The slot of a field name, made on first use.
int *setClassVarOffset(S_symbol field) { return setOffset(varoff, field); }

// The slot of a method name, made on first use.
int *setClassMethOffset(S_symbol meth) { return setOffset(methoff, meth); }

// The slot of a field name.
int getClassVarOffset(S_symbol field) {
  int *slot = static_cast<int *>(S_look(varoff, field));
  return slot ? *slot : 0;
}

// The slot of a method name.
int getClassMethOffset(S_symbol meth) {
  int *slot = static_cast<int *>(S_look(methoff, meth));
  return slot ? *slot : 0;
}

// The next free slot index.
int getGlobalOffset(void) { return globaloff; }

// Enters a loop: a new test label, then a new end label.
void while_begin(void) {
  while_push(&whiletests, Tr_newlabel());
  while_push(&whileends, Tr_newlabel());
}

// Leaves a loop.
void while_end(void) {
  while_pop(&whiletests);
  while_pop(&whileends);
}

// The innermost loop's test label, or null outside loops.
Temp_label getWhiletestsTop(void) { return while_top(whiletests); }

// The innermost loop's end label, or null outside loops.
Temp_label getWhileendsTop(void) { return while_top(whileends); }

// ---------------------------------------------------------------------------
// Constants

// Requires a numeric constant; a missing value is reported at fallback.
static void requireNumConst(FILE *out, A_exp e, A_pos fallback) {
  if (!e) transError(out, fallback, "Not num const!");
  if (e->kind != A_numConst) transError(out, e->pos, "Not num const!");
}

// A numeric constant typed by t, or by its own value when t is null; a
// missing element gives null.
static Tr_exp transA_Exp_NumConst(FILE *out, A_exp e, Ty_ty t) {
  if (!e) return nullptr;
  requireNumConst(out, e, e->pos);
  bool isFloat = t ? t->kind == Ty_float : !isIntValued(e->num);
  return Tr_NumConst(isFloat ? T_float : T_int, e->num);
}

// A list of numeric constants, in order.
static Tr_expList transA_ExpList_NumConst(FILE *out, A_expList l, Ty_ty t) {
  ExpListBuilder b;
  for (; l; l = l->tail) b.add(transA_Exp_NumConst(out, l->head, t));
  return b.head;
}

// Only the "Not num const!" check of one constant (missing ones pass).
static void transA_Exp_NumConst_silent(FILE *out, A_exp e) {
  if (e) requireNumConst(out, e, e->pos);
}

// Only the "Not num const!" checks of a constant list.
static void transA_ExpList_NumConst_silent(FILE *out, A_expList l) {
  for (; l; l = l->tail) transA_Exp_NumConst_silent(out, l->head);
}

// ---------------------------------------------------------------------------
// Class pass: basic

// A formal of the basic pass: entered in venv for the duplicate check.
static Ty_field transA_Formal_basic(FILE *out, A_formal f) {
  S_symbol name = S_Symbol(f->id);
  if (getVenvVarEntry(name)) transError(out, f->pos, "Redeclared method formal variable!");
  Ty_ty ty = convertASTToTyType(f->type);
  if (!ty) transError(out, f->pos, "Unknown type kind!");
  setVenv(name, ty);
  return Ty_Field(name, ty);
}

// The formal list of the basic pass, converted from its last formal to its
// first; the result keeps source order.
static Ty_fieldList transA_FormalList_basic(FILE *out, A_formalList fl) {
  if (!fl) return nullptr;
  Ty_fieldList rest = transA_FormalList_basic(out, fl->tail);
  if (!fl->head) return rest;
  Ty_field f = transA_Formal_basic(out, fl->head);
  return Ty_FieldList(f, rest);
}

// Enters one field of a class and gives its name a slot.
static void transA_ClassVarDecl_basic(FILE *out, S_table vtbl, A_varDecl vd) {
  S_symbol name = S_Symbol(vd->id);
  if (getVtblVarEntry(vtbl, name)) transError(out, vd->pos, "Redeclared class variable!");
  Ty_ty ty = convertASTToTyType(vd->type);
  if (!ty) transError(out, vd->pos, "Unknown type kind!");
  setVtbl(vtbl, name, vd, ty);
  setClassVarOffset(name);
}

// Enters every field of a class in order.
static void transA_ClassVarDeclList_basic(FILE *out, S_table vtbl, A_varDeclList l) {
  for (; l; l = l->tail)
    if (l->head) transA_ClassVarDecl_basic(out, vtbl, l->head);
}

// Enters one method of a class with its types and gives its name a slot.
static void transA_MethodDecl_basic(FILE *out, S_table mtbl, S_symbol cls, A_methodDecl md) {
  S_symbol name = S_Symbol(md->id);
  if (getMtblMethEntry(mtbl, name)) transError(out, md->pos, "Redeclared class method!");
  Ty_ty ret = convertASTToTyType(md->retType);
  if (!ret) transError(out, md->pos, "Unknown type kind!");
  S_beginScope(venv);
  Ty_fieldList fl = transA_FormalList_basic(out, md->formalList);
  S_endScope(venv);
  Temp_resettemp();
  setMtbl(mtbl, name, md, cls, ret, fl);
  setClassMethOffset(name);
}

// Enters every method of a class in order.
static void transA_MethodDeclList_basic(FILE *out, S_table mtbl, S_symbol cls, A_methodDeclList l) {
  for (; l; l = l->tail)
    if (l->head) transA_MethodDecl_basic(out, mtbl, cls, l->head);
}

// Enters one class with its own fields and methods.
static void transA_ClassDecl_basic(FILE *out, A_classDecl cd) {
  S_symbol name = S_Symbol(cd->id);
  if (getClassEntry(name)) transError(out, cd->pos, "Redeclared class!");
  S_symbol fa = cd->parentId ? S_Symbol(cd->parentId) : MAIN_CLASS;
  E_enventry e = setCenv(name, cd, fa, E_notExtended, S_empty(), S_empty());
  transA_ClassVarDeclList_basic(out, e->u.cls.vtbl, cd->varDeclList);
  transA_MethodDeclList_basic(out, e->u.cls.mtbl, name, cd->methodDeclList);
}

// The basic pass over every class in order.
static void transA_ClassDeclList_basic(FILE *out, A_classDeclList l) {
  for (; l; l = l->tail)
    if (l->head) transA_ClassDecl_basic(out, l->head);
}

// ---------------------------------------------------------------------------
// Class pass: extend

// The message for an override that changes the inherited signature, or null
// when it keeps it.
static const char *overrideFault(E_enventry own, E_enventry inherited) {
  if (!tyIdentical(own->u.meth.ret, inherited->u.meth.ret)) return "Override method return type not identical!";
  Ty_fieldList a = own->u.meth.fl, b = inherited->u.meth.fl;
  for (; a || b; a = a->tail, b = b->tail) {
    if (!a || !b) return "Override method formal list not identical!";
    if (!tyIdentical(a->head->ty, b->head->ty)) return "Override method formal list type not identical!";
  }
  return nullptr;
}

// Gives a class its inherited members, its parent first. A field may not
// take the name of an inherited one, and an override must keep the inherited
// signature; with several faults, the first in the parent's binding order is
// reported. The class's maps are its parent's plus its own members.
static void transA_ClassDecl_extend(FILE *out, A_classDecl cd) {
  E_enventry e = getClassEntry(S_Symbol(cd->id));
  if (!e) transError(out, cd->pos, "Undefined class!");
  switch (e->u.cls.status) {
    case E_extending: transError(out, cd->pos, "Cyclic class extend!");
    case E_extended: return;
    case E_notExtended: break;
    default: transError(out, cd->pos, "Unknown trans status!");
  }
  e->u.cls.status = E_extending;
  ClassInfo &info = classInfos[e];
  info.ownFields = ownMembers(e->u.cls.vtbl);
  info.ownMethods = ownMembers(e->u.cls.mtbl);
  if (e->u.cls.fa != MAIN_CLASS) {
    E_enventry parent = declaredClass(e->u.cls.fa);
    if (!parent) transError(out, cd->pos, "Undefined class!");
    transA_ClassDecl_extend(out, parent->u.cls.cd);
    ClassInfo *p = infoOf(parent);
    info.parent = p;
    info.depth = p->depth + 1;
    info.initAncestor = p->ownInitFields.empty() ? p->initAncestor : p;
    info.fields = p->fields;
    info.methods = p->methods;

    bool clash = false;
    for (const Member &m : info.ownFields) clash = clash || pmapFind(p->fields, m.name);
    if (clash)
      for (const Member &m : membersInBindingOrder(p, true)) {
        E_enventry own = getVtblVarEntry(e->u.cls.vtbl, m.name);
        if (own) transError(out, own->u.var.vd->pos, "Redeclared class variable!");
      }

    bool faulty = false;
    for (const Member &m : info.ownMethods) {
      E_enventry inherited = pmapFind(p->methods, m.name);
      faulty = faulty || (inherited && overrideFault(m.entry, inherited));
    }
    if (faulty)
      for (const Member &m : membersInBindingOrder(p, false)) {
        E_enventry own = getMtblMethEntry(e->u.cls.mtbl, m.name);
        const char *fault = own ? overrideFault(own, m.entry) : nullptr;
        if (fault) transError(out, own->u.meth.md->pos, fault);
      }
  }
  for (size_t i = 0; i < info.ownFields.size(); i++) {
    const Member &m = info.ownFields[i];
    info.fields = pmapInsert(info.fields, m.name, symHash(m.name), m.entry, info.depth, static_cast<int>(i));
    A_varDecl vd = m.entry->u.var.vd;
    if (m.entry->u.var.ty->kind != Ty_name && vd && vd->initList) info.ownInitFields.push_back(static_cast<int>(i));
  }
  for (size_t i = 0; i < info.ownMethods.size(); i++) {
    const Member &m = info.ownMethods[i];
    info.methods = pmapInsert(info.methods, m.name, symHash(m.name), m.entry, info.depth, static_cast<int>(i));
  }
  e->u.cls.status = E_extended;
}

// The extend pass over every class in order.
static void transA_ClassDeclList_extend(FILE *out, A_classDeclList l) {
  for (; l; l = l->tail)
    if (l->head) transA_ClassDecl_extend(out, l->head);
}

// The class pass: basic, then extend.
void transPreprocess(FILE *out, A_classDeclList cl) {
  transA_ClassDeclList_basic(out, cl);
  transA_ClassDeclList_extend(out, cl);
  numberClasses();
}

// ---------------------------------------------------------------------------
// Method bodies

// Formals and locals: one scope per body, joined declarations and statements.
static Tr_exp transA_VarDeclList(FILE *out, A_varDeclList l);
static Tr_exp transA_StmList(FILE *out, A_stmList l);

// One formal of a body: a new temporary entered under its name.
static Temp_temp transA_Formal(FILE *out, Ty_field t, A_formal f) {
  if (!t || !f) transError(out, &noPos, "Bad usage of Ty_Field or A_Formal!");
  if (t->ty->kind == Ty_name && !declaredClass(t->ty->u.name)) transError(out, f->pos, "Undefined class!");
  E_enventry e = E_VarEntry(nullptr, t->ty, Tr_newtemp(irType(t->ty)));
  S_enter(venv, S_Symbol(f->id), e);
  return e->u.var.tmp;
}

// The formals' temporaries, in order, typed from the method entry.
static Temp_tempList transA_FormalList(FILE *out, Ty_fieldList tl, A_formalList fl, A_pos pos) {
  Temp_tempList head = nullptr, last = nullptr;
  for (;; tl = tl->tail, fl = fl->tail) {
    if (!tl && !fl) break;
    if (tl && !fl) transError(out, pos, "Missing class method argument!");
    if (!tl && fl) transError(out, pos, "Exceeding class method argument!");
    Temp_tempList cell = Temp_TempList(transA_Formal(out, tl->head, fl->head), nullptr);
    if (last) last->tail = cell; else head = cell;
    last = cell;
  }
  return head;
}

// A local declaration: the variable with its temporary, and the code of its
// initial values (null without any).
static Tr_exp transA_VarDecl(FILE *out, A_varDecl vd) {
  S_symbol name = S_Symbol(vd->id);
  if (getVenvVarEntry(name)) transError(out, vd->pos, "Redeclared variable!");
  if (!vd->type) return nullptr;
  switch (vd->type->kind) {
    case A_idType: {
      S_symbol cls = vd->type->className ? S_Symbol(vd->type->className) : nullptr;
      if (!cls || !declaredClass(cls)) transError(out, vd->pos, "Undefined class!");
      S_enter(venv, name, E_VarEntry(nullptr, Ty_Name(cls), Tr_newtemp(T_int)));
      return nullptr;
    }
    case A_intType:
    case A_floatType: {
      Ty_ty t = vd->type->kind == A_floatType ? Ty_Float() : Ty_Int();
      Tr_exp c = nullptr;
      if (vd->initList) {
        A_exp first = vd->initList->head;
        requireNumConst(out, first, vd->pos);
        c = Tr_NumConst(irType(t), first->num);
        if (vd->initList->tail) transError(out, vd->pos, "Cannot init int with array!");
      }
      E_enventry e = setVenv(name, t);
      return c ? Tr_AssignStm(Tr_IdExp(e->u.var.tmp), c) : nullptr;
    }
    case A_intArrType:
    case A_floatArrType: {
      Ty_ty elem = vd->type->kind == A_floatArrType ? Ty_Float() : Ty_Int();
      Tr_expList values = transA_ExpList_NumConst(out, vd->initList, elem);
      E_enventry e = setVenv(name, Ty_Array(elem));
      if (!values) return nullptr;
      if (Tr_checksOn()) return Tr_CheckedArrayInit(Tr_IdExp(e->u.var.tmp), values, irType(elem), vd->pos);
      return Tr_ArrayInit(Tr_IdExp(e->u.var.tmp), values, irType(elem));
    }
  }
  return nullptr;
}

// The declarations of a body, in order.
static Tr_exp transA_VarDeclList(FILE *out, A_varDeclList l) {
  StmJoiner j;
  for (; l; l = l->tail)
    if (l->head) j.add(transA_VarDecl(out, l->head));
  return j.seq;
}

// The statements of a list, in order.
static Tr_exp transA_StmList(FILE *out, A_stmList l) {
  StmJoiner j;
  for (; l; l = l->tail) j.add(transA_Stm(out, l->head));
  return j.seq;
}

// The function "main".
T_funcDecl transA_MainMethod(FILE *out, A_mainMethod main) {
  static A_pos_ firstPos = {1, 1};
  if (!main) transError(out, &firstPos, "Missing main method!");
  cur_class_id = cur_meth_id = MAIN_CLASS;
  S_beginScope(venv);
  Tr_exp decls = transA_VarDeclList(out, main->varDeclList);
  Tr_exp stms = transA_StmList(out, main->stmList);
  S_endScope(venv);
  return Tr_MainMethod(decls, stms);
}

// The function C$m of one method of the current class.
static T_funcDecl transA_MethodDecl(FILE *out, S_table mtbl, A_methodDecl md) {
  cur_meth_id = S_Symbol(md->id);
  E_enventry me = getMtblMethEntry(mtbl, cur_meth_id);
  if (!me) transError(out, md->pos, "Undefined class meth!");
  if (me->u.meth.ret->kind == Ty_name && !declaredClass(me->u.meth.ret->u.name))
    transError(out, md->pos, "Undefined class!");
  S_beginScope(venv);
  Temp_tempList formals = transA_FormalList(out, me->u.meth.fl, md->formalList, md->pos);
  Temp_tempList args = Temp_TempList(THIS_TEMP, formals);
  Tr_exp decls = transA_VarDeclList(out, md->varDeclList);
  Tr_exp stms = transA_StmList(out, md->stmList);
  S_endScope(venv);
  char *name = S_name(S_link(cur_class_id, cur_meth_id));
  T_type ret = (md->retType && md->retType->kind == A_floatType) ? T_float : T_int;
  return Tr_ClassMethod(name, args, decls, stms, ret);
}

// The functions of a class's methods, in order.
static T_funcDeclList transA_MethodDeclList(FILE *out, S_table mtbl, A_methodDeclList l) {
  std::vector<T_funcDecl> fs;
  for (; l; l = l->tail)
    if (l->head) fs.push_back(transA_MethodDecl(out, mtbl, l->head));
  T_funcDeclList list = nullptr;
  for (auto it = fs.rbegin(); it != fs.rend(); ++it) list = Tr_FuncDeclList(*it, list);
  return list;
}

// Checks a class's own fields and translates its methods.
static T_funcDeclList transA_ClassDecl(FILE *out, A_classDecl cd) {
  cur_class_id = S_Symbol(cd->id);
  E_enventry ce = declaredClass(cur_class_id);
  if (!ce) transError(out, cd->pos, "Undefined class!");
  for (A_varDeclList l = cd->varDeclList; l; l = l->tail) {
    A_varDecl vd = l->head;
    if (!vd) continue;
    E_enventry ve = getVtblVarEntry(ce->u.cls.vtbl, S_Symbol(vd->id));
    if (!ve) transError(out, vd->pos, "Undefined class var!");
    switch (ve->u.var.ty->kind) {
      case Ty_array:
        transA_ExpList_NumConst_silent(out, vd->initList);
        break;
      case Ty_int:
      case Ty_float:
        if (vd->initList) {
          requireNumConst(out, vd->initList->head, vd->pos);
          if (vd->initList->tail) transError(out, vd->pos, "Cannot init int with array!");
        }
        break;
      case Ty_name:
        if (!declaredClass(ve->u.var.ty->u.name)) transError(out, vd->pos, "Undefined class!");
        if (vd->initList) transError(out, vd->pos, "Cannot init class!");
        break;
      default:
        break;
    }
  }
  return transA_MethodDeclList(out, ce->u.cls.mtbl, cd->methodDeclList);
}

// The functions of all classes, in class order. Lists are joined from the
// last class backwards so that each join walks only one class's list.
static T_funcDeclList transA_ClassDeclList(FILE *out, A_classDeclList l) {
  std::vector<T_funcDeclList> lists;
  for (; l; l = l->tail)
    if (l->head) lists.push_back(transA_ClassDecl(out, l->head));
  T_funcDeclList all = nullptr;
  for (auto it = lists.rbegin(); it != lists.rend(); ++it) all = Tr_ChainFuncDeclList(*it, all);
  return all;
}

// Translates the classes, then the main method, whose function comes first.
T_funcDeclList transSemant(FILE *out, A_classDeclList cl, A_mainMethod main) {
  T_funcDeclList classes = transA_ClassDeclList(out, cl);
  T_funcDecl mainFn = transA_MainMethod(out, main);
  return Tr_FuncDeclList(mainFn, classes);
}

// The whole analysis.
T_funcDeclList transA_Prog(FILE *out, A_prog prog, int arch_size) {
  transA_Begin(out, prog, arch_size);
  return transSemant(out, prog ? prog->classDeclList : nullptr, prog ? prog->mainMethod : nullptr);
}

// The analysis state and the class passes, before any body.
void transA_Begin(FILE *out, A_prog prog, int arch_size) {
  transInit(arch_size);
  transPreprocess(out, prog ? prog->classDeclList : nullptr);
}

// The checks and functions of one class.
T_funcDeclList transA_Class(FILE *out, A_classDecl cd) { return cd ? transA_ClassDecl(out, cd) : nullptr; }

// Fills every class's lists for new, which are otherwise made when first
// needed, so that workers only read them.
void transA_ShareWithWorkers(void) {
  for (auto &entry : classInfos) orderForNew(&entry.second);
}

// This thread's part of the analysis state, as transInit leaves it. A
// translation leaves the table of locals empty, so a worker keeps its own.
void transA_BeginWorker(void) {
  if (venv == nullptr) venv = S_empty();
  cur_class_id = cur_meth_id = MAIN_CLASS;
  whiletests = whileends = nullptr;
}

// ---------------------------------------------------------------------------
// Calls

// One argument: translated, checked against its formal, converted to it.
static Tr_exp transA_Exp_Call(FILE *out, Ty_field f, A_exp a) {
  if (!f || !a) transError(out, &noPos, "Bad usage of Ty_Field or A_Exp!");
  ExpTy et = transA_Exp(out, a, nullptr);
  if (!et || !et->value) transError(out, a->pos, "Wrong Exp Call!");
  transA_Compatible(out, et->value, f->ty, a->pos);
  return Tr_Cast(et->exp, irType(f->ty));
}

// The arguments of a call matched with the method's formals, in order.
static Tr_expList transA_ExpList_Call(FILE *out, Ty_fieldList fl, A_expList args, A_pos pos) {
  ExpListBuilder b;
  for (;; fl = fl->tail, args = args->tail) {
    if (!fl && !args) break;
    if (fl && !args) transError(out, pos, "Missing call stm argument!");
    if (!fl && args) transError(out, pos, "Exceeding call stm argument!");
    b.add(transA_Exp_Call(out, fl->head, args->head));
  }
  return b.head;
}

// The checked parts of a method call: object, method entry, arguments and
// the function address loaded from the object's method slot.
struct MethodCall {
  ExpTy obj;
  E_enventry meth;
  Tr_expList args;
  Tr_exp fun;
};

// Checks and translates obj.fun(args) up to the call itself.
static MethodCall transA_MethodCall(FILE *out, A_exp objExp, char *fun, A_expList args, A_pos pos) {
  MethodCall c;
  c.obj = transA_Exp(out, objExp, nullptr);
  if (!c.obj || !c.obj->value || c.obj->value->kind != Ty_name) transError(out, pos, "Must call a class value!");
  E_enventry ce = declaredClass(c.obj->value->u.name);
  if (!ce) transError(out, pos, "Undefined class!");
  c.meth = memberMethod(ce, S_Symbol(fun));
  if (!c.meth) transError(out, pos, "Undefined class method!");
  c.args = transA_ExpList_Call(out, c.meth->u.meth.fl, args, pos);
  int slot = getClassMethOffset(S_Symbol(c.meth->u.meth.md->id));
  c.fun = Tr_ClassMethExp(c.obj->exp, slotConst(slot));
  return c;
}

// ---------------------------------------------------------------------------
// Statements

// if (cond) then else.
static Tr_exp transA_IfStm(FILE *out, A_stm s) {
  ExpTy c = transA_Exp(out, s->cond, nullptr);
  if (!isNum(c)) transError(out, s->pos, "Exp in if stm should be a num!");
  Tr_exp thenStm = transA_Stm(out, s->thenStm);
  Tr_exp elseStm = transA_Stm(out, s->elseStm);
  return Tr_IfStm(c->exp, thenStm, elseStm);
}

// while (cond) body; its labels are made after the condition.
static Tr_exp transA_WhileStm(FILE *out, A_stm s) {
  ExpTy c = transA_Exp(out, s->cond, nullptr);
  if (!isNum(c)) transError(out, s->pos, "Exp in while stm should be a num!");
  while_begin();
  Temp_label test = getWhiletestsTop(), end = getWhileendsTop();
  Tr_exp body = transA_Stm(out, s->body);
  Tr_exp w = Tr_WhileStm(c->exp, body, test, end);
  while_end();
  return w;
}

// left = right.
static Tr_exp transA_AssignStm(FILE *out, A_stm s) {
  ExpTy l = transA_Exp(out, s->left, nullptr);
  if (!l || !l->location) transError(out, s->pos, "Must assign to a left value!");
  ExpTy r = transA_Exp(out, s->right, nullptr);
  if (!r || !r->value) transError(out, s->pos, "Must assign a value!");
  transA_Compatible(out, r->value, l->value, s->pos);
  return Tr_AssignStm(l->exp, r->exp);
}

// arr[] = {values}: a new array replaces the old one.
static Tr_exp transA_ArrayInit(FILE *out, A_stm s) {
  ExpTy a = transA_Exp(out, s->arr, nullptr);
  if (!a || !a->location || a->location->kind != Ty_array)
    transError(out, s->pos, "Must assign to a left array value!");
  Ty_ty elem = a->location->u.elem->kind != Ty_int ? Ty_Float() : Ty_Int();
  ExpListBuilder b;
  for (A_expList l = s->initList; l; l = l->tail) {
    ExpTy v = transA_Exp(out, l->head, elem);
    if (!isNum(v)) transError(out, l->head ? l->head->pos : s->pos, "Not num!");
    b.add(v->exp);
  }
  if (Tr_checksOn()) return Tr_CheckedArrayInit(a->exp, b.head, irType(elem), s->pos);
  return Tr_ArrayInit(a->exp, b.head, irType(elem));
}

// obj.fun(args); with the result discarded.
static Tr_exp transA_CallStm(FILE *out, A_stm s) {
  MethodCall c = transA_MethodCall(out, s->obj, s->fun, s->args, s->pos);
  T_type ret = irType(c.meth->u.meth.ret);
  if (Tr_checksOn())
    return Tr_CheckedCallStm(c.meth->u.meth.md->id, c.fun, c.obj->exp, c.args, ret,
                             s->obj && s->obj->kind == A_thisExp, s->pos);
  return Tr_CallStm(c.meth->u.meth.md->id, c.fun, c.obj->exp, c.args, ret);
}

// return e; converted to the method's (or main's int) result type.
static Tr_exp transA_Return(FILE *out, A_stm s) {
  ExpTy v = transA_Exp(out, s->exp, nullptr);
  if (!v || !v->value) transError(out, s->pos, "Must return a value!");
  if (cur_class_id == MAIN_CLASS) {
    if (!isNum(v)) transError(out, s->pos, "Main method should return a num!");
    return Tr_Return(v->exp, T_int);
  }
  E_enventry me = getClassMethEntry(cur_class_id, cur_meth_id);
  if (!me) transError(out, s->pos, "Undefined class method!");
  transA_Compatible(out, v->value, me->u.meth.ret, s->pos);
  return Tr_Return(v->exp, irType(me->u.meth.ret));
}

// putnum(e): the int or the float output by the value's type.
static Tr_exp transA_Putnum(FILE *out, A_stm s) {
  ExpTy v = transA_Exp(out, s->exp, nullptr);
  if (!isNum(v)) transError(out, s->pos, "Putnum an integer or float!");
  return v->value->kind == Ty_int ? Tr_Putint(v->exp) : Tr_Putfloat(v->exp);
}

// putch(e).
static Tr_exp transA_Putch(FILE *out, A_stm s) {
  ExpTy v = transA_Exp(out, s->exp, nullptr);
  if (!isNum(v)) transError(out, s->pos, "Putch an integer!");
  return Tr_Putch(v->exp);
}

// putarray(count, array).
static Tr_exp transA_Putarray(FILE *out, A_stm s) {
  ExpTy n = transA_Exp(out, s->count, nullptr);
  if (!isNum(n)) transError(out, s->pos, "Putarray should start with an integer!");
  ExpTy a = transA_Exp(out, s->array, nullptr);
  if (!a || !a->value || a->value->kind != Ty_array) transError(out, s->pos, "Putarray should end with an array!");
  if (Tr_checksOn()) return Tr_CheckedPutarray(n->exp, a->exp, a->value->u.elem->kind != Ty_int, s->pos);
  if (a->value->u.elem->kind != Ty_int) return Tr_Putfarray(n->exp, a->exp);
  return Tr_Putarray(n->exp, a->exp);
}

// One statement, or null when it produces no code.
Tr_exp transA_Stm(FILE *out, A_stm s) {
  if (!s) return nullptr;
  switch (s->kind) {
    case A_nestedStm: return transA_StmList(out, s->stmList);
    case A_ifStm: return transA_IfStm(out, s);
    case A_whileStm: return transA_WhileStm(out, s);
    case A_assignStm: return transA_AssignStm(out, s);
    case A_arrayInit: return transA_ArrayInit(out, s);
    case A_callStm: return transA_CallStm(out, s);
    case A_continue:
      if (!getWhiletestsTop()) transError(out, s->pos, "Continue must be inside while!");
      return Tr_Continue(getWhiletestsTop());
    case A_break:
      if (!getWhileendsTop()) transError(out, s->pos, "Break must be inside while!");
      return Tr_Break(getWhileendsTop());
    case A_return: return transA_Return(out, s);
    case A_putnum: return transA_Putnum(out, s);
    case A_putarray: return transA_Putarray(out, s);
    case A_putch: return transA_Putch(out, s);
    case A_starttime: return Tr_Starttime();
    case A_stoptime: return Tr_Stoptime();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Expressions

// An expression that must be a number; msg reports it at pos otherwise.
static ExpTy numOperand(FILE *out, A_exp e, A_pos pos, const char *msg) {
  ExpTy v = transA_Exp(out, e, nullptr);
  if (!isNum(v)) transError(out, pos, msg);
  return v;
}

// An expression that must be an array; msg reports it at pos otherwise.
static ExpTy arrayOperand(FILE *out, A_exp e, A_pos pos, const char *msg) {
  ExpTy v = transA_Exp(out, e, nullptr);
  if (!v || !v->value || v->value->kind != Ty_array) transError(out, pos, msg);
  return v;
}

// left op right.
static ExpTy transA_OpExp(FILE *out, A_exp e) {
  ExpTy l = numOperand(out, e->left, e->pos, "OpExp should start with a num!");
  ExpTy r = numOperand(out, e->right, e->pos, "OpExp should end with a num!");
  bool arith = e->oper == A_plus || e->oper == A_minus || e->oper == A_times || e->oper == A_div;
  bool anyFloat = l->value->kind == Ty_float || r->value->kind == Ty_float;
  Ty_ty t = (arith && anyFloat) ? Ty_Float() : Ty_Int();
  if (e->oper == A_div && Tr_checksOn()) return ExpTy_make(Tr_CheckedDivExp(l->exp, r->exp, e->pos), t, nullptr);
  return ExpTy_make(Tr_OpExp(e->oper, l->exp, r->exp), t, nullptr);
}

// arr[index]: an assignable element.
static ExpTy transA_ArrayExp(FILE *out, A_exp e) {
  ExpTy a = arrayOperand(out, e->arr, e->pos, "ArrayExp should start with a left array value!");
  ExpTy i = numOperand(out, e->index, e->pos, "ArrayExp should end with an integer!");
  Ty_ty elem = a->value->u.elem;
  if (Tr_checksOn()) return ExpTy_make(Tr_CheckedArrayExp(a->exp, i->exp, irType(elem), e->pos), elem, elem);
  return ExpTy_make(Tr_ArrayExp(a->exp, i->exp, irType(elem)), elem, elem);
}

// obj.fun(args): the result, which counts as a place of the return type.
static ExpTy transA_CallExp(FILE *out, A_exp e) {
  MethodCall c = transA_MethodCall(out, e->obj, e->fun, e->args, e->pos);
  Ty_ty ret = c.meth->u.meth.ret;
  Tr_exp call = Tr_checksOn()
                    ? Tr_CheckedCallExp(c.meth->u.meth.md->id, c.fun, c.obj->exp, c.args, irType(ret),
                                        e->obj && e->obj->kind == A_thisExp, e->pos)
                    : Tr_CallExp(c.meth->u.meth.md->id, c.fun, c.obj->exp, c.args, irType(ret));
  return ExpTy_make(call, ret, ret);
}

// obj.var: an assignable field slot.
static ExpTy transA_ClassVarExp(FILE *out, A_exp e) {
  ExpTy o = transA_Exp(out, e->obj, nullptr);
  if (!o || !o->value || o->value->kind != Ty_name) transError(out, e->pos, "Must call a left class value!");
  E_enventry ce = declaredClass(o->value->u.name);
  if (!ce) transError(out, e->pos, "Undefined class!");
  E_enventry ve = memberField(ce, S_Symbol(e->var));
  if (!ve) transError(out, e->pos, "Undefined class variable!");
  int slot = getClassVarOffset(S_Symbol(ve->u.var.vd->id));
  Ty_ty t = ve->u.var.ty;
  Tr_exp obj = o->exp;
  if (Tr_checksOn() && e->obj->kind != A_thisExp) obj = Tr_CheckedNonNull(obj, Tr_nullField, e->pos);
  return ExpTy_make(Tr_ClassVarExp(obj, slotConst(slot), irType(t)), t, t);
}

// A numeric constant, typed by the hint or by its value.
static ExpTy transA_NumConst(A_exp e, Ty_ty hint) {
  Ty_ty t = hint ? hint : (isIntValued(e->num) ? Ty_Int() : Ty_Float());
  return ExpTy_make(Tr_NumConst(irType(t), e->num), t, nullptr);
}

// A formal or local of the current body.
static ExpTy transA_IdExp(FILE *out, A_exp e) {
  E_enventry v = getVenvVarEntry(S_Symbol(e->id));
  if (!v) transError(out, e->pos, "Undefined variable!");
  return ExpTy_make(Tr_IdExp(v->u.var.tmp), v->u.var.ty, v->u.var.ty);
}

// this: the receiver of a class method.
static ExpTy transA_ThisExp(FILE *out, A_exp e) {
  if (cur_class_id == MAIN_CLASS) transError(out, e->pos, "Main method cannot call this!");
  if (!declaredClass(cur_class_id)) transError(out, e->pos, "Undefined class!");
  return ExpTy_make(Tr_ThisExp(THIS_TEMP), Ty_Name(cur_class_id), nullptr);
}

// ({ stms } exp): statements, then a value with exp's type and place.
static ExpTy transA_EscExp(FILE *out, A_exp e) {
  Tr_exp stms = transA_StmList(out, e->stmList);
  ExpTy v = transA_Exp(out, e->exp, nullptr);
  if (!v) return nullptr;
  return ExpTy_make(Tr_EscExp(stms, v->exp), v->value, v->location);
}

// new C(): a new object with its fields initialised and its method slots
// filled, each in table order.
static ExpTy transA_NewObjExp(FILE *out, A_exp e) {
  S_symbol cls = S_Symbol(e->className);
  E_enventry ce = declaredClass(cls);
  if (!ce) transError(out, e->pos, "Undefined class!");
  Tr_exp obj = Tr_IdExp(Tr_newtemp(T_int));
  StmJoiner seq;
  seq.add(Tr_AssignStm(obj, Tr_checksOn() ? Tr_CheckedNewObjExp(slotConst(globaloff), e->pos)
                                           : Tr_NewObjExp(slotConst(globaloff))));
  ClassInfo *info = infoOf(ce);
  // Checked code starts every field at 0, so that an object or array field
  // never given a value is null when it is used, and the check sees it.
  if (Tr_checksOn())
    for (ClassInfo *c = info; c; c = c->parent)
      for (const Member &m : c->ownFields)
        seq.add(Tr_AssignStm(Tr_ClassVarExp(obj, slotConst(getClassVarOffset(m.name)), T_int),
                             Tr_NumConst(T_int, 0)));
  for (const Member &m : initialisedFields(info)) {
    S_symbol name = m.name;
    Ty_ty t = m.entry->u.var.ty;
    A_varDecl vd = m.entry->u.var.vd;
    Tr_exp field = Tr_ClassVarExp(obj, slotConst(getClassVarOffset(name)), irType(t));
    if (t->kind == Ty_int || t->kind == Ty_float) {
      A_exp first = vd->initList->head;
      requireNumConst(out, first, vd->pos);
      seq.add(Tr_AssignStm(field, Tr_NumConst(irType(t), first->num)));
    } else if (t->kind == Ty_array) {
      Tr_expList values = transA_ExpList_NumConst(out, vd->initList, t->u.elem);
      seq.add(Tr_checksOn() ? Tr_CheckedArrayInit(field, values, irType(t->u.elem), vd->pos)
                            : Tr_ArrayInit(field, values, irType(t->u.elem)));
    } else {
      transError(out, vd->pos, "Cannot Init");
    }
  }
  for (const Member &m : methodsForNew(info)) {
    Temp_label label = Temp_namedlabel(S_name(S_link(m.entry->u.meth.from, m.name)));
    seq.add(Tr_AssignStm(Tr_ClassMethExp(obj, slotConst(getClassMethOffset(m.name))), Tr_ClassMethLabel(label)));
  }
  return ExpTy_make(Tr_EscExp(seq.seq, obj), Ty_Name(cls), nullptr);
}

// One expression, or null when it is missing or of an unknown kind.
ExpTy transA_Exp(FILE *out, A_exp e, Ty_ty hint) {
  if (!e) return nullptr;
  switch (e->kind) {
    case A_opExp: return transA_OpExp(out, e);
    case A_arrayExp: return transA_ArrayExp(out, e);
    case A_callExp: return transA_CallExp(out, e);
    case A_classVarExp: return transA_ClassVarExp(out, e);
    case A_boolConst: return ExpTy_make(Tr_BoolConst(e->value), Ty_Int(), nullptr);
    case A_numConst: return transA_NumConst(e, hint);
    case A_idExp: return transA_IdExp(out, e);
    case A_thisExp: return transA_ThisExp(out, e);
    case A_lengthExp: {
      ExpTy a = arrayOperand(out, e->exp, e->pos, "LengthExp should have an array value!");
      Tr_exp arr = Tr_checksOn() ? Tr_CheckedNonNull(a->exp, Tr_nullLength, e->pos) : a->exp;
      return ExpTy_make(Tr_LengthExp(arr), Ty_Int(), nullptr);
    }
    case A_newIntArrExp: {
      ExpTy n = numOperand(out, e->size, e->pos, "NewIntArrExp should have a num!");
      Tr_exp arr = Tr_checksOn() ? Tr_CheckedNewArrExp(n->exp, e->pos) : Tr_NewArrExp(n->exp);
      return ExpTy_make(arr, Ty_Array(Ty_Int()), nullptr);
    }
    case A_newFloatArrExp: {
      ExpTy n = numOperand(out, e->size, e->pos, "NewFloatArrExp should have a num!");
      Tr_exp arr = Tr_checksOn() ? Tr_CheckedNewArrExp(n->exp, e->pos) : Tr_NewArrExp(n->exp);
      return ExpTy_make(arr, Ty_Array(Ty_Float()), nullptr);
    }
    case A_newObjExp: return transA_NewObjExp(out, e);
    case A_notExp: {
      ExpTy v = numOperand(out, e->exp, e->pos, "NotExp should have a num value!");
      return ExpTy_make(Tr_NotExp(v->exp), Ty_Int(), nullptr);
    }
    case A_minusExp: {
      ExpTy v = numOperand(out, e->exp, e->pos, "MinusExp should have a num value!");
      return ExpTy_make(Tr_MinusExp(v->exp), v->value, nullptr);
    }
    case A_escExp: return transA_EscExp(out, e);
    case A_getnum: return ExpTy_make(Tr_Getfloat(), Ty_Float(), nullptr);
    case A_getch: return ExpTy_make(Tr_Getch(), Ty_Int(), nullptr);
    case A_getarray: {
      ExpTy a = arrayOperand(out, e->exp, e->pos, "Getarray should have an array value!");
      bool isFloat = a->value->u.elem->kind != Ty_int;
      Tr_exp g = Tr_checksOn() ? Tr_CheckedGetarray(a->exp, isFloat, e->pos)
                 : isFloat     ? Tr_Getfarray(a->exp)
                               : Tr_Getarray(a->exp);
      return ExpTy_make(g, Ty_Int(), nullptr);
    }
  }
  return nullptr;
}
