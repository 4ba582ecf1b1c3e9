// Documents on a screen: the keys a screen types, the document key, the
// header numbering loop and writing a document from its line table.
#include "screens/documents.h"

#include <string>

#include "data/data.h"
#include "data/data_file.h"
#include "data/record_buffer.h"
#include "data/relations.h"
#include "platform/window.h"
#include "screens/field_edit.h"
#include "screens/fonts.h"
#include "screens/screen_keys.h"
#include "screens/window_manager.h"
#include "editing_fixture.h"

namespace gestor {
namespace {

constexpr uint8_t kDocs = 1;

// File 1 DOCS: NUM C4, N_LINE N3, QTY N4; key 1 NUM + N_LINE. Screen 1
// shows NUM and QTY; screen 2 is the same with IK$(1) = K$.
class DocumentsTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    WriteApp("TSDICC.DAT", {"01*\\app*01DOCS", "01       004 CNUM", "01       003 NN_LINE", "01       004 NQTY"});
    ASSERT_EQ(gestor::LoadDictionary("\\app", "TS", "\\My Documents"), kOk);
    WriteApp("DOC.PAN", {" 0100101Num:|", " 0110106010104C|", " 0100201Qty:|", " 0110206010304N|",
                         " 0200101Num:|", " 0210106010104C|"});
    WriteApp("DOC.PPN", {"01 FILEDEF$=\",,1\":WRITECAB0$=\"1\":RELOPT%=NONE", "02 FILEDEF$=\",1\":IK$(1)=\"K$\""});
  }
  // Opens screen n with its files, on a cleared record.
  void Open(int n) {
    ASSERT_NE(WinCreate(kWinKindScreen, 0, "D", 0, 0xFFFF, 0xFFFF, nullptr), kNoWin);
    ASSERT_EQ(ScreenWindowOpen(StrOf("DOC," + std::to_string(n) + ",30,6,0,0,0"), 86), kOk);
    ASSERT_EQ(LastStatus(kDocs), kStatusCleared);
  }
  static std::string Key(uint16_t line) {
    StackFrame frame;
    return DocumentKey(line).str();
  }
  // The key-1 values of the file, in key order.
  static std::string Records() {
    std::string out;
    for (uint16_t s = FileMove(kDocs, 0x24); s == kStatusFound; s = FileMove(kDocs, 0x12)) {
      StackFrame frame;
      out += "[" + CurrentKeyValue(kDocs, 1).str() + "]";
    }
    return out;
  }
};

TEST_F(DocumentsTest, DocumentKeyAndTheKeyTypedOnTheScreen) {
  Open(1);
  ASSERT_EQ(SetField(kDocs, 1, "0007"), kOk);
  EXPECT_EQ(Key(0), "0007   ");
  EXPECT_EQ(Key(kNoLine), "0007");
  EXPECT_EQ(Key(12), "0007 12");
  {
    StackFrame frame;
    const FieldList keys = ScreenKeyFields(1);
    ASSERT_EQ(keys.count, 1);   // N_LINE has no field on the screen
    EXPECT_EQ(keys.items[0], 1);
  }
  // Without IK$(1) nothing is compared: the status comes back unchanged.
  EXPECT_EQ(ScreenKeyMatches(kDocs, kStatusFound, nullptr), kStatusFound);
}

TEST_F(DocumentsTest, KeyMatchesComparesTheRecordWithIk1) {
  Open(2);
  ASSERT_EQ(SetField(kDocs, 1, "0007"), kOk);
  Run("K$='0007'");
  EXPECT_EQ(Key(kNoLine), "0007");
  EXPECT_EQ(ScreenKeyMatches(kDocs, kStatusFound, nullptr), kStatusFound);
  Run("K$='0008'");
  struct Case {
    uint16_t flags_in;
    uint16_t status;
    uint16_t want;
    uint16_t flags_out;
  } cases[] = {
      {0, kStatusEnd, kStatusEnd, 0},                 // other statuses pass through
      {32, kStatusFound, kErrUndefWarning, 16 | 4},   // armed: toggles
      {32 | 4, kStatusFound, kErrUndefWarning, 16},
      {0, kStatusFound, kStatusEnd, 0},               // key 1: past the key
  };
  EXPECT_EQ(ScreenKeyMatches(kDocs, kStatusFound, nullptr), kStatusBefore);
  for (const Case& c : cases) {
    uint16_t flags = c.flags_in;
    EXPECT_EQ(ScreenKeyMatches(kDocs, c.status, &flags), c.want) << c.flags_in;
    EXPECT_EQ(flags, c.flags_out) << c.flags_in;
  }
  SelectKey(kDocs, 2);
  uint16_t flags = 0;
  EXPECT_EQ(ScreenKeyMatches(kDocs, kStatusFound, &flags), kErrUndefWarning);
}

