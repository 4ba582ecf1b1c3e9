// Reorganisation: rebuilds a data file and its index from its live records.
// The records are first moved aside to NAME.TMP, then copied back in their
// physical order; NAME.TMP is deleted only when every record is back and the
// new file is closed, so a failed run leaves them there.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Called before each record read with the number of records and the
// record's key-1 value (records inside a hole of the file are not read).
using ReorgProgress = void (*)(uint32_t records, StrSlice key);

// 0, or the error that stopped it: 165 when NAME.TMP already exists (it may
// hold the only copy of records of an earlier failed run), 131 for a short
// record or a data file that cannot be moved aside, the open's error, or an
// insert's error (with the record's key-1 value as incident).
ErrCode Reorganise(uint8_t file, ReorgProgress progress);

}  // namespace gestor
