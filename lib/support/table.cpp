// Hash tables keyed by pointer identity, with binding-order walks.
//
// Every key has its own chain: the table maps a key to its most recent
// binder, and a binder's `next` is the older binder of the same key. Lookups
// therefore cost one hash of the pointer however many keys the table holds,
// and the binding order is kept by `top` and each binder's `prevtop`.
#include "support/table.h"

#include <unordered_map>
#include <vector>

#include "support/util.h"

struct TAB_table_ {
  std::unordered_map<void *, TAB_binder> heads;  // key -> most recent binder
  void *top = nullptr;
};

// A new empty table.
TAB_table TAB_empty(void) { return new TAB_table_(); }

// Adds a binder for key in front of the key's chain and makes key the top.
void TAB_enter(TAB_table t, void *key, void *value) {
  TAB_binder &head = t->heads[key];
  TAB_binder b = U_new<TAB_binder_>();
  b->key = key;
  b->value = value;
  b->next = head;
  b->prevtop = t->top;
  head = b;
  t->top = key;
}

// The most recent binder of key, or null.
TAB_binder TAB_getBinder(TAB_table t, void *key) {
  auto it = t->heads.find(key);
  return it == t->heads.end() ? nullptr : it->second;
}

// The value of the most recent binding of key, or null.
void *TAB_look(TAB_table t, void *key) {
  TAB_binder b = TAB_getBinder(t, key);
  return b ? b->value : nullptr;
}

// Unlinks the table's most recent binder and returns it (null when empty).
static TAB_binder unlinkTop(TAB_table t) {
  if (t->top == nullptr) return nullptr;
  auto it = t->heads.find(t->top);
  if (it == t->heads.end() || it->second == nullptr) return nullptr;
  TAB_binder b = it->second;
  if (b->next)
    it->second = b->next;
  else
    t->heads.erase(it);
  t->top = b->prevtop;
  return b;
}

// Links b back as the most recent binder of its key and of the table.
static void relink(TAB_table t, TAB_binder b) {
  t->heads[b->key] = b;
  t->top = b->key;
}

// Removes the most recent binding and returns its key (null when empty).
void *TAB_pop(TAB_table t) {
  TAB_binder b = unlinkTop(t);
  return b ? b->key : nullptr;
}

// Shows every binding, most recent first; while a binding is shown, it and
// every later one are hidden from lookups. The table is unchanged afterwards.
void TAB_dump(TAB_table t, void (*show)(void *key, void *value)) {
  std::vector<TAB_binder> hidden;
  while (TAB_binder b = unlinkTop(t)) {
    hidden.push_back(b);
    show(b->key, b->value);
  }
  for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) relink(t, *it);
}

// The key of the most recent binding, or null.
void *TAB_top(TAB_table t) { return t->top; }
