// The line table of document windows: cells, rows added on demand, lines
// inserted and deleted at the current line, trimming and the title.
#include "screens/line_table.h"

#include "expr/variables.h"
#include "runtime/str_stack.h"
#include "screens_fixture.h"

namespace gestor {
namespace {

class LineTableTest : public ScreensTest {
 protected:
  // Two columns of 3 and 2 cells, `capacity` rows.
  static LineTable Table(uint16_t capacity) {
    LineTable t;
    t.columns = {LineColumn{0, 3, 0, 1, ""}, LineColumn{3, 2, 0, 2, ""}};
    t.row_width = 5;
    t.capacity = capacity;
    t.rows.assign(static_cast<size_t>(capacity) * t.row_width, ' ');
    return t;
  }
  // Every row in use, "|"-separated.
  static std::string Rows(const LineTable& t) {
    std::string out;
    for (uint16_t r = 1; r <= t.used; ++r) {
      StackFrame frame;
      out += (r > 1 ? "|" : "") + LineCell(t, r, 1).str() + LineCell(t, r, 2).str();
    }
    return out;
  }
  static void Fill(LineTable& t, std::initializer_list<const char*> rows) {
    uint16_t r = 1;
    for (const char* text : rows) {
      const std::string s = text;
      ASSERT_EQ(LineCellSet(t, r, 1, StrOf(s.substr(0, 3))), kOk);
      ASSERT_EQ(LineCellSet(t, r, 2, StrOf(s.substr(3))), kOk);
      ++r;
    }
  }
};

TEST_F(LineTableTest, CellsAddTheRowsUpToThemAndFitTheirColumn) {
  LineTable t = Table(10);
  EXPECT_EQ(LineCellSet(t, 5, 2, "xyz"), kOk);
  EXPECT_EQ(t.used, 5);
  EXPECT_EQ(SysVarGet(kSysLLst), 5);
  EXPECT_EQ(Rows(t), "     |     |     |     |   xy");
  // Outside the capacity or the columns.
  EXPECT_EQ(LineCellSet(t, 11, 1, "a"), kErrDataOutBound);
  EXPECT_EQ(LineCellSet(t, 1, 3, "a"), kErrDataOutBound);
  EXPECT_EQ(LineCellSet(t, 0, 1, "a"), kErrDataOutBound);
  StackFrame frame;
  EXPECT_EQ(LineCell(t, 6, 1).len, 0);
  EXPECT_EQ(LineCell(t, 1, 3).len, 0);
  // The current line stands for row 65535.
  t.current = 5;
  EXPECT_EQ(LineCell(t, kCurrentRow, 2).str(), "xy");
}

TEST_F(LineTableTest, InsertAndDeleteAtTheCurrentLine) {
  LineTable t = Table(4);
  Fill(t, {"aaaAA", "bbbBB", "cccCC"});
  t.current = 2;
  ASSERT_EQ(LineInsertDelete(t, 1), kOk);
  EXPECT_EQ(Rows(t), "aaaAA|     |bbbBB|cccCC");
  EXPECT_EQ(t.flags & (kLinesChanged | kLinesUnsaved), kLinesChanged | kLinesUnsaved);
  // A full table drops its last row and stays full.
  ASSERT_EQ(LineInsertDelete(t, 1), kOk);
  EXPECT_EQ(Rows(t), "aaaAA|     |     |bbbBB");
  EXPECT_EQ(SysVarGet(kSysLLst), 4);
  // Delete closes the gap and blanks the last row.
  t.current = 1;
  ASSERT_EQ(LineInsertDelete(t, -1), kOk);
  EXPECT_EQ(Rows(t), "     |     |bbbBB");
  EXPECT_EQ(SysVarGet(kSysLLst), 3);
  EXPECT_EQ(LineInsertDelete(t, 0), kErrData);
  // Beyond the rows in use there is nothing to delete.
  t.current = 4;
  EXPECT_EQ(LineInsertDelete(t, -1), kErrData);
  EXPECT_EQ(LineDeleteIf(t, ""), kOk);
  EXPECT_EQ(t.used, 3);
}

TEST_F(LineTableTest, DeleteIfAsksItsConditionThenRunsItsStatement) {
  LineTable t = Table(4);
  Fill(t, {"aaaAA", "bbbBB"});
  t.current = 1;
  EXPECT_EQ(LineDeleteIf(t, "1==2,DONE#=1"), 0);
  EXPECT_EQ(Rows(t), "aaaAA|bbbBB");
  EXPECT_EQ(LineDeleteIf(t, "1==1,DONE#=1"), kOk);
  EXPECT_EQ(Rows(t), "bbbBB");
  StackFrame frame;
  EXPECT_EQ(ExprText("DONE#").str(), "1");
}

TEST_F(LineTableTest, TrimKeepsOneRowAndTitleShowsLineAndLines) {
  LineTable t = Table(10);
  Fill(t, {"aaaAA", "     ", "bbbBB", "     ", "     "});
  LineTrim(t);
  EXPECT_EQ(t.used, 3);
  EXPECT_EQ(t.current, 3);
  LineTable blank = Table(5);
  Fill(blank, {"     ", "     "});
  LineTrim(blank);
  EXPECT_EQ(blank.used, 1);
  EXPECT_TRUE(LineBlank(blank, 1));

  StackFrame frame;
  t.current = 2;
  EXPECT_EQ(LineTitle(t).str(), " 2 / 3");
  t.current = 12;
  t.used = 100;
  EXPECT_EQ(LineTitle(t).str(), "12/100");   // longer than 7: no blanks
}

}  // namespace
}  // namespace gestor
