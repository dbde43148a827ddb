// Allocation, string copies and the large-stack runner.
#include "support/util.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

TEST(String, CopiesIntoAFreshBlock) {
  char empty[] = "";
  char *e = String(empty);
  EXPECT_NE(e, empty);
  EXPECT_EQ(e[0], '\0');

  char buf[] = "abc";
  char *copy = String(buf);
  EXPECT_NE(copy, buf);
  buf[0] = 'x';
  EXPECT_STREQ(copy, "abc");
}

TEST(CheckedMalloc, NegativeSizeRunsOutOfMemory) {
  EXPECT_EXIT(checked_malloc(-1), testing::ExitedWithCode(1), "^\nRan out of memory!\n$");
}

TEST(CheckedMalloc, ZeroSizeIsNotNull) { EXPECT_NE(checked_malloc(0), nullptr); }

TEST(BoolList, Cells) {
  U_boolList l = U_BoolList(true, U_BoolList(false, nullptr));
  EXPECT_TRUE(l->head);
  EXPECT_FALSE(l->tail->head);
  EXPECT_EQ(l->tail->tail, nullptr);
}

// Recurses depth levels, with a frame that cannot be optimised away.
__attribute__((noinline)) static int descend(int depth) {
  volatile char frame[64];
  frame[0] = 1;
  if (depth == 0) return 0;
  int below = descend(depth - 1);
  return below + frame[0];  // the frame is read after the call returns
}

TEST(RunWithLargeStack, ReturnsResultAndAllowsDeepRecursion) {
  EXPECT_EQ(U_runWithLargeStack([] { return 42; }), 42);
  EXPECT_EQ(U_runWithLargeStack([] { return descend(2000000); }), 2000000);
}

TEST(RunWithLargeStack, ExitInsideWorkFlushesStdout) {
  std::string path = testing::TempDir() + "large_stack_exit.txt";
  EXPECT_EXIT(
      {
        if (!freopen(path.c_str(), "w", stdout)) abort();
        U_runWithLargeStack([] {
          printf("partial line");
          exit(3);
          return 0;
        });
      },
      testing::ExitedWithCode(3), "");
  FILE *f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  EXPECT_EQ(std::string(buf, n), "partial line");
}

// Fills count blocks of the work pool with their own numbers and checks
// them all: a pool that grows through many chunks hands out memory that is
// apart and writable.
static bool fillAndCheckWork(int count) {
  std::vector<int64_t *> blocks;
  for (int i = 0; i < count; i++) {
    int64_t *b = static_cast<int64_t *>(checked_malloc(4096));
    for (int k = 0; k < 512; k++) b[k] = int64_t{i} * 512 + k;
    blocks.push_back(b);
  }
  for (int i = 0; i < count; i++)
    for (int k = 0; k < 512; k++)
      if (blocks[i][k] != int64_t{i} * 512 + k) return false;
  return true;
}

// A pool far larger than a few chunks works in the process and in a child
// made by fork while the chunks are being made ready ahead (the child must
// not wait for a thread it does not have).
TEST(WorkPool, GrowsThroughManyChunksAlsoInAForkedChild) {
  U_pool pool = U_newPool();
  U_swapWork(pool);
  EXPECT_TRUE(fillAndCheckWork(16384));  // 64 MiB
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(fillAndCheckWork(16384) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  U_swapWork(pool);
  U_freePool(pool);
}
