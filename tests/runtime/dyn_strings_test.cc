/*
 * Exercises the grouped dynamic string store, whose numbered groups of texts are read with DynGet,
 * written with DynSet and DynPush, and shrunk with DynDelete, DynPop and DynTruncate.
 * kDynDefParams behaves as a stack and kDynFileLines as a queue, and kDynAllStacks counts both
 * together. All groups draw on one slot table, so a group can fail for lack of slots that another
 * group holds.
 */
#include "runtime/dyn_strings.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/errors.h"
#include "test_support.h"

namespace gestor {
namespace {

class DynStringsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Only the first real error is kept pending, so clearing it here keeps a note left by an
    // earlier test from hiding the ones this suite checks.
    ErrPendingClear();
  }
};

TEST_F(DynStringsTest, GetBeyondCountIsEmptyAndDoesNotExtend) {
  // A read past the count gives an empty text and no pending error, and it never adds slots: the
  // count stays 0 here and 1 after the push.
  EXPECT_EQ(Show(DynGet(4, 3)), "");
  EXPECT_EQ(DynCount(4), 0);
  ASSERT_EQ(DynPush(4, "x"), kOk);
  EXPECT_EQ(Show(DynGet(4, 1)), "");
  EXPECT_EQ(DynCount(4), 1);
  EXPECT_EQ(ErrPending().code, 0);
}

TEST_F(DynStringsTest, ImpossibleGroupIsEmptyAndNotedOnce) {
  // Groups 39 and 40 are refused with kErrStrOutBound noted against kModDynStrings, and the second
  // refusal leaves that first note as it was.
  EXPECT_EQ(Show(DynGet(40, 0)), "");
  EXPECT_EQ(ErrPending().code, kErrStrOutBound);
  EXPECT_EQ(ErrPending().module, kModDynStrings);
  EXPECT_EQ(DynSet(39, 0, "a"), kErrStrOutBound);
  EXPECT_EQ(ErrPending().module, kModDynStrings);   // the first one stays
}

TEST_F(DynStringsTest, SetBeyondCountFillsWithEmptyTexts) {
  // On an empty group, setting index 5 pads indices 0 to 4 with empty texts, so the count becomes
  // 6.
  ASSERT_EQ(DynSet(3, 5, "five"), kOk);
  EXPECT_EQ(DynCount(3), 6);
  for (uint16_t i = 0; i < 5; i++) EXPECT_EQ(Show(DynGet(3, i)), "") << i;
  EXPECT_EQ(Show(DynGet(3, 5)), "five");
}

// The texts of groups 0, 2 and 5 are interleaved. Lengthening a text, adding slots to group 0,
// deleting from group 2 and emptying a text each change group 0 or 2, and every read after such a
// step expects the other groups' texts unchanged.
TEST_F(DynStringsTest, GroupsKeepTheirTextsWhenNeighboursChange) {
  ASSERT_EQ(DynPush(2, "b0"), kOk);
  ASSERT_EQ(DynPush(0, "a0"), kOk);
  ASSERT_EQ(DynPush(5, "c0"), kOk);
  ASSERT_EQ(DynPush(2, "b1"), kOk);
  ASSERT_EQ(DynSet(0, 0, "A-longer"), kOk);
  ASSERT_EQ(DynSet(0, 2, "a2"), kOk);   // inserts two slots before group 2
  EXPECT_EQ(Show(DynGet(0, 0)), "A-longer");
  EXPECT_EQ(Show(DynGet(0, 1)), "");
  EXPECT_EQ(Show(DynGet(0, 2)), "a2");
  EXPECT_EQ(Show(DynGet(2, 0)), "b0");
  EXPECT_EQ(Show(DynGet(2, 1)), "b1");
  EXPECT_EQ(Show(DynGet(5, 0)), "c0");
  // Deleting index 0 moves the later texts down, so b1 becomes index 0 and the count drops from 2
  // to 1.
  ASSERT_EQ(DynDelete(2, 0), kOk);
  EXPECT_EQ(Show(DynGet(2, 0)), "b1");
  EXPECT_EQ(DynCount(2), 1);
  EXPECT_EQ(Show(DynGet(5, 0)), "c0");
  // Setting an empty text keeps the slot, so index 2 of group 0 still reads a2.
  ASSERT_EQ(DynSet(0, 0, ""), kOk);
  EXPECT_EQ(Show(DynGet(0, 2)), "a2");
  EXPECT_EQ(Show(DynGet(5, 0)), "c0");
}

TEST_F(DynStringsTest, SetFromOwnTextStoresTheRightBytes) {
  const uint16_t mark = StackMark();
  ASSERT_EQ(DynPush(6, "first"), kOk);
  ASSERT_EQ(DynPush(6, "second"), kOk);
  ASSERT_EQ(DynSet(6, 0, DynLast(6)), kOk);   // source lies after the slot
  EXPECT_EQ(Show(DynGet(6, 0)), "second");
  ASSERT_EQ(DynPush(6, DynGet(6, 0)), kOk);  // source lies before the slot
  EXPECT_EQ(Show(DynGet(6, 2)), "second");
  // StrSub takes start 2 from zero and length 3, so "second" gives "con".
  ASSERT_EQ(DynSet(6, 1, StrSub(DynGet(6, 1), 2, 3)), kOk);   // a part of itself
  EXPECT_EQ(Show(DynGet(6, 1)), "con");
  EXPECT_EQ(StackMark(), mark);   // the copy was released
}

