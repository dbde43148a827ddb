// Work split over threads whose results are taken in order.
#include "support/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/symbol.h"
#include "support/temp.h"
#include "support/util.h"

namespace {

// How U_exit ends a worker's item: the status travels to the caller.
struct WorkerExit {
  int status;
};

// The exit handler of every worker thread.
[[noreturn]] void throwWorkerExit(int status) { throw WorkerExit{status}; }

// What one item came to.
struct Outcome {
  bool ready = false;
  std::string errors;  // what the item wrote to U_stderr()
  bool exited = false;
  int status = 0;
  std::exception_ptr thrown;
};

// One call of U_inOrder, as the workers see it.
struct Batch {
  size_t ahead = 0;
  unsigned limit = 0;  // items in progress at once
  const std::function<void(size_t)> *work = nullptr;
  std::vector<Outcome> outcomes;  // one per item known
  size_t next = 0;      // the next item to begin
  size_t finished = 0;  // the items done() has taken
  unsigned running = 0;
  bool stopping = false;

  // How many more items workers may begin now.
  size_t beginnable() const {
    if (stopping || next >= outcomes.size() || next - finished >= ahead || running >= limit) return 0;
    return std::min({outcomes.size() - next, ahead - (next - finished), size_t{limit - running}});
  }
  // Whether a worker may begin the next item.
  bool open() const { return beginnable() > 0; }
};

// The worker threads of the process, made when first needed and kept.
struct Workers {
  std::mutex lock;
  std::condition_variable wake;   // workers wait here for an item
  std::condition_variable ready;  // the caller waits here for an outcome
  unsigned idle = 0;              // workers waiting on wake
  Batch *batch = nullptr;
  std::vector<U_largeStackThread> threads;
  std::mutex oneCall;  // U_inOrder runs one call at a time
};

// The child of a fork has none of the workers: it starts with a pool of
// its own when it needs one.
Workers *pool = nullptr;
void forgetWorkersInChild() { pool = nullptr; }

Workers &workers() {
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, forgetWorkersInChild); });
  // Never destroyed: its threads wait on it until the process ends.
  if (pool == nullptr) pool = new Workers;
  return *pool;
}

// Runs item i of the batch, keeping what it writes and how it ends.
Outcome runItem(const Batch &b, size_t i) {
  Outcome out;
  U_bufferStderr();
  try {
    (*b.work)(i);
  } catch (const WorkerExit &e) {
    out.exited = true;
    out.status = e.status;
  } catch (...) {
    out.thrown = std::current_exception();
  }
  out.errors = U_takeStderr();
  return out;
}

// The body of a worker thread: takes items of the batch in hand, for ever.
void *workerMain(void *) {
  U_setExitHandler(throwWorkerExit);
  Workers &w = workers();
  std::unique_lock<std::mutex> held(w.lock);
  for (;;) {
    auto canBegin = [&] { return w.batch != nullptr && w.batch->open(); };
    if (!canBegin()) {
      w.idle++;
      w.wake.wait(held, canBegin);
      w.idle--;
    }
    Batch &b = *w.batch;
    size_t i = b.next++;
    b.running++;
    held.unlock();
    Outcome out = runItem(b, i);
    held.lock();
    b.outcomes[i] = std::move(out);
    b.outcomes[i].ready = true;
    b.running--;
    // Only the caller waits for an outcome: the one it takes next, or the
    // end of every item in progress when it stops. This thread goes on to
    // the next item itself.
    if (i == b.finished || (b.stopping && b.running == 0)) w.ready.notify_one();
  }
  return nullptr;
}

// Wakes count of the waiting workers (all of them when that is more than
// one: one call, however many wake).
void wakeWorkers(Workers &w, size_t count) {
  if (count == 1)
    w.wake.notify_one();
  else if (count > 1)
    w.wake.notify_all();
}

// Makes the pool at least count threads large; false when no thread at all
// can be made.
bool ensureThreads(Workers &w, unsigned count) {
  std::lock_guard<std::mutex> held(w.lock);
  while (w.threads.size() < count) {
    U_largeStackThread t;
    if (!U_startLargeStack(t, workerMain, nullptr)) break;
    w.threads.push_back(t);
  }
  return !w.threads.empty();
}

}  // namespace

namespace {

// The number BREM_THREADS chooses, or 0.
unsigned chosenCount() {
  if (const char *text = getenv("BREM_THREADS")) {
    char *end = nullptr;
    long n = strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1 && n <= 256) return static_cast<unsigned>(n);
  }
  return 0;
}

}  // namespace

// Whether the environment chose the number of threads.
bool U_workerCountChosen() { return chosenCount() != 0; }

// How many threads the work is worth.
unsigned U_workerCount() {
  if (unsigned n = chosenCount()) return n;
  cpu_set_t set;
  unsigned count = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
  return std::clamp(count, 1u, 32u);
}

// What an ordered work keeps: its batch, whether the workers have it, and
// the lock that lets one such work run at a time.
struct U_orderedWork::State {
  Workers &w = workers();
  Batch b;
  bool inHand = false;  // the workers take items of b
  std::unique_lock<std::mutex> oneCall;
};

// Hands the batch to the workers.
U_orderedWork::U_orderedWork(unsigned threads, size_t ahead, const std::function<void(size_t)> &work)
    : state_(new State) {
  State &s = *state_;
  threads = std::max(threads, 1u);
  // A worker's items count on a thread of their own: without one the run
  // cannot go on (the system has no room for a thread and its stack).
  if (!ensureThreads(s.w, threads)) U_outOfMemory();
  s.oneCall = std::unique_lock<std::mutex>(s.w.oneCall);
  s.b.ahead = std::max<size_t>(ahead, 1);
  s.b.limit = threads;
  s.b.work = &work;
  std::lock_guard<std::mutex> held(s.w.lock);
  s.w.batch = &s.b;
  s.inHand = true;
}

