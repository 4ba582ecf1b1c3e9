// Display choice, start and stop, and the presses of a display without input.
#include "platform/display.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display_headless.h"
#include "platform/display_terminal.h"
#include "platform/key_bar.h"
#include "platform/msg_box.h"

namespace gestor {

namespace {

struct DisplayState {
  DisplayKind kind = DisplayKind::kNone;
  Grid grid;
  int idle_presses = 0;
};

DisplayState g;

void Stop() {
  if (g.kind == DisplayKind::kHeadless) HeadlessStop();
  if (g.kind == DisplayKind::kTerminal) TerminalStop();
  InputSourceSet(nullptr);
  InputPollSet(nullptr);
  ScreenUpdateSet(nullptr);
  g.kind = DisplayKind::kNone;
}

}  // namespace

DisplayKind DisplayChoose(const char* env, bool stdinTty, bool stdoutTty) {
  if (env != nullptr && std::strcmp(env, "headless") == 0) return DisplayKind::kHeadless;
  if (env != nullptr && env[0] != 0 && std::strcmp(env, "terminal") != 0) {
    std::fprintf(stderr, "gestor: GESTOR_DISPLAY=%s is unknown; use headless or terminal\n", env);
  }
  return (stdinTty && stdoutTty) ? DisplayKind::kTerminal : DisplayKind::kHeadless;
}

ErrCode PlatformInit() {
  WindowSystemInit();
  g = DisplayState();
  DisplayKind kind = DisplayChoose(std::getenv("GESTOR_DISPLAY"), isatty(0) != 0, isatty(1) != 0);
  if (kind == DisplayKind::kTerminal) {
    std::string why;
    if (!TerminalStart(&why)) {
      std::fprintf(stderr, "gestor: %s; use GESTOR_DISPLAY=headless\n", why.c_str());
      WindowSystemDone();
      return kErrWinControl;
    }
    g.kind = kind;
    InputSourceSet(TerminalWait);
    InputPollSet([] { TerminalWait(0); });
    ScreenUpdateSet(TerminalUpdate);
    return kOk;
  }
  if (!HeadlessStart()) return kErrWinControl;
  g.kind = DisplayKind::kHeadless;
  InputSourceSet(HeadlessWait);
  InputPollSet(HeadlessPoll);
  ScreenUpdateSet(HeadlessUpdate);
  return kOk;
}

void PlatformDone() {
  Stop();
  WindowSystemDone();
}

DisplayKind DisplayCurrent() { return g.kind; }

const Grid& DisplayRender() {
  RenderScreen(&g.grid);
  KeyBarDraw(&g.grid);
  return g.grid;
}

void DisplayIdlePress() {
  g.idle_presses++;
  if (g.idle_presses >= kIdleLimit) DisplayAbort(kIdleExitCode);
  if (g.idle_presses == kIdleQuitAt) MsgQuit(kIdleExitCode);
  WinHandle active = WindowActive();
  if (active == kNoWin) return;
  InputPush(MsgBoxIs(active) ? MsgBoxFallbackInput(active) : InputKeyEvent(kKeyEscape));
}

int DisplayIdlePresses() { return g.idle_presses; }

void DisplayAbort(int code) {
  std::fprintf(stderr, "gestor: the run did not end after %d presses without input; ending it\n",
               g.idle_presses);
  Stop();
  std::exit(code);
}

}  // namespace gestor
