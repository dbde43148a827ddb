// Constructors of the abstract syntax tree
#include "front/bremast.h"

// A source position
A_pos A_Pos(int line, int col) {
  A_pos p = U_new<A_pos_>();
  p->line = line;
  p->col = col;
  return p;
}

// A declared type
A_type A_Type(A_pos pos, A_typeKind kind, char *className) {
  A_type t = U_new<A_type_>();
  t->pos = pos;
  t->kind = kind;
  t->className = className;
  return t;
}

// The whole program
A_prog A_Prog(A_pos pos, A_mainMethod m, A_classDeclList cdl) {
  A_prog p = U_new<A_prog_>();
  p->pos = pos;
  p->mainMethod = m;
  p->classDeclList = cdl;
  return p;
}

// The main method
A_mainMethod A_MainMethod(A_pos pos, A_varDeclList vdl, A_stmList sl) {
  A_mainMethod m = U_new<A_mainMethod_>();
  m->pos = pos;
  m->varDeclList = vdl;
  m->stmList = sl;
  return m;
}

// A class declaration
A_classDecl A_ClassDecl(A_pos pos, char *id, char *parentId, A_varDeclList vdl, A_methodDeclList mdl) {
  A_classDecl c = U_new<A_classDecl_>();
  c->pos = pos;
  c->id = id;
  c->parentId = parentId;
  c->varDeclList = vdl;
  c->methodDeclList = mdl;
  return c;
}

// A variable or field declaration
A_varDecl A_VarDecl(A_pos pos, A_type t, char *id, A_expList initList) {
  A_varDecl v = U_new<A_varDecl_>();
  v->pos = pos;
  v->type = t;
  v->id = id;
  v->initList = initList;
  return v;
}

// A method declaration
A_methodDecl A_MethodDecl(A_pos pos, A_type retType, char *id, A_formalList fl, A_varDeclList vdl, A_stmList sl) {
  A_methodDecl m = U_new<A_methodDecl_>();
  m->pos = pos;
  m->retType = retType;
  m->id = id;
  m->formalList = fl;
  m->varDeclList = vdl;
  m->stmList = sl;
  return m;
}

// A formal parameter
A_formal A_Formal(A_pos pos, A_type t, char *id) {
  A_formal f = U_new<A_formal_>();
  f->pos = pos;
  f->type = t;
  f->id = id;
  return f;
}

// One list cell
A_classDeclList A_ClassDeclList(A_classDecl head, A_classDeclList tail) {
  A_classDeclList l = U_new<A_classDeclList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// One list cell
A_varDeclList A_VarDeclList(A_varDecl head, A_varDeclList tail) {
  A_varDeclList l = U_new<A_varDeclList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// One list cell
A_methodDeclList A_MethodDeclList(A_methodDecl head, A_methodDeclList tail) {
  A_methodDeclList l = U_new<A_methodDeclList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// One list cell
A_formalList A_FormalList(A_formal head, A_formalList tail) {
  A_formalList l = U_new<A_formalList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// One list cell
A_stmList A_StmList(A_stm head, A_stmList tail) {
  A_stmList l = U_new<A_stmList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// One list cell
A_expList A_ExpList(A_exp head, A_expList tail) {
  A_expList l = U_new<A_expList_>();
  l->head = head;
  l->tail = tail;
  return l;
}

// A nested block { ... }
A_stm A_NestedStm(A_pos pos, A_stmList sl) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_nestedStm;
  node->stmList = sl;
  return node;
}

// The statement if (e) s1 [else s2]
A_stm A_IfStm(A_pos pos, A_exp e, A_stm s1, A_stm s2) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_ifStm;
  node->cond = e;
  node->thenStm = s1;
  node->elseStm = s2;
  return node;
}

// The statement while (e) s
A_stm A_WhileStm(A_pos pos, A_exp e, A_stm s) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_whileStm;
  node->cond = e;
  node->body = s;
  return node;
}

// The statement left = right;
A_stm A_AssignStm(A_pos pos, A_exp left, A_exp right) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_assignStm;
  node->left = left;
  node->right = right;
  return node;
}

// The statement arr[] = {values};
A_stm A_ArrayInit(A_pos pos, A_exp arr, A_expList init_values) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_arrayInit;
  node->arr = arr;
  node->initList = init_values;
  return node;
}

