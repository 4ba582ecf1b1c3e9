// Document maintenance: the header, lines and summary windows and the loop
// that runs them.
#include "screens/maint_document.h"

#include "base/record_actions.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/record_buffer.h"
#include "data/relup.h"
#include "expr/bracket.h"
#include "expr/evaluator.h"
#include "expr/scr_stat.h"
#include "expr/variables.h"
#include "platform/window.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/button_bars.h"
#include "screens/documents.h"
#include "screens/edit_state.h"
#include "screens/field_controls.h"
#include "screens/field_edit.h"
#include "screens/key_map.h"
#include "screens/line_table.h"
#include "screens/maint_window.h"
#include "screens/params.h"
#include "screens/screen_keys.h"
#include "screens/window_manager.h"
#include "screens/window_stack.h"

namespace gestor {

namespace {

// Window flags of the document windows: the first one opens the files and
// clears the record, a header after a summary clears it, the others show
// the record as it is.
constexpr uint16_t kFlagsFirst = 86;
constexpr uint16_t kFlagsNewHeader = 70;
constexpr uint16_t kFlagsFollowing = 102;
constexpr int16_t kSafeDocuments = 243;
constexpr uint8_t kKeyCodeNone = kKeyCodeOther;
// Buttons of the first bar each part shows (by place in the bar).
constexpr StrSlice kPartButtons[] = {"", "4,8", "3,4,8", "3,4"};
constexpr StrSlice kUserVar = "_USER01";

struct DocLoop {
  bool active = false;
  uint8_t from = 0;              // the part the loop came from
  uint8_t user = 0;              // the button that closed the window (_USER01)
  uint16_t table = kNoLineTable;
  uint16_t slot_base = 0;        // relational-update slots of the document file
  uint8_t file = 0;
};

DocLoop g_doc;

ScreenInstance* Inst() { return ScreenInstCurrent(); }

ScreenDef* Def() {
  const ScreenInstance* inst = Inst();
  return inst != nullptr ? ScreenDefAt(inst->definition) : nullptr;
}

void SetUser(uint8_t button) {
  g_doc.user = button;
  StackFrame frame;
  (void)VarAssignText(kUserVar, StrFormat(8, "%u", button), false);
}

uint8_t PartOf(const ScreenInstance& inst) {
  const LineTable* t = LineTableAt(inst.maint_values[kMaintLines]);
  if (t == nullptr || t->current == 0) return kPartHeader;
  return t->current == kSummaryLine ? kPartSummary : kPartLines;
}

void ReleaseTable() {
  if (g_doc.table != kNoLineTable) IgnoreResult(LineTableRelease(g_doc.table));
  g_doc.table = kNoLineTable;
  if (ScreenInstance* inst = Inst()) inst->maint_values[kMaintLines] = kNoLineTable;
  SysVarSet(kSysLLst, 0);
}

// Closes the window of the current part; the loop goes on by `button`.
ErrCode LeavePart(uint8_t button) {
  SetUser(button);
  MaintClose(false);
  return kMaintClosed;
}

// Every field of the screen (of the line block in the lines) passes its
// alarm; the lines also ALARMLINS$.
ErrCode FieldsCheck(bool lines) {
  const ScreenDef* def = Def();
  const uint16_t first = lines && def->bounds_first != 0 ? def->bounds_first : 1;
  const uint16_t last = lines && def->bounds_first != 0 ? def->bounds_last : def->field_count;
  for (uint16_t n = first; n <= last; ++n) {
    const ErrCode rc = FieldAlarm(n);
    if (rc != kOk) {
      MaintFocusField(n);
      return rc;
    }
  }
  if (!lines) return kOk;
  StackFrame frame;
  const StrSlice alarm = StrCopy(ParamCurrent(kParAlarmLins, kParamAll));
  if (alarm.len == 0) return kOk;
  const ErrCode truth = ExprTruth(alarm);
  return truth == 1 ? kOk : truth == 0 ? kErrBadData : truth;
}

// A line beyond those held whose fields are all empty: nothing to store.
bool BlankNewLine(const LineTable& t) {
  if (t.current <= t.used) return false;
  StackFrame frame;
  for (const LineColumn& c : t.columns) {
    if (c.screen_field != 0 && StrTrimBlanks(FieldText(c.screen_field, kRegionCurrent)).len != 0) return false;
  }
  return true;
}

// Lines typed, changed, inserted or deleted since the document was read
// or written, the line on the screen included.
bool LinesUnsaved(const LineTable& t) {
  if ((t.flags & kLinesUnsaved) != 0 || FieldLeavePending()) return true;
  return t.current > t.used ? !BlankNewLine(t) : LineDiffers(t);
}

// Leaving the lines with Escape, or the document from its header, drops
// the lines not written: asked first, as a record window asks before an
// edit is lost. False when the clerk keeps them.
bool LinesMayGo(const ScreenInstance& inst, uint8_t part) {
  const LineTable* t = LineTableAt(inst.maint_values[kMaintLines]);
  if (t == nullptr || (inst.flags & kInstNoLossQuestion) != 0) return true;
  // Only the lines window shows a line that may not be stored yet.
  const bool unsaved = part == kPartLines ? LinesUnsaved(*t) : (t->flags & kLinesUnsaved) != 0;
  if (!unsaved) return true;
  StackFrame frame;
  return MsgAsk(Msg("0018"), StrSlice()) == 1;
}

ErrCode ShowLine(LineTable& t) {
  const ErrCode rc = LineShow(t);
  const ScreenDef* def = Def();
  MaintFocusField(def->bounds_first != 0 ? def->bounds_first : FieldNext(0, 1));
  StackFrame frame;
  ControlText(kIdStatusBox1, LineTitle(t));
  return rc;
}

// A new document: the record cleared and shown.
ErrCode NewDocument() {
  ReleaseTable();
  const ErrCode status = FileMove(g_doc.file, kActClear);
  if (status > kErrIncidents) return status;
  IgnoreResult(ScreenSetStatements(2));
  return MaintRedraw();
}

// Whether a document with the number typed is stored; the record and the
// file's status stay as they are.
bool DocumentStored() {
  const ScreenDef* def = Def();
  const uint8_t file = def != nullptr ? def->main_file : 0;
  DataFileCtrl* ctrl = FileCtrl(file);
  if (ctrl == nullptr) return false;
  StackFrame frame;
  const StrSlice key = DocumentKey(0);
  if (!key.ok()) return false;
  const std::string kept = RecordText(file, kRecordWhole).str();
  const uint16_t status = LastStatus(file);
  const bool found = FileFind(file, 1, key, 0) == kStatusFound;
  IgnoreResult(SetRecordText(file, kRecordWhole, StrOf(kept)));   // the same length: cannot fail
  ctrl->words[kCtrlStatus] = status;
  return found;
}

// The document whose number was typed: read when it exists; otherwise a
// new one starts with that number and nothing else of the one shown.
ErrCode FindDocument() {
  const uint8_t file = g_doc.file;
  StackFrame frame;
  const StrSlice key = DocumentKey(0);
  if (!key.ok()) return StrErr(key);
  const std::string typed = key.str();   // kept across the question below
  // Lines entered and not written go when the header reads another
  // document or starts a new one: asked first; "No" reads nothing (122).
  const LineTable* t = LineTableAt(g_doc.table);
  if (t != nullptr && (t->flags & kLinesUnsaved) != 0 && !LinesMayGo(*Inst(), kPartHeader)) return kErrCancelled;
  const ErrCode status = DocumentFind(file, 1, key);
  if (status > kErrIncidents) return status;
  if (status != kStatusFound) {
    ReleaseTable();
    const ErrCode rc = MaintNewEntry(file, 1, StrOf(typed));
    return rc != kOk ? rc : ErrCode{kStatusEnd};
  }
  ReleaseTable();
  IgnoreResult(ScreenSetStatements(2));
  return MaintRedraw();
}

ErrCode HeaderStep(uint8_t button) {
  switch (button) {
    case kButtonTop:
      if (g_doc.from == kPartLines) return MaintRedraw();
      return NewDocument();
    case kButtonPrevious:
      if (!LinesMayGo(*Inst(), kPartHeader)) return kOk;
      ReleaseTable();
      return LeavePart(kButtonPrevious);
    case kButtonNext: {
      IgnoreResult(FieldLeave());
      StackFrame frame;
      if (StrTrimBlanks(ScreenKeyText(1)).len == 0) return kSaveDuplicateKey;   // no document number
      // A number typed and not read that names a stored document: that
      // document is read and shown, as Enter on the number does, rather
      // than a new one written over it.
      if (LastStatus(Def()->main_file) != kStatusFound && DocumentStored()) {
        const ErrCode found = FindDocument();
        if (found == kOk) MaintStateSet(EditTransition(Inst()->edit_state, EditEvent::kFound).state);
        if (found == kErrCancelled) MaintFocusField(Inst()->current_field);   // the number, to be typed again
        return found == kErrCancelled ? kOk : found;
      }
      const ErrCode rc = FieldsCheck(false);
      if (rc != kOk) return rc;
      MaintDatesShownKeep();   // the header's values go on to the lines and the summary
      return LeavePart(kButtonNext);
    }
    case kButtonDelete: {
      if (MsgAsk(Msg("0025"), StrSlice()) != 1) return kOk;
      const ErrCode rc = DocumentDelete();
      if (rc != kOk) return rc;
      IgnoreResult(ScreenSetStatements(1));
      return NewDocument();
    }
    default:
      return kOk;
  }
}

ErrCode LinesStep(uint8_t button) {
  LineTable* t = nullptr;
  if (LineTableGet(&t) != kOk) return kErrInternal;
  g_doc.table = Inst()->maint_values[kMaintLines];
  ErrCode rc = kOk;
  switch (button) {
    case kButtonTop: {
      // The window shows one line at a time in the controls of the line
      // block, which the screen leaves to the document.
      const ScreenDef* def = Def();
      if (def->bounds_first != 0 &&
          WindowChild(Inst()->window, static_cast<uint16_t>(kFieldIdBase + def->bounds_first)) == kNoWin) {
        rc = FieldControlsCreate(def->bounds_first, def->bounds_last);
        if (rc != kOk) return rc;
      }
      if (t->current == 0) {
        t->current = 1;
        if (t->used == 0 && LastStatus(g_doc.file) == kStatusFound) rc = DocumentReadLines(*t, StrSlice(), StrSlice());
      }
      break;
    }
    case kButtonNext:
      IgnoreResult(FieldLeave());
      if (BlankNewLine(*t)) return LeavePart(kButtonNext);
      if ((rc = FieldsCheck(true)) != kOk) return rc;
      if ((rc = LineStore(*t)) != kOk) return rc;
      if (t->current < t->capacity) ++t->current;
      break;
    case kButtonPrevious:
      IgnoreResult(FieldLeave());
      if (!BlankNewLine(*t)) {
        if ((rc = FieldsCheck(true)) != kOk) return rc;
        if ((rc = LineStore(*t)) != kOk) return rc;
      }
      if (t->current <= 1) return LeavePart(kButtonPrevious);
      --t->current;
      break;
    case kButtonDelete: {
      // A line held, or one typed on the screen, goes only when the clerk
      // says so.
      const bool typed = t->current > t->used && (!BlankNewLine(*t) || FieldLeavePending());
      if (t->current <= t->used || typed) {
        StackFrame frame;
        if (MsgAsk(Msg("0025"), StrSlice()) != 1) return kOk;
      }
      if (t->current <= t->used) rc = LineInsertDelete(*t, -1);
      if (t->current > t->used && t->used != 0) t->current = t->used;
      if (t->current == 0) t->current = 1;
      break;
    }
    case kButtonInsert:
      // The line on the screen is kept before a blank one goes in front
      // of it.
      IgnoreResult(FieldLeave());
      if (!BlankNewLine(*t)) {
        if ((rc = FieldsCheck(true)) != kOk) return rc;
        if ((rc = LineStore(*t)) != kOk) return rc;
      }
      if (t->current <= t->used) rc = LineInsertDelete(*t, 1);
      break;
    default:
      return kOk;
  }
  if (rc > kErrIncidents) return rc;
  const ErrCode shown = ShowLine(*t);
  return rc != kOk ? rc : shown;
}

ErrCode SummaryStep(uint8_t button) {
  LineTable* t = LineTableAt(g_doc.table);
  switch (button) {
    case kButtonTop: {
      if (t == nullptr) return MaintRedraw();
      t->current = kSummaryLine;
      StackFrame frame;
      const StrSlice fit = StrCopy(ParamCurrent(kParFitClc, kParamAll));
      const StrSlice expanded = fit.len != 0 ? BracketExpand(fit, kBracketInQuotes) : fit;
      ErrCode rc = expanded.ok() ? DocumentLinesApply(*t, expanded, false, ScreenSelection()) : StrErr(expanded);
      if (rc == kOk) rc = MaintRedraw();
      // The computed fields follow the lines; the others keep the record's
      // values.
      if (rc == kOk) rc = FieldsPut(kFieldAssign, FieldsWithFlags(kFieldAssign, 1, Def()->field_count));
      return rc;
    }
    case kButtonPrevious:
      return LeavePart(kButtonPrevious);
    case kButtonNext: {
      if (t == nullptr) return LeavePart(kButtonNext);
      ErrCode rc = DocumentWrite(*t);
      if (rc != kOk) return rc;
      StackFrame frame;
      const StrSlice write = StrCopy(ParamCurrent(kParWrite, kParamAll));
      if (write.len != 0 && IsError(rc = ExprRun(write))) return rc;
      const StrSlice doc = StrCopy(ParamCurrent(kParDoc, kParamAll));
      const auto print = ServiceFind<kSvcMaintPrint>();
      if (doc.len != 0 && SysVarGet(kSysLastKey) != kKeyCodeDown && print != nullptr &&
          FileFind(g_doc.file, 1, DocumentKey(0), 0) == kStatusFound) {
        // The document printed, its header and lines being the records
        // that start with the document key; a failed print may be tried
        // again.
        const StrSlice key = DocumentKey(kNoLine);
        const StrSlice docsets = StrCopy(ParamCurrent(kParDocSets, kParamAll));
        while (key.ok() && (rc = print(g_doc.file, 1, key, doc, docsets)).IsError() &&
               MsgBox(ErrText(rc), StrSlice(), kMsgRetry) != kMsgCancelled) {
        }
      }
      ReleaseTable();
      return LeavePart(kButtonNext);
    }
    default:
      return kOk;
  }
}

// A button of a document window, or Enter past the last field: the
// current field's exit action for the key runs instead when it has one,
// and the key no longer counts.
bool FieldExitRan() {
  if (!MaintFieldExit()) return false;
  SysVarSet(kSysLastKey, kKeyCodeOther);
  return true;
}

// The button a field action stands for in a document window.
uint8_t FieldActionButton(uint8_t part, uint16_t action, ErrCode result, bool wrapped) {
  // Ctrl+End inside the line block only moves on to the fields after it;
  // elsewhere it completes the window as Enter on the last field does.
  if (result == kActComplete) return kButtonNext;
  // Enter past the last field of a line wraps inside the line block.
  if (part == kPartLines && ActionOf(action) == kWinActNextField && wrapped) return kButtonNext;
  return 0;
}

// Closing the only window on the stack asks the run to end. Between the
// windows of a document the loop goes on, so the request is taken back;
// true when there was one.
bool TakeBackQuit() {
  WinMsg msg;
  if (MsgPending() == 0 || !MsgPeek(&msg, false) || msg.id != kMsgQuit) return false;
  MsgPeek(&msg, true);
  return true;
}

}  // namespace

ErrCode MaintDocumentStep(uint8_t part, uint8_t button) {
  switch (part) {
    case kPartHeader: return HeaderStep(button);
    case kPartLines: return LinesStep(button);
    case kPartSummary: return SummaryStep(button);
    default: return kErrData;
  }
}

ErrCode LinsMovsAction(uint16_t action, intptr_t) {
  // Valid until the first call that may open a dialog (finds, field
  // actions, steps); Inst() after them.
  const ScreenInstance* inst = Inst();
  const ScreenDef* def = Def();
  if (inst == nullptr || def == nullptr) return kErrScreenStruct;
  const uint8_t part = PartOf(*inst);
  uint8_t state = kEditRecompute;
  ErrCode rc = kOk;
  switch (ActionOf(action)) {
    case kWinActCancel:
    case kWinActClosing: {
      if (part == kPartLines && ActionOf(action) == kWinActCancel && !LinesMayGo(*inst, part)) {
        MaintFocusField(Inst()->current_field);   // "No": everything stays as it was
        return kOk;
      }
      // What was read never counts as lost (the question above may have
      // moved the screen tables: the definition is looked up again).
      IgnoreResult(SaveRecord(Def()->main_file));
      rc = ActionOf(action) == kWinActClosing ? kMaintClose : MaintLeave();
      if (rc == kMaintClose && part == kPartHeader && ActionOf(action) == kWinActCancel &&
          !LinesMayGo(*Inst(), part)) {
        MaintFocusField(Inst()->current_field);
        return kOk;
      }
      if (rc == kMaintClose || (rc == kOk && part != kPartHeader)) return LeavePart(0);
      if (rc == kOk) {
        IgnoreResult(MaintRedraw());
        IgnoreResult(ScreenSetStatements(2));
        // Back on the key, its text selected again: typing replaces it.
        MaintFocusField(Inst()->current_field);
      }
      return kOk;
    }
    case kWinActHelp:
      return ScreenWindowAction(action);
    case kWinActTextCaptured:
    case kWinActUserMsg:
      return kOk;
    case 41:   // the typed document key: read that document
      if (part == kPartHeader) {
        IgnoreResult(FieldLeave());
        rc = FindDocument();
        if (rc == kOk) state = EditTransition(Inst()->edit_state, EditEvent::kFound).state;
        if (rc == kStatusEnd || rc == kErrCancelled) rc = kOk;
      }
      break;
    case kWinActCloseTop:
    case kWinActFirstFocus:
      rc = ScreenActionWinDefault(action);
      break;
    case kWinActWinFocused:
      rc = ScreenWindowAction(action);
      break;
    case kWinActAlarm:
      MaintAlarmShow();
      break;
    case kWinActToolbar:
      if (FieldExitRan()) break;
      if (ActionParam(action) == kButtonFind && part == kPartHeader) {
        rc = MaintFindDialog();
        if (rc == kOk) {
          ReleaseTable();
          state = EditTransition(Inst()->edit_state, EditEvent::kFound).state;
        }
        if (rc <= kErrCancelled) rc = kOk;
        break;
      }
      rc = MaintDocumentStep(part, ActionParam(action));
      if (rc == kMaintClosed) return rc;
      break;
    default: {
      const uint16_t c = inst->current_field;
      const bool enter = ActionOf(action) == kWinActNextField && c != 0;
      const bool typed_key = part == kPartHeader && enter && (inst->edit_state & ~kEditNew) == kEditSearch &&
                             MaintIsKeyField(c);
      // Enter keeps what was typed in the field it leaves, also on the last
      // field, where no focus moves to store it and Enter confirms the
      // window as Ctrl+End does.
      if (enter) IgnoreResult(FieldLeave());
      if (typed_key) {
        if (FieldInputCheck(c) != kOk) {
          MaintAlarmShow();
          break;
        }
        rc = FindDocument();
        if (rc == kOk) {
          state = EditTransition(Inst()->edit_state, EditEvent::kFound).state;
          break;
        }
        if (rc == kErrCancelled) {   // the lines kept: the number stays to be typed again
          MaintFocusField(c);
          rc = kOk;
          break;
        }
        if (rc == kStatusEnd) rc = kOk;
      }
      SysVarSetBits(kSysScrStat, kScrWrapped, false);
      rc = ScreenDefaultAction(action);
      // Read before the focus moves: the field actions it brings clear it.
      const bool wrapped = SysVarTest(kSysScrStat, kScrWrapped);
      const uint8_t button = FieldActionButton(part, action, rc, wrapped);
      if (button == 0 && Inst()->current_field != c) MaintFocusField(Inst()->current_field);
      if (button != 0 && rc == kActComplete && FieldExitRan()) {
        rc = kOk;
      } else if (button != 0) {
        rc = MaintDocumentStep(part, button);
        if (rc == kMaintClosed) return rc;
      }
      if (rc == kErrData || rc == kActComplete) rc = kOk;
      break;
    }
  }
  if (rc >= 1 && rc <= kErrIncidents && rc != kMaintClosed) {
    MaintShowResult(rc);
    rc = kOk;
  }
  if (rc <= kErrIncidents) MaintStateSet(state);
  return rc;
}

ErrCode MantMovs(StrSlice call) {
  if (g_doc.active) return kErrData;   // one document loop at a time
  StackFrame frame;
  const int16_t first_screen = ListItemInt(call, ',', 2);
  SysVarSet(kSysSafe, kSafeDocuments);
  g_doc = DocLoop{};
  g_doc.active = true;
  uint8_t part = kPartHeader;
  ErrCode rc = kOk;
  bool opened = false;
  bool quit_taken = false;
  while (part != 0) {
    StackFrame each;
    const uint16_t flags = !opened ? kFlagsFirst
                           : (g_doc.from == kPartSummary && part == kPartHeader) ? kFlagsNewHeader
                                                                                  : kFlagsFollowing;
    const StrSlice number = StrFormat(8, "%d", first_screen + part - 1);
    rc = MaintWindowOpen(ListSetItem(call, number, ',', 2), flags, kPartButtons[part], LinsMovsAction);
    if (rc >= kErrCancelled) break;
    ScreenInstance* inst = Inst();
    ScreenDef* def = Def();
    if (!opened) {
      g_doc.slot_base = def->slot_base;
      g_doc.file = def->main_file;
      opened = true;
    } else {
      // Every window of the document saves through the slots the first one
      // loaded.
      def->slot_base = g_doc.slot_base;
    }
    inst->maint_values[kMaintLines] = g_doc.table;
    inst->maint_values[kMaintPart] = part;
    if (LineTable* t = LineTableAt(g_doc.table)) {
      if (part == kPartHeader) t->current = 0;
      if (part == kPartSummary) t->current = kSummaryLine;
      if (part == kPartLines && t->current == kSummaryLine) t->current = t->used;
    }
    const WinHandle win = inst->window;
    SetUser(0);
    rc = MaintDocumentStep(part, kButtonTop);
    if (rc >= kErrCancelled) {
      MaintClose(false);
      break;
    }
    MaintStateSet(kEditRecompute);
    IgnoreResult(RunLoop(win));
    quit_taken = TakeBackQuit() || quit_taken;
    const uint8_t next = g_doc.user;
    if (part == kPartLines && next == 0) ReleaseTable();
    g_doc.from = part;
    if (next == 0 || next == kButtonTop || next == kButtonPrevious) {
      --part;
    } else if (next == kButtonNext) {
      part = part == kPartSummary ? kPartHeader : static_cast<uint8_t>(part + 1);
    }
    SysVarSet(kSysLastKey, kKeyCodeNone);
  }
  ReleaseTable();
  if (opened) {
    IgnoreResult(RelupUnload(g_doc.file, g_doc.slot_base));
    IgnoreResult(OpenFileSet("RESTORE"));
  }
  g_doc.active = false;
  if (quit_taken && WinCount() == 0) MsgQuit(0);
  return IsError(rc) ? rc : kOk;
}

}  // namespace gestor
