// Bracket expansion and the "[$]" replacement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/bracket.h"
#include "expr_fixture.h"
#include "runtime/dyn_strings.h"

namespace gestor {
namespace {

// One expansion check: the input text, the kBracket option bits ORed together, and the exact text
// BracketExpand must give; the lookup test reuses it.
struct Case {
  const char* text;
  uint16_t options;
  const char* want;
};

TEST_F(ExprTest, BracketExpandOptions) {
  // The cases read these: A$ has blanks for the trim cases, E$ is empty for the empty-value cases,
  // and R$ holds bracket text to show that a value is expanded again only with kBracketRescan.
  ASSERT_EQ(ExprRun("A$=' x ';E$='';N=7;R$='[N]';D$='\"q\"'"), kOk);
  const std::vector<Case> cases = {
      {"ab[1+1]cd", 0, "ab2cd"},
      {"[]", 0, "0"},
      {"[E$]", 0, "0"},
      {"[E$]", kBracketKeepEmpty, ""},
      {"<[A$]>", 0, "<x>"},
      {"<[A$]>", kBracketNoTrim, "< x >"},
      {"[N]", kBracketQuote, "'7'"},
      {"[N]", kBracketQuote | kBracketDouble, "\"7\""},
      {"[[N]+1]", 0, "8"},             // innermost first
      {"'[N]' [N]", 0, "'[N]' 7"},     // quoted brackets stay
      {"'[N]' [N]", kBracketInQuotes, "'7' 7"},
      {"[R$]", 0, "[N]"},              // values are not expanded again
      {"[R$]", kBracketRescan, "7"},
      {"a]b[N]", 0, "a]b7"},
      {"\\{x\\}[N]", kBracketEscapes, "[x]7"},
      {"\\{x\\}", 0, "\\{x\\}"},
      {"[X%]", 0, ""},
      {"no brackets", 0, "no brackets"},
  };
  for (const Case& c : cases) {
    // Each case gets its own StackFrame for the BracketExpand call inside it.
    StackFrame f;
    EXPECT_EQ(Show(BracketExpand(StrOf(c.text), c.options)), c.want)
        << c.text << " options " << c.options;
  }
}

TEST_F(ExprTest, BracketExpandErrorsAndLoops) {
  StackFrame f;
  // An incomplete expression inside brackets gives an error value, which Show renders as "<err
  // 147>", instead of partly expanded text.
  EXPECT_EQ(Show(BracketExpand("a[1+]b", 0)), "<err 147>");
  // L$ expands to itself, so each rescan yields "[L$]" again; the expansion must end in an error
  // instead of looping.
  ASSERT_EQ(ExprRun("L$='[L$]'"), kOk);
  EXPECT_EQ(Show(BracketExpand("[L$]", kBracketRescan)), "<err 129>");
}

TEST_F(ExprTest, BracketLookupInParametersAndCommandLine) {
  // With kBracketLookup, [FILE] and [RUN] take their values from this command line in kDynEnv slot
  // 1; both the "/name:value" and the "/name='value'" forms are read, and the quotes are dropped.
  ASSERT_EQ(DynSet(kDynEnv, 1, "/file:report.txt /RUN='Menu X,1'"), kOk);
  // A variable with the same name as a parameter: lookup takes the parameter, and the final check
  // without kBracketLookup reads this variable instead.
  ASSERT_EQ(ExprRun("TITLE$='from a variable'"), kOk);
  // Parameters are NAME=value pairs separated by colons; a name found neither here nor on the
  // command line expands to empty, and an expression such as 1+1 is still evaluated.
  const StrSlice params = "TITLE$='Sales 2026':COPIES%=2";
  const std::vector<Case> cases = {
      {"[TITLE$]", kBracketLookup, "Sales 2026"},
      {"[COPIES%]", kBracketLookup, "2"},
      {"[MISSING%]", kBracketLookup, ""},
      {"[FILE]", kBracketLookup, "REPORT.TXT"},  // the other letter case
      {"[RUN]", kBracketLookup, "Menu X,1"},
      {"[1+1]", kBracketLookup, "2"},
  };
  for (const Case& c : cases) {
    StackFrame f;
    EXPECT_EQ(Show(BracketExpand(StrOf(c.text), c.options, params)), c.want) << c.text;
  }
  StackFrame f;
  // Without the lookup option the variable is read.
  EXPECT_EQ(Show(BracketExpand("[TITLE$]", 0, params)), "from a variable");
}

TEST_F(ExprTest, DollarReplacement) {
  StackFrame f;
  // BracketDollar puts the given text in place of each "[$]" without evaluating anything, and
  // leaves text without the marker unchanged.
  EXPECT_EQ(Show(BracketDollar("(KEY$()>'[$]~')", "0042")), "(KEY$()>'0042~')");
  EXPECT_EQ(Show(BracketDollar("[$]-[$]", "ab")), "ab-ab");
  EXPECT_EQ(Show(BracketDollar("none", "ab")), "none");
}

}  // namespace
}  // namespace gestor
