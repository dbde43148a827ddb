// Checked allocation, string copies, boolean lists and the large-stack runner.
#include "support/util.h"

#include "support/alloc.h"
#include "support/parallel.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Installs a new-handler so that C++ allocations inside the library end the
// program the same way checked_malloc does.
struct NewHandlerInstaller {
  NewHandlerInstaller() { std::set_new_handler([] { U_outOfMemory(); }); }
};
NewHandlerInstaller installNewHandler;

}  // namespace

namespace {

// What U_exit calls on this thread instead of exiting, when set.
thread_local void (*exitHandler)(int status) = nullptr;
// This thread's diagnostics text, while they are buffered: its stream,
// made when first asked for, and the memory the stream writes.
struct ErrorBuffer {
  bool on = false;
  FILE *stream = nullptr;
  char *text = nullptr;
  size_t size = 0;
};
thread_local ErrorBuffer errorBuffer;

}  // namespace

// Ends the run: through the handler when one is set, else by exiting.
void U_exit(int status) {
  if (exitHandler != nullptr) exitHandler(status);
  exit(status);
}

// Sets the handler U_exit calls on this thread.
void U_setExitHandler(void (*handler)(int status)) { exitHandler = handler; }

// The stream of this thread's diagnostics.
FILE *U_stderr() {
  ErrorBuffer &b = errorBuffer;
  if (!b.on) return stderr;
  if (b.stream == nullptr) b.stream = open_memstream(&b.text, &b.size);
  return b.stream != nullptr ? b.stream : stderr;
}

// Buffers this thread's diagnostics from now on.
void U_bufferStderr() {
  errorBuffer = ErrorBuffer{};
  errorBuffer.on = true;
}

// Ends the buffering and returns what was written.
std::string U_takeStderr() {
  ErrorBuffer &b = errorBuffer;
  std::string text;
  if (b.stream != nullptr) {
    fclose(b.stream);
    text.assign(b.text != nullptr ? b.text : "", b.size);
    free(b.text);
  }
  b = ErrorBuffer{};
  return text;
}

// Writes the out-of-memory message and ends the program with status 1.
void U_outOfMemory() {
  fputs("\nRan out of memory!\n", U_stderr());
  U_exit(1);
}

thread_local constinit U_freeSpan U_workSpan;

namespace {

// Nothing the compiler allocates is freed one record at a time. Ordinary
// builds hand out memory from large chunks, 16-byte aligned, instead of
// asking the system allocator for every record; sanitizer builds keep one
// system allocation per record so that out-of-bounds accesses are caught.
//
// There are two pools. The work pool holds the records of the work in
// progress, and a driver that works function by function gives back what a
// function used once it is done (U_releaseWork); a driver may also exchange
// it for a pool of its own (U_swapWork), to give a whole stage's records
// back at once. The lasting pool holds what outlives every function:
// temporaries, labels, names, table entries. Chunks are mapped straight from
// the system, so a pool given back is memory given back.
constexpr size_t kChunk = size_t(1) << 20;

// One pool: its chunks, the free part of the current one, and the blocks
// too large for a chunk.
struct Pool {
  std::vector<char *> chunks;   // in order of use; later ones are kept for reuse
  size_t current = 0;           // index of the chunk in use (chunks.size() when none)
  U_freeSpan &span;             // the free part of the chunk in use
  std::vector<void *> singles;  // large blocks, or every record in sanitizer builds
};

// Every thread has its own pools, behind a pointer so that using them costs
// no call to make the thread's variables.
thread_local constinit U_freeSpan lastingSpan;
struct Pools {
  Pool work{{}, 0, U_workSpan, {}};
  Pool lasting{{}, 0, lastingSpan, {}};
};
thread_local Pools *threadPools = nullptr;
inline Pools &pools() {
  if (threadPools == nullptr) threadPools = new Pools();
  return *threadPools;
}

#ifndef BREM_PLAIN_MALLOC
// A chunk mapped from the system, with its pages in place when populated.
char *mapChunk(bool populated) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS | (populated ? MAP_POPULATE : 0);
  void *p = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, flags, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char *>(p);
}

