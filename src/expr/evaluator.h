// The expression evaluator: works on the expression text left to right,
// without a tree. A tokenizer cuts the next operand and the operator after
// it, each operand is pushed on StrStack, and precedence climbing applies
// the operators. Values are untyped entries: a number is exactly 4 bytes
// (a FixedNum), a text its bytes.
//
// No state is kept between calls; every entry point brackets its own
// StrStack work and leaves at most its result. The first error of 128 or
// more is noted as the pending error under module ExpExec, with the failing
// expression's text in the incidents text.
#pragma once

#include <cstdint>

#include "expr/fixed_num.h"
#include "expr/operators.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

class ExprProgram;
struct ExprWindow;
struct TokenMemo;

// Operand kinds (bit 0 set = text).
inline constexpr uint16_t kOpdNumber = 0;     // numeric literal or dot word
inline constexpr uint16_t kOpdLiteral = 1;    // quoted text
inline constexpr uint16_t kOpdIntVar = 2;
inline constexpr uint16_t kOpdTextVar = 3;
inline constexpr uint16_t kOpdNumVar = 6;
inline constexpr uint16_t kOpdNumField = 8;
inline constexpr uint16_t kOpdTextField = 9;
inline constexpr uint16_t kOpdArray = 16;
inline constexpr uint16_t kOpdCall = 32;      // + kind of the function's name
inline constexpr uint16_t kOpdGroup = 64;     // parenthesised sub-expression

// The cursor every step takes and returns.
struct ParseState {
  const char* text = nullptr;  // the whole (prepared) expression
  uint16_t len = 0;
  uint16_t op = 0;          // operator after the current operand (ExprOp)
  uint16_t kind = 0;        // kind of the current operand
  uint16_t tok_start = 0;   // offset of the current operand's text
  uint16_t tok_len = 0;     // its length (for a call or array: the name)
  uint16_t next = 0;        // where the next operand starts
  uint16_t arg_len = 0;     // text between the parentheses
  uint16_t prec = 0;        // precedence of `op`
  uint16_t func = 0;        // function index of a call, 0 for an array
  ErrCode status = 0;       // 123 = empty operand
  char sep = 0;             // ';' or ',' when a separator ended the operand
  char field_type = 0;      // type letter of a data-field operand
  ExprWindow* win = nullptr;   // the prepared form's window the text is, if any
  TokenMemo* memo = nullptr;   // the current operand in that window

  StrSlice Token() const { return StrSlice(text + tok_start, tok_len); }
  // Start of the text between the parentheses (after the name and "(").
  uint16_t ArgStart() const { return static_cast<uint16_t>(tok_start + tok_len + 1); }
  StrSlice Args() const { return StrSlice(text + ArgStart(), arg_len); }
  bool AtEnd() const { return next >= len; }
};

// Checks parentheses (129) and blanks (147), removes blanks outside quotes
// and expands the dialog shortcuts "_ACCEPT#(" and "_ACCEPT$(". Pushes the
// prepared text.
StrSlice ExprPrepare(StrSlice text);

// A state over an already prepared text (argument lists, handlers).
ParseState ExprStateOver(StrSlice text);
// A state over the argument text of the call or array operand just cut
// (within the operand's prepared form when it has one).
ParseState ExprArgsState(const ParseState& st);
// Cuts the next operand and the operator after it (no evaluation).
void ExprToken(ParseState* st);

// Evaluates the next expression of `st` (up to a separator or the end) and
// leaves its value as the newest StrStack entry; *is_text tells its kind.
// Gives 0, 123 for an empty expression (value 0), a condition from 122 to
// 127 (value left), or an error of 128 or more (nothing left). `st` then
// points after the separator, or at the end when none followed.
ErrCode ExprNext(ParseState* st, bool* is_text);
// Evaluates a subscript list ("i;j") as up to 4 rounded integers.
// 0, 149 for more than 4, 128 for a text subscript, or the error.
ErrCode ExprSubscripts(StrSlice args, int16_t* subs, uint16_t* n);
// The text of the next expression of `st`, unevaluated; advances past it.
StrSlice ExprSkip(ParseState* st);

// Entry points.
// What an evaluation gives: its code and the kind of the value it left as
// the newest StrStack entry. The value is there unless the code is an error
// (IsError); an empty expression counts as a number.
enum class ValueKind : uint8_t { kNumber, kText };
struct EvalResult {
  ErrCode code = kOk;   // kOk, a condition (kErrCancelled..kErrNoData), or an error
  ValueKind kind = ValueKind::kNumber;
  // A text value from a successful evaluation.
  bool IsText() const { return code == kOk && kind == ValueKind::kText; }
};
[[nodiscard]] EvalResult ExprEval(StrSlice text);
// 1 or 0; an empty text is 1; a text result 0; codes of 122 or more as such.
ErrCode ExprTruth(StrSlice text);
// The rounded 16-bit value; on failure a message box and 0.
int16_t ExprInt(StrSlice text);
// The result as text (numbers with FixedToText), or an error slice.
StrSlice ExprText(StrSlice text);
// Evaluates and discards; 0, or the error when it is 128 or more.
ErrCode ExprRun(StrSlice text);
// 1 when the first operand is a text followed by nothing, "+" or "=".
ErrCode ExprIsText(StrSlice text);
StrSlice ExprTextOrLiteral(StrSlice text);

// ExprEval, ExprTruth and ExprRun over a prepared form of `text` that the
// caller holds (ExprPrepared), for a text evaluated many times in a row; a
// null form evaluates the text itself.
[[nodiscard]] EvalResult ExprEvalForm(ExprProgram* form, StrSlice text);
ErrCode ExprTruthForm(ExprProgram* form, StrSlice text);
ErrCode ExprRunForm(ExprProgram* form, StrSlice text);
// ExprEvalForm for a value wanted as a number: the code ExprEvalForm gives
// and, unless it is an error, the value in *value (a text result read with
// TextToFixed, as a successful one is); nothing is left on StrStack.
ErrCode ExprNumberForm(ExprProgram* form, StrSlice text, FixedNum* value);

// Precedence of an operator index (0 for none).
uint16_t ExprOpPrec(uint16_t op);

}  // namespace gestor
