// Terminal display over ncursesw.
#include "platform/display_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <curses.h>
#include <term.h>

#include "platform/display.h"
#include "platform/render.h"
#include "platform/window.h"

namespace gestor {

namespace {

struct TerminalState {
  SCREEN* screen = nullptr;
  bool active = false;
  bool hungUp = false;
  int emptyReads = 0;
  int ctrlEnd = 0;  // ncurses code of Ctrl+End, 0 when the terminal has none
  bool handlersSet = false;
};

TerminalState g;

// The engine replaces the handlers of SIGHUP, SIGINT and SIGTERM with its
// own, which end the run in order and restore the terminal on the way out
// (runtime/interrupt.h); without it they end the process at once, as the
// others always do.
constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGSEGV,
                                 SIGBUS, SIGFPE, SIGILL,  SIGABRT};

void Restore() {
  if (!g.active) return;
  g.active = false;
  endwin();
}

void OnFatalSignal(int sig) {
  Restore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void OnExit() { Restore(); }

attr_t AttrOf(uint8_t a) {
  attr_t out = A_NORMAL;
  if (a & kAttrReverse) out |= A_REVERSE;
  if (a & kAttrDim) out |= A_DIM;
  if (a & kAttrUnderline) out |= A_UNDERLINE;
  if (a & kAttrBold) out |= A_BOLD;
  return out;
}

void Draw() {
  const Grid& grid = DisplayRender();
  for (int32_t y = 0; y < grid.rows && y < LINES; y++) {
    for (int32_t x = 0; x < grid.cols && x < COLS; x++) {
      wchar_t wc[2] = {static_cast<wchar_t>(grid.Char(x, y)), 0};
      if (wc[0] < 0x20 || (wc[0] >= 0x7F && wc[0] < 0xA0)) wc[0] = L'?';
      cchar_t cell;
      setcchar(&cell, wc, AttrOf(grid.Attr(x, y)), 0, nullptr);
      mvadd_wch(y, x, &cell);
    }
  }
  if (grid.cursorCol >= 0) {
    curs_set(1);
    move(grid.cursorRow, grid.cursorCol);
  } else {
    curs_set(0);
  }
  refresh();
}

void PushKey(int code) {
  if (code == KEY_RESIZE) {
    InputEvent ev;
    ev.kind = InputKind::kResize;
    ev.col = static_cast<int16_t>(COLS);
    ev.row = static_cast<int16_t>(LINES);
    InputPush(ev);
    return;
  }
  if (code == KEY_MOUSE) {
    MEVENT m;
    if (getmouse(&m) == OK && (m.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED))) {
      InputEvent ev;
      ev.kind = InputKind::kClick;
      ev.col = static_cast<int16_t>(m.x);
      ev.row = static_cast<int16_t>(m.y);
      InputPush(ev);
    }
    return;
  }
  if (code >= KEY_F(1) && code <= KEY_F(11)) {
    InputPush(InputKeyEvent(static_cast<uint16_t>(kKeyF1 + (code - KEY_F(1)))));
    return;
  }
  if (g.ctrlEnd != 0 && code == g.ctrlEnd) {
    InputPush(InputKeyEvent(kKeyEnd, kModControl));
    return;
  }
  uint16_t key = 0;
  uint8_t mods = 0;
  switch (code) {
    case KEY_BTAB: key = kKeyTab; mods = kModShift; break;
    case KEY_PPAGE: key = kKeyPageUp; break;
    case KEY_NPAGE: key = kKeyPageDown; break;
    case KEY_HOME: key = kKeyHome; break;
    case KEY_END: key = kKeyEnd; break;
    case KEY_UP: key = kKeyUp; break;
    case KEY_DOWN: key = kKeyDown; break;
    case KEY_LEFT: key = kKeyLeft; break;
    case KEY_RIGHT: key = kKeyRight; break;
    case KEY_BACKSPACE: key = kKeyBackspace; break;
    case KEY_DC: key = kKeyDelete; break;
    case KEY_ENTER: key = kKeyEnter; break;
    default: return;
  }
  InputPush(InputKeyEvent(key, mods));
}

void PushChar(wint_t c) {
  switch (c) {
    case '\r':
    case '\n': InputPush(InputKeyEvent(kKeyEnter)); return;
    case '\t': InputPush(InputKeyEvent(kKeyTab)); return;
    case 0x1B: InputPush(InputKeyEvent(kKeyEscape)); return;
    case 0x7F:
    case 0x08: InputPush(InputKeyEvent(kKeyBackspace)); return;
    case ' ': InputPush(InputKeyEvent(kKeySpace)); return;
    default: break;
  }
  if (c > 0xFF) return;  // not a Latin-1 character
  if (c < 0x20) {        // other control characters reach the control as they are
    InputEvent ev;
    ev.key = kKeyCharacter;
    ev.ch = static_cast<uint16_t>(c);
    InputPush(ev);
    return;
  }
  InputPush(InputCharEvent(static_cast<uint8_t>(c)));
}

}  // namespace

bool TerminalStart() {
  if (g.active) return true;
  std::setlocale(LC_CTYPE, "");
  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == 0) return false;
  g.screen = newterm(nullptr, stdout, stdin);
  if (g.screen == nullptr) return false;
  set_term(g.screen);
  g.active = true;
  g.hungUp = false;
  g.emptyReads = 0;
  if (!g.handlersSet) {
    // A signal ignored from the start (nohup) stays ignored.
    for (int sig : kFatalSignals) {
      if (std::signal(sig, OnFatalSignal) == SIG_IGN) std::signal(sig, SIG_IGN);
    }
    std::atexit(OnExit);
    g.handlersSet = true;
  }
  cbreak();  // Ctrl+C stays a signal: a request to stop, not a key
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  mousemask(BUTTON1_CLICKED | BUTTON1_PRESSED, nullptr);
  // Ctrl+End: the terminal's own sequence when it names one, else xterm's.
  const char* seq = tigetstr(const_cast<char*>("kEND5"));
  int ce = key_defined(seq != nullptr && seq != reinterpret_cast<char*>(-1) ? seq : "\033[1;5F");
  g.ctrlEnd = ce > 0 ? ce : 0;
  ScreenSizeSet(COLS, LINES);
  ScreenDirtySet(true);
  return true;
}

void TerminalWait(int timeoutMs) {
  if (!g.active) return;
  if (g.hungUp) {
    DisplayIdlePress();
    return;
  }
  if (ScreenDirty()) Draw();
  pollfd pfd{0, POLLIN, 0};
  int n = poll(&pfd, 1, timeoutMs);
  if (n > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pfd.revents & POLLIN)) {
    g.hungUp = true;  // no more input: leave as a headless run would
    return;
  }
  // Read even after a timeout or a signal: a resize arrives as a key.
  wint_t wc;
  int got = 0;
  for (int rc = get_wch(&wc); rc != ERR; rc = get_wch(&wc), got++) {
    if (rc == KEY_CODE_YES) {
      PushKey(static_cast<int>(wc));
    } else {
      PushChar(wc);
    }
  }
  // Readable again and again with nothing to read: the input has ended.
  g.emptyReads = (n > 0 && got == 0) ? g.emptyReads + 1 : 0;
  if (g.emptyReads >= 3) g.hungUp = true;
}

void TerminalStop() {
  if (!g.active) return;
  Restore();
  if (g.screen != nullptr) {
    delscreen(g.screen);
    g.screen = nullptr;
  }
}

}  // namespace gestor
