// Message boxes: every kind answered by keyboard, the modal loop, the owner.
#include "platform/msg_box.h"

#include "platform_fixture.h"
#include "runtime/services.h"
#include "test_support.h"

namespace gestor {
namespace {

// A display stand-in: hands out scripted presses one at a time, then the
// fallback press a headless display would make; keeps the first screen.
std::vector<InputEvent> g_keys;
// g_next is the index of the next scripted event to hand out, and g_fallbacks counts the fallback
// presses made.
size_t g_next = 0;
int g_fallbacks = 0;
// g_shot is the screen at the first wait, when the box is drawn. g_watchEnabled is g_watch's
// enabled state sampled at that same moment.
std::string g_shot;
WinHandle g_watch = kNoWin;
bool g_watchEnabled = true;

// This replaces the input-wait service that the box's modal loop calls when no input is waiting.
// Each call pushes one event. The test fails at the fifth fallback.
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
    // Each case starts with an empty script and waits through ScriptWait.
    Script({});
    ServiceRegister<kSvcInputWait>(ScriptWait);
  }
  // Clears the shot and the watched window too, so nothing from the previous case carries over.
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
  // The fallback field is true when the scripted keys left the box open and the fallback press
  // answered it.
  bool fallback;  // the scripted keys did not answer
};

