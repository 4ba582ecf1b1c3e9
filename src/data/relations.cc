// Walks, counts, scan updates and relation follows.
#include "data/relations.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/record_buffer.h"
#include "base/streams.h"
#include "expr/evaluator.h"
#include "expr/formats.h"
#include "expr/scr_stat.h"
#include "expr/variables.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// A file's control block and record buffer, kept across an operation that
// must leave them as it found them.
struct FileSnapshot {
  DataFileCtrl ctrl{};
  std::string record;
};

FileSnapshot TakeSnapshot(uint8_t file) {
  FileSnapshot s;
  s.ctrl = *FileCtrl(file);
  s.record = RecordText(file, kRecordWhole).str();
  return s;
}

void PutSnapshot(uint8_t file, const FileSnapshot& s) {
  *FileCtrl(file) = s.ctrl;
  IgnoreResult(SetRecordText(file, kRecordWhole, StrOf(s.record)));
}

// Text of the first field of the current key, a date as it is shown;
// pushed.
StrSlice FirstKeyFieldText(uint8_t file) {
  KeyFieldList fields = KeyFields(file, CurrentKey(file));
  if (fields.err != kOk || fields.count == 0) return StrCopy(StrSlice());
  const uint16_t field = fields.fields[0];
  StrSlice text = GetField(file, field, kRecordCurrent);
  const char type = FieldType(file, field);
  if (type == 'D' || type == 'F') {
    return StoredToShown(type, text, static_cast<int16_t>(FieldWidth(file, field)));
  }
  return StrCopy(text);
}

// The walk result of a step that stopped: conditions and errors as they
// are, every plain status as "outside".
uint16_t StopResult(uint16_t r) { return r >= kErrCancelled ? r : kWalkOutside; }

}  // namespace

uint8_t ResolveDataFile(uint8_t file) {
  file = CheckFile(file);
  return CheckFileField(file, kNoField) == kOk ? file : 0;
}

uint16_t BoundCheck(uint8_t file, uint16_t code, StrSlice bound) {
  const uint16_t status = LastStatus(file);
  if (status > kStatusBefore) return status;
  if (bound.len == 0) return kWalkInside;
  StackFrame frame;
  StrSlice key = CurrentKeyValue(file, CurrentKey(file));
  if (!key.ok()) return StrErr(key);
  const uint16_t n = std::min(bound.len, key.len);
  int cmp = std::memcmp(bound.text, key.text, n);
  if (cmp == 0 && bound.len > key.len) cmp = 1;
  const bool backwards = (code & 4) != 0;
  const bool outside = backwards ? cmp > 0 : cmp < 0;
  return outside ? kWalkOutside : kWalkInside;
}

uint16_t LocateMove(uint8_t file, uint16_t code, StrSlice bound) {
  const ErrCode status = FileMove(file, code);
  if (IsError(status)) return status;
  // Moving back from the first record stays on it with status 1: a walk
  // that did not reach another record has ended.
  if (status != kStatusFound) return kWalkOutside;
  return BoundCheck(file, code, bound);
}

uint16_t FileLocate(uint8_t file, uint16_t code, StrSlice condition, StrSlice bound,
                    LocateEach each, LocateMover mover) {
  file = ResolveDataFile(file);
  if (file == 0) return kErrDataOutBound;
  if (mover == nullptr) mover = LocateMove;
  for (bool first = true;; first = false) {
    StackFrame frame;
    if (!first) {
      uint16_t r = mover(file, code, bound);
      if (r == 0 && each.fn != nullptr) r = each.fn(each.context, FirstKeyFieldText(file));
      if (r != 0) return StopResult(r);
    }
    const uint16_t inside = BoundCheck(file, code, bound);
    if (inside != kWalkInside) return StopResult(inside);
    const ErrCode truth = ExprTruth(condition);
    if (truth >= kErrCancelled) return truth;
    if (truth == 1) return kWalkInside;
  }
}

uint32_t CountRecords(uint8_t file, uint16_t key, StrSlice value, StrSlice bound,
                      StrSlice condition) {
  file = ResolveDataFile(file);
  if (file == 0) return 0;
  const FileSnapshot snapshot = TakeSnapshot(file);
  const FilePlace place = FileTell(file);
  uint32_t count = 0;
  if ((FileOpenMode(file) & kOpenNoIndex) != 0) {
    count = FileRecordCount(file);
  } else {
    const ErrCode found = FileFind(file, key, value, kFindReadNext);
    if (found <= kStatusBefore && BoundCheck(file, 0, bound) == kWalkInside) {
      // Each locate starts where the last one stopped, so every one after
      // the first moves on first.
      uint16_t r = FileLocate(file, kActNext, condition, bound, LocateEach{}, nullptr);
      while (r == kWalkInside) {
        count++;
        r = LocateMove(file, kActNext, bound);
        if (r == kWalkInside) r = FileLocate(file, kActNext, condition, bound, LocateEach{}, nullptr);
      }
    }
    FileSeek(file, place);
  }
  PutSnapshot(file, snapshot);
  return count;
}

