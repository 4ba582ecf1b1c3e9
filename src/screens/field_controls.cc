// The controls of a screen (see the header).
#include "screens/field_controls.h"

#include <cassert>
#include <string>
#include <vector>

#include "expr/formats.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"
#include "screens/key_map.h"
#include "screens/screen_def.h"
#include "screens/window_manager.h"
#include "screens/fonts.h"

namespace gestor {

namespace {

// The character that starts a capture in EditControlProc: the characters typed after it are
// gathered until a control character (below 32) ends the capture and hands the text to the window
// as action kWinActTextCaptured.
constexpr char kCaptureStart = 29;
// The code a focus action returns when an alarm holds the focus elsewhere; EditControlProc then
// keeps the set-focus message from the control's own procedure.
constexpr ErrCode kAlarm = kErrBadData;
constexpr uint16_t kDateTypedWidth = 10;   // "15/03/2024"

// One state for every control of every screen: a single saved procedure per control class, and one
// capture in progress at a time.
struct ControlState {
  // The procedures the classes gave their controls before ours.
  WinProc edit = nullptr;
  WinProc button = nullptr;
  bool capturing = false;
  std::string captured;
};

ControlState g_ctl;

// Edit controls share the edit slot; every other kind, and a handle with no window data, uses the
// button slot, so check boxes and buttons keep one saved procedure between them.
WinProc& OldProc(WinHandle win) {
  const WinData* w = WindowData(win);
  return w != nullptr && w->kind == WinKind::kEdit ? g_ctl.edit : g_ctl.button;
}

intptr_t PassOn(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  return WindowProcCall(OldProc(win), win, msg, wparam, lparam);
}

// Turns a virtual key and the current Shift and Control state into the key map's code, which
// KeyAction then maps to an action.
uint8_t KeyCodeOfMessage(uintptr_t key) {
  return KeyCodeOf(static_cast<uint16_t>(key), KeyDown(kKeyShift), KeyDown(kKeyControl));
}

// A step out of the bar whatever the button.
constexpr int kBarLeave = 1000;

// The action the current key map binds to Escape, which check boxes and Ok buttons dispatch for
// several keys so that leaving them acts as Escape does in a field.
uint16_t EscapeAction() { return KeyAction(SysVarGet(kSysKeyMap), kKeyCodeEscape); }

// Types N and L and the digits 1 to 9 count as numeric and get right-aligned controls; the loop
// stops at the literal's end, so type 0 is never matched.
bool Numeric(uint8_t type) {
  for (const char* t = "NL123456789"; *t != 0; t++) {
    if (*t == type) return true;
  }
  return false;
}

}  // namespace

// Each ten cells are shown half a cell narrower, one fewer when the last digit is under 6. With
// cells 8 pixels wide: w=25 gives 200-4=196, w=16 gives 128-4=124, w=3 gives 24+4=28 (the count
// goes negative), and w=0 is raised to 15.
int32_t FieldControlWidth(int32_t w) {
  const int32_t cw = CellsWidth(1);
  const int32_t less = (w % 10 < 6 ? w / 10 - 1 : w / 10) * (cw / 2);
  const int32_t px = w * cw - less;
  return px < 15 ? 15 : px;
}

// Keeping the saved slot when the old procedure is already ours (a control replaced twice) stops
// PassOn from calling our procedure as its own predecessor.
void ControlProcReplace(WinHandle control, WinProc proc) {
  if (SysVarTest(kSysCompat, kCompatPlainControls)) return;
  WinProc old = WindowProcSet(control, proc);
  if (old == nullptr || old == proc) return;
  OldProc(control) = old;
}

bool FieldFixed(const ScreenDef& def, uint16_t n) {
  assert(n >= 1 && n <= def.field_count);
  return def.fields[n - 1].edit_order == 0 || n == def.begin_field;
}

// Control ids are kFieldIdBase plus the field number; FieldControl, CheckSibling and BarButtonProc
// find controls by that id. The first failure returns at once and leaves the controls already made
// in place.
ErrCode FieldControlsCreate(uint16_t first, uint16_t last) {
  StackFrame frame;
  ScreenDef* def = ScreenDefCurrent();
  const ScreenInstance* inst = ScreenInstCurrent();
  if (def == nullptr) return kErrScreenStruct;
  const WinHandle win = inst != nullptr && inst->window != kNoWin ? inst->window : WinTop();
  const int32_t cw = CellsWidth(1);
  for (uint16_t n = first; n <= last && n <= def->field_count; n++) {
    ScreenField& f = def->fields[n - 1];
    if (f.edit_order == kEditHidden) continue;
    // The control starts a quarter cell left of its column, never left of pixel 1.
    int32_t x = ColumnX(f.column) - cw / 4;
    if (x < 1) x = 1;
    const int32_t y = RowY(f.row);
    const auto id = static_cast<uint16_t>(kFieldIdBase + n);
    WinHandle control;
    // Logical fields get check boxes only with kAuxStatCheckBoxes set; otherwise they become
    // right-aligned edit controls.
    if (f.type == 'L' && SysVarTest(kSysAuxStat, kAuxStatCheckBoxes)) {
      control = WindowCreate(0, kClassButton, u"", kCheckStyle, x, y, FieldControlWidth(f.shown_width + 4),
                             RowsHeight(1), win, id);
      if (control != kNoWin) ControlProcReplace(control, CheckControlProc);
    } else {
      uint32_t style = kEditStyle;
      if (FieldFixed(*def, n)) style |= kEditReadOnly;
      // A password field changes its definition's type to 'A': only its control keeps the hidden
      // style, and all later code handles it as plain text.
      if (f.type == 'P') {
        style |= kEditPassword;
        f.type = 'A';
      }
      if (Numeric(f.type)) style |= kEditRight;
      control = WindowCreate(kExStyleClientEdge, kClassEdit, u"", style, x, y,
                             FieldControlWidth(f.shown_width), RowsHeight(1), win, id);
      if (control != kNoWin) {
        // A date may be typed with its four-digit year whatever the width
        // it is shown in: cut short, it would be read as another date.
        const bool date = f.type == 'D' || f.type == 'F';
        // Example: a date shown in 8 cells still takes up to 10 typed characters, while a date of
        // width 12 takes 12.
        MsgSend(control, kEditLimitText, date && f.width < kDateTypedWidth ? kDateTypedWidth : f.width, 0);
        ControlProcReplace(control, EditControlProc);
      }
    }
    if (control == kNoWin) return kErrWinControl;
    IgnoreResult(WindowFontSet(control, kFontCurrent));
  }
  return kOk;
}

// With bit 1 the label queue is emptied and no control is made. Without a line block (bounds_first
// 0) every field gets a control; with one, only the fields around it: block 5..9 of 12 fields
// gives 1..4 and 10..12. A block ending on the last field makes the second range empty.
ErrCode ScreenSetWin(uint8_t flags) {
  ScreenDef* def = ScreenDefCurrent();
  if (def == nullptr) return kErrScreenStruct;
  def->window_flags = flags;
  if (flags & 1) {
    IgnoreResult(DynTruncate(kDynLabels, 0));
    return kOk;
  }
  if (def->bounds_first == 0) return FieldControlsCreate(1, def->field_count);
  ErrCode rc = kOk;
  if (def->bounds_first > 1) rc = FieldControlsCreate(1, static_cast<uint16_t>(def->bounds_first - 1));
  if (rc == kOk) rc = FieldControlsCreate(static_cast<uint16_t>(def->bounds_last + 1), def->field_count);
  return rc;
}

intptr_t EditControlProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  // Mapped keys are always swallowed, even when their action is 0; only kKeyCodeOther reaches the
  // control.
  switch (msg) {
    case kMsgSetFocus:
      if (DispatchAction(win, kWinActWinFocused) == kAlarm) return 0;
      break;
    case kMsgKillFocus:
      IgnoreResult(DispatchAction(win, kWinActFocusLost));
      break;
    case kMsgKeyDown: {
      const uint8_t code = KeyCodeOfMessage(wparam);
      // Set first so the action, and FieldFromControl's Escape test, can tell which key led to it.
      SysVarSet(kSysLastKey, code);
      if (code == kKeyCodeOther) break;
      const uint16_t action = KeyAction(SysVarGet(kSysKeyMap), code);
      if (action != 0) IgnoreResult(DispatchAction(win, action));
      return 0;
    }
    case kMsgChar:
      if (wparam == static_cast<uintptr_t>(kCaptureStart)) {
        g_ctl.capturing = true;
        g_ctl.captured.clear();
        return 0;
      }
      // While capturing, printable characters are also passed on, so they appear in the control
      // too; the ending control character is not.
      if (g_ctl.capturing) {
        if (wparam < 32) {
          g_ctl.capturing = false;
          // The text is pushed before the action runs so the handler finds it on the return-value
          // stack.
          IgnoreResult(DynPush(kDynReturnValue, StrOf(g_ctl.captured)));
          IgnoreResult(DispatchAction(win, kWinActTextCaptured));
          return 0;
        }
        g_ctl.captured += static_cast<char>(wparam);
      }
      break;
    case kMsgPlatformNote:
      // The notification's result is the action's, and the control's own procedure never sees it.
      return DispatchAction(win, kWinActNotify);
    default:
      break;
  }
  return PassOn(win, msg, wparam, lparam);
}

