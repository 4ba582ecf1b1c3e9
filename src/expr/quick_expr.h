// Straight-line programs for plain expressions. An expression made only of
// store variables (integers, numbers, texts), elements of numeric arrays,
// numeric and quoted literals, parenthesised groups of the same and
// operators whose operand kinds agree, optionally assigned to a store
// variable or array element, is compiled once into a list of steps over a
// small value stack: no tokens, no StrStack entries between the steps, no
// nested evaluations for groups or subscripts.
//
// Whatever could make such an expression fail (a kind mismatch, an
// operator that has no meaning on texts, an empty operand, a screen field
// or a text constant, a call, an array, a data field, a chained or misplaced
// assignment) keeps it out, so the evaluator takes those expressions itself.
// What a program depends on is checked on each run: variable slots through
// their bindings, numeric literals against _PRECIS, array names against the
// function list. A program that cannot run now (a literal that does not
// read at this _PRECIS, an array that does not exist yet, holds texts or
// has no such element, no string-stack room) does nothing and says so, and
// the evaluator takes that run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expr/fixed_num.h"
#include "expr/variables.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// What QuickExpr::Run gives when it did nothing.
inline constexpr ErrCode kQuickNotRun = 0xFFFF;

struct QuickValue {
  bool text = false;
  FixedNum num = 0;
};

class QuickExpr {
 public:
  // The program of the expression starting at `start` of the prepared text
  // `text` (up to its first separator), or null when it is not plain.
  static std::unique_ptr<QuickExpr> Build(StrSlice text, uint16_t start);

  // Runs the program over the same text. 0 with the kind of the value and,
  // for a number, its value in *out; with `keep` the value is also left as
  // one new StrStack entry, without it the caller releases whatever was
  // pushed. kQuickNotRun with nothing done; or the error of the final
  // assignment, nothing left (the evaluator reports it as its own
  // assignment failure).
  ErrCode Run(StrSlice text, bool keep, QuickValue* out);

  // Where the parse state stands after the expression, as the evaluator
  // leaves it: the separator that ended it (0 for none), the offset the
  // tokenizer reached and the offset evaluation goes on from.
  char sep() const { return sep_; }
  uint16_t cut() const { return cut_; }
  uint16_t next() const { return next_; }
  // Whether the value is a text (known from the operand kinds).
  bool text_result() const { return text_result_; }
  // Offset of the assignment target, when there is one.
  bool assigns() const { return target_.kind != 0; }
  uint16_t target_start() const { return target_.start; }

 private:
  enum Code : uint8_t {
    kNum, kIntVar, kNumVar, kTextVar, kLit, kNumOp, kTextCmp, kConcat, kArrayRead
  };
  struct Step {
    Code code;
    uint8_t op;       // operator of kNumOp, kTextCmp; subscripts of kArrayRead
    uint16_t arg;     // index into nums_, vars_ (arrays too) or lits_
  };
  struct Num {
    uint16_t start, len, dot;
    FixedNum value = 0;   // read at precis_
  };
  struct Var {
    uint16_t start = 0, len = 0;   // an array's name with its "("
    int16_t kind = 0;     // kKindInt, kKindNum, kKindText, kKindArray; 0 for no target
    VarBinding binding;
  };
  class Builder;

  QuickExpr() = default;
  bool ReadNumbers(StrSlice text, int precis);
  // Whether every array name still names an array and no function.
  bool ArraysStand(StrSlice text);

  std::vector<Step> steps_;
  std::vector<Num> nums_;
  std::vector<Var> vars_;
  std::vector<std::string> lits_;
  Var target_;
  uint16_t target_subs_ = 0;   // subscripts of an array element target
  bool text_result_ = false;
  bool has_arrays_ = false;
  uint32_t env_gen_ = 0;       // environment generation the array names were checked at
  int precis_ = -1;          // _PRECIS the literals were read at
  bool constant_ = false;    // literals and number operators only, no target ...
  bool constant_ready_ = false;
  FixedNum constant_value_ = 0;  // ... and its value at precis_, once computed
  char sep_ = 0;
  uint16_t cut_ = 0, next_ = 0;
};

}  // namespace gestor
