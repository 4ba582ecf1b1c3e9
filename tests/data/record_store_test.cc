// The record operations give the same results and statuses on both stores:
// the device's data and index files, and tables of a database.
#include <algorithm>

#include "data/data_file.h"
#include "data/record_buffer.h"
#include "expr/variables.h"
#include "runtime/errors.h"
#include "sql_fixture.h"

namespace gestor {
namespace {

using Codes = std::vector<std::string>;

class StoreTest : public DataFileTest, public ::testing::WithParamInterface<Store> {
 protected:
  void SetUp() override {
    DataFileTest::SetUp();
    UseStore(GetParam(), &database_);
  }
  void TearDown() override {
    DataFileTest::TearDown();   // closes the files and the connection
    database_.reset();
  }

  std::unique_ptr<TestDatabase> database_;
};

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(Store::kFiles, Store::kDatabase), StoreName);

TEST_P(StoreTest, MovesFollowTheCurrentKey) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(FileMove(kArts, kActNext), kStatusEnd);   // empty
  EXPECT_EQ(FileMove(kArts, kActBottom), kStatusEnd);
  ASSERT_EQ(Put("3", "Cuerda"), kOk);
  ASSERT_EQ(Put("1", "Brida"), kOk);
  ASSERT_EQ(Put("2", "Anilla"), kOk);
  EXPECT_EQ(Walk(1), (Codes{"1", "2", "3"}));
  EXPECT_EQ(Walk(2), (Codes{"2", "1", "3"}));

  // NXT on the last record: status 2, position kept, record cleared.
  SelectKey(kArts, 1);
  EXPECT_EQ(FileMove(kArts, kActBottom), kStatusFound);
  EXPECT_EQ(Code(), "3");
  EXPECT_EQ(FileMove(kArts, kActNext), kStatusEnd);
  EXPECT_EQ(Show(RecordText(kArts, kRecordCurrent)), std::string(kArtsLen, ' '));
  EXPECT_EQ(FileMove(kArts, kActReload), kStatusFound);
  EXPECT_EQ(Code(), "3");
  EXPECT_EQ(FileMove(kArts, kActPrevious), kStatusFound);
  EXPECT_EQ(Code(), "2");
  // Backwards to the start: status 1 and the first record is read.
  EXPECT_EQ(FileMove(kArts, kActPrevious), kStatusFound);
  EXPECT_EQ(FileMove(kArts, kActPrevious), kStatusBefore);
  EXPECT_EQ(Code(), "1");
  EXPECT_EQ(FileMove(kArts, kActNext), kStatusFound);
  EXPECT_EQ(Code(), "2");
  EXPECT_EQ(FileMove(kArts, kActNew), kStatusCleared);
  EXPECT_EQ(LastStatus(kArts), kStatusCleared);
}

TEST_P(StoreTest, FindRules) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(FileFind(kArts, 1, "1", 0), kStatusEnd);   // empty
  EXPECT_EQ(Put("100", "Anilla"), kOk);
  EXPECT_EQ(Put("200", "Brida"), kOk);
  EXPECT_EQ(Put("210", "Brocha"), kOk);
  EXPECT_EQ(FileFind(kArts, 2, "Br", 0), kStatusFound);   // a prefix: the first match
  EXPECT_EQ(Code(), "200");
  EXPECT_EQ(FileFind(kArts, 2, "Bra", 0), kStatusBefore);  // on the next greater key
  EXPECT_EQ(Code(), "200");                                // buffer left as it was
  EXPECT_EQ(FileMove(kArts, kActReload), kStatusFound);    // the position is on it
  EXPECT_EQ(Code(), "200");
  EXPECT_EQ(FileFind(kArts, 2, "Brj", kFindReadNext), kStatusBefore);
  EXPECT_EQ(Field(2), "Brocha    ");
  EXPECT_EQ(FileFind(kArts, 2, "Zz", 0), kStatusEnd);
  // Beyond the end: PRV reads the last record, NXT stays at the end.
  EXPECT_EQ(FileMove(kArts, kActPrevious), kStatusFound);
  EXPECT_EQ(Code(), "210");
  EXPECT_EQ(FileFind(kArts, 2, "Zz", 0), kStatusEnd);
  EXPECT_EQ(FileMove(kArts, kActNext), kStatusEnd);
  EXPECT_EQ(FileFind(kArts, 1, "300", kFindSeed), kStatusEnd);
  EXPECT_EQ(Show(RecordText(kArts, kRecordCurrent)), "300" + std::string(kArtsLen - 3, ' '));
  // A value longer than the key is cut to it; an empty one searches a space.
  EXPECT_EQ(FileFind(kArts, 1, "210   and more", 0), kStatusFound);
  EXPECT_EQ(Code(), "210");
  EXPECT_EQ(FileFind(kArts, 1, "", kFindReadNext), kStatusBefore);
  EXPECT_EQ(Code(), "100");
  EXPECT_EQ(FileFind(kArts, 9, "1", 0), kErrDataOutBound);
  // Keys made of slices of two fields: family, then code.
  EXPECT_EQ(Put("050", "Zeta", "F0"), kOk);
  EXPECT_EQ(Walk(3), (Codes{"050", "100", "200", "210"}));
  EXPECT_EQ(FileFind(kArts, 3, "F1  200", 0), kStatusFound);
  EXPECT_EQ(Code(), "200");
}