// obj.fun(args); as a statement
A_stm A_CallStm(A_pos pos, A_exp obj, char *fun, A_expList el) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_callStm;
  node->obj = obj;
  node->fun = fun;
  node->args = el;
  return node;
}

// The statement continue;
A_stm A_Continue(A_pos pos) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_continue;
  return node;
}

// The statement break;
A_stm A_Break(A_pos pos) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_break;
  return node;
}

// The statement return e;
A_stm A_Return(A_pos pos, A_exp e) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_return;
  node->exp = e;
  return node;
}

// The statement putnum(e);
A_stm A_Putnum(A_pos pos, A_exp e) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_putnum;
  node->exp = e;
  return node;
}

// The statement putch(e);
A_stm A_Putch(A_pos pos, A_exp e) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_putch;
  node->exp = e;
  return node;
}

// The statement putarray(count, array);
A_stm A_Putarray(A_pos pos, A_exp e1, A_exp e2) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_putarray;
  node->count = e1;
  node->array = e2;
  return node;
}

// The statement starttime();
A_stm A_Starttime(A_pos pos) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_starttime;
  return node;
}

// The statement stoptime();
A_stm A_Stoptime(A_pos pos) {
  A_stm node = U_new<A_stm_>();
  node->pos = pos;
  node->kind = A_stoptime;
  return node;
}

// The expression left oper right
A_exp A_OpExp(A_pos pos, A_exp left, A_binop oper, A_exp right) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_opExp;
  node->left = left;
  node->oper = oper;
  node->right = right;
  return node;
}

// The expression arr[index]
A_exp A_ArrayExp(A_pos pos, A_exp arr, A_exp index) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_arrayExp;
  node->arr = arr;
  node->index = index;
  return node;
}

// obj.fun(args) as an expression
A_exp A_CallExp(A_pos pos, A_exp obj, char *fun, A_expList el) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_callExp;
  node->obj = obj;
  node->fun = fun;
  node->args = el;
  return node;
}

// The expression obj.var
A_exp A_ClassVarExp(A_pos pos, A_exp obj, char *var) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_classVarExp;
  node->obj = obj;
  node->var = var;
  return node;
}

// A numeric literal
A_exp A_NumConst(A_pos pos, float num) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_numConst;
  node->num = num;
  return node;
}

// The expression true or false
A_exp A_BoolConst(A_pos pos, bool b) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_boolConst;
  node->value = b;
  return node;
}

// The expression length(e)
A_exp A_LengthExp(A_pos pos, A_exp e) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_lengthExp;
  node->exp = e;
  return node;
}

// An identifier
A_exp A_IdExp(A_pos pos, char *v) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_idExp;
  node->id = v;
  return node;
}

// The expression this
A_exp A_ThisExp(A_pos pos) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_thisExp;
  return node;
}

// The expression new int[size]
A_exp A_NewIntArrExp(A_pos pos, A_exp size) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_newIntArrExp;
  node->size = size;
  return node;
}

// The expression new float[size]
A_exp A_NewFloatArrExp(A_pos pos, A_exp size) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_newFloatArrExp;
  node->size = size;
  return node;
}

// The expression new C()
A_exp A_NewObjExp(A_pos pos, char *name) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_newObjExp;
  node->className = name;
  return node;
}

// The expression !e
A_exp A_NotExp(A_pos pos, A_exp e) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_notExp;
  node->exp = e;
  return node;
}

// The expression -e
A_exp A_MinusExp(A_pos pos, A_exp e) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_minusExp;
  node->exp = e;
  return node;
}

// The expression ({ stms } exp)
A_exp A_EscExp(A_pos pos, A_stmList ns, A_exp exp) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_escExp;
  node->stmList = ns;
  node->exp = exp;
  return node;
}

// The expression getnum()
A_exp A_Getnum(A_pos pos) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_getnum;
  return node;
}

// The expression getch()
A_exp A_Getch(A_pos pos) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_getch;
  return node;
}

// The expression getarray(e)
A_exp A_Getarray(A_pos pos, A_exp e) {
  A_exp node = U_new<A_exp_>();
  node->pos = pos;
  node->kind = A_getarray;
  node->exp = e;
  return node;
}
