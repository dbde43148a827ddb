// Work split over threads whose results are taken in order, so that what a
// program prints is what it prints working through the items one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "support/util.h"

// How many threads U_inOrder is worth running: the environment variable
// BREM_THREADS when it is a number from 1 to 256, else the processors this
// process may run on (at most 32). 1 means: do the work in order on the
// calling thread.
unsigned U_workerCount();
// Whether BREM_THREADS chose that number (a program may then not take fewer).
bool U_workerCountChosen();

// Runs work(i) for every i in [0, n) on worker threads and calls done(i)
// on the calling thread for i = 0, 1, ... in turn, each as soon as work(i)
// has returned; at most `ahead` items past the one done() waits for are
// begun. A worker has a very large stack and a state of its own: the
// library keeps its pools, temporaries, labels and symbols per thread.
//
// What work(i) writes to U_stderr() is written to standard error just
// before done(i). When work(i) ends the run (U_exit) or throws, the calling
// thread does the same in i's turn, once the workers have stopped: the
// first failure in the order of the items is the one reported, as when the
// items are worked through in order. The workers stay for later calls;
// one call runs at a time. The items always run on workers (at least one):
// they may count on a thread of their own.
void U_inOrder(size_t n, unsigned threads, size_t ahead, const std::function<void(size_t)> &work,
               const std::function<void(size_t)> &done);

// Runs work(i) for every i in [0, n) at once: item 0 on the calling thread,
// each other on a thread of its own (on the calling one when the system
// has none to give), and returns when all are done. For short work beside
// U_inOrder's, whose workers may all be busy: work must not throw or end
// the run, and has none of the library's state per thread (pools,
// temporaries, symbols) to itself.
void U_atOnce(size_t n, const std::function<void(size_t)> &work);

// U_inOrder for items that become known one by one while the calling
// thread does other work: add() makes the next items known (the workers may
// begin them at once), finish() takes every result in order as U_inOrder
// does (when count is given, only the first count results; the others are
// dropped as by stop()). stop(), and the destructor, begin no more items
// and wait for those in progress, whose results are dropped: call it before
// the calling thread ends the run another way.
class U_orderedWork {
 public:
  U_orderedWork(unsigned threads, size_t ahead, const std::function<void(size_t)> &work);
  ~U_orderedWork();
  U_orderedWork(const U_orderedWork &) = delete;
  U_orderedWork &operator=(const U_orderedWork &) = delete;

  void add(size_t count = 1);
  void stop();
  void finish(const std::function<void(size_t)> &done, size_t count = SIZE_MAX);

 private:
  struct State;
  State *state_;
};

// While it lives, this thread works on one item apart from the others, as
// a fresh process would: its temporaries, labels and symbols start afresh,
// and at the end they are forgotten and the records made meanwhile given
// back: those of the work pool, and unless keepLasting those of the
// lasting pool too (keep them when what the item made still points there).
class U_apart {
 public:
  explicit U_apart(bool keepLasting = false);
  ~U_apart();
  U_apart(const U_apart &) = delete;
  U_apart &operator=(const U_apart &) = delete;

 private:
  bool keepLasting_;
  U_mark lasting_, work_;
};

// Pools for the records that worker items make and that outlive the items:
// one per thread that works for it, all given back with the set. While a
// U_keptPools::In lives, the thread's work pool is its pool of the set.
class U_keptPools {
 public:
  U_keptPools();
  ~U_keptPools();
  U_keptPools(const U_keptPools &) = delete;
  U_keptPools &operator=(const U_keptPools &) = delete;

  // Sets aside address space for about bytes of the set's records, made on
  // many threads at once (see U_newChunkRegion); the first call counts.
  void reserve(size_t bytes);

  class In {
   public:
    explicit In(U_keptPools &set);
    ~In();
    In(const In &) = delete;
    In &operator=(const In &) = delete;

   private:
    U_pool pool_;
  };

 private:
  U_pool poolOfThisThread();
  uint64_t id_;
  U_chunkRegion region_ = nullptr;
  std::mutex lock_;
  std::vector<U_pool> pools_;
};