ErrCode ScanUpdate(uint8_t file, uint16_t key, StrSlice value, uint16_t flags, StrSlice expression) {
  file = ResolveDataFile(file);
  if (file == 0) return kErrDataOutBound;
  const FileSnapshot snapshot = TakeSnapshot(file);
  ErrCode err = kOk;
  const ErrCode found = FileFind(file, key, value, 0);
  bool walk = found == kStatusFound;
  if (IsError(found)) {
    err = found;
  } else if (!walk && (flags & kRelCreate) != 0) {
    err = PutKeyValue(file, CurrentKey(file), value);
    if (err == kOk) err = FileInsert(file);
    if (err == kOk) SysVarSet(kSysRelRes, kRelResCreated);
    if (!IsError(err)) {
      // Stored (a duplicate too): the record as written is now the one read.
      err = kOk;
      IgnoreResult(SaveRecord(file));
      walk = true;
    }
  }
  // A search that stopped on a greater key read nothing: the buffer does not
  // hold the record at the position, so there is nothing to update.
  while (walk && err == kOk) {
    if (BoundCheck(file, 0, value) != kWalkInside) break;
    err = ExprRun(expression);
    if (err != kOk) break;
    if (RecordChanged(file) && (err = FileUpdate(file)) != kOk) break;
    const ErrCode moved = FileMove(file, 0x10);
    if (IsError(moved)) err = moved;
  }
  PutSnapshot(file, snapshot);
  return err;
}

uint16_t FollowRelation(uint8_t file, uint8_t toFile, uint16_t relation, uint16_t flags,
                        StrSlice expression) {
  SysVarSet(kSysRelRes, kRelResFound);
  file = ResolveDataFile(file);
  toFile = ResolveDataFile(toFile);
  if (file == 0 || toFile == 0) return kErrDataOutBound;
  StackFrame frame;
  StrSlice e = RelationExpression(file, toFile, relation);
  if (e.len == 0) return kErrData;
  StrSlice v = ExprText(e);
  if (!v.ok()) return StrErr(v);
  if (v.len == 0) return kOk;
  const uint16_t key = RelationKey(file, toFile, relation);
  const bool createDelete = (flags & (kRelCreate | kRelDelete)) == (kRelCreate | kRelDelete);
  if (SysVarTest(kSysUpStat, kUpStatSqlRelup) && !createDelete) {
    // A relational update in SQL mode: every related record of that key.
    return expression.len != 0 ? ScanUpdate(toFile, key, v, flags, expression) : kOk;
  }
  const bool browsing = SysVarTest(kSysScrStat, kScrBrowse);
  if (StrTrimBlanks(v).len == 0 && !browsing) flags &= static_cast<uint16_t>(~kRelGreater);
  ErrCode r = FileFind(toFile, key, v, flags);
  if (IsError(r)) return r;
  if (createDelete && r == kStatusFound) {
    SysVarSet(kSysRelRes, kRelResDeleted);
    r = FileDelete(toFile, 0);
  } else if ((flags & kRelDelete) == 0) {
    if (r == kStatusFound && expression.len != 0) {
      const ErrCode x = ExprRun(expression);
      if (x != kOk) return x;
      r = FileUpdate(toFile);
    } else if ((r == kStatusBefore || r == kStatusEnd) && (flags & kRelCreate) != 0) {
      if (r == kStatusEnd) SysVarSet(kSysRelRes, kRelResCreated);
      const ErrCode x = ExprRun(expression);
      if (x != kOk) return x;
      r = FileInsert(toFile);
    }
  }
  if (r <= kStatusEnd && (flags & kRelGreater) != 0 && browsing) {
    const uint16_t code = SysVarGet(kSysLastKey) == kLastKeyPageUp ? kActPrevious : kActNext;
    r = FileMove(toFile, code);
    while ((flags & kRelDelete) != 0 && r == kStatusFound) {
      const ErrCode truth = ExprTruth(expression);
      if (truth != 0) {
        r = truth == 1 ? kStatusFound : truth;
        break;
      }
      r = FileMove(toFile, code);
    }
    SysVarSet(kSysRelRes, kRelResBrowsed);
    SysVarSetBits(kSysScrStat, kScrBrowse, false);
  }
  return r;
}

}  // namespace gestor
