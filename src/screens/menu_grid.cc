// The menu grid (see the header).
#include "screens/menu_grid.h"

#include <algorithm>

#include "expr/variables.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "screens/key_map.h"
#include "screens/window_manager.h"
#include "base/folders.h"
#include "screens/fonts.h"

namespace gestor {

namespace {

constexpr uint32_t kGridButton = kStyleChild | kStyleVisible | kStyleTabStop;
constexpr int32_t kDefaultWidth = 200;
constexpr int32_t kDefaultHeight = 50;
constexpr int kShrinkLimit = 200;
constexpr uint16_t kSysCompatPictures = 32;

// The procedure every grid button had before ours; the same for all of them
// (the button class's).
WinProc g_button_proc = nullptr;

int32_t Shrink(int32_t v) { return (v * 9 + 5) / 10; }

// The grid button beside `button`, `step` places on, wrapping round.
WinHandle GridNeighbour(WinHandle button, int step) {
  // MenuGrid packs the first identifier of the grid into the low 16 bits of each button's user
  // data and the item count above it, so a button finds its siblings without asking the parent.
  const intptr_t range = WindowUserData(button);
  const auto first = static_cast<uint16_t>(range & 0xFFFF);
  const auto count = static_cast<int32_t>(range >> 16);
  if (count == 0) return kNoWin;
  const int32_t at = WindowId(button) - first;
  // The double modulo keeps the index in 0..count-1 for negative steps as well. With count 4, the
  // button at 0 and step -1 give (-1 % 4 + 4) % 4 = 3, so focus wraps to the last button.
  const int32_t next = ((at + step) % count + count) % count;
  return WindowChild(WindowParent(button), static_cast<uint16_t>(first + next));
}

// Replaces the button procedure of every grid button. Arrow keys and Tab move focus inside the
// grid, Escape closes the parent and F1 runs the key map's help action; every other message, Enter
// and Space included, goes on to the procedure the button had before.
intptr_t GridButtonProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (msg == kMsgSetFocus) {
    // The parent's slot remembers the focused button so that focus can be given back to it later.
    if (WinSlot* slot = WinSlotOf(WindowParent(win))) slot->focus_child = win;
  } else if (msg == kMsgKeyDown) {
    int step = 0;
    switch (wparam) {
      case kKeyUp:
      case kKeyLeft: step = -1; break;
      case kKeyDown:
      case kKeyRight: step = 1; break;
      // Shift+Tab walks backwards, plain Tab forwards.
      case kKeyTab: step = KeyDown(kKeyShift) ? -1 : 1; break;
      case kKeyEscape:
        MsgSend(WindowParent(win), kMsgClose, 0, 0);
        return 0;
      case kKeyF1:
        // Help, as the key map gives it.
        SysVarSet(kSysLastKey, kKeyCodeF1);
        IgnoreResult(DispatchAction(WindowParent(win), KeyAction(SysVarGet(kSysKeyMap), kKeyCodeF1)));
        return 0;
      default: break;
    }
    // A movement key is consumed even when no neighbour is found, so the button's own procedure
    // never sees it.
    if (step != 0) {
      const WinHandle next = GridNeighbour(win, step);
      if (next != kNoWin) WindowFocusSet(next);
      return 0;
    }
  }
  return WindowProcCall(g_button_proc, win, msg, wparam, lparam);
}

// The caption of an item: its text, or with picture captions on, the path
// of the first file of folder 3 named like it.
StrSlice ItemCaption(StrSlice text) {
  StackFrame frame;
  text = StrUnquote(text);
  // With picture captions on, the caption becomes the full path of the first file in the data
  // folder matching "<text>.*". Without a match the plain text is kept.
  if (SysVarTest(kSysSysCompat, kSysCompatPictures)) {
    StrSlice names;
    StrSlice pattern = PathJoin(FolderGet(kFolderData), StrConcat(text, ".*"));
    if (FilesMatch(pattern, &names) == kOk && names.len != 0) {
      return frame.Return(PathJoin(FolderGet(kFolderData), ListItem(names, '\0', 1)));
    }
  }
  // Returned as a copy through the frame so the result outlives the temporaries the frame
  // releases.
  return frame.Return(StrCopy(text));
}

}  // namespace

