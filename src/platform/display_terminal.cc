// Terminal display over ncursesw.
#include "platform/display_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <langinfo.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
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
  bool hung_up = false;
  int empty_reads = 0;
  int ctrl_end = 0;  // ncurses code of Ctrl+End, 0 when the terminal has none
  bool handlers_set = false;
  bool colour = false;     // colour pairs, else the monochrome form
  bool utf8 = false;       // Unicode box drawing, else the alternate character set
  bool redraw_all = false;  // the next draw repaints every cell (after a resize)
};

TerminalState g;

// The engine replaces the handlers of SIGHUP, SIGINT and SIGTERM with its
// own, which end the run in order and restore the terminal on the way out
// (runtime/interrupt.h); without it they end the process at once, as the
// others always do.
constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGSEGV,
                                 SIGBUS, SIGFPE, SIGILL,  SIGABRT};

// How each look is shown: colours (foreground, background, attributes) and
// the monochrome attributes. -1 is the terminal's own colour.
struct LookStyle {
  short fg, bg;
  attr_t colour_attrs;
  attr_t mono_attrs;
};

constexpr short kGrey = 8;  // bright black, on terminals of 16 colours

constexpr LookStyle kLookStyles[kCellLooks] = {
    /* kScreen */ {-1, -1, A_NORMAL, A_NORMAL},
    /* kWindow */ {COLOR_BLACK, COLOR_WHITE, A_NORMAL, A_NORMAL},
    /* kFrame */ {COLOR_BLACK, COLOR_WHITE, A_NORMAL, A_NORMAL},
    /* kFrameActive */ {COLOR_BLUE, COLOR_WHITE, A_BOLD, A_BOLD},
    /* kCaption */ {COLOR_BLACK, COLOR_CYAN, A_NORMAL, A_BOLD},
    /* kCaptionActive */ {COLOR_WHITE, COLOR_BLUE, A_BOLD, A_REVERSE | A_BOLD},
    /* kField */ {COLOR_BLACK, COLOR_CYAN, A_NORMAL, A_UNDERLINE},
    /* kFieldFocused */ {COLOR_WHITE, COLOR_BLUE, A_BOLD, A_UNDERLINE | A_BOLD},
    /* kFieldReadOnly */ {COLOR_BLUE, COLOR_WHITE, A_NORMAL, A_NORMAL},
    /* kSelection */ {COLOR_BLUE, COLOR_WHITE, A_NORMAL, A_REVERSE},
    /* kButton */ {COLOR_BLACK, COLOR_GREEN, A_NORMAL, A_NORMAL},
    /* kButtonFocused */ {COLOR_WHITE, COLOR_BLUE, A_BOLD, A_REVERSE | A_BOLD},
    /* kDisabled */ {kGrey, COLOR_WHITE, A_NORMAL, A_DIM},
    /* kAlert */ {COLOR_WHITE, COLOR_RED, A_BOLD, A_BOLD},
    /* kAlertFrame */ {COLOR_YELLOW, COLOR_RED, A_BOLD, A_BOLD},
    /* kShade */ {COLOR_BLACK, COLOR_CYAN, A_NORMAL, A_NORMAL},
    /* kDark */ {COLOR_WHITE, COLOR_BLACK, A_NORMAL, A_REVERSE},
    /* kScrollBar */ {COLOR_BLUE, COLOR_WHITE, A_NORMAL, A_NORMAL},
    /* kKeyBar */ {COLOR_BLACK, COLOR_CYAN, A_NORMAL, A_REVERSE},
    /* kKeyName */ {COLOR_WHITE, COLOR_BLACK, A_BOLD, A_BOLD},
};

short PairOf(CellLook look) { return static_cast<short>(static_cast<int>(look) + 1); }

void ColoursStart() {
  const char* noColour = std::getenv("NO_COLOR");
  g.colour = has_colors() && (noColour == nullptr || noColour[0] == 0) && start_color() == OK;
  if (!g.colour) return;
  const bool ownColours = use_default_colors() == OK;
  for (int i = 0; i < kCellLooks; i++) {
    LookStyle s = kLookStyles[i];
    if (s.fg == kGrey && COLORS < 16) s.fg = COLOR_BLACK;
    if (!ownColours && s.fg < 0) s.fg = COLOR_WHITE;
    if (!ownColours && s.bg < 0) s.bg = COLOR_BLACK;
    init_pair(static_cast<short>(i + 1), s.fg, s.bg);
  }
}

attr_t AttrOf(CellLook look, short* pair) {
  const LookStyle& s = kLookStyles[static_cast<int>(look)];
  if (!g.colour) {
    *pair = 0;
    return s.mono_attrs;
  }
  *pair = PairOf(look);
  // Without a grey, disabled text is told apart by dimming.
  if (look == CellLook::kDisabled && COLORS < 16) return s.colour_attrs | A_DIM;
  return s.colour_attrs;
}

