// The programs' operator new and delete: blocks of every size are aligned,
// apart from each other, used again once freed, and may be freed by another
// thread than the one that made them.
#include "support/alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A block of the given size filled with a byte of its own.
struct Block {
  unsigned char *p;
  size_t size;
  unsigned char fill;
};

// Whether every byte of the block still holds its fill.
bool intact(const Block &b) {
  for (size_t i = 0; i < b.size; i++)
    if (b.p[i] != b.fill) return false;
  return true;
}

TEST(Alloc, BlocksAreAlignedAndApartAcrossEverySize) {
  std::vector<Block> blocks;
  for (int round = 0; round < 3; round++)
    for (size_t size = 0; size <= 600; size += (size < 300 ? 1 : 37)) {
      auto *p = static_cast<unsigned char *>(::operator new(size));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
      unsigned char fill = static_cast<unsigned char>(blocks.size() * 7 + 1);
      memset(p, fill, size);
      blocks.push_back({p, size, fill});
    }
  for (const Block &b : blocks) ASSERT_TRUE(intact(b)) << b.size;
  // Every other block freed and made again: the rest keep their bytes.
  for (size_t i = 0; i < blocks.size(); i += 2) {
    ::operator delete(blocks[i].p);
    blocks[i].p = static_cast<unsigned char *>(::operator new(blocks[i].size));
    memset(blocks[i].p, blocks[i].fill, blocks[i].size);
  }
  for (const Block &b : blocks) ASSERT_TRUE(intact(b)) << b.size;
  for (const Block &b : blocks) ::operator delete(b.p, b.size);
}

TEST(Alloc, FreedSmallBlocksAreUsedAgain) {
  if (!U_smallBlocks()) GTEST_SKIP() << "the standard operator new is in use";
  void *a = ::operator new(40);
  ::operator delete(a);
  void *b = ::operator new(48);  // the same size class
  EXPECT_EQ(a, b);
  ::operator delete(b);
}

TEST(Alloc, ABlockMayBeFreedByAnotherThread) {
  std::vector<int *> made;
  std::thread maker([&made] {
    for (int i = 0; i < 1000; i++) made.push_back(new int[1 + i % 50]{i});
  });
  maker.join();
  for (size_t i = 0; i < made.size(); i++) ASSERT_EQ(made[i][0], static_cast<int>(i));
  for (int *p : made) delete[] p;
  // This thread's lists now hold the blocks; they serve it as its own.
  std::vector<std::vector<int>> again;
  for (int i = 0; i < 1000; i++) again.emplace_back(1 + i % 50, i);
  for (size_t i = 0; i < again.size(); i++) ASSERT_EQ(again[i].back(), static_cast<int>(i));
}

}  // namespace
