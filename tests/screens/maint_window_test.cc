// Single-file maintenance windows driven through their handler: the record
// buttons, the key button, the status row and Escape.
#include "screens/maint_window.h"

#include <string>
#include <vector>

#include "base/record_actions.h"
#include "data/data.h"
#include "data/data_file.h"
#include "data/record_buffer.h"
#include "data/relations.h"
#include "editing_fixture.h"
#include "expr/scr_stat.h"
#include "expr/variables.h"
#include "platform/render.h"
#include "platform/window.h"
#include "runtime/messages.h"
#include "runtime/services.h"
#include "screens/actions.h"
#include "screens/button_bars.h"
#include "screens/edit_state.h"
#include "screens/field_controls.h"
#include "screens/field_edit.h"
#include "screens/fonts.h"
#include "screens/key_map.h"
#include "screens/maint_document.h"
#include "screens/window_manager.h"

namespace gestor {
namespace {

constexpr uint8_t kCli = 1;

uint8_t BaseOf(uint8_t state) { return static_cast<uint8_t>(state & ~kEditNew); }

// File 1 CLI: CODE C4, NAME A10; key 1 CODE, key 2 NAME. Screen 1 shows
// both in a window of 40 columns, screen 2 in one of 30; screen 3 is
// screen 1 with an auxiliary window on the name, an expression action.
// Actions run from the windows are noted in `calls_`.
class MaintWindowTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    box_answer_ = kIdYes;
    WriteApp("TSDICC.DAT", {"01*\\app*01CLI", "01       004 CCODE", "01       010 ANAME", "31<0001004",
                            "31<0005010"});
    ASSERT_EQ(gestor::LoadDictionary("\\app", "TS", "\\My Documents"), kOk);
    WriteApp("CLI.PAN", {" 0100101Code:|", " 0110107010104C|", " 0100201Name:|", " 0110207010210A|",
                         " 0210107010104C|", " 0300101Code:|", " 0310107010104C|", " 0300201Name:|",
                         " 0310207010210A|"});
    WriteApp("CLI.PPN", {"01 SCREENSIZE$=\"40,4\":FILEDEF$=\",,1\"", "02 SCREENSIZE$=\"30,3\":FILEDEF$=\",1\"",
                         "03 SCREENSIZE$=\"40,4\":FILEDEF$=\",,1\":WINDOWS$=\",ExpEval _HIT=1\""});
    calls_.clear();
    ServiceRegister<kSvcAction>(NoteCall);
  }
  void TearDown() override {
    ServiceRegister<kSvcAction>(nullptr);
    SysVarSetBits(kSysScrStat, kScrNoLossQuestion, false);
    EditingTest::TearDown();
  }
  static ErrCode NoteCall(uint32_t code, StrSlice args) {
    calls_.push_back(std::to_string(ActionNumberOf(code)) + " " + args.str());
    return kOk;
  }
  static inline std::vector<std::string> calls_;
  void Open(int screen) {
    ASSERT_EQ(MantMain(StrOf("CLI," + std::to_string(screen)), 86), kOk);
    ASSERT_NE(ScreenInstCurrent(), nullptr);
  }
  static ErrCode Button(uint8_t b) { return DispatchAction(WinTop(), ActionCode(kWinActToolbar, b)); }
  static uint8_t State() { return ScreenInstCurrent()->edit_state; }
  static std::string ControlOf(uint16_t id) { return NarrowText(WindowText(WindowChild(WinTop(), id))); }
  static void Put(uint16_t field, const char* text) {
    ASSERT_EQ(FieldPut(kModeEditLoad, field, StrOf(text)), kOk);
  }
  static std::string Code() {
    StackFrame frame;
    return StrTrimBlanks(GetField(kCli, 1, kRecordCurrent)).str();
  }
  static uint32_t Count() { return CountRecords(kCli, 1, "", "", ""); }
  static bool ReadOnly(uint16_t field) {
    return (WindowData(WindowChild(WinTop(), static_cast<uint16_t>(kFieldIdBase + field)))->style &
            kEditReadOnly) != 0;
  }
  static std::string Previous(uint16_t field) {
    StackFrame frame;
    return StrTrimBlanks(FieldText(field, kRegionPrevious)).str();
  }
  // Enter (or a button: key code 4) pressed with the focus on `field`.
  static void KeyOn(uint16_t field, uint8_t key) {
    MaintFocusField(field);
    SysVarSet(kSysLastKey, key);
  }
};

