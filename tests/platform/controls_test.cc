// Control procedures: edit typing and keys, buttons and check boxes.
#include "platform/controls.h"

#include "platform_fixture.h"

namespace gestor {
namespace {

// Each test gets a fresh 40 by 8 top window "T" that holds the controls it creates.
class Controls : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    top = TopWindow(u"T", 0, 0, 40, 8);
  }
  // An edit with id 2000 at column 1, row 1, `cols` cells wide, given the focus so the keys and
  // text of the steps go to it.
  WinHandle Edit(uint32_t style, int cols = 10, const char16_t* text = u"") {
    WinHandle e = Control(top, kClassEdit, text, style, 1, 1, cols, 2000);
    WindowFocusSet(e);
    return e;
  }
  // The selection comes packed with its start in the low 16 bits and its end in the high 16: a
  // value of 5 << 16 gives (0, 5).
  std::pair<int, int> Sel(WinHandle e) {
    intptr_t s = MsgSend(e, kEditGetSel, 0, 0);
    return {static_cast<int>(s & 0xFFFF), static_cast<int>(s >> 16)};
  }
  WinHandle top = kNoWin;
};

// One step of an edit script: a key (with modifiers) or typed text.
struct Step {
  // Used only when text is null; a step with text types it and ignores key and mods.
  uint16_t key;
  uint8_t mods;
  const char* text;
};

// A case of the edit table: style for Edit, limit 0 meaning no limit is set, and the text and
// caret position expected at the end.
struct EditCase {
  const char* name;
  uint32_t style;
  uint16_t limit;
  std::vector<Step> steps;
  const char* text;
  int caret;
};

TEST_F(Controls, EditTypingAndKeys) {
  // Worked cases: "abcd" with two shift+left selects "cd", and typing X replaces it, giving "abX"
  // with the caret at 3; at a limit of 3, "abc" with "c" selected still takes "Z", because the
  // replaced character frees its place; in a read-only edit nothing typed appears, so the text
  // stays empty.
  const EditCase cases[] = {
      {"typing", 0, 0, {{0, 0, "hola"}}, "hola", 4},
      {"backspace", 0, 0, {{0, 0, "hola"}, {kKeyBackspace, 0, nullptr}}, "hol", 3},
      {"backspace at start", 0, 0, {{0, 0, "ab"}, {kKeyHome, 0, nullptr}, {kKeyBackspace, 0, nullptr}}, "ab", 0},
      {"home then type", 0, 0, {{0, 0, "bc"}, {kKeyHome, 0, nullptr}, {0, 0, "a"}}, "abc", 1},
      {"left and insert", 0, 0, {{0, 0, "ac"}, {kKeyLeft, 0, nullptr}, {0, 0, "b"}}, "abc", 2},
      {"delete", 0, 0, {{0, 0, "abc"}, {kKeyHome, 0, nullptr}, {kKeyDelete, 0, nullptr}}, "bc", 0},
      {"delete at end", 0, 0, {{0, 0, "abc"}, {kKeyDelete, 0, nullptr}}, "abc", 3},
      {"end and right stop at the end", 0, 0,
       {{0, 0, "abc"}, {kKeyHome, 0, nullptr}, {kKeyEnd, 0, nullptr}, {kKeyRight, 0, nullptr}}, "abc", 3},
      {"shift+left selects, typing replaces", 0, 0,
       {{0, 0, "abcd"}, {kKeyLeft, kModShift, nullptr}, {kKeyLeft, kModShift, nullptr}, {0, 0, "X"}}, "abX", 3},
      {"shift+home selection deleted", 0, 0,
       {{0, 0, "abcd"}, {kKeyHome, kModShift, nullptr}, {kKeyDelete, 0, nullptr}}, "", 0},
      {"limit", 0, 3, {{0, 0, "abcdef"}}, "abc", 3},
      {"limit allows replacing a selection", 0, 3,
       {{0, 0, "abc"}, {kKeyLeft, kModShift, nullptr}, {0, 0, "Z"}}, "abZ", 3},
      {"read-only ignores typing and deleting", kEditReadOnly, 0,
       {{0, 0, "abc"}, {kKeyBackspace, 0, nullptr}, {kKeyDelete, 0, nullptr}}, "", 0},
      {"control characters are not typed", 0, 0, {{kKeyEnter, 0, nullptr}, {kKeyTab, 0, nullptr}, {kKeyEscape, 0, nullptr}, {0, 0, "\x1D\x7F"}}, "", 0},
      {"latin-1 letters", 0, 0, {{0, 0, "a\xF1o"}}, "a\xF1o", 3},
  };
  // Every case runs on a new edit that is destroyed at the end, so no text, selection or limit
  // carries over to the next.
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    WinHandle e = Edit(c.style);
    // The limit is set before any step, so typing "abcdef" stops after three characters.
    if (c.limit) MsgSend(e, kEditLimitText, c.limit, 0);
    for (const Step& s : c.steps) {
      if (s.text != nullptr) {
        Type(s.text);
      } else {
        Press(s.key, s.mods);
      }
    }
    EXPECT_EQ(L(WindowText(e)), c.text);
    // The caret is read from the window's own data, not through a message.
    EXPECT_EQ(WindowData(e)->caret, c.caret);
    WindowDestroy(e);
  }
}

