// Shared fixture of the platform tests: a clean window system per case, a
// recording window class, and helpers that press keys, click and render.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/window.h"

namespace gestor {

// Messages seen by windows of the class u"Rec" (commands, focus, destroy...).
struct Seen {
  WinHandle win;
  uint32_t id;
  uintptr_t wparam;
  intptr_t lparam;
};
inline std::vector<Seen> g_seen;

inline intptr_t RecProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (msg != kMsgPaint && msg != kMsgGetText && msg != kMsgGetTextLength && msg != kMsgGetFont) {
    g_seen.push_back(Seen{win, msg, wparam, lparam});
  }
  return WindowDefProc(win, msg, wparam, lparam);
}

inline std::u16string U(const std::string& latin1) {
  std::u16string out;
  for (char c : latin1) out += static_cast<char16_t>(static_cast<uint8_t>(c));
  return out;
}

inline std::string L(const std::u16string& text) { return NarrowText(text); }

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowSystemInit();
    g_seen.clear();
    ASSERT_TRUE(WindowClassRegister(u"Rec", 0, RecProc, 0));
  }
  void TearDown() override { WindowSystemDone(); }

  // A framed top-level window at cell (col,row) of cols x rows cells, the
  // frame included.
  WinHandle TopWindow(const char16_t* caption, int col, int row, int cols, int rows,
                      WinHandle owner = kNoWin) {
    int cw = CellWidth(), ch = CellHeight();
    return WindowCreate(0, u"Rec", caption, kStylePopup | kStyleCaption | kStyleVisible,
                        col * cw, row * ch, cols * cw, rows * ch, owner, 0);
  }
  // A child control at client cell (col,row), `cols` cells wide.
  WinHandle Control(WinHandle parent, const char16_t* cls, const char16_t* text, uint32_t style,
                    int col, int row, int cols, uint16_t id) {
    int cw = CellWidth(), ch = CellHeight();
    return WindowCreate(0, cls, text, kStyleChild | kStyleVisible | style, col * cw, row * ch,
                        cols * cw, ch, parent, id);
  }

  // Takes and dispatches every waiting message; false when a quit came.
  bool Pump() {
    WinMsg m;
    while (MsgPeek(&m, true)) {
      if (m.id == kMsgQuit) return false;
      MsgTranslate(m);
      MsgDispatch(m);
    }
    return true;
  }
  void Press(uint16_t key, uint8_t mods = 0) {
    InputPush(InputKeyEvent(key, mods));
    Pump();
  }
  void Type(const std::string& latin1) {
    for (char c : latin1) InputPush(InputCharEvent(static_cast<uint8_t>(c)));
    Pump();
  }
  // A click on the middle cell of what the screen shows of the window.
  void Click(WinHandle win) {
    CellRect c = WindowCells(win);
    InputEvent ev;
    ev.kind = InputKind::kClick;
    ev.col = static_cast<int16_t>((c.left + c.right - 1) / 2);
    ev.row = static_cast<int16_t>((c.top + c.bottom - 1) / 2);
    InputPush(ev);
    Pump();
  }
  std::string Screen() {
    Grid grid;
    RenderScreen(&grid);
    return GridText(grid);
  }
  // Commands the Rec windows received, as "id/notification".
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const Seen& s : g_seen) {
      if (s.id == kMsgCommand) {
        out.push_back(std::to_string(s.wparam & 0xFFFF) + "/" + std::to_string(s.wparam >> 16));
      }
    }
    return out;
  }
};

}  // namespace gestor
