// The operators of the expression language on values already read, and the
// values of numeric operands (literals and dot words). Shared by the
// evaluator and the straight-line programs of plain expressions, so that
// both compute every result the same way.
#pragma once

#include <cstdint>

#include "expr/fixed_num.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Operator indexes (1-based positions in the operator list).
enum ExprOp : uint16_t {
  kOpNone = 0,
  kOpMul = 1,
  kOpDiv = 2,
  kOpRound = 3,     // "!"
  kOpPercent = 4,   // "%"
  kOpLess = 5,      // byte 0xF7: less a percentage
  kOpAdd = 6,
  kOpSub = 7,
  kOpAssign = 8,
  kOpGt = 9,
  kOpLt = 10,
  kOpEq = 11,
  kOpGe = 12,
  kOpLe = 13,
  kOpNe = 14,
  kOpBitAnd = 15,
  kOpBitXor = 16,   // "|"
  kOpBitXor2 = 17,  // "@"
  kOpAnd = 18,
  kOpOr = 19,
  kOpXor = 20,
  kOpCount = 20,
};

// Position of a dot word (".datey") in the dot-word list, 0 for any other
// token.
uint16_t DotWord(StrSlice tok);

// The value of a numeric operand at `precis` decimals: the constant of the
// dot word `dot` (DotWord of the token) when it is not 0, else the token
// read as a number (a dot before a letter dropped). 0 or the reading's code.
ErrCode NumberOperand(StrSlice tok, uint16_t dot, int precis, FixedNum* value);

// A number operator (ExprOp, not "=") on a and c at `precis` decimals.
// 0, or 147 for an operator that has no meaning on numbers.
ErrCode ApplyNumbers(uint16_t op, int64_t a, int64_t c, int precis, FixedNum* out);

// A comparison operator (">" "<" "==" ">=" "<=" "<>") on two texts;
// "==" matches "*" patterns unless _AUXSTAT has bit 128. 0 and *holds, or
// 147 for any other operator.
ErrCode CompareTexts(uint16_t op, StrSlice l, StrSlice r, bool* holds);

}  // namespace gestor
