// Window system: window classes with window procedures, top-level windows and
// their child controls, focus, scroll bars, fonts and the message queue.
//
// Everything lives in one module state built by WindowSystemInit and freed by
// WindowSystemDone. Windows are named by handles that are never reused within
// a run; a handle of a destroyed window is simply unknown (calls on it fail or
// do nothing). Coordinates are pixels: a top-level window's rectangle is in
// screen pixels, a child's in the client pixels of its parent. Texts are the
// platform's 16-bit text (char16_t holding Latin-1 codes), NUL-terminated on
// input. A WinData pointer is valid until the next call that can create or
// destroy windows (any message send can).
//
// Input: display drivers push raw events (InputPush); MsgPeek turns one of them
// into key or mouse messages for the focus window when the queue is empty, and
// asks the input source to wait a short time when there is nothing at all, so
// a polling loop never spins a core.
#pragma once

#include <cstdint>
#include <string>

namespace gestor {

using WinHandle = uint32_t;
using FontHandle = uint32_t;
inline constexpr WinHandle kNoWin = 0;

using WinProc = intptr_t (*)(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam);

struct WinRect {
  int32_t left, top, right, bottom;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const WinRect&) const = default;
};

struct WinMsg {
  WinHandle win;
  uint32_t id;
  uintptr_t wparam;
  intptr_t lparam;
};

// --- Message identifiers --------------------------------------------------------

inline constexpr uint32_t kMsgCreate = 0x0001;     // lparam: creation parameter; -1 refuses
inline constexpr uint32_t kMsgDestroy = 0x0002;
inline constexpr uint32_t kMsgMove = 0x0003;
inline constexpr uint32_t kMsgSize = 0x0005;       // lparam: client width | height << 16
inline constexpr uint32_t kMsgSetFocus = 0x0007;   // wparam: window that lost it
inline constexpr uint32_t kMsgKillFocus = 0x0008;  // wparam: window that gets it
inline constexpr uint32_t kMsgEnable = 0x000A;     // wparam: 1 enabled
inline constexpr uint32_t kMsgSetText = 0x000C;    // lparam: const char16_t*
inline constexpr uint32_t kMsgGetText = 0x000D;    // wparam: buffer size, lparam: char16_t*
inline constexpr uint32_t kMsgGetTextLength = 0x000E;
inline constexpr uint32_t kMsgPaint = 0x000F;
inline constexpr uint32_t kMsgClose = 0x0010;
inline constexpr uint32_t kMsgQuit = 0x0012;       // wparam: exit code
inline constexpr uint32_t kMsgShow = 0x0018;       // wparam: 1 shown
inline constexpr uint32_t kMsgSetFont = 0x0030;    // wparam: font, lparam: 1 redraw
inline constexpr uint32_t kMsgGetFont = 0x0031;
inline constexpr uint32_t kMsgKeyDown = 0x0100;    // wparam: key, lparam: character (0 none)
inline constexpr uint32_t kMsgKeyUp = 0x0101;
inline constexpr uint32_t kMsgChar = 0x0102;       // wparam: Latin-1 character
inline constexpr uint32_t kMsgCommand = 0x0111;    // wparam: id | notification << 16, lparam: control
inline constexpr uint32_t kMsgHScroll = 0x0114;    // wparam: request | position << 16
inline constexpr uint32_t kMsgVScroll = 0x0115;
inline constexpr uint32_t kMsgLButtonDown = 0x0201;  // lparam: client x | y << 16
inline constexpr uint32_t kMsgLButtonUp = 0x0202;
inline constexpr uint32_t kMsgUser = 0x0400;       // first message free for applications

// Edit control messages.
inline constexpr uint32_t kEditGetSel = 0x00B0;    // result: start | end << 16
inline constexpr uint32_t kEditSetSel = 0x00B1;    // wparam start, lparam end (-1: to the end)
inline constexpr uint32_t kEditReplaceSel = 0x00C2;  // lparam: const char16_t*
inline constexpr uint32_t kEditLimitText = 0x00C5;   // wparam: limit (0: the largest)
inline constexpr uint32_t kEditSetReadOnly = 0x00CF;  // wparam: 1 read-only
// Button messages.
inline constexpr uint32_t kButtonGetCheck = 0x00F0;
inline constexpr uint32_t kButtonSetCheck = 0x00F1;  // wparam: 0 or 1
inline constexpr uint32_t kButtonClick = 0x00F5;