// Stops the workers and lets the batch go.
U_orderedWork::~U_orderedWork() {
  stop();
  delete state_;
}

// count more items are known.
void U_orderedWork::add(size_t count) {
  State &s = *state_;
  if (!s.inHand || count == 0) return;  // stopped: nothing more begins
  {
    std::lock_guard<std::mutex> held(s.w.lock);
    s.b.outcomes.resize(s.b.outcomes.size() + count);
  }
  if (count == 1)
    s.w.wake.notify_one();
  else
    s.w.wake.notify_all();
}

// Begins no more items and waits for those in progress.
void U_orderedWork::stop() {
  State &s = *state_;
  if (!s.inHand) return;
  std::unique_lock<std::mutex> held(s.w.lock);
  s.b.stopping = true;
  s.w.ready.wait(held, [&] { return s.b.running == 0; });
  s.w.batch = nullptr;
  s.inHand = false;
  held.unlock();
  s.oneCall.unlock();  // another ordered work may run now
}

// Takes every result in order, or the first count.
void U_orderedWork::finish(const std::function<void(size_t)> &done, size_t count) {
  State &s = *state_;
  Batch &b = s.b;
  if (!s.inHand) return;  // stopped: the results are dropped
  // Only this thread adds items, so it may read their number unlocked.
  size_t n = std::min(count, b.outcomes.size());
  // A worker that finishes an item goes on to the next itself; the waiting
  // ones are woken when the window lets several items begin, when no worker
  // runs, or before this thread waits. (Waking one per result cost this
  // thread more than small items did; waking only one when the window had
  // been full left the others asleep for good once a long item had filled
  // it.)
  const size_t several = std::max<size_t>(1, std::min<size_t>(b.ahead, b.limit) / 4);
  for (size_t i = 0; i < n; i++) {
    Outcome out;
    {
      std::unique_lock<std::mutex> held(s.w.lock);
      if (!b.outcomes[i].ready) {
        wakeWorkers(s.w, std::min<size_t>(b.beginnable(), s.w.idle));
        s.w.ready.wait(held, [&] { return b.outcomes[i].ready; });
      }
      out = std::move(b.outcomes[i]);
      b.outcomes[i] = Outcome{};
    }
    if (!out.errors.empty()) fwrite(out.errors.data(), 1, out.errors.size(), stderr);
    if (out.exited || out.thrown) {
      stop();
      if (out.exited) U_exit(out.status);
      std::rethrow_exception(out.thrown);
    }
    done(i);
    std::lock_guard<std::mutex> held(s.w.lock);
    b.finished = i + 1;
    size_t beginnable = b.beginnable();
    if (beginnable >= several || b.running == 0) wakeWorkers(s.w, std::min<size_t>(beginnable, s.w.idle));
  }
  stop();
}

// Runs the items on the workers and takes their results in order.
void U_inOrder(size_t n, unsigned threads, size_t ahead, const std::function<void(size_t)> &work,
               const std::function<void(size_t)> &done) {
  U_orderedWork ordered(static_cast<unsigned>(std::clamp<size_t>(n, 1, threads)), ahead, work);
  ordered.add(n);
  ordered.finish(done);
}

// Runs the items at once, on threads of their own.
void U_atOnce(size_t n, const std::function<void(size_t)> &work) {
  std::vector<std::thread> others;
  for (size_t i = 1; i < n; i++) {
    try {
      others.emplace_back(work, i);
    } catch (const std::system_error &) {
      work(i);
    }
  }
  if (n > 0) work(0);
  for (std::thread &t : others) t.join();
}

// A fresh state for one item.
U_apart::U_apart(bool keepLasting) : keepLasting_(keepLasting) {
  Temp_resetAll(true);
  S_resetAll();
  lasting_ = U_markLasting();
  work_ = U_markWork();
}

// Forgets the item's state and gives its records back.
U_apart::~U_apart() {
  Temp_resetAll(true);
  S_resetAll();
  U_releaseWork(work_);
  if (!keepLasting_) U_releaseLasting(lasting_);
}

namespace {

// Tells one set of kept pools from every other of the process.
std::atomic<uint64_t> keptPoolSets{0};

}  // namespace

U_keptPools::U_keptPools() : id_(++keptPoolSets) {}

// Gives back every pool of the set, and what is left of its region.
U_keptPools::~U_keptPools() {
  for (U_pool pool : pools_) U_freePool(pool);
  U_freeChunkRegion(region_);
}

// Sets aside the region the set's pools take their chunks from.
void U_keptPools::reserve(size_t bytes) {
  std::lock_guard<std::mutex> held(lock_);
  if (region_ == nullptr) region_ = U_newChunkRegion(bytes);
}

// This thread's pool of the set, made when the thread first works for it.
U_pool U_keptPools::poolOfThisThread() {
  static thread_local struct {
    uint64_t set = 0;
    U_pool pool = nullptr;
  } mine;
  if (mine.set != id_) {
    mine.set = id_;
    mine.pool = U_newPool();
    std::lock_guard<std::mutex> held(lock_);
    pools_.push_back(mine.pool);
  }
  return mine.pool;
}

// The thread's work pool becomes its pool of the set.
U_keptPools::In::In(U_keptPools &set) : pool_(set.poolOfThisThread()) {
  U_swapWork(pool_);
  U_takeChunksFrom(set.region_);
}

// The thread's own work pool again.
U_keptPools::In::~In() {
  U_takeChunksFrom(nullptr);
  U_swapWork(pool_);
}
