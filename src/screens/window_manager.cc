// The window manager (see the header).
#include "screens/window_manager.h"

#include <algorithm>
#include <cassert>

#include "expr/scr_stat.h"
#include "expr/variables.h"
#include "platform/render.h"
#include "runtime/errors.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "screens/control_ids.h"
#include "screens/key_map.h"
#include "screens/screen_def.h"
#include "base/environment.h"
#include "screens/fonts.h"
#include "screens/status_line.h"

namespace gestor {

namespace {

// Class names by kind; an empty element takes the application's name.
constexpr char kKindClasses[] = ",LnMant,Mant,MantDlg,Grid,Dialogx,DevSel,Progress";
constexpr uint32_t kClassStyle = 3;
// Pixels added to the other dimension when one dimension of a new window is cut to the available
// area, so the scroll bar that then appears does not eat into the content.
constexpr int32_t kScrollBarRoom = 24;
// Offset of a stacked window from the top-left corner of the window below it; a first window run
// with the run option is shifted by the same amount.
constexpr int32_t kStackOffsetX = 100;
constexpr int32_t kStackOffsetY = 60;
// Label identifiers count up from here, one per cell: with 80 columns, row 2 column 5 gives 4000 +
// 160 + 5 = 4165.
constexpr uint16_t kLabelIdBase = 4000;

// A label's identifier: one per cell of the window.
uint16_t LabelId(int16_t row, int16_t col) {
  // The identifier depends on the column count in effect at the call, so a label must be looked up
  // under the same metrics it was made with; the cast keeps the sum modulo 65536.
  return static_cast<uint16_t>(kLabelIdBase + row * WinMetricsCurrent().cols + col);
}

// _LASTKEY values after which the focused field's text is kept only when the
// action itself stores it.
bool StoringKey(int16_t key) {
  // Only these eight values count; every other value, negative ones included, gives false.
  switch (key) {
    case 8: case 9: case 19: case 22: case 23: case 28: case 29: case 32: return true;
    default: return false;
  }
}

CellMetrics Cell() {
  CellMetrics c = CellSize();
  // A cell without positive size falls back to 9 by 26 pixels, so no geometry below multiplies by
  // zero and AreaColumns never divides by it.
  if (c.width <= 0 || c.height <= 0) c = CellMetrics{9, 26};
  return c;
}

// Applies the spacing percentage: with spacing 20, 100 px becomes 120; the integer division
// truncates.
int32_t Spaced(int32_t px) { return px * (100 + WinMetricsCurrent().spacing) / 100; }

WinProc KindProc(uint8_t kind) {
  if (kind == kWinKindDialog) return DialogWindowProc;
  // Kinds 0 and 8 and above take the main procedure, kind 5 the dialog one, the rest the screen
  // one.
  if (kind == kWinKindMain || kind >= 8) return MainWindowProc;
  return ScreenWindowProc;
}

// Registers the class of a kind on first use; gives its name (pushed).
const char16_t* KindClass(uint8_t kind, WinProc proc) {
  // The item is picked by kind + 1; an empty item (the list starts with one) falls back to the
  // application-name environment value, else "gestor".
  StrSlice name = ListItem(kKindClasses, ',', static_cast<uint16_t>(kind + 1));
  if (name.len == 0) name = StrOr(EnvGet(kEnvApName), "gestor");
  const char16_t* wide = StrWide(name);
  // Registration is attempted on each call with the kind's procedure and its result is not
  // checked, so only a failed name conversion gives null.
  if (wide != nullptr) WindowClassRegister(wide, kClassStyle, proc, kBrushLightGrey);
  return wide;
}

// Scrolling of a window's content by a scroll request.
void Scroll(WinHandle win, int bar, uint16_t request, int32_t track) {
  WinData* w = WindowData(win);
  if (w == nullptr) return;
  const ScrollBarState& b = w->bars[bar];
  // Page steps move one cell: its width on the horizontal bar, its height on the vertical one;
  // line steps move 2 pixels.
  const int32_t page = bar == kBarHorz ? Cell().width : Cell().height;
  int32_t pos = b.pos;
  switch (request) {
    case kScrollLineUp: pos -= 2; break;
    case kScrollLineDown: pos += 2; break;
    case kScrollPageUp: pos -= page; break;
    case kScrollPageDown: pos += page; break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: pos = track; break;
    case kScrollTop: pos = b.min; break;
    case kScrollBottom: pos = b.max; break;
    default: return;
  }
  // The new position is clamped to the bar's range, so a page step from 5 with min 0 stops at 0.
  if (pos < b.min) pos = b.min;
  if (pos > b.max) pos = b.max;
  // Children move by the old position minus the new: going from 10 to 30 shifts them 20 pixels up
  // or left.
  const int32_t old = ScrollPosSet(win, bar, pos);
  if (bar == kBarHorz) WindowScrollChildren(win, old - pos, 0);
  else WindowScrollChildren(win, 0, old - pos);
}

// What every window of the system does; true when the message was handled
// and `result` holds the answer.
bool CommonMessage(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t* result) {
  *result = 0;
  switch (msg) {
    case kMsgDestroy:
      // Destroying a registered window pops it; when it was the last, the loop is told to quit
      // with code 0.
      if (WinSlotOf(win) != nullptr && WinPop(win) == 1) MsgQuit(0);
      // False so the default processing of the destroy message still runs.
      return false;
    case kMsgSetFocus: {
      WinSlot* slot = WinSlotOf(win);
      if (slot == nullptr) return false;
      const auto select = ServiceFind<kSvcScreenSelect>();
      // The screen instance shown in the window becomes the current one before the window is
      // raised, when the service is connected and an instance is set.
      if (select != nullptr && slot->value != kNoValue) select(slot->value);
      // Pushing an already registered window moves it to the top of the order with the given
      // value, its own, so its instance stays.
      WinPush(win, slot->value);
      // Fetched again because a slot pointer is only promised to hold until the next push or pop.
      slot = WinSlotOf(win);
      // The control that last had the focus gets it back only if it still exists and still belongs
      // to this window.
      if (WindowExists(slot->focus_child) && WindowParent(slot->focus_child) == win) {
        WindowFocusSet(slot->focus_child);
        return true;
      }
      // The first focus of a window gives the first-focus action, every later one the
      // window-focused action.
      const bool first = !slot->focused_once;
      slot->focused_once = true;
      IgnoreResult(DispatchAction(win, first ? kWinActFirstFocus : kWinActWinFocused));
      return true;
    }
    case kMsgKeyDown:
      // Escape becomes a close request, so the procedure's own close handling decides what
      // happens.
      if (wparam != kKeyEscape) return false;
      MsgSend(win, kMsgClose, 0, 0);
      return true;
    case kMsgUserAction:
      *result = DispatchAction(win, ActionCode(kWinActUserMsg, static_cast<uint8_t>(wparam % 256)));
      return true;
    case kMsgHScroll:
    case kMsgVScroll:
      // wparam carries the scroll request in its low word and the thumb position in its high word.
      Scroll(win, msg == kMsgHScroll ? kBarHorz : kBarVert, static_cast<uint16_t>(wparam & 0xFFFF),
             static_cast<int32_t>(wparam >> 16));
      return true;
    default:
      return false;
  }
}

// The keys would go nowhere when the focus sits in a window that waits for
// another: the top window is shown and takes the focus.
void FocusTopIfLost() {
  // Windows below the top are disabled while it is open, so a focus found in a disabled window
  // means the top one lost it; showing it with 65535 moves the focus back.
  if (WinTop() != kNoWin && !WindowIsEnabled(WindowFocus())) WinShow(kNoValue);
}

// A button or menu command of a screen window.
void ScreenCommand(WinHandle win, uintptr_t wparam) {
  // Only click notifications run an action, and a command that maps to action 0 runs none.
  if ((wparam >> 16) != kNotifyClicked) return;
  const uint16_t action = CommandAction(static_cast<uint16_t>(wparam & 0xFFFF));
  if (action == 0) return;
  // Set before dispatching because DispatchAction decides from _LASTKEY whether the focused
  // field's text is stored first.
  SysVarSet(kSysLastKey, kKeyCodeOther);
  IgnoreResult(DispatchAction(win, action));
}

// --- Services for the screen definitions ------------------------------------------

ErrCode LabelService(int16_t row, int16_t column, StrSlice text) {
  // Labels always go on the top window; a failed creation gives a control error.
  return LabelCreate(WinTop(), row, column, text) != kNoWin ? kOk : kErrWinControl;
}

ErrCode CaptionService(StrSlice text) {
  StackFrame frame;
  const WinHandle top = WinTop();
  if (top == kNoWin) return kErrWinControl;
  // The text goes through StatusLine before it becomes the caption.
  WinCaption(top, StatusLine(text));
  return kOk;
}

void MetricsService(int16_t columns, int16_t rows, int16_t left, int16_t top, int16_t extra,
                    int16_t spacing) {
  // Columns and rows given as 0 keep the current ones; with both 0 the size override is left
  // untouched. Columns 80 with rows 0 give 80 by the current rows.
  if (columns != 0 || rows != 0) {
    const WinMetrics m = WinMetricsCurrent();
    WinOverrideSizeSet(columns != 0 ? columns : m.cols, rows != 0 ? rows : m.rows);
  }
  // Margins, extra rows and spacing given as 0 keep the current ones.
  const WinMetrics m = WinMetricsCurrent();
  WinOverrideMetricsSet(left != 0 ? left : m.left, top != 0 ? top : m.top, extra != 0 ? extra : m.extra,
                        spacing != 0 ? spacing : m.spacing);
}

uint16_t ColumnsService() { return static_cast<uint16_t>(WinMetricsCurrent().cols); }
uint16_t LeftMarginService() { return static_cast<uint16_t>(WinMetricsCurrent().left); }

// out[0] receives the cell width, out[1] its height, in pixels.
void CellService(uint16_t out[2]) {
  const CellMetrics c = Cell();
  out[0] = static_cast<uint16_t>(c.width);
  out[1] = static_cast<uint16_t>(c.height);
}

void SelectInstance(uint16_t instance) { ScreenSelect(instance); }

bool InstanceRefusesHandlers() {
  const ScreenInstance* inst = ScreenInstCurrent();
  // True only when there is a current instance and it carries the no-handler flag.
  return inst != nullptr && (inst->flags & kInstNoHandler) != 0;
}

}  // namespace

void WinScreensConnect(bool connect) {
  // Passing false registers null for each service, taking every one of them back together.
  ServiceRegister<kSvcWinTop>(connect ? WinTop : nullptr);
  ServiceRegister<kSvcWinLabel>(connect ? LabelService : nullptr);
  ServiceRegister<kSvcWinCaption>(connect ? CaptionService : nullptr);
  ServiceRegister<kSvcWinMetrics>(connect ? MetricsService : nullptr);
  ServiceRegister<kSvcWinColumns>(connect ? ColumnsService : nullptr);
  ServiceRegister<kSvcWinLeftMargin>(connect ? LeftMarginService : nullptr);
  ServiceRegister<kSvcWinCell>(connect ? CellService : nullptr);
  ServiceRegister<kSvcWinMetricsReset>(connect ? WinMetricsDefaults : nullptr);
  ServiceRegister<kSvcScreenSelect>(connect ? SelectInstance : nullptr);
  ServiceRegister<kSvcHandlersLocked>(connect ? InstanceRefusesHandlers : nullptr);
  ServiceRegister<kSvcAttrSet>(connect ? ScreenAttrSet : nullptr);
}

// --- Metrics -------------------------------------------------------------------------

void WinManagerReset() {
  // Clears the metrics, then the window stack.
  WinMetricsReset();
  WinStackReset();
}

// Columns count from 1: with left margin 2 and cell width 9, column 1 gives 9 * 2 + 1 = 19.
int32_t ColumnX(int32_t col) { return Cell().width * (WinMetricsCurrent().left + col - 1) + 1; }
// With top margin 0, cell height 26 and spacing 0, row 3 gives Spaced(2 * 26) + 1 = 53.
int32_t RowY(int32_t row) { return Spaced((row + WinMetricsCurrent().top - 1) * Cell().height) + 1; }
int32_t CellsWidth(int32_t n) { return n * Cell().width; }
int32_t RowsHeight(int32_t n) { return Spaced(n * Cell().height); }

WinRect ContentSize(int32_t cols, int32_t rows) {
  const WinMetrics m = WinMetricsCurrent();
  const CellMetrics c = Cell();
  // One cell beyond the content each way: 26 columns with left margin 1 and cell width 9 give 9 *
  // 27 + 9 = 252.
  return WinRect{0, 0, c.width * (cols + m.left) + c.width,
                 Spaced(c.height * (rows + m.top + m.extra)) + c.height};
}

WinRect AvailableArea() {
  StackFrame frame;
  const int32_t w = StrToLong(OptValue(kOptScrWid));
  const int32_t h = StrToLong(OptValue(kOptScrHig));
  // Both configured values must be positive; a missing or zero one falls back to the platform's
  // work area.
  if (w > 0 && h > 0) return WinRect{0, 0, w, h};
  return WorkArea();
}

void WinWiden(WinHandle win, int32_t client_width) {
  const WinRect c = WindowClientRect(win);
  // Nothing changes when the client area is already wide enough.
  if (c.Width() >= client_width) return;
  const WinRect r = WindowRect(win);
  const WinRect area = AvailableArea();
  // The outer width grows by the client's shortfall, capped at the area's width: outer 300, client
  // 280, wanted 400 gives 420.
  const int32_t width = std::min(r.Width() + client_width - c.Width(), area.Width());
  // The left edge moves by half the growth (60 in that example), then is clamped so the window
  // stays inside the area, the left edge winning.
  const int32_t left = std::max(area.left, std::min(r.left - (width - r.Width()) / 2, area.right - width));
  WindowMove(win, left, r.top, width, r.Height());
}

// An area 1920 wide with cells 9 wide gives 213 - 1 = 212 columns; at least 1.
int32_t AreaColumns() { return std::max<int32_t>(AvailableArea().Width() / Cell().width - 1, 1); }

// --- Windows -----------------------------------------------------------------------------

WinHandle WinCreate(uint8_t kind, uint16_t flags, StrSlice caption, uint16_t id, uint16_t cols,
                    uint16_t rows, WinProc proc) {
  StackFrame frame;
  // Kinds outside 0..11 are noted as a data error and no window is made.
  if (kind >= kWinKinds) {
    ErrNote(1, 19, kErrData, 0);
    return kNoWin;
  }
  const CellMetrics cell = Cell();
  // Written back so later CellSize calls give the cell used here, the 9 by 26 fallback included.
  CellSizeSet(cell.width, cell.height);
  if (proc == nullptr) proc = KindProc(kind);
  const char16_t* cls = KindClass(kind, proc);
  if (cls == nullptr) return kNoWin;

  const WinMetrics m = WinMetricsCurrent();
  const WinRect content =
      ContentSize(cols == kNoValue ? m.cols : cols, rows == kNoValue ? m.rows : rows);
  int32_t width = content.right;
  int32_t height = content.bottom;
  const WinRect area = AvailableArea();
  // Content within one cell of the area both ways takes the whole area: with area 1920 by 1040 and
  // cell 9 by 26, widths 1911..1929 and heights 1014..1066 snap.
  if (width >= area.Width() - cell.width && width <= area.Width() + cell.width &&
      height >= area.Height() - cell.height && height <= area.Height() + cell.height) {
    width = area.Width();
    height = area.Height();
  } else {
    // Height is cut first, adding room for a vertical bar to the width; a width then too wide is
    // cut in turn, adding room for a horizontal bar, and the height is cut once more.
    if (height > area.Height()) {
      height = area.Height();
      width += kScrollBarRoom;
    }
    if (width > area.Width()) {
      width = area.Width();
      height += kScrollBarRoom;
      if (height > area.Height()) height = area.Height();
    }
  }

  const WinHandle top = WinTop();
  int32_t x, y;
  const WinHandle focus = WindowFocus();
  // Beside the focus only when the focus is a control: the window starts at the control's right
  // edge, top-aligned, and is at most _WMAXROW rows high when that is positive.
  if ((flags & kWinBesideFocus) && focus != kNoWin && !WindowData(focus)->TopLevel()) {
    const WinRect fr = WindowRect(focus);   // screen pixels
    x = fr.right;
    y = fr.top;
    const int16_t max_rows = SysVarGet(kSysWMaxRow);
    if (max_rows > 0) height = std::min(height, ContentSize(0, max_rows).bottom);
  } else if (top != kNoWin) {
    const WinRect tr = WindowRect(top);
    x = tr.left + kStackOffsetX;
    y = tr.top + kStackOffsetY;
  } else {
    // A first window is centred in the area.
    x = area.left + (area.Width() - width) / 2;
    y = area.top + (area.Height() - height) / 2;
    if (SysVarTest(kSysScrStat, kScrRunOption)) {
      x += kStackOffsetX;
      y += kStackOffsetY;
    }
  }
  // Inside the area, frame and all (the frame is part of the window).
  if (x + width > area.right) x = area.right - width;
  if (y + height > area.bottom) y = area.bottom - height;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;

  // Visible from the start: a window on top of the stack takes the keys, so
  // it must never be one nobody sees (WinShow still applies the show state).
  // Scroll bars where the content does not fit the window.
  uint32_t style = kWinStyle | kStyleVisible;
  // Half a cell of vertical and one cell of horizontal overflow are tolerated without a bar, which
  // covers the snapped and cut sizes above.
  if (content.right > width + cell.width) style |= kStyleHScroll;
  if (content.bottom > height + cell.height / 2) style |= kStyleVScroll;

  // The top window is the owner, making the new window modal over it.
  const WinHandle win = WindowCreate(kExStyleModalFrame, cls, StrWide(caption), style, x, y, width,
                                     height, top, id);
  if (win == kNoWin) return kNoWin;
  // The window below is disabled only once the new one exists.
  if (top != kNoWin) WindowEnable(top, false);
  if (WinPush(win, kNoValue) != kNoWin) {
    // Kind 11 starts maximized, the others normal; WinShow applies the state later.
    WinSlotOf(win)->show = kind == kWinKindMaximized ? kShowStateMaximized : kShowStateNormal;
  }
  const WinRect client = WindowClientRect(win);
  // Ranges are measured against the client area after creation, frame and bars excluded: range max
  // is content size minus client size.
  if (style & kStyleHScroll) ScrollRangeSet(win, kBarHorz, 0, content.right - client.right);
  if (style & kStyleVScroll) ScrollRangeSet(win, kBarVert, 0, content.bottom - client.bottom);
  IgnoreResult(WindowFontSet(win, kFontCurrent));
  return win;
}

void WinShow(uint16_t type) {
  const WinHandle top = WinTop();
  WinSlot* slot = WinSlotOf(top);
  if (slot == nullptr) return;
  // 2 shows the window normally at once without touching its stored state.
  if (type == 2) {
    WindowShow(top, kShowNormal);
    return;
  }
  if (type != kNoValue) {
    // Other values only store the state (1 as normal) and show nothing.
    slot->show = type == 1 ? kShowStateNormal : type;
    return;
  }
  WindowShow(top, slot->show == kShowStateMaximized ? kShowMaximized : kShowNormal);
  WindowInvalidate(top);
  // The focus moves only when it lies outside the top window, to the saved control if it still
  // exists.
  if (WindowTopLevel(WindowFocus()) != top) {
    WindowFocusSet(WindowExists(slot->focus_child) ? slot->focus_child : top);
  }
}

void WinClose(WinHandle win) {
  // Popping happens when the destroy message reaches CommonMessage.
  if (win != kNoWin) WindowDestroy(win);
}

ErrCode RunLoop(WinHandle win) {
  // The top window is shown and focused before any message is taken.
  WinShow(kNoValue);
  ErrCode result = kOk;
  bool quit = false;
  while (!quit) {
    WinMsg msg;
    bool any = false;
    // Before each look at the queue (which may wait for input): a window a
    // handler opened and left without the focus gets it.
    for (FocusTopIfLost(); MsgPeek(&msg, true); FocusTopIfLost()) {
      any = true;
      if (msg.id == kMsgQuit) {
        quit = true;
        result = static_cast<ErrCode>(msg.wparam);
        // An outer loop ends as well.
        if (win != kNoWin) MsgQuit(static_cast<int>(msg.wparam));
        break;
      }
      MsgTranslate(msg);
      MsgDispatch(msg);
      // A nested loop stops as soon as its window is closed or covered.
      if (win != kNoWin && WinTop() != win) break;
    }
    if (WinCount() == 0 || (win != kNoWin && WinTop() != win)) break;
    // Without an input source, a pass that found no message ends the loop.
    if (!any && !InputSourceActive()) break;
  }
  // What is still waiting goes to its windows; a quit stays for the caller.
  WinMsg msg;
  // Only the messages pending now are drained, so messages posted while dispatching them are left
  // in the queue.
  size_t left = MsgPending();
  while (left-- > 0 && MsgPeek(&msg, true)) {
    if (msg.id == kMsgQuit) {
      // A nested loop reposts the quit for its caller; at top level it is dropped.
      if (win != kNoWin) MsgPost(kNoWin, kMsgQuit, msg.wparam, 0);
      continue;
    }
    MsgTranslate(msg);
    MsgDispatch(msg);
  }
  return result;
}

void WinCaption(WinHandle win, StrSlice text) {
  StackFrame frame;
  WindowSetText(win, StrWide(text));
}

bool ControlText(uint16_t id, StrSlice text) {
  StackFrame frame;
  // Only controls of the top window are reached.
  const WinHandle control = WindowChild(WinTop(), id);
  if (control == kNoWin) return false;
  return WindowSetText(control, StrWide(text));
}

WinHandle LabelBefore(WinHandle win, int16_t row, int16_t col) {
  // Scans leftwards from col - 1 down to column 1 by label identifier: col 10 checks 9, 8, ... 1.
  for (int16_t c = static_cast<int16_t>(col - 1); c >= 1; --c) {
    const WinHandle label = WindowChild(win, LabelId(row, c));
    if (label != kNoWin) return label;
  }
  return kNoWin;
}

WinHandle LabelCreate(WinHandle win, int16_t row, int16_t col, StrSlice text) {
  StackFrame frame;
  const uint16_t id = LabelId(row, col);
  const WinHandle old = WindowChild(win, id);
  // A label already in that cell is destroyed first, so a cell holds one label.
  if (old != kNoWin) WindowDestroy(old);
  const WinHandle label =
      WindowCreate(0, kClassStatic, StrWide(text), kStyleChild | kStyleVisible | kStaticRight,
                   ColumnX(col), RowY(row), CellsWidth(text.len), RowsHeight(1), win, id);
  if (label != kNoWin) IgnoreResult(WindowFontSet(label, kFontCurrent));
  return label;
}

void PaintCentred(WinHandle win, StrSlice text) {
  StackFrame frame;
  const WinRect client = WindowClientRect(win);
  PaintCtx ctx = PaintBegin(win);
  PaintFill(ctx, client, kBrushGrey);
  const int32_t lines = ListCount(text, '\r');
  // A client 300 high with 3 lines of 26 gives a box starting at (300 - 78) / 2 = 111; text taller
  // than the client starts at 0.
  const int32_t top = (client.Height() - lines * Cell().height) / 2;
  const WinRect box{client.left, top > 0 ? top : 0, client.right, client.bottom};
  PaintText(ctx, StrWide(text), box, kDrawCenter);
  PaintEnd(ctx);
}

intptr_t MainWindowProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  intptr_t result;
  if (CommonMessage(win, msg, wparam, &result)) return result;
  if (msg == kMsgClose) {
    // A close-main result of 0 keeps the window; any other result falls to the default procedure.
    if (DispatchAction(win, kWinActCloseMain) == 0) return 0;
  } else if (msg == kMsgCommand) {
    if ((wparam >> 16) == kNotifyClicked) {
      SysVarSet(kSysLastKey, kKeyCodeOther);
      IgnoreResult(DispatchAction(win, MainCommandAction(static_cast<uint16_t>(wparam & 0xFFFF))));
    }
    return 0;
  }
  return WindowDefProc(win, msg, wparam, lparam);
}