GridItem GridItemParse(StrSlice item) {
  GridItem g;
  g.text = item;
  // A text holding a comma is a whole list, not one item, so it is returned unparsed. Only a
  // second '/' element starting with '#' gives a value: "Stock/x" stays the text "Stock/x" with
  // value -1.
  if (StrFindChar(item, 0, ',', false) != kNotFound) return g;
  StrSlice second = ListItem(item, '/', 2);
  if (second.len == 0 || second[0] != '#') return g;
  g.text = ListItem(item, '/', 1);
  g.value = StrToInt(StrSub(second, 1));
  return g;
}

uint16_t GridLongest(StrSlice items) {
  uint16_t longest = 0;
  ListWalker walk(items, ',');
  // ListCount is not asked about an empty list; an empty list counts as zero items.
  for (uint16_t i = items.len == 0 ? 0 : ListCount(items, ','); i > 0; i--) {
    longest = std::max(longest, GridItemParse(walk.Next()).text.len);
  }
  return longest;
}

GridLayout GridLayoutOf(WinHandle win, uint16_t count, uint16_t longest, uint8_t options,
                        uint16_t cols, uint16_t width, uint16_t height) {
  if (options == 255) options = kGridFitRows | kGridFitCols;
  const WinMetrics m = WinMetricsCurrent();
  const WinRect client = WindowClientRect(win);
  const int32_t left = CellsWidth(m.left);
  const int32_t top = RowsHeight(m.top);
  // The usable area is the client size minus the left margin, and minus the top margin and extra
  // rows; it never goes below 0.
  const int32_t a = std::max(0, client.Width() - left);
  const int32_t b = std::max(0, client.Height() - top - RowsHeight(m.extra));
  GridLayout g;
  int32_t w = width != kGridComputed ? width : CellsWidth(longest + 5);
  int32_t h = height != kGridComputed ? height : RowsHeight(2);
  if (w <= 0) w = kDefaultWidth;
  if (h <= 0) h = kDefaultHeight;
  // Columns 0 or kGridComputed mean the layout chooses them; the one-row option fixes them at the
  // item count instead.
  bool given_cols = cols != kGridComputed && cols != 0;
  if (!given_cols && (options & kGridOneRow)) {
    cols = count;
    given_cols = count != 0;
  }
  // Fixed columns fix the rows as well, since rows then follow from the count.
  const bool given_rows = given_cols;
  int32_t c = given_cols ? cols : 0;
  int32_t r = 0;
  if (given_cols) {
    // Columns that don't fit shrink the width to the area less a sixteenth. With a=800, c=5,
    // w=200, 1000 > 800 gives w=(800-50)/5=150; 12 items then give r=3.
    if (a < c * w) w = (a - a / 16) / c;
    r = (count + c - 1) / c;
    if (r > 0 && b < r * h) h = (b - b / 64) / r;
  }
  auto recompute = [&] {
    // Rows fit a button plus a quarter of its height as spacing: b=400, h=50 gives r=400/62=6.
    if (!given_rows) r = b / std::max(1, h + h / 4);
    if (!given_cols) {
      c = std::max(1, a / std::max(1, w + w / 4));
      // A single column is widened to at least three quarters of the area.
      if (c == 1) w = std::max(w, a - a / 4);
    }
  };
  recompute();
  // Shrinks the buttons by tenths, at most kShrinkLimit times, while the grid holds fewer cells
  // than items. Fixed columns stop at once, and a grid with no room for a row or column is left as
  // it is.
  for (int i = 0; i < kShrinkLimit && c * r != 0 && c * r < count; i++) {
    if (!given_cols) w = Shrink(w);
    else if (given_rows) break;
    if (!given_rows) h = Shrink(h);
    recompute();
  }
  if (!given_rows && (options & kGridFitRows)) {
    while (r > 1 && c * (r - 1) >= count) r--;
  }
  if (!given_cols && (options & kGridFitCols)) {
    while (c > 1 && r * (c - 1) >= count) c--;
  }
  // The shrinking above serves the rows; on a screen of character cells a
  // button keeps room for its longest caption and brackets while its share
  // of the area allows.
  if (width == kGridComputed && c > 0) w = std::max(w, std::min(CellsWidth(longest + 2), a / c));
  g.cols = c;
  g.rows = r;
  g.width = w;
  g.height = h;
  // When fitting, the leftover space is spread as one gap per column, else the gap is 6 pixels.
  // With a=800, w=150, c=4 the gap is (800-600)/4=50; half of it goes before the first button.
  g.gap_x = (options & kGridFitCols) && c > 0 ? (a - std::min(a, w * c)) / c : 6;
  g.gap_y = (options & kGridFitRows) && r > 0 ? (b - std::min(b, h * r)) / r : 6;
  g.x0 = g.gap_x / 2 + ((options & kGridNoMargins) ? 0 : left);
  g.y0 = g.gap_y / 2 + ((options & kGridNoMargins) ? 0 : top);
  return g;
}

