// Work over threads taken in order, and relocatable temporary names.
#include "support/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp.h"
#include "support/util.h"

namespace {

// The results come in order whatever order the workers finish in, and what
// each item writes to its diagnostics stream comes just before its result;
// with a window of one item, of a few, and wider than the work.
TEST(InOrder, ResultsAndMessagesInOrder) {
  struct Shape {
    unsigned threads;
    size_t ahead;
  };
  for (Shape shape : {Shape{6, 8}, Shape{4, 1}, Shape{3, 1000}}) {
    SCOPED_TRACE("threads " + std::to_string(shape.threads) + ", ahead " + std::to_string(shape.ahead));
    const size_t n = 200;
    std::vector<int> squares(n, -1);
    std::vector<size_t> order;
    testing::internal::CaptureStderr();
    U_inOrder(
        n, shape.threads, shape.ahead,
        [&](size_t i) {
          volatile unsigned spin = 0;
          for (unsigned k = 0; k < (i % 7) * 20000; k++) spin = spin + k;  // uneven items
          squares[i] = static_cast<int>(i * i);
          fprintf(U_stderr(), "<%zu>", i);
        },
        [&](size_t i) {
          EXPECT_EQ(squares[i], static_cast<int>(i * i));
          order.push_back(i);
          fprintf(stderr, "[%zu]", i);
        });
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(order.size(), n);
    std::string expected;
    for (size_t i = 0; i < n; i++) {
      EXPECT_EQ(order[i], i);
      expected += "<" + std::to_string(i) + ">[" + std::to_string(i) + "]";
    }
    EXPECT_EQ(errors, expected);
  }
}

// After a long first item has kept the window full and the workers asleep,
// every worker goes back to work, not just the one or two that the first
// results happen to wake: the later items meet four at a time, which only
// four workers running together can do. (The wait is a limit for a run
// that has lost its workers, not a measure of speed.)
TEST(InOrder, EveryWorkerResumesAfterTheWindowWasFull) {
  const unsigned threads = 4;
  const size_t ahead = 8, n = 8 + 4 * 20;
  std::mutex lock;
  std::condition_variable changed;
  size_t earlyDone = 0;
  std::vector<size_t> arrived(n / threads + 1, 0);
  bool stranded = false;
  U_inOrder(
      n, threads, ahead,
      [&](size_t i) {
        std::unique_lock<std::mutex> held(lock);
        if (i == 0) {
          changed.wait(held, [&] { return earlyDone == ahead - 1; });
        } else if (i < ahead) {
          earlyDone++;
          changed.notify_all();
        } else {
          size_t group = (i - ahead) / threads;
          arrived[group]++;
          changed.notify_all();
          // Once one group has waited in vain, the rest do not wait.
          if (!changed.wait_for(held, std::chrono::seconds(60),
                                [&] { return stranded || arrived[group] == threads; }))
            stranded = true;
        }
      },
      [](size_t) {});
  EXPECT_FALSE(stranded) << "fewer than " << threads << " workers took the items after the first";
}

// An item that throws ends the call in its turn: the items before it are
// taken, none after it, and its message comes out before the exception.
TEST(InOrder, FirstFailureInOrderEndsTheCall) {
  std::vector<size_t> taken;
  testing::internal::CaptureStderr();
  try {
    U_inOrder(
        100, 4, 16,
        [&](size_t i) {
          if (i == 30 || i == 60) {
            fprintf(U_stderr(), "item %zu fails\n", i);
            throw std::runtime_error("item " + std::to_string(i));
          }
        },
        [&](size_t i) { taken.push_back(i); });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "item 30");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "item 30 fails\n");
  ASSERT_EQ(taken.size(), 30u);
  EXPECT_EQ(taken.back(), 29u);
}

// U_exit on a worker ends the run on the calling thread, with the status,
// after the items before it.
TEST(InOrder, ExitOfAnItemIsTheCallersExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the workers stay out of the child
  EXPECT_EXIT(
      {
        U_inOrder(
            50, 4, 8,
            [](size_t i) {
              if (i == 20) {
                fputs("twenty\n", U_stderr());
                U_exit(7);
              }
            },
            [](size_t i) { fprintf(stderr, "%zu ", i); });
        exit(0);
      },
      testing::ExitedWithCode(7), "18 19 twenty\n$");
}

// Fresh names made relocatable are renumbered from the first number given;
// a stray mark is refused.
TEST(Relocation, FreshNamesTakeTheFirstNumberGiven) {
  Temp_resetAll();
  Temp_namedtemp(500, T_int);
  Temp_beginRelocatable();
  Temp_temp a = Temp_newtemp(T_int);
  Temp_temp b = Temp_newtemp(T_float);
  int64_t taken = Temp_endRelocatable();
  ASSERT_EQ(taken, 2);
  std::string text = std::string("%r") + a->name + " = %r" + b->name + " + %r500";
  std::string out = "x:";
  Temp_beginRelocatableLabels();
  Temp_label l0 = Temp_newlabel_prefix('C');
  Temp_label l1 = Temp_newlabel();
  ASSERT_EQ(Temp_endRelocatableLabels(), 2);
  EXPECT_EQ(Temp_relocatableIndex(Temp_labelstring(l1)), 1);
  text += std::string(" br ") + Temp_labelstring(l0) + ", " + Temp_labelstring(l1);
  ASSERT_TRUE(Temp_relocate(text, {7000, taken}, {40, 2}, out));
  EXPECT_EQ(out, "x:%r7000 = %r7001 + %r500 br C40, L41");
  std::string stray;
  EXPECT_FALSE(Temp_relocate(std::string("a\x01") + "9\x02", {1, 2}, {}, stray));  // 9 is not below 2
  EXPECT_FALSE(Temp_relocate(std::string("a\x01") + "0\x03", {1, 2}, {}, stray));  // no labels given
  EXPECT_FALSE(Temp_relocate("a\x01x\x02", {1, 2}, {}, stray));
  EXPECT_FALSE(Temp_relocate("a\x01", {1, 2}, {}, stray));
  // A name that raises the counter while names are relocatable spoils them.
  Temp_beginRelocatable();
  Temp_newtemp(T_int);
  Temp_namedtemp(900, T_int);
  EXPECT_EQ(Temp_endRelocatable(), -1);
  Temp_resetAll();
}

}  // namespace
