// Display choice, start and stop, and the presses of a display without input.
#include "platform/display.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display_headless.h"
#include "platform/display_terminal.h"
#include "platform/display_web.h"
#include "platform/key_bar.h"
#include "platform/msg_box.h"
#include "runtime/messages.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// Holds the running display's kind, the grid each render fills, and the count of presses made for
// a display without input.
struct DisplayState {
  DisplayKind kind = DisplayKind::kNone;
  Grid grid;
  int idle_presses = 0;
};

DisplayState g;

// The question a Ctrl+C asks during a long operation, in a terminal.
bool AskStop() {
  StackFrame frame;
  // The operation stops only when MsgAsk returns 1.
  const bool stop = MsgAsk("\xBF" "Detener la operaci\xF3n en curso?", StrSlice()) == 1;
  ScreenUpdate();   // the box is gone from the screen while the operation goes on
  return stop;
}

// A zero timeout reads what input is there without blocking.
void TerminalPoll() { TerminalWait(0); }

// The web display once its gateway is gone: a display without input.
void WebWaitFor(int timeoutMs) {
  // Once the gateway is closed, each wait makes one idle press, as the headless display does at
  // the end of its script.
  if (WebWait(timeoutMs, DisplayRender) == WebWaitResult::kClosed) DisplayIdlePress();
}
void WebPoll() {
  if (WebWait(0, DisplayRender) == WebWaitResult::kClosed) DisplayIdlePress();
}
void WebRedraw() { WebUpdate(DisplayRender); }

// What the display offers the engine: its input, its redraw, message boxes
// in windows and, in a terminal, the question of a Ctrl+C. kNone takes them
// back.
void ServicesRegister(DisplayKind kind) {
  const bool terminal = kind == DisplayKind::kTerminal;
  const bool headless = kind == DisplayKind::kHeadless;
  const bool web = kind == DisplayKind::kWeb;
  // Each service gets the function of the chosen kind, or null, so kNone unregisters them all.
  ServiceRegister<kSvcInputWait>(terminal ? TerminalWait : headless ? HeadlessWait
                                 : web ? WebWaitFor : nullptr);
  ServiceRegister<kSvcInputPoll>(terminal ? TerminalPoll : headless ? HeadlessPoll
                                 : web ? WebPoll : nullptr);
  ServiceRegister<kSvcScreenUpdate>(terminal ? TerminalUpdate : headless ? HeadlessUpdate
                                    : web ? WebRedraw : nullptr);
  ServiceRegister<kSvcMsgBox>(kind != DisplayKind::kNone ? PlatMsgBoxDriver : nullptr);
  ServiceRegister<kSvcStopQuestion>(terminal ? AskStop : nullptr);
}

// With kind kNone, this only unregisters the services.
void Stop() {
  if (g.kind == DisplayKind::kHeadless) HeadlessStop();
  if (g.kind == DisplayKind::kTerminal) TerminalStop();
  if (g.kind == DisplayKind::kWeb) WebStop();
  ServicesRegister(DisplayKind::kNone);
  g.kind = DisplayKind::kNone;
}

}  // namespace

DisplayKind DisplayChoose(const char* env, bool stdinTty, bool stdoutTty) {
  if (env != nullptr && std::strcmp(env, "headless") == 0) return DisplayKind::kHeadless;
  if (env != nullptr && std::strcmp(env, "web") == 0) return DisplayKind::kWeb;
  // An unknown non-empty value is reported and the terminal tests decide. An empty value and
  // "terminal" are silent, and "terminal" still gives headless when input or output is not a
  // terminal.
  if (env != nullptr && env[0] != 0 && std::strcmp(env, "terminal") != 0) {
    std::fprintf(stderr, "gestor: GESTOR_DISPLAY=%s is unknown; use headless, web or terminal\n", env);
  }
  return (stdinTty && stdoutTty) ? DisplayKind::kTerminal : DisplayKind::kHeadless;
}

ErrCode PlatformInit() {
  WindowSystemInit();
  // The state is reset before the choice, so a new start counts idle presses from zero.
  g = DisplayState();
  DisplayKind kind = DisplayChoose(std::getenv("GESTOR_DISPLAY"), isatty(0) != 0, isatty(1) != 0);
  if (kind == DisplayKind::kTerminal) {
    std::string why;
    // A failed terminal does not fall back to headless: the window system is freed and the error
    // returned.
    if (!TerminalStart(&why)) {
      std::fprintf(stderr, "gestor: %s; use GESTOR_DISPLAY=headless\n", why.c_str());
      WindowSystemDone();
      return kErrWinControl;
    }
    g.kind = kind;
    ServicesRegister(kind);
    return kOk;
  }
  if (kind == DisplayKind::kWeb) {
    std::string why;
    if (!WebStart(&why)) {
      std::fprintf(stderr, "gestor: %s\n", why.c_str());
      WindowSystemDone();
      return kErrWinControl;
    }
    g.kind = kind;
    ServicesRegister(kind);
    return kOk;
  }
  if (!HeadlessStart()) return kErrWinControl;
  g.kind = DisplayKind::kHeadless;
  ServicesRegister(g.kind);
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
  // The abort comes at the limit, and the quit is posted once, at exactly the kIdleQuitAt-th
  // press. Later presses keep sending keys until the limit.
  if (g.idle_presses >= kIdleLimit) DisplayAbort(kIdleExitCode);
  if (g.idle_presses == kIdleQuitAt) MsgQuit(kIdleExitCode);
  WinHandle active = WindowActive();
  if (active == kNoWin) return;
  // A message box gets the key that ends it and any other window gets Escape; without an active
  // window the press is only counted.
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
