// Straight-line programs for plain expressions: the builder follows the
// evaluator's precedence climbing over the tokens once, the runner replays
// the steps.
#include "expr/quick_expr.h"

#include <cassert>
#include <cstring>

#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/operators.h"
#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// Deepest value stack a program may need.
constexpr uint16_t kQuickDepth = 16;
// Deepest nesting of groups and subscripts a program follows. A deeper
// expression is left to the evaluator, which walks it level by level: were
// it built here, each level the evaluator opens would build its inner text
// again, to the bottom.
constexpr uint16_t kQuickNest = 32;

// Whether the expression text may hold only what a program handles: no data
// field ("{"), whose type the tokenizer asks the data layer for. Looking
// inside quotes too only keeps out a few plain ones.
bool MayBePlain(StrSlice expr) { return std::memchr(expr.text, '{', expr.len) == nullptr; }

bool IsComparison(uint16_t op) { return op >= kOpGt && op <= kOpNe; }

// Rounds the n numbers at `from` to subscripts, as the evaluator does.
void TakeSubscripts(const FixedNum* from, uint16_t n, int64_t scale, int16_t* subs) {
  for (uint16_t i = 0; i < n; i++) subs[i] = static_cast<int16_t>(FixedDiv(from[i], scale));
}

}  // namespace

// Walks the tokens as the evaluator's climb does and emits the steps; any
// token or combination the program does not handle makes it give up.
class QuickExpr::Builder {
 public:
  Builder(QuickExpr* q, StrSlice text) : q_(q), text_(text) {}

  bool Top(ParseState* st) {
    ParseState peek = *st;
    ExprToken(&peek);
    if (peek.op == kOpAssign) {
      if (!Target(peek)) return false;
      if (peek.kind == kOpdArray && !Subscripts(peek, &q_->target_subs_)) return false;
      *st = peek;
      bool text = false;
      if (!Operand(st, &text) || !Climb(st, 1, &text)) return false;
      // The value must have the target's kind (array elements: numbers).
      if ((q_->target_.kind == kKindText) != text) return false;
      q_->text_result_ = text;
    } else {
      bool text = false;
      if (!Operand(st, &text) || !Climb(st, 0, &text)) return false;
      q_->text_result_ = text;
    }
    return st->op == kOpNone;
  }

 private:
  uint16_t Offset(StrSlice tok) const { return static_cast<uint16_t>(tok.text - text_.text); }

  // A store variable's name: not a screen field, not a text constant.
  static bool StoreName(StrSlice tok) { return tok.len > 0 && tok[0] != '_' && tok[0] != '.'; }

  // An array the store would make of numbers (texts have a "$").
  static bool NumberArrayName(StrSlice tok) {
    return StoreName(tok) && std::memchr(tok.text, '$', tok.len) == nullptr;
  }

  static int16_t VarKind(uint16_t kind) {
    switch (kind) {
      case kOpdIntVar: return kKindInt;
      case kOpdNumVar: return kKindNum;
      case kOpdTextVar: return kKindText;
      default: return kKindInvalid;
    }
  }

  bool Target(const ParseState& st) {
    const StrSlice tok = st.Token();
    const int16_t kind = st.kind == kOpdArray ? kKindArray : VarKind(st.kind);
    if (st.status != kOk || kind == kKindInvalid || !StoreName(tok)) return false;
    if (kind == kKindArray && !NumberArrayName(tok)) return false;
    q_->target_ = Var{Offset(tok), static_cast<uint16_t>(tok.len + (kind == kKindArray ? 1 : 0)),
                      kind, VarBinding()};
    return true;
  }

  // The subscripts of the array operand just cut, each a plain number, as
  // the evaluator reads them; *n their count.
  bool Subscripts(const ParseState& st, uint16_t* n) {
    Nested level(this);
    if (!level.ok()) return false;
    ParseState in = ExprStateOver(st.Args());
    *n = 0;
    while (!in.AtEnd()) {
      if (*n == 4) return false;
      bool text = false;
      if (!Operand(&in, &text) || !Climb(&in, 0, &text) || in.op != kOpNone || text) return false;
      // Only a separator lets a further subscript follow.
      if (in.sep == 0) in.next = in.len;
      (*n)++;
    }
    return true;
  }

