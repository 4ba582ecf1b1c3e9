// The record list: the record numbers a search of a document's records
// collected, in key order, so that they can be read one by one while the
// file is used for other work. There is one list at a time; building a new
// one replaces the previous one.
#pragma once

#include <cstdint>

#include "data/relations.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Lists, from the first record whose `key` value is `first` or greater, up
// to `max` records inside `bound` that satisfy `condition`. 0 with records
// listed (the file's last status becomes 0), 2 for an empty list (the
// record buffer is put back), 163 for a key without parts, 145 when the
// list cannot grow, or the search's error.
ErrCode RecordListBuild(uint8_t file, uint16_t key, StrSlice first, StrSlice bound,
                                      uint16_t max, StrSlice condition);
// Number of listed records.
[[nodiscard]] uint16_t RecordListCount(uint8_t file);
// Reads entry `i` (0-based) into the current half (target 1), the saved
// half (2) or the current half then SaveRecord (3). 168 outside the list.
ErrCode RecordListRead(uint8_t file, uint8_t target, uint16_t i);
void RecordListRelease(uint8_t file);
// FileLocate with the standard mover, the condition kept as the current
// search condition.
[[nodiscard]] uint16_t RecordLocate(uint8_t file, uint16_t code, StrSlice condition, StrSlice bound,
                                    LocateEach each);

}  // namespace gestor