// The check box of the field before (step -1) or after (+1) this one, or
// kNoWin: the arrow keys walk a list of check boxes.
WinHandle CheckSibling(WinHandle win, int step) {
  // Neighbouring fields have neighbouring ids, so the walk stops at the first neighbour that is
  // not a check box: an edit control, a hidden field or no window.
  const WinHandle other = WindowChild(WindowParent(win), static_cast<uint16_t>(WindowId(win) + step));
  const WinData* w = WindowData(other);
  const uint32_t kind = w != nullptr ? (w->style & kButtonKindMask) : 0;
  return w != nullptr && w->kind == WinKind::kButton && (kind == kButtonCheckBox || kind == kButtonAutoCheckBox)
             ? other
             : kNoWin;
}

intptr_t CheckControlProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (msg == kMsgKillFocus) {
    IgnoreResult(DispatchAction(win, kWinActFocusLost));
  } else if (msg == kMsgKeyDown) {
    const uint8_t code = KeyCodeOfMessage(wparam);
    // At either end of a run of check boxes Up and Down leave the focus where it is, and the key
    // is swallowed.
    if (code == kKeyCodeUp || code == kKeyCodeDown) {
      if (const WinHandle next = CheckSibling(win, code == kKeyCodeDown ? 1 : -1); next != kNoWin) {
        WindowFocusSet(next);
      }
      return 0;
    }
    // Enter, Escape, Tab and Shift+Tab all dispatch the Escape action; kSysLastKey tells them
    // apart.
    if (code == kKeyCodeEnter || code == kKeyCodeEscape || code == kKeyCodeBackTab ||
        code == kKeyCodeTab) {
      SysVarSet(kSysLastKey, code);
      IgnoreResult(DispatchAction(win, EscapeAction()));
      return 0;
    }
  }
  // Space (matched on the raw key) or a click flips the tick here and sets the text to the shown
  // form of "1" or to empty; the message still goes on to the button's own procedure.
  if ((msg == kMsgKeyDown && wparam == kKeySpace) || msg == kMsgLButtonDown) {
    StackFrame frame;
    const bool ticked = MsgSend(win, kButtonGetCheck, 0, 0) != 0;
    MsgSend(win, kButtonSetCheck, ticked ? 0 : 1, 0);
    WindowSetText(win, ticked ? u"" : StrWide(StoredToShown('L', "1", 1)));
  }
  return PassOn(win, msg, wparam, lparam);
}

