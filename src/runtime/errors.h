// The pending error: the first real error of a run and the module it came
// from, plus the names of the error codes.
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

// The name of a code ("Indefinido" for codes without one).
StrSlice ErrName(ErrCode code);
// The name of a module number, empty when out of range.
StrSlice ModuleName(uint16_t module);

}  // namespace gestor
