// Screens loaded from the definition files: fields, labels, parameters,
// shared definitions, instances and the screen-field resolver.
#include "screens/screen_def.h"

#include <cstdio>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "data/record_buffer.h"
#include "runtime/hooks.h"
#include "screens/screen_load.h"
#include "screens/screen_win.h"
#include "screens_fixture.h"

namespace gestor {
namespace {

// A PAN field line of screen `screen`, ended by the terminator character.
std::string Field(int screen, int row, int col, int file, int ffield, int width, char type) {
  char line[32];
  std::snprintf(line, sizeof line, " %02d1%02d%02d%02d%02d%02d%c|", screen, row, col, file, ffield,
                width, type);
  return line;
}
std::string Label(int screen, int row, int col, const std::string& text) {
  char line[16];
  std::snprintf(line, sizeof line, " %02d0%02d%02d", screen, row, col);
  return line + text + "|";
}

// Window services that record what the screen asked for.
std::vector<std::string> g_labels;
std::string g_caption;
ErrCode FakeLabel(int16_t row, int16_t col, StrSlice text) {
  g_labels.push_back(std::to_string(row) + "," + std::to_string(col) + ":" + text.str());
  return text.str() == "FAIL" ? kErrWinControl : kOk;
}
ErrCode FakeCaption(StrSlice text) {
  g_caption = text.str();
  return kOk;
}
uint16_t FakeColumns() { return 40; }
uint16_t FakeLeft() { return 2; }

class ScreenDefTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    g_labels.clear();
    g_caption.clear();
    ScreenWinServices win;
    win.label = FakeLabel;
    win.caption = FakeCaption;
    win.columns = FakeColumns;
    win.left_margin = FakeLeft;
    ScreenWinSet(&win);
    ScreenFieldHookRegister();
  }
  void TearDown() override {
    ScreenWinSet(nullptr);
    ScreensTest::TearDown();
  }

  static ErrCode Load(const char* name, uint16_t number, uint8_t main_file = 0,
                      const char* pending = "") {
    return ScreenLoad("TS", StrOf(name), number, 0, 0, main_file, StrOf(pending));
  }
  // The text of a field's location in the current definition.
  static std::string At(TextLoc loc) { return Show(ScreenDefCurrent()->At(loc)); }
  static const ScreenField& F(uint16_t n) { return ScreenDefCurrent()->fields[n - 1]; }
};

TEST_F(ScreenDefTest, LoadsFieldsLabelsAndParameters) {
  WriteApp("TS.PAN", {Label(3, 1, 1, "<?>Status"), Label(3, 2, 1, "Name:"),
                      Field(3, 2, 8, 0, 0, 20, 'A'), Field(4, 1, 1, 0, 0, 5, 'A'),
                      Field(3, 3, 8, 0, 0, 10, 'D'), Field(3, 4, 36, 0, 0, 9, '2'),
                      Label(3, 4, 1, "Total:")});
  WriteApp("TS.PPN", {"03 FD$=\",_NAME$\":ASSIGN$=',,_A#*2'",
                      "03 ALARM$='_SCRF1$<>\"\"':WINDOWS$=',x;;y,a;' CLEAR$='1'",
                      "03 BEGINFLD%=3:KEYMAP%=1:INDEX%=2:MAX_IDS_ATTR%=4 SET$='S1,S2'",
                      "03 IK$(1)='K1,K2' RELOPT%=5 WIDTHS$='0,0,60'"});
  ASSERT_EQ(Load("TS3", 3), kOk);
  EXPECT_EQ(g_caption, "Status");
  EXPECT_EQ(g_labels, (std::vector<std::string>{"2,1:Name:", "4,1:Total:"}));

  const ScreenDef* def = ScreenDefCurrent();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(Show(def->Name()), "TS3");
  ASSERT_EQ(def->field_count, 3);
  // A short FD$ is completed by type (a date is a text); given names stay.
  EXPECT_EQ(At(F(1).name), "_SCRF1$");
  EXPECT_EQ(At(F(2).name), "_NAME$");
  EXPECT_EQ(At(F(3).name), "_SCRF3#");
  EXPECT_EQ(At(F(3).assignment), "_A#*2");
  EXPECT_EQ(At(F(1).alarm), "_SCRF1$<>\"\"");
  EXPECT_EQ(At(def->set_loc), "S1,S2");
  EXPECT_EQ(At(def->first_key_loc), "K1");
  EXPECT_EQ(At(def->options_loc), "5");
  EXPECT_EQ(def->begin_field, 2);
  EXPECT_EQ(def->key_map, 1);
  EXPECT_EQ(SysVarGet(kSysKeyMap), 1);
  EXPECT_EQ(def->attr_capacity, 4);
  EXPECT_EQ(ScreenInstCurrent()->index, 2);

  // Date of width 10 in 8 cells; offsets run over the display widths.
  EXPECT_EQ(F(2).width, 10);
  EXPECT_EQ(F(2).display_width, 8);
  EXPECT_EQ(F(3).value_offset, 28);
  EXPECT_EQ(def->total_width, 37);
  // Shown width: 60 from WIDTHS$, limited to 40 - 2 - 36.
  EXPECT_EQ(F(1).shown_width, 20);
  EXPECT_EQ(F(3).shown_width, 2);

  EXPECT_EQ(F(1).flags, kFieldEditable | kFieldAlarm);            // CLEAR$ element 1 is 1
  EXPECT_EQ(F(2).flags, kFieldClear | kFieldEditable | kFieldWindows);   // "x;;y" ends in "y"
  EXPECT_EQ(F(3).flags & (kFieldAssign | kFieldClear), kFieldAssign | kFieldClear);
  EXPECT_EQ(StackMark(), 0);
}

}  // namespace
}  // namespace gestor
