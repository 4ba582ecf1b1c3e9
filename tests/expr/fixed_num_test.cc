// Fixed-point conversions and rounding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr_fixture.h"

namespace gestor {
namespace {

// The result is scaled to the given decimals with half-away-from-zero rounding: "1.255" at 2 is
// 125.5, which becomes 126. Trailing junk is ignored ("12abc" gives 1200), and text without digits
// gives 0.
TEST_F(ExprTest, TextToFixedCases) {
  struct Case {
    const char* text;
    FixedNum want;
  };
  const std::vector<Case> cases = {
      {"1.255", 126},  {"-1.255", -126}, {"1.5", 150},   {"abc", 0},       {"", 0},
      {"  12  ", 1200}, {"15D2", 150000}, {"1.5D2", 150}, {"0.004", 0},     {"0.005", 1},
      {"-0.005", -1},  {"12abc", 1200},   {"7", 700},     {"1.23456789012", 123},
      {"-", 0},        {"+3", 300},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToFixed(StrOf(c.text), 2), c.want) << c.text;
  // The decimals are the caller's, whatever _PRECIS holds.
  EXPECT_EQ(TextToFixed("1.255", 3), 1255);
  EXPECT_EQ(TextToFixed("1.255", 0), 1);
  FixedNum v;
  // TextToFixedAt reports a status: twenty digits with leading zeros are read, but a 21-digit
  // number or an exponent of 21 gives kErrInternal.
  EXPECT_EQ(TextToFixedAt("00000000000000000001", 0, &v), kOk);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(TextToFixedAt("123456789012345678901", 0, &v), kErrInternal);
  EXPECT_EQ(TextToFixedAt("1D21", 0, &v), kErrInternal);
  EXPECT_EQ(TextToFixedAt("2.5", 0, &v), kOk);
  EXPECT_EQ(v, 3);
}

// However many decimals follow, only the first one past _PRECIS decides the
// rounding; a value beyond a FixedNum is refused with 168, never wrapped.
TEST_F(ExprTest, TextToFixedManyDigits) {
  struct Case {
    const char* text;
    ErrCode rc;
    FixedNum want;
  };
  // 21474836.47 at two decimals is 2147483647, the largest int32. One hundredth more is refused,
  // and so is a third decimal that would round it up.
  const std::vector<Case> cases = {
      {"1.99999999999999999999999", kOk, 200},
      {"-1.99999999999999999999999", kOk, -200},
      {"0.00499999999999999999999999999", kOk, 0},
      {"0.00500000000000000000000000001", kOk, 1},
      {"21474836.47", kOk, 2147483647},
      {"-21474836.48", kOk, INT32_MIN},
      {"21474836.48", kErrDataOutBound, 0},
      {"21474836.475", kErrDataOutBound, 0},
      {"-21474836.49", kErrDataOutBound, 0},
      {"12345678901234567890.5", kErrDataOutBound, 0},
      {"99999999999999999999", kErrDataOutBound, 0},
      {"9D19", kErrDataOutBound, 0},
  };
  for (const Case& c : cases) {
    // v starts non-zero so the test shows that a refusal writes 0 instead of leaving the old
    // value.
    FixedNum v = 12345;
    EXPECT_EQ(TextToFixedAt(StrOf(c.text), 2, &v), c.rc) << c.text;
    EXPECT_EQ(v, c.want) << c.text;
  }
  // Through the evaluator the same overflow surfaces as E:168.
  EXPECT_EQ(Eval("1.99999999999999999999999"), "N:2");
  EXPECT_EQ(Eval("12345678901234567890.5"), "E:168");
}

TEST_F(ExprTest, FixedToTextCases) {
  struct Case {
    int64_t number;
    int decimals;
    const char* want;
  };
  // Trailing zeros and a bare point are dropped: 1250 at two decimals is "12.5", and 1200 is "12".
  const std::vector<Case> cases = {
      {1250, 2, "12.5"}, {1200, 2, "12"}, {-5, 2, "-0.05"}, {0, 2, "0"},
      {7, 0, "7"},       {-1, 3, "-0.001"}, {2147483647, 2, "21474836.47"},
      {-2147483648LL, 0, "-2147483648"},
  };
  for (const Case& c : cases) {
    StackFrame f;
    EXPECT_EQ(Show(FixedToText(c.number, c.decimals)), c.want) << c.number;
  }
}

// FixedDiv rounds half away from zero: 7/2 = 3.5 gives 4, and 5/3 gives 2. A zero divisor gives 0.
TEST(FixedMath, DivAndRound) {
  EXPECT_EQ(FixedDiv(7, 2), 4);
  EXPECT_EQ(FixedDiv(-7, 2), -4);
  EXPECT_EQ(FixedDiv(7, -2), -4);
  EXPECT_EQ(FixedDiv(5, 3), 2);
  EXPECT_EQ(FixedDiv(4, 3), 1);
  EXPECT_EQ(FixedDiv(9, 0), 0);
  EXPECT_EQ(FixedDiv(INT64_MIN, -1), INT64_MIN);  // wraps instead of trapping
  // FixedRound(value, from, to) rounds a value held at `from` decimals to `to` decimals and keeps
  // the `from` scale. 1.255 becomes 1.26, held as 1260. 1234.00 to −2 becomes 1200.00, held as
  // 120000. 1.5 at three decimals is 1500.
  EXPECT_EQ(FixedRound(1255, 3, 2), 1260);
  EXPECT_EQ(FixedRound(-1255, 3, 2), -1260);
  EXPECT_EQ(FixedRound(123400, 2, -2), 120000);
  EXPECT_EQ(FixedRound(15, 1, 3), 1500);
}

}  // namespace
}  // namespace gestor