  // One level deeper while it lives; ok() when within kQuickNest.
  class Nested {
   public:
    explicit Nested(Builder* b) : b_(b) { b_->nest_++; }
    ~Nested() { b_->nest_--; }
    bool ok() const { return b_->nest_ <= kQuickNest; }

   private:
    Builder* b_;
  };

  bool Emit(Code code, uint16_t op, size_t arg, int delta) {
    depth_ = static_cast<uint16_t>(depth_ + delta);
    if (depth_ > kQuickDepth) return false;
    q_->steps_.push_back(Step{code, static_cast<uint8_t>(op), static_cast<uint16_t>(arg)});
    return true;
  }

  // Cuts the next operand and emits its value; *text its kind.
  bool Operand(ParseState* st, bool* text) {
    ExprToken(st);
    if (st->status != kOk || st->op == kOpAssign) return false;
    const StrSlice tok = st->Token();
    *text = false;
    switch (st->kind) {
      case kOpdNumber:
        if (tok.len == 0) return false;   // an empty operand
        q_->nums_.push_back(Num{Offset(tok), tok.len, DotWord(tok)});
        return Emit(kNum, 0, q_->nums_.size() - 1, 1);
      case kOpdLiteral: {
        StackFrame frame;
        const StrSlice lit = StrToken(tok);
        if (!lit.ok()) return false;
        q_->lits_.emplace_back(lit.text, lit.len);
        *text = true;
        return Emit(kLit, 0, q_->lits_.size() - 1, 1);
      }
      case kOpdIntVar:
      case kOpdNumVar:
      case kOpdTextVar: {
        if (!StoreName(tok)) return false;
        const int16_t kind = VarKind(st->kind);
        q_->vars_.push_back(Var{Offset(tok), tok.len, kind, VarBinding()});
        *text = kind == kKindText;
        return Emit(kind == kKindInt ? kIntVar : kind == kKindNum ? kNumVar : kTextVar, 0,
                    q_->vars_.size() - 1, 1);
      }
      case kOpdArray: {
        uint16_t n = 0;
        if (!NumberArrayName(tok) || !Subscripts(*st, &n)) return false;
        q_->vars_.push_back(
            Var{Offset(tok), static_cast<uint16_t>(tok.len + 1), kKindArray, VarBinding()});
        return Emit(kArrayRead, n, q_->vars_.size() - 1, 1 - n);
      }
      case kOpdGroup: {
        // The evaluator prepares a group's text again, and it comes out the
        // same: a group of a prepared text has its quotes closed, its
        // parentheses paired, no blank outside quotes and no dialog
        // shortcut left. It must hold one expression.
        Nested level(this);
        if (!level.ok()) return false;
        const StrSlice inner = st->Args();
        ParseState in = ExprStateOver(inner);
        if (!Operand(&in, text) || !Climb(&in, 0, text)) return false;
        return in.op == kOpNone && in.sep == 0;
      }
      default:
        return false;
    }
  }

  bool Apply(uint16_t op, bool left_text, bool right_text, bool* result_text) {
    if (left_text != right_text) return false;
    if (!left_text) {
      *result_text = false;
      return Emit(kNumOp, op, 0, -1);
    }
    *result_text = op == kOpAdd;
    if (op == kOpAdd) return Emit(kConcat, op, 0, -1);
    return IsComparison(op) && Emit(kTextCmp, op, 0, -1);
  }