// Element 10 of the call is the window's _WMAXROW, as for every screen
// window; a call without it leaves no limit from an earlier window.
TEST_F(MaintWindowTest, TheCallsTenthElementIsTheMaximumRowsOfItsWindows) {
  SysVarSet(kSysWMaxRow, 9);
  ASSERT_EQ(MantMain("CLI,1,,,,,,,,3", 86), kOk);
  EXPECT_EQ(SysVarGet(kSysWMaxRow), 3);
  ASSERT_EQ(MantMain("CLI,2", 86), kOk);
  EXPECT_EQ(SysVarGet(kSysWMaxRow), 0);
}

TEST_F(MaintWindowTest, SaveInsertsMovesBrowseAndDeleteAsks) {
  Open(1);
  EXPECT_EQ(BaseOf(State()), kEditSearch);   // shown with the focus on the code
  // Grabar on a record never read: inserted, then a new entry.
  Put(1, "0002");
  Put(2, "Bea");
  EXPECT_EQ(Button(8), kOk);
  EXPECT_EQ(Count(), 1u);
  EXPECT_EQ(State() & kEditNew, kEditNew);
  Put(1, "0001");
  Put(2, "Ana");
  EXPECT_EQ(Button(8), kOk);
  EXPECT_EQ(Count(), 2u);

  // First, next: records shown, state edit; the status row says so.
  EXPECT_EQ(Button(2), kOk);
  EXPECT_EQ(Code(), "0001");
  EXPECT_EQ(BaseOf(State()), kEditEdit);
  EXPECT_NE(ControlOf(kIdStatusBox2).find("Edicion"), std::string::npos);
  EXPECT_EQ(Button(5), kOk);
  EXPECT_EQ(Code(), "0002");
  // Past the last one: "Fin de fichero".
  EXPECT_EQ(Button(5), kOk);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back(), "Fin de fichero");

  // Delete asks; "no" keeps the record.
  EXPECT_EQ(Button(2), kOk);
  box_answer_ = kIdNo;
  EXPECT_EQ(Button(10), kOk);
  EXPECT_EQ(Count(), 2u);
  // Counting walked the file and left the record shown as it was: "yes"
  // deletes it.
  box_answer_ = kIdYes;
  EXPECT_EQ(Button(10), kOk);
  EXPECT_EQ(Count(), 1u);
  EXPECT_NE(boxes_.back().find("Anular Registro(s)?"), std::string::npos);
  EXPECT_EQ(Button(2), kOk);
  EXPECT_EQ(Code(), "0002");
}

TEST_F(MaintWindowTest, KeyButtonCyclesTheKeysOnlyWhileSearching) {
  Open(1);
  ASSERT_EQ(DispatchAction(WinTop(), kWinActFirstFocus), kOk);   // the focus on the code
  ASSERT_EQ(BaseOf(State()), kEditSearch);
  EXPECT_EQ(ControlOf(kIdIndexButton), "[ 1 ]");
  EXPECT_EQ(Button(kButtonKey), kOk);
  EXPECT_EQ(ScreenInstCurrent()->index, 2);
  EXPECT_EQ(CurrentKey(kCli), 2);
  EXPECT_EQ(ControlOf(kIdIndexButton), "[ 2 ]");
  EXPECT_EQ(ScreenInstCurrent()->current_field, 2);   // the name carries key 2
  EXPECT_EQ(Button(kButtonKey), kOk);
  EXPECT_EQ(ScreenInstCurrent()->index, 1);
  // Not while editing.
  ScreenInstCurrent()->edit_state = kEditEdit;
  EXPECT_EQ(Button(kButtonKey), kOk);
  EXPECT_EQ(ScreenInstCurrent()->index, 1);
}

