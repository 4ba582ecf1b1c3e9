// Built-in functions over texts.
#include "base/environment.h"
#include "base/folders.h"
#include "expr/bracket.h"
#include "expr/builtin_args.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/functions.h"
#include "expr/text_funcs.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

namespace {

// A numeric fourth argument only sets the plain flag (non-zero means true) and leaves the fourth
// text empty. The argument count is passed on so TextChange can tell which arguments were given.
ErrCode FnChange(const FuncCall& call) {
  Args a;
  StrSlice subject, mode, third, fourth;
  ErrCode rc = TakeArgs(call, 2, 4, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &subject);
  if (rc == kOk) rc = a.Text(1, StrSlice(), &mode);
  if (rc == kOk) rc = a.Text(2, StrSlice(), &third);
  if (rc != kOk) return rc;
  bool plain = false;
  if (a.Given(3) && !a.IsText(3)) {
    FixedNum v = 0;
    rc = a.Num(3, 0, &v);
    plain = v != 0;
  } else {
    rc = a.Text(3, StrSlice(), &fourth);
  }
  if (rc != kOk) return rc;
  return PushText(TextChange(subject, mode, third, fourth, a.n, plain));
}

// A numeric first argument becomes the single character with that code, so 45 with count 3 gives
// three hyphens. The count defaults to 1, and a negative count gives an empty text.
ErrCode FnChars(const FuncCall& call) {
  Args a;
  int32_t count = 1;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.Int(1, 1, &count);
  if (rc != kOk) return rc;
  StrSlice unit;
  if (a.IsText(0)) {
    unit = a.a[0].text;
  } else {
    int32_t code = 0;
    rc = a.Int(0, 0, &code);
    if (rc != kOk) return rc;
    unit = StrChar(static_cast<char>(code));
  }
  return PushText(StrRepeat(unit, static_cast<uint16_t>(count < 0 ? 0 : count)));
}

// An absent start or length reaches TextMid as -1.
ErrCode FnMid(const FuncCall& call) {
  Args a;
  StrSlice text;
  int32_t start = -1, length = -1;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &text);
  if (rc == kOk) rc = a.Int(1, -1, &start);
  if (rc == kOk) rc = a.Int(2, -1, &length);
  return rc == kOk ? PushText(TextMid(text, start, length)) : rc;
}

// A number as the first argument is trimmed as its text. The mode defaults to BOTHTRIM.
ErrCode FnTrim(const FuncCall& call) {
  Args a;
  StrSlice text, mode;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.TextOrNum(0, StrSlice(), &text);
  if (rc == kOk) rc = a.Text(1, "BOTHTRIM", &mode);
  return rc == kOk ? PushText(TextTrimMode(text, mode)) : rc;
}

// Wraps the text in the character with the given code, by default 39, the single quote.
ErrCode FnEnvelop(const FuncCall& call) {
  Args a;
  StrSlice text;
  int32_t code = 39;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &text);
  if (rc == kOk) rc = a.Int(1, 39, &code);
  return rc == kOk ? PushText(StrWrap(text, static_cast<char>(code))) : rc;
}

ErrCode FnEnviron(const FuncCall& call) {
  Args a;
  StrSlice key;
  int32_t slot = 1;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &key);
  if (rc == kOk) rc = a.Int(1, 1, &slot);
  return rc == kOk ? PushText(EnvironValue(key, slot)) : rc;
}

// Option bit 4 passes the third argument on to BracketExpand. Bit 8 then evaluates the
// blank-trimmed expansion as an expression, but only if the expansion succeeded.
ErrCode FnMacro(const FuncCall& call) {
  Args a;
  StrSlice text, extra;
  int32_t options = 0;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &text);
  if (rc == kOk) rc = a.Int(1, 0, &options);
  if (rc == kOk) rc = a.Text(2, StrSlice(), &extra);
  if (rc != kOk) return rc;
  StrSlice out = (options & 4) ? BracketExpand(text, static_cast<uint16_t>(options), extra)
                               : BracketExpand(text, static_cast<uint16_t>(options));
  if ((options & 8) && out.ok()) out = ExprText(StrTrimBlanks(out));
  return PushText(out);
}

// After the template, at most 64 further texts are collected, and any expression left over is a
// syntax error.
ErrCode FnExpand(const FuncCall& call) {
  Args a;
  StrSlice tmpl;
  ErrCode rc = TakeArgs(call, 1, 1, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &tmpl);
  if (rc != kOk) return rc;
  StrSlice sources[64];
  const uint16_t n = RestTexts(call, sources, 64);
  if (!call.rest->AtEnd()) return kErrSyntax;
  return PushText(ExpandTemplate(tmpl, sources, n));
}

}  // namespace

// Registers the eight text handlers under their function codes.
void BuiltinsTextOpen() {
  static constexpr BuiltinEntry kEntries[] = {
      {kFuncChange, FnChange},
      {kFuncChars, FnChars},
      {kFuncMid, FnMid},
      {kFuncTrim, FnTrim},
      {kFuncEnvelop, FnEnvelop},
      {kFuncEnviron, FnEnviron},
      {kFuncMacro, FnMacro},
      {kFuncExpand, FnExpand},
  };
  BuiltinsRegister(kEntries);
}

}  // namespace gestor
