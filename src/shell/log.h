// The application's log file: framed entries appended one by one.
#pragma once

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Appends a framed entry (date, time, user "0", the text) to the log file:
// `file`, else the name kept in DynStrings (kDynMessages, kDynSlotLogFile),
// else "<prefix>log.txt". 0; kErrFileNotFound (name in the incidents) when it
// cannot be opened; kErrWrite on a write error.
ErrCode LogWrite(StrSlice text, StrSlice file);

}  // namespace gestor
