// The relational update: expressions, written per data file in the
// application's relational-update file, that are evaluated whenever a record
// is saved or deleted, once on the old record with _SGN = -1 (take out) and
// once on the new one with _SGN = +1 (put in), so that totals kept in other
// files follow every change; and the save dispatcher that combines the
// record write with it.
//
// Relational-update file: prefix + "RELUP.DAT", or prefix + "RELUPSQL.DAT"
// in SQL mode (_AUXSTAT bit 2048), found like the dictionary: the name
// itself, then in each data folder (the application prefix is that of
// environment slot 2, the folder list that of slot 5).
// One expression a line:
//
//   columns   content
//   0..1      file number, two digits; spaces count as zeros
//   2..3      slot number, two digits
//   4..       expression (leading spaces and tabs removed)
//
// Slots: DynStrings group 7, one list shared by every open window. Loading a
// file's lines makes the list's length the file's base (word 5 of its
// control block, 0xFFFF when none is loaded); slot n is entry base + n.
// Several lines of one slot are joined with ";" in reverse file order.
#pragma once

#include <cstdint>

#include "runtime/dyn_strings.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint16_t kNoRelup = 0xFFFF;

// Bits of a save code (high byte) and its operation (code & 0x700).
inline constexpr uint16_t kSavePutIn = 0x100;
inline constexpr uint16_t kSaveTakeOut = 0x200;
inline constexpr uint16_t kSaveWrite = 0x400;
inline constexpr uint16_t kSaveCheck = 0x800;
inline constexpr uint16_t kSaveNoRelup = 0x1000;
inline constexpr uint16_t kSaveOperation = 0x700;
inline constexpr uint16_t kSaveInsert = 0x500;
inline constexpr uint16_t kSaveDelete = 0x600;
inline constexpr uint16_t kSaveUpdate = 0x700;
// Save codes of documents' lines.
inline constexpr uint16_t kSaveLineInsert = 0x0500;
inline constexpr uint16_t kSaveLineDelete = 0x0600;
// SaveDispatch: an insert would duplicate key 1 (element 5 of message 0023).
inline constexpr ErrCode kSaveDuplicateKey = 5;

// Loads the file's lines when none are loaded and `parameter` is not
// "NONE". A missing relational-update file loads nothing and is no error.
ErrCode RelupLoad(uint8_t file, StrSlice parameter);
// Deletes the slot entries from `base` to the end; the files whose entries
// were among them have none loaded afterwards.
ErrCode RelupUnload(uint8_t file, uint16_t base);
// The selection a save uses for a window whose slots start at `base`;
// pushed.
StrSlice RelupSelect(StrSlice selection, uint16_t base);
// The expressions of slot 0 and the slots `selection` evaluates to, joined
// with ";", each slot once; an element of the evaluated list that is itself
// an expression gives the slot it evaluates to; pushed. Empty when the file has none loaded; an error slice when
// the selection fails.
StrSlice RelupList(uint8_t file, StrSlice selection);
// With _UPSTAT bit 1 set, evaluates `expressions` with _SGN = +1 (mode
// 0x100, on the current record) or -1 (mode 0x200, on the saved record).
// 0 or the first error of 128 or more.
ErrCode RelupEvaluate(uint16_t mode, uint8_t file, StrSlice expressions);
// True when the current record's key-1 value is blank, or when `condition`
// gives the same text on an all-space record as on the current one, or
// fails.
bool EmptyTest(uint8_t file, StrSlice condition);
// Saves, inserts or deletes by `code` and runs the relational update.
// 0, 5 (duplicate key, nothing written), 6 (stored duplicate, no relational
// update) or an ErrCode.
ErrCode SaveDispatch(uint16_t code, uint8_t file, StrSlice selection, StrSlice emptyTest);

}  // namespace gestor