// Chunks made ready ahead of need. The first touch of a fresh page costs
// the system far more than writing it, and a pool that grows fast (the
// parser's, the translation's) would pay that on every page of its path.
// So a thread of its own maps a few chunks with their pages in place, and
// a thread that has taken several chunks takes those first (one that uses
// a chunk or two, as a worker does, would hold pages it never needs). The
// filling thread starts when first asked: short runs never make it.
class ChunkReserve {
 public:
  static constexpr int kTakenBefore = 8;  // chunks a thread maps itself first

  // A chunk whose pages are in place; null when none is ready.
  char *take() {
    std::unique_lock<std::mutex> held(lock_);
    if (!started_) start();
    if (ready_.empty()) return nullptr;
    char *chunk = ready_.back();
    ready_.pop_back();
    held.unlock();
    wanted_.notify_one();
    return chunk;
  }

  // The reserve of the process (a child of fork starts without the thread).
  static ChunkReserve &get() {
    static ChunkReserve *reserve = [] {
      pthread_atfork([] { get().lock_.lock(); }, [] { get().lock_.unlock(); },
                     [] {
                       // The thread is not in the child, and the waiters the
                       // condition counts are the parent's: both start anew.
                       ChunkReserve &r = get();
                       new (&r.lock_) std::mutex();
                       new (&r.wanted_) std::condition_variable();
                       r.started_ = false;
                     });
      return new ChunkReserve;  // never destroyed: its thread waits on it
    }();
    return *reserve;
  }

 private:
  static constexpr size_t kAhead = 4;  // chunks kept ready

  // Starts the thread that keeps the reserve full (with lock_ held).
  void start() {
    started_ = true;
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(&thread, &attr, fill, this);  // without it, pools map their own chunks
    pthread_attr_destroy(&attr);
  }

  // The thread's body: maps a chunk whenever fewer than kAhead are ready,
  // and stops when the system has none to give.
  static void *fill(void *arg) {
    ChunkReserve &r = *static_cast<ChunkReserve *>(arg);
    std::unique_lock<std::mutex> held(r.lock_);
    for (;;) {
      r.wanted_.wait(held, [&] { return r.ready_.size() < kAhead; });
      held.unlock();
      char *chunk = mapChunk(true);
      held.lock();
      if (chunk == nullptr) return nullptr;  // pools map their own from now on
      r.ready_.push_back(chunk);
    }
  }

  std::mutex lock_;
  std::condition_variable wanted_;
  std::vector<char *> ready_;
  bool started_ = false;
};

// A chunk mapped straight from the system, so that giving a pool back
// gives its memory back to the system too; null when none is left.
char *newChunk() {
  static thread_local int taken = 0;
  if (++taken > ChunkReserve::kTakenBefore)
    if (char *chunk = ChunkReserve::get().take()) return chunk;
  return mapChunk(false);
}
#endif

// The region this thread's work pool takes its chunks from (null: none).
thread_local U_chunkRegion chunkRegion = nullptr;

}  // namespace

// A region of whole chunks, with its chunks handed out in turn to every thread.
struct U_chunkRegion_ {
  char *base;
  size_t chunks;
  std::atomic<size_t> next{0};
};

