// Hash tables keyed by pointer identity, with binding-order walks.
//
// Every key has its own chain: the table maps a key to its most recent
// binder, and a binder's `next` is the older binder of the same key. Lookups
// therefore cost one hash of the pointer however many keys the table holds,
// and the binding order is kept by `top` and each binder's `prevtop`.
#include "support/table.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/util.h"

namespace {

// A map from a key pointer to its most recent binder: open addressing with
// linear probing over a power-of-two array, a null key marking a free slot.
// Removal shifts the following entries back, so no tombstones pile up.
class HeadMap {
 public:
  // The binder slot of key, or null when key has none.
  TAB_binder *find(void *key) {
    if (count_ == 0) return nullptr;
    for (size_t i = slotOf(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == key) return &slots_[i].head;
      if (slots_[i].key == nullptr) return nullptr;
    }
  }
  // The binder slot of key, made (holding null) when key has none.
  TAB_binder &at(void *key) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    size_t i = slotOf(key);
    for (; slots_[i].key != nullptr; i = (i + 1) & mask_)
      if (slots_[i].key == key) return slots_[i].head;
    slots_[i].key = key;
    slots_[i].head = nullptr;
    count_++;
    return slots_[i].head;
  }
  // Removes key's slot, which must exist.
  void erase(void *key) {
    size_t i = slotOf(key);
    while (slots_[i].key != key) i = (i + 1) & mask_;
    // Moves back every entry of the run after i that may live at i.
    for (size_t j = (i + 1) & mask_; slots_[j].key != nullptr; j = (j + 1) & mask_) {
      size_t home = slotOf(slots_[j].key);
      bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (between) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot{};
    count_--;
  }

 private:
  struct Slot {
    void *key = nullptr;
    TAB_binder head = nullptr;
  };
  // The home slot of a key: its address bits, mixed.
  size_t slotOf(void *key) const {
    uint64_t h = reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & mask_;
  }
  // Doubles the array and puts every entry back.
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot &s : old) {
      if (s.key == nullptr) continue;
      size_t i = slotOf(s.key);
      while (slots_[i].key != nullptr) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace

struct TAB_table_ {
  HeadMap heads;  // key -> most recent binder
  void *top = nullptr;
};

// A new empty table.
TAB_table TAB_empty(void) { return new TAB_table_(); }

// Adds a binder for key in front of the key's chain and makes key the top.
void TAB_enter(TAB_table t, void *key, void *value) {
  TAB_binder &head = t->heads.at(key);
  TAB_binder b = U_lastingNew<TAB_binder_>();  // a table may outlive the work that fills it
  b->key = key;
  b->value = value;
  b->next = head;
  b->prevtop = t->top;
  head = b;
  t->top = key;
}

// The most recent binder of key, or null.
TAB_binder TAB_getBinder(TAB_table t, void *key) {
  TAB_binder *head = t->heads.find(key);
  return head ? *head : nullptr;
}

// The value of the most recent binding of key, or null.
void *TAB_look(TAB_table t, void *key) {
  TAB_binder b = TAB_getBinder(t, key);
  return b ? b->value : nullptr;
}

// Unlinks the table's most recent binder and returns it (null when empty).
static TAB_binder unlinkTop(TAB_table t) {
  if (t->top == nullptr) return nullptr;
  TAB_binder *head = t->heads.find(t->top);
  if (head == nullptr || *head == nullptr) return nullptr;
  TAB_binder b = *head;
  if (b->next)
    *head = b->next;
  else
    t->heads.erase(t->top);
  t->top = b->prevtop;
  return b;
}

// Links b back as the most recent binder of its key and of the table.
static void relink(TAB_table t, TAB_binder b) {
  t->heads.at(b->key) = b;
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
