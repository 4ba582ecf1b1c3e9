// Text work of the built-in functions.
#include "expr/text_funcs.h"

#include <string>

#include "format_fixture.h"

namespace gestor {
namespace {

// CLEAN collapses runs of spaces outside quotes only. FILTER keeps just the characters of the set;
// with a fourth argument, each listed character becomes the one at the same place in it and the
// rest are kept. A plain mode text is replaced outside quotes, or everywhere when the last flag is
// true. Replacing the quote character itself reaches every quote.
TEST_F(FormatTest, TextChangeModes) {
  EXPECT_EQ(Show(TextChange("aBc", "UCASE", "", "", 2, false)), "ABC");
  EXPECT_EQ(Show(TextChange("aBc", "LCASE", "", "", 2, false)), "abc");
  EXPECT_EQ(Show(TextChange("a   b 'c   d'", "CLEAN", "", "", 2, false)), "a b 'c   d'");
  EXPECT_EQ(Show(TextChange("a1b2c3", "FILTER", "0123456789", "", 3, false)), "123");
  EXPECT_EQ(Show(TextChange("\xE1rbol \xE9l", "FILTER", "\xE1\xE9", "ae", 4, false)), "arbol el");
  EXPECT_EQ(Show(TextChange("a-b-'c-d'", "-", "+", "", 3, false)), "a+b+'c-d'");
  EXPECT_EQ(Show(TextChange("a-b-'c-d'", "-", "+", "", 4, true)), "a+b+'c+d'");
  EXPECT_EQ(Show(TextChange("it's 'x'", "'", "\"", "", 3, false)), "it\"s \"x\"");
}

// A negative start counts from the end: -2 is "e", and length -1 runs to the end, giving "ef".
// Start 0 or below the text clamps to the first character. A start past the end, or length 0,
// gives an empty result.
TEST_F(FormatTest, TextMid) {
  const struct {
    int32_t start, length;
    const char* want;
  } cases[] = {{2, 3, "bcd"}, {-2, -1, "ef"}, {-1, -1, "f"}, {1, -1, "abcdef"}, {5, 10, "ef"},
               {7, 1, ""},    {-9, 2, "ab"},  {0, 2, "ab"},  {3, 0, ""}};
  for (auto& c : cases) {
    EXPECT_EQ(Show(TextMid("abcdef", c.start, c.length)), c.want) << c.start << "," << c.length;
  }
}

// FIT trims tabs and spaces. It upper-cases an unquoted value and only strips the quotes from a
// quoted one. An unknown mode name is refused with 147.
TEST_F(FormatTest, TextTrimModes) {
  EXPECT_EQ(Show(TextTrimMode(" x ", "BOTHTRIM")), "x");
  EXPECT_EQ(Show(TextTrimMode(" x ", "LEFTTRIM")), "x ");
  EXPECT_EQ(Show(TextTrimMode(" x ", "RIGHTRIM")), " x");
  EXPECT_EQ(Show(TextTrimMode(" ab ", "FIT")), "AB");
  EXPECT_EQ(Show(TextTrimMode("\t 'ab' ", "FIT")), "ab");
  EXPECT_EQ(Show(TextTrimMode("x", "MIDDLE")), "<err 147>");
}

// Slot 1 holds the command line: /APNAME:'km 01' yields the quoted value, and /RUN=Menu&X:1 stops
// at '&'. An absent option gives an empty text. For slot 3 the name is ignored and the stored text
// comes back whole.
TEST_F(FormatTest, EnvironValue) {
  ASSERT_EQ(DynSet(kDynEnv, 1, "prog /APNAME:'km 01' /RUN=Menu&X:1"), kOk);
  ASSERT_EQ(DynSet(kDynEnv, 3, "Gestion"), kOk);
  EXPECT_EQ(Show(EnvironValue("APNAME", 1)), "km 01");
  EXPECT_EQ(Show(EnvironValue("RUN", 1)), "Menu");
  EXPECT_EQ(Show(EnvironValue("NONE", 1)), "");
  EXPECT_EQ(Show(EnvironValue("ignored", 3)), "Gestion");
}

// Each $n_ takes the nth source. A number beyond the count, such as $3_ with two sources, is left
// as written.
TEST_F(FormatTest, ExpandTemplate) {
  StrSlice sources[] = {"A", "B+1"};
  EXPECT_EQ(Show(ExpandTemplate("$1_+$2_", sources, 2)), "A+B+1");
  EXPECT_EQ(Show(ExpandTemplate("$1_*$1_-$3_", sources, 2)), "A*A-$3_");
}

// Grouping marks, spaces and a trailing currency are dropped. Under Spanish the separators swap,
// but a text with a point and no comma is taken as a stored value.
TEST_F(FormatTest, NumberUnmask) {
  EXPECT_EQ(Show(NumberUnmask(" 1,234.50 EUR")), "1234.50");
  EXPECT_EQ(Show(NumberUnmask("-12")), "-12");
  Spanish();
  EXPECT_EQ(Show(NumberUnmask("-1.234,50")), "-1234.50");
  EXPECT_EQ(Show(NumberUnmask("1234.50")), "1234.50");  // a stored value keeps its point
}

}  // namespace
}  // namespace gestor
