// Bracket expansion: every "[expression]" of a text replaced by its value,
// as screens, procedures, reports and documents use it on their texts.
// Results are pushed on StrStack.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Option bits of BracketExpand.
inline constexpr uint16_t kBracketInQuotes = 1;    // brackets inside quotes count too
inline constexpr uint16_t kBracketNoTrim = 2;      // keep blanks around values
inline constexpr uint16_t kBracketLookup = 4;      // parameter and option names first
inline constexpr uint16_t kBracketKeepEmpty = 16;  // an empty value stays empty (not "0")
inline constexpr uint16_t kBracketQuote = 32;      // enclose values in single quotes
inline constexpr uint16_t kBracketDouble = 64;     // with 32: double quotes instead
inline constexpr uint16_t kBracketRescan = 128;    // expand brackets that values bring in
inline constexpr uint16_t kBracketEscapes = 256;   // "\{" and "\}" become "[" and "]"

// Most replacements one expansion performs; a text whose values keep
// producing brackets under kBracketRescan fails with 129 beyond it.
inline constexpr uint16_t kBracketMaxSteps = 4096;

// Pushes `text` with each innermost-first bracket pair replaced by the value
// of its inner text. With kBracketLookup the inner text is first looked up as
// a parameter name in `lookup` (NAME=value or NAME:value), then as a
// command-line option; an inner text ending with "%" that no lookup finds
// becomes empty. An evaluation error gives its error slice.
StrSlice BracketExpand(StrSlice text, uint16_t options, StrSlice lookup = StrSlice());

// Pushes `text` with every "[$]" replaced by `value`.
StrSlice BracketDollar(StrSlice text, StrSlice value);

}  // namespace gestor
