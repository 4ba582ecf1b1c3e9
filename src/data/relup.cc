// Relational-update slots, their evaluation and the save dispatcher.
#include "data/relup.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "data/relations.h"
#include "base/streams.h"
#include "expr/evaluator.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "base/environment.h"
#include "base/folders.h"

namespace gestor {

namespace {

constexpr StrSlice kRelupFiles = "RELUP.DAT,RELUPSQL.DAT";
// Longest line read; the read buffer holds exactly this many bytes.
constexpr uint16_t kRelupLineMax = 0xFFFF;

// Two digits where a space counts as a zero; -1 when they are not digits.
int TwoDigits(StrSlice line, uint16_t at) {
  // A space counts as '0' in either column. For example, " 7" gives 7, "7 " gives 70 and "7a"
  // gives -1. Both characters are read without a bounds check, so the caller must supply at least
  // at + 2 characters.
  int n = 0;
  for (uint16_t i = at; i < at + 2; i++) {
    const char c = line.text[i] == ' ' ? '0' : line.text[i];
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The lines of the relational-update file for `number` as (slot,
// expression), in file order. 164 when the file cannot be read (nothing
// recorded: the file is optional), 146 recorded for a line over the limit.
ErrCode ReadRelupLines(uint8_t number, std::vector<std::pair<int, std::string>>* out) {
  StackFrame frame;
  // Item 2 of kRelupFiles is used in SQL mode and item 1 otherwise. The first two characters of
  // the application name go in front of it.
  const uint16_t which = SysVarTest(kSysAuxStat, kAuxStatSql) ? 2 : 1;
  StrSlice name = StrConcat(StrSub(EnvGet(kEnvApName), 0, 2), ListItem(kRelupFiles, ',', which));
  StrSlice path = FolderSearch(EnvGet(kEnvDataFolders), name);
  // A failed or empty search returns kErrFileNotFound without recording anything, and RelupLoad
  // treats that as no relational update at all.
  if (!path.ok() || path.len == 0) return kErrFileNotFound;
  const uint16_t slot = StreamOpen(path, kStreamReadOnly | kStreamQuiet);
  if (slot == kStreamFail) return kErrFileNotFound;
  std::string buffer(kRelupLineMax, ' ');
  ErrCode rc = kOk;
  for (;;) {
    uint16_t n = 0;
    rc = StreamReadLine(slot, buffer.data(), kRelupLineMax, &n);
    // kErrNoData is the normal end of the file. Any other read error is recorded with the path,
    // and the lines gathered so far stay in *out.
    if (rc == kErrNoData) {
      rc = kOk;
      break;
    }
    if (rc != kOk) {
      rc = ErrFail(kModDataFile, rc, path);
      break;
    }
    StrSlice line(buffer.data(), n);
    // Lines shorter than four characters and lines for another file are skipped. For example,
    // number 3 matches "03" and " 3". Non-digits give -1, which never equals a uint8_t.
    if (line.len < 4 || TwoDigits(line, 0) != number) continue;
    const int entry = TwoDigits(line, 2);
    if (entry < 0) continue;
    // Only leading blanks and tabs are removed; the rest of the line is kept as written.
    StrSlice text = StrTrim(StrSub(line, 4), StrSlice(" \t"), kTrimLeft);
    out->emplace_back(entry, text.str());
  }
  // The stream is closed on every path after opening. Its result does not change rc.
  IgnoreResult(StreamClose(slot));
  return rc;
}

}  // namespace

ErrCode RelupLoad(uint8_t file, StrSlice parameter) {
  file = ResolveDataFile(file);
  if (file == 0) return kErrDataOutBound;
  DataFileCtrl* ctrl = FileCtrl(file);
  // A file that already has a base is not loaded again, so its lines are never appended twice.
  // "NONE" keeps it unloaded.
  if (ctrl->words[kCtrlRelup] != kNoRelup || StrEq(parameter, "NONE")) return kOk;
  std::vector<std::pair<int, std::string>> lines;
  const ErrCode read = ReadRelupLines(file, &lines);
  if (read == kErrFileNotFound) return kOk;
  if (read != kOk) return read;
  // The list's current length becomes this file's base, so slot n of this file is entry base + n.
  // For example, with 10 entries already present, slot 2 is entry 12.
  const uint16_t base = DynCount(kDynDataFiles);
  // Walking the lines last to first and joining each onto the entry's text puts later file lines
  // of a slot before earlier ones.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    StackFrame frame;
    const uint16_t entry = static_cast<uint16_t>(base + it->first);
    StrSlice joined = StrJoin(DynGet(kDynDataFiles, entry), ";", StrOf(it->second));
    ErrCode rc = StrErr(joined);
    if (rc == kOk) rc = DynSet(kDynDataFiles, entry, joined);
    if (rc != kOk) {
      // Everything from base on is removed, which undoes this load's partial writes. The control
      // word is still unset, so the file stays unloaded.
      IgnoreResult(DynTruncate(kDynDataFiles, base));
      return rc;
    }
  }
  // The base is recorded only after every line has been stored.
  ctrl->words[kCtrlRelup] = base;
  return kOk;
}

ErrCode RelupUnload(uint8_t file, uint16_t base) {
  // The truncation's result is returned only after the control words are cleared, even when it
  // failed.
  ErrCode rc = DynTruncate(kDynDataFiles, base);
  // Every file whose entries went has none loaded any more: the given one,
  // and those loaded after it in the same window.
  file = ResolveDataFile(file);
  for (uint8_t f = 1; f <= FileCount(); f++) {
    uint16_t& word = FileCtrl(f)->words[kCtrlRelup];
    // Every file whose base is at or above `base` lost its entries. For example, unloading from 10
    // clears bases 10 and 15 but keeps base 5. The given file is cleared whatever its base.
    if (word != kNoRelup && (word >= base || f == file)) word = kNoRelup;
  }
  return rc;
}

StrSlice RelupSelect(StrSlice selection, uint16_t base) {
  // "NONE" gives an empty selection, so RelupList returns slot 0 alone.
  if (StrEq(selection, "NONE")) return StrCopy(StrSlice());
  if (selection.len != 0) return StrCopy(selection);
  const uint16_t count = DynCount(kDynDataFiles);
  // n counts the entries loaded since `base`, and is 0 when the list is shorter than `base`.
  const uint16_t n = count > base ? static_cast<uint16_t>(count - base) : 0;
  if (n == 0) return StrCopy(StrSlice());
  // With one or two entries (for example, count 12 and base 10), slot 1 is selected.
  if (n <= 2) return StrCopy("1");
  const uint8_t file = ResolveDataFile(0);
  // With three or more entries, a file that has a line field selects the slot computed from
  // N_LINE{}; otherwise nothing beyond slot 0 is selected.
  if (file != 0 && FieldNumber(file, kLineField) != kNoField) return StrCopy("1+(N_LINE{}>0)");
  return StrCopy(StrSlice());
}

StrSlice RelupList(uint8_t file, StrSlice selection) {
  StackFrame frame;
  StrSlice chosen;
  if (selection.len != 0) {
    // The selection is evaluated before the base is looked at, so an evaluation error is returned
    // even for a file with nothing loaded.
    chosen = ExprText(selection);
    if (!chosen.ok()) return chosen;
  }
  file = ResolveDataFile(file);
  const uint16_t base = file == 0 ? kNoRelup : FileCtrl(file)->words[kCtrlRelup];
  if (base == kNoRelup) return frame.Return(StrSlice());
  // "0" leads the list, so slot 0's expressions always come first.
  StrSlice slots = StrJoin("0", ",", chosen);
  StrSlice out;
  std::vector<int> listed;
  const uint16_t n = ListCount(slots, ',');
  for (uint16_t i = 1; i <= n; i++) {
    StackFrame each;
    // An element is a slot number, or an expression giving one (a quoted
    // selection such as "1+(N_LINE{}>0)" evaluates to its own text).
    const StrSlice number = ExprText(StrTrimBlanks(ListItem(slots, ',', i)));
    // One failing element discards everything gathered so far and returns its error.
    if (!number.ok()) return StrSlice::Err(StrErr(number));
    const int slot = StrToInt(StrToken(number));
    // Each slot once: a selection naming slot 0 does not run it again.
    if (std::find(listed.begin(), listed.end(), slot) != listed.end()) continue;
    listed.push_back(slot);
    const int entry = base + slot;
    // A negative slot falls below base, and a slot past the loaded entries is skipped. For
    // example, with base 10 and 13 entries, slot 3 (entry 13) is skipped.
    if (entry < base || entry >= DynCount(kDynDataFiles)) continue;
    // Returning through the inner frame keeps the growing text alive after `each` ends.
    out = each.Return(StrJoin(out, ";", DynGet(kDynDataFiles, static_cast<uint16_t>(entry))));
    if (!out.ok()) break;
  }
  return frame.Return(out);
}

ErrCode RelupEvaluate(uint16_t mode, uint8_t file, StrSlice expressions) {
  // With the _UPSTAT bit clear, nothing is evaluated and the result is 0.
  if (!SysVarTest(kSysUpStat, kUpStatRelup)) return kOk;
  file = ResolveDataFile(file);
  if (file == 0) return kErrDataOutBound;
  const bool takeOut = mode == kSaveTakeOut;
  std::string kept;
  if (takeOut) {
    // For a take-out, the expressions see the record that RestoreRecord puts in the buffer. The
    // edited text kept here is put back afterwards, so the caller's buffer is unchanged.
    kept = RecordText(file, kRecordCurrent).str();
    IgnoreResult(RestoreRecord(file));
  }
  // The SQL relational-update bit follows SQL mode only while the expressions run. Both it and
  // _SGN are reset even when ExprRun fails.
  SysVarSetBits(kSysUpStat, kUpStatSqlRelup, SysVarTest(kSysAuxStat, kAuxStatSql));
  SysVarSet(kSysSgn, takeOut ? -1 : 1);
  const ErrCode rc = ExprRun(expressions);
  SysVarSet(kSysSgn, 0);
  SysVarSetBits(kSysUpStat, kUpStatSqlRelup, false);
  if (takeOut) IgnoreResult(SetRecordText(file, kRecordCurrent, StrOf(kept)));
  return rc;
}

bool EmptyTest(uint8_t file, StrSlice condition) {
  file = ResolveDataFile(file);
  // An unresolved file counts as empty, so SaveSteps writes nothing for it.
  if (file == 0) return true;
  StackFrame frame;
  StrSlice key = CurrentKeyValue(file, 1);
  if (!key.ok() || StrTrimBlanks(key).len == 0) return true;
  // A non-blank key with no condition is never empty.
  if (condition.len == 0) return false;
  const std::string kept = RecordText(file, kRecordCurrent).str();
  // The condition is evaluated on an all-space record of the same length, then on the real record.
  // Equal texts mean the record holds nothing the condition sees. A failure of either evaluation
  // counts as empty.
  IgnoreResult(SetRecordText(file, kRecordCurrent, StrRepeat(" ", static_cast<uint16_t>(kept.size()))));
  StrSlice blank = ExprText(condition);
  const std::string onBlank = blank.str();
  IgnoreResult(SetRecordText(file, kRecordCurrent, StrOf(kept)));
  if (!blank.ok()) return true;
  StrSlice current = ExprText(condition);
  if (!current.ok()) return true;
  return current.view() == onBlank;
}

namespace {

ErrCode SaveSteps(uint16_t code, uint8_t file, StrSlice selection, StrSlice emptyTest) {
  StackFrame frame;
  const uint16_t operation = code & kSaveOperation;
  bool empty = false;
  ErrCode e = kOk;
  if ((code & kSaveCheck) != 0) {
    empty = EmptyTest(file, emptyTest);
    // (code >> 8) & 3 is 1 only when put-in is set and take-out is clear. Insert 0x500 gives 1 and
    // is checked; update 0x700 gives 3 and delete 0x600 gives 2, so neither is checked.
    if (!empty && ((code >> 8) & 3) == 1 && !SysVarTest(kSysUpStat, kUpStatNoDupCheck)) {
      if (FileKeyTaken(file, 1, CurrentKeyValue(file, 1))) e = kSaveDuplicateKey;
    }
  }
  // An empty record is neither written nor put in, but take-out and delete still run.
  if (e == kOk && !empty) {
    if (operation == kSaveInsert) e = FileInsert(file);
    if (operation == kSaveUpdate) e = FileUpdate(file);
  }
  StrSlice expressions;
  if (e == kOk && (code & kSaveNoRelup) == 0) {
    // Expressions are gathered after the write and before the delete, so one list serves both
    // evaluations.
    expressions = RelupList(file, selection);
    e = StrErr(expressions);
  }
  if (e == kOk && (code & kSaveTakeOut) != 0) {
    if (operation == kSaveDelete) e = FileDelete(file, 0);
    if (e == kOk && (code & kSaveNoRelup) == 0) e = RelupEvaluate(kSaveTakeOut, file, expressions);
  }
  // Update sets both direction bits, so it takes out and then puts in. Insert only puts in, and
  // delete only takes out.
  if (e == kOk && (code & (kSaveNoRelup | kSavePutIn)) == kSavePutIn && !empty) {
    e = RelupEvaluate(kSavePutIn, file, expressions);
  }
  return e;
}

}  // namespace

// In SQL mode the record and every record its relational update touches are
// written in one transaction: all of them, or none when a step fails or the
// connection goes.
ErrCode SaveDispatch(uint16_t code, uint8_t file, StrSlice selection, StrSlice emptyTest) {
  file = ResolveDataFile(file);
  if (file == 0) return kErrDataOutBound;
  const ErrCode begun = FileWorkBegin();
  // A failed begin still goes through FileWorkEnd with its error, so each begin call has a
  // matching end.
  if (begun != kOk) return FileWorkEnd(begun);
  return FileWorkEnd(SaveSteps(code, file, selection, emptyTest));
}

}  // namespace gestor
