// The 33 built-in functions of the expression language: their handlers,
// registered in the function table, and the rules by which every handler
// takes its arguments from the argument stack.
//
// A handler pops its evaluated arguments (DynStrings group 35) from the
// last to the first; for each it states the wanted kind and a default. An
// argument that was not given takes the default; an empty argument counts
// as a number (a wanted text then fails with 128); a text where a number is
// wanted, or the reverse, fails with 128 unless the function takes both.
// Numbers used as integers are rounded. A count outside the function's
// range fails with 147. Each handler pushes exactly one result entry.
//
// Services of higher layers are reached through the hook table: entry 0
// (screen fields, FN$FLDS), entry 1 (the procedure runner, EXEC$) and
// entry 3 (relation service, FILEREL).
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Hook entry 1: runs the DEF_FN entry `entry` of `file` (or of the loaded
// procedures when `file` is empty) with the run flags.
using ProcRunner = ErrCode (*)(StrSlice entry, StrSlice file, uint16_t flags);
inline constexpr uint16_t kProcReturnValue = 2;

// Hook entry 3: performs a relation follow in place of FollowRelation.
inline constexpr uint8_t kHookRelation = 3;
using RelationService = ErrCode (*)(uint8_t file, uint8_t related, uint16_t relation,
                                    uint16_t options, StrSlice rest);

// Registers every built-in handler in the function table (after
// FuncTableInit).
void BuiltinsInit();

// EXEC$ of an expression file: the file is searched in the data folders,
// its lines joined with ";" and evaluated. 0, 164 when it is missing, or
// the evaluation's error.
ErrCode ExprFileRun(StrSlice name);

}  // namespace gestor
