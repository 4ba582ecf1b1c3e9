// The built-in functions of the expression language: the libraries of this
// layer (lists, numbers, dates, texts, files), each registering its handlers
// in the function table (builtin_args.h says how handlers take their
// arguments). The data built-ins are registered by the data layer.
//
// Services of higher layers are reached through the hook table: entry 0
// (screen fields, FN$FLDS), entry 1 (the procedure runner, EXEC$) and
// entry 3 (relation service, FILEREL).
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Run flags of the procedure runner (hook entry 1): return a value.
inline constexpr uint16_t kProcReturnValue = 2;

// Registers every built-in handler in the function table (after
// FuncTableInit).
void BuiltinsInit();

// EXEC$ of an expression file: the file is searched in the data folders,
// its lines joined with ";" and evaluated. 0, 164 when it is missing, or
// the evaluation's error.
ErrCode ExprFileRun(StrSlice name);

}  // namespace gestor
