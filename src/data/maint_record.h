// The record step of a maintenance window's button: save the edited record
// (with its relational update) when the action's code asks for it, put the
// file on disk, run the window's after-save statement, then move, clear or
// keep the record. A key typed on the window narrows the moves to records
// whose key 1 starts with it.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

struct RecordStepArgs {
  uint8_t file = 0;
  uint16_t code = 0;        // record action code, VOIDMODE% bits removed
  StrSlice selection;       // relational-update selection (RelupSelect)
  StrSlice empty_test;      // the window's IK$(1) expression
  StrSlice typed_key;       // the value the window's IK$(1) gives now
  StrSlice saved;           // SAVED$, run after the save
};

struct RecordStepResult {
  ErrCode result = 0;   // 0; 1..121: element of message 0023; or an ErrCode
  bool moved = false;   // the step moved to a record (new edit state 3)
};

// REQUIRES: args.file is an open data file.
[[nodiscard]] RecordStepResult MaintRecordStep(const RecordStepArgs& args);

// Whether a code moves (first, last, next or previous).
[[nodiscard]] inline bool CodeMoves(uint16_t code) { return (code & 0x30) != 0; }

}  // namespace gestor