TEST_F(DynStringsTest, StacksTakeFromTheEndQueuesFromTheFront) {
  for (StrSlice s : {StrSlice("a"), StrSlice("b"), StrSlice("c")}) {
    ASSERT_EQ(DynPush(kDynDefParams, s), kOk);
    ASSERT_EQ(DynPush(kDynFileLines, s), kOk);
  }
  EXPECT_EQ(Show(DynLast(kDynDefParams)), "c");
  // The stack hands out its last push, c, and the queue its first, a.
  EXPECT_EQ(Show(DynLast(kDynFileLines)), "a");
  ASSERT_EQ(DynPop(kDynFileLines), kOk);
  EXPECT_EQ(Show(DynLast(kDynFileLines)), "b");
  // After one pop from the queue this is 3 + 2 = 5.
  EXPECT_EQ(DynCount(kDynAllStacks), 5);
  EXPECT_EQ(Show(DynPopCopy(kDynDefParams)), "c");
  EXPECT_EQ(DynCount(kDynDefParams), 2);
  // The queue holds b,c after the pop, and truncating it to one item keeps c.
  ASSERT_EQ(DynTruncate(kDynFileLines, 1), kOk);
  EXPECT_EQ(Show(DynLast(kDynFileLines)), "c");   // truncation took the front
  ASSERT_EQ(DynTruncate(kDynDefParams, 0), kOk);
  EXPECT_EQ(DynCount(kDynDefParams), 0);
}

TEST_F(DynStringsTest, PopOfAnEmptyGroupChangesNothing) {
  ASSERT_EQ(DynPush(7, "keep"), kOk);
  // Popping an empty group returns kOk, and DynPopCopy gives an empty text. kDynAllStacks staying
  // at 0 and group 7 keeping its text show that nothing else was touched.
  EXPECT_EQ(DynPop(kDynDefParams), kOk);
  EXPECT_EQ(DynPop(38), kOk);
  EXPECT_EQ(Show(DynPopCopy(33)), "");
  EXPECT_EQ(DynCount(kDynAllStacks), 0);
  EXPECT_EQ(Show(DynGet(7, 0)), "keep");
}

TEST_F(DynStringsTest, PopParamTurnsEscIntoEmpty) {
  ASSERT_EQ(DynPush(kDynCallParams, "x"), kOk);
  ASSERT_EQ(DynPush(kDynCallParams, StrSlice("\x1b")), kOk);
  // DynPopParam takes from the end, so the ESC pushed last comes back first, as an empty text.
  EXPECT_EQ(Show(DynPopParam()), "");
  EXPECT_EQ(Show(DynPopParam()), "x");
  EXPECT_EQ(DynCount(kDynCallParams), 0);
}

TEST_F(DynStringsTest, ErrorSliceIsPassedOn) {
  // An error slice makes DynSet return that slice's code and store nothing.
  EXPECT_EQ(DynSet(1, 0, StrSlice::Err(kErrNoData)), kErrNoData);
  EXPECT_EQ(DynCount(1), 0);
}

TEST_F(DynStringsTest, FullBlockFailsWithoutChangingTexts) {
  const std::string big(60000, 'x');
  ASSERT_EQ(DynPush(8, StrOf(big)), kOk);
  ASSERT_EQ(DynPush(8, "tail"), kOk);
  // 60000 bytes plus the 4 of "tail" are in use, and this text would fill the rest of the block.
  const std::string more(kDynDataSize - 60004, 'y');   // exactly reaches capacity
  // The call returns kErrStrOutBound, while the pending error records kErrLoadStr from
  // kModStringAssign. Index 3 would have added an empty slot at 2, which the failure also
  // withholds.
  EXPECT_EQ(DynSet(8, 3, StrOf(more)), kErrStrOutBound);
  EXPECT_EQ(ErrPending().code, kErrLoadStr);
  EXPECT_EQ(ErrPending().module, kModStringAssign);
  EXPECT_EQ(DynCount(8), 2);   // the failed set added no empty slots
  EXPECT_EQ(Show(DynGet(8, 1)), "tail");
  ASSERT_EQ(DynSet(8, 2, StrOf(more.substr(1))), kOk);   // one byte less fits
  EXPECT_EQ(DynGet(8, 2).len, more.size() - 1);
  EXPECT_EQ(DynGet(8, 0).len, big.size());
}

TEST_F(DynStringsTest, SlotTableLimit) {
  // 2047 slots can be in use; the set that would reach 2048 fails.
  ASSERT_EQ(DynSet(10, 2046, "last"), kOk);
  EXPECT_EQ(DynCount(10), 2047);
  // The limit is on the whole table: with group 10 holding 2047 slots, a push to group 11 fails
  // until one of group 10's slots is deleted.
  EXPECT_EQ(DynPush(11, "one more"), kErrStrOutBound);
  EXPECT_EQ(DynCount(11), 0);
  ASSERT_EQ(DynDelete(10, 0), kOk);
  ASSERT_EQ(DynPush(11, "fits"), kOk);
  // The delete moved "last" down from index 2046 to 2045.
  EXPECT_EQ(Show(DynGet(10, 2045)), "last");
  EXPECT_EQ(Show(DynGet(11, 0)), "fits");
}

}  // namespace
}  // namespace gestor
