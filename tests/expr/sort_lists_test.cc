// Sorted item lists (SORT$).
#include "expr/sort_lists.h"

#include <cstring>
#include <string>

#include "runtime/mem_blocks.h"
#include "test_support.h"

namespace gestor {
namespace {

// Exercises sorted item lists in two ways: whole lists sorted in one call under option flags, and
// handle lists built item by item with SortNew, SortAdd, SortMove, SortGet and SortKill. A handle
// is a fixed-length text that each call takes and returns, so every step assigns the result back
// to h before the next call. TearDown calls SortListsDone before the runtime's own tear-down, so
// the lists' state ends while the runtime is still up.
class SortTest : public RuntimeTest {
 protected:
  void TearDown() override {
    SortListsDone();
    RuntimeTest::TearDown();
  }
};

// Items are padded to the longest unless kSortTrim is given. With "b,'a,1'" the quoted item is 5
// bytes long, so b comes back as "b" plus four spaces. kSortNulList makes NUL the separator in
// place of the comma.
TEST_F(SortTest, ListSortingOptions) {
  EXPECT_EQ(Show(SortList("b,c,a", 0)), "a,b,c");
  EXPECT_EQ(Show(SortList("b,c,a", kSortDescending)), "c,b,a");
  EXPECT_EQ(Show(SortList("b,a,b,a", kSortUnique)), "a,b");
  EXPECT_EQ(Show(SortList("b,a,b,a", 0)), "a,a,b,b");
  EXPECT_EQ(Show(SortList("bb,a", 0)), "a ,bb");  // items padded to the longest
  EXPECT_EQ(Show(SortList("bb,a", kSortTrim)), "a,bb");
  EXPECT_EQ(Show(SortList(StrOf(std::string("y\0x", 3)), kSortNulList)), std::string("x\0y", 3));
  EXPECT_EQ(Show(SortList("b,'a,1'", 0)), "'a,1',b    ");  // quoted commas do not split
  EXPECT_EQ(Show(SortList("", 0)), "");
}

TEST_F(SortTest, HandleCommands) {
  // Items longer than this list allows are refused. Here "toolong" fails with 163 where the 3-byte
  // "abc" is accepted.
  StrSlice h = SortNew(1, 3, kSortTrim);
  ASSERT_EQ(h.len, kSortHandleLen);
  h = SortAdd(h, "b");
  h = SortAdd(h, "abc");
  h = SortAdd(h, "c");
  ASSERT_TRUE(h.ok());
  int16_t ier = -1;
  // ier is 0 after a move that lands on an item. It is 2 when the move would leave the list, and
  // the position then stays where it was.
  h = SortMove(h, kSortFirst, &ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(Show(SortGet(h)), "abc");
  h = SortMove(h, kSortNext, &ier);
  EXPECT_EQ(Show(SortGet(h)), "b");
  h = SortMove(h, kSortNext, &ier);
  EXPECT_EQ(ier, 0);
  h = SortMove(h, kSortNext, &ier);
  EXPECT_EQ(ier, 2);  // past the end: stays on the last item
  EXPECT_EQ(Show(SortGet(h)), "c");
  // From the first item, Previous reports 2 and keeps "abc" current.
  h = SortMove(h, kSortFirst, &ier);
  h = SortMove(h, kSortPrevious, &ier);
  EXPECT_EQ(ier, 2);
  EXPECT_EQ(Show(SortGet(h)), "abc");
  EXPECT_EQ(Show(SortAdd(h, "toolong")), "<err 163>");
  EXPECT_EQ(SortKill(h), kOk);
  // After a kill the handle's block is gone, so a second kill cannot find it.
  EXPECT_EQ(SortKill(h), kErrSyntax);  // its block has gone
}

// Under kSortUnique only the leading key bytes are compared, so "a222" matches "a111" on 'a' and
// is dropped. The order also follows the key, so '0' sorts before 'a'.
TEST_F(SortTest, UniqueKeysCompareOnlyTheKeyLength) {
  StrSlice h = SortNew(4, 1, kSortUnique);
  h = SortAdd(h, "a111");
  h = SortAdd(h, "a222");  // same one-byte key: not added
  h = SortAdd(h, "0xyz");
  int16_t ier = 0;
  h = SortMove(h, kSortLast, &ier);
  EXPECT_EQ(Show(SortGet(h)), "a111");
  h = SortMove(h, kSortPrevious, &ier);
  EXPECT_EQ(Show(SortGet(h)), "0xyz");
  h = SortMove(h, kSortPrevious, &ier);
  EXPECT_EQ(ier, 2);
}

// One hundred 3-byte items outgrow the first block. In descending order "099" comes first and
// "000" last.
TEST_F(SortTest, ListGrowsBeyondItsFirstBlock) {
  StrSlice h = SortNew(3, 3, kSortDescending);
  for (int i = 0; i < 100; i++) h = SortAdd(h, StrFormat(3, "%03d", i));
  ASSERT_TRUE(h.ok());
  int16_t ier = 0;
  h = SortMove(h, kSortFirst, &ier);
  EXPECT_EQ(Show(SortGet(h)), "099");
  h = SortMove(h, kSortLast, &ier);
  EXPECT_EQ(Show(SortGet(h)), "000");
}

// Each handle is checked before use: one of the wrong length is refused with 147. So is one whose
// leading pointer bytes name a live block of another owner (7), and so is one whose byte 16 claims
// 100 items. The block taken for owner 7 is freed at the end.
TEST_F(SortTest, ForgedHandlesAreRefused) {
  EXPECT_EQ(Show(SortAdd("short", "x")), "<err 147>");
  StrSlice h = SortAdd(SortNew(2, 2, 0), "ab");
  ASSERT_TRUE(h.ok());
  std::string forged = h.str();
  char* other = static_cast<char*>(BlockAlloc(7, 4096, 0));
  std::memcpy(&forged[0], &other, sizeof(other));  // a live block of another owner
  EXPECT_EQ(Show(SortAdd(StrOf(forged), "cd")), "<err 147>");
  forged = h.str();
  forged[16] = 100;  // more items than the block holds
  EXPECT_EQ(Show(SortGet(StrOf(forged))), "<err 147>");
  EXPECT_EQ(BlockFree(7, other), kOk);
}

}  // namespace
}  // namespace gestor
