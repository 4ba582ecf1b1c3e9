// What every built-in handler shares: the evaluated arguments taken from
// the argument stack with their kinds and defaults, the pushes of results,
// and the registration of a library of handlers in the function table.
//
// A handler pops its evaluated arguments (DynStrings group 35) from the
// last to the first; for each it states the wanted kind and a default. An
// argument that was not given takes the default; an empty argument counts
// as a number (a wanted text then fails with kErrTypes); a text where a
// number is wanted, or the reverse, fails with kErrTypes unless the function
// takes both. Numbers used as integers are rounded. Each handler pushes
// exactly one result entry.
#pragma once

#include <cstdint>
#include <span>

#include "expr/fixed_num.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

enum ArgState : uint8_t { kArgAbsent, kArgNone, kArgNum, kArgText };

struct Arg {
  ArgState state = kArgAbsent;
  FixedNum num = 0;
  StrSlice text;
};

struct Args {
  uint16_t n = 0;
  Arg a[kFuncMaxArgs];

  bool IsText(uint16_t k) const { return k < n && a[k].state == kArgText; }
  bool Given(uint16_t k) const { return k < n; }

  // A number; absent or empty arguments take `def`.
  ErrCode Num(uint16_t k, FixedNum def, FixedNum* v) const {
    if (k >= n || a[k].state == kArgNone) {
      *v = def;
      return kOk;
    }
    if (a[k].state == kArgText) return kErrTypes;
    *v = a[k].num;
    return kOk;
  }
  // A rounded integer (32 bits).
  ErrCode Long(uint16_t k, int32_t def, int32_t* v) const {
    FixedNum f = 0;
    if (k >= n || a[k].state == kArgNone) {
      *v = def;
      return kOk;
    }
    ErrCode rc = Num(k, 0, &f);
    if (rc == kOk) *v = static_cast<int32_t>(FixedDiv(f, PrecisScale()));
    return rc;
  }
  // A rounded integer taken as 16 bits.
  ErrCode Int(uint16_t k, int32_t def, int32_t* v) const {
    ErrCode rc = Long(k, def, v);
    *v = static_cast<int16_t>(*v);
    return rc;
  }
  // A text; an absent argument takes `def`, an empty one or a number 128.
  ErrCode Text(uint16_t k, StrSlice def, StrSlice* v) const {
    if (k >= n) {
      *v = def;
      return kOk;
    }
    if (a[k].state != kArgText) return kErrTypes;
    *v = a[k].text;
    return kOk;
  }
  // A text or a number written at _PRECIS decimals; absent or empty: `def`.
  ErrCode TextOrNum(uint16_t k, StrSlice def, StrSlice* v) const {
    if (k >= n || a[k].state == kArgNone) {
      *v = def;
      return kOk;
    }
    *v = a[k].state == kArgText ? a[k].text : FixedToText(a[k].num, SysVarGet(kSysPrecis));
    return StrErr(*v);
  }
};

// Pops the evaluated arguments, the last first, onto StrStack; kErrSyntax
// when their count is outside [min, max].
ErrCode TakeArgs(const FuncCall& call, uint16_t min, uint16_t max, Args* args);
ErrCode PushInt(int64_t v);
ErrCode PushText(StrSlice s);
// A status of the data layer: error codes are returned, the rest pushed as
// the number result.
ErrCode PushStatus(uint16_t status);
// The unevaluated arguments left in the call's text; their count.
uint16_t RestTexts(const FuncCall& call, StrSlice* out, uint16_t max);
// An argument text without one pair of enclosing parentheses.
StrSlice Unwrapped(StrSlice s);
// The current file (_CURFIL).
uint8_t CurrentFile();

// One handler of a library and the function-table index it serves.
struct BuiltinEntry {
  uint16_t index;
  FuncHandler handler;
};
// Enters a library's handlers in the function table.
void BuiltinsRegister(std::span<const BuiltinEntry> entries);

// The libraries of the expression layer, each registering its own handlers.
void BuiltinsListsOpen();
void BuiltinsNumbersOpen();
void BuiltinsDatesOpen();
void BuiltinsTextOpen();
void BuiltinsFilesOpen();

}  // namespace gestor
