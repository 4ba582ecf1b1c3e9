// Text primitives: slices, searching, trimming, numbers, building, lists.
#include "runtime/str_slice.h"

#include <gtest/gtest.h>

#include "runtime/errors.h"
#include "test_support.h"

namespace gestor {
namespace {

// An empty fixture: each case gets RuntimeTest's setup and teardown unchanged.
class StrSliceTest : public RuntimeTest {};

// An error slice carries a code instead of text, and StrErr reads it. A null slice gives 65535,
// Err(n) gives n, a real empty slice gives 0, and StrOf of a null pointer gives kErrData. StrOr
// and CodeOr fall back to their second argument on empty or zero.
TEST_F(StrSliceTest, ErrorSlices) {
  EXPECT_EQ(StrErr(StrSlice(nullptr, 0)), 65535);
  EXPECT_EQ(StrErr(StrSlice::Err(163)), 163);
  EXPECT_EQ(StrErr(StrSlice("")), 0);
  EXPECT_EQ(StrErr(StrOf(static_cast<const char*>(nullptr))), kErrData);
  EXPECT_EQ(StrOr("", "def").str(), "def");
  EXPECT_EQ(StrOr("v", "def").str(), "v");
  EXPECT_EQ(CodeOr(0, 5), 5);
  EXPECT_EQ(CodeOr(7, 5), 7);
  // Building operations pass an error slice through unchanged.
  EXPECT_EQ(StrErr(StrCase(StrSlice::Err(147), 1)), 147);
  EXPECT_EQ(StrErr(StrConcat("a", StrSlice::Err(164))), 164);
  EXPECT_EQ(StrErr(ListItem(StrSlice::Err(130), ',', 2)), 130);
  // An error slice has no text, so its C string is empty.
  EXPECT_STREQ(StrCString(StrSlice::Err(130)), "");
}

// Results are -1, 0 or 1, comparing unsigned bytes case-sensitively; a prefix sorts first. An
// error operand gives kErrStrOutBound instead.
TEST_F(StrSliceTest, Compare) {
  EXPECT_EQ(StrCompare("AB", "ABC"), -1);
  EXPECT_EQ(StrCompare("b", "a"), 1);
  EXPECT_EQ(StrCompare("", ""), 0);
  EXPECT_EQ(StrCompare("\xE9", "z"), 1);   // unsigned bytes
  EXPECT_EQ(StrCompare("a", "A"), 1);      // case-sensitive
  EXPECT_EQ(StrCompare(StrSlice::Err(1), "a"), kErrStrOutBound);
}

// Offsets are zero-based and a too-large length is clipped to the end. A negative start takes the
// tail, and one before the start gives the whole text. A start at or past the length gives empty.
TEST_F(StrSliceTest, Sub) {
  EXPECT_EQ(StrSub("HELLO", -2, 1).str(), "LO");
  EXPECT_EQ(StrSub("HELLO", 7, 2).len, 0);
  EXPECT_EQ(StrSub("HELLO", 1, 65535).str(), "ELLO");
  EXPECT_EQ(StrSub("HELLO", -9, 1).str(), "HELLO");
  EXPECT_EQ(StrSub("HELLO", 5, 1).len, 0);
}

struct FindCase {
  const char* text;
  char c;
  bool plain;
  uint16_t start;
  uint16_t want;
};

// Returns the first index of c at or after start, skipping text inside single or double quotes
// unless plain is set. An unclosed quote hides the rest of the text. For "a'b,c'd,e" the
// quote-aware search gives 7 and the plain one gives 3.
TEST_F(StrSliceTest, FindCharQuoteAware) {
  const FindCase cases[] = {
      {"a'b,c'd,e", ',', false, 0, 7},
      {"a'b,c'd,e", ',', true, 0, 3},
      {"a'b,c", ',', false, 0, kNotFound},       // unclosed quote hides the rest
      {"a\"x'y\",z", ',', false, 0, 6},          // the other quote kind is literal inside
      {"a,b", ',', false, 2, kNotFound},
      {"'q',r,s", ',', false, 4, 5},             // start after the quoted part
      {"", ',', false, 0, kNotFound},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(StrFindChar(StrOf(c.text), c.start, c.c, c.plain), c.want) << c.text;
  }
  // Same quoting rule for any byte of the set: the quoted ";" at 4 is skipped, giving the ";" at
  // 7.
  EXPECT_EQ(StrFindAny("ab'c;d';e,f", 0, ";,", false), 7);
  EXPECT_EQ(StrFindAny("ab'c;d';e,f", 0, ";,", true), 4);
}

// A true last argument ignores quotes. Counting is non-overlapping, so "aaaa" holds "aa" twice,
// and an empty pattern counts 0.
TEST_F(StrSliceTest, FindTextLastAndCount) {
  EXPECT_EQ(StrFindText("x'ab'ab", "ab", false), 5);
  EXPECT_EQ(StrFindText("x'ab'ab", "ab", true), 2);
  EXPECT_EQ(StrFindText("ab", "abc", true), kNotFound);
  EXPECT_EQ(StrFindText("aab", "ab", true), 1);
  EXPECT_EQ(StrFindLast("a,b,'c,d'", ',', false), 3);
  EXPECT_EQ(StrFindLast("a,b,'c,d'", ',', true), 6);
  EXPECT_EQ(StrFindLast("abcabc", StrSlice("bc"), true), 4);
  EXPECT_EQ(StrFindLastAny("a;b,c", ";,", true), 3);
  EXPECT_EQ(StrCountText("aaaa", "aa", true), 2);   // no overlaps
  EXPECT_EQ(StrCountText("a'aa'a", "a", false), 2);
  EXPECT_EQ(StrCountText("abc", "", true), 0);
}

// StrUnquote removes one matching outer pair only. StrToken trims and unquotes, and uppercases an
// unquoted token only when the text starts with it: " abc" keeps its case.
TEST_F(StrSliceTest, TrimUnquoteTokenCase) {
  EXPECT_EQ(StrTrimBlanks(" \tab \t", kTrimBoth).str(), "ab");
  EXPECT_EQ(StrTrimBlanks("  ab  ", kTrimLeft).str(), "ab  ");
  EXPECT_EQ(StrTrimBlanks("  ab  ", kTrimRight).str(), "  ab");
  EXPECT_EQ(StrTrim("xxabxx", "x", kTrimBoth).str(), "ab");
  EXPECT_EQ(StrUnquote("'ab'").str(), "ab");
  EXPECT_EQ(StrUnquote("\"ab\"").str(), "ab");
  EXPECT_EQ(StrUnquote("'ab\"").str(), "'ab\"");
  EXPECT_EQ(StrUnquote("''x''").str(), "'x'");   // only one pair
  EXPECT_EQ(StrUnquote("'").str(), "'");
  EXPECT_EQ(StrToken("  'Abc'  ").str(), "Abc");
  EXPECT_EQ(StrToken("abc").str(), "ABC");
  EXPECT_EQ(StrToken(" abc").str(), "abc");
  // Mode 1 uppercases and 0 lowercases, changing only ASCII letters.
  EXPECT_EQ(StrCase("a\xF1Z", 1).str(), "A\xF1Z");   // only ASCII letters change
  EXPECT_EQ(StrCase("AbC", 0).str(), "abc");
}

// StrIsTrue accepts words such as si, on and yes in any case, but not "1". The number readers skip
// blanks, accept a sign and stop at the first non-digit. StrToInt keeps 16 bits: 70000 - 65536 =
// 4464.
TEST_F(StrSliceTest, Numbers) {
  struct {
    const char* text;
    int truth;
    int16_t i;
    int32_t l;
  } cases[] = {
      {"si", 1, 1, 0},        {"Si", 1, 1, 0},     {"on", 1, 1, 0},
      {"YES", 1, 1, 0},       {"1", 0, 1, 1},      {"12abc", 0, 12, 12},
      {"abc", 0, 0, 0},       {"  -42", 0, -42, -42},
      {"70000", 0, 4464, 70000},  // truncated to 16 bits
      {"", 0, 0, 0},          {"+7", 0, 7, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrIsTrue(StrOf(c.text)), c.truth) << c.text;
    EXPECT_EQ(StrToInt(StrOf(c.text)), c.i) << c.text;
    EXPECT_EQ(StrToLong(StrOf(c.text)), c.l) << c.text;
  }
  // Number reading pushes nothing onto the string stack.
  const uint16_t mark = StackMark();
  StrToInt("123");
  StrToLong("123");
  EXPECT_EQ(StackMark(), mark);
}

// StrFormat puts its result in one new stack entry of at most max bytes; exactly max fits. A
// longer result pushes nothing and returns kErrStringTooLong, and also leaves a pending error from
// kModFormatStrings, which the test clears.
TEST_F(StrSliceTest, FormatFitsOrFails) {
  const uint16_t mark = StackMark();
  StrSlice s = StrFormat(10, "%s-%i", "ab", 42);
  EXPECT_EQ(s.str(), "ab-42");
  EXPECT_EQ(StackMark(), mark + 1);
  StackRelease(mark);
  EXPECT_EQ(StrFormat(5, "%s", "12345").str(), "12345");
  StackRelease(mark);
  EXPECT_EQ(ErrPending().code, 0);
  StrSlice bad = StrFormat(4, "%s", "12345");
  EXPECT_EQ(StrErr(bad), kErrStringTooLong);
  EXPECT_EQ(StackMark(), mark);
  EXPECT_EQ(ErrPending().code, kErrStringTooLong);
  EXPECT_EQ(ErrPending().module, kModFormatStrings);
  ErrPendingClear();
}

// StrJoin leaves out the separator when either side is empty. StrOverwrite never grows the text: a
// negative start counts from the end and clips ("HELab"), and a start past the end changes
// nothing.
TEST_F(StrSliceTest, Building) {
  EXPECT_EQ(StrConcat("ab", "cd").str(), "abcd");
  const uint16_t mark = StackMark();
  EXPECT_EQ(StrJoin("a", ",", "b").str(), "a,b");
  EXPECT_EQ(StackMark(), mark + 1);   // exactly one new entry
  EXPECT_EQ(StrJoin("", ",", "b").str(), "b");
  EXPECT_EQ(StrJoin("a", ",", "").str(), "a");
  EXPECT_EQ(StrChar('x').str(), "x");
  EXPECT_EQ(StrRepeat("ab", 3).str(), "ababab");
  EXPECT_EQ(StrRepeat("ab", 0).len, 0);
  EXPECT_EQ(StrOverwrite("HELLO", 1, "ab").str(), "HabLO");
  EXPECT_EQ(StrOverwrite("HELLO", -2, "abc").str(), "HELab");
  EXPECT_EQ(StrOverwrite("HELLO", 9, "ab").str(), "HELLO");
}

// Each byte becomes a 16-bit code. The test shows byte 0xF1 folded to 'n', while 0xBF and 0xC1
// keep their values.
TEST_F(StrSliceTest, WideAndNarrow) {
  const char16_t* w = StrWide("A\xF1o\xBF\xC1");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[0], u'A');
  EXPECT_EQ(w[1], u'n');     // folded
  EXPECT_EQ(w[2], u'o');
  EXPECT_EQ(w[3], 191);      // other Latin-1 codes kept
  EXPECT_EQ(w[4], 0xC1);     // capital accented vowels are not folded
  EXPECT_EQ(w[5], 0);
  // Narrowing maps this code 0x1E9 to byte 0xE9.
  const char16_t wide[] = {u'a', 0x1E9, u'b', 0};
  EXPECT_EQ(StrNarrow(wide).str(), "a\xE9" "b");
}

// Items are 1-based; 0 or a number past the end gives empty, and quoted items keep their quotes.
// Separator 0 splits NUL-separated text. ListPos returns the 1-based index of an exactly equal
// item or 0, and finds an empty item only between two separators. ListCount is the number of
// separators plus one, except for empty text.
TEST_F(StrSliceTest, Lists) {
  EXPECT_EQ(ListItem("A,B,C", ',', 0).len, 0);
  EXPECT_EQ(ListItem("A,B,C", ',', 4).len, 0);
  EXPECT_EQ(ListItem("A,B,C", ',', 2).str(), "B");
  EXPECT_EQ(ListItem("a,'b,c',d", ',', 2).str(), "'b,c'");
  EXPECT_EQ(ListItem("A,B,", ',', 3).len, 0);
  EXPECT_EQ(ListItem(StrSlice("x\0y\0z", 5), 0, 2).str(), "y");
  EXPECT_EQ(ListRest("A,B,C", ',').str(), "B,C");
  EXPECT_EQ(ListRest("A", ',').len, 0);
  EXPECT_EQ(ListPos("YES,SI,Y,S,ON", "S", ','), 4);
  EXPECT_EQ(ListPos("A,B", "", ','), 0);
  EXPECT_EQ(ListPos("A,,B", "", ','), 2);
  EXPECT_EQ(ListPos("A,B,", "", ','), 0);
  EXPECT_EQ(ListPos("AB,B", "B", ','), 2);
  EXPECT_EQ(ListPos("A", "AB", ','), 0);
  EXPECT_EQ(ListCount("", ','), 0);
  EXPECT_EQ(ListCount("A", ','), 1);
  EXPECT_EQ(ListCount("A,B", ','), 2);
  EXPECT_EQ(ListCount("A,B,", ','), 3);
  EXPECT_EQ(ListCount(",", ','), 2);
  EXPECT_EQ(ListCount("a,'b,c'", ','), 2);
  // Items are trimmed before reading: "'si'" reads as true, giving 1.
  EXPECT_EQ(ListItemInt("x, 'si',12", ',', 2), 1);
  EXPECT_EQ(ListItemInt("x, 'si',12", ',', 3), 12);
}

}  // namespace
}  // namespace gestor
