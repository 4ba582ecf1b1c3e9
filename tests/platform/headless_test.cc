// Headless display: key script, screen dumps, size, the end of a run.
#include "platform/display_headless.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/display.h"
#include "platform/msg_box.h"
#include "platform_fixture.h"

namespace gestor {
namespace {

// Each script line parses to one step. A key name can take a Shift+ or Ctrl+ prefix, and it
// matches regardless of case and surrounding blanks, a trailing carriage return included. "type "
// keeps everything after its single separating space, so " two  " keeps its blanks. "dump" parses
// alone. Comment and blank lines are skipped. Anything else, such as F12, a key name with trailing
// letters, or an Alt+ prefix, is an error that quotes the line.
TEST(KeyScript, StepsOfEachKind) {
  struct Case {
    const char* line;
    ScriptStep::Kind kind;
    uint16_t key;
    uint8_t mods;
    const char* text;
  };
  const Case cases[] = {
      {"Enter", ScriptStep::kKey, kKeyEnter, 0, ""},
      {"  tab  ", ScriptStep::kKey, kKeyTab, 0, ""},
      {"Shift+Tab", ScriptStep::kKey, kKeyTab, kModShift, ""},
      {"ESC\r", ScriptStep::kKey, kKeyEscape, 0, ""},
      {"F1", ScriptStep::kKey, kKeyF1, 0, ""},
      {"f11", ScriptStep::kKey, kKeyF11, 0, ""},
      {"PgUp", ScriptStep::kKey, kKeyPageUp, 0, ""},
      {"PgDn", ScriptStep::kKey, kKeyPageDown, 0, ""},
      {"Ctrl+End", ScriptStep::kKey, kKeyEnd, kModControl, ""},
      {"Backspace", ScriptStep::kKey, kKeyBackspace, 0, ""},
      {"Delete", ScriptStep::kKey, kKeyDelete, 0, ""},
      {"Space", ScriptStep::kKey, kKeySpace, 0, ""},
      {"Up", ScriptStep::kKey, kKeyUp, 0, ""},
      {"Home", ScriptStep::kKey, kKeyHome, 0, ""},
      {"type Jos\xC3\xA9 P\xC3\xA9rez", ScriptStep::kType, 0, 0, "Jos\xE9 P\xE9rez"},
      {"type  two  ", ScriptStep::kType, 0, 0, " two  "},
      {"type \xE2\x82\xAC", ScriptStep::kType, 0, 0, "?"},
      {"dump", ScriptStep::kDump, 0, 0, ""},
      {"# a comment", ScriptStep::kSkip, 0, 0, ""},
      {"   ", ScriptStep::kSkip, 0, 0, ""},
      {"F12", ScriptStep::kError, 0, 0, "unknown step 'F12'"},
      {"F1x", ScriptStep::kError, 0, 0, "unknown step 'F1x'"},
      {"Alt+F4", ScriptStep::kError, 0, 0, "unknown step 'Alt+F4'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptStep s = KeyScriptParse(c.line);
    EXPECT_EQ(s.kind, c.kind);
    // Only key steps carry a key and modifiers. Every other kind is checked by its text, which
    // must be empty for dump and skip steps.
    if (c.kind == ScriptStep::kKey) {
      EXPECT_EQ(s.key.key, c.key);
      EXPECT_EQ(s.key.mods, c.mods);
    } else {
      EXPECT_EQ(s.text, c.text);
    }
  }
}

// Enter and Space carry the character they type, while keys with a modifier carry none. A
// character event's key is the uppercase letter, and a byte with no key of its own gets
// kKeyCharacter.
TEST(KeyScript, TypedKeysCarryTheirCharacters) {
  EXPECT_EQ(KeyScriptParse("Enter").key.ch, '\r');
  EXPECT_EQ(KeyScriptParse("Space").key.ch, ' ');
  EXPECT_EQ(KeyScriptParse("Shift+Tab").key.ch, 0);
  EXPECT_EQ(KeyScriptParse("Ctrl+End").key.ch, 0);
  EXPECT_EQ(InputCharEvent('q').key, 'Q');
  EXPECT_EQ(InputCharEvent(0xF1).key, kKeyCharacter);
}

// A size is COLSxROWS with both parts present, an x separator, no sign and no third field. 9
// columns, 4 rows and 99999 columns are all refused.
TEST(KeyScript, SizesAndTextConversion) {
  int32_t c = 0, r = 0;
  EXPECT_TRUE(ScreenSizeParse("100x40", &c, &r));
  EXPECT_EQ(c, 100);
  EXPECT_EQ(r, 40);
  for (const char* bad : {"", "80", "x25", "80x", "80*25", "-80x25", "9x25", "80x4", "80x25x1",
                          "99999x25"}) {
    c = r = 7;
    // A refused size must leave the outputs untouched, as the column staying 7 checks.
    EXPECT_FALSE(ScreenSizeParse(bad, &c, &r)) << bad;
    EXPECT_EQ(c, 7);
  }
  // A valid two-byte sequence folds to one byte, and a four-byte one with no single-byte form
  // becomes one '?'.
  EXPECT_EQ(Utf8ToLatin1("A\xC3\xB1o \xC3\x91"), "A\xF1o \xD1");
  EXPECT_EQ(Utf8ToLatin1("\xF0\x9F\x98\x80!"), "?!");
  EXPECT_EQ(Utf8ToLatin1("caf\xE9"), "caf\xE9") << "a stray byte is kept as Latin-1";
}

// The display is headless when the setting asks for it, or when either flag is false, even if the
// setting says "terminal". Otherwise it is the terminal.
TEST(DisplayChoice, HeadlessWhenAskedOrWithoutATerminal) {
  EXPECT_EQ(DisplayChoose("headless", true, true), DisplayKind::kHeadless);
  EXPECT_EQ(DisplayChoose(nullptr, true, true), DisplayKind::kTerminal);
  EXPECT_EQ(DisplayChoose("terminal", true, true), DisplayKind::kTerminal);
  EXPECT_EQ(DisplayChoose(nullptr, false, true), DisplayKind::kHeadless);
  EXPECT_EQ(DisplayChoose(nullptr, true, false), DisplayKind::kHeadless);
  EXPECT_EQ(DisplayChoose("terminal", false, false), DisplayKind::kHeadless);
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A small engine: a form with two fields; Tab and Shift+Tab move between
// them, Escape asks whether to leave (a No keeps the form the first time),
// and destroying the form ends the run.
struct MiniApp {
  // This state is shared by Open, the window procedures and the test bodies, so Open resets it
  // before each run.
  static inline WinHandle form = kNoWin;
  static inline WinProc fieldProc = nullptr;
  static inline std::vector<int> answers;
  static inline bool asked = false;

  // Tab and Escape key-downs go up to the form so it can move the focus or leave. Every other
  // message goes to the saved edit procedure, so typing still edits the field.
  static intptr_t Field(WinHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == kMsgKeyDown && (wp == kKeyTab || wp == kKeyEscape)) {
      return MsgSend(WindowParent(w), m, wp, lp);
    }
    return WindowProcCall(fieldProc, w, m, wp, lp);
  }
  static intptr_t Form(WinHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == kMsgKeyDown && wp == kKeyTab) {
      // Shift+Tab also arrives as kKeyTab, and with two fields both directions simply toggle
      // between ids 2000 and 2001.
      uint16_t next = WindowId(WindowFocus()) == 2000 ? 2001 : 2000;
      WindowFocusSet(WindowChild(w, next));
      return 0;
    }
    if (m == kMsgKeyDown && wp == kKeyEscape) {
      // Only the first Escape asks. A No answer keeps the form; a Yes, or any later Escape,
      // destroys it.
      if (!asked) {
        asked = true;
        // The box runs its own modal loop inside this handler, owned by the form.
        answers.push_back(PlatMessageBoxOwned(w, u"\u00BFSalir?", u"Ficha", kMbYesNo | kMbIconQuestion));
        if (answers.back() == kIdNo) return 0;
      }
      WindowDestroy(w);
      return 0;
    }
    // Destroying the form posts the quit message that makes Run return.
    if (m == kMsgDestroy) MsgQuit(0);
    return WindowDefProc(w, m, wp, lp);
  }
  // Creates a 24x5-cell form at the top left, with two 10-cell fields on client rows 0 and 1, and
  // focuses the first one.
  static void Open() {
    form = kNoWin;
    answers.clear();
    asked = false;
    WindowClassRegister(u"MiniForm", 0, Form, 0);
    int cw = CellWidth(), ch = CellHeight();
    form = WindowCreate(0, u"MiniForm", u"Ficha", kStylePopup | kStyleCaption | kStyleVisible, 0,
                        0, 24 * cw, 5 * ch, kNoWin, 0);
    WinHandle f1 = WindowCreate(0, kClassEdit, u"", kStyleChild | kStyleVisible, 0, 0, 10 * cw,
                                ch, form, 2000);
    WinHandle f2 = WindowCreate(0, kClassEdit, u"", kStyleChild | kStyleVisible, 0, ch, 10 * cw,
                                ch, form, 2001);
    // fieldProc must hold the edit procedure before any message reaches Field. Both fields use it.
    fieldProc = WindowProcSet(f1, Field);
    WindowProcSet(f2, Field);
    WindowFocusSet(f1);
  }
  // The run loop: until the quit message.
  static void Run() {
    WinMsg m;
    for (;;) {
      // This loop spins without blocking; the run ends only when the quit message arrives.
      if (!MsgPeek(&m, true)) continue;
      // Quit is tested before translating and dispatching, so it is never dispatched.
      if (m.id == kMsgQuit) return;
      MsgTranslate(m);
      MsgDispatch(m);
    }
  }
};

class Headless : public ::testing::Test {
 protected:
  // File names come from the test name, so tests never share files. The old screen file is removed
  // so that only this run's dumps are read. The variables choose a headless 30x8 display, the
  // script and the dump path before PlatformInit reads them.
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base = ::testing::TempDir() + "gestor_" + info->name();
    keys = base + ".keys";
    screen = base + ".screen";
    std::remove(screen.c_str());
    setenv("GESTOR_DISPLAY", "headless", 1);
    setenv("GESTOR_SIZE", "30x8", 1);
    setenv("GESTOR_KEYS", keys.c_str(), 1);
    setenv("GESTOR_SCREEN", screen.c_str(), 1);
  }
  void TearDown() override {
    // Unsetting the variables keeps them from leaking into later tests in the same process.
    for (const char* v : {"GESTOR_DISPLAY", "GESTOR_SIZE", "GESTOR_KEYS", "GESTOR_SCREEN"}) {
      unsetenv(v);
    }
    std::remove(keys.c_str());
    std::remove(screen.c_str());
  }
  void WriteKeys(const std::string& text) { std::ofstream(keys, std::ios::binary) << text; }
  std::string base, keys, screen;
};

TEST_F(Headless, ScriptDrivesTheRunAndDumpsTheScreens) {
  // "Bogus" is an unknown step, and the expected dumps show the script carrying on past it. End
  // then Backspace removes the last character of the first field.
  WriteKeys(
      "# fill in the form\n"
      "type Jos\xC3\xA9\n"
      "dump\n"
      "Tab\n"
      "type 42\n"
      "Bogus\n"
      "Shift+Tab\n"
      "End\n"
      "Backspace\n"
      "dump\n");
  ASSERT_EQ(PlatformInit(), kOk);
  EXPECT_EQ(DisplayCurrent(), DisplayKind::kHeadless);
  EXPECT_EQ(ScreenCols(), 30);
  EXPECT_EQ(ScreenRows(), 8);
  MiniApp::Open();
  MiniApp::Run();
  // After the script: Escape asked, the box was answered No, Escape again closed.
  EXPECT_EQ(MiniApp::answers, std::vector<int>{kIdNo});
  EXPECT_FALSE(WindowExists(MiniApp::form));
  // Once the script runs out, the display's own presses (an Escape answered No, then another
  // Escape) end the run in fewer than five.
  EXPECT_LT(DisplayIdlePresses(), 5);
  PlatformDone();
  // Each dump is eight screen rows followed by a "----" line. The final one comes after the form
  // is gone, so its rows are empty.
  const std::string blank = "\n\n\n\n\n\n\n\n----\n";
  EXPECT_EQ(ReadFile(screen),
            "+= Ficha ==============+\n"
            "|Jos\xC3\xA9______            |\n"
            "|__________            |\n"
            "|                      |\n"
            "+----------------------+\n"
            "\n\n\n"
            "----\n"
            "+= Ficha ==============+\n"
            "|Jos_______            |\n"
            "|42________            |\n"
            "|                      |\n"
            "+----------------------+\n"
            "\n\n\n"
            "----\n" +
                blank);
}

TEST_F(Headless, WithoutAScriptEscapeEndsTheRun) {
  // With no script, only the display's own presses drive the run, and no scripted dump is written.
  unsetenv("GESTOR_KEYS");
  ASSERT_EQ(PlatformInit(), kOk);
  MiniApp::Open();
  MiniApp::Run();
  EXPECT_EQ(MiniApp::answers, std::vector<int>{kIdNo});
  PlatformDone();
  EXPECT_EQ(ReadFile(screen), "\n\n\n\n\n\n\n\n----\n") << "only the final dump";
}

TEST_F(Headless, BadSettingsFallBackToDefaults) {
  // A bad size falls back to 80x25 and a missing script file is ignored. The final dump is still
  // written: 25 rows plus the separator gives 26 newlines.
  setenv("GESTOR_SIZE", "huge", 1);
  setenv("GESTOR_KEYS", (base + ".missing").c_str(), 1);
  ASSERT_EQ(PlatformInit(), kOk);
  EXPECT_EQ(ScreenCols(), 80);
  EXPECT_EQ(ScreenRows(), 25);
  PlatformDone();
  std::string dump = ReadFile(screen);
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 26);
}