intptr_t OkControlProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (msg == kMsgKeyDown) {
    const uint8_t code = KeyCodeOfMessage(wparam);
    if (code == kKeyCodeEnter) {
      // Enter acts as a click on the Ok button, sent to the dialog with this button's handle.
      MsgSend(WindowParent(win), kMsgCommand, CommandParam(kIdOkButton, kNotifyClicked),
              static_cast<intptr_t>(win));
      return 0;
    }
    if (code == kKeyCodeEscape) {
      IgnoreResult(DispatchAction(WindowParent(win), EscapeAction()));
      return 0;
    }
  }
  return PassOn(win, msg, wparam, lparam);
}

// The enabled, visible toolbar buttons of a window, in the order they stand.
std::vector<WinHandle> BarButtons(WinHandle win) {
  std::vector<WinHandle> out;
  // Children are taken in the parent's child order, so the list follows the order the buttons
  // stand in.
  for (WinHandle c = WindowNextChild(win, kNoWin); c != kNoWin; c = WindowNextChild(win, c)) {
    const WinData* d = WindowData(c);
    if (d->kind == WinKind::kButton && IsToolbarId(d->id) && d->Visible() && d->Enabled()) out.push_back(c);
  }
  return out;
}

bool BarButtonFocusLast(WinHandle win) {
  const std::vector<WinHandle> bar = BarButtons(win);
  if (bar.empty()) return false;
  WindowFocusSet(bar.back());
  return true;
}

