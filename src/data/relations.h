// Operations that walk or link records on top of the single-record ones:
// the bound test of a key walk, locating the next record that satisfies a
// condition, counting records, updating every record of a key value, and
// following a relation from one file to another (with optional update,
// insert or delete of the related record).
//
// No state of its own: everything lives in the files' control blocks,
// record buffers and indexes, and in the system variables _RELRES,
// _UPSTAT, _SCRSTAT and _LASTKEY of the variable store. Texts given back are
// pushed on StrStack.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Results of a walk.
inline constexpr uint16_t kWalkInside = 0;
inline constexpr uint16_t kWalkOutside = 2;

// FollowRelation flags.
inline constexpr uint16_t kRelSeed = 1;      // not found: clear and seed the related record
inline constexpr uint16_t kRelGreater = 2;   // read also a record with a greater key
inline constexpr uint16_t kRelCreate = 4;    // not found: create the related record
inline constexpr uint16_t kRelDelete = 8;    // with 4: delete it; alone: browse until true

// _RELRES values.
inline constexpr int16_t kRelResFound = 0;
inline constexpr int16_t kRelResBrowsed = 2;
inline constexpr int16_t kRelResCreated = 4;
inline constexpr int16_t kRelResDeleted = 12;

// Bits of the system words used here.
inline constexpr uint16_t kUpStatRelup = 1;       // _UPSTAT: relational update on
inline constexpr uint16_t kUpStatSqlRelup = 32;   // _UPSTAT: relational update in SQL mode
inline constexpr uint16_t kUpStatNoDupCheck = 64; // _UPSTAT: no duplicate-key check
inline constexpr uint16_t kAuxStatSql = 2048;     // _AUXSTAT: SQL mode
inline constexpr int16_t kLastKeyPageUp = 23;         // _LASTKEY
inline constexpr int16_t kLastKeyPageDown = 29;

// `file` when it is a valid file number, else the current file; 0 when
// neither is valid.
uint8_t ResolveDataFile(uint8_t file);

// 0 inside, 2 outside; the file's last status when it is above 1. An empty
// bound is always inside. Forwards (code without bit value 4) the record is
// outside when the bound is smaller than the start of its current-key value,
// backwards when it is greater.
uint16_t BoundCheck(uint8_t file, uint16_t code, StrSlice bound);

// The step of a walk: moves the file by `code` and tells whether the walk
// goes on (0), ends (2) or failed (an ErrCode).
using LocateMover = uint16_t (*)(uint8_t file, uint16_t code, StrSlice bound);
// FileMove followed by BoundCheck; a move that reaches no further record
// (the end, or back past the first) is outside.
uint16_t LocateMove(uint8_t file, uint16_t code, StrSlice bound);

// Called on every record a walk moves to, with the text of the first field
// of the current key (a date shown as for display); non-zero ends the walk.
struct LocateEach {
  ErrCode (*fn)(void* context, StrSlice keyText) = nullptr;
  void* context = nullptr;
};

// Starting on the current record (the first pass does not move), moves
// with `mover` (null: LocateMove) until a record inside `bound` satisfies
// `condition` (empty: any). 0 found, 2 when the bound or the end stopped the
// walk, or the error (of `each` too; a condition of 122..127 ends it as is).
uint16_t FileLocate(uint8_t file, uint16_t code, StrSlice condition, StrSlice bound,
                    LocateEach each, LocateMover mover);

// Number of records from `value` on `key` inside `bound` that satisfy
// `condition`; for a file opened without index the data file's size over
// the record length. Position, control block and record buffer are left as
// they were.
uint32_t CountRecords(uint8_t file, uint16_t key, StrSlice value, StrSlice bound,
                      StrSlice condition);

// Evaluates `expression` on every record whose `key` value starts with
// `value`, writing the changed ones; with flags 4 creates the record when
// there is none (_RELRES = 4). Control block and record buffer are restored,
// the position stays where the walk ended. 0 or the first error.
ErrCode ScanUpdate(uint8_t file, uint16_t key, StrSlice value, uint16_t flags, StrSlice expression);

// Follows relation `relation` from `file` (its current record) to `toFile`
// with the flags above; `expression` fills, updates or selects the related
// record. Sets _RELRES. The status of the last find, move, write or
// evaluation, or an ErrCode (163 for a relation that is not defined).
uint16_t FollowRelation(uint8_t file, uint8_t toFile, uint16_t relation, uint16_t flags,
                        StrSlice expression);

}  // namespace gestor
