// Window system state: classes, windows, focus, fonts, the message queue and
// the raw input queue.
#include "platform/window.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/controls.h"
#include "platform/render.h"
#include "runtime/err_codes.h"
#include "runtime/interrupt.h"
#include "runtime/services.h"

namespace gestor {

namespace {

// One registered class. Its kind comes from KindOf on the name, so a class registered as "edit" in
// any case gets the edit control's kind and is drawn as one.
struct WinClass {
  std::u16string name;
  uint32_t style;
  WinProc proc;
  uint8_t background;
  WinKind kind;
};

// Maps a created font's handle to its description. The stock font has no entry here: FontMetrics
// builds its description on the spot.
struct FontEntry {
  FontHandle handle;
  LogFont lf;
};

// WindowClassRegister refuses classes past this count, and FontCreate returns 0 past kMaxFonts.
constexpr size_t kMaxClasses = 64;
constexpr size_t kMaxFonts = 64;
// Created fonts start numbering at kStockFont + 1 and only count up, so they never take the stock
// font's handle.
constexpr FontHandle kStockFont = 1;

// All module state. WindowSystemInit and WindowSystemDone replace it with a fresh WindowState, so
// each initializer below is also the value a reset gives.
struct WindowState {
  bool built = false;
  std::vector<WinClass> classes;
  std::vector<std::unique_ptr<WinData>> windows;  // creation order, so by handle
  std::vector<WinHandle> stack;                   // top-level windows, bottom first
  // Starts at 1 because kNoWin is 0. It only grows, so appending a new window keeps `windows`
  // sorted for Place.
  WinHandle next_handle = 1;
  uint16_t destroy_depth = 0;   // DestroyTree calls under way
  WinHandle focus = kNoWin;
  std::deque<WinMsg> queue;
  std::deque<InputEvent> input;
  std::vector<FontEntry> fonts;
  FontHandle next_font = kStockFont + 1;
  // Cell size in pixels and screen size in cells, as the header promises until a display sets
  // them.
  int32_t cw = 9, ch = 26;
  int32_t cols = 80, rows = 25;
  // 0 x 0 keeps ScreenTooSmall false, because ScreenSizeSet never lets cols or rows drop below 1.
  int32_t usable_cols = 0, usable_rows = 0;
  bool bar = false;                 // the last row kept for the bottom bar
  BarClickFn bar_click = nullptr;
  // Modifier state as of the last key message MsgPeek removed, read by KeyDown.
  bool shift = false, control = false;
  // Starts true, so the first wait draws the screen.
  bool dirty = true;
};

// The one instance that every function here reads and writes.
WindowState g;

// Upper-cases ASCII a–z only: u'e' becomes u'E', and every other code, Latin-1 letters included,
// compares as it is.
char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// `b` must be NUL-terminated. "EDIT" against u"edit" is equal. "EDIT" against u"ED" fails when
// b[2] is 0 while `a` goes on. "ED" against u"EDIT" fails at the last check, since b[2] is 'I'.
bool NameEq(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size(); i++) {
    if (b[i] == 0 || Fold(a[i]) != Fold(b[i])) return false;
  }
  return b[i] == 0;
}

// Null gives nullptr. WindowClassRegister refuses duplicate names, so at most one class matches.
const WinClass* ClassFind(const char16_t* name) {
  if (name == nullptr) return nullptr;
  for (const WinClass& c : g.classes) {
    if (NameEq(c.name, name)) return &c;
  }
  return nullptr;
}

// The predefined names compare without case, like every class name. Any other name is a plain
// window that paints itself.
WinKind KindOf(const char16_t* name) {
  if (NameEq(kClassStatic, name)) return WinKind::kStatic;
  if (NameEq(kClassEdit, name)) return WinKind::kEdit;
  if (NameEq(kClassButton, name)) return WinKind::kButton;
  if (NameEq(kClassScrollBar, name)) return WinKind::kScrollBar;
  return WinKind::kWindow;
}

// Where window `win` stands in g.windows, or where it would: handles grow
// with creation, so the list is sorted by handle and a window is found by
// halving (a menu of a thousand buttons sends each of them messages).
std::vector<std::unique_ptr<WinData>>::iterator Place(WinHandle win) {
  // Gives the first entry whose handle is not below `win`. The result may be a window marked gone,
  // so callers check `gone` themselves.
  return std::lower_bound(g.windows.begin(), g.windows.end(), win,
                          [](const std::unique_ptr<WinData>& w, WinHandle h) { return w->self < h; });
}

// A window marked gone, still in the list until the outermost destroy ends, counts as unknown. The
// pointer is to the heap object, so it survives the vector growing but not the erase at the end of
// DestroyTree.
WinData* Find(WinHandle win) {
  if (win == kNoWin) return nullptr;
  const auto at = Place(win);
  return at != g.windows.end() && (*at)->self == win && !(*at)->gone ? at->get() : nullptr;
}

// Follows parent links only, and a window counts as inside itself. A top-level window is not
// inside its owner.
bool IsInside(WinHandle win, WinHandle ancestor) {
  for (WinData* w = Find(win); w != nullptr; w = Find(w->parent)) {
    if (w->self == ancestor) return true;
  }
  return false;
}

void Dirty() { g.dirty = true; }

// Non-client sizes: a framed window's frame is one cell wide on every side,
// its caption on the frame's top row; scroll bars take a cell inside it.
WinRect NonClient(const WinData& w) {
  WinRect nc{0, 0, 0, 0};
  if (w.kind == WinKind::kWindow) {
    if (w.style & kStyleBorder) nc = WinRect{g.cw, g.ch, g.cw, g.ch};
    if (w.style & kStyleVScroll) nc.right += g.cw;
    if (w.style & kStyleHScroll) nc.bottom += g.ch;
  }
  return nc;
}

WinRect Shifted(const WinRect& r, int32_t dx, int32_t dy) {
  return WinRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Notes where the engine put a top-level window, in the work area of now.
void Placed(WinData* w) {
  if (!w->TopLevel()) return;
  w->placed = w->rect;
  w->placedArea = WorkArea();
}

// Sends the client width and height, each packed into 16 bits by PointParam.
void SendSize(WinHandle win) {
  WinRect c = WindowClientRect(win);
  MsgSend(win, kMsgSize, 0, PointParam(c.right, c.bottom));
}

// The input event turned into messages for the window that takes keys.
void InputConvert(const InputEvent& ev) {
  if (ev.kind == InputKind::kResize) {
    ScreenSizeSet(ev.col, ev.row);
    return;
  }
  if (ScreenTooSmall()) return;
  // A click on the bar row never reaches a window, and with no callback it is dropped.
  if (ev.kind == InputKind::kClick && ev.row == BottomBarRow()) {
    if (g.bar_click != nullptr) g.bar_click(ev.col);
    return;
  }
  // A click becomes a down and an up posted together to the window CellHit returns, at the
  // coordinates it gives. A window that is disabled, or has a disabled ancestor, gets nothing.
  if (ev.kind == InputKind::kClick) {
    WinHandle hit;
    int32_t x, y;
    if (!CellHit(ev.col, ev.row, &hit, &x, &y) || !WindowIsEnabled(hit)) return;
    MsgPost(hit, kMsgLButtonDown, 0, PointParam(x, y));
    MsgPost(hit, kMsgLButtonUp, 0, PointParam(x, y));
    return;
  }
  // Keys go to the focus; when it cannot take them (a control of a window
  // that waits under another one) they go to the active window, so that
  // Escape always reaches the window on top.
  WinHandle target = g.focus;
  // With no focus, WindowIsEnabled(kNoWin) is false, so keys go to WindowActive.
  if (!WindowIsEnabled(target) || !WindowIsVisible(target)) target = WindowActive();
  if (target == kNoWin) return;
  // Modifiers wrap the key: Shift down, Control down, key down (lparam = character), key up, then
  // the modifiers up in reverse. MsgPeek updates KeyDown as each one is taken.
  if (ev.mods & kModShift) MsgPost(target, kMsgKeyDown, kKeyShift, 0);
  if (ev.mods & kModControl) MsgPost(target, kMsgKeyDown, kKeyControl, 0);
  MsgPost(target, kMsgKeyDown, ev.key, ev.ch);
  MsgPost(target, kMsgKeyUp, ev.key, 0);
  if (ev.mods & kModControl) MsgPost(target, kMsgKeyUp, kKeyControl, 0);
  if (ev.mods & kModShift) MsgPost(target, kMsgKeyUp, kKeyShift, 0);
}

// Declared ahead because DestroyTree and DestroyTreeOf call each other.
void DestroyTreeOf(WinData* w);

// Destroys a window and what it owns. The windows that went are dropped
// from the list together when the outermost destroy ends: one by one, a
// window of a thousand children would move the rest of the list for each.
void DestroyTree(WinHandle win) {
  // A window already being torn down is ignored. This stops a procedure that destroys itself
  // during kMsgDestroy from starting a second teardown.
  WinData* w = Find(win);
  if (w == nullptr || w->destroying) return;
  g.destroy_depth++;
  DestroyTreeOf(w);
  // Only the outermost call erases. Inner frames still hold WinData pointers to windows marked
  // gone, which must stay valid until every frame has returned.
  if (--g.destroy_depth == 0) std::erase_if(g.windows, [](const std::unique_ptr<WinData>& d) { return d->gone; });
}

// Marks the window before any message is sent, so re-entrant destroys of it return at once.
void DestroyTreeOf(WinData* w) {
  const WinHandle win = w->self;
  w->destroying = true;
  // Owned top-level windows go first (only a top-level window owns any),
  // then this one, then its children.
  for (bool again = w->TopLevel(); again;) {
    again = false;
    for (auto& o : g.windows) {
      if (o->TopLevel() && o->owner == win && !o->destroying) {
        DestroyTree(o->self);
        again = true;
        break;
      }
    }
  }
  // kMsgDestroy comes before the children go, so the procedure can still reach them. Their handles
  // are gathered first for the same reason the owned-window scan restarts.
  MsgSend(win, kMsgDestroy, 0, 0);
  std::vector<WinHandle> children;
  for (WinHandle c = WindowNextChild(win, kNoWin); c != kNoWin; c = WindowNextChild(win, c)) {
    children.push_back(c);
  }
  for (WinHandle c : children) DestroyTree(c);
  // From here Find treats the window as unknown. The parent's count drops so that WindowNextChild
  // can stop early once it reaches 0.
  w->gone = true;
  if (WinData* p = Find(w->parent)) p->children--;
  for (size_t i = 0; i < g.stack.size(); i++) {
    if (g.stack[i] == win) {
      g.stack.erase(g.stack.begin() + static_cast<long>(i));
      break;
    }
  }
  // Only this window's posted messages are removed. Each child removes its own in its own call.
  for (size_t i = 0; i < g.queue.size();) {
    if (g.queue[i].win == win) {
      g.queue.erase(g.queue.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
}

// A window system is built and freed without a display feeding it.
void DisplayServicesClear() {
  ServiceRegister<kSvcInputWait>(nullptr);
  ServiceRegister<kSvcInputPoll>(nullptr);
  ServiceRegister<kSvcScreenUpdate>(nullptr);
}

}  // namespace

// --- Lifecycle -----------------------------------------------------------------

void WindowSystemInit() {
  // The assert only checks in debug builds.
  assert(!g.built);
  g = WindowState();
  g.built = true;
  DisplayServicesClear();
  ControlClassesRegister();
}

// Destroys top-level windows from the top of the stack down, then whatever is left. Each
// WindowDestroy runs at depth 0 and erases what it destroyed, so both loops end.
void WindowSystemDone() {
  if (!g.built) return;
  while (!g.stack.empty()) WindowDestroy(g.stack.back());
  while (!g.windows.empty()) WindowDestroy(g.windows.back()->self);
  g = WindowState();
  DisplayServicesClear();
}

// --- Geometry ---------------------------------------------------------------------

void CellSizeSet(int32_t cw, int32_t ch) {
  // Only the pixel size changes. Windows keep their pixel rectangles and are not moved.
  assert(cw > 0 && ch > 0);
  g.cw = cw;
  g.ch = ch;
  Dirty();
}
int32_t CellWidth() { return g.cw; }
int32_t CellHeight() { return g.ch; }

// A size below 1 becomes 1. Handles are gathered first because SendSize and MsgSend can create or
// destroy windows, and each is looked up again.
void ScreenSizeSet(int32_t cols, int32_t rows) {
  g.cols = cols < 1 ? 1 : cols;
  g.rows = rows < 1 ? 1 : rows;
  const WinRect area = WorkArea();
  std::vector<WinHandle> tops;
  for (auto& w : g.windows) {
    if (w->TopLevel()) tops.push_back(w->self);
  }
  for (WinHandle h : tops) {
    WinData* w = Find(h);
    if (w == nullptr) continue;
    if (w->style & kStyleMaximized) {  // maximized windows follow the work area
      w->rect = WorkArea();
      SendSize(h);
      continue;
    }
    // Others keep their place relative to the centre, in whole cells so
    // that they keep their shape, then move back inside (their top left
    // corner first when too big).
    const WinRect home = Shifted(w->placed, (area.Width() - w->placedArea.Width()) / (2 * g.cw) * g.cw,
                                 (area.Height() - w->placedArea.Height()) / (2 * g.ch) * g.ch);
    // First the window is pulled left or up if it sticks out past the right or bottom edge. Then,
    // if that pushed its left or top edge off the area, the edge is pinned, so a window too big
    // for the area keeps its top left corner in view.
    int32_t dx = home.right > area.right ? area.right - home.right : 0;
    int32_t dy = home.bottom > area.bottom ? area.bottom - home.bottom : 0;
    if (home.left + dx < area.left) dx = area.left - home.left;
    if (home.top + dy < area.top) dy = area.top - home.top;
    const WinRect moved = Shifted(home, dx, dy);
    // `placed` is left alone: the next size change starts again from where the engine put the
    // window, which is why shrinking the screen and growing it back restores the same layout.
    if (moved == w->rect) continue;
    w->rect = moved;
    w->normalRect = w->rect;
    MsgSend(h, kMsgMove, 0, PointParam(w->rect.left, w->rect.top));
  }
  Dirty();
}
int32_t ScreenCols() { return g.cols; }
int32_t ScreenRows() { return g.rows; }
// The callback is dropped when the bar goes off, so InputConvert cannot call a stale one.
void BottomBarSet(bool on, BarClickFn click) {
  g.bar = on;
  g.bar_click = on ? click : nullptr;
  Dirty();
}

// A 25-row screen with the bar on gives 24. A 2-row screen gives -1, and its last row holds
// windows.
int32_t BottomBarRow() { return g.bar && g.rows >= kBottomBarMinRows ? g.rows - 1 : -1; }

void UsableSizeSet(int32_t cols, int32_t rows) {
  g.usable_cols = cols;
  g.usable_rows = rows;
  Dirty();
}

bool ScreenTooSmall() { return g.cols < g.usable_cols || g.rows < g.usable_rows; }

// With 80x25 cells of 9x26 pixels and the bar on, this is {0, 0, 720, 624}.
WinRect WorkArea() {
  const int32_t rows = BottomBarRow() < 0 ? g.rows : BottomBarRow();
  return WinRect{0, 0, g.cols * g.cw, rows * g.ch};
}

// --- Classes and windows ----------------------------------------------------------

bool WindowClassRegister(const char16_t* name, uint32_t classStyle, WinProc proc,
                         uint8_t background) {
  // Refuses a null or empty name, a name taken in any case, and a full table.
  if (name == nullptr || name[0] == 0 || ClassFind(name) != nullptr ||
      g.classes.size() >= kMaxClasses) {
    return false;
  }
  g.classes.push_back(WinClass{name, classStyle, proc != nullptr ? proc : WindowDefProc,
                               background, KindOf(name)});
  return true;
}

// The class and parent checks come before a handle is taken, so a failed lookup uses none. The
// child count goes up at once, and DestroyTreeOf lowers it again if kMsgCreate refuses. A
// top-level window is owned by the top-level window of `parent`, kNoWin when there is none.
WinHandle WindowCreate(uint32_t exStyle, const char16_t* className, const char16_t* text,
                       uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                       WinHandle parent, uint16_t id, intptr_t createParam) {
  const WinClass* cls = ClassFind(className);
  if (cls == nullptr) return kNoWin;
  auto w = std::make_unique<WinData>();
  if (style & kStyleChild) {
    WinData* p = Find(parent);
    if (p == nullptr) return kNoWin;
    p->children++;
    w->parent = parent;
  } else {
    w->owner = WindowTopLevel(parent);
  }
  w->self = g.next_handle++;
  w->kind = cls->kind;
  w->proc = cls->proc;
  w->style = style;
  w->exStyle = exStyle;
  w->id = id;
  w->background = cls->background;
  // A negative width or height becomes 0.
  w->rect = WinRect{x, y, x + (width < 0 ? 0 : width), y + (height < 0 ? 0 : height)};
  w->normalRect = w->rect;
  Placed(w.get());
  if (text != nullptr) w->text = text;
  w->font = FontStock();
  WinHandle h = w->self;
  // The new handle is the largest yet, so appending keeps the list sorted. The window is in the
  // list before kMsgCreate, so its procedure can use it.
  g.windows.push_back(std::move(w));
  if (!(style & kStyleChild)) g.stack.push_back(h);
  // A refusal still runs the full destroy, kMsgDestroy included. The handle is never given out
  // again.
  if (MsgSend(h, kMsgCreate, 0, createParam) == -1) {
    WindowDestroy(h);
    return kNoWin;
  }
  Dirty();
  return h;
}

// A focus inside the subtree, found through parent links, is cleared before kMsgKillFocus is sent.
// The handler therefore sees no focus, and wparam kNoWin as the next one.
bool WindowDestroy(WinHandle win) {
  WinData* w = Find(win);
  if (w == nullptr || w->destroying) return false;
  if (g.focus != kNoWin && IsInside(g.focus, win)) {
    WinHandle old = g.focus;
    g.focus = kNoWin;
    MsgSend(old, kMsgKillFocus, kNoWin, 0);
  }
  DestroyTree(win);
  // Focus may have moved into a window that went away meanwhile.
  if (g.focus != kNoWin && Find(g.focus) == nullptr) g.focus = kNoWin;
  Dirty();
  return true;
}

bool WindowExists(WinHandle win) { return Find(win) != nullptr; }
WinData* WindowData(WinHandle win) { return Find(win); }

// Gives the old visibility. kShowMaximized saves normalRect only when the window is not already
// maximized, so maximizing twice keeps the first saved rectangle. A child is never maximized:
// kShowMaximized just shows it. A hidden top-level window given kShowMaximized gets the work area,
// is raised, gets kMsgSize then kMsgShow(1), and the call returns false.
bool WindowShow(WinHandle win, int how) {
  WinData* w = Find(win);
  if (w == nullptr) return false;
  bool was = w->Visible();
  bool topLevel = w->TopLevel();
  bool resized = false;
  if (how == kShowHide) {
    w->style &= ~kStyleVisible;
  } else {
    w->style |= kStyleVisible;
    if (how == kShowMaximized && topLevel) {
      if (!(w->style & kStyleMaximized)) w->normalRect = w->rect;
      w->style |= kStyleMaximized;
      w->rect = WorkArea();
      resized = true;
    } else if (how == kShowNormal && (w->style & kStyleMaximized)) {
      w->style &= ~kStyleMaximized;
      w->rect = w->normalRect;
      resized = true;
    }
    if (topLevel && how != kShowShow) WindowRaise(win);
  }
  // The window's procedure may do anything from here on: no use of w.
  if (resized) SendSize(win);
  // kMsgShow is sent only when visibility changed.
  if (was != (how != kShowHide)) MsgSend(win, kMsgShow, how != kShowHide, 0);
  Dirty();
  return was;
}

// A move counts as the engine placing the window, for later screen resizes. kMsgMove and kMsgSize
// are sent even when nothing changed.
bool WindowMove(WinHandle win, int32_t x, int32_t y, int32_t width, int32_t height) {
  WinData* w = Find(win);
  if (w == nullptr) return false;
  w->rect = WinRect{x, y, x + (width < 0 ? 0 : width), y + (height < 0 ? 0 : height)};
  w->style &= ~kStyleMaximized;
  w->normalRect = w->rect;
  Placed(w);
  MsgSend(win, kMsgMove, 0, PointParam(x, y));
  SendSize(win);
  Dirty();
  return true;
}

bool WindowEnable(WinHandle win, bool enable) {
  WinData* w = Find(win);
  if (w == nullptr) return false;
  bool wasDisabled = !w->Enabled();
  // Nothing is sent when the state already matches. For example, enabling an enabled window
  // returns false with no kMsgEnable.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    w->style &= ~kStyleDisabled;
  } else {
    w->style |= kStyleDisabled;
  }
  MsgSend(win, kMsgEnable, enable ? 1 : 0, 0);
  Dirty();
  return wasDisabled;
}

// A window counts as enabled only if it and every parent are. Owners are not checked.
bool WindowIsEnabled(WinHandle win) {
  WinData* w = Find(win);
  if (w == nullptr) return false;
  for (; w != nullptr; w = Find(w->parent)) {
    if (!w->Enabled()) return false;
  }
  return true;
}

// A window counts as visible only if it and every parent have the visible flag.
bool WindowIsVisible(WinHandle win) {
  WinData* w = Find(win);
  if (w == nullptr) return false;
  for (; w != nullptr; w = Find(w->parent)) {
    if (!w->Visible()) return false;
  }
  return true;
}

bool WindowSetText(WinHandle win, const char16_t* text) {
  if (Find(win) == nullptr) return false;
  // Goes through the procedure so controls can react. Null becomes the empty text, and success is
  // a nonzero reply.
  return MsgSend(win, kMsgSetText, 0, reinterpret_cast<intptr_t>(text != nullptr ? text : u"")) != 0;
}

int32_t WindowGetText(WinHandle win, char16_t* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  // The buffer is emptied first, so an unknown window or a procedure that does not answer leaves
  // "".
  buffer[0] = 0;
  if (Find(win) == nullptr) return 0;
  return static_cast<int32_t>(
      MsgSend(win, kMsgGetText, static_cast<uintptr_t>(size), reinterpret_cast<intptr_t>(buffer)));
}

int32_t WindowTextLength(WinHandle win) {
  if (Find(win) == nullptr) return 0;
  return static_cast<int32_t>(MsgSend(win, kMsgGetTextLength, 0, 0));
}

// Reads the stored text directly, without asking the procedure.
std::u16string WindowText(WinHandle win) {
  WinData* w = Find(win);
  return w != nullptr ? w->text : std::u16string();
}

uint16_t WindowId(WinHandle win) {
  WinData* w = Find(win);
  return w != nullptr ? w->id : 0;
}
WinHandle WindowParent(WinHandle win) {
  WinData* w = Find(win);
  return w != nullptr ? w->parent : kNoWin;
}
WinHandle WindowOwner(WinHandle win) {
  WinData* w = Find(win);
  return w != nullptr ? w->owner : kNoWin;
}
// Climbs parent links. A broken chain gives kNoWin.
WinHandle WindowTopLevel(WinHandle win) {
  WinData* w = Find(win);
  while (w != nullptr && !w->TopLevel()) w = Find(w->parent);
  return w != nullptr ? w->self : kNoWin;
}

// Scans in handle order, so the earliest-created match wins. Windows marked gone also have
// `destroying` set and are skipped.
WinHandle WindowChild(WinHandle parent, uint16_t id) {
  for (auto& w : g.windows) {
    if (w->parent == parent && parent != kNoWin && w->id == id && !w->destroying) return w->self;
  }
  return kNoWin;
}

// Children are always created after their parent, so they all have larger handles and the scan
// starts right after the parent. For parent 5 with children 6 and 9, `after` 6 skips 7 and 8 and
// gives 9. An `after` that is not a live child of `parent` gives kNoWin.
WinHandle WindowNextChild(WinHandle parent, WinHandle after) {
  if (parent == kNoWin) return kNoWin;
  // A child is made after its parent: it stands after it in the list.
  auto at = Place(parent);
  if (at == g.windows.end() || (*at)->self != parent || (*at)->children == 0) return kNoWin;
  ++at;
  if (after != kNoWin) {
    at = Place(after);
    if (at == g.windows.end() || (*at)->self != after || (*at)->gone || (*at)->parent != parent) return kNoWin;
    ++at;
  }
  for (; at != g.windows.end(); ++at) {
    if ((*at)->parent == parent && !(*at)->gone) return (*at)->self;
  }
  return kNoWin;
}

// An unknown `below`, or the top one, gives kNoWin.
WinHandle WindowNextTopLevel(WinHandle below) {
  if (below == kNoWin) return g.stack.empty() ? kNoWin : g.stack.front();
  for (size_t i = 0; i + 1 < g.stack.size(); i++) {
    if (g.stack[i] == below) return g.stack[i + 1];
  }
  return kNoWin;
}

// Checks each window's own flags from the top of the stack down. These are top-level windows, so
// they have no parents to check.
WinHandle WindowActive() {
  for (size_t i = g.stack.size(); i-- > 0;) {
    WinData* w = Find(g.stack[i]);
    if (w != nullptr && w->Visible() && w->Enabled() && !w->destroying) return w->self;
  }
  return kNoWin;
}

// If the focus's top-level window is disabled, for instance while a window above it waits for an
// answer, this falls back to the topmost usable one.
WinHandle WindowInFront() {
  const WinHandle focusTop = WindowTopLevel(g.focus);
  return focusTop != kNoWin && WindowIsEnabled(focusTop) ? focusTop : WindowActive();
}

// With 9x26 cells, a bordered 180x130 window with a vertical scroll bar gives {9, 26, 162, 104}.
// Too small a window gives an empty area, never a negative one.
WinRect WindowClientArea(WinHandle win) {
  WinData* w = Find(win);
  if (w == nullptr) return WinRect{0, 0, 0, 0};
  WinRect nc = NonClient(*w);
  WinRect a{nc.left, nc.top, w->rect.Width() - nc.right, w->rect.Height() - nc.bottom};
  if (a.right < a.left) a.right = a.left;
  if (a.bottom < a.top) a.bottom = a.top;
  return a;
}

WinRect WindowClientRect(WinHandle win) {
  WinRect a = WindowClientArea(win);
  return WinRect{0, 0, a.Width(), a.Height()};
}

// Together with WindowRect this recurses up the parent chain, adding each parent's client origin.
// An unknown window gives 0, 0.
void WindowClientOrigin(WinHandle win, int32_t* x, int32_t* y) {
  WinRect r = WindowRect(win);
  WinRect a = WindowClientArea(win);
  *x = r.left + a.left;
  *y = r.top + a.top;
}

WinRect WindowRect(WinHandle win) {
  WinData* w = Find(win);
  if (w == nullptr) return WinRect{0, 0, 0, 0};
  if (w->TopLevel()) return w->rect;
  int32_t ox, oy;
  WindowClientOrigin(w->parent, &ox, &oy);
  return WinRect{w->rect.left + ox, w->rect.top + oy, w->rect.right + ox, w->rect.bottom + oy};
}

// A null procedure is refused and the old one stays.
WinProc WindowProcSet(WinHandle win, WinProc proc) {
  WinData* w = Find(win);
  if (w == nullptr || proc == nullptr) return nullptr;
  WinProc old = w->proc;
  w->proc = proc;
  return old;
}

intptr_t WindowProcCall(WinProc proc, WinHandle win, uint32_t msg, uintptr_t wparam,
                        intptr_t lparam) {
  if (proc == nullptr) return WindowDefProc(win, msg, wparam, lparam);
  return proc(win, msg, wparam, lparam);
}

// Handles only the listed messages. All others give 0.
intptr_t WindowDefProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  WinData* w = Find(win);
  if (w == nullptr) return 0;
  switch (msg) {
    case kMsgSetText: {
      const char16_t* t = reinterpret_cast<const char16_t*>(lparam);
      w->text = t != nullptr ? t : u"";
      Dirty();
      return 1;
    }
    case kMsgGetText: {
      auto* buf = reinterpret_cast<char16_t*>(lparam);
      int32_t size = static_cast<int32_t>(wparam);
      if (buf == nullptr || size <= 0) return 0;
      int32_t n = static_cast<int32_t>(w->text.size());
      // Truncates to size - 1 characters: "HELLO" with size 4 copies "HEL", adds a NUL and returns
      // 3.
      if (n > size - 1) n = size - 1;
      std::memcpy(buf, w->text.data(), static_cast<size_t>(n) * sizeof(char16_t));
      buf[n] = 0;
      return n;
    }
    case kMsgGetTextLength:
      return static_cast<intptr_t>(w->text.size());
    case kMsgSetFont:
      // The handle is stored unchecked. Only a nonzero lparam marks the screen for redraw.
      w->font = static_cast<FontHandle>(wparam);
      if (lparam) Dirty();
      return 0;
    case kMsgGetFont:
      return w->font;
    case kMsgClose:
      WindowDestroy(win);
      return 0;
    // Client coordinates: x at or past c.right is the vertical bar's column, and y at or past
    // c.bottom is the horizontal bar's row. With ch 26 and c.bottom 104, y 10 scrolls a line up,
    // 80 a line down, 40 a page up and 60 a page down.
    case kMsgLButtonDown: {
      // A click on a scroll bar of the window scrolls it.
      WinRect c = WindowClientRect(win);
      int32_t x = ParamX(lparam), y = ParamY(lparam);
      if ((w->style & kStyleVScroll) && x >= c.right && y >= 0 && y < c.bottom) {
        uint16_t req = y < g.ch ? kScrollLineUp
                       : y >= c.bottom - g.ch ? kScrollLineDown
                       : y < c.bottom / 2     ? kScrollPageUp
                                              : kScrollPageDown;
        MsgSend(win, kMsgVScroll, req, 0);
      } else if ((w->style & kStyleHScroll) && y >= c.bottom && x >= 0 && x < c.right) {
        uint16_t req = x < g.cw ? kScrollLineUp
                       : x >= c.right - g.cw ? kScrollLineDown
                       : x < c.right / 2     ? kScrollPageUp
                                             : kScrollPageDown;
        MsgSend(win, kMsgHScroll, req, 0);
      } else if (w->TopLevel() && WindowTopLevel(g.focus) != win) {
        WindowFocusSet(win);
      }
      return 0;
    }
    default:
      return 0;
  }
}

intptr_t WindowUserData(WinHandle win) {
  WinData* w = Find(win);
  return w != nullptr ? w->userData : 0;
}
void WindowUserDataSet(WinHandle win, intptr_t value) {
  if (WinData* w = Find(win)) w->userData = value;
}

// Marks the whole screen for redraw, not just this window.
void WindowInvalidate(WinHandle win) {
  if (Find(win) != nullptr) Dirty();
}

// Moves the window to the top, then raises each window it owns, in the order they stood, and each
// of those pulls up its own. An owner is always created before the windows it owns, so the
// recursion ends. The owned handles are gathered first because each raise edits the stack.
void WindowRaise(WinHandle win) {
  WinData* w = Find(win);
  if (w == nullptr || !w->TopLevel()) return;
  for (size_t i = 0; i < g.stack.size(); i++) {
    if (g.stack[i] == win) {
      g.stack.erase(g.stack.begin() + static_cast<long>(i));
      break;
    }
  }
  g.stack.push_back(win);
  // Owned windows stay above their owner.
  std::vector<WinHandle> owned;
  for (WinHandle h : g.stack) {
    WinData* o = Find(h);
    if (o != nullptr && o->owner == win) owned.push_back(h);
  }
  for (WinHandle h : owned) WindowRaise(h);
  Dirty();
}

// --- Focus ---------------------------------------------------------------------------

WinHandle WindowFocusSet(WinHandle win) {
  WinHandle old = g.focus;
  if (win != kNoWin && Find(win) == nullptr) return old;
  if (win == old) return old;
  g.focus = win;
  if (win != kNoWin) {
    WinHandle top = WindowTopLevel(win);
    if (!g.stack.empty() && g.stack.back() != top) {
      // Raise unless an owned window of it is the one on top.
      WinData* t = Find(g.stack.back());
      // A window owned by `top` that is already on top keeps its place, so a dialog stays above
      // the window it belongs to.
      if (t == nullptr || WindowTopLevel(t->owner) != top) WindowRaise(top);
    }
  }
  if (old != kNoWin && Find(old) != nullptr) MsgSend(old, kMsgKillFocus, win, 0);
  // If a kMsgKillFocus handler moved the focus elsewhere, the window that lost it gets no
  // kMsgSetFocus.
  if (win != kNoWin && g.focus == win) MsgSend(win, kMsgSetFocus, old, 0);
  Dirty();
  return old;
}

WinHandle WindowFocus() { return g.focus; }

// --- Scroll bars ---------------------------------------------------------------------

void ScrollRangeSet(WinHandle win, int bar, int32_t min, int32_t max) {
  WinData* w = Find(win);
  if (w == nullptr || bar < 0 || bar > 2) return;
  ScrollBarState& b = w->bars[bar];
  b.min = min;
  b.max = max < min ? min : max;
  if (b.pos < b.min) b.pos = b.min;
  if (b.pos > b.max) b.pos = b.max;
  Dirty();
}

int32_t ScrollPosSet(WinHandle win, int bar, int32_t pos) {
  WinData* w = Find(win);
  if (w == nullptr || bar < 0 || bar > 2) return 0;
  ScrollBarState& b = w->bars[bar];
  int32_t old = b.pos;
  // Clamped to the range: -3 in 0..10 becomes 0, and the old position is returned.
  b.pos = pos < b.min ? b.min : (pos > b.max ? b.max : pos);
  Dirty();
  return old;
}

int32_t ScrollPosGet(WinHandle win, int bar) {
  WinData* w = Find(win);
  if (w == nullptr || bar < 0 || bar > 2) return 0;
  return w->bars[bar].pos;
}

// Moves only direct children. Grandchildren follow because their rectangles are parent-relative.
// No kMsgMove is sent.
void WindowScrollChildren(WinHandle win, int32_t dx, int32_t dy) {
  for (auto& w : g.windows) {
    if (w->parent == win && win != kNoWin) {
      w->rect.left += dx;
      w->rect.right += dx;
      w->rect.top += dy;
      w->rect.bottom += dy;
    }
  }
  Dirty();
}

// --- Fonts ------------------------------------------------------------------------------

FontHandle FontStock() { return kStockFont; }

// Handles only grow and are never reused. Returns 0 when the table is full.
FontHandle FontCreate(const LogFont& lf) {
  if (g.fonts.size() >= kMaxFonts) return 0;
  g.fonts.push_back(FontEntry{g.next_font++, lf});
  return g.fonts.back().handle;
}

// The stock font is not in the table, so deleting it gives false. Windows keep whatever handle
// they hold.
bool FontDelete(FontHandle font) {
  for (size_t i = 0; i < g.fonts.size(); i++) {
    if (g.fonts[i].handle == font) {
      g.fonts.erase(g.fonts.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

// The stock font is a default LogFont with weight 700. Height 0 becomes 21, so width 21*2/7 = 6,
// ascent 16, descent 5 and maximum width 12. Negative sizes count by their magnitude: height -14
// gives 14, 4, 11, 3. An unknown handle gives false and leaves `out` untouched.
bool FontMetrics(FontHandle font, TextMetrics* out) {
  LogFont lf;
  if (font != kStockFont) {
    const FontEntry* e = nullptr;
    for (const FontEntry& f : g.fonts) {
      if (f.handle == font) e = &f;
    }
    if (e == nullptr) return false;
    lf = e->lf;
  } else {
    lf.weight = 700;
  }
  int32_t h = lf.height < 0 ? -lf.height : lf.height;
  if (h == 0) h = 21;
  int32_t wd = lf.width != 0 ? (lf.width < 0 ? -lf.width : lf.width) : (h * 2) / 7;
  if (wd < 1) wd = 1;
  out->height = h;
  out->ascent = h * 4 / 5;
  out->descent = h - out->ascent;
  out->aveCharWidth = wd;
  out->maxCharWidth = wd * 2;
  out->weight = lf.weight;
  return true;
}

// Goes through the procedure, so a control can change how it answers. An unknown window reads back
// as font 0.
void WindowFontSet(WinHandle win, FontHandle font, bool redraw) {
  MsgSend(win, kMsgSetFont, font, redraw ? 1 : 0);
}

FontHandle WindowFont(WinHandle win) {
  return static_cast<FontHandle>(MsgSend(win, kMsgGetFont, 0, 0));
}

// --- Messages ----------------------------------------------------------------------------

bool MsgPost(WinHandle win, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  // kNoWin is accepted for messages that belong to the loop rather than a window, such as a quit.
  // A handle that is not live is refused.
  if (win != kNoWin && Find(win) == nullptr) return false;
  g.queue.push_back(WinMsg{win, id, wparam, lparam});
  return true;
}

intptr_t MsgSend(WinHandle win, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  WinData* w = Find(win);
  if (w == nullptr) return 0;
  return WindowProcCall(w->proc, win, id, wparam, lparam);
}

// When the run is ending, a quit goes to the front each time none is queued. A loop that takes one
// will find another on its next peek, so each nested loop ends in turn.
bool MsgPeek(WinMsg* out, bool remove) {
  // While the run is ending every loop is handed a quit, so that each one,
  // nested or not, ends in turn; none waits for input any more.
  if (RunEndRequested() &&
      std::none_of(g.queue.begin(), g.queue.end(), [](const WinMsg& m) { return m.id == kMsgQuit; })) {
    g.queue.push_front(WinMsg{kNoWin, kMsgQuit, kErrCancelled, 0});
  }
  // Waits only when both queues are empty. Raw events that produce no message, such as a resize or
  // a dropped key, are used up until one does.
  if (g.queue.empty() && g.input.empty()) {
    if (const auto wait = ServiceFind<kSvcInputWait>()) wait(kInputWaitMs);
  }
  while (g.queue.empty() && !g.input.empty()) {
    InputEvent ev = g.input.front();
    g.input.pop_front();
    InputConvert(ev);
  }
  if (g.queue.empty()) return false;
  *out = g.queue.front();
  // Modifier state changes only when a message is removed, so peeking alone does not change
  // KeyDown.
  if (remove) {
    g.queue.pop_front();
    if (out->id == kMsgKeyDown || out->id == kMsgKeyUp) {
      bool down = out->id == kMsgKeyDown;
      if (out->wparam == kKeyShift) g.shift = down;
      if (out->wparam == kKeyControl) g.control = down;
    }
  }
  return true;
}

bool MsgTranslate(const WinMsg& msg) {
  // A nonzero low word of lparam means the key types a character. It is posted at the front so it
  // comes right after the key-down, ahead of the queued key-up. For 'a' the key is 'A' and
  // kMsgChar carries 0x61, cut to 8 bits.
  if (msg.id != kMsgKeyDown || (msg.lparam & 0xFFFF) == 0) return false;
  g.queue.push_front(WinMsg{msg.win, kMsgChar, static_cast<uintptr_t>(msg.lparam & 0xFF), 0});
  return true;
}

intptr_t MsgDispatch(const WinMsg& msg) {
  // Messages without a window, such as a quit, are not handed to any procedure.
  if (msg.win == kNoWin) return 0;
  return MsgSend(msg.win, msg.id, msg.wparam, msg.lparam);
}

void MsgQuit(int code) {
  // Unlike MsgPeek's quit, this one waits behind every message already queued.
  g.queue.push_back(WinMsg{kNoWin, kMsgQuit, static_cast<uintptr_t>(code), 0});
}

void MsgFlush() { g.queue.clear(); }

size_t MsgPending() { return g.queue.size(); }

// Keys other than the two modifiers always read as up.
bool KeyDown(uint16_t key) {
  if (key == kKeyShift) return g.shift;
  if (key == kKeyControl) return g.control;
  return false;
}

// --- Raw input --------------------------------------------------------------------------

InputEvent InputCharEvent(uint8_t ch) {
  // 'a' gives key 'A' with character 'a'. Punctuation gets kKeyCharacter, with the character in
  // `ch`. No modifiers are set.
  InputEvent ev;
  ev.ch = ch;
  if (ch >= 'a' && ch <= 'z') {
    ev.key = static_cast<uint16_t>(ch - 32);
  } else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
    ev.key = ch;
  } else if (ch == ' ') {
    ev.key = kKeySpace;
  } else {
    ev.key = kKeyCharacter;
  }
  return ev;
}

InputEvent InputKeyEvent(uint16_t key, uint8_t mods) {
  InputEvent ev;
  ev.key = key;
  ev.mods = mods;
  switch (key) {
    case kKeyEnter: ev.ch = '\r'; break;
    // Shift+Tab types no character, so MsgTranslate posts no kMsgChar for it.
    case kKeyTab: ev.ch = (mods & kModShift) ? 0 : '\t'; break;
    case kKeyEscape: ev.ch = 0x1B; break;
    case kKeyBackspace: ev.ch = 0x08; break;
    case kKeySpace: ev.ch = ' '; break;
    default: break;
  }
  // With Control held no key types a character: Control+Enter gives ch 0.
  if (mods & kModControl) ev.ch = 0;
  return ev;
}

void InputPush(const InputEvent& ev) { g.input.push_back(ev); }
size_t InputPending() { return g.input.size(); }

void InputPoll() {
  if (const auto poll = ServiceFind<kSvcInputPoll>()) poll();
}

void ScreenUpdate() {
  if (const auto update = ServiceFind<kSvcScreenUpdate>()) update();
}

// Takes only key events, and only the first match, leaving the rest in order.
bool InputTakeKey(uint16_t key) {
  for (auto it = g.input.begin(); it != g.input.end(); ++it) {
    if (it->kind == InputKind::kKey && it->key == key) {
      g.input.erase(it);
      return true;
    }
  }
  return false;
}
bool InputSourceActive() { return ServiceFind<kSvcInputWait>() != nullptr; }

// Whoever draws the screen clears the flag with ScreenDirtySet(false). Every change here sets it
// again.
bool ScreenDirty() { return g.dirty; }
void ScreenDirtySet(bool dirty) { g.dirty = dirty; }

}  // namespace gestor