namespace {

#ifndef BREM_PLAIN_MALLOC
// The next chunk of region, or null when it has none left.
char *regionChunk(U_chunkRegion region) {
  size_t i = region->next.fetch_add(1, std::memory_order_relaxed);
  return i < region->chunks ? region->base + i * kChunk : nullptr;
}
#endif

// Bytes from the pool, never null unless the system has no memory left.
void *poolAllocate(Pool &pool, size_t bytes) {
#ifdef BREM_PLAIN_MALLOC
  void *p = malloc(bytes);
  if (p != nullptr) pool.singles.push_back(p);
  return p;
#else
  bytes = (bytes + 15) & ~size_t(15);
  if (bytes > pool.span.left) {
    if (bytes >= kChunk / 4) {  // large blocks stand alone
      void *p = malloc(bytes);
      if (p != nullptr) pool.singles.push_back(p);
      return p;
    }
    size_t index = pool.chunks.empty() ? 0 : pool.current + 1;
    if (index >= pool.chunks.size()) {
      char *chunk = chunkRegion != nullptr && &pool == &pools().work ? regionChunk(chunkRegion) : nullptr;
      if (chunk == nullptr) chunk = newChunk();
      if (chunk == nullptr) return nullptr;
      pool.chunks.push_back(chunk);
      index = pool.chunks.size() - 1;
    }
    pool.current = index;
    pool.span.next = pool.chunks[index];
    pool.span.left = kChunk;
  }
  void *p = pool.span.next;
  pool.span.next += bytes;
  pool.span.left -= bytes;
  return p;
#endif
}

// Where a pool stands now.
U_mark markOf(const Pool &pool) {
  U_mark m;
  m.chunk = pool.current;
  m.used = pool.chunks.empty() ? 0 : kChunk - pool.span.left;
  m.singles = pool.singles.size();
  m.started = !pool.chunks.empty();
  return m;
}

// Gives back everything the pool handed out since the mark.
void releaseTo(Pool &pool, const U_mark &mark) {
  for (size_t i = mark.singles; i < pool.singles.size(); i++) free(pool.singles[i]);
  pool.singles.resize(mark.singles);
  if (!mark.started) {
    // Nothing was in use at the mark: start again at the first chunk.
    if (pool.chunks.empty()) return;
    pool.current = 0;
    pool.span.next = pool.chunks[0];
    pool.span.left = kChunk;
    return;
  }
  pool.current = mark.chunk;
  pool.span.next = pool.chunks[mark.chunk] + mark.used;
  pool.span.left = kChunk - mark.used;
}

}  // namespace

// Where the work pool stands now.
U_mark U_markWork() { return markOf(pools().work); }

// Where the lasting pool stands now.
U_mark U_markLasting() { return markOf(pools().lasting); }

// Gives back everything the work pool handed out since the mark.
void U_releaseWork(const U_mark &mark) { releaseTo(pools().work, mark); }

// Gives back everything the lasting pool handed out since the mark.
void U_releaseLasting(const U_mark &mark) { releaseTo(pools().lasting, mark); }

// A pool set aside, with the free part of its chunk in use.
struct U_pool_ {
  std::vector<char *> chunks;
  size_t current = 0;
  U_freeSpan span;
  std::vector<void *> singles;
};

// A pool with nothing in it.
U_pool U_newPool() { return new U_pool_(); }

// Exchanges the work pool with p.
void U_swapWork(U_pool p) {
  std::swap(pools().work.chunks, p->chunks);
  std::swap(pools().work.current, p->current);
  std::swap(pools().work.singles, p->singles);
  std::swap(U_workSpan, p->span);
}

// Gives back every record of p, and p itself.
void U_freePool(U_pool p) {
  for (char *chunk : p->chunks) munmap(chunk, kChunk);
  for (void *single : p->singles) free(single);
  delete p;
}


