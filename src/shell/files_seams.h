// Stand-ins used by the environment and folder modules for runtime services
// that are not connected yet. Each one does the real work of the operation it
// names, so callers behave as they will with the real one; connecting the
// runtime service replaces `fseam::X` by `X` and deletes this file.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor::fseam {

// Where a key's value lies in a parameter text (normal form): "key:" first,
// else "key=", at the start or after one of ": &/" or NUL; the value ends at
// the next of ": &/" outside quotes. pos 65535 when not found.
struct KeySpan {
  uint16_t pos;
  uint16_t len;
};
KeySpan KeyFind(StrSlice text, StrSlice key);
// KEY:value lookup in a parameter text (normal form, delimiters ": &/"):
// "key:" first, else "key="; form 1 unquotes, form 3 normalises (StrToken).
StrSlice KeyValue(StrSlice text, StrSlice key, int form);
// Pushes `text` with every occurrence of `pattern` replaced (quote-aware
// unless `plain`; a lone quote pattern is searched plainly).
StrSlice StrReplace(StrSlice text, StrSlice pattern, StrSlice replacement, bool plain);
// Sets (append 0) or appends to the incidents text; gives `code`.
ErrCode IncidentAdd(ErrCode code, StrSlice text, int append);
// Today's date in date format 2 (day-month-year with four-digit year,
// month first for languages outside ES, FR, IT).
StrSlice DateTodayForm2();

}  // namespace gestor::fseam