// A window nothing closes and a loop that ignores the quit message, as a
// stuck engine would have.
[[noreturn]] void StuckRun() {
  EXPECT_EQ(PlatformInit(), kOk);
  int cw = CellWidth(), ch = CellHeight();
  // A null procedure, and a loop that never checks for quit, keep this window and run alive
  // forever.
  WindowClassRegister(u"Stuck", 0, nullptr, 0);
  WindowCreate(0, u"Stuck", u"Terco", kStylePopup | kStyleCaption | kStyleVisible, 0, 0,
               12 * cw, 3 * ch, kNoWin, 0);
  WinMsg m;
  for (;;) {
    if (MsgPeek(&m, true)) MsgDispatch(m);
  }
}

TEST_F(Headless, ARunThatNeverEndsIsEndedAfterBoundedPresses) {
  WriteKeys("dump\n");
  // The run happens in a child process. The display ends it with kIdleExitCode and the "did not
  // end" text once its presses run out. The child's screen file is then read here.
  EXPECT_EXIT(StuckRun(), ::testing::ExitedWithCode(kIdleExitCode), "did not end");
  std::string one = "+= Terco ==+\n|          |\n+----------+\n\n\n\n\n\n----\n";
  EXPECT_EQ(ReadFile(screen), one + one) << "the scripted dump and the final one";
}

// An engine that leaves with exit() and its own code, without PlatformDone.
[[noreturn]] void ExitWithoutDone() {
  EXPECT_EQ(PlatformInit(), kOk);
  WindowClassRegister(u"Bye", 0, nullptr, 0);
  WindowCreate(0, u"Bye", u"Bye", kStylePopup | kStyleCaption | kStyleVisible, 0, 0,
               8 * CellWidth(), 3 * CellHeight(), kNoWin, 0);
  // The dump written at exit still shows the window, and the process keeps the code 3 it exited
  // with.
  std::exit(3);
}

TEST_F(Headless, TheExitCodeIsTheEnginesAndTheFinalDumpIsWritten) {
  EXPECT_EXIT(ExitWithoutDone(), ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadFile(screen), "+= Bye=+\n|      |\n+------+\n\n\n\n\n\n----\n");
}

}  // namespace
}  // namespace gestor