TEST_F(MsgBoxes, EveryKindAnsweredByKeyboard) {
  // Enter presses the focused button, which starts as the default. Escape gives Cancel, or OK in a
  // box with only OK. In Abort/Retry/Ignore and Yes/No boxes Escape does nothing, so the fallback
  // answers Abort or No. Tab, Right and Shift+Tab move the focus, and Shift+Tab wraps around.
  const BoxCase cases[] = {
      {"OK: Enter", kMbOk, {K(kKeyEnter)}, kIdOk, false},
      {"OK: Esc", kMbOk | kMbIconInformation, {K(kKeyEscape)}, kIdOk, false},
      {"OK: letter A", kMbOk, {C('a')}, kIdOk, false},
      {"OK/Cancel: Enter on the default", kMbOkCancel, {K(kKeyEnter)}, kIdOk, false},
      {"OK/Cancel: Esc", kMbOkCancel, {K(kKeyEscape)}, kIdCancel, false},
      {"OK/Cancel: default button 2", kMbOkCancel | kMbDefButton2, {K(kKeyEnter)}, kIdCancel, false},
      {"OK/Cancel: Tab moves, Enter presses", kMbOkCancel, {K(kKeyTab), K(kKeyEnter)}, kIdCancel, false},
      {"OK/Cancel: Space presses the focused", kMbOkCancel, {K(kKeyRight), K(kKeySpace)}, kIdCancel, false},
      {"Abort/Retry/Ignore: R", kMbAbortRetryIgnore, {C('r')}, kIdRetry, false},
      {"Abort/Retry/Ignore: O", kMbAbortRetryIgnore, {C('O')}, kIdIgnore, false},
      {"Abort/Retry/Ignore: Esc does nothing", kMbAbortRetryIgnore | kMbIconError, {K(kKeyEscape)}, kIdAbort, true},
      {"Abort/Retry/Ignore: default 3", kMbAbortRetryIgnore | kMbDefButton3, {K(kKeyEnter)}, kIdIgnore, false},
      {"Yes/No/Cancel: S", kMbYesNoCancel, {C('s')}, kIdYes, false},
      {"Yes/No/Cancel: N", kMbYesNoCancel, {C('n')}, kIdNo, false},
      {"Yes/No/Cancel: Esc", kMbYesNoCancel, {K(kKeyEscape)}, kIdCancel, false},
      {"Yes/No/Cancel: Shift+Tab wraps to Cancel", kMbYesNoCancel, {K(kKeyTab, kModShift), K(kKeyEnter)}, kIdCancel, false},
      {"Yes/No: Y", kMbYesNo | kMbIconQuestion, {C('y')}, kIdYes, false},
      {"Yes/No: Enter", kMbYesNo, {K(kKeyEnter)}, kIdYes, false},
      {"Yes/No: Esc cannot close, fallback No", kMbYesNo, {K(kKeyEscape), C('x')}, kIdNo, true},
      {"Retry/Cancel: Enter", kMbRetryCancel, {K(kKeyEnter)}, kIdRetry, false},
      {"Retry/Cancel: Esc", kMbRetryCancel | kMbIconExclamation, {K(kKeyEscape)}, kIdCancel, false},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    Script(c.keys);
    EXPECT_EQ(PlatMessageBox(u"Texto", u"Caption", c.style), c.answer);
    EXPECT_EQ(g_fallbacks > 0, c.fallback);
    // Each box must destroy its window before returning.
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
  // The miss is one row below the buttons and must be ignored. The next click, inside the first
  // button, answers Yes with no fallback.
  InputEvent miss = click;
  miss.row = 7;
  Script({miss, click});
  EXPECT_EQ(PlatMessageBox(u"Seguro?", u"Pregunta", kMbYesNo), kIdYes) << g_shot;
  EXPECT_EQ(g_fallbacks, 0);
}

TEST_F(MsgBoxes, ShowsCaptionIconTextAndButtonsWithTheDefaultFocused) {
  // With kMbDefButton2, the second button is the one marked as focused. The CRLF in the text
  // breaks it into two lines, placed beside the icon.
  Script({K(kKeyEnter)});
  PlatMessageBox(u"\u00BFBorrar el registro?\r\nNo se puede deshacer.", u"Clientes",
                 kMbYesNo | kMbIconQuestion | kMbDefButton2);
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
  EXPECT_EQ(PlatMessageBoxOwned(owner, u"Salir?", u"", kMbYesNo), kIdNo);
  // The owner is disabled while the box shows. Afterwards it is enabled again and the focus is
  // back on the field it had.
  EXPECT_FALSE(g_watchEnabled);
  EXPECT_TRUE(WindowIsEnabled(owner));
  EXPECT_EQ(WindowFocus(), field);
  // Keys typed after the box reach the field again.
  ServiceRegister<kSvcInputWait>(nullptr);
  Type("ok");
  EXPECT_EQ(WindowText(field), u"ok");
}

TEST_F(MsgBoxes, WindowsOwnedByTheBoxOwnerKeepWorking) {
  // A box without owner leaves other windows enabled.
  WinHandle other = TopWindow(u"Otra", 0, 0, 30, 8);
  Script({K(kKeyEnter)});
  g_watch = other;
  // A style with no button bits gives an OK-only box, answered here by Enter.
  EXPECT_EQ(PlatMessageBoxOwned(kNoWin, u"Assertion", u"Assertion Fail", kMbIconError), kIdOk);
  EXPECT_TRUE(g_watchEnabled);
}

TEST_F(MsgBoxes, QuitEndsTheBoxAndStaysQueued) {
  // A quit already queued ends the box at once, as Cancel. It stays queued with its code 5, so the
  // caller's own loop still sees it.
  MsgQuit(5);
  EXPECT_EQ(PlatMessageBox(u"x", u"y", kMbOkCancel), kIdCancel);
  WinMsg m;
  ASSERT_TRUE(MsgPeek(&m, true));
  EXPECT_EQ(m.id, kMsgQuit);
  EXPECT_EQ(m.wparam, 5u);
}

TEST_F(MsgBoxes, WithoutInputTheFallbackComesAtOnce) {
  // Without a wait service, each box answers at once with its fallback: No, OK, Abort or Cancel.
  ServiceRegister<kSvcInputWait>(nullptr);
  EXPECT_EQ(PlatMessageBox(u"x", u"y", kMbYesNo), kIdNo);
  EXPECT_EQ(PlatMessageBox(u"x", u"y", kMbOk), kIdOk);
  EXPECT_EQ(PlatMessageBox(u"x", u"y", kMbAbortRetryIgnore), kIdAbort);
  EXPECT_EQ(PlatMessageBox(u"x", u"y", kMbYesNoCancel), kIdCancel);
  EXPECT_EQ(WindowNextTopLevel(kNoWin), kNoWin);
}

TEST_F(MsgBoxes, LongTextIsWrappedInsideTheScreen) {
  Script({K(kKeyEnter)});
  // Two words of 50 and 69 letters. Every screen line must stay within 40 bytes, and a run of 31
  // letters must appear, so the long word is cut across lines rather than dropped.
  std::u16string text(120, u'a');
  text[50] = u' ';
  PlatMessageBox(text.c_str(), u"Largo", kMbOk);
  size_t start = 0;
  for (size_t end = g_shot.find('\n'); end != std::string::npos; end = g_shot.find('\n', start)) {
    EXPECT_LE(end - start, 40u) << g_shot;
    start = end + 1;
  }
  EXPECT_NE(g_shot.find(std::string(31, 'a')), std::string::npos) << g_shot;
}

class BoxDriver : public RuntimeTest {
 protected:
  // The window system is started here by hand on top of the runtime fixture. The default script
  // answers with 's'.
  void SetUp() override {
    RuntimeTest::SetUp();
    WindowSystemInit();
    ScreenSizeSet(40, 12);
    ServiceRegister<kSvcInputWait>(ScriptWait);
    g_keys = {InputCharEvent('s')};
    g_next = 0;
    g_fallbacks = 0;
    g_shot.clear();
  }
  void TearDown() override {
    // The message-box service is unregistered before the window system shuts down.
    ServiceRegister<kSvcMsgBox>(nullptr);
    WindowSystemDone();
    RuntimeTest::TearDown();
  }
};

TEST_F(BoxDriver, EngineTextsAreWidenedWithTheirAccentsFolded) {
  // The engine's single-byte texts are widened for the box. Afterwards the string stack must be
  // back at its mark, and the shot must show the accented letters folded to plain ones.
  uint16_t mark = StackMark();
  EXPECT_EQ(PlatMsgBoxDriver(StrSlice("Precauci\xF3n"), StrSlice("Atenci\xF3n"),
                             kMbYesNo | kMbIconExclamation),
            kIdYes);
  EXPECT_EQ(StackMark(), mark) << "nothing left on the string stack";
  EXPECT_NE(g_shot.find("Precaucion"), std::string::npos) << g_shot;
  EXPECT_NE(g_shot.find("Atencion"), std::string::npos) << g_shot;
}

TEST_F(BoxDriver, MsgBoxShowsItsBoxesThroughTheWindowSystem) {
  ServiceRegister<kSvcMsgBox>(PlatMsgBoxDriver);
  g_keys = {InputCharEvent('n'), InputKeyEvent(kKeyEscape), InputKeyEvent(kKeyEnter)};
  // Through the service, a No answer comes back as 'N', Escape in a Yes/No/Cancel box as
  // kMsgCancelled, and Enter on an info box as 'S'.
  EXPECT_EQ(MsgBox("Seguir?", "", kMsgYesNo), 'N');
  EXPECT_NE(g_shot.find("Seguir?"), std::string::npos) << g_shot;
  EXPECT_EQ(MsgBox("Cancelar?", "", kMsgYesNoCancel), kMsgCancelled);
  EXPECT_EQ(MsgBox("Fin", "", kMsgInfo), 'S');
}

TEST_F(BoxDriver, WithNoWindowOpenWaitingMessagesAreDropped) {
  // A message posted to no window is dropped by the box loop when no window is open, so the queue
  // ends empty.
  MsgPost(kNoWin, kMsgUser, 0, 0);
  EXPECT_EQ(PlatMsgBoxDriver("a", "b", kMbOk), kIdOk);
  EXPECT_EQ(MsgPending(), 0u);
  WindowClassRegister(u"Rec", 0, RecProc, 0);
  WinHandle w = WindowCreate(0, u"Rec", u"", kStylePopup | kStyleVisible, 0, 0, 90, 52, kNoWin, 0);
  MsgPost(w, kMsgUser, 0, 0);
  g_keys = {InputKeyEvent(kKeyEnter)};
  g_next = 0;
  g_seen.clear();
  EXPECT_EQ(PlatMsgBoxDriver("a", "b", kMbOk), kIdOk);
  bool delivered = false;
  for (const Seen& seen : g_seen) delivered |= seen.win == w && seen.id == kMsgUser;
  EXPECT_TRUE(delivered) << "a window is open: its messages stay and the box loop delivers them";
}

}  // namespace
}  // namespace gestor