uint16_t MenuGrid(WinHandle win, StrSlice items, uint16_t first_id, uint8_t options, uint16_t cols,
                  uint16_t width, uint16_t height) {
  StackFrame frame;
  // A leading "/#v" element is no item: every item takes it unless it has
  // a value of its own.
  StrSlice shared;
  StrSlice head = ListItem(items, ',', 1);
  // "/#3" counts as the shared value: its second '/' element "#3" parses to value 3, while its
  // empty text makes it no item.
  if (head.len > 1 && head[0] == '/' && GridItemParse(head).value >= 0) {
    shared = head;
    items = ListRest(items, ',');
  }
  const uint16_t count = items.len == 0 ? 0 : ListCount(items, ',');
  const uint16_t longest = GridLongest(items);
  const GridLayout g = GridLayoutOf(win, count, longest, options, cols, width, height);
  // No columns means no room: no buttons are made.
  if (g.cols == 0) return 0;
  uint16_t made = 0;
  ListWalker walk(items, ',');
  for (uint16_t i = 1; i <= count; i++) {
    // Each item's temporaries are released at the end of its iteration.
    StackFrame item_frame;
    StrSlice raw = walk.Next();
    GridItem item = GridItemParse(raw);
    if (item.value < 0 && shared.len != 0) item.value = GridItemParse(shared).value;
    const auto id = static_cast<uint16_t>(first_id + i - 1);
    uint32_t style = kGridButton;
    StrSlice caption = ItemCaption(item.text);
    // The attribute service is optional; when it accepts the identifier, the button is owner-drawn
    // and keeps the plain text, not the picture path, as caption.
    const auto attr_set = ServiceFind<kSvcAttrSet>();
    if (item.value >= 0 && attr_set != nullptr && attr_set(id, static_cast<uint16_t>(item.value))) {
      style |= kButtonOwnerDraw;
      caption = item.text;
    }
    // Items fill the grid row by row: item 6 in 4 columns lands at column 1, row 1.
    const int32_t col = (i - 1) % g.cols;
    const int32_t row = (i - 1) / g.cols;
    const WinHandle button =
        WindowCreate(0, kClassButton, StrWide(caption), style, g.x0 + col * (g.width + g.gap_x),
                     g.y0 + row * (g.height + g.gap_y), g.width, g.height, win, id);
    // A failed button still uses up its identifier, so later items keep first_id + i - 1; made
    // counts only buttons created.
    if (button == kNoWin) continue;
    made++;
    IgnoreResult(::gestor::WindowFontSet(button, kFontCurrent));
    WindowUserDataSet(button, static_cast<intptr_t>(first_id) | (static_cast<intptr_t>(count) << 16));
    WinProc old = WindowProcSet(button, GridButtonProc);
    // The procedure is kept only when it is not ours, so a button subclassed twice doesn't store
    // GridButtonProc as its original.
    if (old != GridButtonProc) g_button_proc = old;
  }
  return made;
}

}  // namespace gestor
