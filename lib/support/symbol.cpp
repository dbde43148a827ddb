// Interned symbols and scoped symbol tables.
//
// Symbols are chained through `next` in 109 buckets by their name's hash; a
// hash map from the name's text finds a symbol in constant time.
#include "support/symbol.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/util.h"

namespace {

constexpr unsigned kBuckets = 109;

struct InternTable {
  S_symbol buckets[kBuckets] = {};
  // Keyed by a private copy of each name, so a caller's buffer is only ever
  // referenced by the symbol itself.
  std::unordered_map<std::string_view, S_symbol> byName;
};

// The process-wide intern table, made on first use.
InternTable &internTable() {
  static InternTable *table = new InternTable();
  return *table;
}

// The bucket of a name: h = h * 65599 + c over its signed characters.
unsigned bucketOf(const char *name) {
  uint32_t h = 0;
  for (const char *s = name; *s; s++)
    h = h * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)));
  return h % kBuckets;
}

// The private scope mark; never interned.
S_symbol_ marksym = {const_cast<char *>("<mark>"), nullptr};

}  // namespace

// The interned symbol for name; a new symbol keeps the given pointer, so a
// name given during a function's work must come from the lasting pool.
S_symbol S_Symbol(const char *name) {
  InternTable &table = internTable();
  auto found = table.byName.find(std::string_view(name));
  if (found != table.byName.end()) return found->second;
  unsigned index = bucketOf(name);
  S_symbol sym = U_lastingNew<S_symbol_>();
  sym->name = const_cast<char *>(name);
  sym->next = table.buckets[index];
  table.buckets[index] = sym;
  table.byName.emplace(std::string_view(U_lastingString(name)), sym);
  return sym;
}

// The symbol already interned under name, or null.
S_symbol S_find(const char *name) {
  InternTable &table = internTable();
  auto found = table.byName.find(std::string_view(name));
  return found == table.byName.end() ? nullptr : found->second;
}

// The symbol's name.
char *S_name(S_symbol sym) { return sym->name; }

// The symbol named a's name, "$", b's name (a fresh string).
S_symbol S_link(S_symbol a, S_symbol b) {
  std::string text = std::string(a->name) + "$" + b->name;
  return S_Symbol(U_lastingString(text.c_str()));
}

// A new empty symbol table.
S_table S_empty(void) { return TAB_empty(); }

// Binds sym to value.
void S_enter(S_table t, S_symbol sym, void *value) { TAB_enter(t, sym, value); }

// The most recent binding of sym, or null.
void *S_look(S_table t, S_symbol sym) { return TAB_look(t, sym); }

// Opens a scope by entering the scope mark with a null value.
void S_beginScope(S_table t) { S_enter(t, &marksym, nullptr); }

// Pops bindings until the scope mark has been popped (or the table is empty).
void S_endScope(S_table t) {
  void *key;
  do {
    if (TAB_top(t) == nullptr) return;
    key = TAB_pop(t);
  } while (key != &marksym);
}

namespace {
// The callback of the S_dump in progress.
void (*currentShow)(S_symbol sym, void *binding) = nullptr;

// Passes one binding of TAB_dump on to the symbol callback.
void showSymbolBinding(void *key, void *value) { currentShow(static_cast<S_symbol>(key), value); }
}  // namespace

// Visits every binding, most recent first.
void S_dump(S_table t, void (*show)(S_symbol sym, void *binding)) {
  auto saved = currentShow;
  currentShow = show;
  TAB_dump(t, showSymbolBinding);
  currentShow = saved;
}

// The most recent binder of sym, or null.
TAB_binder S_getBinder(S_table t, S_symbol sym) { return TAB_getBinder(t, sym); }