TEST_F(MaintWindowTest, EscapeAsksBeforeLosingChangesThenCloses) {
  Open(1);
  Put(1, "0001");
  ASSERT_EQ(Button(8), kOk);   // saved and cleared
  ASSERT_EQ(Button(2), kOk);   // shown again
  Put(2, "Otro");
  box_answer_ = kIdNo;
  EXPECT_EQ(DispatchAction(WinTop(), kWinActCancel), kOk);
  EXPECT_EQ(boxes_.back(), "Posible perdida de datos. Por favor confirmar");
  EXPECT_NE(WinTop(), kNoWin);
  EXPECT_EQ(BaseOf(State()), kEditEdit);   // "no" changes nothing
  box_answer_ = kIdYes;
  EXPECT_EQ(DispatchAction(WinTop(), kWinActCancel), kOk);
  EXPECT_EQ(BaseOf(State()), kEditSearch);
  EXPECT_EQ(Code(), "");   // the changes went with the record
  // From the search state Escape closes the window.
  EXPECT_EQ(DispatchAction(WinTop(), kWinActCancel), kMaintClosed);
  EXPECT_EQ(WinTop(), kNoWin);
  EXPECT_EQ(ScreenInstCurrent(), nullptr);
  EXPECT_EQ(FileOpenMode(kCli), 0);   // its files restored
}

TEST_F(MaintWindowTest, AWindowOverAnotherLeavesItsFilesOpen) {
  Open(1);
  const uint16_t depth = OpenFileSetDepth();
  // Opened from a field of the first (window flags 102: no files of its own).
  ASSERT_EQ(MantMain("CLI,2", 102), kOk);
  EXPECT_EQ(OpenFileSetDepth(), depth);
  EXPECT_EQ(DispatchAction(WinTop(), kWinActClosing), kMaintClosed);
  EXPECT_EQ(OpenFileSetDepth(), depth);
  EXPECT_NE(FileOpenMode(kCli), 0);
  EXPECT_NE(WinTop(), kNoWin);
}

TEST_F(MaintWindowTest, NarrowWindowsShowTheShortCaptions) {
  Open(2);
  EXPECT_EQ(ControlOf(kIdToolbarBase + 1), "/ / /");
  EXPECT_EQ(ControlOf(kIdToolbarBase + 8), "[x]");
  EXPECT_EQ(ControlOf(kIdToolbarBase + 10), "X");
}

TEST_F(MaintWindowTest, KeyFieldsTakeInputWhileSearchingTheOthersWhileEditing) {
  Open(1);
  ASSERT_EQ(DispatchAction(WinTop(), kWinActFirstFocus), kOk);
  ASSERT_EQ(BaseOf(State()), kEditSearch);
  EXPECT_FALSE(ReadOnly(1));
  EXPECT_TRUE(ReadOnly(2));
  // On to the name without a record: a new one, whose key stays open.
  ASSERT_EQ(DispatchAction(WinTop(), kWinActNextField), kOk);
  ASSERT_EQ(BaseOf(State()), kEditEdit);
  EXPECT_FALSE(ReadOnly(1));
  EXPECT_FALSE(ReadOnly(2));
  // After a save the new entry takes everything.
  Put(1, "0001");
  Put(2, "Ana");
  ASSERT_EQ(Button(8), kOk);
  ASSERT_EQ(State() & kEditNew, kEditNew);
  EXPECT_FALSE(ReadOnly(1));
  EXPECT_FALSE(ReadOnly(2));
  // A record read: its key is not typed over while editing.
  ASSERT_EQ(Button(2), kOk);
  ASSERT_EQ(BaseOf(State()), kEditEdit);
  EXPECT_TRUE(ReadOnly(1));
  EXPECT_FALSE(ReadOnly(2));
  // Escape goes back to the search on the key.
  ASSERT_EQ(DispatchAction(WinTop(), kWinActCancel), kOk);
  ASSERT_EQ(BaseOf(State()), kEditSearch);
  EXPECT_EQ(ScreenInstCurrent()->current_field, 1);
  EXPECT_FALSE(ReadOnly(1));
  EXPECT_TRUE(ReadOnly(2));
}

