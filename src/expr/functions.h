// The function table of the expression language: the list of built-in names
// (kept, commas turned into NUL bytes, in environment slot 8 once used), a
// handler per index and the call mechanics shared by every handler.
//
// A call evaluates up to the function's pre-evaluation count of arguments
// (at most 16) onto DynStrings group 35 (an empty argument as ESC), records
// their kinds (0 number, 1 text) and calls the handler with the state
// positioned after them. The handler pushes exactly one result entry on
// StrStack; afterwards group 35 is cut back to its count before the call.
// Handlers are registered by the module that implements them; an index
// without a handler, or an application function (34..49), fails with 147.
#pragma once

#include <cstdint>

#include "expr/evaluator.h"
#include "runtime/dyn_strings.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "runtime/env_slots.h"

namespace gestor {

inline constexpr uint16_t kFuncBuiltins = 33;
inline constexpr uint16_t kFuncAppFirst = 34;
inline constexpr uint16_t kFuncAppLast = 49;
inline constexpr uint16_t kFuncMaxArgs = 16;
inline constexpr char kArgEmpty = 27;        // ESC: an empty argument

// Built-in function indexes (positions in kFuncNames).
enum FuncIndex : uint16_t {
  kFuncAccum = 1,       // _#
  kFuncFileLen = 2,     // FN#FLEN
  kFuncTextLen = 3,     // FN#SLEN
  kFuncParmNum = 4,     // FN#PARM
  kFuncValue = 5,       // FN#VALN
  kFuncSumLoop = 6,     // FN#ACUM
  kFuncCheckNum = 7,    // CHK#
  kFuncFileFind = 8,    // FILEFIND
  kFuncFileRel = 9,     // FILEREL
  kFuncFileLocate = 10, // FILELOCATE
  kFuncFileSel = 11,    // FILESEL
  kFuncChange = 12,     // FN$CHNG
  kFuncChars = 13,      // FN$CHRS
  kFuncDate = 14,       // FN$DATE
  kFuncFields = 15,     // FN$FLDS
  kFuncMask = 16,       // FN$MASK
  kFuncMid = 17,        // FN$MIDS
  kFuncParmText = 18,   // FN$PARM
  kFuncTrim = 19,       // FN$TRIM
  kFuncEnvelop = 20,    // ENVELOP$
  kFuncCheckText = 21,  // CHK$
  kFuncSort = 22,       // SORT$
  kFuncExec = 23,       // EXEC$
  kFuncRead = 24,       // READ$
  kFuncWrite = 25,      // WRITE
  kFuncMacro = 26,      // MACRO$
  kFuncEnviron = 27,    // ENVRON$
  kFuncDyn = 28,        // _$
  kFuncKey = 29,        // KEY$
  kFuncTime = 30,       // TIME$
  kFuncIer = 31,        // IER
  kFuncExpand = 32,     // EXP$
  kFuncSqlChild = 33,   // SQLCHILD
};

// The built-in names in index order.
extern const char kFuncNames[];

struct FuncCall {
  uint16_t index;          // 1-based function index
  const uint16_t* kinds;   // kinds of the evaluated arguments
  uint16_t kinds_bytes;    // 2 per evaluated argument
  ParseState* rest;        // positioned after the evaluated arguments
  bool text_result;        // the name returns a text
};

using FuncHandler = ErrCode (*)(const FuncCall& call);

// Clears the handler table (engine start and tests).
void FuncTableInit();
// Registers the handler of a built-in index (1..33) or an application
// function (34..49); gives the previous one.
FuncHandler FuncHandlerSet(uint16_t index, FuncHandler handler);

// 1-based index of `name` in the function list (exact, then upper-cased),
// 0 when it is not a function.
uint16_t FuncFind(StrSlice name);
// Pre-evaluation count of an index.
uint16_t FuncPreEval(uint16_t index);

// Runs the call whose name and argument text `st` holds (kind 32+k).
// Leaves the result entry on StrStack; 0 or an ErrCode.
ErrCode FuncCallRun(const ParseState& st);

}  // namespace gestor