// Sets aside whole chunks for about bytes, their pages left to be touched.
U_chunkRegion U_newChunkRegion(size_t bytes) {
#ifdef BREM_PLAIN_MALLOC
  (void)bytes;
  return nullptr;
#else
  size_t chunks = (bytes + kChunk - 1) / kChunk;
  if (chunks == 0) return nullptr;
  void *p = mmap(nullptr, chunks * kChunk, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto *region = new U_chunkRegion_{static_cast<char *>(p), chunks};
  return region;
#endif
}

// Makes this thread's work pool take its new chunks from region (null: from the system).
void U_takeChunksFrom(U_chunkRegion region) { chunkRegion = region; }

// Unmaps the chunks of region that no pool took.
void U_freeChunkRegion(U_chunkRegion region) {
  if (region == nullptr) return;
  size_t taken = std::min(region->next.load(), region->chunks);
  if (taken < region->chunks) munmap(region->base + taken * kChunk, (region->chunks - taken) * kChunk);
  delete region;
}

// The slow path of checked_malloc: a new chunk, a large block, or a count
// that is not positive (a negative one widens to an impossible size).
void *U_workAllocate(int32_t size) {
  if (size < 0) U_outOfMemory();  // a negative count widens to an impossible size
  size_t bytes = static_cast<size_t>(size);
  void *p = poolAllocate(pools().work, bytes == 0 ? 1 : bytes);
  if (p == nullptr) U_outOfMemory();
  return p;
}

// As checked_malloc, from the lasting pool.
void *U_lastingMalloc(size_t bytes) {
  void *p = poolAllocate(pools().lasting, bytes == 0 ? 1 : bytes);
  if (p == nullptr) U_outOfMemory();
  return p;
}

// A fresh copy of s in the lasting pool.
char *U_lastingString(const char *s) {
  size_t len = strlen(s);
  char *p = static_cast<char *>(U_lastingMalloc(len + 1));
  memcpy(p, s, len + 1);
  return p;
}

// A fresh copy of s, terminator included.
char *String(const char *s) {
  size_t len = strlen(s);
  if (len + 1 > static_cast<size_t>(INT32_MAX)) U_outOfMemory();
  char *p = static_cast<char *>(checked_malloc(static_cast<int32_t>(len + 1)));
  memcpy(p, s, len + 1);
  return p;
}

// One cell of a boolean list.
U_boolList U_BoolList(bool head, U_boolList tail) {
  U_boolList list = U_new<U_boolList_>();
  list->head = head;
  list->tail = tail;
  return list;
}

namespace {

// The stack reserved for the work thread. Pages are only reserved, never
// touched in advance, so the size costs address space and not memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kLargeStack = size_t(16) << 30;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kLargeStack = size_t(16) << 30;
#else
constexpr size_t kLargeStack = size_t(4) << 30;
#endif
#else
constexpr size_t kLargeStack = size_t(4) << 30;
#endif

struct WorkCall {
  const std::function<int()> *work;
  int result;
};

// The thread body: runs the work and keeps its result.
void *runWork(void *arg) {
  WorkCall *call = static_cast<WorkCall *>(arg);
  call->result = (*call->work)();
  return nullptr;
}

}  // namespace

// Starts a thread with a very large stack running body(arg).
bool U_startLargeStack(U_largeStackThread &t, void *(*body)(void *), void *arg) {
  void *stack = mmap(nullptr, kLargeStack, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  t.stack = stack != MAP_FAILED ? stack : nullptr;
  if (t.stack != nullptr) {
    pthread_attr_setstack(&attr, t.stack, kLargeStack);
  } else {
    pthread_attr_setstacksize(&attr, size_t(1) << 30);
  }
  pthread_t thread;
  bool started = pthread_create(&thread, &attr, body, arg) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    if (t.stack != nullptr) munmap(t.stack, kLargeStack);
    t.stack = nullptr;
    return false;
  }
  t.thread = static_cast<unsigned long>(thread);
  return true;
}

// Waits for the thread and gives its stack back.
void U_joinLargeStack(U_largeStackThread &t) {
  pthread_join(static_cast<pthread_t>(t.thread), nullptr);
  if (t.stack != nullptr) munmap(t.stack, kLargeStack);
  t.stack = nullptr;
}

// Runs work on a thread with a very large stack and returns its result.
int U_runWithLargeStack(const std::function<int()> &work) {
  // Working alone, the work thread allocates from the main heap, which
  // grows in large steps; a thread arena of its own would grow a few pages
  // at a time. With workers (U_inOrder), every thread may have an arena of
  // its own, so that none waits for another's lock. (The system allocator
  // fixes the number of arenas when a thread first needs one: it is set here,
  // before any thread starts.)
  unsigned workers = U_workerCount();
  mallopt(M_ARENA_MAX, workers > 1 ? static_cast<int>(workers) + 1 : 1);
  WorkCall call{&work, 0};
  U_largeStackThread thread;
  // No thread could be made: run the work here with the ordinary stack.
  if (!U_startLargeStack(thread, runWork, &call)) return work();
  U_joinLargeStack(thread);
  return call.result;
}

// Writes n spaces to out in pieces of up to 4096.
void U_writeSpaces(FILE *out, long n) {
  static const std::string blanks(4096, ' ');
  while (n > 0) {
    size_t piece = n < 4096 ? static_cast<size_t>(n) : 4096;
    fwrite(blanks.data(), 1, piece, out);
    n -= static_cast<long>(piece);
  }
}
