// A small XML loader and writer: elements, attributes, text, comments and one
// declaration; no entity decoding.
//
// The loader scans the file once with an explicit stack of open elements, so
// nesting depth costs no call stack. It treats the first NUL byte as the end
// of the input and never looks past it. Input that ends inside a tag, an end
// tag, a quoted value or a comment ends the load there: whatever was read so
// far stays in the tree (a start tag cut short keeps its name and complete
// attributes; an end tag cut short closes nothing) and the load returns true,
// just as it does for elements still open at the end of the file. Markup
// starting with "<!" or "<?" that is neither a comment nor the declaration is
// skipped up to its ">" and contributes nothing.
//
// Memory of a loaded tree. The file is read with one read into a region of
// its own, which the document keeps: every tag, text, key and value is a
// slice of it, ended in place by overwriting the byte after it (a "<", a
// quote, a space, a "=", a ">" or a "/" that the scanner has passed). Node
// records and item arrays are handed out from larger regions; an element's
// child pointers are gathered on a scratch stack while it is open and copied
// into one array of exactly their number when it closes. The nodes of the
// first levels (the root, the top-level elements and their children) are
// kept apart from the rest after the first region: their child arrays are
// malloc'd with the capacity that growing one item at a time gives, so that
// a caller that releases the subtree of such an element may free them, and
// their records, which such a caller keeps, leave the regions of the deep
// nodes free to go. Every region lies on whole chunks that a process-wide
// table knows, so the release operations tell loader memory from malloc'd
// memory by its address: strings in a loaded file are never passed to free,
// a region goes back to the system once every record and array in it is
// released, and the file's copy once every region of its document is.
//
// XMLDocument_loadComplete first runs the same scanner with a sink that only
// keeps the names of the open elements (a run of equal nested names is one
// entry with a count), and builds the tree only when that scan does not end
// inside an element.
#include "xml/lxml.h"
#include "support/util.h"
#include "xml/xmlscan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace xmlscan;

namespace {

// Ends the program when the system allocator fails.
[[noreturn]] void outOfMemory() {
  fputs("\nRan out of memory!\n", U_stderr());
  U_exit(1);
}

// malloc that never returns null.
void *xmalloc(size_t size) {
  void *p = malloc(size == 0 ? 1 : size);
  if (p == nullptr) outOfMemory();
  return p;
}

// A malloc'd, NUL-terminated copy of n characters at s.
char *dupSlice(const char *s, size_t n) {
  char *p = static_cast<char *>(xmalloc(n + 1));
  memcpy(p, s, n);
  p[n] = '\0';
  return p;
}

// Makes room for one more item: doubles capacity while count is not below it.
void growArray(void **items, int32_t *capacity, int32_t count, size_t itemSize) {
  if (*capacity < 1) *capacity = 1;
  bool grew = false;
  while (count >= *capacity) {
    if (*capacity > INT32_MAX / 2) outOfMemory();
    *capacity *= 2;
    grew = true;
  }
  if (grew || *items == nullptr) {
    void *p = realloc(*items, static_cast<size_t>(*capacity) * itemSize);
    if (p == nullptr) outOfMemory();
    *items = p;
  }
}

// The most items a list can hold: its capacity doubles from 1 and stays a
// signed 32-bit count.
constexpr size_t kMostItems = size_t{1} << 30;

// The capacity a list reaches when count items are appended one at a time.
int32_t grownCapacity(size_t count) {
  int32_t capacity = 1;
  while (static_cast<size_t>(capacity) < count) {
    if (capacity > INT32_MAX / 2) outOfMemory();
    capacity *= 2;
  }
  return capacity;
}

// Loader memory is mapped in regions of whole chunks, each chunk aligned to
// its size, so that the chunk of any address is found by masking.
constexpr size_t kChunkBits = 16;
constexpr size_t kChunk = size_t{1} << kChunkBits;

struct Arena;

// One mapped region: a header, then records, arrays or a file's bytes.
struct Region {
  Arena *arena;  // null for a file's copy
  size_t bytes;  // mapped, header included
  size_t used;   // handed out so far, header included
  size_t live;   // records and arrays handed out and not yet released
};

constexpr size_t kRegionHeader = (sizeof(Region) + 15) & ~size_t{15};

// The memory of one loaded document: the file's copy and the regions of its
// records and arrays. The shallow nodes and the rest share the first region,
// so that a small document maps two regions only; later regions hold one
// kind or the other.
struct Arena {
  Region *file = nullptr;
  size_t regions = 0;         // record regions not yet given back
  Region *shallow = nullptr;  // where the next shallow record goes
  Region *deep = nullptr;     // where the next deep record or array goes
};

// The chunks of every region the loader holds: an open-addressing table from
// chunk number to region, with linear probing.
class ChunkTable {
 public:
  // The region that holds address p, or null for memory that is not the
  // loader's.
  Region *find(const void *p) const {
    uintptr_t chunk = reinterpret_cast<uintptr_t>(p) >> kChunkBits;
    if (count_ == 0) return nullptr;
    for (size_t i = slotOf(chunk);; i = (i + 1) & mask_) {
      if (slots_[i].chunk == chunk) return slots_[i].region;
      if (slots_[i].chunk == 0) return nullptr;
    }
  }

