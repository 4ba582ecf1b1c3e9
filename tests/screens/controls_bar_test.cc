// Controls of screen windows: keys typed in fields become actions through
// the key map, the Ok button, check boxes, captured text, the toolbar and
// its enabling by edit state.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/dyn_strings.h"
#include "screens/button_bars.h"
#include "screens/field_controls.h"
#include "screens/key_map.h"
#include "wm_fixture.h"

namespace gestor {
namespace {

// Action codes recorded by `Record` in the order the screen raised them; the tests clear it
// whenever earlier setup could have added codes.
std::vector<uint16_t> g_got;

// Action handler installed by `Screen()`; it appends each code, ignores the second argument and
// always answers `kOk`.
ErrCode Record(uint16_t action, intptr_t) {
  g_got.push_back(action);
  return kOk;
}

class ControlsTest : public WindowManagerTest {
 protected:
  void SetUp() override {
    WindowManagerTest::SetUp();
    // `g_got` is global, so it is cleared here to keep codes recorded by a previous test out of
    // this one.
    g_got.clear();
  }
  WinHandle Screen() {
    WinHandle w = WinCreate(kWinKindScreen, 0, "S", 0, kNoValue, kNoValue, nullptr);
    // Registers `Record` with no after-action handler, so every action this screen raises goes
    // into `g_got`.
    EXPECT_EQ(ScreenActionSet(Record, nullptr, 0), kOk);
    return w;
  }
  // An edit control standing for field 1, with the field procedure.
  WinHandle Field(WinHandle w) {
    // The id `kFieldIdBase + 1` is what ties this control to field 1 of the screen.
    WinHandle e = WindowCreate(0, kClassEdit, u"", kEditStyle, 10, 30, 90, 26, w, kFieldIdBase + 1);
    ControlProcReplace(e, EditControlProc);
    WindowFocusSet(e);
    // Discards any codes raised while creating and focusing the control, so the test sees only
    // those from keys pressed afterwards.
    g_got.clear();
    return e;
  }
  static std::vector<std::string> Captions(WinHandle w) {
    std::vector<std::string> out;
    // Passing `kNoWin` starts the walk at the first child, and a `kNoWin` answer ends it; each
    // entry reads like "3005=>".
    for (WinHandle c = WindowNextChild(w, kNoWin); c != kNoWin; c = WindowNextChild(w, c)) {
      out.push_back(std::to_string(WindowId(c)) + "=" + L(WindowText(c)));
    }
    return out;
  }
};

TEST_F(ControlsTest, KeysInAFieldBecomeActionsOfTheKeyMap) {
  const WinHandle w = Screen();
  const WinHandle e = Field(w);
  Press(kKeyTab, kModShift);
  Press(kKeyTab);
  Press(kKeyF1 + 2);   // F3
  Press(kKeyF1 + 3);   // F4
  // In key map 0, Shift+Tab gives action 2, Tab gives 1, and F3 and F4 give toolbar actions 13 and
  // 12.
  EXPECT_EQ(g_got, (std::vector<uint16_t>{2, 1, ActionCode(kWinActToolbar, 13),
                                          ActionCode(kWinActToolbar, 12)}));
  EXPECT_EQ(SysVarGet(kSysLastKey), 14);

  g_got.clear();
  // Key map 1 maps the function keys differently: F4 gives nothing, F3 gives toolbar 15 and
  // Ctrl+End gives 22.
  SysVarSet(kSysKeyMap, 1);
  Press(kKeyF1 + 3);   // F4: nothing in map 1
  Press(kKeyF1 + 2);
  Press(kKeyEnd, kModControl);
  EXPECT_EQ(g_got, (std::vector<uint16_t>{ActionCode(kWinActToolbar, 15), 22}));

  // Other keys reach the control itself.
  g_got.clear();
  InputPush(InputCharEvent('x'));
  Pump();
  Press(kKeyLeft);
  // Keys that the map does not list raise no action, yet the last-key variable is still updated.
  EXPECT_TRUE(g_got.empty());
  EXPECT_EQ(L(WindowText(e)), "x");
  EXPECT_EQ(SysVarGet(kSysLastKey), 4);
}

TEST_F(ControlsTest, TextBetweenCharacter29AndAControlCharacterIsCaptured) {
  const WinHandle w = Screen();
  Field(w);
  // Character 29 starts a capture; the characters that follow raise no action until a control
  // character ends it.
  InputPush(InputCharEvent(29));
  for (char c : std::string("AB1")) InputPush(InputCharEvent(static_cast<uint8_t>(c)));
  Pump();
  EXPECT_TRUE(g_got.empty());
  // Sends the carriage return straight to the focused control, which ends the capture and pushes
  // "AB1" onto the dynamic stack.
  MsgSend(WindowFocus(), kMsgChar, '\r', 0);
  EXPECT_EQ(g_got, (std::vector<uint16_t>{kWinActTextCaptured}));
  EXPECT_EQ(DynLast(kDynFirstStack).str(), "AB1");
}

TEST_F(ControlsTest, OkButtonAnswersEnterAndEscape) {
  const WinHandle w = Screen();
  const WinHandle ok = OkButton(w);
  ASSERT_NE(ok, kNoWin);
  // A second call returns the existing button rather than creating another.
  EXPECT_EQ(OkButton(w), ok);   // only one
  WindowFocusSet(ok);
  g_got.clear();
  Press(kKeyEnter);
  Press(kKeyEscape);
  EXPECT_EQ(g_got, (std::vector<uint16_t>{ActionCode(kWinActToolbar, kParamOk), kWinActCancel}));
}

TEST_F(ControlsTest, CheckBoxesToggleWithSpace) {
  const WinHandle w = Screen();
  const WinHandle box = WindowCreate(0, kClassButton, u"", kCheckStyle, 10, 30, 40, 26, w, 2001);
  ControlProcReplace(box, CheckControlProc);
  WindowFocusSet(box);
  Press(kKeySpace);
  // Each Space toggles the check state, and the box shows text only while it is checked.
  EXPECT_EQ(MsgSend(box, kButtonGetCheck, 0, 0), 1);
  EXPECT_FALSE(WindowText(box).empty());
  Press(kKeySpace);
  EXPECT_EQ(MsgSend(box, kButtonGetCheck, 0, 0), 0);
  EXPECT_TRUE(WindowText(box).empty());
  g_got.clear();
  Press(kKeyEnter);   // Enter on a box acts as Escape
  EXPECT_EQ(g_got, (std::vector<uint16_t>{kWinActCancel}));
}

TEST_F(ControlsTest, ANarrowScreenShowsTheShortToolbarSigns) {
  // With 30 x 8 metrics, `Toolbar` creates 8 buttons with short captions, and ids 3004 and 3009
  // are left out.
  WinBaseMetricsSet(30, 8);
  const WinHandle w = Screen();
  EXPECT_EQ(Toolbar(1, ""), 8);
  EXPECT_EQ(Captions(w), (std::vector<std::string>{"3001=/ / /", "3002=<<", "3003=<", "3005=>",
                                                   "3006=>>", "3007=?", "3008=[x]", "3010=X"}));
}

TEST_F(ControlsTest, AnAllowedListTakesConsecutiveSlots) {
  WinBaseMetricsSet(40, 8);
  const WinHandle w = Screen();
  // The allowed list "4,8" keeps only two buttons, 3005 and 3010, and places them side by side.
  EXPECT_EQ(Toolbar(1, "4,8"), 2);
  const WinHandle next = WindowChild(w, 3005);
  const WinHandle del = WindowChild(w, 3010);
  ASSERT_NE(next, kNoWin);
  ASSERT_NE(del, kNoWin);
  // With two buttons, each slot is half the client width; a button is 2 units narrower than its
  // slot.
  const int32_t slot = WindowClientRect(w).Width() / 2;
  EXPECT_EQ(WindowRect(del).left - WindowRect(next).left, slot);
  EXPECT_EQ(WindowRect(next).Width(), slot - 2);
  EXPECT_EQ(L(WindowText(next)), "Sig.");
}

TEST_F(ControlsTest, ButtonsFollowTheEditState) {
  Screen();
  Toolbar(2, "");
  const WinHandle top = WinTop();
  ButtonsEnable(3, 2);
  EXPECT_FALSE(WindowIsEnabled(WindowChild(top, 3007)));   // FND: 0x38 has bit 8
  EXPECT_TRUE(WindowIsEnabled(WindowChild(top, 3008)));    // SVE: 0x07 has not
  ToolbarFacts facts;
  facts.no_record = true;
  // Setting `no_record` disables button 3008 as well.
  ButtonsEnable(3, 2, facts);
  EXPECT_FALSE(WindowIsEnabled(WindowChild(top, 3008)));
  ButtonsEnable(3, 0, facts);   // kind 0 changes nothing
  EXPECT_FALSE(WindowIsEnabled(WindowChild(top, 3008)));
  EXPECT_EQ(ButtonMask(1, 8, facts), 0);
  EXPECT_EQ(ButtonMask(4, 4, facts), 0x00FF);
}

TEST_F(ControlsTest, FieldControlWidths) {
  EXPECT_EQ(FieldControlWidth(5), 5 * 9 + 4);        // less (0 - 1) half cells
  EXPECT_EQ(FieldControlWidth(10), 90);              // less (1 - 1)
  EXPECT_EQ(FieldControlWidth(16), 16 * 9 - 4);      // 16 mod 10 >= 6: less 1
  // A one-cell field is given 15 units, more than the 9 per cell used above.
  EXPECT_EQ(FieldControlWidth(1), 15);
}

}  // namespace
}  // namespace gestor
