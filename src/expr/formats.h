// Field types and masks: how a typed text becomes the stored form of a field,
// how a stored value is shown, fitted into a width or formatted by a mask.
//
// Type codes: A, P, T text; B, C numeric codes; D, F dates; L logical;
// N integers; 1..9 numbers with that many decimals; V free text. Numbers are
// stored with "." as decimal point; shown with the locale's separators.
//
// The locale parameters are read from the first NUL-separated element of
// environment slot 0 on each call (a built-in English text while it is
// empty). Every operation that builds text pushes its one result on
// StrStack; failures are error slices.
#pragma once

#include <cstdint>

#include "runtime/str_slice.h"
#include "runtime/env_slots.h"

namespace gestor {


// Locale parameters. Views into the environment (valid until it changes)
// or into the built-in default.
struct MaskParams {
  char dec;                // decimal separator shown to users
  char thou;               // thousands separator shown to users
  StrSlice numeric;        // characters accepted in numeric input
  StrSlice logical_in;     // input letters for blank, false, true
  StrSlice logical_words;  // comma list of display words for blank, false, true
};
MaskParams MaskParamsGet();

// ApplyMask modes.
inline constexpr uint8_t kMaskStored = 1;
inline constexpr uint8_t kMaskShown = 255;

// The default mask of a type for a width: backslashes for A, B, D, L; "#"s
// for N; "#"s with the decimal point for 1..9 (written "." when `stored`,
// else as the locale's separator, for showing the mask itself); else "".
StrSlice DefaultMask(char type, int16_t width, bool stored);

// Formats `value` by `mask` (number form, text form, or the mask itself).
// When a number mask cannot hold the integer digits even after its commas
// and decimals are given up, a shown value fills the mask's digit part with
// "*" and a stored value comes back as the whole rounded number, so that
// fitting it to its width reports the overflow instead of losing digits.
StrSlice ApplyMask(StrSlice mask, StrSlice value, uint8_t mode);

// The typed number cleaned: trimmed, cut at the first character that is not
// numeric input, leading zeros dropped, the decimal separator written ".".
StrSlice NumberInputClean(StrSlice text);

// The text aligned and cut to `width` for the type; error slice 168 when a
// number's integer part does not fit.
StrSlice FitToWidth(char type, StrSlice text, int16_t width);

// Typed text to stored form; width -1 leaves it unfitted.
StrSlice InputToStored(char type, StrSlice text, int16_t width);
// Whether a typed text is a value of the type as typed, so that its stored
// form loses nothing of it: digits and blanks for B and C; a valid date for
// D and F; a logical input letter for L; for numbers digits, one decimal
// separator and a leading sign, the integer part fitting `width`. An empty
// (or blank) text is accepted; other types accept anything.
[[nodiscard]] bool InputAccepted(char type, StrSlice text, int16_t width);
// Stored form to the text shown in a field of `width` (-1: natural width).
StrSlice StoredToShown(char type, StrSlice text, int16_t width);

// A report column: letters above "9" are fitted; "9" and below select a type
// of "123456789ABCDFLNTV" and numbers are formatted by the type's mask.
StrSlice ColumnFormat(char type, StrSlice text, int16_t width);

// A literal report mask holding ",." and a digit count n, rewritten with the
// same length into a mask with n decimals (or the count that element n + 1
// of environment slot 10 gives) and thousands separators. Masks without the
// marker come back unchanged (as a view).
StrSlice ReportMaskRewrite(StrSlice mask);

}  // namespace gestor