intptr_t ScreenWindowProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  intptr_t result;
  if (CommonMessage(win, msg, wparam, &result)) return result;
  if (msg == kMsgClose) {
    // Close requests never reach the default procedure: the closing action decides, and its
    // result's close bit makes DispatchAction close the top window.
    IgnoreResult(DispatchAction(win, kWinActClosing));
    return 0;
  }
  if (msg == kMsgCommand) {
    ScreenCommand(win, wparam);
    return 0;
  }
  return WindowDefProc(win, msg, wparam, lparam);
}

intptr_t DialogWindowProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  // A command with notification code 2 is turned into a click of the OK button, so it runs the OK
  // button's action.
  if (msg == kMsgCommand && (wparam >> 16) == 2) {
    wparam = CommandParam(kIdOkButton, kNotifyClicked);
  } else if (msg == kMsgCommand && (wparam >> 16) == 9) {
    SysVarSet(kSysLastKey, kKeyCodeOther);
    // Notification code 9 runs the dialog-notify action directly, with _LASTKEY set as for any
    // command.
    return DispatchAction(win, kWinActDialogNotify);
  }
  return ScreenWindowProc(win, msg, wparam, lparam);
}

// --- Actions ---------------------------------------------------------------------------

WinHandle WinOfControl(WinHandle win) {
  const WinHandle top = WindowTopLevel(win);
  // A window not on the stack, or a control of one, gives kNoWin.
  return WinSlotOf(top) != nullptr ? top : kNoWin;
}

