/*
 * Tests text utilities that return slices on the string stack: key lookup in "KEY:value",
 * "KEY=value" or NUL-separated texts, list editing, numeric ranges, replacing, squeezing,
 * translating, bracket extraction, quoting, fixed-size item sorting and a growable text buffer.
 * Results are read with Show, and loops wrap each case in a StackFrame, so one case's entries are
 * released before the next.
 */
#include "runtime/text_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/errors.h"
#include "runtime/mem_blocks.h"
#include "runtime/str_stack.h"
#include "test_support.h"

namespace gestor {
namespace {

using TextUtilsTest = RuntimeTest;

std::string ValueOf(StrSlice text, StrSlice key, bool nul_form = false) {
  KeyHit hit = KeyFind(text, key, nul_form);
  if (hit.pos == kNotFound) return "<none>";
  return std::string(text.text + hit.pos, hit.len);
}

// A key counts only at the start of an entry. A hit inside a word ("XFILE") is skipped and the
// search goes on. The colon form is preferred to "=", and a quoted value keeps its quotes. Keys
// are case-sensitive and never found inside quotes, and "KEY:" gives an empty value rather than
// none.
TEST_F(TextUtilsTest, KeyFindAcceptsOnlyKeysAtEntryStarts) {
  EXPECT_EQ(ValueOf("X /FILE:a.txt /MODE:2", "FILE"), "a.txt");
  EXPECT_EQ(ValueOf("X /FILE:a.txt /MODE:2", "MODE"), "2");
  EXPECT_EQ(ValueOf("XFILE:a", "FILE"), "<none>");
  EXPECT_EQ(ValueOf("XFILE:a FILE:b", "FILE"), "b");   // search goes on past a bad hit
  EXPECT_EQ(ValueOf("FILE='a b':c", "FILE"), "'a b'");
  EXPECT_EQ(ValueOf("A=1 A:2", "A"), "2");              // the colon form first
  EXPECT_EQ(ValueOf("A=1&B=x", "A"), "1");
  EXPECT_EQ(ValueOf("file:a", "FILE"), "<none>");       // keys are case-sensitive
  EXPECT_EQ(ValueOf("T:'x:FILE:y'", "FILE"), "<none>"); // inside quotes
  EXPECT_EQ(ValueOf("KEY:", "KEY"), "");
}

TEST_F(TextUtilsTest, KeyFindNulForm) {
  // The length 26 covers both entries with their NULs: 13 + 1 + 11 + 1. Values run to the NUL, so
  // blanks are kept.
  const StrSlice env("APNAME=KM0001\0DPATH=a b/c\0", 26);
  EXPECT_EQ(ValueOf(env, "DPATH", true), "a b/c");
  EXPECT_EQ(ValueOf(env, "APNAME", true), "KM0001");
  EXPECT_EQ(ValueOf(StrSlice("X/DPATH=a", 9), "DPATH", true), "<none>");
}

// KeyCopy pushes the unquoted value, but a key containing % keeps the quotes. A missing key gives
// kErrNothing and pushes nothing. In KeyValue, kKeyToken applies the token rule (an unquoted value
// is uppercased), kKeyUnquote only unquotes, and a missing key gives empty.
TEST_F(TextUtilsTest, KeyCopyAndKeyValue) {
  StrSlice v;
  EXPECT_EQ(KeyCopy("N:'Hola Mundo' X:1", "N", &v), kOk);
  EXPECT_EQ(Show(v), "Hola Mundo");
  EXPECT_EQ(KeyCopy("%N%:'q' X:1", "%N%", &v), kOk);
  EXPECT_EQ(Show(v), "'q'");   // a key with % keeps the quotes
  const uint16_t mark = StackMark();
  EXPECT_EQ(KeyCopy("X:1", "N", &v), kErrNothing);
  EXPECT_EQ(StackMark(), mark);
  EXPECT_EQ(Show(KeyValue("M:abc", "M", kKeyToken)), "ABC");
  EXPECT_EQ(Show(KeyValue("M:'abc'", "M", kKeyToken)), "abc");
  EXPECT_EQ(Show(KeyValue("M:'abc'", "M", kKeyUnquote)), "abc");
  EXPECT_EQ(Show(KeyValue("M:'abc'", "Z", kKeyUnquote)), "");
  EXPECT_EQ(Show(KeyValue(StrSlice("L=en\0", 5), "L", kKeyToken, true)), "EN");
}

// A positive n replaces item n, padding with empty items as needed: "A,B" with n 4 gives "A,B,,X".
// Zero appends, negative n deletes item -n, and an out-of-range delete changes nothing.
TEST_F(TextUtilsTest, ListSetItem) {
  struct Case {
    const char* list;
    const char* value;
    int16_t n;
    const char* want;
  } cases[] = {
      {"A,BB,C", "X", 2, "A,X,C"},  {"A,BB,C", "X", 0, "A,BB,C,X"},
      {"A,BB,C", "", -1, "BB,C"},   {"A,BB,C", "", -3, "A,BB"},
      {"A,BB,C", "", -2, "A,C"},    {"A,BB,C", "", -4, "A,BB,C"},
      {"A,B", "X", 4, "A,B,,X"},    {"", "X", 3, ",,X"},
      {"", "X", 0, "X"},            {"A", "", -1, ""},
      {"'a,b',c", "X", 2, "'a,b',X"}, {"A,B", "X", 1, "X,B"},
  };
  for (const Case& c : cases) {
    StackFrame f;
    EXPECT_EQ(Show(ListSetItem(StrOf(c.list), StrOf(c.value), ',', c.n)), c.want)
        << c.list << " " << c.n;
  }
}

// Quoted items stay whole with their quotes, and empty text gives no items. ListMaxLen measures
// items without quotes: "'cde'" counts 3.
TEST_F(TextUtilsTest, ListSplitAndMaxLen) {
  ListParts parts = ListSplit("ab,'c,d',,e", ',');
  ASSERT_EQ(parts.err, kOk);
  ASSERT_EQ(parts.count, 4);
  EXPECT_EQ(Show(parts.items[0]), "ab");
  EXPECT_EQ(Show(parts.items[1]), "'c,d'");
  EXPECT_EQ(Show(parts.items[2]), "");
  EXPECT_EQ(Show(parts.items[3]), "e");
  EXPECT_EQ(ListSplit("", ',').count, 0);
  EXPECT_EQ(ListMaxLen("ab,'cde',f", ',', kListLongest), 3);
  EXPECT_EQ(ListMaxLen("ab,'cde',f", ',', kListShortest), 1);
  EXPECT_EQ(ListMaxLen("", ',', kListLongest), 0);
}

// ListUnion adds the second list's missing items with the first list's separator. ListMinus drops
// the items found in the second list.
TEST_F(TextUtilsTest, ListUnionAndMinus) {
  EXPECT_EQ(Show(ListUnion("A,B", ',', "B,C", ',')), "A,B,C");
  EXPECT_EQ(Show(ListUnion("", ',', "B;C", ';')), "B,C");
  EXPECT_EQ(Show(ListUnion("A", ',', "", ',')), "A");
  EXPECT_EQ(Show(ListMinus("A,B,C", ',', "B", ',')), "A,C");
  EXPECT_EQ(Show(ListMinus("A,B,C", ',', "A;B;C", ';')), "");
  EXPECT_EQ(Show(ListMinus("A,B", ',', "", ',')), "A,B");
}

// A range is "low-high" inclusive or one number. RangeFind returns the 1-based index of the first
// matching range, so 3 matches "1-5" before "3-4", and gives 0 when none matches.
TEST_F(TextUtilsTest, Ranges) {
  EXPECT_EQ(RangeHas("10-20", 20), 1);
  EXPECT_EQ(RangeHas("10-20", 9), 0);
  EXPECT_EQ(RangeHas("7", 7), 1);
  EXPECT_EQ(RangeHas("7", 8), 0);
  EXPECT_EQ(RangeFind("1-5,7-9", 8), 2);
  EXPECT_EQ(RangeFind("1-5", 6), 0);
  EXPECT_EQ(RangeFind("1-5,3-4", 3), 1);
}

// Matches are replaced left to right without overlap ("aaa" gives "ba"). Quoted parts are kept
// unless the last argument is true, and an empty pattern changes nothing.
TEST_F(TextUtilsTest, Replace) {
  EXPECT_EQ(Show(StrReplace("aaa", "aa", "b", false)), "ba");
  EXPECT_EQ(Show(StrReplace("a.b.c", ".", "::", false)), "a::b::c");
  EXPECT_EQ(Show(StrReplace("x'a'a", "a", "b", false)), "x'a'b");   // quoted part kept
  EXPECT_EQ(Show(StrReplace("x'a'a", "a", "b", true)), "x'b'b");
  EXPECT_EQ(Show(StrReplace("it's 'x'", "'", "\"", false)), "it\"s \"x\"");
  EXPECT_EQ(Show(StrReplace("abc", "", "z", false)), "abc");
  EXPECT_EQ(Show(StrReplaceEach("a\\tb\\nc", "\\t\\n", "\t\n")), "a\tb\nc");
}

// Doubling 40000 bytes would give 80000. The replacement fails with kErrMemTest and leaves a
// pending error from kModStrConcat.
TEST_F(TextUtilsTest, ReplaceTooLongIsNoted) {
  ErrPendingClear();
  const std::string big(40000, 'a');
  StrSlice r = StrReplace(StrOf(big), "a", "bb", true);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(StrErr(r), kErrMemTest);
  EXPECT_EQ(ErrPending().code, kErrMemTest);
  EXPECT_EQ(ErrPending().module, kModStrConcat);
}

// Runs of the byte shrink to one, except inside quotes unless the flag is true. StrTranslate maps
// by position, and only up to the shorter map, so only 'a' changes.
TEST_F(TextUtilsTest, SqueezeKeepTranslate) {
  EXPECT_EQ(Show(StrSqueeze("a  b   c ", ' ', true)), "a b c ");
  EXPECT_EQ(Show(StrSqueeze("a  '  ' b", ' ', false)), "a '  ' b");
  EXPECT_EQ(Show(StrKeep("a1b2c3", "0123456789")), "123");
  EXPECT_EQ(Show(StrTranslate("a.b,c", ".,", ",.")), "a,b.c");
  EXPECT_EQ(Show(StrTranslate("abc", "abc", "X")), "Xbc");
}

// StrInner gives the text between the first opener and its matching closer, counting nesting, and
// gives empty when unbalanced; quoted openers are skipped unless plain. StrQuote picks a quote
// byte the text lacks, and gives kErrData when it has both. IsWrapped needs at least two bytes.
TEST_F(TextUtilsTest, InnerWrapQuote) {
  EXPECT_EQ(Show(StrInner("a[b[c]d]e", '[', false)), "b[c]d");
  EXPECT_EQ(Show(StrInner("50%x%", '%', false)), "x");
  EXPECT_EQ(Show(StrInner("a(b", '(', false)), "");
  EXPECT_EQ(Show(StrInner("a(b(c)", '(', false)), "");   // unbalanced
  EXPECT_EQ(Show(StrInner("'(x)'(y)", '(', false)), "y");
  EXPECT_EQ(Show(StrInner("'(x)'(y)", '(', true)), "x");
  EXPECT_EQ(Show(StrWrap("x", '{')), "{x}");
  EXPECT_EQ(Show(StrWrap("x", '%')), "%x%");
  EXPECT_EQ(Show(StrQuote("it's", '"')), "\"it's\"");
  EXPECT_EQ(Show(StrQuote("it's", '\'')), "\"it's\"");
  EXPECT_EQ(Show(StrQuote("say \"hi\"", '"')), "'say \"hi\"'");
  EXPECT_EQ(StrErr(StrQuote("it's \"x\"", '"')), kErrData);
  EXPECT_EQ(IsWrapped("(x)", '('), 1);
  EXPECT_EQ(IsWrapped("(x", '('), 0);
  EXPECT_EQ(IsWrapped("%", '%'), 0);
  EXPECT_EQ(IsWrapped("%%", '%'), 1);
}

// Items of the given size are sorted ascending by unsigned bytes, so little-endian words order by
// their low byte first.
TEST_F(TextUtilsTest, ItemSortIsAscendingByBytes) {
  const char items[] = "dd" "ab" "zz" "ab" "aa" "b\x01";
  StrSlice sorted = ItemSort(items, 2, 6);
  EXPECT_EQ(Show(sorted), "aaababb\x01" "ddzz");
  const uint16_t words[] = {0x0300, 0x0102, 0x0001};   // little-endian bytes
  StrSlice w = ItemSort(words, 2, 3);
  ASSERT_EQ(w.len, 6);
  EXPECT_EQ(std::memcmp(w.text, "\x00\x03\x01\x00\x02\x01", 6), 0);
  EXPECT_EQ(ItemSort(items, 2, 0).len, 0);
  // Items longer than a small buffer move whole.
  std::string big = std::string(300, 'c') + std::string(299, 'a') + "z" + std::string(300, 'b');
  StrSlice b = ItemSort(big.data(), 300, 3);
  EXPECT_EQ(Show(b), std::string(299, 'a') + "z" + std::string(300, 'b') + std::string(300, 'c'));
}

// The buffer has capacity 8. Position kNotFound appends, and any other position overwrites there.
// A put past the capacity records kErrStrConcat and returns empty; later puts are ignored, and
// TextBufFree clears data.
TEST_F(TextUtilsTest, TextBufKeepsItsFirstError) {
  TextBuf buf = TextBufNew(7, 8);
  ASSERT_EQ(buf.error, kOk);
  EXPECT_EQ(Show(TextBufPut(&buf, "abc", kNotFound)), "abc");
  EXPECT_EQ(Show(TextBufPut(&buf, "de", kNotFound)), "de");
  EXPECT_EQ(Show(TextBufPut(&buf, "X", 1)), "X");
  EXPECT_EQ(buf.length, 5);
  EXPECT_EQ(std::string(buf.data, buf.length), "aXcde");
  EXPECT_EQ(Show(TextBufPut(&buf, "0123456789", 0)), "");
  EXPECT_EQ(buf.error, kErrStrConcat);
  EXPECT_EQ(Show(TextBufPut(&buf, "z", kNotFound)), "");   // ignored after the error
  EXPECT_EQ(buf.length, 5);
  TextBufFree(7, &buf);
  EXPECT_EQ(buf.data, nullptr);
}

}  // namespace
}  // namespace gestor
