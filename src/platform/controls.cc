// Control procedures: what typing, keys and clicks do to edits and buttons.
#include "platform/controls.h"

#include <algorithm>
#include <cassert>

#include "platform/render.h"

namespace gestor {

namespace {

// Sends kMsgCommand to the parent, or to the owner when the control has no parent. The control's
// id and the notification code are packed into one parameter, and lparam carries the control's
// handle so the receiver knows which control spoke. An unknown handle sends nothing.
void Notify(WinHandle win, uint16_t code) {
  WinData* w = WindowData(win);
  if (w == nullptr) return;
  WinHandle to = w->parent != kNoWin ? w->parent : w->owner;
  MsgSend(to, kMsgCommand, CommandParam(w->id, code), static_cast<intptr_t>(win));
}

// --- Edit --------------------------------------------------------------------------

uint16_t SelLo(const WinData& w) { return w.caret < w.anchor ? w.caret : w.anchor; }
// The selection is the span between caret and anchor in either order, and it is empty when they
// are equal. For example, caret 2 and anchor 5 give lo 2 and hi 5; Shift+Left then moves only the
// caret.
uint16_t SelHi(const WinData& w) { return w.caret < w.anchor ? w.anchor : w.caret; }

// Checked by asserts only: unused in a release build.
[[maybe_unused]] bool EditInvariant(const WinData& w) {
  // Each position may also equal the text's size, which stands for the place after the last
  // character.
  return w.caret <= w.text.size() && w.anchor <= w.text.size() && w.firstShown <= w.text.size();
}

// Keeps the caret inside the shown cells; a text that fits is shown whole
// (the caret after its last character then stays on the last cell).
void EditScroll(WinData* w) {
  int32_t cells = ControlCells(w->self);
  // With fewer than one cell, the formula below would put firstShown past the caret; one cell
  // keeps the caret on it.
  if (cells < 1) cells = 1;
  if (static_cast<int32_t>(w->text.size()) <= cells) {
    w->firstShown = 0;
  } else if (w->caret < w->firstShown) {
    w->firstShown = w->caret;
  } else if (w->caret >= w->firstShown + cells) {
    // For example, with 10 cells, a 25-character text, caret 15 and firstShown 0, firstShown
    // becomes 15-10+1 = 6, so characters 6..15 are shown and the caret is on the last cell.
    w->firstShown = static_cast<uint16_t>(w->caret - cells + 1);
  }
  if (w->firstShown > w->text.size()) w->firstShown = static_cast<uint16_t>(w->text.size());
  // The screen is marked for redraw even when firstShown is unchanged, because the caret or the
  // selection may have moved.
  ScreenDirtySet(true);
  assert(EditInvariant(*w));
}

// Replaces the selection by `ins`; false when the limit or read-only style
// refuses it.
bool EditReplace(WinData* w, const std::u16string& ins, bool byUser) {
  // Only user edits are refused on a read-only edit; kEditReplaceSel passes false and still
  // writes.
  if (byUser && (w->style & kEditReadOnly)) return false;
  uint16_t lo = SelLo(*w), hi = SelHi(*w);
  // The limit is checked against the length after the replacement. For example, a 10-character
  // text with 3 selected and 1 inserted gives 8, so typing over a selection can pass even at the
  // limit.
  size_t newLen = w->text.size() - (hi - lo) + ins.size();
  if (newLen > w->limit) return false;
  w->text.replace(lo, hi - lo, ins);
  // The selection collapses to a caret just after the inserted text.
  w->caret = w->anchor = static_cast<uint16_t>(lo + ins.size());
  EditScroll(w);
  return true;
}

void EditMove(WinData* w, size_t pos) {
  // A position past the end is clamped to the end, so Right at the end leaves the caret there.
  w->caret = static_cast<uint16_t>(pos > w->text.size() ? w->text.size() : pos);
  // While Shift is held, the anchor stays and the selection grows from it; otherwise the selection
  // collapses.
  if (!KeyDown(kKeyShift)) w->anchor = w->caret;
  EditScroll(w);
}

intptr_t EditProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  WinData* w = WindowData(win);
  if (w == nullptr) return 0;
  switch (msg) {
    case kMsgCreate:
      w->limit = kEditMaxLimit;
      w->caret = w->anchor = w->firstShown = 0;
      return 0;
    case kMsgSetText: {
      // The default procedure stores the text; w is fetched again afterwards. The text is cut only
      // to kEditMaxLimit, not to a smaller limit set with kEditLimitText.
      WindowDefProc(win, msg, wparam, lparam);
      w = WindowData(win);
      if (w->text.size() > kEditMaxLimit) w->text.resize(kEditMaxLimit);
      w->caret = w->anchor = w->firstShown = 0;
      EditScroll(w);
      return 1;
    }
    case kMsgChar: {
      // Only the low byte is used, so characters are Latin-1 codes. 0x08 is Backspace, and the
      // other control codes and 0x7F are ignored.
      uint8_t ch = static_cast<uint8_t>(wparam & 0xFF);
      if (ch == 0x08) {  // Backspace
        if (w->style & kEditReadOnly) return 0;
        if (w->caret == w->anchor) {
          if (w->caret == 0) return 0;
          // With no selection, the character before the caret is selected and then deleted by an
          // empty replacement. For example, caret 4 gives anchor 3 and leaves the caret at 3.
          w->anchor = static_cast<uint16_t>(w->caret - 1);
        }
        EditReplace(w, u"", true);
        Notify(win, kNotifyEditChange);
      } else if (ch >= 0x20 && ch != 0x7F) {
        // The parent is notified only when the character was taken, which the limit or the
        // read-only style can prevent.
        if (EditReplace(w, std::u16string(1, ch), true)) Notify(win, kNotifyEditChange);
      }
      return 0;
    }
    case kMsgKeyDown:
      switch (wparam) {
        case kKeyDelete:
          if (w->style & kEditReadOnly) return 0;
          if (w->caret == w->anchor) {
            if (w->caret >= w->text.size()) return 0;
            // With no selection, Delete selects the character after the caret; at the end of the
            // text it does nothing.
            w->anchor = static_cast<uint16_t>(w->caret + 1);
          }
          EditReplace(w, u"", true);
          Notify(win, kNotifyEditChange);
          return 0;
        case kKeyHome: EditMove(w, 0); return 0;
        case kKeyEnd: EditMove(w, w->text.size()); return 0;
        case kKeyLeft:
          // Without Shift, a selection collapses to its low end instead of the caret moving one
          // step further.
          if (!KeyDown(kKeyShift) && w->caret != w->anchor) {
            EditMove(w, SelLo(*w));
          } else {
            EditMove(w, w->caret > 0 ? w->caret - 1u : 0u);
          }
          return 0;
        case kKeyRight:
          if (!KeyDown(kKeyShift) && w->caret != w->anchor) {
            EditMove(w, SelHi(*w));
          } else {
            // The position may be one past the end; EditMove clamps it.
            EditMove(w, w->caret + 1u);
          }
          return 0;
        default:
          return 0;
      }
    case kMsgSetFocus:
      // A redraw lets the field take or drop its focused look.
      ScreenDirtySet(true);
      Notify(win, kNotifyEditSetFocus);
      return 0;
    case kMsgKillFocus:
      ScreenDirtySet(true);
      Notify(win, kNotifyEditKillFocus);
      return 0;
    case kMsgLButtonDown: {
      // The click takes the focus first, and w is fetched again afterwards.
      if (WindowFocus() != win) WindowFocusSet(win);
      w = WindowData(win);
      if (w == nullptr) return 0;
      int32_t cell = ParamX(lparam) / CellWidth();
      int32_t cells = ControlCells(win);
      int32_t shown = static_cast<int32_t>(w->text.size()) - w->firstShown;
      // A right-aligned text shorter than the control sits at its right end, so the empty cells
      // before it are subtracted. For example, with 10 cells and 4 characters, a click on cell 8
      // becomes cell 2.
      if ((w->style & kEditRight) && shown < cells) cell -= cells - shown;
      if (cell < 0) cell = 0;
      w->caret = w->anchor = static_cast<uint16_t>(
          std::min<size_t>(w->firstShown + static_cast<size_t>(cell), w->text.size()));
      EditScroll(w);
      return 0;
    }
    case kEditGetSel:
      // Low end in the low 16 bits, high end above them: lo 3 and hi 7 give 3 | (7 << 16).
      return SelLo(*w) | (static_cast<intptr_t>(SelHi(*w)) << 16);
    case kEditSetSel: {
      intptr_t len = static_cast<intptr_t>(w->text.size());
      intptr_t start = static_cast<intptr_t>(wparam), end = lparam;
      // A wparam with all bits set reads as -1 here.
      if (start == -1) {  // drops the selection
        w->anchor = w->caret;
      } else {
        // An out-of-range start or end means the text's end. The anchor takes start and the caret
        // takes end, so end may lie before start. For example, length 5 with (2, -1) selects from
        // 2 to 5.
        if (start < 0 || start > len) start = len;
        if (end < 0 || end > len) end = len;
        w->anchor = static_cast<uint16_t>(start);
        w->caret = static_cast<uint16_t>(end);
      }
      EditScroll(w);
      return 0;
    }
    case kEditReplaceSel: {
      const char16_t* t = reinterpret_cast<const char16_t*>(lparam);
      // lparam is a null-terminated UTF-16 string. A null pointer inserts nothing, which deletes
      // the selection.
      if (EditReplace(w, t != nullptr ? t : u"", false)) Notify(win, kNotifyEditChange);
      return 0;
    }
    case kEditLimitText:
      // A wparam of 0, or one above the maximum, gives kEditMaxLimit.
      w->limit = (wparam == 0 || wparam > kEditMaxLimit) ? kEditMaxLimit
                                                         : static_cast<uint16_t>(wparam);
      return 0;
    case kEditSetReadOnly:
      if (wparam) {
        w->style |= kEditReadOnly;
      } else {
        w->style &= ~kEditReadOnly;
      }
      // Redraws for the read-only look.
      ScreenDirtySet(true);
      return 1;
    default:
      return WindowDefProc(win, msg, wparam, lparam);
  }
}

// --- Button ------------------------------------------------------------------------------

uint32_t ButtonKind(const WinData& w) { return w.style & kButtonKindMask; }
// On a check box, Enter does not click; only Space does.
bool IsCheckBox(const WinData& w) {
  return ButtonKind(w) == kButtonCheckBox || ButtonKind(w) == kButtonAutoCheckBox;
}

void ButtonClick(WinHandle win) {
  WinData* w = WindowData(win);
  if (w == nullptr) return;
  // An automatic check box flips its state before notifying, so the parent reads the new state; a
  // plain check box changes only through kButtonSetCheck.
  if (ButtonKind(*w) == kButtonAutoCheckBox) w->check = w->check ? 0 : 1;
  ScreenDirtySet(true);
  Notify(win, kNotifyClicked);
}

intptr_t ButtonProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  WinData* w = WindowData(win);
  if (w == nullptr) return 0;
  switch (msg) {
    case kMsgKeyDown:
      if (wparam == kKeySpace || (wparam == kKeyEnter && !IsCheckBox(*w))) ButtonClick(win);
      return 0;
    case kMsgLButtonDown:
      // The click fires on button up, and only when a down on this button came first.
      w->pressed = true;
      if (WindowFocus() != win) WindowFocusSet(win);
      return 0;
    case kMsgLButtonUp:
      if (w->pressed) {
        w->pressed = false;
        ButtonClick(win);
      }
      return 0;
    case kButtonClick:
      ButtonClick(win);
      return 0;
    case kButtonSetCheck:
      // Any nonzero wparam is stored as 1.
      w->check = wparam ? 1 : 0;
      ScreenDirtySet(true);
      return 0;
    case kButtonGetCheck:
      return w->check;
    case kMsgSetFocus:
    case kMsgKillFocus:
      ScreenDirtySet(true);
      return 0;
    default:
      return WindowDefProc(win, msg, wparam, lparam);
  }
}

