// Checked allocation, string copies, boolean lists and the large-stack runner
// that every program uses for its work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The free part of the work pool's current chunk. checked_malloc takes its
// bytes from here inline; the span stays empty in sanitizer builds, so that
// every record is a system allocation of its own there. Each thread has
// pools of its own (see U_inOrder).
struct U_freeSpan {
  char *next = nullptr;
  size_t left = 0;
};
extern thread_local constinit U_freeSpan U_workSpan;

// checked_malloc when the current chunk has no room (or size is not positive).
void *U_workAllocate(int32_t size);

// Allocates size bytes; ends the program with "\nRan out of memory!\n" and
// status 1 when the system allocator fails. size is a signed 32-bit count.
inline void *checked_malloc(int32_t size) {
  size_t bytes = (static_cast<size_t>(static_cast<uint32_t>(size)) + 15) & ~size_t(15);
  if (size <= 0 || bytes > U_workSpan.left) return U_workAllocate(size);
  void *p = U_workSpan.next;
  U_workSpan.next += bytes;
  U_workSpan.left -= bytes;
  return p;
}

// A fresh NUL-terminated copy of s (strlen(s) + 1 bytes from checked_malloc).
char *String(const char *s);

// Where the work pool of checked_malloc stands: U_releaseWork gives back
// everything allocated after it. A driver that works function by function
// marks before a function and releases after it, so that its memory is
// bounded by the largest function; what must outlive the function comes
// from the lasting pool instead.
struct U_mark {
  size_t chunk = 0, used = 0, singles = 0;
  bool started = false;
};
U_mark U_markWork();
void U_releaseWork(const U_mark &mark);
// The same for the lasting pool, for a worker thread that makes a function's
// temporaries and labels afresh for every function (see U_inOrder).
U_mark U_markLasting();
void U_releaseLasting(const U_mark &mark);

// A pool of records that die together, such as the syntax tree of a whole
// program. U_swapWork exchanges the work pool in use with p, so that
// checked_malloc fills p's records until the next exchange puts the old one
// back; U_freePool gives back every record of a pool that is not in use.
typedef struct U_pool_ *U_pool;
U_pool U_newPool();
void U_swapWork(U_pool p);
void U_freePool(U_pool p);

// Address space set aside for the chunks of work pools that many threads
// fill at once. A thread that maps a chunk of its own makes the page faults
// of every other thread wait until the mapping is made; chunks cut from a
// region set aside beforehand need no call to the system. A page of the
// region is only used once it is touched.
typedef struct U_chunkRegion_ *U_chunkRegion;
// A region for about bytes of chunks; null when the system gives none (or
// records are system allocations, as in sanitizer builds).
U_chunkRegion U_newChunkRegion(size_t bytes);
// While region is set (not null), this thread's work pool takes the new
// chunks it needs from region, as long as region has room.
void U_takeChunksFrom(U_chunkRegion region);
// Gives back the part of region never handed out; the chunks handed out
// go back with the pools that took them.
void U_freeChunkRegion(U_chunkRegion region);

// Allocations that are never given back: temporaries, labels, names.
void *U_lastingMalloc(size_t bytes);
char *U_lastingString(const char *s);

// Allocates one record of type T from the lasting pool (zero-filled).
template <typename T> T *U_lastingNew() {
  T *p = static_cast<T *>(U_lastingMalloc(sizeof(T)));
  *p = T{};
  return p;
}

typedef struct U_boolList_ *U_boolList;
struct U_boolList_ {
  bool head;
  U_boolList tail;
};

// One cell of a boolean list.
U_boolList U_BoolList(bool head, U_boolList tail);

// Allocates one record of type T through checked_malloc (zero-filled).
template <typename T> T *U_new() {
  T *p = static_cast<T *>(checked_malloc(static_cast<int32_t>(sizeof(T))));
  *p = T{};
  return p;
}

// Ends the run with status: exits the process, unless the thread has set a
// handler, as bremc does to run every stage in one process and report a
// stage's end.
[[noreturn]] void U_exit(int status);

// The handler U_exit calls on this thread instead of exiting; it must not
// return (it throws). Null restores exiting.
void U_setExitHandler(void (*handler)(int status));

// The stream this thread's diagnostics go to: standard error, or on a
// worker thread of U_inOrder the text it hands on with its result.
FILE *U_stderr();
// This thread's diagnostics go to a text in memory from now on; the stream
// is made when first asked for, so work that writes nothing costs nothing.
void U_bufferStderr();
// Ends the buffering: the text written since U_bufferStderr.
std::string U_takeStderr();

// Ends the program with the out-of-memory message and status 1.
[[noreturn]] void U_outOfMemory();

// Runs work on a thread with a stack large enough for trees a million levels
// deep and returns its result; the calling thread only waits.
int U_runWithLargeStack(const std::function<int()> &work);

// Starts a thread with as large a stack running body(arg); false when no
// thread can be made. U_joinLargeStack waits for it and gives its stack back.
struct U_largeStackThread {
  unsigned long thread = 0;  // a pthread_t
  void *stack = nullptr;
};
bool U_startLargeStack(U_largeStackThread &t, void *(*body)(void *), void *arg);
void U_joinLargeStack(U_largeStackThread &t);

// Writes n spaces to out (nothing when n <= 0), in large pieces.
void U_writeSpaces(FILE *out, long n);