  // Records that every chunk of region r belongs to it.
  void add(Region *r) {
    uintptr_t first = reinterpret_cast<uintptr_t>(r) >> kChunkBits;
    for (uintptr_t c = first; c < first + r->bytes / kChunk; c++) {
      if ((count_ + 1) * 2 > slots_.size()) grow();
      size_t i = slotOf(c);
      while (slots_[i].chunk != 0) i = (i + 1) & mask_;
      slots_[i] = Slot{c, r};
      count_++;
    }
  }

  // Forgets the chunks of region r.
  void remove(Region *r) {
    uintptr_t first = reinterpret_cast<uintptr_t>(r) >> kChunkBits;
    for (uintptr_t c = first; c < first + r->bytes / kChunk; c++) erase(c);
  }

 private:
  struct Slot {
    uintptr_t chunk;  // 0: empty (the first chunk of memory is never mapped)
    Region *region;
  };

  // The home slot of a chunk number (the top bits of a multiplicative hash).
  size_t slotOf(uintptr_t chunk) const {
    return static_cast<size_t>((chunk * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  // Doubles the table and puts every entry back.
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, nullptr});
    mask_ = slots_.size() - 1;
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(slots_.size()));
    for (const Slot &s : old) {
      if (s.chunk == 0) continue;
      size_t i = slotOf(s.chunk);
      while (slots_[i].chunk != 0) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  // Removes one chunk, moving later entries of its probe run back so that
  // no lookup stops early.
  void erase(uintptr_t chunk) {
    size_t i = slotOf(chunk);
    while (slots_[i].chunk != chunk) i = (i + 1) & mask_;
    slots_[i] = Slot{0, nullptr};
    count_--;
    for (size_t j = (i + 1) & mask_; slots_[j].chunk != 0; j = (j + 1) & mask_) {
      size_t home = slotOf(slots_[j].chunk);
      // Entry j may move into the hole at i unless its home lies in (i, j].
      bool homeBetween = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (homeBetween) continue;
      slots_[i] = slots_[j];
      slots_[j] = Slot{0, nullptr};
      i = j;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 64;
  size_t count_ = 0;
};

// The one table of the thread (never destroyed, so that nodes may be
// released while the process exits).
ChunkTable &chunks() {
  static thread_local ChunkTable *table = new ChunkTable;
  return *table;
}

// The first byte after a region's header.
char *payloadOf(Region *r) { return reinterpret_cast<char *>(r) + kRegionHeader; }

// Regions given back and kept for the next document, up to kSpareBytes in
// all: a program that loads one small tree after another (one per function)
// then maps, faults in and unmaps nothing per tree.
constexpr size_t kSpareBytes = size_t{4} << 20;
struct Spares {
  std::vector<Region *> regions;
  size_t bytes = 0;
};
Spares &spares() {
  static thread_local Spares *s = new Spares;
  return *s;
}

// A kept region of at least bytes bytes (and at most twice as many), taken
// out of the spares; or null. The newest fitting one is taken.
Region *takeSpare(size_t bytes) {
  std::vector<Region *> &kept = spares().regions;
  for (size_t i = kept.size(); i-- > 0;) {
    if (kept[i]->bytes < bytes || kept[i]->bytes > 2 * bytes) continue;
    Region *r = kept[i];
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
    spares().bytes -= r->bytes;
    return r;
  }
  return nullptr;
}

// Maps a region of at least payload bytes after its header, on whole chunks.
Region *mapRegion(Arena *arena, size_t payload) {
  size_t bytes = (kRegionHeader + payload + kChunk - 1) & ~(kChunk - 1);
  if (Region *r = takeSpare(bytes)) {
    // Zeroed like a fresh mapping: the scanner relies on zero bytes after a
    // file's copy.
    memset(payloadOf(r), 0, r->bytes - kRegionHeader);
    *r = Region{arena, r->bytes, kRegionHeader, 0};
    chunks().add(r);
    return r;
  }
  // Map one chunk more than needed and cut the ends off, so that the region
  // starts on a chunk boundary.
  void *raw = mmap(nullptr, bytes + kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) outOfMemory();
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t aligned = (start + kChunk - 1) & ~(kChunk - 1);
  if (aligned > start) munmap(raw, aligned - start);
  uintptr_t end = start + bytes + kChunk;
  if (end > aligned + bytes) munmap(reinterpret_cast<void *>(aligned + bytes), end - (aligned + bytes));
  // Fault the whole region in with one call rather than page by page (the
  // kernel may not know the request; the pages then come on first use).
  madvise(reinterpret_cast<void *>(aligned), bytes, MADV_POPULATE_WRITE);
  Region *r = reinterpret_cast<Region *>(aligned);
  *r = Region{arena, bytes, kRegionHeader, 0};
  chunks().add(r);
  return r;
}

// Gives a region back: kept as the newest spare, the oldest spares unmapped
// while they hold more than kSpareBytes; a region larger than that is
// unmapped at once.
void unmapRegion(Region *r) {
  chunks().remove(r);
  if (r->bytes > kSpareBytes) {
    munmap(r, r->bytes);
    return;
  }
  Spares &kept = spares();
  kept.regions.push_back(r);
  kept.bytes += r->bytes;
  size_t oldest = 0;
  while (kept.bytes > kSpareBytes) {
    Region *old = kept.regions[oldest++];
    kept.bytes -= old->bytes;
    munmap(old, old->bytes);
  }
  kept.regions.erase(kept.regions.begin(), kept.regions.begin() + static_cast<std::ptrdiff_t>(oldest));
}


// Makes cursor a new region with room for size bytes, about twice as large as
// the last one (up to limit).
[[gnu::noinline]] void nextRegion(Arena *arena, Region *&cursor, size_t size, size_t limit) {
  size_t next = cursor == nullptr ? kChunk : std::min(cursor->bytes * 2, limit);
  cursor = mapRegion(arena, std::max(next - kRegionHeader, size));
  arena->regions++;
}

// Hands out size bytes (8-aligned) from the arena's region at cursor, moving
// to a new region when it is full.
inline void *arenaAlloc(Arena *arena, Region *&cursor, size_t size, size_t limit) {
  size = (size + 7) & ~size_t{7};
  if (cursor == nullptr || cursor->used + size > cursor->bytes) nextRegion(arena, cursor, size, limit);
  void *p = reinterpret_cast<char *>(cursor) + cursor->used;
  cursor->used += size;
  cursor->live++;
  return p;
}

// Takes back one record or array of a region; the last one gives the region
// back, and the last region of a document its file's copy too.
void releaseItem(Region *r) {
  if (r->arena == nullptr || --r->live > 0) return;  // a file's copy holds no items
  Arena *arena = r->arena;
  if (arena->shallow == r) arena->shallow = nullptr;
  if (arena->deep == r) arena->deep = nullptr;
  unmapRegion(r);
  if (--arena->regions > 0) return;
  if (arena->file != nullptr) unmapRegion(arena->file);
  delete arena;
}

// Frees memory from malloc; loader memory goes back to its region instead.
void releaseMemory(void *p) {
  if (p == nullptr) return;
  if (Region *r = chunks().find(p))
    releaseItem(r);
  else
    free(p);
}

// Frees a string unless it is null or a slice of a loaded file.
void releaseString(char *p) {
  if (p != nullptr && chunks().find(p) == nullptr) free(p);
}

// Before a list grows: an array of a loaded document is moved to malloc'd
// memory (with the same count and capacity), which realloc can grow.
void moveOutOfArena(void **items, int32_t count, size_t itemSize) {
  if (*items == nullptr) return;
  Region *r = chunks().find(*items);
  if (r == nullptr) return;
  void *copy = xmalloc(static_cast<size_t>(count) * itemSize);
  memcpy(copy, *items, static_cast<size_t>(count) * itemSize);
  *items = copy;
  releaseItem(r);
}

}  // namespace

// Prepares an empty node list with room for one item.
void XMLNodeList_init(XMLNodeList *list) {
  list->capacity = 1;
  list->count = 0;
  list->items = static_cast<XMLNode **>(xmalloc(sizeof(XMLNode *)));
}

// Appends node to list.
void XMLNodeList_add(XMLNodeList *list, XMLNode *node) {
  void *items = list->items;
  if (list->count >= list->capacity) moveOutOfArena(&items, list->count, sizeof(XMLNode *));
  growArray(&items, &list->capacity, list->count, sizeof(XMLNode *));
  list->items = static_cast<XMLNode **>(items);
  list->items[list->count++] = node;
}

// The item at index, or null when index is out of range.
XMLNode *XMLNodeList_at(XMLNodeList *list, int index) {
  if (list == nullptr || index < 0 || index >= list->count) return nullptr;
  return list->items[index];
}

// Releases the list record (and its item array); the nodes stay.
void XMLNodeList_free(XMLNodeList *list) {
  if (list == nullptr) return;
  free(list->items);
  free(list);
}

// Prepares an empty attribute list with room for one item.
void XMLAttributeList_init(XMLAttributeList *list) {
  list->capacity = 1;
  list->count = 0;
  list->items = static_cast<XMLAttribute *>(xmalloc(sizeof(XMLAttribute)));
}

// Appends a copy of the key/value pair (the strings are shared).
void XMLAttributeList_add(XMLAttributeList *list, XMLAttribute *attr) {
  void *items = list->items;
  if (list->count >= list->capacity) moveOutOfArena(&items, list->count, sizeof(XMLAttribute));
  growArray(&items, &list->capacity, list->count, sizeof(XMLAttribute));
  list->items = static_cast<XMLAttribute *>(items);
  list->items[list->count++] = *attr;
}

// Releases an attribute's key and value.
void XMLAttribute_free(XMLAttribute *attr) {
  releaseString(attr->key);
  releaseString(attr->value);
  attr->key = nullptr;
  attr->value = nullptr;
}

// A new node without tag or text, appended to parent's children if given.
XMLNode *XMLNode_new(XMLNode *parent) {
  XMLNode *node = static_cast<XMLNode *>(xmalloc(sizeof(XMLNode)));
  node->tag = nullptr;
  node->text = nullptr;
  node->parent = parent;
  // Item arrays are made when the first item comes.
  node->attributes = XMLAttributeList{1, 0, nullptr};
  node->children = XMLNodeList{1, 0, nullptr};
  if (parent) XMLNodeList_add(&parent->children, node);
  return node;
}

// Releases the node's strings, its arrays and its record (not its children).
void XMLNode_free(XMLNode *node) {
  if (node == nullptr) return;
  releaseString(node->tag);
  releaseString(node->text);
  for (int32_t i = 0; i < node->attributes.count; i++) XMLAttribute_free(&node->attributes.items[i]);
  releaseMemory(node->attributes.items);
  releaseMemory(node->children.items);
  releaseMemory(node);
}

// The child at index, or null when index is out of range.
XMLNode *XMLNode_child(XMLNode *node, int index) {
  if (node == nullptr) return nullptr;
  return XMLNodeList_at(&node->children, index);
}

// A new list of node's children whose tag equals tag.
XMLNodeList *XMLNode_children(XMLNode *node, const char *tag) {
  XMLNodeList *list = static_cast<XMLNodeList *>(xmalloc(sizeof(XMLNodeList)));
  XMLNodeList_init(list);
  if (node == nullptr || tag == nullptr) return list;
  for (int32_t i = 0; i < node->children.count; i++) {
    XMLNode *child = node->children.items[i];
    if (child->tag && strcmp(child->tag, tag) == 0) XMLNodeList_add(list, child);
  }
  return list;
}

// The first attribute with key, or null.
XMLAttribute *XMLNode_attr(XMLNode *node, const char *key) {
  if (node == nullptr || key == nullptr) return nullptr;
  for (int32_t i = 0; i < node->attributes.count; i++) {
    XMLAttribute *attr = &node->attributes.items[i];
    if (attr->key && strcmp(attr->key, key) == 0) return attr;
  }
  return nullptr;
}

// The value of the first attribute with key, or null.
char *XMLNode_attr_val(XMLNode *node, const char *key) {
  XMLAttribute *attr = XMLNode_attr(node, key);
  return attr ? attr->value : nullptr;
}

// Releases the root node's strings and record.
void XMLDocument_free(XMLDocument *doc) {
  if (doc == nullptr) return;
  XMLNode_free(doc->root);
  doc->root = nullptr;
}

// Whether str ends with suffix.
bool ends_with(const char *str, const char *suffix) {
  if (str == nullptr || suffix == nullptr) return false;
  size_t n = strlen(str), m = strlen(suffix);
  return m <= n && memcmp(str + n - m, suffix, m) == 0;
}

namespace {

// The contents of a file in a region of its own: bytes[len] is the first NUL
// (the one added after the last byte when the file has none), followed by at
// least kSlack more bytes.
struct FileBytes {
  Region *region = nullptr;
  char *bytes = nullptr;
  size_t len = 0;
};

// Reads the whole file at path into one region, with a single read when its
// size is known; false when it cannot be opened or read.
bool readWholeFile(const char *path, FileBytes &out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  size_t wanted = 65536;
  // Two bytes more than the file: one for the NUL, one to see the end.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    wanted = static_cast<size_t>(st.st_size) + 2;
  Region *region = mapRegion(nullptr, wanted + kSlack);
  size_t room = region->bytes - kRegionHeader - kSlack;
  size_t used = 0;
  bool failed = false;
  for (;;) {
    if (used + 1 == room) {  // full: the file is longer than it said
      Region *larger = mapRegion(nullptr, room * 2 + kSlack);
      memcpy(payloadOf(larger), payloadOf(region), used);
      unmapRegion(region);
      region = larger;
      room = region->bytes - kRegionHeader - kSlack;
    }
    ssize_t got = read(fd, payloadOf(region) + used, room - 1 - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failed = got < 0;
      break;
    }
    used += static_cast<size_t>(got);
  }
  close(fd);
  if (failed) {
    unmapRegion(region);
    return false;
  }
  char *buf = payloadOf(region);
  buf[used] = '\0';
  const void *nul = memchr(buf, '\0', used);
  out.region = region;
  out.bytes = buf;
  out.len = nul ? static_cast<size_t>(static_cast<const char *>(nul) - buf) : used;
  return true;
}

// The records of element trees on this thread: one block, reused tree after
// tree, so that a tree costs no mapping and is given back at once.
class ElementRecords {
 public:
  // size bytes (8-aligned) for a record or array of the tree being built.
  void *alloc(size_t size) {
    size = (size + 7) & ~size_t{7};
    if (used_ + size > size_) grow(size);
    void *p = block_ + used_;
    used_ += size;
    return p;
  }

  // The tree is done with: the largest block stays for the next one unless
  // it is very large.
  void reset() {
    for (char *old : older_) free(old);
    older_.clear();
    if (size_ > kKeptBytes) {
      free(block_);
      block_ = nullptr;
      size_ = 0;
    }
    used_ = 0;
  }

  bool inUse = false;  // a tree of this thread lives in the block

 private:
  static constexpr size_t kKeptBytes = size_t{16} << 20;

  // A new block at least twice as large; the old one stays until reset.
  [[gnu::noinline]] void grow(size_t size) {
    if (block_ != nullptr) older_.push_back(block_);
    size_ = std::max({size_ * 2, size, size_t{256} << 10});
    block_ = static_cast<char *>(xmalloc(size_));
    used_ = 0;
  }

  char *block_ = nullptr;
  size_t size_ = 0, used_ = 0;
  std::vector<char *> older_;
};

// This thread's block (never destroyed, so that a tree may be given back
// while the process exits).
ElementRecords &elementRecords() {
  static thread_local ElementRecords *records = new ElementRecords;
  return *records;
}

// Builds the tree of a load in place in the file's copy.
class TreeBuilder {
 public:
  // Starts the tree of doc (its root, no declaration values) in arena, or
  // with every record and array in records when given.
  TreeBuilder(XMLDocument *doc, Arena *arena, bool quiet, ElementRecords *records = nullptr)
      : doc_(doc), arena_(arena), records_(records), quiet_(quiet) {
    XMLNode *root = newNode(nullptr, nullptr);
    doc->root = root;
    doc->version = nullptr;
    doc->encoding = nullptr;
    doc->unclosed = nullptr;
    open_.push_back({root, 0, 0});
  }

  // A run becomes the current element's text, replacing an earlier one.
  void text(char *start, size_t n) {
    start[n] = '\0';
    open_.back().node->text = start;
  }

  // Closes the current element when the end tag at start names it.
  EndTag endTag(char *buf, size_t len, size_t start, size_t &pos) {
    // The name matches when the tag's bytes come next and then a ">" (a tag
    // holds no ">").
    const Frame &top = open_.back();
    size_t n = top.tagLen;
    if (open_.size() > 1 && start + n < len && buf[start + n] == '>' &&
        sameBytes(top.node->tag, buf + start, n)) {
      pos = start + n + 1;
      closeElement();
      return EndTag::Closed;
    }
    size_t end = findByte(buf, len, start, '>');
    if (end >= len) return EndTag::Cut;
    if (!quiet_) {
      if (open_.size() == 1)
        reportAtRoot();
      else
        reportMismatch(open_.back().node->tag, strlen(open_.back().node->tag), buf + start, end - start);
    }
    return EndTag::Failed;
  }

  // A new element under the current one.
  void startTag(char *name, size_t n) {
    tagEnd_ = name + n;
    tagLen_ = n;
    started_ = newNode(open_.back().node, name);
    children_.push_back(started_);
  }

  // Keeps one attribute of the element being started.
  void attribute(char *key, size_t keyLen, char *value, size_t valueLen) {
    key[keyLen] = '\0';
    value[valueLen] = '\0';
    attributes_.push_back({key, value});
  }

  // Ends the start tag: the element gets its attributes and, unless it
  // closed itself, becomes the current element.
  void tagDone(TagEnd end, size_t) {
    *tagEnd_ = '\0';
    if (!attributes_.empty()) {
      size_t n = attributes_.size();
      if (n > kMostItems) outOfMemory();
      XMLAttribute *items =
          static_cast<XMLAttribute *>(alloc(shallow(open_.size()), n * sizeof(XMLAttribute)));
      memcpy(static_cast<void *>(items), attributes_.data(), n * sizeof(XMLAttribute));
      started_->attributes = XMLAttributeList{static_cast<int32_t>(n), static_cast<int32_t>(n), items};
      attributes_.clear();
    }
    if (end != TagEnd::SelfClosing) open_.push_back({started_, children_.size(), tagLen_});
  }

  // A declaration sets the document's version and encoding it names.
  void declaration(const Declaration &decl) {
    if (decl.version) doc_->version = dupSlice(decl.version, decl.versionLen);
    if (decl.encoding) doc_->encoding = dupSlice(decl.encoding, decl.encodingLen);
  }

  // Closes every element still open (the root last) and returns the outermost
  // of them, or null when only the root was open.
  XMLNode *finish() {
    XMLNode *outermost = open_.size() > 1 ? open_[1].node : nullptr;
    while (!open_.empty()) closeElement();
    return outermost;
  }

 private:
  // An open element, where its children start on the scratch stack, and the
  // length of its tag.
  struct Frame {
    XMLNode *node;
    size_t firstChild;
    size_t tagLen;
  };

  // Whether a node at this depth (the root 0) is one of the few shallow ones.
  static bool shallow(size_t depth) { return depth <= 2; }

  // Memory from the shallow or the deep region of the document.
  void *alloc(bool shallowNode, size_t size) {
    if (records_ != nullptr) return records_->alloc(size);
    if (shallowNode) return arenaAlloc(arena_, arena_->shallow, size, kChunk * 4);
    return arenaAlloc(arena_, arena_->deep, size, kChunk * 128);
  }

  // A loaded node at depth open_.size(), without text, attributes or children.
  XMLNode *newNode(XMLNode *parent, char *tag) {
    XMLNode *node = static_cast<XMLNode *>(alloc(shallow(open_.size()), sizeof(XMLNode)));
    node->tag = tag;
    node->text = nullptr;
    node->parent = parent;
    node->attributes = XMLAttributeList{1, 0, nullptr};
    node->children = XMLNodeList{1, 0, nullptr};
    return node;
  }

  // Pops the current element, giving it the children gathered since it
  // opened: a shallow element in a malloc'd array, a deep one in an array of
  // the document.
  void closeElement() {
    Frame frame = open_.back();
    open_.pop_back();
    size_t n = children_.size() - frame.firstChild;
    if (n == 0) return;
    XMLNode **from = children_.data() + frame.firstChild;
    if (shallow(open_.size()) && records_ == nullptr) {
      int32_t capacity = grownCapacity(n);
      XMLNode **items = static_cast<XMLNode **>(xmalloc(static_cast<size_t>(capacity) * sizeof(XMLNode *)));
      memcpy(items, from, n * sizeof(XMLNode *));
      frame.node->children = XMLNodeList{capacity, static_cast<int32_t>(n), items};
    } else {
      if (n > kMostItems) outOfMemory();
      XMLNode **items = static_cast<XMLNode **>(alloc(false, n * sizeof(XMLNode *)));
      memcpy(items, from, n * sizeof(XMLNode *));
      frame.node->children = XMLNodeList{static_cast<int32_t>(n), static_cast<int32_t>(n), items};
    }
    children_.resize(frame.firstChild);
  }

  XMLDocument *doc_;
  Arena *arena_;
  ElementRecords *records_;
  bool quiet_;
  std::vector<Frame> open_;               // the open elements, the root first
  std::vector<XMLNode *> children_;       // children of the open elements
  std::vector<XMLAttribute> attributes_;  // of the start tag being read
  XMLNode *started_ = nullptr;            // the element of that start tag
  char *tagEnd_ = nullptr;                // the byte after its name
  size_t tagLen_ = 0;                     // the length of its name
};

// Builds doc's tree from bytes[0, len); the document keeps the file's copy
// region (null when the bytes are the caller's); quiet leaves out the
// messages (a first scan already wrote them).
bool buildTree(XMLDocument *doc, Region *fileRegion, char *bytes, size_t len, bool quiet) {
  Arena *arena = new Arena;
  arena->file = fileRegion;
  arena->shallow = arena->deep = mapRegion(arena, kChunk - kRegionHeader);
  arena->regions = 1;
  TreeBuilder builder(doc, arena, quiet);
  bool ok = scanDocument(bytes, len, builder, quiet);
  XMLNode *outermost = builder.finish();
  // The tree stays as read; the caller decides about an early end.
  if (ok) doc->unclosed = outermost;
  return ok;
}

}  // namespace

// Loads the file at path into doc.
bool XMLDocument_load(XMLDocument *doc, const char *path) {
  FileBytes file;
  if (!readWholeFile(path, file)) {
    fprintf(stderr, "Could not load file from '%s'\n", path);
    return false;
  }
  return buildTree(doc, file.region, file.bytes, file.len, false);
}

// Loads the file at path into doc unless its outermost element is left open.
bool XMLDocument_loadComplete(XMLDocument *doc, const char *path) {
  FileBytes file;
  if (!readWholeFile(path, file)) {
    fprintf(stderr, "Could not load file from '%s'\n", path);
    return false;
  }
  OpenNames names;
  bool ok = scanDocument(file.bytes, file.len, names, false);
  if (!ok || !names.anyOpen()) return buildTree(doc, file.region, file.bytes, file.len, true);

  const Declaration &decl = names.declaration();
  doc->root = XMLNode_new(nullptr);
  doc->version = decl.version ? dupSlice(decl.version, decl.versionLen) : nullptr;
  doc->encoding = decl.encoding ? dupSlice(decl.encoding, decl.encodingLen) : nullptr;
  doc->unclosed = XMLNode_new(nullptr);
  doc->unclosed->tag = dupSlice(names.outermost().first, names.outermost().second);
  unmapRegion(file.region);
  return true;
}

// Builds doc's tree from bytes the caller keeps, without messages.
bool XMLDocument_loadBytes(XMLDocument *doc, char *bytes, size_t len) {
  return buildTree(doc, nullptr, bytes, len, true);
}

// Builds doc's tree from bytes the caller keeps, with its records in this
// thread's block for element trees when no other tree holds it.
bool XMLDocument_loadElement(XMLDocument *doc, char *bytes, size_t len, bool *pooled) {
  ElementRecords &records = elementRecords();
  *pooled = !records.inUse;
  if (!*pooled) return buildTree(doc, nullptr, bytes, len, true);
  records.inUse = true;
  TreeBuilder builder(doc, nullptr, true, &records);
  bool ok = scanDocument(bytes, len, builder, true);
  XMLNode *outermost = builder.finish();
  if (ok) doc->unclosed = outermost;
  return ok;
}

// Gives back a tree that XMLDocument_loadElement built in this thread's block.
void XMLDocument_dropElement(XMLDocument *doc) {
  ElementRecords &records = elementRecords();
  records.reset();
  records.inUse = false;
  free(doc->version);
  free(doc->encoding);
  *doc = XMLDocument{};
}

// Releases every node of doc's tree, the root included, walking without
// recursion.
void XMLDocument_freeTree(XMLDocument *doc) {
  if (doc == nullptr || doc->root == nullptr) return;
  std::vector<XMLNode *> work{doc->root};
  while (!work.empty()) {
    XMLNode *node = work.back();
    work.pop_back();
    for (int32_t i = 0; i < node->children.count; i++) work.push_back(node->children.items[i]);
    // The strings of a loaded tree lie in its bytes: only the records and
    // arrays go back.
    releaseMemory(node->attributes.items);
    releaseMemory(node->children.items);
    releaseMemory(node);
  }
  free(doc->version);
  free(doc->encoding);
  doc->version = doc->encoding = nullptr;
  doc->root = nullptr;
  doc->unclosed = nullptr;
}

namespace {

// Writes the indentation of one level (|indent| * depth spaces).
void writeIndent(FILE *out, int indent, long long depth) {
  long long n = static_cast<long long>(indent) * depth;
  if (n < 0) n = -n;
  for (long long i = 0; i < n; i++) fputc(' ', out);
}

// A string for printing: the empty text for null.
const char *shown(const char *s) { return s ? s : ""; }

// Writes the start of an element: indentation, tag and non-empty attributes.
void writeStart(FILE *out, XMLNode *node, int indent, long long depth) {
  if (depth > 0) writeIndent(out, indent, depth);
  fprintf(out, "<%s", shown(node->tag));
  for (int32_t i = 0; i < node->attributes.count; i++) {
    XMLAttribute &a = node->attributes.items[i];
    if (a.value && a.value[0]) fprintf(out, " %s=\"%s\"", shown(a.key), a.value);
  }
}

}  // namespace

// Writes doc to path with indent spaces per level.
bool XMLDocument_write(XMLDocument *doc, const char *path, int indent) {
  FILE *out = fopen(path, "w");
  if (out == nullptr) {
    fprintf(stderr, "Could not open file '%s'\n", path);
    return false;
  }
  fprintf(out, "<?xml version=\"%s\" encoding=\"%s\" ?>\n", doc->version ? doc->version : "1.0",
          doc->encoding ? doc->encoding : "UTF-8");
  // An explicit stack of open elements and the index of their next child.
  struct Frame {
    XMLNode *node;
    int32_t next;
  };
  std::vector<Frame> stack;
  if (doc->root) stack.push_back({doc->root, 0});
  while (!stack.empty()) {
    Frame &top = stack.back();
    long long depth = static_cast<long long>(stack.size()) - 1;  // depth of top's children
    if (top.next < top.node->children.count) {
      XMLNode *child = top.node->children.items[top.next++];
      writeStart(out, child, indent, depth);
      if (child->children.count > 0) {
        fputs(">\n", out);
        stack.push_back({child, 0});
      } else if (child->text) {
        fprintf(out, ">%s</%s>\n", child->text, shown(child->tag));
      } else {
        fputs(" />\n", out);
      }
      continue;
    }
    XMLNode *done = top.node;
    stack.pop_back();
    if (!stack.empty()) {  // close an element (the nameless root is not written)
      long long d = static_cast<long long>(stack.size()) - 1;
      if (d > 0) writeIndent(out, indent, d);
      fprintf(out, "</%s>\n", shown(done->tag));
    }
  }
  fclose(out);
  return true;
}