  // The evaluator's climb from `min`, over operands that are never empty.
  bool Climb(ParseState* st, uint16_t min, bool* left_text) {
    while (st->op != kOpNone) {
      const uint16_t op = st->op;
      const uint16_t prec = st->prec;
      if (prec < min) return true;
      if (op == kOpAssign) return false;
      bool right_text = false;
      if (!Operand(st, &right_text)) return false;
      while (st->op != kOpNone && st->prec > prec) {
        if (!Climb(st, st->prec, &right_text)) return false;
      }
      if (!Apply(op, *left_text, right_text, left_text)) return false;
    }
    return true;
  }

  QuickExpr* q_;
  StrSlice text_;
  uint16_t depth_ = 0;
  uint16_t nest_ = 0;   // groups and subscripts open
};

std::unique_ptr<QuickExpr> QuickExpr::Build(StrSlice text, uint16_t start) {
  assert(start <= text.len);
  ParseState st = ExprStateOver(text);
  st.next = start;
  ParseState extent = st;
  const StrSlice expr = ExprSkip(&extent);
  if (expr.len == 0 || !MayBePlain(expr)) return nullptr;
  std::unique_ptr<QuickExpr> q(new QuickExpr());
  if (!Builder(q.get(), text).Top(&st)) return nullptr;
  // Read after the lookups: the first may store the function list.
  q->env_gen_ = DynGeneration(kDynEnv);
  q->has_arrays_ = q->target_.kind == kKindArray;
  for (const Var& v : q->vars_) q->has_arrays_ = q->has_arrays_ || v.kind == kKindArray;
  q->constant_ = !q->assigns();
  for (const Step& s : q->steps_) q->constant_ = q->constant_ && (s.code == kNum || s.code == kNumOp);
  q->sep_ = st.sep;
  q->cut_ = st.next;
  q->next_ = st.sep != 0 ? st.next : text.len;
  return q;
}

bool QuickExpr::ReadNumbers(StrSlice text, int precis) {
  precis_ = -1;
  constant_ready_ = false;
  for (Num& n : nums_) {
    if (NumberOperand(StrSlice(text.text + n.start, n.len), n.dot, precis, &n.value) != kOk) {
      return false;
    }
  }
  precis_ = precis;
  return true;
}

bool QuickExpr::ArraysStand(StrSlice text) {
  const uint32_t gen = DynGeneration(kDynEnv);
  if (gen == env_gen_) return true;
  auto stands = [&text](const Var& v) {
    return v.kind != kKindArray ||
           FuncFind(StrSlice(text.text + v.start, static_cast<uint16_t>(v.len - 1))) == 0;
  };
  for (const Var& v : vars_) {
    if (!stands(v)) return false;
  }
  if (!stands(target_)) return false;
  env_gen_ = gen;
  return true;
}

