// The pending error: the first real error of a run and the module it came
// from; the names of the error codes; the incidents text (DynStrings group 9
// slot 9: lines separated by CR LF with the details of what went wrong);
// and the texts and box that report an error to the user.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

struct PendingError {
  ErrCode code = 0;
  uint16_t module = 0;
};

// When `condition` is non-zero, notes (code, module) as the pending error if
// none is pending and code >= 128, or unconditionally when condition is 2
// (so ErrNote(2, 0, 0, v) clears it). Gives `value`.
int32_t ErrNote(int condition, uint16_t module, ErrCode code, int32_t value);
// As ErrNote; gives the error slice of `code` when the condition holds,
// else `s`.
StrSlice ErrNoteSlice(int condition, uint16_t module, ErrCode code, StrSlice s);
PendingError ErrPending();
// Forgets the pending error (ErrNote(2, 0, kOk, 0)): what follows starts a
// new operation.
void ErrPendingClear();

// The failure of an operation in `module`: notes `code` as the pending error
// (as ErrNote(1, ...)) and appends `incident` as a line of the incidents
// text when it is not empty. Gives `code`.
ErrCode ErrFail(uint16_t module, ErrCode code, StrSlice incident);

// The name of a code ("Indefinido" for codes without one).
StrSlice ErrName(ErrCode code);
// The name of a module number, empty when out of range.
StrSlice ModuleName(uint16_t module);

// Sets (append 0) or appends as a new line (append 1) the incidents text.
// Before appending, a text over 1024 bytes is cut back at its last line
// breaks. Gives `code`; a full DynStrings leaves the text as it was.
ErrCode IncidentAdd(ErrCode code, StrSlice text, int append);
// The incidents text (a view into DynStrings).
StrSlice IncidentText();
// Empties the incidents text.
void IncidentClear();

// The short text of a code (65535: the pending error's): message 0005 for
// 0, 0008 for warnings, the incidents text (or the name) for 121 and 126,
// else the name.
StrSlice ErrText(ErrCode code);
// Pushes the full text: for codes from 128 message 0009 + ErrText, the
// pending module's name in parentheses and ": " with the incidents text.
StrSlice ErrReport(ErrCode code);
// Shows ErrReport in an error box (a warning box below 128), then empties
// the incidents text.
void ErrBox(ErrCode code);

}  // namespace gestor
