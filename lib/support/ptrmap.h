// Hash maps and sets keyed by pointers, for the per-function tables of the
// dataflow passes. Keys and values sit in two flat arrays probed linearly, so
// entering a key costs no allocation of its own, and clearing keeps the room
// for the next function. A null key is kept apart from the slots (a null
// slot is a free one). Nothing is ever removed, and the order of the entries is not
// observable: callers that need an order keep it beside the map.
#ifndef SUPPORT_PTRMAP_H
#define SUPPORT_PTRMAP_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class K, class V>
class U_PtrMap {
 public:
  // The value of k, or null when k is absent.
  V *find(K k) {
    if (k == nullptr) return hasNull_ ? &nullValue_ : nullptr;
    if (count_ == 0) return nullptr;
    size_t i = slotOf(k);
    return keys_[i] == k ? &values_[i] : nullptr;
  }
  const V *find(K k) const { return const_cast<U_PtrMap *>(this)->find(k); }

  // The value of k, entered as v when k is absent; second tells whether it
  // was entered now.
  std::pair<V *, bool> emplace(K k, V v) {
    if (k == nullptr) {
      if (hasNull_) return {&nullValue_, false};
      hasNull_ = true;
      nullValue_ = std::move(v);
      return {&nullValue_, true};
    }
    if ((count_ + 1) * 2 > keys_.size()) grow();
    size_t i = slotOf(k);
    if (keys_[i] == k) return {&values_[i], false};
    keys_[i] = k;
    values_[i] = std::move(v);
    count_++;
    return {&values_[i], true};
  }

  // The value of k, entered as V() when k is absent.
  V &operator[](K k) { return *emplace(k, V()).first; }

  size_t size() const { return count_ + (hasNull_ ? 1 : 0); }

  // Makes room for n keys at once, so that entering them grows nothing.
  void reserve(size_t n) {
    size_t slots = keys_.empty() ? 16 : keys_.size();
    while ((n + 1) * 2 > slots) slots *= 2;
    if (slots > keys_.size()) grow(slots);
  }

  // Forgets every entry. The room is kept unless it is far larger than the
  // entries need, so clearing costs no more than entering them did.
  void clear() {
    if (hasNull_) {
      hasNull_ = false;
      nullValue_ = V();
    }
    if (count_ == 0) return;
    if (keys_.size() > 64 && keys_.size() > 8 * count_) {
      std::vector<K>().swap(keys_);
      std::vector<V>().swap(values_);
      count_ = 0;
      return;
    }
    for (size_t i = 0; i < keys_.size(); i++)
      if (keys_[i] != nullptr) {
        keys_[i] = nullptr;
        values_[i] = V();
      }
    count_ = 0;
  }

 private:
  // The slot that holds k, or the free slot where it would go.
  size_t slotOf(K k) const {
    size_t mask = keys_.size() - 1;
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(k)) * 0x9E3779B97F4A7C15ull;
    size_t i = static_cast<size_t>(h >> 32) & mask;
    while (keys_[i] != nullptr && keys_[i] != k) i = (i + 1) & mask;
    return i;
  }

  // Doubles the room (16 slots at first), or makes it the given number of
  // slots (a power of two), and enters every key again.
  void grow(size_t slots = 0) {
    if (slots == 0) slots = keys_.empty() ? 16 : keys_.size() * 2;
    std::vector<K> oldKeys(slots, nullptr);
    std::vector<V> oldValues(oldKeys.size());
    oldKeys.swap(keys_);
    oldValues.swap(values_);
    for (size_t i = 0; i < oldKeys.size(); i++)
      if (oldKeys[i] != nullptr) {
        size_t j = slotOf(oldKeys[i]);
        keys_[j] = oldKeys[i];
        values_[j] = std::move(oldValues[i]);
      }
  }

  std::vector<K> keys_;
  std::vector<V> values_;
  size_t count_ = 0;
  bool hasNull_ = false;
  V nullValue_{};
};

// A set of pointers: a map whose values say nothing.
template <class K>
class U_PtrSet {
 public:
  // Enters k; true when it was not there yet.
  bool insert(K k) { return map_.emplace(k, 0).second; }
  bool contains(K k) const { return map_.find(k) != nullptr; }
  size_t size() const { return map_.size(); }
  void clear() { map_.clear(); }

 private:
  U_PtrMap<K, char> map_;
};

#endif
