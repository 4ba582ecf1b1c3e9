// Which expressions run as straight-line programs, and where the parse state
// stands after one. That they give what the evaluator gives is shown by the
// differential tests of the prepared forms.
#include "expr/quick_expr.h"

#include <gtest/gtest.h>

#include "expr_fixture.h"
#include "runtime/str_stack.h"

namespace gestor {
namespace {

class QuickExprTest : public ExprTest {
 protected:
  // The program of the first expression of `text`, prepared as the cache
  // prepares it.
  static std::unique_ptr<QuickExpr> Plain(const std::string& text) {
    StackFrame frame;
    const StrSlice prep = ExprPrepare(StrOf(text));
    EXPECT_TRUE(prep.ok()) << text;
    return prep.ok() ? QuickExpr::Build(prep, 0) : nullptr;
  }
};

TEST_F(QuickExprTest, PlainExpressionsAndTheOthers) {
  const struct {
    const char* text;
    bool plain;
  } kCases[] = {
      {"A#=B#*C#+D#/E#-F#*(G#+1)", true},
      {"R=(B#>C#)&&(D#<=E#)||(F#<>G#)&&(I<10)", true},
      {"T$=A$+'-'+B$", true},
      {"'a'<'b'", true},
      {".datey*2", true},
      {"A = 1", true},
      {"I=I+1;FN#SLEN('a')", true},    // the first expression only
      {"X(J)=X(J-1)+X(J+1)+1", true},
      {"FN#SLEN('a')", false},         // a call
      {"X(1;'a')+1", false},           // a text subscript
      {"X(1;2;3;4;5)", false},         // more than four
      {"X$(1)+1", false},              // an array of texts ...
      {"X(1)='a'", false},             // ... or a text into an element
      {"NAME{F}+1", false},            // a data field
      {"_SGN+1", false},               // may be a screen field
      {".lf$+'x'", false},             // a text constant
      {"-1", false},                   // an empty operand
      {"1+", false},
      {"1+'a'", false},                // kinds that do not agree
      {"'a'*'b'", false},
      {"I='a'", false},
      {"T$=1", false},
      {"A=B=1", false},                // chained assignment
      {"1+A=2", false},
      {"(1;2)+1", false},              // a group of two expressions
      {"()", false},
      {"((((((((((((((((((1))))))))))))))))))", true},
      {"((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))", false},   // 34 levels: the evaluator's
      {"1+(2+(3+(4+(5+(6+(7+(8+(9+(10+(11+(12+(13+(14+(15+(16+17)))))))))))))))", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(Plain(c.text) != nullptr, c.plain) << c.text;
}

TEST_F(QuickExprTest, WhereTheStateStandsAfterTheExpression) {
  const struct {
    const char* text;
    char sep;
    uint16_t next;   // offset evaluation goes on from
  } kCases[] = {
      {"A=1;B=2", ';', 4},
      {"A=1,B=2", ',', 4},
      {"A=1", 0, 3},
      {"A=1:B=2", 0, 7},   // an unlisted operator ends the whole text
  };
  for (const auto& c : kCases) {
    const auto q = Plain(c.text);
    ASSERT_NE(q, nullptr) << c.text;
    EXPECT_EQ(q->sep(), c.sep) << c.text;
    EXPECT_EQ(q->next(), c.next) << c.text;
  }
}

}  // namespace
}  // namespace gestor
