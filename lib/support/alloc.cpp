// The program's operator new and delete: small blocks of the standard
// containers (list and map nodes, short vectors and strings, made and
// dropped by the thousand per function) come from free lists of a few sizes
// instead of the system allocator. See alloc.h.
#include "support/alloc.h"

#include <cstdlib>
#include <new>

#ifndef BREM_PLAIN_MALLOC

namespace {

// Every block has a 16-byte head before it (so the block keeps the
// alignment the system allocator gives): the size class it came from, or 0
// for a block of the system allocator.
constexpr size_t kHead = 16;
constexpr size_t kStep = 16;
constexpr size_t kClasses = 16;  // blocks of 16, 32, ..., 256 bytes
constexpr size_t kSlab = size_t(64) << 10;

// A free block, linked to the next free one of its class.
struct FreeBlock {
  FreeBlock *next;
};

// The free lists and the rest of the current slab of one thread. A block
// freed by another thread joins that thread's lists.
struct ThreadCache {
  FreeBlock *free[kClasses + 1] = {};
  char *slab = nullptr;
  size_t left = 0;
};
thread_local ThreadCache cache;

// The block's head.
size_t &classOf(void *block) { return *reinterpret_cast<size_t *>(static_cast<char *>(block) - kHead); }

// A block of at least size bytes; null when the system has no memory left.
void *allocate(size_t size) {
  size_t c = size == 0 ? 1 : (size + kStep - 1) / kStep;
  if (c > kClasses) {
    char *p = static_cast<char *>(malloc(size + kHead));
    if (p == nullptr) return nullptr;
    p += kHead;
    classOf(p) = 0;
    return p;
  }
  ThreadCache &t = cache;
  if (FreeBlock *b = t.free[c]) {
    t.free[c] = b->next;
    return b;
  }
  size_t bytes = kHead + c * kStep;
  if (bytes > t.left) {
    // The rest of the old slab is left unused; slabs are never given back,
    // their blocks are used again.
    t.slab = static_cast<char *>(malloc(kSlab));
    if (t.slab == nullptr) {
      t.left = 0;
      return nullptr;
    }
    t.left = kSlab;
  }
  char *p = t.slab + kHead;
  t.slab += bytes;
  t.left -= bytes;
  classOf(p) = c;
  return p;
}

// Gives a block back.
void release(void *p) {
  if (p == nullptr) return;
  size_t c = classOf(p);
  if (c == 0) {
    free(static_cast<char *>(p) - kHead);
    return;
  }
  FreeBlock *b = static_cast<FreeBlock *>(p);
  ThreadCache &t = cache;
  b->next = t.free[c];
  t.free[c] = b;
}

// A block for operator new: throws bad_alloc when none can be had.
void *allocateOrThrow(size_t size) {
  void *p = allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void *operator new(size_t size) { return allocateOrThrow(size); }
void *operator new[](size_t size) { return allocateOrThrow(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, size_t) noexcept { release(p); }
void operator delete[](void *p, size_t) noexcept { release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }

#endif

// Whether operator new takes small blocks from the free lists.
bool U_smallBlocks() {
#ifdef BREM_PLAIN_MALLOC
  return false;
#else
  return true;
#endif
}