// --- Scroll bar control ------------------------------------------------------------------

intptr_t ScrollBarProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  WinData* w = WindowData(win);
  if (w == nullptr) return 0;
  // Only a left-button press is handled here; every other message goes to the default procedure.
  if (msg != kMsgLButtonDown) return WindowDefProc(win, msg, wparam, lparam);
  bool vert = (w->style & kScrollBarVert) != 0;
  int32_t at = vert ? ParamY(lparam) : ParamX(lparam);
  int32_t len = vert ? w->rect.Height() : w->rect.Width();
  int32_t cell = vert ? CellHeight() : CellWidth();
  // The first cell scrolls one line back and the last cell one line forward; the rest is split at
  // the middle into page requests. For example, a vertical bar of 10 one-row cells gives line up
  // at 0, page up at 3, page down at 6 and line down at 9.
  uint16_t req = at < cell ? kScrollLineUp
                 : at >= len - cell ? kScrollLineDown
                 : at < len / 2     ? kScrollPageUp
                                    : kScrollPageDown;
  // The request goes in wparam and the bar's handle in lparam.
  MsgSend(w->parent, vert ? kMsgVScroll : kMsgHScroll, req, static_cast<intptr_t>(win));
  return 0;
}

}  // namespace

void ControlClassesRegister() {
  // Static text uses the default procedure unchanged.
  WindowClassRegister(kClassStatic, 0, WindowDefProc, 0);
  WindowClassRegister(kClassEdit, 0, EditProc, 0);
  WindowClassRegister(kClassButton, 0, ButtonProc, 0);
  WindowClassRegister(kClassScrollBar, 0, ScrollBarProc, 0);
}

std::u16string EditShown(const WinData& w) {
  // One '*' per character keeps caret and cell positions one to one with the text.
  if (w.style & kEditPassword) return std::u16string(w.text.size(), u'*');
  return w.text;
}

// The width of the control's rectangle in cells.
int32_t ControlCells(WinHandle win) { return WindowCells(win).Width(); }

}  // namespace gestor
