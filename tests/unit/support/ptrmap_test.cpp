// The flat pointer maps of the dataflow passes: lookups after growth, the
// null key, and clearing.
#include "support/ptrmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PtrMap, KeepsEveryEntryThroughGrowthAndClear) {
  std::vector<int> objects(5000);
  U_PtrMap<int *, std::vector<int>> map;
  for (size_t i = 0; i < objects.size(); i++) {
    auto [value, entered] = map.emplace(&objects[i], std::vector<int>{static_cast<int>(i)});
    ASSERT_TRUE(entered);
    ASSERT_EQ((*value)[0], static_cast<int>(i));
  }
  EXPECT_EQ(map.size(), objects.size());
  for (size_t i = 0; i < objects.size(); i += 7) {
    std::vector<int> *value = map.find(&objects[i]);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ((*value)[0], static_cast<int>(i));
  }
  // A second emplace keeps the first value; operator[] finds it too.
  EXPECT_FALSE(map.emplace(&objects[3], std::vector<int>{-1}).second);
  EXPECT_EQ(map[&objects[3]][0], 3);

  map.clear();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.find(&objects[3]), nullptr);
  EXPECT_TRUE(map[&objects[3]].empty());  // entered again as a fresh value
  EXPECT_EQ(map.size(), 1u);
}

TEST(PtrMap, ReserveKeepsTheEntriesAndRoomGrowsNoMore) {
  std::vector<int> objects(3000);
  U_PtrMap<int *, int> map;
  for (int i = 0; i < 100; i++) map.emplace(&objects[i], i);
  map.reserve(objects.size());
  for (int i = 0; i < 100; i++) ASSERT_EQ(*map.find(&objects[i]), i);
  for (size_t i = 100; i < objects.size(); i++) map.emplace(&objects[i], static_cast<int>(i));
  map.reserve(10);  // never shrinks
  EXPECT_EQ(map.size(), objects.size());
  for (size_t i = 0; i < objects.size(); i++) ASSERT_EQ(*map.find(&objects[i]), static_cast<int>(i));
  int other = 0;
  EXPECT_EQ(map.find(&other), nullptr);
}

TEST(PtrMap, NullIsAKeyOfItsOwn) {
  int a = 0;
  U_PtrMap<int *, int> map;
  EXPECT_EQ(map.find(nullptr), nullptr);  // an empty map has no null entry
  map.emplace(&a, 1);
  EXPECT_EQ(map.find(nullptr), nullptr);  // nor does a free slot stand for one
  map[nullptr] = 2;
  ASSERT_NE(map.find(nullptr), nullptr);
  EXPECT_EQ(*map.find(nullptr), 2);
  EXPECT_EQ(*map.find(&a), 1);
  EXPECT_EQ(map.size(), 2u);
  map.clear();
  EXPECT_EQ(map.find(nullptr), nullptr);

  U_PtrSet<int *> set;
  EXPECT_TRUE(set.insert(&a));
  EXPECT_FALSE(set.insert(&a));
  EXPECT_FALSE(set.contains(nullptr));
  EXPECT_TRUE(set.insert(nullptr));
  EXPECT_TRUE(set.contains(nullptr));
}

}  // namespace