intptr_t BarButtonProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (msg != kMsgKeyDown) return PassOn(win, msg, wparam, lparam);
  const WinHandle parent = WindowParent(win);
  int step = 0;
  // Example: with three buttons, Left on the first gives -1 and Right on the last gives 3, both
  // outside the bar, so the focus returns to the current field; a button missing from the list, or
  // Down, does the same.
  switch (wparam) {
    case kKeyLeft:
    case kKeyUp: step = -1; break;
    case kKeyRight: step = 1; break;
    case kKeyTab: step = KeyDown(kKeyShift) ? -1 : 1; break;
    case kKeyDown: step = kBarLeave; break;
    case kKeyEnter:
    case kKeySpace: return PassOn(win, msg, wparam, lparam);
    default: {
      const uint8_t code = KeyCodeOfMessage(wparam);
      // Keys outside the key map go to the button; mapped ones act on the parent window, as they
      // would in a field.
      const uint16_t action = code == kKeyCodeOther ? 0 : KeyAction(SysVarGet(kSysKeyMap), code);
      if (action == 0) return PassOn(win, msg, wparam, lparam);
      SysVarSet(kSysLastKey, code);
      IgnoreResult(DispatchAction(parent, action));
      return 0;
    }
  }
  const std::vector<WinHandle> bar = BarButtons(parent);
  size_t at = 0;
  while (at < bar.size() && bar[at] != win) at++;
  const auto next = static_cast<ptrdiff_t>(at) + step;
  if (step != kBarLeave && at < bar.size() && next >= 0 && next < static_cast<ptrdiff_t>(bar.size())) {
    WindowFocusSet(bar[static_cast<size_t>(next)]);
    return 0;
  }
  // Back to the field the keyboard came from.
  const ScreenInstance* inst = ScreenInstCurrent();
  const WinHandle field =
      inst != nullptr ? WindowChild(parent, static_cast<uint16_t>(kFieldIdBase + inst->current_field)) : kNoWin;
  // Without a current instance or a control for its current field the focus stays on the button.
  if (field != kNoWin) WindowFocusSet(field);
  return 0;
}

}  // namespace gestor
