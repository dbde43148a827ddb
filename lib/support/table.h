// Hash tables keyed by pointer identity, with binding-order walks.
#pragma once

typedef struct TAB_binder_ *TAB_binder;
struct TAB_binder_ {
  void *key;
  void *value;
  TAB_binder next;    // the older binder in the same bucket
  void *prevtop;      // the table's top when this binding was made
};

typedef struct TAB_table_ *TAB_table;
// The table itself is opaque; only its top (the key of the most recent
// binding, null when empty) is read by callers, through TAB_top.

// A new empty table.
TAB_table TAB_empty(void);
// Adds a binding of key to value that shadows earlier bindings of key.
void TAB_enter(TAB_table t, void *key, void *value);
// The value of the most recent binding of key, or null.
void *TAB_look(TAB_table t, void *key);
// Removes the most recent binding of the table and returns its key.
void *TAB_pop(TAB_table t);
// Calls show for every binding, most recent first; the table is unchanged.
void TAB_dump(TAB_table t, void (*show)(void *key, void *value));
// The most recent binder of key, or null.
TAB_binder TAB_getBinder(TAB_table t, void *key);
// The key of the table's most recent binding (null when empty).
void *TAB_top(TAB_table t);