TEST_P(StoreTest, DuplicatesKeepInsertionOrder) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  SelectKey(kArts, 2);
  EXPECT_EQ(Put("1", "Same"), kOk);
  EXPECT_EQ(Put("2", "Same"), kInsertDuplicate);   // stored all the same
  EXPECT_EQ(Code(), "2");                          // and positioned on it
  EXPECT_EQ(FileMove(kArts, kActReload), kStatusFound);
  EXPECT_EQ(Code(), "2");
  EXPECT_EQ(Put("0", "Same"), kInsertDuplicate);
  EXPECT_EQ(Put("5", "Samer"), kOk);               // a longer key is no duplicate
  EXPECT_EQ(Walk(2), (Codes{"1", "2", "0", "5"}));
  EXPECT_EQ(FileFind(kArts, 2, "Same", 0), kStatusFound);
  EXPECT_EQ(Code(), "1");
  EXPECT_EQ(FileRecordCount(kArts), 4u);
  EXPECT_TRUE(FileKeyTaken(kArts, 1, "5"));
  EXPECT_FALSE(FileKeyTaken(kArts, 1, "6"));
}

TEST_P(StoreTest, DeleteLeavesEveryOtherRecordAndMovesOn) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "Cc", "B"), kOk);
  EXPECT_EQ(Put("2", "Aa", "A"), kOk);
  EXPECT_EQ(Put("3", "Bb", "B"), kOk);
  EXPECT_EQ(Put("4", "Dd", "A"), kOk);
  ASSERT_EQ(FileFind(kArts, 3, "B", 0), kStatusFound);   // family B: code 1 first
  EXPECT_EQ(Code(), "1");
  ASSERT_EQ(FileDelete(kArts, 0), kOk);
  EXPECT_EQ(Walk(1), (Codes{"2", "3", "4"}));
  EXPECT_EQ(Walk(2), (Codes{"2", "3", "4"}));
  EXPECT_EQ(Walk(3), (Codes{"2", "4", "3"}));
  // The position now addresses the record that followed.
  ASSERT_EQ(FileFind(kArts, 1, "2", 0), kStatusFound);
  ASSERT_EQ(FileDelete(kArts, 0), kOk);
  EXPECT_EQ(FileMove(kArts, kActReload), kStatusFound);
  EXPECT_EQ(Code(), "3");
  // With flags 2 the record with the next key is found and read.
  ASSERT_EQ(FileDelete(kArts, kFindReadNext), kOk);
  EXPECT_EQ(LastStatus(kArts), kStatusBefore);
  EXPECT_EQ(Code(), "4");
  // Deleting the last record leaves the position beyond the end.
  ASSERT_EQ(FileDelete(kArts, 0), kOk);
  EXPECT_EQ(FileMove(kArts, kActReload), kStatusEnd);
  EXPECT_EQ(FileRecordCount(kArts), 0u);
}

TEST_P(StoreTest, UpdateRekeysAndThePositionFollows) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "Aa", "X"), kOk);
  EXPECT_EQ(Put("2", "Bb", "X"), kOk);
  EXPECT_EQ(Put("3", "Cc", "X"), kOk);
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  EXPECT_EQ(FileUpdate(kArts), kOk);   // nothing changed
  EXPECT_EQ(SetField(kArts, 2, "Zz"), kOk);
  EXPECT_EQ(SetField(kArts, 4, "9.5"), kOk);
  ASSERT_EQ(FileUpdate(kArts), kOk);
  // Saved twice without reading again: the second save builds on the first.
  EXPECT_EQ(SetField(kArts, 3, "Y"), kOk);
  ASSERT_EQ(FileUpdate(kArts), kOk);
  EXPECT_EQ(Walk(1), (Codes{"1", "2", "3"}));
  EXPECT_EQ(Walk(2), (Codes{"2", "3", "1"}));
  EXPECT_EQ(Walk(3), (Codes{"2", "3", "1"}));
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  EXPECT_EQ(Field(4), "      9.50");
  SelectKey(kArts, 2);
  ASSERT_EQ(FileFind(kArts, 2, "Bb", 0), kStatusFound);
  EXPECT_EQ(SetField(kArts, 2, "Zzz"), kOk);
  ASSERT_EQ(FileUpdate(kArts), kOk);
  EXPECT_EQ(FileMove(kArts, kActReload), kStatusFound);
  EXPECT_EQ(Code(), "2");
  EXPECT_EQ(FileMove(kArts, kActPrevious), kStatusFound);
  EXPECT_EQ(Code(), "1");
}

