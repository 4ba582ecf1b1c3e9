// Fixed-point numbers: text conversions, rounding division and rescaling.
#include "expr/fixed_num.h"

#include <cstring>

#include "runtime/str_stack.h"

namespace gestor {

int64_t Pow10(int n) {
  static constexpr int64_t kPowers[] = {1,
                                        10,
                                        100,
                                        1000,
                                        10000,
                                        100000,
                                        1000000,
                                        10000000,
                                        100000000,
                                        1000000000,
                                        10000000000,
                                        100000000000,
                                        1000000000000,
                                        10000000000000,
                                        100000000000000,
                                        1000000000000000,
                                        10000000000000000,
                                        100000000000000000,
                                        1000000000000000000};
  if (n <= 0) return 1;
  return kPowers[n > 18 ? 18 : n];
}

int64_t FixedDiv(int64_t a, int64_t b) {
  if (b == 0) return 0;
  // Work on magnitudes so that no quotient or remainder can overflow.
  const bool negative = (a < 0) != (b < 0);
  const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  uint64_t q = ua / ub;
  const uint64_t r = ua % ub;
  if (r >= ub - r) q++;  // r * 2 >= |b| without overflowing
  return negative ? static_cast<int64_t>(0 - q) : static_cast<int64_t>(q);
}

int64_t FixedRound(int64_t value, int from, int to) {
  if (to >= from) return static_cast<int64_t>(static_cast<uint64_t>(value) *
                                              static_cast<uint64_t>(Pow10(to - from)));
  const int64_t k = Pow10(from - to);
  const int64_t half = value < 0 ? -(k / 2) : k / 2;
  return ((value + half) / k) * k;
}

namespace {

// Magnitudes above this can no longer become a FixedNum; reading stops
// growing them there, so that no digit count can overflow the 64 bits.
constexpr uint64_t kMagnitudeCap = uint64_t{1} << 40;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// acc * 10 + digit, saturating at the cap.
uint64_t PushDigit(uint64_t acc, int digit) {
  return acc >= kMagnitudeCap ? kMagnitudeCap : acc * 10 + static_cast<uint64_t>(digit);
}

}  // namespace

ErrCode TextToFixedAt(StrSlice text, int precis, FixedNum* value) {
  *value = 0;
  if (!text.ok()) return StrErr(text);
  StrSlice t = StrTrimBlanks(text);
  if (precis < 0) precis = 0;

  // "D" exponent: the digits after it count zeros appended to what precedes.
  uint16_t zeros = 0;
  uint16_t d = StrFindChar(t, 0, 'D', true);
  if (d != kNotFound) {
    for (uint16_t i = d + 1; i < t.len && IsDigit(t[i]); i++) {
      zeros = static_cast<uint16_t>(zeros * 10 + (t[i] - '0'));
      if (zeros > kMaxIntegerDigits) zeros = kMaxIntegerDigits + 1;
    }
    t.len = d;
  }

  uint16_t i = 0;
  bool negative = false;
  if (i < t.len && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  // Integer digits, then the decimals after a point; reading stops at the
  // first character that is not a digit.
  uint64_t acc = 0;
  uint16_t int_digits = 0;
  for (; i < t.len && IsDigit(t[i]); i++, int_digits++) acc = PushDigit(acc, t[i] - '0');
  // Zeros appended after a decimal point change nothing.
  if (StrFindChar(t, 0, '.', true) == kNotFound) {
    for (uint16_t z = 0; z < zeros; z++, int_digits++) acc = PushDigit(acc, 0);
  }
  if (int_digits + (negative ? 1 : 0) > kMaxIntegerDigits) return kErrInternal;

  // Exactly `precis` decimals; of the rest only the first decides the
  // rounding (half away from zero), however many follow.
  int decimals = 0;
  bool round_up = false;
  if (i < t.len && t[i] == '.') {
    for (i++; i < t.len && IsDigit(t[i]); i++) {
      if (decimals < precis) {
        acc = PushDigit(acc, t[i] - '0');
        decimals++;
      } else if (decimals == precis) {
        round_up = t[i] >= '5';
        decimals++;   // later digits are past the deciding one
      }
    }
  }
  for (; decimals < precis; decimals++) acc = PushDigit(acc, 0);
  if (round_up) acc++;
  // A FixedNum holds -2^31 .. 2^31 - 1: a larger value is refused, never
  // wrapped into another number.
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (acc > limit) return kErrDataOutBound;
  *value = negative ? static_cast<FixedNum>(0 - acc) : static_cast<FixedNum>(acc);
  return kOk;
}

FixedNum TextToFixed(StrSlice text, int precis) {
  FixedNum v;
  IgnoreResult(TextToFixedAt(text, precis, &v));
  return v;
}

StrSlice FixedToText(int64_t number, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  const bool negative = number < 0;
  uint64_t mag = negative ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  char digits[48];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0 || n <= decimals);  // at least one integer digit
  char out[48];
  int len = 0;
  if (negative) out[len++] = '-';
  for (int k = n - 1; k >= decimals; k--) out[len++] = digits[k];
  int last = 0;  // lowest decimal position that is not a trailing zero
  while (last < decimals && digits[last] == '0') last++;
  if (last < decimals) {
    out[len++] = '.';
    for (int k = decimals - 1; k >= last; k--) out[len++] = digits[k];
  }
  return StrCopy(StrSlice(out, static_cast<uint16_t>(len)));
}

ErrCode FixedPush(FixedNum v) {
  ErrCode rc = StackPush(4);
  if (rc == kOk) std::memcpy(StackTopData(), &v, 4);
  return rc;
}

FixedNum FixedOf(StrSlice entry) {
  if (!entry.ok() || entry.len == 0) return 0;
  if (entry.len != 4) return -1;
  FixedNum v;
  std::memcpy(&v, entry.text, 4);
  return v;
}

}  // namespace gestor