// Notifications carried in the high word of kMsgCommand's wparam.
inline constexpr uint16_t kNotifyClicked = 0;
inline constexpr uint16_t kNotifyEditSetFocus = 0x0100;
inline constexpr uint16_t kNotifyEditKillFocus = 0x0200;
inline constexpr uint16_t kNotifyEditChange = 0x0300;

// Scroll requests (low word of kMsgHScroll/kMsgVScroll's wparam).
inline constexpr uint16_t kScrollLineUp = 0;
inline constexpr uint16_t kScrollLineDown = 1;
inline constexpr uint16_t kScrollPageUp = 2;
inline constexpr uint16_t kScrollPageDown = 3;
inline constexpr uint16_t kScrollThumbPosition = 4;
inline constexpr uint16_t kScrollThumbTrack = 5;
inline constexpr uint16_t kScrollTop = 6;
inline constexpr uint16_t kScrollBottom = 7;
inline constexpr uint16_t kScrollEnd = 8;

inline constexpr uintptr_t CommandParam(uint16_t id, uint16_t notify) {
  return static_cast<uintptr_t>(id) | (static_cast<uintptr_t>(notify) << 16);
}
inline constexpr intptr_t PointParam(int32_t x, int32_t y) {
  return static_cast<intptr_t>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
}
inline int32_t ParamX(intptr_t l) { return static_cast<int16_t>(l & 0xFFFF); }
inline int32_t ParamY(intptr_t l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }

// --- Keys -------------------------------------------------------------------------

inline constexpr uint16_t kKeyBackspace = 0x08;
inline constexpr uint16_t kKeyTab = 0x09;
inline constexpr uint16_t kKeyEnter = 0x0D;
inline constexpr uint16_t kKeyShift = 0x10;
inline constexpr uint16_t kKeyControl = 0x11;
inline constexpr uint16_t kKeyEscape = 0x1B;
inline constexpr uint16_t kKeySpace = 0x20;
inline constexpr uint16_t kKeyPageUp = 0x21;
inline constexpr uint16_t kKeyPageDown = 0x22;
inline constexpr uint16_t kKeyEnd = 0x23;
inline constexpr uint16_t kKeyHome = 0x24;
inline constexpr uint16_t kKeyLeft = 0x25;
inline constexpr uint16_t kKeyUp = 0x26;
inline constexpr uint16_t kKeyRight = 0x27;
inline constexpr uint16_t kKeyDown = 0x28;
inline constexpr uint16_t kKeyDelete = 0x2E;
inline constexpr uint16_t kKeyF1 = 0x70;  // F1..F11 are consecutive
inline constexpr uint16_t kKeyF11 = 0x7A;
// Letters and digits use their upper-case ASCII code; any other character key
// uses kKeyCharacter, the character riding in the message.
inline constexpr uint16_t kKeyCharacter = 0xE7;

inline constexpr uint8_t kModShift = 1;
inline constexpr uint8_t kModControl = 2;

// --- Styles -------------------------------------------------------------------------

inline constexpr uint32_t kStylePopup = 0x80000000;
inline constexpr uint32_t kStyleChild = 0x40000000;
inline constexpr uint32_t kStyleVisible = 0x10000000;
inline constexpr uint32_t kStyleDisabled = 0x08000000;
inline constexpr uint32_t kStyleMaximized = 0x01000000;
inline constexpr uint32_t kStyleCaption = 0x00C00000;  // includes kStyleBorder
inline constexpr uint32_t kStyleBorder = 0x00800000;
inline constexpr uint32_t kStyleVScroll = 0x00200000;
inline constexpr uint32_t kStyleHScroll = 0x00100000;
inline constexpr uint32_t kStyleSysMenu = 0x00080000;
inline constexpr uint32_t kStyleTabStop = 0x00010000;

inline constexpr uint32_t kStaticCenter = 0x1;
inline constexpr uint32_t kStaticRight = 0x2;
inline constexpr uint32_t kEditCenter = 0x1;
inline constexpr uint32_t kEditRight = 0x2;
inline constexpr uint32_t kEditPassword = 0x20;
inline constexpr uint32_t kEditAutoHScroll = 0x80;
inline constexpr uint32_t kEditReadOnly = 0x800;
// Button kinds: the low four style bits.
inline constexpr uint32_t kButtonKindMask = 0xF;
inline constexpr uint32_t kButtonPush = 0x0;
inline constexpr uint32_t kButtonDefPush = 0x1;
inline constexpr uint32_t kButtonCheckBox = 0x2;      // notifies; the owner sets the tick
inline constexpr uint32_t kButtonAutoCheckBox = 0x3;  // ticks itself, then notifies
inline constexpr uint32_t kButtonOwnerDraw = 0xB;
inline constexpr uint32_t kScrollBarVert = 0x1;       // scroll bar control style

