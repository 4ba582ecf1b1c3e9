// Field editing and screen actions.
#include "screens/field_edit.h"

#include <cassert>
#include <cstring>
#include <string>

#include "data/data_file.h"
#include "data/record_buffer.h"
#include "data/relup.h"
#include "expr/bracket.h"
#include "expr/evaluator.h"
#include "expr/formats.h"
#include "expr/scr_stat.h"
#include "expr/variables.h"
#include "platform/window.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/messages.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "screens/field_controls.h"
#include "screens/key_map.h"
#include "screens/params.h"
#include "screens/screen_load.h"
#include "screens/window_manager.h"
#include "screens/window_stack.h"

namespace gestor {
namespace {

// The same aux status bit as kAuxStatCheckBoxes: logical fields are check boxes, whose value is
// the tick rather than the text.
constexpr uint16_t kAuxStatCheck = 16;
// The value of kEditLines: the focus is inside the line block.
constexpr uint8_t kEditStateLines = 4;
// The high byte of a toolbar action that confirms the screen, as in (kConfirmParam << 8) |
// kWinActToolbar, which ScreenWindowAction builds when the last field is passed.
constexpr uint16_t kConfirmParam = 100;

ScreenDef* Def() {
  const ScreenInstance* inst = ScreenInstCurrent();
  // Null without an instance, so callers check it before use.
  return inst != nullptr ? ScreenDefAt(inst->definition) : nullptr;
}

// The window that shows the current instance (the top one when it has none).
WinHandle InstanceWindow() {
  const ScreenInstance* inst = ScreenInstCurrent();
  // The stored window is checked for existence, since a dialog may have closed it; the top window
  // is used otherwise.
  if (inst != nullptr && inst->window != kNoWin && WindowExists(inst->window)) return inst->window;
  return WinTop();
}

WinHandle FieldControl(uint16_t n) {
  const WinHandle win = InstanceWindow();
  return win != kNoWin ? WindowChild(win, static_cast<uint16_t>(kFieldIdBase + n)) : kNoWin;
}

// Message 0017 with the field number and the failing text, as incident.
ErrCode FieldFailure(ErrCode code, uint16_t n, StrSlice text) {
  // Fills the first two "%s" of the message with the field number and the text; further marks stay
  // as typed and the rest is appended. For a message "a %s b %s c", field 7 and text NAME: "a 7 b
  // NAME c". The position found is relative to from, hence from + at + 2.
  StackFrame frame;
  StrSlice msg = Msg("0017");
  const StrSlice number = StrFormat(8, "%u", n);
  StrSlice out = StrSlice();
  const StrSlice parts[] = {number, text};
  int used = 0;
  uint16_t from = 0;
  for (;;) {
    const uint16_t at = StrFindText(StrSub(msg, static_cast<int16_t>(from)), "%s", true);
    if (at == kNotFound || used == 2) break;
    out = StrConcat(out, StrSub(msg, static_cast<int16_t>(from), at));
    out = StrConcat(out, parts[used++]);
    from = static_cast<uint16_t>(from + at + 2);
  }
  out = StrConcat(out, StrSub(msg, static_cast<int16_t>(from)));
  return IncidentAdd(code, out, 1);
}

// How the clerk knows field n: the label left of it without its colon,
// else its name without the mark and the type sign.
StrSlice FieldCaption(uint16_t n) {
  // Assumes a current definition. Example: with no label the name "_PRICE#" gives "PRICE"; a label
  // "Price :" gives "Price".
  const ScreenField& f = Def()->fields[n - 1];
  const WinHandle label = LabelBefore(InstanceWindow(), f.row, f.column);
  if (label != kNoWin) {
    StrSlice text = StrTrimBlanks(StrNarrow(WindowText(label).c_str()));
    if (text.len != 0 && text[text.len - 1] == ':') text = StrTrimBlanks(StrSub(text, 0, text.len - 1));
    if (text.len != 0) return text;
  }
  StrSlice name = StrTrimBlanks(Def()->At(f.name));
  if (name.len != 0 && name[0] == '_') name = StrSub(name, 1);
  if (name.len != 0 && (name[name.len - 1] == '$' || name[name.len - 1] == '#')) {
    name = StrSub(name, 0, static_cast<uint16_t>(name.len - 1));
  }
  return name;
}

// A field's value taken from its file's record, in stored form.
StrSlice RecordValue(const ScreenField& f) {
  // Record 1 of the field's file at the field's position; trailing blanks are trimmed before
  // formatting to the field's type and width, and a failed read is returned unchanged.
  const StrSlice raw = GetField(f.file, f.file_field, 1);
  if (!raw.ok()) return raw;
  return FieldFormat(static_cast<char>(f.type), f.width, StrTrimBlanks(raw, kTrimRight));
}

bool IsStatementError(ErrCode rc) { return IsError(rc); }

ErrCode RunStatement(StrSlice text) {
  // Empty statements do nothing; warnings from the run are dropped to kOk, and only errors come
  // back.
  if (text.len == 0) return kOk;
  StackFrame frame;
  const StrSlice expanded = BracketExpand(text, 0);
  if (!expanded.ok()) return StrErr(expanded);
  const ErrCode rc = ExprRun(expanded);
  return IsStatementError(rc) ? rc : kOk;
}

FieldList ListFromNames(StrSlice names) { return FieldsByName(names); }

bool ListHas(const FieldList& l, uint16_t n) {
  for (uint16_t i = 0; i < l.count; ++i) {
    if (l.items[i] == n) return true;
  }
  return false;
}

void ListAdd(FieldList* l, uint16_t n) {
  // Duplicates are ignored and fields past kMaxScreenFields are dropped silently, so a list grown
  // with it stays finite.
  if (!ListHas(*l, n) && l->count < kMaxScreenFields) l->items[l->count++] = n;
}

// Shows the alarm through the window's handler chain (action 30).
void AlarmAction() { IgnoreResult(DispatchAction(InstanceWindow(), kWinActAlarm)); }

// Focus on the current field's control with its text selected.
void FocusCurrentControl() {
  const ScreenInstance* inst = ScreenInstCurrent();
  // Nothing happens without a current field or its control.
  if (inst == nullptr || inst->current_field == 0) return;
  const WinHandle control = FieldControl(inst->current_field);
  if (control == kNoWin) return;
  WindowFocusSet(control);
  // Selecting 0..-1 selects all the text, so typing replaces the value.
  MsgSend(control, kEditSetSel, 0, -1);
}

// Declared ahead for the service registration in FieldEditConnect; defined further down.
ErrCode FocusSeam(uint16_t n);
void StoreSeam(uint16_t n, WinHandle control);
void FirstFieldSeam();

// The text of a field control in the field's stored form.
StrSlice ControlValue(const ScreenField& f, WinHandle control) {
  // Check boxes read their tick as "1" or "0"; other controls' text is converted to the stored
  // form for the field's type and width.
  if (f.type == 'L' && SysVarTest(kSysAuxStat, kAuxStatCheck)) {
    return StrCopy(MsgSend(control, kButtonGetCheck, 0, 0) != 0 ? "1" : "0");
  }
  const std::u16string wide = WindowText(control);
  const StrSlice text = StrNarrow(wide.c_str());
  return InputToStored(static_cast<char>(f.type), text, static_cast<int16_t>(f.width));
}

}  // namespace

// --- Values ---------------------------------------------------------------------------

StrSlice FieldValue(uint16_t mode, uint16_t n) {
  StackFrame frame;
  const ScreenField f = FieldDefOfScreen(n);
  // The source is picked in this order: the current buffer for a redisplay, the previous buffer,
  // the record of the current file for a field bound to it, the assignment expression, empty, and
  // last the record of another file. The file and assignment cases need the flag both in the field
  // and in the mode.
  if (f.status != 0) return StrSlice::Err(f.status);
  if (mode == kModeRedisplay) return frame.Return(StrCopy(FieldText(n, kRegionCurrent)));
  if (mode & kModePrevious) return frame.Return(StrCopy(FieldText(n, kRegionPrevious)));
  const uint8_t current_file = static_cast<uint8_t>(SysVarGet(kSysCurFil));
  StrSlice value;
  StrSlice failing;
  if (f.file != 0 && f.file == current_file && (f.flags & kFieldFile) && (mode & kFieldFile)) {
    value = RecordValue(f);
    failing = ScreenDefCurrent()->At(f.name);
  } else if ((f.flags & kFieldAssign) && (mode & kFieldAssign)) {
    failing = Def()->At(f.assignment);
    const StrSlice expanded = BracketExpand(failing, 0);
    value = expanded.ok() ? ExprText(expanded) : expanded;
  } else if ((mode & kFieldClear) || f.file == 0 || f.file == current_file) {
    value = StrSlice();
  } else {
    value = RecordValue(f);
    failing = Def()->At(f.name);
  }
  // The incident names the field's name or its assignment text, whichever was evaluated.
  if (!value.ok()) {
    const ErrCode rc = StrErr(value);
    IgnoreResult(FieldFailure(rc, n, failing));
    return StrSlice::Err(rc);
  }
  return frame.Return(StrCopy(value));
}

ErrCode FieldPut(uint16_t mode, uint16_t n, StrSlice text) {
  const ScreenField f = FieldDefOfScreen(n);
  if (f.status != 0) return f.status;
  if (!text.ok()) return StrErr(text);
  StackFrame frame;
  // The steps below run only for flags the field and the mode both have.
  const uint16_t flags = f.flags & mode;
  const char type = static_cast<char>(f.type);
  StrSlice shown;
  StrSlice stored;
  if (flags & kFieldClear) {
    shown = stored = StrSlice();
  } else {
    // The text is shown in the display width, then read back as input would be, so the stored form
    // is exactly what typing the shown text would give.
    shown = StoredToShown(type, text, f.display_width);
    if (!shown.ok()) return StrErr(shown);
    stored = InputToStored(type, shown, static_cast<int16_t>(f.width));
    if (!stored.ok()) return StrErr(stored);
  }
  // Trailing blanks are kept only for type F.
  if (type != 'F') shown = StrTrimBlanks(shown, kTrimRight);
  if (f.edit_order != kEditHidden) {
    const WinHandle control = FieldControl(n);
    // A screen shown without controls (labels only, or no window) keeps
    // its values in the buffer alone.
    if (control != kNoWin) {
      // A check box gets both its tick, from the stored number, and the shown text.
      if (type == 'L' && SysVarTest(kSysAuxStat, kAuxStatCheck)) {
        MsgSend(control, kButtonSetCheck, StrToInt(stored) != 0 ? 1 : 0, 0);
      }
      if (!WindowSetText(control, StrWide(shown))) return kErrWinControl;
    }
  }
  const StrSlice current = FieldText(n, kRegionCurrent);
  if (!current.ok()) return StrErr(current);
  // The control is always refreshed, but an unchanged value (blanks ignored) stops here unless
  // kModeForce: no store, no file write and no cascade.
  const bool changed = (mode & kModeForce) ||
                       !StrEq(StrTrimBlanks(stored), StrTrimBlanks(current));
  if (!changed) return kOk;
  const StrSlice put = FieldStore(n, stored);
  if (!put.ok()) return StrErr(put);
  // Written to the record only with kFieldMainFile in both; a failure is reported as a field
  // incident.
  if ((flags & kFieldMainFile) && f.file != 0) {
    const ErrCode rc = SetField(f.file, f.file_field, stored);
    if (rc != kOk) return FieldFailure(rc, n, Def()->At(f.name));
  }
  if (flags & (kFieldFollowUp | kFieldDependents)) return FieldCascade(mode, n);
  return kOk;
}

ErrCode FieldsPut(uint16_t mode, const FieldList& list) {
  // Each value is computed with the same mode it is put with; the first failure, a value that
  // cannot be computed included (FieldPut returns its error), stops the loop and leaves later
  // fields as they were.
  for (uint16_t i = 0; i < list.count; ++i) {
    StackFrame frame;
    const StrSlice value = FieldValue(mode, list.items[i]);
    const ErrCode rc = FieldPut(mode, list.items[i], value);
    if (rc != kOk) return rc;
  }
  return kOk;
}

ErrCode FieldsRecompute(uint16_t mode, uint16_t first, uint16_t last) {
  return FieldsPut(mode, FieldsWithFlags(0, first, last));
}

ErrCode FieldCascade(uint16_t mode, uint16_t n) {
  const ScreenDef* def = Def();
  if (def == nullptr || n == 0 || n > def->field_count) return kErrScreenStruct;
  // Runs the follow-up statement and, with kFieldDependents, puts the direct dependents
  // (follow-ups on, no further cascade), then puts once the whole transitive set without file
  // writes, follow-ups or cascades. Example: B depends on A and C on B: after A, B is put with its
  // follow-up, then B and C are put plainly.
  ErrCode rc = RunStatement(def->At(def->fields[n - 1].follow_up));
  if (rc != kOk || !(mode & kFieldDependents)) return rc;
  // Copies: the definition may move while fields are put.
  FieldList direct;
  {
    StackFrame frame;
    direct = ListFromNames(StrCopy(def->At(def->fields[n - 1].dependents)));
  }
  rc = FieldsPut(static_cast<uint16_t>(mode & ~kFieldDependents), direct);
  if (rc != kOk) return rc;
  FieldList closure;
  // Read again because putting fields may have moved the definition.
  def = Def();
  if (def == nullptr) return kErrScreenStruct;
  // With kModeForce every file-bound field joins the set too.
  if (mode & kModeForce) {
    const FieldList bound = FieldsWithFlags(kFieldFile, 1, def->field_count);
    for (uint16_t i = 0; i < bound.count; ++i) ListAdd(&closure, bound.items[i]);
  }
  for (uint16_t i = 0; i < direct.count; ++i) ListAdd(&closure, direct.items[i]);
  // The set grows while it is walked; ListAdd skips fields already in it, so a cycle such as A to
  // B to A ends.
  for (uint16_t i = 0; i < closure.count; ++i) {
    StackFrame frame;
    const uint16_t m = closure.items[i];
    const FieldList more = ListFromNames(def->At(def->fields[m - 1].dependents));
    for (uint16_t j = 0; j < more.count; ++j) ListAdd(&closure, more.items[j]);
  }
  return FieldsPut(static_cast<uint16_t>(mode & ~(kFieldFile | kFieldFollowUp | kFieldDependents)),
                   closure);
}

// --- Edit order, focus and alarms -----------------------------------------------------------

uint16_t FieldNext(uint16_t c, int step) {
  assert(step == 1 || step == -1);
  const ScreenDef* def = Def();
  if (def == nullptr) return kNoField;
  // Inside the line block the walk keeps to the block's editable fields and wraps, setting
  // kScrWrapped; outside it covers every editable field and ends at either end with kNoField.
  // Example: block fields 5, 7 and 9, forward from 9 wraps to 5.
  const bool block = def->bounds_first != 0 && c >= def->bounds_first && c <= def->bounds_last;
  const FieldList all = FieldsWithFlags(kFieldEditable, 1, kEditHidden - 1);
  FieldList list;
  for (uint16_t i = 0; i < all.count; ++i) {
    const uint16_t m = all.items[i];
    if (!block || (m >= def->bounds_first && m <= def->bounds_last)) list.items[list.count++] = m;
  }
  if (list.count == 0) return kNoField;
  // From no field, forward gives the first editable field and backward none.
  if (c == 0) return step > 0 ? list.items[0] : kNoField;
  int pos = -1;
  for (uint16_t i = 0; i < list.count; ++i) {
    if (list.items[i] == c) pos = i;
  }
  // A field not in the list (not editable, or not in the walk's range) has no neighbour.
  if (pos < 0) return kNoField;
  int next = pos + step;
  if (next < 0 || next >= list.count) {
    if (!block) return kNoField;
    next = next < 0 ? list.count - 1 : 0;
    SysVarSetBits(kSysScrStat, kScrWrapped, true);
  }
  return list.items[next];
}

ErrCode FieldInputCheck(uint16_t n) {
  const ScreenDef* def = Def();
  // Checks the raw control text against the field's type without storing it; out-of-range numbers,
  // fields with a status, check boxes and fields without a control pass. A refusal adds message
  // 0132 with the caption and the trimmed text as an incident.
  if (def == nullptr || n == 0 || n > def->field_count) return kOk;
  const ScreenField& f = def->fields[n - 1];
  if (f.status != 0 || (f.type == 'L' && SysVarTest(kSysAuxStat, kAuxStatCheck))) return kOk;
  const WinHandle control = FieldControl(n);
  if (control == kNoWin) return kOk;
  StackFrame frame;
  const StrSlice typed = StrNarrow(WindowText(control).c_str());
  if (InputAccepted(static_cast<char>(f.type), typed, static_cast<int16_t>(f.width))) return kOk;
  const StrSlice caption = FieldCaption(n);
  const StrSlice shown = StrTrimBlanks(typed);
  IgnoreResult(IncidentAdd(kErrBadData,
                           MsgFill(Msg("0132"), {caption, shown}, static_cast<uint16_t>(caption.len + shown.len + 80)),
                           0));
  return kErrBadData;
}

uint16_t FieldsInputRefused() {
  const ScreenDef* def = Def();
  if (def == nullptr) return 0;
  // Returns the first field whose text is refused, or 0; checking stops there, so only that field
  // adds an incident.
  for (uint16_t n = 1; n <= def->field_count; ++n) {
    if (FieldInputCheck(n) != kOk) return n;
  }
  return 0;
}

ErrCode FieldAlarm(uint16_t n) {
  const ScreenDef* def = Def();
  if (def == nullptr || n == 0 || n > def->field_count) return kOk;
  // A text the field's type cannot hold holds the focus as an alarm does.
  const ErrCode typed = FieldInputCheck(n);
  if (typed != kOk) return typed;
  StackFrame frame;
  const StrSlice alarm = StrCopy(def->At(def->fields[n - 1].alarm));
  if (alarm.len == 0) return kOk;
  const StrSlice expanded = BracketExpand(alarm, 0);
  // ExprTruth gives 1 for true, 0 for false and an error code otherwise; only 0 is an alarm, and
  // an error is reported under its own name.
  const ErrCode truth = expanded.ok() ? ExprTruth(expanded) : StrErr(expanded);
  if (truth == 1) return kOk;
  if (truth != 0) {
    IgnoreResult(IncidentAdd(truth, ErrName(truth), 0));
    return truth;
  }
  // A leading quoted text followed by more expression is the message.
  const char q = alarm.len > 0 ? alarm[0] : 0;
  // Example: for "'Too big' QTY<100" the quote closes at 8 and text follows, so "Too big" (7
  // characters from 1) is expanded and shown. An alarm that is only a quoted text clears the
  // incidents instead.
  const uint16_t close = (q == '\'' || q == '"') ? StrFindChar(alarm, 1, q, true) : kNotFound;
  if (close != kNotFound && close + 1 < alarm.len) {
    const StrSlice msg = BracketExpand(StrSub(alarm, 1, static_cast<uint16_t>(close - 1)), 0);
    IgnoreResult(IncidentAdd(kErrBadData, msg.ok() ? msg : StrSlice(), 0));
  } else {
    IncidentClear();
  }
  return kErrBadData;
}

namespace {

// The focus move without running the alarm action: 126 when the alarm of
// the current field holds the focus.
ErrCode FocusMove(uint16_t n) {
  // The edit field variable takes the target even when the alarm then holds the focus.
  SysVarSet(kSysCurEdFld, n);
  const ScreenInstance* inst = ScreenInstCurrent();
  if (inst == nullptr) return kOk;
  const uint16_t c = inst->current_field;
  // The alarm may run a procedure that opens a dialog: the instance is
  // looked up again afterwards.
  if (c != 0 && c < n && FieldAlarm(c) != kOk) return kErrBadData;
  if (ScreenInstance* now = ScreenInstCurrent()) now->current_field = n;
  return kOk;
}

ErrCode FocusSeam(uint16_t n) { return FocusMove(n); }

// A field stored as the focus leaves it has no caller to report a failure
// to (a failing assignment of a field it cascades to): it is shown here, so
// that a field left blank never passes for a value computed.
void StoreSeam(uint16_t n, WinHandle) {
  // Only the field number counts: it is turned back into the control id, and the handle is not
  // used.
  const ErrCode rc = FieldFromControl(static_cast<uint16_t>(kFieldIdBase + n));
  if (IsError(rc)) ErrBox(rc);
}

void FirstFieldSeam() {
  ScreenInstance* inst = ScreenInstCurrent();
  if (inst == nullptr) return;
  // The first editable field takes the focus without any alarm, since no field is being left.
  const uint16_t first = FieldNext(0, 1);
  if (first == kNoField) return;
  inst->current_field = first;
  SysVarSet(kSysCurEdFld, first);
  FocusCurrentControl();
}

}  // namespace

ErrCode FieldFocus(uint16_t n) {
  // As FocusMove, with the alarm shown when it holds the focus.
  const ErrCode rc = FocusMove(n);
  if (rc == kErrBadData) AlarmAction();
  return rc;
}

ErrCode FieldFromControl(uint16_t id) {
  // After Escape the typed text is not stored, so the field keeps its buffer value.
  if (!IsFieldId(id) || SysVarGet(kSysLastKey) == kKeyCodeEscape) return kOk;
  const uint16_t n = static_cast<uint16_t>(id - kFieldIdBase);
  const ScreenField f = FieldDefOfScreen(n);
  if (f.status != 0) return kOk;
  const WinHandle control = FieldControl(n);
  if (control == kNoWin) return kOk;
  // A text the type cannot hold is not stored in a changed form: it stays
  // in the control, refused, for the clerk to correct.
  if (FieldInputCheck(n) != kOk) return kErrBadData;
  StackFrame frame;
  const ErrCode rc = FieldPut(kModeEditLoad, n, ControlValue(f, control));
  // Warnings from the store are reported as kOk.
  return IsError(rc) ? rc : kOk;
}

ErrCode FieldLeave() {
  const WinData* w = WindowData(WindowFocus());
  // Stores only when the focus is on a field control, not on a top-level window or another child.
  if (w == nullptr || w->TopLevel() || !IsFieldId(w->id)) return kOk;
  return FieldFromControl(w->id);
}

bool FieldLeavePending() {
  const WinData* w = WindowData(WindowFocus());
  if (w == nullptr || w->TopLevel() || !IsFieldId(w->id)) return false;
  const uint16_t n = static_cast<uint16_t>(w->id - kFieldIdBase);
  const ScreenField f = FieldDefOfScreen(n);
  const WinHandle control = f.status == 0 ? FieldControl(n) : kNoWin;
  if (control == kNoWin) return false;
  StackFrame frame;
  const StrSlice shown = ControlValue(f, control);
  // A text that cannot be converted counts as no pending change.
  return shown.ok() && !StrEq(StrTrimBlanks(shown), StrTrimBlanks(FieldText(n, kRegionCurrent)));
}

// --- Actions ---------------------------------------------------------------------------------

ErrCode ScreenAction(uint16_t action) {
  const ScreenInstance* inst = ScreenInstCurrent();
  const WinSlot* slot = WinSlotOf(InstanceWindow());
  // Without a handler, or with kInstNoHandler, the default actions run.
  if (slot == nullptr || slot->action == nullptr || (inst != nullptr && (inst->flags & kInstNoHandler))) {
    return ScreenDefaultAction(action);
  }
  // The handlers as they stand now: an action may open dialogs, which move
  // the screen tables and reuse window slots, so nothing else is kept
  // across one.
  const WinSlot handlers = *slot;
  ErrCode r = kOk;
  for (;;) {
    r = handlers.action(action, handlers.data);
    // Results below kErrCancelled lose bit value 2 before the chain goes on.
    if (r < kErrCancelled) r = static_cast<ErrCode>(r & ~2);
    if (r != kOk || handlers.after == nullptr) break;
    const ScreenInstance* now = ScreenInstCurrent();
    const ScreenDef* def = Def();
    // After each successful action the after hook picks the next from the edit state, key map and
    // last action; 0xFFFF or any failure ends the chain.
    action = handlers.after(now != nullptr ? now->edit_state : 0, def != nullptr ? def->key_map : 0, action);
    if (action == 0xFFFF) break;
  }
  return r;
}

ErrCode ScreenDefaultAction(uint16_t action) {
  ScreenInstance* inst = ScreenInstCurrent();
  const ScreenDef* def = Def();
  // kErrData means not handled here; ScreenWindowAction turns it into kOk.
  if (inst == nullptr || def == nullptr) return kErrData;
  const uint16_t c = inst->current_field;
  switch (ActionOf(action)) {
    case kWinActNextField:
    case kWinActNextField2: {
      const uint16_t next = FieldNext(c, 1);
      if (next != kNoField) {
        IgnoreResult(FieldFocus(next));
        return kOk;
      }
      // Past the last field the current field's alarm decides: held, the alarm is shown; passed,
      // kActComplete asks the caller to confirm the screen.
      if (FieldAlarm(c) != kOk) {
        AlarmAction();
        return kOk;
      }
      return kActComplete;
    }
    case kWinActPrevField:
    case kWinActPrevField2: {
      const uint16_t prev = FieldNext(c, -1);
      if (prev != kNoField) {
        // FieldFocus shows any alarm itself, so its result is not needed.
        IgnoreResult(FieldFocus(prev));
      } else if (inst->window != kNoWin) {
        // Before the first field the keyboard reaches the toolbar.
        BarButtonFocusLast(inst->window);
      }
      return kOk;
    }
    case kWinActUndoField: {
      if (c == 0) return kOk;
      StackFrame frame;
      // Undo puts back the previous buffer's text, which also refreshes the control.
      const ErrCode rc = FieldPut(kModeEditLoad, c, StrCopy(FieldText(c, kRegionPrevious)));
      return IsError(rc) ? rc : kOk;
    }
    case kWinActAfterBlock: {
      // Inside the line block: on to the first editable field after it;
      // without one the window is complete.
      if (inst->edit_state != kEditStateLines) return kActComplete;
      const FieldList all = FieldsWithFlags(kFieldEditable, 1, kEditHidden - 1);
      for (uint16_t i = 0; i < all.count; ++i) {
        if (all.items[i] > def->bounds_last) {
          IgnoreResult(FieldFocus(all.items[i]));
          return kOk;
        }
      }
      return kActComplete;
    }
    default:
      return kErrData;
  }
}

ErrCode ScreenConfirmCancel(uint16_t action) {
  const uint8_t act = ActionOf(action);
  ErrCode statement = kOk;
  // Cancel and closing run the on-cancel statement; the confirm toolbar action sets kSysLastKey to
  // Enter and saves the screen through the confirm parameter's SCRBACK statement.
  if (act == kWinActCancel || act == kWinActClosing) {
    StackFrame frame;
    statement = RunStatement(StrCopy(ParamCurrent(kParOnCancel, kParamAll)));
  } else if (act == kWinActToolbar && (action >> 8) == kConfirmParam) {
    SysVarSet(kSysLastKey, kKeyCodeEnter);
    StackFrame frame;
    statement = ScreenBack(StrCopy(ParamCurrent(kParOnConfirm, kParamAll)), true);
  }
  ErrCode rc;
  const WinSlot* slot = WinSlotOf(InstanceWindow());
  // The window's confirm hook decides the result, else closing or close by default; a failed
  // statement wins over either.
  if (slot != nullptr && slot->confirm != nullptr) {
    rc = slot->confirm(act);
  } else {
    rc = act == kWinActClosing ? kActResultClosing : kActResultClose;
  }
  return statement != kOk ? statement : rc;
}

ErrCode ScreenWindowAction(uint16_t action) {
  const ScreenInstance* inst = ScreenInstCurrent();
  const uint16_t c = inst != nullptr ? inst->current_field : 0;
  ErrCode rc = kOk;
  switch (ActionOf(action)) {
    case kWinActHelp: {
      // Help pages are shown by the service registered as hook 22, with
      // the page list and the field's number.
      if (const HelpService help = HookFind<kHookHelp>()) {
        StackFrame frame;
        const StrSlice pages = ParamCurrent(kParHelp, kParamAll);
        // The service gets the help parameter and the field number, as in "P1,P2,4" for field 4.
        rc = help(StrFormat(static_cast<uint16_t>(pages.len + 8), "%s,%u", StrCString(pages), c));
      }
      break;
    }
    case kWinActToolbar:
      if ((action >> 8) == kConfirmParam) return ScreenConfirmCancel(action);
      {
        const int16_t key = SysVarGet(kSysLastKey);
        const ScreenDef* def = Def();
        // PageUp or PageDown on a field with dependents recomputes them in browse mode;
        // kErrUndefWarning from that is dropped.
        if ((key == kKeyCodePageUp || key == kKeyCodePageDown) && def != nullptr && c != 0 &&
            def->fields[c - 1].dependents.len != 0) {
          SysVarSetBits(kSysScrStat, kScrBrowse, true);
          rc = FieldCascade(kModeEdit, c);
          SysVarSetBits(kSysScrStat, kScrBrowse, false);
          if (rc == kErrUndefWarning) rc = kOk;
        }
      }
      break;
    case kWinActClosing: {
      const int16_t key = SysVarGet(kSysLastKey);
      // Closing by any key but Enter, Tab or Ctrl+End counts as Escape, so FieldFromControl leaves
      // the typed text unstored.
      if (key != kKeyCodeEnter && key != kKeyCodeTab && key != kKeyCodeCtrlEnd) {
        SysVarSet(kSysLastKey, kKeyCodeEscape);
      }
      return ScreenConfirmCancel(action);
    }
    case kWinActCancel:
      return ScreenConfirmCancel(action);
    case kWinActAlarm:
      ErrBox(kErrBadData);
      rc = kOk;
      break;
    case kWinActWinFocused: {
      // The pending field command: ":"-element 1 is the value of the
      // current field, element 2 the fields to recompute.
      if (c != 0 && DynCount(kDynPendingField) != 0) {
        StackFrame frame;
        const StrSlice cmd = StrCopy(DynLast(kDynPendingField));
        // Popped before it runs, so a failing command is not run again on the next focus.
        IgnoreResult(DynPop(kDynPendingField));
        rc = FieldPut(kModeEditLoad, c, ExprText(ListItem(cmd, ':', 1)));
        if (rc == kOk) rc = FieldsPut(kModeEdit, FieldsByName(ListItem(cmd, ':', 2)));
      }
      break;
    }
    default:
      rc = ScreenDefaultAction(action);
      // Completing the last field confirms as the toolbar confirm button would.
      if (rc == kActComplete) return ScreenConfirmCancel(static_cast<uint16_t>(kConfirmParam << 8 | kWinActToolbar));
      if (rc == kErrBadData) {
        ErrBox(kErrBadData);
        rc = kOk;
      }
      if (rc == kErrData) rc = kOk;
      break;
  }
  // Each successful action ends with the focus back on the current field's control, its text
  // selected.
  if (rc == kOk) FocusCurrentControl();
  return rc;
}

ErrCode DefaultWindowHandler(uint16_t action, intptr_t) {
  // Window-wide defaults run first; kErrData from them means not handled, and the screen's own
  // actions follow.
  const ErrCode rc = ScreenActionWinDefault(action);
  return rc == kErrData ? ScreenWindowAction(action) : rc;
}

// --- Statements and regions -------------------------------------------------------------------

ErrCode ScreenBack(StrSlice statement, bool save) {
  StackFrame frame;
  // Acts only on a statement "SCRBACK=name" with a string variable, e.g. "SCRBACK=S$": saving
  // copies the whole current buffer into S$; restoring copies S$ into the previous buffer, only
  // when it is at least total_width long. Anything else returns kOk without effect.
  if (!StrEq(StrTrimBlanks(ListItem(statement, '=', 1)), "SCRBACK")) return kOk;
  const StrSlice name = StrTrimBlanks(ListItem(statement, '=', 2));
  if (VarKindOf(name) != 3 && (name.len == 0 || name[name.len - 1] != '$')) return kOk;
  if (ScreenInstCurrent() == nullptr || Def() == nullptr) return kOk;
  if (save) return VarAssignText(name, StrSlice(ScreenInstCurrent()->current, Def()->total_width), true);
  const StrSlice value = ExprText(name);
  // Read after the evaluation, which may have moved the screen tables.
  ScreenInstance* inst = ScreenInstCurrent();
  const ScreenDef* def = Def();
  if (inst != nullptr && def != nullptr && value.ok() && value.len >= def->total_width) {
    std::memcpy(inst->previous, value.text, def->total_width);
  }
  return kOk;
}

ErrCode ScreenSetStatements(uint16_t e) {
  StackFrame frame;
  StrSlice value = StrUnquote(StrCopy(ParamCurrent(kParSet, kParamAll)));
  if (value.len == 0) return kOk;
  value = BracketExpand(value, 0);
  if (!value.ok()) return StrErr(value);
  // A single element serves every call; otherwise element e. Example "SCRBACK=S$,X=1": call 1
  // restores the previous buffer from S$, call 2 runs X=1.
  const StrSlice element = ListItem(value, ',', ListCount(value, ',') == 1 ? 1 : e);
  if (e == 1) return ScreenBack(element, false);
  const ErrCode rc = ExprRun(element);
  return IsStatementError(rc) ? rc : kOk;
}

uint16_t ScreenRegion(uint16_t code) {
  ScreenInstance* inst = ScreenInstCurrent();
  const ScreenDef* def = Def();
  if (inst == nullptr || def == nullptr) return kErrScreenStruct;
  // Bits 8 to 64 choose the buffer and the low three bits the operation: code 18 is 16+2, pushing
  // the previous buffer. Region 32 works on record 2 of the main file, region 64 on two records.
  const uint16_t region = code & 0x78;
  const uint16_t op = code & 7;
  char* base = nullptr;
  uint8_t which = 1;
  uint16_t records = 1;
  switch (region) {
    case 8: base = inst->current; break;
    case 16: base = inst->previous; break;
    case 24: base = inst->record_copy; break;
    case 32: base = inst->record_copy2; which = 2; break;
    case 64: base = inst->record_copy; records = 2; break;
    default: return kErrData;
  }
  const uint16_t width = def->total_width;
  switch (op) {
    // Op 0 pushes a one-byte zero mark; op 1 pops down to and including the latest mark, or
    // empties the stack.
    case 0: return DynPush(kDynScreenStack, StrSlice("\0", 1));
    case 1:
      while (DynCount(kDynScreenStack) != 0) {
        const StrSlice top = DynLast(kDynScreenStack);
        const bool mark = top.len == 1 && top[0] == '\0';
        IgnoreResult(DynPop(kDynScreenStack));
        if (mark) break;
      }
      return kOk;
    case 2: return DynPush(kDynScreenStack, StrSlice(base, width));
    case 3: {
      if (DynCount(kDynScreenStack) == 0) return kErrData;
      const StrSlice top = DynLast(kDynScreenStack);
      // Pops into the region, copying at most total_width bytes; a shorter entry leaves the rest
      // of the buffer unchanged.
      std::memcpy(base, top.text, top.len < width ? top.len : width);
      return DynPop(kDynScreenStack);
    }
    case 4:
    case 5: {
      if (def->main_file == 0) return kErrData;
      char* record = RecordData(def->main_file, which);
      const StrSlice current = RecordText(def->main_file, 1);
      if (record == nullptr || !current.ok()) return kErrFileNotInit;
      // The length is the main file's record length, twice that for region 64, not total_width.
      const size_t len = static_cast<size_t>(current.len) * records;
      if (op == 4) {
        std::memcpy(base, record, len);
      } else {
        std::memcpy(record, base, len);
      }
      return kOk;
    }
    // memmove because region 8 is the current buffer itself.
    case 6: std::memmove(base, inst->current, width); return kOk;
    default: return 0xFFFF;
  }
}

// --- Opening ----------------------------------------------------------------------------------

void ScreenWindowBind() {
  WinSlot* slot = WinSlotOf(WinTop());
  // The top window's slot records the current instance number, tying window and screen together.
  const uint16_t n = ScreenCounts(kCountCurrentInst);
  if (slot != nullptr && n != kNoScreen) slot->value = n;
}

ErrCode ScreenWindowCreate(StrSlice call, uint16_t flags, WinHandle* win) {
  constexpr int16_t kTopMargin = 1;
  constexpr int16_t kExtraRows = 2;
  StackFrame frame;
  ScreenCallMetrics(call);
  WinOverrideMetricsSet(0, kTopMargin, kExtraRows, 0);
  SysVarSet(kSysWMaxRow, ScreenCallParse(call).wmax_row);
  // Option 4 takes the first title of message 0022, otherwise the second.
  const StrSlice title = ListItem(Msg("0022"), ',', (flags & 4) ? 1 : 2);
  *win = WinCreate(kWinKindScreen, 0, title, 0, kNoValue, kNoValue, nullptr);
  if (*win == kNoWin) return kErrWinControl;
  // The screen's labels are shown and its file must exist, whatever the
  // window below (a menu) left in _SCRSTAT.
  SysVarSetBits(kSysScrStat, kScrCollectLabels | kScrFileOptional | kScrBindByName, false);
  const ErrCode rc = ScreenWindowOpen(call, flags);
  // A failed open closes the new window and leaves kNoWin in *win.
  if (rc != kOk) {
    WinClose(*win);
    *win = kNoWin;
  }
  return rc;
}

ErrCode ScreenWindowOpen(StrSlice call, uint16_t options) {
  StackFrame frame;
  const ScreenCall sc = ScreenCallParse(call);
  // Each later step runs only while rc is at most kErrIncidents; a worse code closes the screen at
  // the end.
  ErrCode rc = ScreenLoad(sc.base, sc.name, sc.number, sc.columns, sc.rows, sc.main_file, sc.pending);
  if (rc != kOk) return rc;
  ScreenWindowBind();
  rc = ScreenSetWin(static_cast<uint8_t>(options));
  const uint8_t main = Def()->main_file;
  if (rc == kOk && (options & 16)) {
    StrSlice open = ParamCurrent(kParOpen, kParamAll);
    // The main file, named by the call or by FILEDEF$, is opened last (as
    // the current file).
    if (main != 0) open = StrJoin(open, ",", StrFormat(8, "%u", main));
    rc = OpenFileSet(open);
    SysVarSet(kSysIer, rc);
    // A failed open restores the previous file set; rc is also kept in kSysIer.
    if (IsError(rc)) {
      IgnoreResult(OpenFileSet("RESTORE"));
    } else if (rc <= 2 && main != 0) {
      rc = RelupLoad(main, ParamCurrent(kParRelOpt, kParamAll));
    }
  }
  if (rc <= kErrIncidents) rc = ScreenSetStatements(1);
  ScreenInstance* inst = ScreenInstCurrent();
  if (rc <= kErrIncidents) {
    // The state starts as kEditNew when the main file has an open mode, kEditEdit with option 32,
    // kEditSearch otherwise.
    inst->edit_state = main != 0 && FileOpenMode(main) != 0 ? 8 : (options & 32) ? 3 : 2;
    if (main != 0 && (options & 4) && !(options & 32)) {
      // The first record shown: a new one in append mode, else the first
      // on the instance's key.
      SelectKey(main, inst->index);
      const ErrCode moved = FileMove(main, inst->edit_state == 8 ? 1 : 0x24);
      // Fields are loaded only when the move read a record or left no more than an incident.
      if (moved <= kErrIncidents) {
        SysVarSet(kSysCurFil, main);
        rc = FieldsRecompute(kModeLoad, 1, Def()->field_count);
      }
    }
  }
  // Option 32 loads every field without any record move.
  if (rc <= kErrIncidents && (options & 32)) rc = FieldsRecompute(kModeLoad, 1, Def()->field_count);
  if (rc > kErrIncidents) IgnoreResult(ScreenClose(0xFFFF));
  return IsError(rc) ? rc : kOk;
}

void FieldEditConnect(bool connect) {
  // Registers the window actions and the three seams, or null for each when disconnecting.
  ServiceRegister<kSvcDefaultAction>(connect ? ScreenWindowAction : nullptr);
  ServiceRegister<kSvcFieldFocus>(connect ? FocusSeam : nullptr);
  ServiceRegister<kSvcFieldStore>(connect ? StoreSeam : nullptr);
  ServiceRegister<kSvcFirstField>(connect ? FirstFieldSeam : nullptr);
}

}  // namespace gestor
