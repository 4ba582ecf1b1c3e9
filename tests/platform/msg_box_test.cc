// Message boxes: every kind answered by keyboard, the modal loop, the owner.
#include "platform/msg_box.h"

#include "platform_fixture.h"
#include "test_support.h"

namespace gestor {
namespace {

// A display stand-in: hands out scripted presses one at a time, then the
// fallback press a headless display would make; keeps the first screen.
std::vector<InputEvent> g_keys;
size_t g_next = 0;
int g_fallbacks = 0;
std::string g_shot;
WinHandle g_watch = kNoWin;
bool g_watchEnabled = true;

void ScriptWait(int) {
  if (g_shot.empty()) {
    Grid grid;
    RenderScreen(&grid);
    g_shot = GridText(grid);
    g_watchEnabled = WindowIsEnabled(g_watch);
  }
  if (g_next < g_keys.size()) {
    InputPush(g_keys[g_next++]);
    return;
  }
  g_fallbacks++;
  ASSERT_LT(g_fallbacks, 5) << "the box does not end";
  InputPush(MsgBoxFallbackInput(WindowActive()));
}

class MsgBoxes : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ScreenSizeSet(40, 12);
    Script({});
    InputSourceSet(ScriptWait);
  }
  void Script(std::vector<InputEvent> keys) {
    g_keys = std::move(keys);
    g_next = 0;
    g_fallbacks = 0;
    g_shot.clear();
    g_watch = kNoWin;
  }
};

InputEvent K(uint16_t key, uint8_t mods = 0) { return InputKeyEvent(key, mods); }
InputEvent C(char c) { return InputCharEvent(static_cast<uint8_t>(c)); }

struct BoxCase {
  const char* name;
  uint32_t style;
  std::vector<InputEvent> keys;
  int answer;
  bool fallback;  // the scripted keys did not answer
};

TEST_F(MsgBoxes, EveryKindAnsweredByKeyboard) {
  const BoxCase cases[] = {
      {"OK: Enter", kBoxOk, {K(kKeyEnter)}, kIdOk, false},
      {"OK: Esc", kBoxOk | kBoxIconInformation, {K(kKeyEscape)}, kIdOk, false},
      {"OK: letter A", kBoxOk, {C('a')}, kIdOk, false},
      {"OK/Cancel: Enter on the default", kBoxOkCancel, {K(kKeyEnter)}, kIdOk, false},
      {"OK/Cancel: Esc", kBoxOkCancel, {K(kKeyEscape)}, kIdCancel, false},
      {"OK/Cancel: default button 2", kBoxOkCancel | kBoxDefButton2, {K(kKeyEnter)}, kIdCancel, false},
      {"OK/Cancel: Tab moves, Enter presses", kBoxOkCancel, {K(kKeyTab), K(kKeyEnter)}, kIdCancel, false},
      {"OK/Cancel: Space presses the focused", kBoxOkCancel, {K(kKeyRight), K(kKeySpace)}, kIdCancel, false},
      {"Abort/Retry/Ignore: R", kBoxAbortRetryIgnore, {C('r')}, kIdRetry, false},
      {"Abort/Retry/Ignore: O", kBoxAbortRetryIgnore, {C('O')}, kIdIgnore, false},
      {"Abort/Retry/Ignore: Esc does nothing", kBoxAbortRetryIgnore | kBoxIconStop, {K(kKeyEscape)}, kIdAbort, true},
      {"Abort/Retry/Ignore: default 3", kBoxAbortRetryIgnore | kBoxDefButton3, {K(kKeyEnter)}, kIdIgnore, false},
      {"Yes/No/Cancel: S", kBoxYesNoCancel, {C('s')}, kIdYes, false},
      {"Yes/No/Cancel: N", kBoxYesNoCancel, {C('n')}, kIdNo, false},
      {"Yes/No/Cancel: Esc", kBoxYesNoCancel, {K(kKeyEscape)}, kIdCancel, false},
      {"Yes/No/Cancel: Shift+Tab wraps to Cancel", kBoxYesNoCancel, {K(kKeyTab, kModShift), K(kKeyEnter)}, kIdCancel, false},
      {"Yes/No: Y", kBoxYesNo | kBoxIconQuestion, {C('y')}, kIdYes, false},
      {"Yes/No: Enter", kBoxYesNo, {K(kKeyEnter)}, kIdYes, false},
      {"Yes/No: Esc cannot close, fallback No", kBoxYesNo, {K(kKeyEscape), C('x')}, kIdNo, true},
      {"Retry/Cancel: Enter", kBoxRetryCancel, {K(kKeyEnter)}, kIdRetry, false},
      {"Retry/Cancel: Esc", kBoxRetryCancel | kBoxIconExclamation, {K(kKeyEscape)}, kIdCancel, false},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    Script(c.keys);
    EXPECT_EQ(PlatMessageBox(u"Texto", u"Caption", c.style), c.answer);
    EXPECT_EQ(g_fallbacks > 0, c.fallback);
    EXPECT_EQ(WindowNextTopLevel(kNoWin), kNoWin) << "the box is gone";
  }
}