inline constexpr uint32_t kExStyleModalFrame = 0x1;
inline constexpr uint32_t kExStyleClientEdge = 0x200;

// Show commands.
inline constexpr int kShowHide = 0;
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowShow = 5;

// Scroll bar selectors.
inline constexpr int kBarHorz = 0;
inline constexpr int kBarVert = 1;
inline constexpr int kBarControl = 2;

// Predefined control classes (registered by WindowSystemInit).
inline constexpr char16_t kClassStatic[] = u"STATIC";
inline constexpr char16_t kClassEdit[] = u"EDIT";
inline constexpr char16_t kClassButton[] = u"BUTTON";
inline constexpr char16_t kClassScrollBar[] = u"SCROLLBAR";

// What the renderer draws for a window: controls by their class, others as
// plain windows that paint themselves.
enum class WinKind : uint8_t { kWindow, kStatic, kEdit, kButton, kScrollBar };

struct ScrollBarState {
  int32_t min = 0, max = 0, pos = 0;
};

// The state of one window. Control fields are used by the control classes.
struct WinData {
  WinHandle self = kNoWin;
  WinHandle parent = kNoWin;  // child controls: the window they sit in
  WinHandle owner = kNoWin;   // top-level windows: the window they belong to
  WinKind kind = WinKind::kWindow;
  WinProc proc = nullptr;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  uint16_t id = 0;
  uint8_t background = 0;     // brush of the class
  WinRect rect{};             // screen pixels (top-level) or parent client pixels
  WinRect normalRect{};       // rectangle before maximizing
  // Top-level windows: where the engine last put the window and the work
  // area it was put in; a new screen size places it again from these.
  WinRect placed{};
  WinRect placedArea{};
  std::u16string text;
  FontHandle font = 0;
  intptr_t userData = 0;
  ScrollBarState bars[3];     // horizontal, vertical, the control's own
  // Edit controls: caret and selection anchor (character positions), first
  // shown character, text limit.
  uint16_t caret = 0, anchor = 0, firstShown = 0, limit = 0;
  // Buttons: tick state and a pressed mouse button.
  uint8_t check = 0;
  bool pressed = false;
  bool destroying = false;
  bool gone = false;          // destroyed; dropped from the list once the destroy ends
  uint32_t children = 0;      // child windows not gone

  bool Visible() const { return (style & kStyleVisible) != 0; }
  bool Enabled() const { return (style & kStyleDisabled) == 0; }
  bool TopLevel() const { return (style & kStyleChild) == 0; }
};

// --- Lifecycle ------------------------------------------------------------------

// Builds the module state and registers the control classes. Cell size 9x26
// and an 80x25-cell work area until a display sets them.
// REQUIRES: not built yet (WindowSystemDone undoes it).
void WindowSystemInit();
// Destroys every window and frees the state.
void WindowSystemDone();

// --- Geometry ---------------------------------------------------------------------

// Pixel size of one character cell; the display shows one cell per terminal
// character. REQUIRES: cw > 0, ch > 0.
void CellSizeSet(int32_t cw, int32_t ch);
int32_t CellWidth();
int32_t CellHeight();
// Display size in cells; the work area is that size times the cell size.
// Windows follow: a maximized one takes the new work area; any other stands
// where the engine put it (WindowCreate, WindowMove) moved by half of what
// the work area has grown or shrunk since (in whole cells, so that it keeps
// its shape), so that what was centred stays centred, and is then pulled inside the work area (its top left corner
// first when it is too big). A smaller screen and back gives the same
// picture as before.
void ScreenSizeSet(int32_t cols, int32_t rows);
// The cell boundary nearest to a pixel edge (halves go up): rectangles
// placed a fraction of a cell off still cover the cells they are meant for.
// The whole rule that turns windows into cells is in render.h.
inline int32_t CellEdge(int32_t px, int32_t cell) {
  int32_t v = px + cell / 2;
  return v >= 0 ? v / cell : -((-v + cell - 1) / cell);
}
int32_t ScreenCols();
int32_t ScreenRows();
// The screen's last row may be kept for a bar (the key bar, key_bar.h) on
// a screen of kBottomBarMinRows rows or more: the work area leaves it out,
// so that no window covers it, and a click on it goes to `click` with the
// column. WindowSystemInit starts without one.
inline constexpr int32_t kBottomBarMinRows = 3;
using BarClickFn = void (*)(int32_t col);
void BottomBarSet(bool on, BarClickFn click);
// The bar's row, or -1 when there is none or the screen is too small.
int32_t BottomBarRow();
// The screen less the bar's row, in pixels.
WinRect WorkArea();
// The smallest screen the windows are shown on. Below it a display shows a
// one-line notice instead (DisplayRender), and keys and clicks are dropped
// until the screen grows: nobody acts on windows they cannot see. The
// displays ask for kUsableCols x kUsableRows: the width the short toolbar
// captions are made for and the rows of the start-up base metrics.
// WindowSystemInit asks for nothing (0 x 0): every size is shown.
inline constexpr int32_t kUsableCols = 30;
inline constexpr int32_t kUsableRows = 8;
void UsableSizeSet(int32_t cols, int32_t rows);
bool ScreenTooSmall();

