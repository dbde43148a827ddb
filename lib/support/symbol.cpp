// Interned symbols and scoped symbol tables.
//
// Symbols are chained through `next` in 109 buckets by their name's hash; an
// open-addressing table over the name's text finds a symbol in constant time.
#include "support/symbol.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/util.h"

namespace {

constexpr unsigned kBuckets = 109;

// Symbols by the text of their names: linear probing over a power-of-two
// array of (hash, key, symbol) slots, each key a private copy of the name,
// so a caller's buffer is only ever referenced by the symbol itself.
class NameTable {
 public:
  // The symbol of the name of length len, or null.
  S_symbol find(const char *name, size_t len, uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot &s = slots_[i];
      if (s.symbol == nullptr) return nullptr;
      if (s.hash == hash && s.len == len && memcmp(s.key, name, len) == 0) return s.symbol;
    }
  }
  // Enters a name that is not in the table yet.
  void add(const char *key, size_t len, uint64_t hash, S_symbol symbol) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t i = hash & mask_;
    while (slots_[i].symbol != nullptr) i = (i + 1) & mask_;
    slots_[i] = Slot{hash, key, len, symbol};
    count_++;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    const char *key = nullptr;
    size_t len = 0;
    S_symbol symbol = nullptr;
  };
  // Doubles the array and puts every entry back.
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot &s : old) {
      if (s.symbol == nullptr) continue;
      size_t i = s.hash & mask_;
      while (slots_[i].symbol != nullptr) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace

struct S_symbols {
  S_symbol buckets[kBuckets] = {};
  NameTable byName;
};

namespace {

// The hash of a name's bytes (FNV-1a, then mixed).
uint64_t hashOf(const char *name, size_t len) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < len; i++) h = (h ^ static_cast<unsigned char>(name[i])) * 1099511628211ull;
  return h ^ (h >> 29);
}

// This thread's intern table, made on first use (a worker thread interns
// the labels of the functions it converts in a table of its own).
thread_local S_symbols *threadTable = nullptr;
// The symbols this thread finds first, or null.
thread_local const S_symbols *firstTable = nullptr;
S_symbols &internTable() {
  if (threadTable == nullptr) threadTable = new S_symbols();
  return *threadTable;
}

// The symbol of a name among the symbols this thread finds first, then
// among its own table's; null when neither has it.
S_symbol findInterned(const S_symbols &own, const char *name, size_t len, uint64_t hash) {
  if (firstTable != nullptr)
    if (S_symbol found = firstTable->byName.find(name, len, hash)) return found;
  return own.byName.find(name, len, hash);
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
  S_symbols &table = internTable();
  size_t len = strlen(name);
  uint64_t hash = hashOf(name, len);
  if (S_symbol found = findInterned(table, name, len, hash)) return found;
  unsigned index = bucketOf(name);
  S_symbol sym = U_lastingNew<S_symbol_>();
  sym->name = const_cast<char *>(name);
  sym->next = table.buckets[index];
  table.buckets[index] = sym;
  table.byName.add(U_lastingString(name), len, hash, sym);
  return sym;
}

// Forgets every symbol of this thread.
void S_resetAll(void) {
  delete threadTable;
  threadTable = nullptr;
}

// The symbol already interned under name, or null.
S_symbol S_find(const char *name) {
  size_t len = strlen(name);
  return findInterned(internTable(), name, len, hashOf(name, len));
}

// This thread's symbols.
S_symbols *S_threadSymbols(void) { return &internTable(); }

// Finds names among symbols first.
void S_findFirstIn(S_symbols *symbols) { firstTable = symbols; }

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
thread_local void (*currentShow)(S_symbol sym, void *binding) = nullptr;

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
