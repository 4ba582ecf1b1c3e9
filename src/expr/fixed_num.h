// FixedNum: every number of the expression language, a signed 32-bit integer
// holding the value times 10^precis, where precis is the number of decimals
// the caller works at (_PRECIS for the language: expr/variables.h Precis).
// Conversions between texts and numbers, the rounding division and
// rescaling used by the evaluator and its callers.
//
// Intermediate products are computed in 64 bits and wrapped to 32 bits only
// at the end, so a product whose result fits is exact even when the
// unscaled product would not.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

using FixedNum = int32_t;

// Longest integer part a numeric text may have.
inline constexpr uint16_t kMaxIntegerDigits = 20;

// 10^n for 0 <= n <= 18; larger n saturate at 10^18, negative give 1.
int64_t Pow10(int n);
// Low 32 bits of a 64-bit intermediate, as the engine's arithmetic wraps.
inline FixedNum Wrap32(int64_t v) {
  return static_cast<FixedNum>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// a * b wrapping on overflow instead of being undefined.
inline int64_t MulWrap(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// a / b rounded half away from zero; b == 0 gives 0.
int64_t FixedDiv(int64_t a, int64_t b);

// Rescales a value with `from` decimals to `to` decimals. When to < from the
// value is rounded half away from zero but stays at scale `from`.
int64_t FixedRound(int64_t value, int from, int to);

// The number written in `text` at `precis` decimals. Leading and trailing
// blanks are ignored; "D" followed by digits appends that many zeros
// (15D2 is 1500); decimals beyond `precis` are rounded half away from zero.
// A text without digits gives 0. 141 when the integer part is longer than
// 20 characters, 168 when the value is beyond what a FixedNum holds at
// `precis` decimals (value 0 then, never a wrapped number).
ErrCode TextToFixedAt(StrSlice text, int precis, FixedNum* value);
// TextToFixedAt with errors read as 0.
FixedNum TextToFixed(StrSlice text, int precis);

// Pushes the decimal text of `number` taken with `decimals` decimals:
// "-" when negative, at least one integer digit, then "." and the decimals
// without trailing zeros (no point when all are zero).
StrSlice FixedToText(int64_t number, int decimals);

// A number entry on StrStack is exactly 4 bytes holding a FixedNum.
ErrCode FixedPush(FixedNum v);
// The value of a number entry; an empty entry is 0, any other length -1.
FixedNum FixedOf(StrSlice entry);

}  // namespace gestor