TEST_F(MaintWindowTest, TheValuesShownAreKeptBeforeARecordStepAndOnTheKey) {
  Open(1);
  for (const char* code : {"0001", "0002"}) {
    Put(1, code);
    Put(2, code[3] == '1' ? "Ana" : "Bea");
    ASSERT_EQ(Button(8), kOk);
  }
  ASSERT_EQ(Button(2), kOk);
  // The move keeps what was shown as the previous values.
  ASSERT_EQ(Button(5), kOk);
  ASSERT_EQ(Code(), "0002");
  EXPECT_EQ(Previous(1), "0001");
  EXPECT_EQ(Previous(2), "Ana");
  // Back on the key, what is shown now is kept: undo there brings back the
  // key of the record shown.
  ASSERT_EQ(DispatchAction(WinTop(), kWinActPrevField), kOk);
  ASSERT_EQ(BaseOf(State()), kEditSearch);
  EXPECT_EQ(Previous(1), "0002");
  EXPECT_EQ(Previous(2), "Bea");
  Put(1, "0009");
  ASSERT_EQ(DispatchAction(WinTop(), kWinActUndoField), kOk);
  StackFrame frame;
  EXPECT_EQ(StrTrimBlanks(FieldText(1, kRegionCurrent)).str(), "0002");
}

TEST_F(MaintWindowTest, EscapeDoesNotAskInAScreenLoadedWithoutTheQuestion) {
  SysVarSetBits(kSysScrStat, kScrNoLossQuestion, true);
  Open(1);
  SysVarSetBits(kSysScrStat, kScrNoLossQuestion, false);   // what counts is the load
  Put(1, "0001");
  ASSERT_EQ(Button(8), kOk);
  ASSERT_EQ(Button(2), kOk);
  Put(2, "Otro");
  const size_t boxes = boxes_.size();
  EXPECT_EQ(DispatchAction(WinTop(), kWinActCancel), kOk);
  EXPECT_EQ(boxes_.size(), boxes);
  EXPECT_EQ(BaseOf(State()), kEditSearch);
}

TEST_F(MaintWindowTest, EnterOnAFieldWithAWindowOpensItInsteadOfSaving) {
  Open(3);
  // A button press is no Enter: the record is saved.
  Put(1, "0001");
  Put(2, "Ana");
  KeyOn(2, kKeyCodeOther);
  EXPECT_EQ(MaintRecordAction(kButtonSave), kEditNew);
  EXPECT_EQ(Count(), 1u);
  EXPECT_TRUE(calls_.empty());
  // Enter on the name that holds a value: its window, and nothing saved.
  Put(1, "0002");
  Put(2, "Bea");
  KeyOn(2, kKeyCodeEnter);
  EXPECT_EQ(MaintRecordAction(kButtonSave), kEditRecompute);
  EXPECT_EQ(calls_, (std::vector<std::string>{"19 _HIT=1"}));
  EXPECT_EQ(Count(), 1u);
  // Not twice in a row: the second Enter saves.
  KeyOn(2, kKeyCodeEnter);
  EXPECT_EQ(MaintRecordAction(kButtonSave), kEditNew);
  EXPECT_EQ(Count(), 2u);
  EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(MaintWindowTest, ADocumentButtonGivesWayToTheFieldsWindow) {
  ASSERT_EQ(MaintWindowOpen("CLI,3", 86, "4,8", LinsMovsAction), kOk);
  Put(1, "0001");
  Put(2, "Ana");
  KeyOn(2, kKeyCodeEnter);
  EXPECT_EQ(Button(kButtonNext), kOk);
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_EQ(SysVarGet(kSysLastKey), kKeyCodeOther);
  EXPECT_NE(WinTop(), kNoWin);   // the header is still being edited
  // Without the exit action the button leaves the header.
  KeyOn(2, kKeyCodeEnter);
  EXPECT_FALSE(IsError(Button(kButtonNext)));
  EXPECT_EQ(WinTop(), kNoWin);
  EXPECT_EQ(calls_.size(), 1u);
}

}  // namespace
}  // namespace gestor
