// Single-file record maintenance windows and the record actions, edit
// states and status row they share with document windows.
#include "screens/maint_window.h"

#include <cassert>
#include <string>

#include "base/record_actions.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/maint_record.h"
#include "data/record_buffer.h"
#include "data/record_list.h"
#include "data/relup.h"
#include "expr/bracket.h"
#include "expr/scr_stat.h"
#include "expr/variables.h"
#include "platform/window.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/accept_dialog.h"
#include "screens/button_bars.h"
#include "screens/documents.h"
#include "screens/edit_state.h"
#include "screens/field_controls.h"
#include "screens/field_edit.h"
#include "screens/key_map.h"
#include "screens/line_table.h"
#include "screens/loss_question.h"
#include "screens/params.h"
#include "screens/screen_keys.h"
#include "screens/screen_load.h"
#include "screens/window_manager.h"
#include "screens/window_stack.h"

namespace gestor {

namespace {

constexpr uint8_t kToolbarRecords = 1;   // "NEW,TOP,PRV,NXT,BOT,FND,SVE,DEL"
constexpr uint16_t kNoRecordAction = 0x00FF;
constexpr uint16_t kStayCode = 0;
constexpr uint8_t kFlagOpenFiles = 16;     // window flag: the window opens its files
constexpr uint16_t kDocumentHeader = 1;   // kMaintPart of a document's header
// "Datos Cambiados. Grabacion canceleda" in the record results (0023).
constexpr uint16_t kSaveCancelledElement = 7;

ScreenInstance* Inst() { return ScreenInstCurrent(); }

ScreenDef* Def() {
  const ScreenInstance* inst = Inst();
  return inst != nullptr ? ScreenDefAt(inst->definition) : nullptr;
}

uint8_t MainFile() {
  const ScreenDef* def = Def();
  return def != nullptr ? def->main_file : 0;
}

uint16_t Index() {
  const ScreenInstance* inst = Inst();
  return inst != nullptr && inst->index != 0 ? inst->index : 1;
}

bool InList(const FieldList& list, uint16_t n) {
  for (uint16_t i = 0; i < list.count; ++i) {
    if (list.items[i] == n) return true;
  }
  return false;
}


bool IsKeyField(uint16_t n) { return MaintIsKeyField(n); }

uint8_t BaseState(uint8_t state) { return static_cast<uint8_t>(state & ~kEditNew); }

// The first editable field in edit order that is (or is not) a field of
// the current key; 0 when there is none.
uint16_t FirstField(bool key) {
  const FieldList keys = ScreenKeyFields(Index());
  const FieldList order = FieldsWithFlags(kFieldEditable, 1, kEditHidden - 1);
  for (uint16_t i = 0; i < order.count; ++i) {
    if (InList(keys, order.items[i]) == key) return order.items[i];
  }
  return 0;
}

// The recomputation event of the current focus.
EditEvent FocusEvent() {
  const ScreenInstance* inst = Inst();
  const ScreenDef* def = Def();
  const uint16_t e = inst->current_field;
  if (e > def->field_count) return EditEvent::kFocusBeyond;
  if (e == 0) return EditEvent::kFocusNone;
  // The last field of a document header is its type field.
  if (e == def->field_count && inst->maint_values[kMaintPart] == kDocumentHeader) return EditEvent::kFocusLast;
  if (def->bounds_first != 0 && e > def->bounds_last) return EditEvent::kFocusAfterLines;
  if (def->bounds_first != 0 && e >= def->bounds_first) return EditEvent::kFocusLines;
  return IsKeyField(e) ? EditEvent::kFocusKey : EditEvent::kFocusOther;
}

// The field an explicitly set state puts the focus on (0: leave it).
uint16_t FocusFor(uint8_t state) {
  const uint16_t c = Inst()->current_field;
  switch (state == kEditNew ? kEditNew : BaseState(state)) {
    case kEditSearch: return IsKeyField(c) ? 0 : FirstField(true);
    case kEditEdit: return c != 0 && !IsKeyField(c) ? 0 : FirstField(false);
    case kEditHeader:
    case kEditNew: return FieldNext(0, 1) != kNoField ? FieldNext(0, 1) : 0;
    default: return 0;
  }
}

// The key fields take input while searching and the other fields while
// editing; the key of a record read is not typed over by mistake, while a
// key typed for a new record can still be corrected. A new entry, the
// lines and the summary leave every field as the screen made it, and so
// does a screen that shows no field of its key.
void FieldsEnable(uint8_t state) {
  const ScreenInstance* inst = Inst();
  const ScreenDef* def = Def();
  const uint8_t base = BaseState(state);
  const bool split = (state & kEditNew) == 0 && ScreenKeyFields(Index()).count != 0;
  const bool lock_others = split && base == kEditSearch;
  const bool lock_key = split && base == kEditEdit && LastStatus(def->main_file) <= kStatusBefore;
  for (uint16_t n = 1; n <= def->field_count; ++n) {
    const WinHandle control = WindowChild(inst->window, static_cast<uint16_t>(kFieldIdBase + n));
    if (control == kNoWin) continue;
    const bool read_only = FieldFixed(*def, n) || (IsKeyField(n) ? lock_key : lock_others);
    MsgSend(control, kEditSetReadOnly, read_only ? 1 : 0, 0);
  }
}

// The status text of a state: element of message 0027, then STATMSG$.
StrSlice StatusText(uint8_t state) {
  StackFrame frame;
  StrSlice text = StrTrimBlanks(ListItem(Msg("0027"), ',', EditStatusElement(state)));
  StrSlice own = StrCopy(ParamCurrent(kParStatMsg, kParamAll));
  if (own.ok() && own.len == 4 && StrToInt(own) != 0) own = Msg(own);
  if (own.ok() && own.len != 0) text = StrJoin(text, " ", own);
  return frame.Return(text);
}

// Whether the key 1 of a record read was typed over.
bool KeyTypedOver(uint8_t file) {
  if (LastStatus(file) > kStatusBefore) return false;
  StackFrame frame;
  return !StrEq(CurrentKeyValue(file, 1), KeyFromRecord(file, 1, RecordText(file, kRecordSaved)));
}

// Whether the current record holds values under an empty key 1.
bool KeyEmptyWithData(uint8_t file) {
  StackFrame frame;
  const StrSlice key = CurrentKeyValue(file, 1);
  return key.ok() && StrTrimBlanks(key).len == 0 && StrTrimBlanks(RecordText(file, kRecordCurrent)).len != 0;
}

// Puts the saved key-1 fields of the record back over the current ones.
void RestoreKeyFields(uint8_t file) {
  StackFrame frame;
  const KeyFieldList keys = KeyFields(file, Index());
  for (uint16_t i = 0; i < keys.count; ++i) {
    (void)SetField(file, keys.fields[i], StrCopy(GetField(file, keys.fields[i], kRecordSaved)));
  }
}

// The print action of a window with DOC$.
ErrCode PrintRecord(uint8_t file) {
  StackFrame frame;
  const StrSlice doc = StrCopy(ParamCurrent(kParDoc, kParamAll));
  if (doc.len == 0) return kOk;
  const auto print = ServiceFind<kSvcMaintPrint>();
  if (print == nullptr) return IncidentAdd(kErrFeatureRemoved, "DocPrint", 1);
  const uint16_t key = CurrentKey(file);
  const StrSlice key_text = CurrentKeyValue(file, key);
  if (!key_text.ok()) return StrErr(key_text);
  return print(file, key, key_text, doc, StrCopy(ParamCurrent(kParDocSets, kParamAll)));
}

// Field navigation and the keys of the fields.
ErrCode FieldAction(uint16_t action, uint8_t* state) {
  // Leaving a field runs its follow-up, which may open a dialog and move
  // the screen tables: the instance is looked up afresh after each call.
  const uint16_t c = Inst()->current_field;
  if (ActionOf(action) == kWinActNextField && c != 0) {
    const bool windows = (Def()->fields[c - 1].flags & kFieldWindows) != 0;
    StackFrame frame;
    IgnoreResult(FieldLeave());
    if (FieldInputCheck(c) != kOk) {
      // Refused as typed: nothing is looked up or opened with the value
      // the field held before.
      MaintAlarmShow();
      return kOk;
    }
    ScreenInstance* inst = Inst();
    if (windows && StrTrimBlanks(FieldText(c, kRegionCurrent)).len == 0 &&
        c != inst->maint_values[kMaintSubwindowField]) {
      inst->maint_values[kMaintSubwindowField] = c;
      return FieldWindows();
    }
    if (SysVarGet(kSysLastKey) == kKeyCodeEnter && BaseState(inst->edit_state) == kEditSearch && IsKeyField(c) &&
        StrTrimBlanks(ScreenKeyText(Index())).len != 0) {
      const ErrCode rc = MaintQuickFind();
      if (rc == kOk) {
        *state = EditTransition(Inst()->edit_state, EditEvent::kFound).state;
        return kOk;
      }
    }
  }
  ErrCode rc = ScreenDefaultAction(action);
  if (Inst()->current_field != c) MaintFocusField(Inst()->current_field);
  if (rc == kActComplete) {
    // Enter on the last field, or Ctrl+End: the record is complete.
    *state = MaintRecordAction(kButtonSave);
    rc = kOk;
  }
  return rc == kErrData ? kOk : rc;
}

// What a record action code does once the button is settled, for a button
// and for Escape's "yes" alike: the delete asked first (false when refused)
// or a key typed over put back (*code becomes 0), the values shown kept,
// the record step, SET$ after a clear, the result shown and the fields
// redrawn.
bool RecordSteps(uint8_t file, uint16_t* code, RecordStepResult* r) {
  StackFrame frame;
  if (*code == kActDelete) {
    if (MsgAsk(Msg("0025"), StrSlice()) != 1) return false;
  } else if (KeyTypedOver(file)) {
    // The key of a record read was typed over: nothing is written.
    MsgBox(Msg("0024"), StrSlice(), kMsgInfo);
    RestoreKeyFields(file);
    *code = kStayCode;
  }
  RecordStepArgs args;
  args.file = file;
  args.code = *code;
  args.selection = ScreenSelection();
  args.empty_test = StrCopy(ParamCurrent(kParIk1, kParamAll));
  args.typed_key = ScreenKeyExpression(1);
  const StrSlice saved = StrCopy(ParamCurrent(kParSaved, kParamAll));
  args.saved = saved.len != 0 ? BracketExpand(saved, 0) : saved;
  if (!args.typed_key.ok()) args.typed_key = StrSlice();
  if (!args.saved.ok()) args.saved = StrSlice();
  ScreenRegion(kRegionKeepValues);
  if ((*code & kSavePutIn) != 0 && (LastStatus(file) > kStatusBefore || RecordChanged(file))) MaintDatesShownKeep();
  *r = MaintRecordStep(args);
  if ((*code & kSavePutIn) != 0 && IsError(r->result) && FileChangedElsewhere(file)) {
    // Another terminal saved or deleted the record after it was read here:
    // nothing was stored. Read again, it shows what now stands (the values
    // typed go, as asked); kept, the values stay to be edited.
    IncidentClear();
    if (MsgAsk(Msg("0141"), StrSlice()) == 1) {
      // The record at the position, read whole from where it is kept (or
      // the one that took its place).
      *code = kStayCode;
      const ErrCode read = FileMove(file, kActReload);
      r->result = IsError(read) ? read : kOk;
      r->moved = false;
      MaintShowResult(r->result);
    }
    IgnoreResult(MaintRedraw());
    return true;
  }
  if ((*code & kActClear) && !IsError(r->result)) IgnoreResult(ScreenSetStatements(2));
  if ((*code & kSavePutIn) != 0 && IsError(r->result)) {
    // A refused save (the record in use, changed by another terminal)
    // says so beside its cause: nothing of what is shown was stored.
    IgnoreResult(IncidentAdd(r->result, ListItem(Msg("0023"), ',', kSaveCancelledElement), 1));
  }
  MaintShowResult(r->result);
  IgnoreResult(MaintRedraw());
  return true;
}

}  // namespace

bool MaintIsKeyField(uint16_t n) { return n != 0 && InList(ScreenKeyFields(Index()), n); }

void MaintFocusField(uint16_t n) {
  ScreenInstance* inst = Inst();
  if (inst == nullptr || n == 0) return;
  inst->current_field = n;
  SysVarSet(kSysCurEdFld, n);
  const WinHandle control = WindowChild(inst->window, static_cast<uint16_t>(kFieldIdBase + n));
  if (control != kNoWin) {
    WindowFocusSet(control);
    MsgSend(control, kEditSetSel, 0, -1);
  }
}

bool MaintFieldExit() {
  ScreenInstance* inst = Inst();
  const ScreenDef* def = Def();
  if (inst == nullptr || def == nullptr) return false;
  const uint16_t c = inst->current_field;
  if (c == 0 || c > def->field_count || (def->fields[c - 1].flags & kFieldWindows) == 0) return false;
  if (SysVarGet(kSysLastKey) != kKeyCodeEnter || c == inst->maint_values[kMaintSubwindowField]) return false;
  IgnoreResult(FieldLeave());   // its follow-up may open a dialog: the instance is read again
  {
    StackFrame frame;
    if (StrTrimBlanks(FieldText(c, kRegionCurrent)).len == 0) return false;
  }
  Inst()->maint_values[kMaintSubwindowField] = c;
  const ErrCode rc = FieldWindows();
  if (IsError(rc)) ErrBox(rc);
  return true;
}

void MaintStateSet(uint8_t state) {
  ScreenInstance* inst = Inst();
  const ScreenDef* def = Def();
  if (inst == nullptr || def == nullptr) return;
  const bool recompute = state == kEditRecompute;
  if (recompute) {
    state = EditTransition(inst->edit_state, FocusEvent()).state;
    // On the key the values are kept as they are before a search changes
    // them.
    if (BaseState(state) == kEditSearch) ScreenRegion(kRegionKeepValues);
  }
  assert(EditStateValid(state));
  inst->edit_state = state;
  StackFrame frame;
  ControlText(kIdStatusBox2, StatusText(state));
  if (def->bounds_first == 0) ControlText(kIdIndexButton, StrFormat(16, "[ %u ]", Index()));
  FieldsEnable(state);
  if (!recompute) MaintFocusField(FocusFor(state));
}

ErrCode MaintRedraw() {
  const ScreenDef* def = Def();
  if (def == nullptr || def->main_file == 0) return kErrScreenStruct;
  SysVarSet(kSysCurFil, def->main_file);
  return FieldsRecompute(kModeLoad, 1, def->field_count);
}

void MaintDatesShownKeep() {
  const ScreenDef* def = Def();
  if (def == nullptr || def->main_file == 0) return;
  StackFrame frame;
  for (uint16_t n = 1; n <= def->field_count; ++n) {
    const ScreenField& f = def->fields[n - 1];
    if (f.type != 'D' || f.edit_order == kEditHidden || (f.flags & kFieldMainFile) == 0) continue;
    StackFrame each;
    const StrSlice shown = StrTrimBlanks(FieldText(n, kRegionCurrent));
    if (shown.len != 0 && StrTrimBlanks(GetField(def->main_file, f.file_field, kRecordCurrent)).len == 0) {
      IgnoreResult(SetField(def->main_file, f.file_field, shown));
    }
  }
}

void MaintAlarmShow() {
  ErrBox(kErrBadData);
  // The box gave the focus back without a selection: the field held must
  // take typing at once, its text selected to be typed over.
  if (const ScreenInstance* inst = Inst()) MaintFocusField(inst->current_field);
}

void MaintShowResult(ErrCode result) {
  if (result >= 1 && result <= kErrIncidents) {
    StackFrame frame;
    MsgBox(ListItem(Msg("0023"), ',', result), StrSlice(), kMsgInfo);
  } else if (IsError(result) || result == kErrNoData) {
    // kErrNoData: the record shown is no longer the one at the file's
    // position, so nothing was saved or deleted; that must not pass as done.
    ErrBox(result);
  }
}

uint8_t MaintRecordAction(uint8_t button) {
  const uint8_t file = MainFile();
  if (file == 0) return kEditRecompute;
  StackFrame frame;
  IgnoreResult(FieldLeave());
  const uint8_t asked = button;
  if (button == kButtonSave && LastStatus(file) != kStatusFound) button = kButtonNew;
  uint16_t code = RecordActionCode(ListItem(kActionWords, ',', button));
  if (MaintFieldExit()) return kEditRecompute;
  if (code == kNoRecordAction || code == 0xFFFF) {
    if (button == kButtonPrint) MaintShowResult(PrintRecord(file));
    return kEditRecompute;
  }
  const int16_t void_mode = ParamInt(ParamCurrent(kParVoidMode, kParamAll));
  if (void_mode > 0) code = static_cast<uint16_t>(code & ~void_mode);
  if ((code & kSavePutIn) != 0 && code != kActDelete) {
    // A field holding a text its type cannot hold would be saved without
    // it: the save waits for the correction.
    if (const uint16_t refused = FieldsInputRefused(); refused != 0) {
      MaintFocusField(refused);
      MaintAlarmShow();
      return kEditRecompute;
    }
    // Saving a new entry whose key is empty would store nothing and clear
    // what was typed.
    if ((asked == kButtonSave || asked == kButtonInsert) && LastStatus(file) > kStatusBefore &&
        KeyEmptyWithData(file)) {
      MaintShowResult(kSaveDuplicateKey);
      MaintFocusField(FirstField(true));
      return kEditRecompute;
    }
  }
  RecordStepResult r;
  if (!RecordSteps(file, &code, &r)) return kEditRecompute;
  // Refused, the values stay in their edit state: the clerk may save
  // again, or leave (asked first) and read the record anew.
  if ((code & kSavePutIn) != 0 && IsError(r.result)) return kEditRecompute;
  ScreenInstance* inst = Inst();
  if (r.moved) return EditTransition(inst->edit_state, EditEvent::kMoved).state;
  if (code & kActClear) return EditTransition(inst->edit_state, EditEvent::kCleared).state;
  return EditTransition(inst->edit_state, EditEvent::kStayed).state;
}

ErrCode MaintLeave() {
  ScreenInstance* inst = Inst();
  const ScreenDef* def = Def();
  if (inst == nullptr || def == nullptr) return kMaintClose;
  const uint8_t file = def->main_file;
  const uint8_t state = inst->edit_state;
  const EditEvent leave = def->begin_field == 0 ? EditEvent::kLeaveAtBegin : EditEvent::kLeave;
  const bool ask = (inst->flags & kInstNoLossQuestion) == 0;
  if (file != 0 && state >= kEditEdit && ask &&
      !StrEq(RecordText(file, kRecordCurrent), RecordText(file, kRecordSaved))) {
    if (!LossConfirmed(file)) return 1;
    // Yes: the record is cleared as NEW clears it, and the changes go with it.
    uint16_t code = kActClear;
    RecordStepResult cleared;
    (void)RecordSteps(file, &code, &cleared);
  }
  if (file == 0) return kMaintClose;
  const EditStep step = EditTransition(state, leave);
  if (step.effect == EditEffect::kClose) return kMaintClose;
  MaintStateSet(step.state);
  return kOk;
}

ErrCode MaintFindDialog() {
  const uint8_t file = MainFile();
  if (file == 0) return kErrScreenStruct;
  StackFrame frame;
  StrSlice spec;
  for (uint16_t f = 1; f <= FieldCount(file); ++f) {
    StackFrame each;
    const StrSlice name = FieldName(file, f);
    const char type = static_cast<char>(FieldType(file, f));
    // A text is compared without the blanks that fill its field, so that a
    // name is found as it is typed ("*" still matches any rest).
    const char* format = type == 'A' ? "'%s:':'%c%u':FN$TRIM(%s{})==" : "'%s:':'%c%u':%s{}==";
    const StrSlice entry = StrFormat(static_cast<uint16_t>(2 * name.len + 40), format, StrCString(name), type,
                                     FieldWidth(file, f), StrCString(name));
    spec = each.Return(spec.len == 0 ? entry : StrJoin(spec, ",", entry));
  }
  const AcceptResult r = AcceptAsk(Msg("0096"), spec);
  if (r.status != kOk) return r.status == kErrCancelled ? kErrCancelled : r.status;
  const StrSlice condition = StrCopy(r.condition);
  uint16_t status = RecordLocate(file, kActNext & 0xFF, condition, StrSlice(), LocateEach{});
  if (status == kStatusEnd) {
    // Not after the record shown: from the first one (the search that
    // follows gives the status).
    IgnoreResult(FileMove(file, kActTop & 0xFF));
    status = RecordLocate(file, kActNext & 0xFF, condition, StrSlice(), LocateEach{});
  }
  if (status != kStatusFound) {
    IgnoreResult(FileMove(file, kActTop & 0xFF));   // back to the start; the search's status is shown
    IgnoreResult(MaintRedraw());
    MaintShowResult(status > kErrIncidents ? ErrCode{status} : kStatusEnd);
    return status;
  }
  IgnoreResult(MaintRedraw());
  return kOk;
}

void MaintNextKey() {
  ScreenInstance* inst = Inst();
  const uint8_t file = MainFile();
  if (inst == nullptr || file == 0) return;
  inst->index = static_cast<uint16_t>(Index() >= KeyCount(file) ? 1 : Index() + 1);
  SelectKey(file, inst->index);
  const FieldList keys = ScreenKeyFields(inst->index);
  if (keys.count != 0) MaintFocusField(keys.items[0]);
}

ErrCode MaintQuickFind() {
  ScreenInstance* inst = Inst();
  const uint8_t file = MainFile();
  if (inst == nullptr || file == 0) return kErrScreenStruct;
  StackFrame frame;
  const uint16_t key = Index();
  StrSlice text = StrCopy(ScreenKeyText(key));
  if (!text.ok()) return StrErr(text);
  if (key > 1) text = StrTrimBlanks(text, kTrimRight);
  if (StrTrimBlanks(text).len == 0) {
    MaintNextKey();
    return kStatusEnd;
  }
  ErrCode status = FileFind(file, key, text, 0);
  if (status != kStatusFound && key > 1) status = FileFind(file, key, text, kFindReadNext);
  if (status > kErrIncidents) {
    MaintShowResult(status);
    return status;
  }
  if (status != kStatusFound && !(key > 1 && status == kStatusBefore)) {
    const ErrCode rc = MaintNewEntry(file, key, text);
    return rc != kOk ? rc : ErrCode{kStatusBefore};
  }
  const StrSlice found = CurrentKeyValue(file, key);
  SysVarSet(kSysIer, found.len >= text.len && StrEq(StrSub(found, 0, text.len), text) ? 0 : 1);
  if (StrTrimBlanks(text).len != 0) IgnoreResult(ScreenSetStatements(2));
  return MaintRedraw();
}

ErrCode MaintNewEntry(uint8_t file, uint16_t key, StrSlice key_text) {
  StackFrame frame;
  const std::string typed = key_text.ok() ? key_text.str() : std::string();   // it may lie in the record
  ErrCode rc = ClearRecord(file, 0);
  if (rc == kOk) rc = PutKeyValue(file, key, StrOf(typed));
  FileCtrl(file)->words[kCtrlStatus] = kStatusCleared;
  if (rc != kOk) return rc;
  IgnoreResult(ScreenSetStatements(2));
  return MaintRedraw();
}

void MaintClose(bool restore) {
  ScreenInstance* inst = Inst();
  const ScreenDef* def = Def();
  if (inst == nullptr || def == nullptr) return;
  const uint16_t n = ScreenCounts(kCountCurrentInst);
  const uint8_t file = def->main_file;
  const uint16_t base = def->slot_base;
  const uint16_t lines = inst->maint_values[kMaintLines];
  // Only a window that opened its files (window flag 16) loaded their
  // relational update and pushed an open-file set of its own.
  const bool opened = (def->window_flags & kFlagOpenFiles) != 0;
  const WinHandle win = inst->window;
  if (win != kNoWin && WindowExists(win)) WinClose(win);
  if (restore) {
    if (lines != kNoLineTable) IgnoreResult(LineTableRelease(lines));
    if (opened && file != 0) IgnoreResult(RelupUnload(file, base));
    if (opened) IgnoreResult(OpenFileSet("RESTORE"));
  }
  IgnoreResult(ScreenClose(n));
}

ErrCode MaintWindowOpen(StrSlice call, uint16_t flags, StrSlice buttons, MaintHandler handler) {
  StackFrame frame;
  WinHandle win;
  ErrCode rc = ScreenWindowCreate(call, flags, &win);
  if (rc != kOk) return rc;
  ScreenInstance* inst = Inst();
  const ScreenDef* def = Def();
  if (def->main_file == 0) {
    // A maintenance window without a data file has nothing to maintain.
    IgnoreResult(ScreenClose(kNoScreen));
    WinClose(win);
    return IncidentAdd(kErrData, "FILEDEF$", 1);
  }
  inst->window = win;
  inst->maint_values[kMaintLines] = kNoLineTable;
  inst->maint_values[kMaintSubwindowField] = 0;
  inst->maint_values[kMaintPart] = 0;
  inst->edit_state = kEditSaved;
  Toolbar(kToolbarRecords, buttons);
  StatusBar(def->bounds_first == 0 ? (kStatusIndex | kStatusBox1 | kStatusBox2) : (kStatusBox1 | kStatusBox2));
  rc = ScreenActionSet(handler, nullptr, 0);
  SysVarSet(kSysCurFil, def->main_file);
  MaintStateSet(kEditRecompute);
  WinShow(kNoValue);
  return rc;
}

ErrCode MantMain(StrSlice call, uint16_t default_flags) {
  const int16_t own = ListItemInt(call, ',', 7);
  return MaintWindowOpen(call, own != 0 ? static_cast<uint16_t>(own) : default_flags, StrSlice(), MantAction);
}

ErrCode MantAction(uint16_t action, intptr_t) {
  // `inst` only before calls that may open a dialog (they move the screen
  // tables); Inst() after them.
  ScreenInstance* inst = Inst();
  if (inst == nullptr || Def() == nullptr) return kErrScreenStruct;
  uint8_t state = kEditRecompute;
  ErrCode rc = kOk;
  switch (ActionOf(action)) {
    case kWinActNotify:
      inst->maint_values[kMaintSubwindowField] = inst->current_field;
      rc = FieldWindows();
      break;
    case kWinActHelp:
      return ScreenWindowAction(action);
    case kWinActCancel:
      rc = MaintLeave();
      if (rc == kMaintClose) {
        MaintClose(true);
        return kMaintClosed;
      }
      if (rc == kOk) {
        IgnoreResult(MaintRedraw());
        MaintFocusField(Inst()->current_field);   // its text selected again
      }
      return kOk;
    case kWinActUserMsg:
      break;
    case kWinActTextCaptured:
      return kOk;
    case kWinActToolbar:
      switch (ActionParam(action)) {
        case kButtonFind:
          rc = MaintFindDialog();
          if (rc == kOk) state = EditTransition(Inst()->edit_state, EditEvent::kFound).state;
          if (rc <= kErrCancelled) rc = kOk;
          break;
        case kButtonKey:
          if (BaseState(inst->edit_state) == kEditSearch) {
            MaintNextKey();
            IgnoreResult(MaintRedraw());
            state = kEditSearch;
          }
          break;
        case kParamOk:
          break;
        default:
          state = MaintRecordAction(ActionParam(action));
          break;
      }
      break;
    case 27:
      MaintNextKey();
      break;
    case kWinActClosing:
      MaintClose(true);
      return kMaintClosed;
    case kWinActCloseTop:
      return ScreenActionWinDefault(action);
    case kWinActAlarm:
      MaintAlarmShow();
      break;
    case 41:
      if (MaintQuickFind() == kOk) state = EditTransition(Inst()->edit_state, EditEvent::kFound).state;
      break;
    case 42:
      state = MaintRecordAction(kButtonSave);
      break;
    case kWinActWinFocused:
      rc = ScreenWindowAction(action);
      break;
    case kWinActFirstFocus:
      rc = ScreenActionWinDefault(action);
      break;
    default:
      rc = FieldAction(action, &state);
      break;
  }
  if (rc <= kErrIncidents) MaintStateSet(state);
  return rc;
}

}  // namespace gestor