TEST_F(DocumentsTest, HeaderAttemptsWriteWhenTheirTestHolds) {
  Open(1);
  ASSERT_EQ(SetField(kDocs, 1, "0001"), kOk);
  // All tests false: one header, written on the last attempt.
  EXPECT_EQ(HeaderWrite(3, "", "", "AT#=_HNUM", "1==2"), kOk);
  EXPECT_EQ(Records(), "[0001   ]");
  StackFrame frame;
  EXPECT_EQ(ExprText("AT#").str(), "3");
  // All true: one header each attempt.
  ASSERT_EQ(SetField(kDocs, 1, "0002"), kOk);
  EXPECT_EQ(HeaderWrite(3, "", "", "", "1==1"), kOk);
  EXPECT_EQ(Records(), "[0001   ][0002   ][0002   ][0002   ]");
}

TEST_F(DocumentsTest, WritingReplacesTheStoredDocument) {
  Open(1);
  ASSERT_EQ(SetField(kDocs, 1, "0005"), kOk);
  ScreenInstCurrent()->maint_values[kMaintLines] = kNoLineTable;
  LineTable* t = nullptr;
  ASSERT_EQ(LineTableGet(&t), kOk);
  ASSERT_EQ(t->columns.size(), 2u);   // NUM and QTY: the screen has no line block
  ASSERT_EQ(LineCellSet(*t, 1, 2, "10"), kOk);
  ASSERT_EQ(LineCellSet(*t, 2, 2, "20"), kOk);
  ASSERT_EQ(LineCellSet(*t, 1, 1, "0005"), kOk);
  ASSERT_EQ(LineCellSet(*t, 2, 1, "0005"), kOk);
  ASSERT_EQ(DocumentWrite(*t), kOk);
  EXPECT_EQ(Records(), "[0005   ][0005  1][0005  2]");
  EXPECT_EQ(t->flags & kLinesUnsaved, 0);

  // Read back into a fresh table: the header by its key, then its lines.
  const uint16_t first = ScreenInstCurrent()->maint_values[kMaintLines];
  ASSERT_EQ(LineTableRelease(first), kOk);
  EXPECT_EQ(LineTableRelease(first), kErrInternal);
  ScreenInstCurrent()->maint_values[kMaintLines] = kNoLineTable;
  ASSERT_EQ(SetField(kDocs, 1, "0005"), kOk);
  EXPECT_EQ(DocumentFind(kDocs, 1, StrOf(Key(0))), kStatusFound);
  ASSERT_EQ(LineTableGet(&t), kOk);
  ASSERT_EQ(DocumentReadLines(*t, StrSlice(), StrSlice()), kOk);
  EXPECT_EQ(t->used, 2);
  EXPECT_EQ(t->current, 1);
  {
    StackFrame frame;
    EXPECT_EQ(LineCell(*t, 2, 2).str(), "  20");
  }

  // Every line deleted: the header alone is written again.
  ASSERT_EQ(SetField(kDocs, 1, "0005"), kOk);
  t->current = 1;
  ASSERT_EQ(LineInsertDelete(*t, -1), kOk);
  ASSERT_EQ(LineInsertDelete(*t, -1), kOk);
  ASSERT_EQ(DocumentWrite(*t), kOk);
  EXPECT_EQ(Records(), "[0005   ]");
}

}  // namespace
}  // namespace gestor
