// Built-in functions over dates and times.
#include "base/folders.h"
#include "expr/builtin_args.h"
#include "expr/dates.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

namespace {

// The date or time argument and the output form; with format bit 128 the
// argument names a file whose last-write stamp is used.
struct Stamp {
  StrSlice text;
  bool from_file = false;
  int32_t value = 0;
  int32_t form = 0;
};

// Argument 0 is taken as text, or as a number written at _PRECIS decimals, and argument 1 is the
// form, 0 when absent. Bit 128 is cleared after use, so a form of 130 reads the file's stamp and
// then formats it with form 2.
ErrCode StampArgs(const Args& a, bool time, Stamp* s) {
  ErrCode rc = a.TextOrNum(0, StrSlice(), &s->text);
  if (rc == kOk) rc = a.Int(1, 0, &s->form);
  if (rc != kOk) return rc;
  if (s->form & 128) {
    s->from_file = true;
    // The name goes through FileExpand first. The `time` flag is the one FnTime passes as true and
    // FnDate passes as false.
    s->value = FileStamp(FileExpand(s->text), kStampWritten, time);
  }
  s->form &= 127;
  return kOk;
}

ErrCode FnDate(const FuncCall& call) {
  Args a;
  Stamp s;
  ErrCode rc = TakeArgs(call, 0, 2, &a);
  if (rc == kOk) rc = StampArgs(a, false, &s);
  if (rc != kOk) return rc;
  StrSlice date = s.text;
  if (s.from_file) {
    // The integer stamp is written as decimal text, so that DateFormat receives a text as it does
    // for a typed date.
    date = StrFormat(12, "%d", static_cast<int>(s.value));
  } else if (StrFindAny(date, 0, "-./", true) != kNotFound) {
    date = DateInput(date);
  }
  return PushText(DateFormat(date, s.form));
}

ErrCode FnTime(const FuncCall& call) {
  Args a;
  Stamp s;
  ErrCode rc = TakeArgs(call, 0, 2, &a);
  if (rc == kOk) rc = StampArgs(a, true, &s);
  if (rc != kOk) return rc;
  // The value is either the file's stamp or the argument parsed by TimeParse, and TimeFormat
  // writes it in the chosen form.
  return PushText(TimeFormat(s.from_file ? s.value : TimeParse(s.text), s.form));
}

}  // namespace

void BuiltinsDatesOpen() {
  static constexpr BuiltinEntry kEntries[] = {
      {kFuncDate, FnDate},
      {kFuncTime, FnTime},
  };
  // BuiltinsInit calls this together with the other libraries, once the function table exists.
  BuiltinsRegister(kEntries);
}

}  // namespace gestor
