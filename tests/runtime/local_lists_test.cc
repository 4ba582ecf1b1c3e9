/*
 * Exercises local lists, which are numbered lists of fixed-size items grown by LocalSet, read by
 * LocalGet, shrunk by LocalRemove and measured by LocalCount. The first item sets a list's item
 * size, and later sets must match it. A list emptied by removals is freed and can start again with
 * another size.
 */
#include "runtime/local_lists.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_support.h"

namespace gestor {
namespace {

using LocalListsTest = RuntimeTest;

TEST_F(LocalListsTest, GrowsByExactSizeWithZeroedGaps) {
  const int32_t v = 0x11223344;
  EXPECT_EQ(LocalCount(kListVarNums, kLocalCountItems), 0);
  // Setting index 3 of an empty list grows it to four 4-byte items, with indices 0 to 2
  // zero-filled.
  ASSERT_NE(LocalSet(kListVarNums, 3, &v, 4), nullptr);
  EXPECT_EQ(LocalCount(kListVarNums, kLocalCountItems), 4);
  EXPECT_EQ(LocalCount(kListVarNums, kLocalItemSize), 4);
  for (uint16_t i = 0; i < 3; i++) {
    int32_t got;
    std::memcpy(&got, LocalGet(kListVarNums, i), 4);
    EXPECT_EQ(got, 0) << i;
  }
  ASSERT_NE(LocalSet(kListVarNums, 4, &v, 4), nullptr);   // just past the end
  EXPECT_EQ(LocalCount(kListVarNums, kLocalCountItems), 5);
  int32_t got;
  std::memcpy(&got, LocalGet(kListVarNums, 4), 4);
  EXPECT_EQ(got, v);
  // Index 5 lies past the five items, and kListProcs was never set, so both reads give null.
  EXPECT_EQ(LocalGet(kListVarNums, 5), nullptr);
  EXPECT_EQ(LocalGet(kListProcs, 0), nullptr);
}

TEST_F(LocalListsTest, SetFromAnItemOfTheSameListWhileGrowing) {
  const int32_t v = 77;
  ASSERT_NE(LocalSet(kListVarNums, 0, &v, 4), nullptr);
  // The source points into the same list that this set grows, yet the new item and the old item
  // both read 77.
  int32_t* copy = static_cast<int32_t*>(LocalSet(kListVarNums, 1, LocalGet(kListVarNums, 0), 4));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(*copy, 77);
  EXPECT_EQ(*static_cast<int32_t*>(LocalGet(kListVarNums, 0)), 77);
}

TEST_F(LocalListsTest, ItemSizeMismatchGivesNullAndChangesNothing) {
  const int16_t a = 7;
  ASSERT_NE(LocalSet(kListVarInts, 0, &a, 2), nullptr);
  const int32_t b = 9;
  // A 4-byte item for a list of 2-byte items gives null and leaves the count at 1.
  EXPECT_EQ(LocalSet(kListVarInts, 1, &b, 4), nullptr);
  EXPECT_EQ(LocalCount(kListVarInts, kLocalCountItems), 1);
  EXPECT_EQ(*static_cast<int16_t*>(LocalGet(kListVarInts, 0)), 7);
  // kLocalLists itself is refused as a list number.
  EXPECT_EQ(LocalSet(kLocalLists, 0, &a, 2), nullptr);
}

TEST_F(LocalListsTest, RemoveMovesDownAndFreesTheEmptyList) {
  for (int16_t i = 0; i < 3; i++) ASSERT_NE(LocalSet(kListScreens, i, &i, 2), nullptr);
  ASSERT_EQ(LocalRemove(kListScreens, 0), kOk);
  EXPECT_EQ(*static_cast<int16_t*>(LocalGet(kListScreens, 0)), 1);
  EXPECT_EQ(*static_cast<int16_t*>(LocalGet(kListScreens, 1)), 2);
  // Removing index 0 moved the later items down, so only indices 0 and 1 remain and index 2 fails
  // with kErrStructMem.
  EXPECT_EQ(LocalRemove(kListScreens, 2), kErrStructMem);
  ASSERT_EQ(LocalRemove(kListScreens, 1), kOk);
  ASSERT_EQ(LocalRemove(kListScreens, 0), kOk);
  // An item size of 0 shows that the list was freed once its last item was removed.
  EXPECT_EQ(LocalCount(kListScreens, kLocalItemSize), 0);   // gone
  EXPECT_EQ(LocalRemove(kListScreens, 0), kErrStructMem);
  const int64_t wide = 5;   // a new list may take another item size
  ASSERT_NE(LocalSet(kListScreens, 0, &wide, 8), nullptr);
  EXPECT_EQ(LocalCount(kListScreens, kLocalItemSize), 8);
}

}  // namespace
}  // namespace gestor