// --- Classes and windows ------------------------------------------------------------

// Registers a class; false when the name is taken or the table is full.
// A null procedure uses WindowDefProc. Class names compare without case.
bool WindowClassRegister(const char16_t* name, uint32_t classStyle, WinProc proc,
                         uint8_t background);
// Creates a window; kNoWin when the class is unknown, a child has no parent,
// or its procedure refuses kMsgCreate. `parent` is the parent of a child
// (kStyleChild) or the owner of a top-level window.
WinHandle WindowCreate(uint32_t exStyle, const char16_t* className, const char16_t* text,
                       uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                       WinHandle parent, uint16_t id, intptr_t createParam = 0);
// Destroys the window, the windows it owns and its children (each gets
// kMsgDestroy, the window before its children). False for an unknown handle.
bool WindowDestroy(WinHandle win);
bool WindowExists(WinHandle win);
WinData* WindowData(WinHandle win);

// Returns whether the window was visible before.
bool WindowShow(WinHandle win, int how);
bool WindowMove(WinHandle win, int32_t x, int32_t y, int32_t width, int32_t height);
// Returns whether the window was disabled before.
bool WindowEnable(WinHandle win, bool enable);
bool WindowIsEnabled(WinHandle win);
bool WindowIsVisible(WinHandle win);

bool WindowSetText(WinHandle win, const char16_t* text);
// Copies at most size - 1 characters and a NUL; gives the number copied.
int32_t WindowGetText(WinHandle win, char16_t* buffer, int32_t size);
int32_t WindowTextLength(WinHandle win);
std::u16string WindowText(WinHandle win);

uint16_t WindowId(WinHandle win);
WinHandle WindowParent(WinHandle win);
WinHandle WindowOwner(WinHandle win);
// The top-level window a window sits in (itself for a top-level one).
WinHandle WindowTopLevel(WinHandle win);
// The first child of `parent` with identifier `id`, or kNoWin.
WinHandle WindowChild(WinHandle parent, uint16_t id);
// The children of a window in creation order, then kNoWin: `after` kNoWin
// gives the first.
WinHandle WindowNextChild(WinHandle parent, WinHandle after);
// Top-level windows from the bottom of the stack to the top; `below` kNoWin
// gives the bottom one.
WinHandle WindowNextTopLevel(WinHandle below);
// The topmost visible and enabled top-level window: keys go there when no
// window has the focus.
WinHandle WindowActive();
// The window in front: the top-level window of the focus, or the active
// window when that one waits under another.
WinHandle WindowInFront();

// Client area (origin 0,0) and window rectangle in screen pixels. A framed
// window (kStyleBorder) has one cell of frame on each side, its caption on
// the frame's top row; scroll bars take a cell inside the frame.
WinRect WindowClientRect(WinHandle win);
WinRect WindowRect(WinHandle win);
// Client area in the window's own pixels (offset from WindowRect's corner).
WinRect WindowClientArea(WinHandle win);
// Screen pixel of the window's client origin.
void WindowClientOrigin(WinHandle win, int32_t* x, int32_t* y);

// Replaces the window procedure; gives the old one (null for an unknown
// window). The new procedure passes messages on with WindowProcCall.
WinProc WindowProcSet(WinHandle win, WinProc proc);
intptr_t WindowProcCall(WinProc proc, WinHandle win, uint32_t msg, uintptr_t wparam,
                        intptr_t lparam);
// Default processing of every class: texts, fonts, close, focus on click.
intptr_t WindowDefProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam);

intptr_t WindowUserData(WinHandle win);
void WindowUserDataSet(WinHandle win, intptr_t value);

// Asks for the window to be painted again: the display redraws the screen
// (every window procedure gets kMsgPaint) the next time it waits for input.
void WindowInvalidate(WinHandle win);

// Raises a top-level window (and those it owns) to the top of the stack.
void WindowRaise(WinHandle win);

