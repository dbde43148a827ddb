// Interned symbols and scoped symbol tables.
#pragma once

#include "support/table.h"

typedef struct S_symbol_ *S_symbol;
struct S_symbol_ {
  char *name;
  S_symbol next;
};

// The interned symbol for name; the string is referenced, not copied.
S_symbol S_Symbol(const char *name);
// The symbol already interned under name, or null (interns nothing).
S_symbol S_find(const char *name);
// Forgets every symbol interned on this thread: a worker that converts one
// function after another starts each with no symbols (their records and
// names, in the lasting pool, go with it).
void S_resetAll(void);
// The symbols interned on one thread.
struct S_symbols;
// This thread's symbols.
S_symbols *S_threadSymbols(void);
// From now on (null: no longer), this thread finds a name among symbols
// first and interns only the names not there, in a table of its own, so
// that a worker sees the symbols of the thread whose tables it reads.
// symbols' thread must intern nothing meanwhile. S_resetAll keeps this.
void S_findFirstIn(S_symbols *symbols);
// The symbol's name.
char *S_name(S_symbol sym);
// The symbol named "a$b" (a fresh string).
S_symbol S_link(S_symbol a, S_symbol b);

typedef struct TAB_table_ *S_table;

// A new empty symbol table.
S_table S_empty(void);
// Binds sym to value, shadowing earlier bindings.
void S_enter(S_table t, S_symbol sym, void *value);
// The most recent binding of sym, or null.
void *S_look(S_table t, S_symbol sym);
// Opens a scope (enters the private scope mark).
void S_beginScope(S_table t);
// Pops bindings up to and including the latest scope mark.
void S_endScope(S_table t);
// Visits every binding, most recent first.
void S_dump(S_table t, void (*show)(S_symbol sym, void *binding));
// The most recent binder of sym, or null.
TAB_binder S_getBinder(S_table t, S_symbol sym);
