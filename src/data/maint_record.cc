// The record step of maintenance windows.
#include "data/maint_record.h"

#include <cassert>

#include "base/record_actions.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/record_buffer.h"
#include "data/relup.h"
#include "expr/evaluator.h"
#include "expr/variables.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

constexpr uint16_t kLowByte = 0xFF;
constexpr uint16_t kMoveFirst = 0x24;
constexpr uint16_t kMoveLast = 0x20;
constexpr uint16_t kMoveNext = 0x12;
constexpr uint16_t kMovePrevious = 0x16;
// Record-step results at or below this count as "nothing to report"
// unless the step moved.
constexpr ErrCode kQuietResults = 4;

// Whether the record read starts with the typed key.
bool MatchesTypedKey(uint8_t file, StrSlice typed) {
  StackFrame frame;
  const StrSlice key = CurrentKeyValue(file, 1);
  return key.ok() && key.len >= typed.len && StrEq(StrSub(key, 0, typed.len), typed);
}

// The move of a code, repeated while a typed key is not matched: the first
// or last record becomes a scan forwards or backwards to the first one that
// starts with the key; a step to the next or previous record stops at the
// end of the key on key 1 (sorted by it) and goes on over the others.
uint16_t MoveFiltered(uint8_t file, uint16_t code, StrSlice typed) {
  uint16_t step = code & kLowByte;
  const bool scan = step == kMoveFirst || step == kMoveLast;
  ErrCode status = FileMove(file, code);
  if (step == kMoveFirst) step = kMoveNext;
  if (step == kMoveLast) step = kMovePrevious;
  while (status == kStatusFound && typed.len != 0 && !MatchesTypedKey(file, typed)) {
    if (!scan && CurrentKey(file) == 1) return kStatusEnd;
    status = FileMove(file, step);
  }
  return status;
}

bool SavesUnchangedUpdate(uint16_t code, uint8_t file) {
  return (code & (kSavePutIn | kSaveTakeOut)) == (kSavePutIn | kSaveTakeOut) && !RecordChanged(file);
}

}  // namespace

RecordStepResult MaintRecordStep(const RecordStepArgs& a) {
  StackFrame frame;
  uint16_t code = a.code;
  RecordStepResult out;
  ErrCode saved = kOk;
  if (LastStatus(a.file) > kStatusBefore && (code & kSaveTakeOut)) {
    // Nothing was read: a save inserts, a delete has nothing to delete.
    if (!(code & kSavePutIn)) {
      out.result = kSaveDuplicateKey;
      return out;
    }
    code = static_cast<uint16_t>(code & ~kSaveTakeOut);
  }
  if (code >= kSavePutIn && !SavesUnchangedUpdate(code, a.file)) {
    saved = SaveDispatch(code, a.file, a.selection, a.empty_test);
    if (IsError(saved)) {
      out.result = saved;
      return out;
    }
  }
  ErrCode rc = FileFlush(a.file, kOk);
  if (rc != kOk) {
    out.result = rc;
    return out;
  }
  if (a.saved.len != 0) {
    rc = ExprRun(a.saved);
    if (IsError(rc)) {
      out.result = rc;
      return out;
    }
  }
  if (saved == kSaveDuplicateKey) {
    // Refused before anything was written: the typed record stays for the
    // user to correct.
    out.result = saved;
    return out;
  }
  uint16_t result;
  if (saved > kSaveDuplicateKey) {
    result = FileMove(a.file, code & kActClear);
    if (result <= kErrIncidents) result = saved;
  } else if (code == 0) {
    result = LastStatus(a.file);
  } else if ((code & kLowByte) == 0) {
    result = SaveRecord(a.file);
    SysVarSet(kSysIer, 0);
  } else {
    result = MoveFiltered(a.file, code, a.typed_key);
    SysVarSet(kSysIer, static_cast<int16_t>(result));
  }
  const bool moves = CodeMoves(code);
  if (result <= kQuietResults && !moves) result = kOk;
  out.result = result;
  out.moved = moves && result == kOk;
  return out;
}

}  // namespace gestor