// --- Focus ----------------------------------------------------------------------------

// Moves the focus: kMsgKillFocus to the old window, kMsgSetFocus to the new
// one, raising its top-level window. Gives the old focus; kNoWin clears it.
WinHandle WindowFocusSet(WinHandle win);
WinHandle WindowFocus();

// --- Scroll bars ----------------------------------------------------------------------

void ScrollRangeSet(WinHandle win, int bar, int32_t min, int32_t max);
// Sets the position (limited to the range); gives the previous one.
int32_t ScrollPosSet(WinHandle win, int bar, int32_t pos);
int32_t ScrollPosGet(WinHandle win, int bar);
// Moves every child of the window by (dx, dy) pixels.
void WindowScrollChildren(WinHandle win, int32_t dx, int32_t dy);

// --- Fonts ----------------------------------------------------------------------------

struct LogFont {
  int32_t height = 0;  // 0: the default height
  int32_t width = 0;   // 0: derived from the height
  int32_t weight = 400;
  uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 1;
  char16_t face[32] = {};
};

struct TextMetrics {
  int32_t height, ascent, descent, aveCharWidth, maxCharWidth, weight;
};

// The stock system font: height 21, average width 6 (a 9x26 cell with the
// usual +3/+5 spacing).
FontHandle FontStock();
// A font made from a logical description; 0 when the table is full.
FontHandle FontCreate(const LogFont& lf);
bool FontDelete(FontHandle font);
bool FontMetrics(FontHandle font, TextMetrics* out);
void WindowFontSet(WinHandle win, FontHandle font, bool redraw);
FontHandle WindowFont(WinHandle win);

// --- Messages --------------------------------------------------------------------------

bool MsgPost(WinHandle win, uint32_t id, uintptr_t wparam, intptr_t lparam);
// Calls the window's procedure at once; 0 for an unknown window.
intptr_t MsgSend(WinHandle win, uint32_t id, uintptr_t wparam, intptr_t lparam);
// Takes the first waiting message (removing it with `remove`). When nothing
// waits, one raw input event is turned into messages; when there is none,
// the input source waits for input a short time. False when still empty.
bool MsgPeek(WinMsg* out, bool remove);
// A key-down message that produces a character posts kMsgChar ahead of every
// other waiting message. True when it did.
bool MsgTranslate(const WinMsg& msg);
// Hands the message to its window's procedure.
intptr_t MsgDispatch(const WinMsg& msg);
void MsgQuit(int code);
// Removes every waiting message; raw input (keys typed ahead) stays.
void MsgFlush();
size_t MsgPending();

// Whether a modifier key (kKeyShift, kKeyControl) is down, as of the last
// message taken from the queue.
bool KeyDown(uint16_t key);

// --- Raw input ----------------------------------------------------------------------------

enum class InputKind : uint8_t { kKey, kClick, kResize };

struct InputEvent {
  InputKind kind = InputKind::kKey;
  uint16_t key = 0;     // kKey: key code
  uint16_t ch = 0;      // kKey: the character it types (Latin-1), 0 none
  uint8_t mods = 0;     // kKey: kModShift | kModControl
  int16_t col = 0, row = 0;  // kClick: cell; kResize: new size in cells
};

// The event for one typed character (Latin-1).
InputEvent InputCharEvent(uint8_t ch);
// The event for a named key with modifiers (character for Enter, Tab,
// Escape, Backspace and Space included).
InputEvent InputKeyEvent(uint16_t key, uint8_t mods = 0);

void InputPush(const InputEvent& ev);
size_t InputPending();

// The display running feeds the window system through three services
// (runtime/services.h), which a new or freed window system starts without:
//   kSvcInputWait     called by MsgPeek when nothing is queued; it may refresh
//                     the screen and push input, waiting at most kInputWaitMs;
//   kSvcInputPoll     during a long run outside the message loop: refreshes
//                     the screen and takes in what input is ready, no wait;
//   kSvcScreenUpdate  shows what changed now, taking no input.
// Whether a display feeds input: without one, modal loops cannot wait for
// an answer and give their fallback at once.
bool InputSourceActive();
inline constexpr int kInputWaitMs = 30;
// The display's poll (nothing without a display).
void InputPoll();
// Redraws what changed, at once: for a long run that shows its progress
// while no loop waits for input. Nothing without a display.
void ScreenUpdate();
// Removes the first raw key event `key` from the input (other events stay
// for later); whether there was one.
bool InputTakeKey(uint16_t key);

// Set by every change that alters what the screen shows.
bool ScreenDirty();
void ScreenDirtySet(bool dirty);

}  // namespace gestor
