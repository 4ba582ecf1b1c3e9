// The text work of the built-in functions, apart from argument passing so
// that it can be used and checked on its own: changing and filtering texts,
// substrings, trimming modes, environment options, template expansion and
// reading formatted numbers. Each operation pushes its one result on
// StrStack or gives an error slice.
#pragma once

#include <cstdint>

#include "runtime/str_slice.h"

namespace gestor {

// FN$CHNG. `mode` is one of "UCASE,LCASE,CLEAN,FILTER" or a pattern.
// `nargs` is the number of arguments given (2..4); `fourth_plain` is a
// non-zero number given as fourth argument (plain pattern search).
StrSlice TextChange(StrSlice subject, StrSlice mode, StrSlice third, StrSlice fourth,
                    uint16_t nargs, bool fourth_plain);

// FN$MIDS: start >= 1 counts from 1 (0 as 1), start < 0 from the end;
// length -1 (or any negative) runs to the end. A view into `text`.
StrSlice TextMid(StrSlice text, int32_t start, int32_t length);

// FN$TRIM with a mode of "LEFTTRIM,RIGHTRIM,BOTHTRIM,FIT"; 147 for others.
StrSlice TextTrimMode(StrSlice text, StrSlice mode);

// ENVRON$: slot 2 and above give the slot's text; slots 0 and 1 the value
// of option `key` in them (KEY: or KEY=), unquoted unless the key holds
// "%"; empty when absent.
StrSlice EnvironValue(StrSlice key, int32_t slot);

// EXP$: every "$i_" of the template replaced by sources[i - 1].
StrSlice ExpandTemplate(StrSlice tmpl, const StrSlice* sources, uint16_t count);

// FN#VALN type "N": the number text left when the formatting of a shown
// value is taken away (thousands separators, blanks, currency marks); the
// locale's decimal separator becomes "." when the text holds it.
StrSlice NumberUnmask(StrSlice text);

}  // namespace gestor
