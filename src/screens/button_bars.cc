// The button bars (see the header).
#include "screens/button_bars.h"

#include <algorithm>

#include "runtime/dyn_strings.h"
#include "runtime/env_slots.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "screens/field_controls.h"
#include "screens/key_map.h"
#include "screens/window_manager.h"
#include "screens/fonts.h"

namespace gestor {

namespace {

// Each kind lists its eight actions in button order; a button number i, in an `allowed` list or in
// ButtonMask, picks item i of this list and of the captions.
constexpr char kKind1[] = "NEW,TOP,PRV,NXT,BOT,FND,SVE,DEL";
constexpr char kKind2[] = "NEW,FND,SVE,INS,DEL,IMP,DDE,PRN";
constexpr char kKind4[] = "NEW,NLS,BLS,SVE,INS,DEL,IMP,MDE";
// One sign per kind-1 action in the same order: "/ / /" for NEW, "<<" for TOP and so on, up to "X"
// for DEL.
constexpr char kShortSigns[] = "/ / /,<<,<,>,>>,?,[x],X";
constexpr int16_t kShortScreen = 30;
constexpr int32_t kIndexWidth = 60;
constexpr int16_t kBox1Cells = 7;
constexpr int32_t kCaptionFrameCells = 2;   // a button's brackets
constexpr int32_t kSlotGap = 2;             // pixels a button is narrower than its slot
constexpr int32_t kBarTop = 2;              // pixels between the client area's top and the bar

// Entry i - 1 belongs to button i, and bit (1 << state) disables that button in that state:
// kMasks1 disables FND in state 2 only (0x0004) and SVE in states 2 and 4 to 11 (0x0FF4). A zero
// entry leaves the button alone.
constexpr uint16_t kMasks1[8] = {0, 0, 0, 0, 0, 0x0004, 0x0FF4, 0};
constexpr uint16_t kMasks2[8] = {0, 0x0038, 0x0007, 0x002F, 0x002F, 0x002F, 0x0007, 0};
constexpr uint16_t kMasks4[8] = {0, 0x002F, 0x002F, 0x00FF, 0x002F, 0x002F, 0x0007, 0};

WinHandle Button(WinHandle win, StrSlice caption, uint16_t id, int32_t x, int32_t y, int32_t w,
                 int32_t h, uint32_t style) {
  StackFrame frame;
  // When creation fails the result is kNoWin and no font is set.
  WinHandle b = WindowCreate(0, kClassButton, StrWide(caption), style, x, y, w, h, win, id);
  if (b != kNoWin) IgnoreResult(WindowFontSet(b, kFontCurrent));
  return b;
}

// The toolbar identifier of a record action; NEXT, PREVIOUS and BOTTOM
// stand for NXT, PRV and BOT.
uint16_t ActionId(StrSlice name) {
  // An alias becomes the name at the same position, so NEXT (item 1) becomes NXT; a name absent
  // from kRecordActions gives 0, which Toolbar skips.
  const uint16_t alias = ListPos("NEXT,PREVIOUS,BOTTOM", name, ',');
  if (alias != 0) name = ListItem("NXT,PRV,BOT", ',', alias);
  const uint16_t pos = ListPos(kRecordActions, name, ',');
  return pos == 0 ? 0 : static_cast<uint16_t>(kIdToolbarBase + pos);
}

// Whether a toolbar shows the short signs: kind 1 on a screen of 30
// columns or fewer, without captions of the application's own.
bool ShortSigns(uint8_t kind) {
  return kind == 1 && DynGet(kDynEnv, kEnvButLabels).len == 0 && WinMetricsCurrent().cols <= kShortScreen;
}

}  // namespace

WinHandle OkButton(WinHandle win) {
  // An existing Ok button is returned as it is, so repeated calls make only one.
  const WinHandle old = WindowChild(win, kIdOkButton);
  if (old != kNoWin) return old;
  const WinRect c = WindowClientRect(win);
  const int32_t w = CellsWidth(6), h = RowsHeight(1);
  // The button is six cells wide and one row high, flush with the client area's bottom and 2
  // pixels in from its right edge.
  WinHandle b = Button(win, "Ok", kIdOkButton, c.right - w - 2, c.bottom - h, w, h, kBarButtonStyle);
  if (b != kNoWin) ControlProcReplace(b, OkControlProc);
  return b;
}

StrSlice ToolbarActions(uint8_t kind) {
  switch (kind) {
    case 1: return kKind1;
    case 2: return kKind2;
    case 4: return kKind4;
    default: return StrSlice();
  }
}

StrSlice ToolbarCaptions(uint8_t kind) {
  StrSlice own = DynGet(kDynEnv, kEnvButLabels);
  if (own.len != 0) return own;
  switch (kind) {
    case 1: return ShortSigns(kind) ? StrSlice(kShortSigns) : Msg("0028");
    case 2: return Msg("0029");
    case 4: return Msg("0030");
    default: return StrSlice();
  }
}

uint16_t Toolbar(uint8_t kind, StrSlice allowed) {
  StackFrame frame;
  const WinHandle win = WinTop();
  StrSlice actions = ToolbarActions(kind);
  if (win == kNoWin || actions.len == 0) return 0;
  StrSlice captions = ToolbarCaptions(kind);
  // Allowed numbers are 1-based positions in the kind's action list, so "1,6" on kind 1 means NEW
  // and FND.
  const uint16_t n = allowed.len != 0 ? ListCount(allowed, ',') : ListCount(actions, ',');
  // Every caption shows whole with its brackets: a window too narrow for
  // the row is widened, within the screen. A narrow screen keeps its width:
  // the short signs are made for it.
  if (!ShortSigns(kind)) {
    uint16_t longest = 0;
    for (uint16_t k = 0; k < n; k++) {
      const auto i = static_cast<uint16_t>(allowed.len != 0 ? ListItemInt(allowed, ',', k + 1) : k + 1);
      longest = std::max(longest, StrTrimBlanks(ListItem(captions, ',', i)).len);
    }
    // For example, 8 buttons whose longest caption is 3 cells need 8 * (CellsWidth(5) + 2) pixels.
    WinWiden(win, n * (CellsWidth(longest + kCaptionFrameCells) + kSlotGap));
  }
  const int32_t width = WindowClientRect(win).Width();
  // The slots share the client width evenly and the remainder becomes equal margins: width 803
  // with 8 buttons gives slots of 100 and a start of 1.
  const int32_t slot = width / n;
  const int32_t start = (width - slot * n) / 2;
  uint16_t made = 0;
  for (uint16_t k = 0; k < n; k++) {
    const auto i = static_cast<uint16_t>(allowed.len != 0 ? ListItemInt(allowed, ',', k + 1) : k + 1);
    const uint16_t id = ActionId(ListItem(actions, ',', i));
    // An action without an identifier takes no slot. Only buttons actually created advance `made`,
    // so the buttons stay in consecutive slots.
    if (id == 0) continue;
    // Each button is centred in its slot, one pixel (kSlotGap / 2) in from each side.
    const WinHandle b = Button(win, ListItem(captions, ',', i), id, start + made * slot + kSlotGap / 2,
                               kBarTop, slot - kSlotGap, RowsHeight(1), kBarButtonStyle);
    if (b != kNoWin) {
      ControlProcReplace(b, BarButtonProc);
      made++;
    }
  }
  return made;
}

void StatusBar(uint8_t flags) {
  const WinHandle win = WinTop();
  if (win == kNoWin) return;
  const WinRect c = WindowClientRect(win);
  const int32_t h = RowsHeight(1);
  const int32_t y = c.bottom - h;
  int32_t x = 0;
  // The controls are laid left to right along the bottom row of the client area; box 2 takes
  // whatever width the index button and box 1 leave.
  if (flags & kStatusIndex) {
    Button(win, "", kIdIndexButton, x, y, kIndexWidth, h, kBarButtonStyle);
    x += kIndexWidth;
  }
  // Both status boxes are disabled read-only edit controls, so the user cannot type into them.
  const uint32_t box = kStyleChild | kStyleVisible | kStyleDisabled | kEditReadOnly;
  if (flags & kStatusBox1) {
    WindowCreate(kExStyleClientEdge, kClassEdit, u"", box, x, y, CellsWidth(kBox1Cells), h, win,
                 kIdStatusBox1);
    x += CellsWidth(kBox1Cells);
  }
  if (flags & kStatusBox2) {
    WindowCreate(kExStyleClientEdge, kClassEdit, u"", box, x, y, c.right - x, h, win, kIdStatusBox2);
  }
}

uint16_t ButtonMask(uint8_t kind, uint16_t i, const ToolbarFacts& facts) {
  // Only buttons 1 to 8 have masks; any other number gives 0 and the button is left as it is.
  if (i == 0 || i > 8) return 0;
  switch (kind) {
    case 1: return kMasks1[i - 1];
    case 4: return kMasks4[i - 1];
    case 2: {
      uint16_t m = kMasks2[i - 1];
      StrSlice name = ListItem(kKind2, ',', i);
      // A kind-2 button whose facility is missing gets 0x00FF, which disables it in states 0 to 7
      // whatever its table mask.
      if ((StrEq(name, "FND") && facts.no_fastfind) || (StrEq(name, "IMP") && facts.no_import) ||
          (StrEq(name, "PRN") && facts.no_doc) ||
          ((StrEq(name, "SVE") || StrEq(name, "DDE")) && facts.no_record)) {
        m = 0x00FF;
      }
      return m;
    }
    default: return 0;
  }
}

void ButtonsEnable(uint8_t state, uint8_t kind, const ToolbarFacts& facts) {
  StrSlice actions = ToolbarActions(kind);
  const WinHandle win = WinTop();
  if (actions.len == 0 || win == kNoWin) return;
  // A button left out by `allowed` was never made, so it is found as kNoWin and skipped.
  for (uint16_t i = 1; i <= 8; i++) {
    const uint16_t mask = ButtonMask(kind, i, facts);
    if (mask == 0) continue;
    const WinHandle b = WindowChild(win, ActionId(ListItem(actions, ',', i)));
    // A button is enabled exactly when its mask has no bit for the state: mask 0x002F holds bits 0
    // to 3 and 5, so it enables the button in state 4.
    if (b != kNoWin) WindowEnable(b, (mask & (1u << state)) == 0);
  }
}

}  // namespace gestor
