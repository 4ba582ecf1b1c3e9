// The expression language's calls into services of other modules that are
// not connected yet. Each function names the operation it stands for and
// does the least that keeps the caller's behaviour right; connecting the
// real operation replaces the body (or the call) and deletes the stand-in.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor::link {

// IncidentAdd (code, text, 1): appends a line to the incidents text.
ErrCode IncidentAdd(ErrCode code, StrSlice text);
// MsgBox (text, "", 1): shows a message to the user. Until the message
// boxes exist the text goes to the installed observer (tests), if any.
void MsgBox(StrSlice text);
void MsgBoxObserve(void (*observer)(StrSlice text));
// EnvGet (slot): the environment text of a slot.
StrSlice EnvGet(uint16_t slot);
// KeyFind (text, key, normal form): the value of KEY:value or KEY=value in a
// parameter text, as a view; an error slice 65535 when not found.
StrSlice KeyFind(StrSlice text, StrSlice key);
// NumberInputClean (text): the typed number with "." as decimal point.
StrSlice NumberInputClean(StrSlice text);

}  // namespace gestor::link
