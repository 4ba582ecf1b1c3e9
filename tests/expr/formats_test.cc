// Masks, field types and number formats.
#include "expr/formats.h"

#include <string>

#include "format_fixture.h"

namespace gestor {
namespace {

struct MaskCase {
  // Mask text; "#" and "0" are digit places, and "\\" or "?" take the value's characters.
  const char* mask;
  const char* value;
  // kMaskShown uses the language separators and kMaskStored the built-in ones.
  uint8_t mode;
  const char* want;
};

TEST_F(FormatTest, ApplyMaskWithBuiltInParameters) {
  // No language is set, so "." is the decimal separator and "," the thousands separator. A value
  // too wide for the mask gives up commas first, then decimals one at a time, then the point, and
  // only then prints stars.
  const MaskCase cases[] = {
      {"#,##0.00", "1234.5", kMaskShown, "1,234.50"},
      {"#,##0.00", "5", kMaskShown, "    5.00"},
      {"#,##0.00", "-5", kMaskShown, "   -5.00"},
      {"#,##0.00", "0.5", kMaskShown, "    0.50"},
      {"#,##0.00", "2.345", kMaskShown, "    2.35"},     // half away from zero
      {"#,##0.00", "-2.345", kMaskShown, "   -2.35"},
      {"#,##0.00", "9999.999", kMaskShown, "10000.00"},  // rounding adds a digit: commas given up
      {"#,##0.00", "-1234.5", kMaskShown, "-1234.50"},   // the sign needs the comma's place
      {"#,##0.00", "123456.7", kMaskShown, "123456.7"},  // one decimal given up
      {"#,##0.00", "1234567.8", kMaskShown, " 1234568"}, // all decimals and the point given up
      {"##0.00", "123456789", kMaskShown, "******"},     // no way to fit: marker
      {"##,###", "-123", kMaskShown, "  -123"},
      {"000", "5", kMaskShown, "005"},
      {"000", "-5", kMaskShown, "-05"},
      {"###", "12.5", kMaskShown, " 13"},
      {"###", "", kMaskShown, "   "},
      {"Total: ###.## EUR", "3.1", kMaskShown, "Total:   3.10 EUR"},
      {"###", "15D2", kMaskShown, "***"},  // 1500 does not fit three places
      {"####", "15D2", kMaskShown, "1500"},
      {"##0", "abc", kMaskShown, "##0"},                 // a number mask with a text value
      {"(\\\\\\) \\\\\\-\\\\\\\\", "5551234567", kMaskShown, "(555) 123-4567"},
      {"\\   \\", "abcdefg", kMaskShown, "abcde"},       // backslash, blanks, backslash: one field
      {"\\\\-\\\\", "a", kMaskShown, "a -  "},
      {"\?\?-\?\?", "abcde", kMaskShown, "ab-de"},           // "?" first: same positions
      {"\\?-\\?", "abcde", kMaskShown, "ab-cd"},         // backslash first: next characters
      {"ABC", "x", kMaskShown, "ABC"},
      {"##0.00", "-0.001", kMaskStored, "  0.00"},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(Show(ApplyMask(StrOf(c.mask), StrOf(c.value), c.mode)), c.want)
        << c.mask << " / " << c.value;
  }
}

TEST_F(FormatTest, ApplyMaskShownUsesLanguageSeparators) {
  Spanish();
  // Only the shown mode swaps in the Spanish separators; stored text keeps "." and ",".
  EXPECT_EQ(Show(ApplyMask("#,##0.00", "1234.5", kMaskShown)), "1.234,50");
  EXPECT_EQ(Show(ApplyMask("#,##0.00", "1234.5", kMaskStored)), "1,234.50");
}

TEST_F(FormatTest, MaskParamsFromEnvironmentOrBuiltIn) {
  // Without an environment slot 0 the built-in parameters apply; after Spanish() they are read
  // from slot 0.
  MaskParams p = MaskParamsGet();
  EXPECT_EQ(p.dec, '.');
  EXPECT_EQ(Show(p.logical_in), " NY");
  Spanish();
  p = MaskParamsGet();
  EXPECT_EQ(p.dec, ',');
  EXPECT_EQ(p.thou, '.');
  EXPECT_EQ(Show(p.numeric), "0123456789,-D");
  EXPECT_EQ(Show(p.logical_in), " NS");
  EXPECT_EQ(Show(ListItem(p.logical_words, ',', 3)), "SI");
}

TEST_F(FormatTest, DefaultMask) {
  // For type '2', width 8 is five integer places, the point and two decimals. 'A' gets one
  // backslash per character, and 'V' gets no mask.
  EXPECT_EQ(Show(DefaultMask('2', 8, true)), "#####.##");
  EXPECT_EQ(Show(DefaultMask('N', 4, true)), "####");
  EXPECT_EQ(Show(DefaultMask('A', 3, true)), "\\\\\\");
  EXPECT_EQ(Show(DefaultMask('V', 3, true)), "");
  Spanish();
  // With false the language's decimal separator is used.
  EXPECT_EQ(Show(DefaultMask('2', 8, false)), "#####,##");
}

TEST_F(FormatTest, NumberInputClean) {
  Spanish();
  const char* cases[][2] = {
      {" 1234,5 ", "1234.5"}, {"007", "7"}, {"0", "0"}, {"0,5", "0.5"},  {"-05", "-5"},
      {"1.234,5", "1.234.5"}, {"12a3", "12"}, {"1-2", "1"}, {"15D2", "15D2"},
      {"123456789012345678901234", "12345678901234567890"},
  };
  for (auto& c : cases) EXPECT_EQ(Show(NumberInputClean(StrOf(c[0]))), c[1]) << c[0];
  English();
  // In English "," is not part of a number, so reading stops before it.
  EXPECT_EQ(Show(NumberInputClean("1,234.5")), "1");  // no thousands separators in input
}

struct TypeCase {
  char type;
  const char* typed;
  int16_t width;
  const char* stored;
  const char* shown;
};

TEST_F(FormatTest, InputToStoredAndShownInSpanish) {
  Spanish();
  const TypeCase cases[] = {
      {'2', "1234,5", 8, " 1234.50", " 1234,50"},
      {'2', "-3", 8, "   -3.00", "   -3,00"},
      {'N', "007", 5, "    7", "    7"},
      {'N', "", 5, "     ", "     "},
      {'3', "1,23456", 8, "   1.235", "   1,235"},
      {'B', "12a 3", 5, "12 3 ", "12 3 "},
      {'C', "12 3", 6, "120300", "120300"},
      {'C', "", 3, "   ", "   "},
      {'A', "abc", 5, "abc  ", "abc  "},
      {'L', "s", 1, "1", "SI"},
      {'L', "N", 1, "0", "NO"},
      {'L', "x", 1, " ", " "},
      {'V', "free ", 2, "free ", "free "},
      {'D', "010203", 8, "20030201", "01-02-03"},
      {'D', "1/2/85", 10, "  19850201", "01-02-1985"},
  };
  for (const TypeCase& c : cases) {
    // Typed text is stored in the field's width; the shown form is checked only when storing
    // worked.
    StrSlice stored = InputToStored(c.type, StrOf(c.typed), c.width);
    EXPECT_EQ(Show(stored), c.stored) << c.type << " " << c.typed;
    if (stored.ok()) {
      EXPECT_EQ(Show(StoredToShown(c.type, stored, c.width)), c.shown) << c.type << " " << c.typed;
    }
  }
}

TEST_F(FormatTest, InputToStoredOverflowIsAnError) {
  // An integer too wide for the field is an error, while a '2' value gives up its decimals to fit.
  EXPECT_EQ(Show(InputToStored('N', "1234567", 5)), "<err 168>");
  EXPECT_EQ(Show(InputToStored('2', "123456", 6)), "123456");  // decimals given up
  EXPECT_EQ(Show(InputToStored('2', "1234,5", -1)), "1234.00");  // English: "," ends the number
}

TEST_F(FormatTest, InputAcceptedOnlyWhenNothingIsLost) {
  Spanish();
  struct Case {
    char type;
    const char* typed;
    int16_t width;
    bool accepted;
  };
  const Case cases[] = {
      {'2', "12,5", 8, true},      {'2', " -3 ", 8, true},      {'2', "", 8, true},
      {'2', "12x5", 8, false},     {'2', "abc", 5, false},      {'2', "1.234,5", 10, false},
      {'2', "3-", 8, false},       {'2', "-", 8, false},        {'N', "1234567", 5, false},
      {'C', "000002", 6, true},    {'C', "12 3", 6, true},      {'C', "abc", 6, false},
      {'B', "12a", 5, false},      {'D', "010203", 8, true},    {'D', "15/03/2024", 8, true},
      {'D', "20240315", 8, true},  {'D', "321326", 8, false},   {'D', "31-02-2020", 8, false},
      {'D', "2024", 8, false},     {'F', "17-12-26", 8, true},  {'L', "s", 1, true},
      {'L', "NO", 1, true},        {'L', "x", 1, false},        {'A', "12x5", 5, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InputAccepted(c.type, StrOf(c.typed), c.width), c.accepted) << c.type << " '" << c.typed << "'";
  }
}

TEST_F(FormatTest, FitToWidth) {
  // Decimals are rounded away to fit: 12345.678 in six places is 12346, and 9999.96 becomes 10000.
  // When the integer digits alone exceed the width, the result is error 168. Type 'D' keeps the
  // last six characters, and 'V' is not cut.
  EXPECT_EQ(Show(FitToWidth('N', "123.456", 6)), "123.46");
  EXPECT_EQ(Show(FitToWidth('N', " 42 ", 5)), "   42");
  EXPECT_EQ(Show(FitToWidth('2', "12345.678", 6)), " 12346");
  EXPECT_EQ(Show(FitToWidth('2', "9999.96", 6)), " 10000");
  EXPECT_EQ(Show(FitToWidth('N', "1234567", 5)), "<err 168>");
  // Integer digits that fill the width exactly: the decimals go.
  EXPECT_EQ(Show(FitToWidth('N', "1234.5", 4)), "1235");
  EXPECT_EQ(Show(FitToWidth('N', "9999.5", 4)), "<err 168>");
  EXPECT_EQ(Show(FitToWidth('A', "abcdef", 3)), "abc");
  EXPECT_EQ(Show(FitToWidth('P', "ab", 3)), "ab ");
  EXPECT_EQ(Show(FitToWidth('D', "20240131", 6)), "240131");
  EXPECT_EQ(Show(FitToWidth('V', "abcdef", 3)), "abcdef");
}

TEST_F(FormatTest, ColumnFormat) {
  // ColumnFormat aligns numbers to the right and texts to the left.
  EXPECT_EQ(Show(ColumnFormat('2', "3.14159", 6)), "  3.14");
  EXPECT_EQ(Show(ColumnFormat('.', "42", 4)), "  42");     // "." selects N
  EXPECT_EQ(Show(ColumnFormat('/', "ab", 4)), "ab  ");     // "/" selects T
  EXPECT_EQ(Show(ColumnFormat('0', "abc", 2)), "abc");     // "0" selects V
  EXPECT_EQ(Show(ColumnFormat('A', "abc", 2)), "ab");
  EXPECT_EQ(Show(ColumnFormat('N', "12", 4)), "  12");
}

TEST_F(FormatTest, ReportMaskRewrite) {
  // A run of digit places ending in ",.N" is rewritten into a grouped mask with decimals. Masks
  // without that suffix are returned unchanged.
  EXPECT_EQ(Show(ReportMaskRewrite("##########,.2")), "##,###,###.##");
  EXPECT_EQ(Show(ReportMaskRewrite("\\000000,.0 EUR")), "\\0,000,000 EUR");
  EXPECT_EQ(Show(ReportMaskRewrite("#,##0.00")), "#,##0.00");
  EXPECT_EQ(Show(ReportMaskRewrite("abc,.2")), "abc,.2");
  // With kEnvMaskParms set to "2,3", the ",.1" suffix yields three decimals, as the next two lines
  // check.
  ASSERT_EQ(DynSet(kDynEnv, kEnvMaskParms, "2,3"), kOk);
  EXPECT_EQ(Show(ReportMaskRewrite("#######,.1")), "##,###.###");
  EXPECT_EQ(Show(ApplyMask(ReportMaskRewrite("#######,.1"), "1234.5", kMaskShown)), " 1,234.500");
}

}  // namespace
}  // namespace gestor