TEST_F(MsgBoxes, ClickOnAButtonAnswers) {
  // On 40x12 this box spans columns 9..30 and rows 2..8; its buttons sit on
  // row 6: "[ S\xED ]" at columns 13..18, "[ No ]" at 21..26.
  InputEvent click;
  click.kind = InputKind::kClick;
  click.col = 14;
  click.row = 6;
  InputEvent miss = click;
  miss.row = 7;
  Script({miss, click});
  EXPECT_EQ(PlatMessageBox(u"Seguro?", u"Pregunta", kBoxYesNo), kIdYes) << g_shot;
  EXPECT_EQ(g_fallbacks, 0);
}

TEST_F(MsgBoxes, ShowsCaptionIconTextAndButtonsWithTheDefaultFocused) {
  Script({K(kKeyEnter)});
  PlatMessageBox(u"\u00BFBorrar el registro?\r\nNo se puede deshacer.", u"Clientes",
                 kBoxYesNo | kBoxIconQuestion | kBoxDefButton2);
  EXPECT_EQ(g_shot,
            "\n"
            "\n"
            "     += Clientes ================+\n"
            "     |                           |\n"
            "     | (?) \xC2\xBF" "Borrar el registro?  |\n"
            "     |     No se puede deshacer. |\n"
            "     |                           |\n"
            "     |      [ S\xC3\xAD ]  > No <       |\n"
            "     |                           |\n"
            "     +---------------------------+\n"
            "\n\n"
            "----\n");
}

TEST_F(MsgBoxes, OwnerIsDisabledMeanwhileAndGetsItsFocusBack) {
  WinHandle owner = TopWindow(u"Ficha", 0, 0, 30, 8);
  WinHandle field = Control(owner, kClassEdit, u"", 0, 1, 1, 10, 2000);
  WindowFocusSet(field);
  Script({C('n')});
  g_watch = owner;
  EXPECT_EQ(PlatMessageBoxOwned(owner, u"Salir?", u"", kBoxYesNo), kIdNo);
  EXPECT_FALSE(g_watchEnabled);
  EXPECT_TRUE(WindowIsEnabled(owner));
  EXPECT_EQ(WindowFocus(), field);
  // Keys typed after the box reach the field again.
  InputSourceSet(nullptr);
  Type("ok");
  EXPECT_EQ(WindowText(field), u"ok");
}

TEST_F(MsgBoxes, WindowsOwnedByTheBoxOwnerKeepWorking) {
  // A box without owner leaves other windows enabled.
  WinHandle other = TopWindow(u"Otra", 0, 0, 30, 8);
  Script({K(kKeyEnter)});
  g_watch = other;
  EXPECT_EQ(PlatMessageBoxOwned(kNoWin, u"Assertion", u"Assertion Fail", kBoxIconStop), kIdOk);
  EXPECT_TRUE(g_watchEnabled);
}

TEST_F(MsgBoxes, QuitEndsTheBoxAndStaysQueued) {
  MsgQuit(5);
  EXPECT_EQ(PlatMessageBox(u"x", u"y", kBoxOkCancel), kIdCancel);
  WinMsg m;
  ASSERT_TRUE(MsgPeek(&m, true));
  EXPECT_EQ(m.id, kMsgQuit);
  EXPECT_EQ(m.wparam, 5u);
}

TEST_F(MsgBoxes, WithoutInputTheFallbackComesAtOnce) {
  InputSourceSet(nullptr);
  EXPECT_EQ(PlatMessageBox(u"x", u"y", kBoxYesNo), kIdNo);
  EXPECT_EQ(PlatMessageBox(u"x", u"y", kBoxOk), kIdOk);
  EXPECT_EQ(PlatMessageBox(u"x", u"y", kBoxAbortRetryIgnore), kIdAbort);
  EXPECT_EQ(PlatMessageBox(u"x", u"y", kBoxYesNoCancel), kIdCancel);
  EXPECT_EQ(WindowNextTopLevel(kNoWin), kNoWin);
}

TEST_F(MsgBoxes, LongTextIsWrappedInsideTheScreen) {
  Script({K(kKeyEnter)});
  std::u16string text(120, u'a');
  text[50] = u' ';
  PlatMessageBox(text.c_str(), u"Largo", kBoxOk);
  size_t start = 0;
  for (size_t end = g_shot.find('\n'); end != std::string::npos; end = g_shot.find('\n', start)) {
    EXPECT_LE(end - start, 40u) << g_shot;
    start = end + 1;
  }
  EXPECT_NE(g_shot.find(std::string(31, 'a')), std::string::npos) << g_shot;
}

class BoxDriver : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    WindowSystemInit();
    ScreenSizeSet(40, 12);
    InputSourceSet(ScriptWait);
    g_keys = {InputCharEvent('s')};
    g_next = 0;
    g_fallbacks = 0;
    g_shot.clear();
  }
  void TearDown() override {
    WindowSystemDone();
    RuntimeTest::TearDown();
  }
};

TEST_F(BoxDriver, EngineTextsAreWidenedWithTheirAccentsFolded) {
  uint16_t mark = StackMark();
  EXPECT_EQ(PlatMsgBoxDriver(StrSlice("Precauci\xF3n"), StrSlice("Atenci\xF3n"),
                             kBoxYesNo | kBoxIconExclamation),
            kIdYes);
  EXPECT_EQ(StackMark(), mark) << "nothing left on the string stack";
  EXPECT_NE(g_shot.find("Precaucion"), std::string::npos) << g_shot;
  EXPECT_NE(g_shot.find("Atencion"), std::string::npos) << g_shot;
}

}  // namespace
}  // namespace gestor
