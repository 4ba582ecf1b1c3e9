// The record list of document searches: the records of one document in
// key order, read back one by one.
#include "data/record_list.h"
#include "data/record_buffer.h"

#include "relations_fixture.h"

namespace gestor {
namespace {

class RecordListTest : public RelationsTest {
 protected:
  void SetUp() override {
    RelationsTest::SetUp();
    ASSERT_EQ(FileOpen(kDocLines, kOpenCurrent), kOk);
    // Document 0001: a header and lines 1, 2, 3; 0002: a header and line 1.
    for (const char* key : {"0001  1", "0002   ", "0001  3", "0001   ", "0001  2", "0002  1"}) {
      EXPECT_FALSE(IsError(FileMove(kDocLines, kActNew)));
      const std::string k = key;
      ASSERT_EQ(SetField(kDocLines, 1, StrOf(k.substr(0, 4))), kOk);
      ASSERT_EQ(SetField(kDocLines, 2, StrOf(k.substr(4))), kOk);
      ASSERT_EQ(FileInsert(kDocLines), kOk) << key;
    }
  }
  static std::string Keys() {
    std::string out;
    for (uint16_t i = 0; i < RecordListCount(kDocLines); ++i) {
      StackFrame frame;
      EXPECT_EQ(RecordListRead(kDocLines, kRecordCurrent, i), kOk);
      out += "[" + CurrentKeyValue(kDocLines, 1).str() + "]";
    }
    return out;
  }
};

TEST_F(RecordListTest, ListsTheRecordsInsideTheBoundInKeyOrder) {
  // The lines of 0001: from line 1 on, bounded by the document key.
  EXPECT_EQ(RecordListBuild(kDocLines, 1, "0001  1", "0001", 100, ""), kOk);
  EXPECT_EQ(LastStatus(kDocLines), kStatusFound);
  EXPECT_EQ(Keys(), "[0001  1][0001  2][0001  3]");
  // At most `max` of them.
  EXPECT_EQ(RecordListBuild(kDocLines, 1, "0001  1", "0001", 2, ""), kOk);
  EXPECT_EQ(Keys(), "[0001  1][0001  2]");
  // The header alone: bounded by the document key and a blank line number.
  EXPECT_EQ(RecordListBuild(kDocLines, 1, "0001   ", "0001   ", 100, ""), kOk);
  EXPECT_EQ(Keys(), "[0001   ]");
  // A condition skips records.
  EXPECT_EQ(RecordListBuild(kDocLines, 1, "0001  1", "0001", 100, "N_LINE{}<>2"), kOk);
  EXPECT_EQ(Keys(), "[0001  1][0001  3]");
  // Outside the list.
  EXPECT_EQ(RecordListRead(kDocLines, kRecordCurrent, 5), kErrDataOutBound);
  RecordListRelease(kDocLines);
  EXPECT_EQ(RecordListCount(kDocLines), 0);
}

TEST_F(RecordListTest, AnEmptyListLeavesTheRecordAsItWas) {
  ASSERT_EQ(FileFind(kDocLines, 1, "0002  1", 0), kStatusFound);
  EXPECT_EQ(RecordListBuild(kDocLines, 1, "0003", "0003", 100, ""), kStatusEnd);
  EXPECT_EQ(RecordListCount(kDocLines), 0);
  EXPECT_EQ(CurrentKeyValue(kDocLines, 1).str(), "0002  1");
  // A key that does not exist has no parts.
  EXPECT_EQ(RecordListBuild(kDocLines, 4, "0001", "", 100, ""), kErrData);
}

}  // namespace
}  // namespace gestor
