// Prepared forms of expressions. Each distinct expression text is prepared
// once (blank rules, blanks removed, dialog shortcuts rewritten) and kept in
// a bounded cache keyed by the text; its operands are cut once, the first
// time the evaluator reaches them, and remembered with what they resolve
// to: literals and numbers converted, variables bound to their store slots,
// argument lists and parenthesised groups prepared in their turn.
//
// The evaluator walks a prepared form through the very steps it takes over
// a text, so results, error codes, incident texts and side effects are the
// same. What depends on the state of the engine is checked on every use:
// variable slots against the generation of the name lists, numbers against
// _PRECIS, function names against the environment's function list, and the
// type of a data field is asked for each time.
//
// A form is reference-counted: an evaluation holds its form, so the cache
// may drop it meanwhile (a procedure run from inside an expression can
// prepare many others) without pulling it from under the evaluation.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "expr/fixed_num.h"
#include "expr/quick_expr.h"
#include "expr/variables.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Most forms the cache keeps; the least recently used go first.
inline constexpr size_t kExprCacheMax = 2048;

class ExprProgram;
struct ExprWindow;

// Owning handle of a form (a non-atomic count: the engine has one thread).
class ExprProgramRef {
 public:
  ExprProgramRef() = default;
  explicit ExprProgramRef(ExprProgram* p);
  ExprProgramRef(const ExprProgramRef& o);
  ExprProgramRef& operator=(const ExprProgramRef& o);
  ~ExprProgramRef();
  ExprProgram* get() const { return p_; }
  ExprProgram* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  ExprProgram* p_ = nullptr;
};

// One operand as the tokenizer cut it at an offset of a window, and what
// it resolves to. The first group of fields is the tokenizer's result.
struct TokenMemo {
  uint16_t op = 0, kind = 0, tok_start = 0, tok_len = 0, next = 0, arg_len = 0, prec = 0,
           func = 0;
  ErrCode status = 0;
  char sep = 0;
  char field_type = 0;

  bool field = false;        // a data-field reference: its type is asked each time
  bool named_call = false;   // "NAME(": a call or an array by the function list
  uint32_t env_gen = 0;      // generation of the environment the function lookup saw
  int16_t var_kind = 0;      // VarKindOf the token, for variable operands
  VarBinding var;            // the store slot of a variable operand
  bool literal_ready = false;
  std::string literal;       // a quoted literal without its quotes
  uint16_t dot = 0;          // a dot word's position in the dot-word list, 0 if none
  int precis = -1;           // _PRECIS the number below was read at
  FixedNum number = 0;       // a numeric literal's value ...
  ErrCode number_rc = 0;     // ... and its reading's code
  ExprWindow* args = nullptr;  // the argument text of a call or array
  ExprProgramRef group;        // the prepared inner text of a group
};

// A stretch of a form's prepared text that a parse state walks: the whole
// text, or the arguments of one call or array reference.
struct ExprWindow {
  ExprProgram* prog = nullptr;
  uint16_t start = 0;
  uint16_t len = 0;
  std::vector<uint16_t> at;        // memo index by offset; kNoMemo when not cut yet
  std::deque<TokenMemo> memos;     // stable addresses
  struct Plain {
    uint16_t start;
    std::unique_ptr<QuickExpr> prog;   // null: not a plain expression
  };
  std::vector<Plain> plain;        // by the offset the expression starts at

  StrSlice Text() const;
  // The memo cut at `offset`, or null. REQUIRES: offset <= len.
  TokenMemo* Find(uint16_t offset);
  // Stores a new memo for `offset`. REQUIRES: none there yet.
  TokenMemo* Add(uint16_t offset);
  // The program of the plain expression starting at `offset`, built on
  // first use; null when that expression is not plain.
  // REQUIRES: offset <= len.
  QuickExpr* Quick(uint16_t offset);
};

class ExprProgram {
 public:
  // Prepares `text` (no cache involved).
  static ExprProgramRef Compile(StrSlice text);

  // 0, or the code preparation failed with.
  ErrCode prep_error() const { return prep_error_; }
  // Whether the form depends on the text alone and may be kept: not when
  // preparing it ran out of string-stack room.
  bool Lasting() const;
  StrSlice Prepared() const;
  ExprWindow* Whole() { return &windows_.front(); }
  // The window over [start, start + len) of the prepared text.
  ExprWindow* Window(uint16_t start, uint16_t len);
  // The program of the whole form when it is one plain expression (its
  // evaluation ends with it), else null.
  QuickExpr* Plain();

 private:
  friend class ExprProgramRef;
  ExprProgram() = default;

  friend ExprProgramRef ExprPrepared(StrSlice text);

  uint32_t refs_ = 0;
  ErrCode prep_error_ = 0;
  std::string source_;       // the text as given
  std::string prepared_;
  std::deque<ExprWindow> windows_;
  bool plain_known_ = false;
  QuickExpr* plain_ = nullptr;   // owned by the whole window
};

// The cached form of `text`, prepared now when it is not cached; null when
// the cache is off. A form whose preparation ran out of string-stack room
// is given but not kept.
ExprProgramRef ExprPrepared(StrSlice text);

// Off: the cache is emptied and the evaluator works on the texts alone (the
// reference the tests compare the prepared forms with). On by default.
void ExprCacheEnable(bool on);
// Drops every cached form (engine start and stop).
void ExprCacheClear();
size_t ExprCacheSize();

}  // namespace gestor
