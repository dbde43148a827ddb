// Work split over threads whose results are taken in order.
#include "support/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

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
  size_t n = 0, ahead = 0;
  unsigned limit = 0;  // items in progress at once
  const std::function<void(size_t)> *work = nullptr;
  std::vector<Outcome> outcomes;
  size_t next = 0;      // the next item to begin
  size_t finished = 0;  // the items done() has taken
  unsigned running = 0;
  bool stopping = false;

  // Whether a worker may begin the next item.
  bool open() const { return !stopping && next < n && next < finished + ahead && running < limit; }
};

// The worker threads of the process, made when first needed and kept.
struct Workers {
  std::mutex lock;
  std::condition_variable wake;   // workers wait here for an item
  std::condition_variable ready;  // the caller waits here for an outcome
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
  char *text = nullptr;
  size_t size = 0;
  FILE *errors = open_memstream(&text, &size);
  U_setStderr(errors);
  try {
    (*b.work)(i);
  } catch (const WorkerExit &e) {
    out.exited = true;
    out.status = e.status;
  } catch (...) {
    out.thrown = std::current_exception();
  }
  U_setStderr(nullptr);
  if (errors != nullptr) {
    fclose(errors);
    out.errors.assign(text != nullptr ? text : "", size);
    free(text);
  }
  return out;
}

// The body of a worker thread: takes items of the batch in hand, for ever.
void *workerMain(void *) {
  U_setExitHandler(throwWorkerExit);
  Workers &w = workers();
  std::unique_lock<std::mutex> held(w.lock);
  for (;;) {
    w.wake.wait(held, [&] { return w.batch != nullptr && w.batch->open(); });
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

// Hands a batch to the workers for its lifetime; taking it back waits for
// the items in progress (their outcomes are dropped).
class BatchInHand {
 public:
  BatchInHand(Workers &w, Batch &b) : w_(w), b_(b) {
    std::lock_guard<std::mutex> held(w_.lock);
    w_.batch = &b_;
    w_.wake.notify_all();
  }
  ~BatchInHand() { stop(); }
  BatchInHand(const BatchInHand &) = delete;
  BatchInHand &operator=(const BatchInHand &) = delete;

  // Begins no more items and waits for those in progress.
  void stop() {
    std::unique_lock<std::mutex> held(w_.lock);
    if (w_.batch == nullptr) return;
    b_.stopping = true;
    w_.ready.wait(held, [&] { return b_.running == 0; });
    w_.batch = nullptr;
  }

 private:
  Workers &w_;
  Batch &b_;
};

}  // namespace

// How many threads the work is worth.
unsigned U_workerCount() {
  if (const char *text = getenv("BREM_THREADS")) {
    char *end = nullptr;
    long n = strtol(text, &end, 10);
    if (end != text && *end == '\0' && n >= 1 && n <= 256) return static_cast<unsigned>(n);
  }
  cpu_set_t set;
  unsigned count = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
  return std::clamp(count, 1u, 32u);
}

// Runs the items on the workers and takes their results in order.
void U_inOrder(size_t n, unsigned threads, size_t ahead, const std::function<void(size_t)> &work,
               const std::function<void(size_t)> &done) {
  Workers &w = workers();
  threads = static_cast<unsigned>(std::min<size_t>(threads, n));
  if (threads <= 1 || !ensureThreads(w, threads)) {
    for (size_t i = 0; i < n; i++) {
      work(i);
      done(i);
    }
    return;
  }
  std::lock_guard<std::mutex> oneCall(w.oneCall);
  Batch b;
  b.n = n;
  b.ahead = std::max<size_t>(ahead, 1);
  b.limit = threads;
  b.work = &work;
  b.outcomes.resize(n);
  BatchInHand inHand(w, b);
  for (size_t i = 0; i < n; i++) {
    Outcome out;
    {
      std::unique_lock<std::mutex> held(w.lock);
      w.ready.wait(held, [&] { return b.outcomes[i].ready; });
      out = std::move(b.outcomes[i]);
      b.outcomes[i] = Outcome{};
    }
    if (!out.errors.empty()) {
      fwrite(out.errors.data(), 1, out.errors.size(), stderr);
      fflush(stderr);
    }
    if (out.exited || out.thrown) {
      inHand.stop();
      if (out.exited) U_exit(out.status);
      std::rethrow_exception(out.thrown);
    }
    done(i);
    {
      std::lock_guard<std::mutex> held(w.lock);
      b.finished = i + 1;
    }
    w.wake.notify_one();  // one more item may begin
  }
}
