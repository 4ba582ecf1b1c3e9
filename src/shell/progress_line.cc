// Progress text in the status line.
#include "shell/progress_line.h"

#include <string>

#include "runtime/services.h"
#include "platform/window.h"
#include "runtime/str_stack.h"
#include "screens/status_line.h"
#include "screens/window_stack.h"

namespace gestor {

namespace {

// The window whose caption is borrowed (kNoWin while no progress shows) and the caption saved on
// the first non-empty text.
struct ProgressLineState {
  WinHandle win = kNoWin;
  std::u16string caption;   // the caption to give back
};

ProgressLineState g_line;

// Walks WinBelow down from the top window to the lowest one, or gives kNoWin when none is open.
WinHandle BottomWindow() {
  WinHandle win = WinTop();
  for (WinHandle below = win; below != kNoWin; below = WinBelow(below)) win = below;
  return win;
}

}  // namespace

void ProgressLineShow(StrSlice text) {
  if (text.len == 0) {
    if (g_line.win != kNoWin) WindowSetText(g_line.win, g_line.caption.c_str());
    // Clearing the state makes the next text look up the bottom window and save its caption anew.
    g_line = ProgressLineState();
    return;
  }
  if (g_line.win == kNoWin) {
    g_line.win = BottomWindow();
    if (g_line.win == kNoWin) return;
    g_line.caption = WindowText(g_line.win);
  }
  StackFrame frame;
  WindowSetText(g_line.win, StrWide(StatusLine(text)));
}

void ProgressLineRegister(bool connect) {
  ServiceRegister<kSvcProgressShow>(connect ? ProgressLineShow : nullptr);
}

}  // namespace gestor