TEST_P(StoreTest, NoUpdateOrDeleteWithoutTheRecordAtThePosition) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "Aa"), kOk);
  EXPECT_EQ(Put("2", "Bb"), kOk);
  SelectKey(kArts, 1);
  EXPECT_FALSE(IsError(FileMove(kArts, kActBottom)));
  EXPECT_EQ(FileMove(kArts, kActNext), kStatusEnd);   // buffer cleared
  EXPECT_EQ(SetField(kArts, 1, "9"), kOk);
  EXPECT_EQ(FileUpdate(kArts), kErrNoData);
  EXPECT_EQ(FileDelete(kArts, 0), kErrNoData);
  ASSERT_EQ(FileFind(kArts, 1, "1", 0), kStatusFound);
  EXPECT_EQ(FileFind(kArts, 1, "15", 0), kStatusBefore);   // moved, old image kept
  EXPECT_EQ(SetField(kArts, 2, "Changed"), kOk);
  EXPECT_EQ(FileUpdate(kArts), kErrNoData);
  EXPECT_EQ(Walk(2), (Codes{"1", "2"}));
}

TEST_P(StoreTest, RecordNumbersPlacesAndCounts) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "Aa"), kOk);
  EXPECT_EQ(Put("2", "Bb"), kOk);
  EXPECT_EQ(Put("3", "Cc"), kOk);
  ASSERT_EQ(FileFind(kArts, 1, "2", 0), kStatusFound);
  const uint32_t two = FileRecordNumber(kArts);
  const FilePlace place = FileTell(kArts);
  EXPECT_FALSE(IsError(FileMove(kArts, kActTop)));
  EXPECT_NE(FileRecordNumber(kArts), two);
  EXPECT_EQ(ReadRecord(kArts, two, kRecordSaved), kOk);
  EXPECT_EQ(Show(GetField(kArts, 2, kRecordSaved)), "Bb        ");
  EXPECT_EQ(Code(), "1");   // the current half is left alone
  FileSeek(kArts, place);
  EXPECT_EQ(FileRecordNumber(kArts), two);
  EXPECT_EQ(FileMove(kArts, kActNext), kStatusFound);
  EXPECT_EQ(Code(), "3");
  EXPECT_EQ(ReadRecord(kArts, 0xFFFFFFF0u, 3), kErrRead);
  EXPECT_EQ(FileRecordCount(kArts), 3u);
  ASSERT_EQ(FileClose(kArts), kOk);
  EXPECT_EQ(FileRecordCount(kArts), 0u);   // closed
}

TEST_P(StoreTest, ALockedOpeningKeepsOtherModesOut) {
  ASSERT_EQ(FileOpen(kArts, kOpenLocked), kOk);
  EXPECT_EQ(FileOpen(kArts, kOpenLocked | kOpenReadOnly), kErrPermission);
  EXPECT_EQ(FileOpenMode(kArts), kOpenLocked);   // still open as it was
  EXPECT_EQ(FileClose(kArts), kOk);
  EXPECT_EQ(FileOpen(kArts, kOpenLocked | kOpenReadOnly), kOk);
  EXPECT_EQ(FileClose(kArts), kOk);
}

TEST_P(StoreTest, ReorganiseKeepsTheLiveRecords) {
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Put("1", "Aa"), kOk);
  EXPECT_EQ(Put("2", "Bb"), kOk);
  EXPECT_EQ(Put("3", "Cc"), kOk);
  ASSERT_EQ(FileFind(kArts, 1, "2", 0), kStatusFound);
  ASSERT_EQ(FileDelete(kArts, 0), kOk);
  ASSERT_EQ(FileReorganise(kArts), kOk);
  EXPECT_EQ(FileOpenMode(kArts), 0);   // ends closed
  ASSERT_EQ(FileOpen(kArts, kOpenCurrent), kOk);
  EXPECT_EQ(Walk(1), (Codes{"1", "3"}));
  EXPECT_EQ(Walk(2), (Codes{"1", "3"}));
}

}  // namespace
}  // namespace gestor