ErrCode ScreenActionSet(WinActionFn action, WinAfterActionFn after, intptr_t data, WinConfirmFn confirm) {
  WinSlot* slot = WinSlotOf(WinTop());
  if (slot == nullptr) return kErrScreenStruct;
  const auto locked = ServiceFind<kSvcHandlersLocked>();
  // A locked instance answers 0 while leaving the handlers as they were.
  if (locked != nullptr && locked()) return kOk;
  slot->action = action;
  slot->after = after;
  slot->data = data;
  slot->confirm = confirm;
  return kOk;
}

ErrCode ScreenActionWinDefault(uint16_t action) {
  // ActionOf drops the parameter byte, so both cases match whatever parameter comes with them.
  switch (ActionOf(action)) {
    case kWinActCloseTop:
      WinClose(WinTop());
      return kOk;
    case kWinActFirstFocus:
      // Moving to the first field needs the connected service; without it the action still
      // succeeds.
      if (const auto first = ServiceFind<kSvcFirstField>()) first();
      return kOk;
    default:
      return kErrData;
  }
}

ErrCode DispatchAction(WinHandle win, uint16_t action) {
  const WinData* w = WindowData(win);
  // A field is a child control with an identifier from kFieldIdFirst up; its field number is that
  // identifier minus kFieldIdBase.
  const bool field = w != nullptr && !w->TopLevel() && w->id >= kFieldIdFirst;
  const int16_t last_key = SysVarGet(kSysLastKey);
  ErrCode rc;
  // A field's focus is checked by the field-focus service and answered on its top-level window,
  // with alarm when it gives bad data; that window is not a field, so the call does not recur
  // again.
  if (action == kWinActWinFocused && field) {
    const auto focus = ServiceFind<kSvcFieldFocus>();
    rc = focus != nullptr ? focus(w->id - kFieldIdBase) : kOk;
    if (rc == kErrBadData) {
      return DispatchAction(WindowTopLevel(win), kWinActAlarm);
    }
    return DispatchAction(WindowTopLevel(win), kWinActFieldFocused);
  }
  const auto store = ServiceFind<kSvcFieldStore>();
  if (action == kWinActFocusLost) {
    // Leaving a field stores its text, except after the storing keys, whose action stores it.
    if (field && !StoringKey(last_key) && store != nullptr) store(w->id - kFieldIdBase, win);
    return kOk;
  }
  // Before any other action following a storing key, the focused field's text is stored so the
  // action sees it.
  if (StoringKey(last_key) && store != nullptr) {
    const WinData* f = WindowData(WindowFocus());
    if (f != nullptr && !f->TopLevel() && f->id >= kFieldIdFirst) store(f->id - kFieldIdBase, f->self);
  }
  const WinSlot* slot = WinSlotOf(WinOfControl(win));
  if (slot != nullptr && slot->action != nullptr) {
    // The handler installed on the control's top-level window runs with the data given when it was
    // installed.
    rc = slot->action(action, slot->data);
  } else {
    // Without a handler: the window default, then the connected default action for what the window
    // default refuses.
    rc = ScreenActionWinDefault(action);
    if (rc == kErrData) {
      if (const auto default_action = ServiceFind<kSvcDefaultAction>()) {
        rc = default_action(action);
      } else if (action == kWinActWinFocused) {
        rc = kOk;   // nothing to do for a window without a screen
      }
    }
  }
  // A result with the close bit closes the top window and has bits 4, 8 and 16 cleared: 24 becomes
  // 0.
  if (!IsError(rc) && (rc & kActResultCloseBit) != 0) {
    WinClose(WinTop());
    rc = static_cast<uint16_t>(rc & ~kActResultWindowBits);
  }
  // Results above kErrIncidents are shown in an error box and still returned.
  if (rc > kErrIncidents) ErrBox(rc);
  return rc;
}

}  // namespace gestor
