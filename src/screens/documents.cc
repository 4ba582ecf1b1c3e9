// Reading, writing and deleting documents.
#include "screens/documents.h"

#include <string>

#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/record_buffer.h"
#include "data/record_list.h"
#include "data/relup.h"
#include "expr/bracket.h"
#include "expr/evaluator.h"
#include "expr/formats.h"
#include "expr/variables.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/field_edit.h"
#include "screens/params.h"
#include "screens/screen_keys.h"

namespace gestor {

namespace {

constexpr uint16_t kExpandHeaderTest = kBracketInQuotes | kBracketLookup | kBracketKeepEmpty;
// This is the room given to RecordListBuild in DocumentFind, so every header record of the
// document is listed, up to the largest count.
constexpr uint16_t kAllRecords = 0xFFFF;

// Null when there is no current screen instance; the helpers below then give no main file or no
// test.
ScreenDef* Def() {
  const ScreenInstance* inst = ScreenInstCurrent();
  return inst != nullptr ? ScreenDefAt(inst->definition) : nullptr;
}

uint8_t MainFile() {
  const ScreenDef* def = Def();
  return def != nullptr ? def->main_file : 0;
}

// A parameter of the current screen with its brackets expanded (pushed).
StrSlice Expanded(uint16_t n, uint16_t options) {
  StackFrame frame;
  // An empty or failed parameter is returned without expansion.
  const StrSlice value = StrCopy(ParamCurrent(n, kParamAll));
  if (!value.ok() || value.len == 0) return frame.Return(value);
  return frame.Return(BracketExpand(value, options));
}

// Runs a statement; errors below 128 do not count.
ErrCode Run(StrSlice statement) {
  if (!statement.ok()) return StrErr(statement);
  if (statement.len == 0) return kOk;
  // Statuses below 128, such as not found or end, count as success, so callers stop only on real
  // errors.
  const ErrCode rc = ExprRun(statement);
  return IsError(rc) ? rc : kOk;
}

uint16_t LineFieldOf(uint8_t file) { return FieldNumber(file, kLineField); }

// The empty-record test of a save: the window's IK$(1) expression.
StrSlice EmptyTestText() { return StrCopy(ParamCurrent(kParIk1, 1)); }

// The test of header attempt m: the parameter named like WRITECAB0$ with
// its "0" replaced by m.
StrSlice AttemptTest(uint16_t m) {
  StackFrame frame;
  const StrSlice name = ParamName(kParWriteCab0);
  // With the name WRITECAB0$ and m = 3 the name becomes WRITECAB3$. Because m is taken modulo 10,
  // attempt 13 also reads WRITECAB3$. A name without a '0' gives no test.
  const uint16_t zero = StrFindChar(name, 0, '0', false);
  if (zero == kNotFound) return StrSlice();
  const StrSlice numbered = StrConcat(StrConcat(StrSub(name, 0, zero), StrFormat(4, "%u", m % 10)),
                                      StrSub(name, static_cast<int16_t>(zero + 1)));
  const ScreenDef* def = Def();
  if (def == nullptr) return StrSlice();
  // The test is looked up among the definition's parameters. A missing or empty one gives an empty
  // test, which HeaderWrite replaces by its `first` statement.
  const StrSlice text = StrCopy(TextAt(def->Params(), KeyLocate(def->Params(), numbered)));
  if (text.len == 0) return StrSlice();
  return frame.Return(BracketExpand(text, kExpandHeaderTest, def->Params()));
}

}  // namespace

StrSlice ScreenSelection() {
  StackFrame frame;
  const ScreenDef* def = Def();
  if (def == nullptr) return StrSlice();
  // A window without RELOPT% takes the default selection; a program
  // variable of that name stands in only when the application made one (an
  // unmade one reads 0, which would select slot 0 alone).
  const StrSlice params = StrCopy(ScreenDefParams());
  StrSlice relopt;
  const StrSlice variable = StrReplace(ParamName(kParRelOpt), "%", "", true);
  if (ParamLocate(kParRelOpt, params).found() || (variable.ok() && VarFind(variable).slot != kNoSlot)) {
    relopt = StrCopy(ParamValue(kParRelOpt, kParamAll, params));
  }
  // Without a usable RELOPT% the selection text is empty and RelupSelect works from the
  // definition's slot base alone.
  return frame.Return(RelupSelect(relopt.ok() ? relopt : StrSlice(), def->slot_base));
}

uint16_t DocumentFind(uint8_t file, uint16_t key, StrSlice text) {
  StackFrame frame;
  const StrSlice read_cabs = StrCopy(ParamCurrent(kParReadCabs, kParamAll));
  const StrSlice each = ListItem(read_cabs, ',', 1);
  uint16_t status;
  // With an `each` statement every header record of the document is gathered into a record list;
  // without one, a single find reads one header.
  if (each.len != 0) {
    const uint16_t line_field = LineFieldOf(file);
    // With a line field, the upper bound pads the key with blanks as wide as N_LINE, so the range
    // covers the header records, whose line field is blank.
    const StrSlice bound = line_field == kNoField
                               ? text
                               : StrConcat(text, StrRepeat(" ", FieldWidth(file, line_field)));
    status = RecordListBuild(file, key, text, bound, kAllRecords, StrSlice());
    if (status == kOk) {
      const uint16_t count = RecordListCount(file);
      // The loop stops at the first status above kErrIncidents; lower statuses are incidents and
      // reading goes on.
      for (uint16_t i = 0; i < count && status <= kErrIncidents; ++i) {
        if (i == 0) {
          status = RecordListRead(file, kRecordWhole, i);
        } else {
          status = RecordListRead(file, kRecordSaved, i);
          if (status <= kErrIncidents) status = Run(each);
        }
      }
      RecordListRelease(file);
      // The list is released and SaveRecord called even when reading stopped early; SaveRecord's
      // result is ignored.
      IgnoreResult(SaveRecord(file));
    }
  } else {
    status = FileFind(file, key, text, 0);
  }
  // Element 2 runs after any status up to kStatusEnd, and only a real error from it replaces the
  // status.
  if (status <= kStatusEnd) {
    const ErrCode rc = Run(ListItem(read_cabs, ',', 2));
    if (IsError(rc)) status = rc;
  }
  return status;
}

namespace {

ErrCode DocumentDeleteSteps() {
  const uint8_t file = MainFile();
  if (file == 0) return kErrScreenStruct;
  StackFrame frame;
  const StrSlice key = DocumentKey(kNoLine);
  if (!key.ok()) return StrErr(key);
  // A blank document key would match every record of the file.
  if (StrTrimBlanks(key).len == 0) return kOk;
  ScreenRegion(kRegionSaveRecord);
  const StrSlice selection = ScreenSelection();
  const StrSlice empty_test = EmptyTestText();
  ErrCode rc = kOk;
  // Each pass finds the first remaining record of the key by key 1 and removes it through the save
  // dispatcher. The loop ends when no record is left or a status of kStatusEnd or more comes back.
  while (FileFind(file, 1, key, 0) == kStatusFound) {
    rc = SaveDispatch(kSaveLineDelete, file, selection, empty_test);
    if (rc >= kStatusEnd) break;
  }
  // The flush gets the failing status, or 0 when every record went. The record kept by
  // kRegionSaveRecord comes back only on success.
  rc = FileFlush(file, rc >= kStatusEnd ? rc : kOk);
  if (rc == kOk) ScreenRegion(kRegionRestoreRecord);
  return rc;
}

}  // namespace

ErrCode DocumentDelete() {
  // A failed begin goes straight to FileWorkEnd with its status; otherwise FileWorkEnd receives
  // the deletion's status.
  const ErrCode begun = FileWorkBegin();
  if (begun != kOk) return FileWorkEnd(begun);
  return FileWorkEnd(DocumentDeleteSteps());
}


ErrCode DocumentReadLines(LineTable& t, StrSlice first, StrSlice last) {
  const uint8_t file = MainFile();
  if (file == 0) return kErrScreenStruct;
  StackFrame frame;
  if (t.current == 0) t.current = 1;
  const uint16_t start = t.current;
  if (first.len == 0) first = DocumentKey(1);
  if (last.len == 0) last = DocumentKey(kNoLine);
  if (!first.ok()) return StrErr(first);
  if (!last.ok()) return StrErr(last);
  const ScreenInstance* inst = ScreenInstCurrent();
  // The screen's index picks the file key; an index of 0 means key 1.
  const uint16_t key = inst->index != 0 ? inst->index : 1;
  const uint16_t room = static_cast<uint16_t>(t.capacity - t.current + 1);
  const StrSlice read_lins = Expanded(kParReadLins, kBracketInQuotes);
  // Each line passes through the record on its way into the table; the
  // header being edited comes back afterwards.
  const std::string header = RecordText(file, kRecordWhole).str();
  ErrCode rc = RecordListBuild(file, key, first, last, room, StrSlice());
  // Any status up to kStatusBefore means the list was built. Each record read is inserted as a new
  // row at the current line and filled by READLINS$.
  if (rc <= kStatusBefore) {
    rc = kOk;
    const uint16_t count = RecordListCount(file);
    for (uint16_t i = 0; i < count && rc == kOk; ++i) {
      rc = RecordListRead(file, kRecordCurrent, i);
      // Reading stops at the first failed read or when the table is full.
      if (rc != kOk || t.current > t.capacity) break;
      rc = LineInsertDelete(t, 1);
      if (rc == kOk) rc = LineFill(t, read_lins);
      ++t.current;
      // During reading, _LNUM stays one past the last filled row.
      SysVarSet(kSysLNum, t.current);
    }
    RecordListRelease(file);
    IgnoreResult(SetRecordText(file, kRecordWhole, StrOf(header)));
  }
  // After a full read (0 or end) the current line and _LNUM go back to where reading began; after
  // an error they stay at the row reached.
  if (rc == kOk || rc == kStatusEnd) {
    t.current = start;
    SysVarSet(kSysLNum, start);
  }
  // The table is marked saved whatever the outcome.
  t.flags &= static_cast<uint16_t>(~kLinesUnsaved);
  if (!IsError(rc)) SysVarSet(kSysIer, static_cast<int16_t>(rc));
  // Running out of records counts as success.
  return rc == kStatusEnd ? kOk : rc;
}

ErrCode DocumentLinesApply(LineTable& t, StrSlice statement, bool write, StrSlice selection) {
  const uint8_t file = MainFile();
  if (file == 0) return kErrScreenStruct;
  const uint16_t line_field = LineFieldOf(file);
  for (uint16_t g = 1; g <= t.used; ++g) {
    StackFrame frame;
    // Blank rows are skipped before N_LINE is set, so written rows keep their table number: rows 1
    // and 3 with row 2 blank get N_LINE 1 and 3.
    if (write && LineBlank(t, g)) continue;
    SysVarSet(kSysLNum, g);
    ErrCode rc = kOk;
    if (write && line_field != kNoField) rc = SetField(file, line_field, StrFormat(8, "%u", g));
    for (uint16_t c = 1; c <= t.columns.size() && rc == kOk; ++c) {
      // A column whose file_field is 0 is not stored in the record.
      const uint16_t field = t.columns[c - 1].file_field;
      if (field != 0) rc = SetField(file, field, LineCell(t, g, c));
    }
    if (rc == kOk) rc = Run(statement);
    // The line is still inserted after an incident below 128 from the statement.
    if (write && !IsError(rc)) rc = SaveDispatch(kSaveLineInsert, file, selection, StrSlice());
    // The first error stops the loop. Lines inserted before it are left for the caller's flush.
    if (IsError(rc)) return rc;
  }
  return kOk;
}

ErrCode HeaderWrite(uint16_t count, StrSlice first, StrSlice more, StrSlice after, StrSlice test) {
  const uint8_t file = MainFile();
  if (file == 0) return kErrScreenStruct;
  StackFrame frame;
  // Only an error of `first` ends the numbering before any header is written.
  ErrCode status = Run(first);
  if (status != kOk) return status;
  const uint16_t line_field = LineFieldOf(file);
  // Headers are written with a blank line field, which tells them apart from line records.
  if (line_field != kNoField) IgnoreResult(SetField(file, line_field, StrSlice()));
  const StrSlice selection = ScreenSelection();
  const StrSlice empty_test = EmptyTestText();
  // With count 0 there is still one attempt. Example: with count 3 and every test false, attempts
  // 1 and 2 write nothing and attempt 3 writes, because no header has been written yet.
  const uint16_t attempts = count == 0 ? 1 : count;
  uint16_t written = 0;
  for (uint16_t m = 1;; ++m) {
    StackFrame each;
    // Past the counted attempts the loop goes on only while `more` evaluates to 1.
    if (m > attempts && (more.len == 0 || ExprTruth(more) != 1)) break;
    SysVarSet(kSysHNum, m);
    // The test is the caller's `test`, else attempt m's WRITECABn$ parameter, else `first` itself.
    StrSlice t = test;
    if (t.len == 0) t = AttemptTest(m);
    if (!t.ok()) return StrErr(t);
    if (t.len == 0) t = first;
    const bool holds = t.len != 0 && ExprTruth(t) == 1;
    if (holds || (m == attempts && written == 0)) {
      status = SaveDispatch(kSaveLineInsert, file, selection, empty_test);
      if (!IsError(status)) {
        ++written;
        status = Run(after);
      }
    }
    if (IsError(status)) break;
  }
  return IsError(status) ? status : kOk;
}

namespace {

ErrCode DocumentWriteSteps(LineTable& t) {
  const uint8_t file = MainFile();
  if (file == 0) return kErrScreenStruct;
  StackFrame frame;
  LineTrim(t);
  // The stored document is deleted first, and any failure there stops the write before a header is
  // written.
  ErrCode rc = DocumentDelete();
  if (rc != kOk) return rc;
  const StrSlice cab0 = Expanded(kParWriteCab0, kBracketInQuotes);
  if (!cab0.ok()) return StrErr(cab0);
  // WRITECAB0$ takes precedence, with NUMCAB$ as the number of attempts and the tests taken from
  // WRITECABn$. Otherwise the four elements of WRITECABS$ give first, more, after and test.
  if (cab0.len != 0) {
    rc = HeaderWrite(static_cast<uint16_t>(ParamInt(ParamCurrent(kParNumCab, kParamAll))), cab0, StrSlice(),
                     StrSlice(), StrSlice());
  } else {
    const StrSlice cabs = Expanded(kParWriteCabs, kBracketInQuotes);
    if (!cabs.ok()) return StrErr(cabs);
    if (cabs.len != 0) {
      rc = HeaderWrite(0, ListItem(cabs, ',', 1), ListItem(cabs, ',', 2), ListItem(cabs, ',', 3),
                       ListItem(cabs, ',', 4));
    }
  }
  if (rc != kOk) return rc;
  const StrSlice lines = Expanded(kParWriteLins, kBracketInQuotes);
  if (!lines.ok()) return StrErr(lines);
  rc = DocumentLinesApply(t, lines, true, ScreenSelection());
  // The flush receives the lines' status. Only a successful flush clears the unsaved mark and runs
  // SAVED$.
  rc = FileFlush(file, rc);
  if (rc != kOk) return rc;
  t.flags &= static_cast<uint16_t>(~kLinesUnsaved);
  return Run(Expanded(kParSaved, 0));
}

}  // namespace

// The old lines go and the header and the new lines come in one piece of
// work: a run that stops half-way leaves the document as it was.
ErrCode DocumentWrite(LineTable& t) {
  const ErrCode begun = FileWorkBegin();
  if (begun != kOk) return FileWorkEnd(begun);
  return FileWorkEnd(DocumentWriteSteps(t));
}

}  // namespace gestor