TEST_F(Controls, EditSelectionMessagesAndReadOnlySwitch) {
  WinHandle e = Edit(0, 10, u"");
  WindowSetText(e, u"12345");
  EXPECT_EQ(Sel(e), std::make_pair(0, 0)) << "setting the text puts the caret first";
  // An end of -1 selects through the last character, so five characters give (0, 5).
  MsgSend(e, kEditSetSel, 0, -1);
  EXPECT_EQ(Sel(e), std::make_pair(0, 5));
  Type("9");
  EXPECT_EQ(WindowText(e), u"9") << "typing over the whole selection";
  // An empty selection after "9"; replacing it inserts "87" there, giving "987".
  MsgSend(e, kEditSetSel, 1, 1);
  MsgSend(e, kEditReplaceSel, 0, reinterpret_cast<intptr_t>(u"87"));
  EXPECT_EQ(WindowText(e), u"987");
  // Read-only switched on by message: typing is ignored but keys still move the caret.
  MsgSend(e, kEditSetReadOnly, 1, 0);
  Type("x");
  EXPECT_EQ(WindowText(e), u"987");
  Press(kKeyHome);
  EXPECT_EQ(Sel(e), std::make_pair(0, 0)) << "a read-only edit still moves its caret";
  MsgSend(e, kEditSetReadOnly, 0, 0);
  // Editable again, with the caret still at 0 from Home, so "x" goes in front: "x987".
  Type("x");
  EXPECT_EQ(WindowText(e), u"x987");
}

TEST_F(Controls, EditNotifiesItsParent) {
  WinHandle e = Edit(0);
  (void)e;
  // Cleared so only the notices caused from here on are counted.
  g_seen.clear();
  Type("a");
  Press(kKeyBackspace);
  WindowFocusSet(top);
  // Typing "a" and the backspace each send code 768 with the edit's id 2000, and moving the focus
  // to the top window sends 512, in that order.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"2000/768", "2000/768", "2000/512"}));
}

// With 5 cells and "abcdefgh" typed the caret sits at 8; to show it in the last cell the first
// shown character is 8 - 5 + 1 = 4.
TEST_F(Controls, EditScrollsToKeepTheCaretShown) {
  WinHandle e = Edit(0, 5);
  Type("abcdefgh");
  EXPECT_EQ(WindowData(e)->firstShown, 4) << "caret after h needs the last cell";
  Press(kKeyHome);
  EXPECT_EQ(WindowData(e)->firstShown, 0);
}

TEST_F(Controls, EditClickPlacesTheCaret) {
  WinHandle e = Edit(0, 10, u"");
  WindowSetText(e, u"abcdef");
  // A click just inside cell 3 puts the caret at 3; the next click, at cell 9, lies past the six
  // characters, so the caret stops at the end, 6.
  MsgSend(e, kMsgLButtonDown, 0, PointParam(3 * CellWidth() + 1, 5));
  EXPECT_EQ(WindowData(e)->caret, 3);
  MsgSend(e, kMsgLButtonDown, 0, PointParam(9 * CellWidth(), 5));
  EXPECT_EQ(WindowData(e)->caret, 6);
}

TEST_F(Controls, ButtonsSendTheirCommandOnEnterSpaceAndClick) {
  WinHandle ok = Control(top, kClassButton, u"Ok", kStyleTabStop, 1, 3, 6, 3100);
  WinHandle own = Control(top, kClassButton, u"Stock", kButtonOwnerDraw, 10, 3, 8, 1501);
  WindowFocusSet(ok);
  g_seen.clear();
  // Enter and Space on the focused button each send its command 3100; the function key after F1
  // sends none, and the click on the owner-drawn button sends 1501 and moves the focus to it.
  Press(kKeyEnter);
  Press(kKeySpace);
  Press(kKeyF1 + 1);
  Click(own);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"3100/0", "3100/0", "1501/0"}));
  EXPECT_EQ(WindowFocus(), own) << "a click focuses the button";
  g_seen.clear();
  // The click message sends the button's command just as a real click does.
  MsgSend(ok, kButtonClick, 0, 0);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"3100/0"}));
}

TEST_F(Controls, CheckBoxes) {
  WinHandle autoBox = Control(top, kClassButton, u"Activo", kButtonAutoCheckBox, 1, 3, 12, 2001);
  WinHandle plain = Control(top, kClassButton, u"", kButtonCheckBox, 1, 4, 12, 2002);
  WindowFocusSet(autoBox);
  g_seen.clear();
  // Space ticks the auto box and a click unticks it, each sending command 2001; Enter neither
  // ticks nor sends a command, so two commands are seen.
  Press(kKeySpace);
  EXPECT_EQ(MsgSend(autoBox, kButtonGetCheck, 0, 0), 1);
  Click(autoBox);
  EXPECT_EQ(MsgSend(autoBox, kButtonGetCheck, 0, 0), 0);
  Press(kKeyEnter);
  EXPECT_EQ(MsgSend(autoBox, kButtonGetCheck, 0, 0), 0) << "Enter does not tick";
  EXPECT_EQ(Commands(), (std::vector<std::string>{"2001/0", "2001/0"}));
  WindowFocusSet(plain);
  g_seen.clear();
  // Space on a plain box sends its command but leaves it unticked; only a set-check message ticks
  // it.
  Press(kKeySpace);
  EXPECT_EQ(MsgSend(plain, kButtonGetCheck, 0, 0), 0) << "the owner ticks a plain box";
  EXPECT_EQ(Commands(), (std::vector<std::string>{"2002/0"}));
  MsgSend(plain, kButtonSetCheck, 1, 0);
  EXPECT_EQ(MsgSend(plain, kButtonGetCheck, 0, 0), 1);
}

}  // namespace
}  // namespace gestor