ErrCode QuickExpr::Run(StrSlice text, bool keep, QuickValue* out) {
  const int precis = SysVarGet(kSysPrecis);
  if (precis != precis_ && !ReadNumbers(text, precis)) return kQuickNotRun;
  if (constant_ready_) {
    // A constant depends on _PRECIS alone.
    out->text = false;
    out->num = constant_value_;
    return keep && FixedPush(constant_value_) != kOk ? kQuickNotRun : kOk;
  }
  if (has_arrays_ && !ArraysStand(text)) return kQuickNotRun;
  const int64_t scale = Pow10(precis);
  const uint16_t mark = StackMark();
  struct Value {
    FixedNum num;
    const char* text;
    uint16_t len;
    StrSlice Str() const { return StrSlice(text, len); }
    void Set(StrSlice s) {
      text = s.text;
      len = s.len;
    }
  };
  Value vals[kQuickDepth];
  uint16_t sp = 0;
  for (const Step& s : steps_) {
    switch (s.code) {
      case kNum:
        vals[sp++].num = nums_[s.arg].value;
        break;
      case kIntVar:
      case kNumVar: {
        Var& v = vars_[s.arg];
        vals[sp++].num = VarNumberBound(StrSlice(text.text + v.start, v.len), v.kind, &v.binding, scale);
        break;
      }
      case kTextVar: {
        Var& v = vars_[s.arg];
        vals[sp++].Set(VarTextBound(StrSlice(text.text + v.start, v.len), &v.binding));
        break;
      }
      case kLit: {
        const std::string& lit = lits_[s.arg];
        vals[sp++].Set(StrSlice(lit.data(), static_cast<uint16_t>(lit.size())));
        break;
      }
      case kNumOp: {
        sp--;
        FixedNum r = 0;
        const ErrCode rc = ApplyNumbers(s.op, vals[sp - 1].num, vals[sp].num, precis, &r);
        assert(rc == kOk);
        (void)rc;
        vals[sp - 1].num = r;
        break;
      }
      case kTextCmp: {
        sp--;
        bool holds = false;
        const ErrCode rc = CompareTexts(s.op, vals[sp - 1].Str(), vals[sp].Str(), &holds);
        assert(rc == kOk);
        (void)rc;
        vals[sp - 1].num = holds ? Wrap32(scale) : 0;
        break;
      }
      case kArrayRead: {
        Var& v = vars_[s.arg];
        sp = static_cast<uint16_t>(sp - s.op);
        FixedNum subs_values[4];
        for (uint16_t i = 0; i < s.op; i++) subs_values[i] = vals[sp + i].num;
        int16_t subs[4];
        TakeSubscripts(subs_values, s.op, scale, subs);
        ArrayNumberRef ref;
        if (ArrayNumberAt(StrSlice(text.text + v.start, v.len), subs, s.op, &v.binding, &ref) != kOk) {
          StackRelease(mark);
          return kQuickNotRun;
        }
        vals[sp++].num = ArrayNumberGet(ref, scale);
        break;
      }
      case kConcat: {
        sp--;
        // Texts already on the stack stay where they are while others are pushed.
        const StrSlice joined = StrConcat(vals[sp - 1].Str(), vals[sp].Str());
        if (!joined.ok()) {
          StackRelease(mark);
          return kQuickNotRun;
        }
        vals[sp - 1].Set(joined);
        break;
      }
    }
  }
  assert(sp == 1 + target_subs_);
  const Value& result = vals[target_subs_];
  out->text = text_result_;
  out->num = text_result_ ? 0 : result.num;
  const StrSlice name(text.text + target_.start, target_.len);
  if (target_.kind == kKindArray) {
    // The element must exist and hold numbers before anything is changed.
    FixedNum subs_values[4];
    for (uint16_t i = 0; i < target_subs_; i++) subs_values[i] = vals[i].num;
    int16_t subs[4];
    TakeSubscripts(subs_values, target_subs_, scale, subs);
    ArrayNumberRef ref;
    if (ArrayNumberAt(name, subs, target_subs_, &target_.binding, &ref) != kOk ||
        (keep && FixedPush(out->num) != kOk)) {
      StackRelease(mark);
      return kQuickNotRun;
    }
    ArrayNumberSet(ref, out->num, scale);
    return kOk;
  }
  if (constant_) {
    constant_value_ = out->num;
    constant_ready_ = true;
  }
  if (!text_result_) {
    if (keep && FixedPush(out->num) != kOk) return kQuickNotRun;
    if (!assigns()) return kOk;
    const ErrCode rc = VarAssignNumberBound(name, target_.kind, &target_.binding, out->num, scale);
    if (rc != kOk) StackRelease(mark);
    return rc;
  }
  if (!keep && !assigns()) return kOk;
  // The text as the one entry above the mark, copied before an assignment
  // can change the store it was read from; the assignment takes a copy.
  ErrCode rc = StackPushCopy(result.Str());
  if (rc == kOk && StackMark() != mark + 1) rc = StrErr(StackMoveDown(mark, StackTop()));
  if (rc == kOk && assigns()) rc = StackPushCopy(StackTop());
  if (rc != kOk) {
    StackRelease(mark);
    return kQuickNotRun;
  }
  if (!assigns()) return kOk;
  rc = VarAssignBound(name, target_.kind, &target_.binding);
  if (rc != kOk) StackRelease(mark);
  return rc;
}

}  // namespace gestor