const cchar_t* AcsPiece(uint8_t bits) {
  switch (bits & ~kLineDouble) {
    case kLineLeft:
    case kLineRight:
    case kLineLeft | kLineRight: return WACS_HLINE;
    case kLineUp:
    case kLineDown:
    case kLineUp | kLineDown: return WACS_VLINE;
    case kLineDown | kLineRight: return WACS_ULCORNER;
    case kLineDown | kLineLeft: return WACS_URCORNER;
    case kLineUp | kLineRight: return WACS_LLCORNER;
    case kLineUp | kLineLeft: return WACS_LRCORNER;
    case kLineUp | kLineDown | kLineRight: return WACS_LTEE;
    case kLineUp | kLineDown | kLineLeft: return WACS_RTEE;
    case kLineDown | kLineLeft | kLineRight: return WACS_TTEE;
    case kLineUp | kLineLeft | kLineRight: return WACS_BTEE;
    default: return WACS_PLUS;
  }
}

void OnFatalSignal(int sig) {
  TerminalRestore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void OnExit() { TerminalRestore(); }

void DrawCell(const Grid& grid, int32_t x, int32_t y) {
  short pair = 0;
  attr_t attrs = AttrOf(grid.Look(x, y), &pair);
  const uint8_t piece = grid.Piece(x, y);
  cchar_t cell;
  if (piece != 0 && !g.utf8) {
    cell = *AcsPiece(piece);
    // The alternate set has no double lines: the active frame goes bold.
    if (piece & kLineDouble) attrs |= A_BOLD;
    wchar_t wc[CCHARW_MAX + 1] = {};
    attr_t old;
    short oldPair;
    getcchar(&cell, wc, &old, &oldPair, nullptr);
    setcchar(&cell, wc, (old & A_ALTCHARSET) | attrs, pair, nullptr);
  } else {
    const char32_t shown = piece != 0 ? PieceChar(piece) : grid.Char(x, y);
    wchar_t wc[2] = {static_cast<wchar_t>(shown), 0};
    if (wc[0] < 0x20 || (wc[0] >= 0x7F && wc[0] < 0xA0)) wc[0] = L'?';
    setcchar(&cell, wc, attrs, pair, nullptr);
  }
  mvadd_wch(y, x, &cell);
}

void Draw() {
  const Grid& grid = DisplayRender();
  if (g.redraw_all) {
    clearok(curscr, TRUE);
    g.redraw_all = false;
  }
  for (int32_t y = 0; y < grid.rows && y < LINES; y++) {
    for (int32_t x = 0; x < grid.cols && x < COLS; x++) {
      DrawCell(grid, x, y);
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
    g.redraw_all = true;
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
  if (g.ctrl_end != 0 && code == g.ctrl_end) {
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

bool TerminalStart(std::string* why) {
  if (g.active) return true;
  std::setlocale(LC_CTYPE, "");
  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == 0) {
    *why = "TERM is not set";
    return false;
  }
  // The terminal must be known and able to move its cursor; asked before
  // anything is changed.
  int err = 0;
  if (setupterm(term, 1, &err) != OK) {
    *why = std::string("unknown terminal type '") + term + "'";
    return false;
  }
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!addressable) {
    *why = std::string("terminal '") + term + "' cannot move the cursor";
    return false;
  }
  g.screen = newterm(nullptr, stdout, stdin);
  if (g.screen == nullptr) {
    *why = std::string("terminal '") + term + "' cannot be set up";
    return false;
  }
  set_term(g.screen);
  g.active = true;
  g.hung_up = false;
  g.empty_reads = 0;
  g.redraw_all = false;
  if (!g.handlers_set) {
    // A signal ignored from the start (nohup) stays ignored.
    for (int sig : kFatalSignals) {
      if (std::signal(sig, OnFatalSignal) == SIG_IGN) std::signal(sig, SIG_IGN);
    }
    std::atexit(OnExit);
    g.handlers_set = true;
  }
  g.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  ColoursStart();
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
  g.ctrl_end = ce > 0 ? ce : 0;
  ScreenSizeSet(COLS, LINES);
  ScreenDirtySet(true);
  return true;
}

void TerminalWait(int timeoutMs) {
  if (!g.active) return;
  if (g.hung_up) {
    DisplayIdlePress();
    return;
  }
  TerminalUpdate();
  pollfd pfd{0, POLLIN, 0};
  int n = poll(&pfd, 1, timeoutMs);
  if (n > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pfd.revents & POLLIN)) {
    g.hung_up = true;  // no more input: leave as a headless run would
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
  g.empty_reads = (n > 0 && got == 0) ? g.empty_reads + 1 : 0;
  if (g.empty_reads >= 3) g.hung_up = true;
}

void TerminalUpdate() {
  if (g.active && ScreenDirty()) Draw();
}

void TerminalRestore() {
  if (!g.active) return;
  g.active = false;
  // Nothing of the picture stays behind on a terminal without a second
  // screen; one with it gets the shell's screen back from endwin.
  erase();
  refresh();
  endwin();
}

void TerminalStop() {
  TerminalRestore();
  if (g.screen != nullptr) {
    delscreen(g.screen);
    g.screen = nullptr;
  }
}

}  // namespace gestor
