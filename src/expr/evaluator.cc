// The expression evaluator: preparation, tokenizer, operand loading,
// precedence climbing, assignment and the entry points.
#include "expr/evaluator.h"

#include <cassert>
#include <cstring>

#include "expr/field_access.h"
#include "expr/functions.h"
#include "expr/operators.h"
#include "expr/prepared.h"
#include "expr/quick_expr.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

constexpr char kOpChars[] = "*/!%\xF7+-(;,:)=><&@|";
constexpr char kOpSecond[] = "=><&@|";
// Operator texts by index (index 0 unused) and their precedences.
constexpr const char* kOpTexts[kOpCount + 1] = {
    "",  "*", "/",  "!",  "%",  "\xF7", "+", "-", "=",  ">",  "<",
    "==", ">=", "<=", "<>", "&", "|",   "@", "&&", "||", "@@"};
constexpr uint8_t kOpPrecs[kOpCount + 1] = {0, 4, 4, 4, 4, 4, 3, 3, 0, 2, 2,
                                            2, 2, 2, 2, 1, 5, 1, 1, 1, 1};

// Dialog shortcuts and what they become ("%s": the first argument).
constexpr char kAcceptNum[] = "_ACCEPT#(";
constexpr char kAcceptNumTemplate[] =
    "FN#VALN(FN$TRIM(FN$PARM(_$(.envvar;.dialog);%s);'FIT'))";
constexpr char kAcceptText[] = "_ACCEPT$(";
constexpr char kAcceptTextTemplate[] = "FN$TRIM(FN$PARM(_$(.envvar;.dialog);%s);'FIT')";

constexpr char kFailureBox[] = "Errode:%s (%s)";

struct CharClass {
  bool op[256] = {};
  bool second[256] = {};
  constexpr CharClass() {
    for (const char* p = kOpChars; *p != 0; p++) op[static_cast<uint8_t>(*p)] = true;
    for (const char* p = kOpSecond; *p != 0; p++) second[static_cast<uint8_t>(*p)] = true;
  }
};
constexpr CharClass kClass;

inline bool IsOpChar(char c) { return kClass.op[static_cast<uint8_t>(c)]; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsQuote(char c) { return c == '\'' || c == '"'; }

// Position after the quoted section starting at `q`; len when never closed
// (an open quote hides everything after it).
uint16_t SkipQuote(const char* text, uint16_t len, uint16_t q) {
  const void* close = std::memchr(text + q + 1, text[q], len - q - 1u);
  if (close == nullptr) return len;
  return static_cast<uint16_t>(static_cast<const char*>(close) - text + 1);
}

// First operator character at or after `from` outside quotes, or len.
uint16_t FindOpChar(const char* text, uint16_t len, uint16_t from) {
  uint16_t i = from;
  while (i < len) {
    char c = text[i];
    if (IsQuote(c)) {
      i = SkipQuote(text, len, i);
    } else if (IsOpChar(c)) {
      return i;
    } else {
      i++;
    }
  }
  return len;
}

// The ")" matching the "(" at `open`, or kNotFound.
uint16_t MatchParen(const char* text, uint16_t len, uint16_t open) {
  int depth = 0;
  uint16_t i = open;
  while (i < len) {
    char c = text[i];
    if (IsQuote(c)) {
      i = SkipQuote(text, len, i);
      continue;
    }
    if (c == '(') depth++;
    if (c == ')' && --depth == 0) return i;
    i++;
  }
  return kNotFound;
}

// Notes an error for the report: the pending error and an incident line.
// A failing operand that is also the whole failing expression (a nested
// group, say) is not repeated.
ErrCode Record(ErrCode code, StrSlice text) {
  if (IsError(code)) {
    ErrNote(1, kModExpExec, code, 0);
    const StrSlice incidents = IncidentText();
    const uint16_t at = static_cast<uint16_t>(incidents.len - text.len);
    const bool repeated = text.ok() && incidents.len >= text.len &&
                          StrEq(StrSlice(incidents.text + at, text.len), text) &&
                          (at == 0 || incidents.text[at - 1] == '\n');
    if (!repeated) IgnoreResult(IncidentAdd(code, text, 1));
  }
  return code;
}

// Blank rules and blank removal; pushes the text without blanks.
StrSlice PrepareBlanks(StrSlice text) {
  // Parentheses outside quotes must pair up, and nest no deeper than
  // kExprNestMax.
  int balance = 0, deepest = 0;
  for (uint16_t i = 0; i < text.len;) {
    char c = text.text[i];
    if (IsQuote(c)) {
      i = SkipQuote(text.text, text.len, i);
      continue;
    }
    if (c == '(' && ++balance > deepest) deepest = balance;
    if (c == ')') balance--;
    i++;
  }
  if (balance != 0) return StrSlice::Err(kErrLoop);
  if (deepest > kExprNestMax) return StrSlice::Err(kErrOutOfMemory);

  ErrCode rc = StackPush(text.len);
  if (rc != kOk) return StrSlice::Err(rc);
  char* out = StackTopData();
  uint16_t n = 0;
  for (uint16_t i = 0; i < text.len;) {
    char c = text.text[i];
    if (IsQuote(c)) {
      uint16_t end = SkipQuote(text.text, text.len, i);
      std::memcpy(out + n, text.text + i, end - i);
      n = static_cast<uint16_t>(n + end - i);
      i = end;
      continue;
    }
    if (!IsBlank(c)) {
      out[n++] = c;
      i++;
      continue;
    }
    uint16_t end = i;
    while (end < text.len && IsBlank(text.text[end])) end++;
    // A run of blanks must touch an operator character; a text of nothing
    // but blanks is simply empty.
    bool before = i > 0 && IsOpChar(text.text[i - 1]);
    bool after = end < text.len && IsOpChar(text.text[end]);
    bool all = i == 0 && end == text.len;
    if (!before && !after && !all) return StrSlice::Err(kErrSyntax);
    i = end;
  }
  return StrSlice(out, n);
}

// Replaces every "NAME(args)" of one shortcut by its template.
StrSlice RewriteShortcut(StrSlice text, StrSlice name, const char* tmpl) {
  const uint16_t mark = StackMark();  // each rewritten text replaces the last
  StrSlice out = text;
  for (;;) {
    uint16_t at = StrFindText(out, name, false);
    if (at == kNotFound) return out;
    uint16_t open = static_cast<uint16_t>(at + name.len - 1);
    uint16_t close = MatchParen(out.text, out.len, open);
    if (close == kNotFound) return StrSlice::Err(kErrLoop);
    StrSlice args(out.text + open + 1, static_cast<uint16_t>(close - open - 1));
    ParseState st = ExprStateOver(args);
    StrSlice first = ExprSkip(&st);
    StrSlice call = StrFormat(static_cast<uint16_t>(std::strlen(tmpl) + first.len), tmpl,
                              StrCString(first));
    StrSlice head(out.text, at);
    StrSlice tail(out.text + close + 1, static_cast<uint16_t>(out.len - close - 1));
    out = StrConcat(StrConcat(head, call), tail);
    if (!out.ok()) return out;
    out = StackMoveDown(mark, out);
  }
}

// What the climb knows about a value on the stack.
struct Val {
  uint16_t kind = 0;      // operand kind, or 0 / 1 for a computed number / text
  bool text = false;
  bool target = false;    // an assignment target, not evaluated (placeholder)
  uint16_t tok_start = 0;
  uint16_t tok_len = 0;
  uint16_t arg_len = 0;
  uint16_t func = 0;
  char field_type = 0;
  TokenMemo* memo = nullptr;  // the operand in a prepared form
  StrSlice value;         // the entry itself; entries below the top never move
};

ErrCode EvalRaw(StrSlice text, bool* is_text);
ErrCode EvalForm(ExprProgram* form, StrSlice text, bool* is_text);
ErrCode Subscripts(ParseState st, int16_t* subs, uint16_t* n);
void Climb(ParseState* st, uint16_t min, Val* left);
void Signed(ParseState* st, uint16_t outer, Val* zero);

// Offset just past the operand's own text (after ")" for calls).
uint16_t OperandEnd(const ParseState& st) {
  if (st.kind >= kOpdArray) return static_cast<uint16_t>(st.ArgStart() + st.arg_len + 1);
  return static_cast<uint16_t>(st.tok_start + st.tok_len);
}

// A numeric literal or dot word; `m` keeps the value read at a precision.
ErrCode PushNumber(StrSlice tok, TokenMemo* m) {
  const uint16_t dot = m != nullptr ? m->dot : DotWord(tok);
  const int precis = SysVarGet(kSysPrecis);
  if (dot == 0 && m != nullptr && m->precis == precis) {
    return m->number_rc == kOk ? FixedPush(m->number) : m->number_rc;
  }
  FixedNum value;
  const ErrCode rc = NumberOperand(tok, dot, precis, &value);
  if (dot == 0 && m != nullptr) {
    m->precis = precis;
    m->number = value;
    m->number_rc = rc;
  }
  return rc == kOk ? FixedPush(value) : rc;
}

// A quoted literal; `m` keeps it without its quotes.
ErrCode PushLiteral(StrSlice tok, TokenMemo* m) {
  if (m != nullptr && m->literal_ready) {
    return StackPushCopy(StrSlice(m->literal.data(), static_cast<uint16_t>(m->literal.size())));
  }
  StrSlice s = StrToken(tok);
  if (m != nullptr && s.ok()) {
    m->literal.assign(s.text, s.len);
    m->literal_ready = true;
  }
  return StrErr(s);
}

// A parenthesised group: its own prepared form when the operand has one.
ErrCode PushGroup(const ParseState& st, bool* text) {
  TokenMemo* m = st.memo;
  if (m == nullptr) return EvalRaw(st.Args(), text);
  ExprProgramRef form = m->group;
  if (!form) {
    form = ExprProgram::Compile(st.Args());
    if (form->Lasting()) m->group = form;
  }
  return EvalForm(form.get(), st.Args(), text);
}

// The binding of an array operand: only a name the store files as an array.
VarBinding* ArrayBinding(TokenMemo* m) {
  return m != nullptr && m->var_kind == kKindArray ? &m->var : nullptr;
}

ErrCode PushVar(StrSlice tok, TokenMemo* m) {
  return m != nullptr ? VarReadBound(tok, m->var_kind, &m->var) : VarRead(tok);
}

// Pushes the value of the operand just cut and sets v->text; 0 or a code.
ErrCode PushOperand(ParseState* st, Val* v) {
  StrSlice tok = st->Token();
  switch (st->kind) {
    case kOpdGroup: {
      bool text = false;
      ErrCode rc = PushGroup(*st, &text);
      v->text = text;
      return rc == kErrNullExpr ? kOk : rc;
    }
    case kOpdArray: {
      int16_t subs[4];
      uint16_t n;
      ErrCode rc = Subscripts(ExprArgsState(*st), subs, &n);
      StrSlice name(tok.text, static_cast<uint16_t>(tok.len + 1));  // with its "("
      if (rc == kOk) rc = ArrayRead(name, subs, n, ArrayBinding(st->memo), &v->text);
      return rc;
    }
    case kOpdNumField:
    case kOpdTextField: {
      StackFrame frame;
      StrSlice content = FieldRefGet(tok);
      if (!content.ok()) return StrErr(content);
      ErrCode rc;
      if (v->field_type != 0 && std::strchr(kNumberFieldTypes, v->field_type) != nullptr) {
        rc = FixedPush(TextToFixed(content, Precis()));
      } else {
        rc = StackPushCopy(content);
        v->text = true;
      }
      if (rc == kOk) frame.Return(StackTop());
      return rc;
    }
    case kOpdIntVar:
    case kOpdNumVar:
      return PushVar(tok, st->memo);
    case kOpdTextVar:
      v->text = true;
      return PushVar(tok, st->memo);
    case kOpdLiteral:
      v->text = true;
      return PushLiteral(tok, st->memo);
    case kOpdNumber:
      return PushNumber(tok, st->memo);
    default:
      if (st->kind > kOpdCall && st->kind < kOpdGroup) {
        v->text = (st->kind & 1) != 0;
        return FuncCallRun(*st);
      }
      return kErrSyntax;
  }
}

// Cuts the next operand and pushes its value (a placeholder for an
// assignment target). On success exactly one entry is left; the status is
// 0, 123 for an empty operand, or a condition from 122 to 127.
Val OperandLoad(ParseState* st) {
  ExprToken(st);
  Val v;
  v.kind = st->kind;
  v.tok_start = st->tok_start;
  v.tok_len = st->tok_len;
  v.arg_len = st->arg_len;
  v.func = st->func;
  v.field_type = st->field_type;
  v.memo = st->memo;
  v.text = (st->kind & 1) != 0 && st->kind < kOpdArray;
  ErrCode rc = st->status;
  if (!IsError(rc)) {
    if (st->op == kOpAssign) {
      // Targets are not evaluated.
      v.target = true;
      if (rc == kErrAtypical) rc = kErrTypes;
      if (!IsError(rc)) rc = CodeOr(StackPush(0), rc);
    } else if (st->tok_len == 0 && st->kind == kOpdNumber) {
      rc = FixedPush(0);
      if (rc == kOk) rc = kErrNullExpr;
    } else {
      ErrCode pushed = PushOperand(st, &v);
      rc = pushed == kOk ? kOk : pushed;
    }
  }
  st->status = rc;
  if (!IsError(rc)) v.value = StackTop();
  if (IsError(rc)) {
    IgnoreResult(Record(rc, StrSlice(st->text + st->tok_start,
                        static_cast<uint16_t>(OperandEnd(*st) - st->tok_start))));
  }
  return v;
}

ErrCode ApplyTexts(uint16_t op, StrSlice l, StrSlice r, bool* result_text) {
  if (op == kOpAdd) {
    *result_text = true;
    return StrErr(StrConcat(l, r));
  }
  bool holds = false;
  const ErrCode rc = CompareTexts(op, l, r, &holds);
  if (rc != kOk) return rc;
  *result_text = false;
  return FixedPush(holds ? Wrap32(PrecisScale()) : 0);
}

// Applies `op` to the two newest entries (left below right) and leaves the
// result in their place.
ErrCode Apply(uint16_t op, Val* left, const Val& right) {
  const uint16_t left_mark = static_cast<uint16_t>(StackMark() - 2);
  const StrSlice l = left->value;
  const StrSlice r = right.value;
  const int texts = (left->text ? 1 : 0) + (right.text ? 1 : 0);
  ErrCode rc;
  bool result_text = false;
  if (texts == 2) {
    rc = ApplyTexts(op, l, r, &result_text);
  } else if (texts == 1 && left->kind != kOpdNumField) {
    rc = kErrTypes;
  } else {
    // A text beside a numeric data field is read as a number.
    int64_t a = left->text ? TextToFixed(l, Precis()) : FixedOf(l);
    int64_t c = right.text ? TextToFixed(r, Precis()) : FixedOf(r);
    FixedNum v;
    rc = ApplyNumbers(op, a, c, SysVarGet(kSysPrecis), &v);
    if (rc == kOk) rc = FixedPush(v);
  }
  if (rc != kOk) return rc;
  *left = Val();
  left->kind = result_text ? kOpdLiteral : kOpdNumber;
  left->text = result_text;
  left->value = StackMoveDown(left_mark, StackTop());
  return StrErr(left->value);
}

// Assignment: `target` is the placeholder entry (newest); the right side is
// read from `st`. Leaves the assigned value in the placeholder's place.
void Assign(ParseState* st, Val* target) {
  const uint16_t target_mark = static_cast<uint16_t>(StackMark() - 1);
  if (!target->target) {
    st->status = kErrSyntax;
    return;
  }
  Val right = OperandLoad(st);
  if (IsError(st->status)) return;
  if (st->status == kErrNullExpr && st->op == kOpNone) {
    st->status = kErrSyntax;
    return;
  }
  if (st->op == kOpAssign) {
    Assign(st, &right);  // "=" groups from the right
  } else {
    Climb(st, 1, &right);
  }
  if (IsError(st->status)) return;
  if (st->status == kErrNullExpr) st->status = kOk;

  const StrSlice value = StackTop();
  const StrSlice name(st->text + target->tok_start, target->tok_len);
  ErrCode rc = kOk;
  const bool accum = target->kind == kOpdCall + kKindNum && StrEq(name, StrSlice("_#"));
  if (target->kind == kOpdArray || accum) {
    int16_t subs[4];
    uint16_t n;
    ParseState at = *st;
    at.tok_start = target->tok_start;
    at.tok_len = target->tok_len;
    at.arg_len = target->arg_len;
    at.memo = target->memo;
    rc = Subscripts(ExprArgsState(at), subs, &n);
    if (rc == kOk && accum) rc = AccumEnsure();
    if (rc == kOk) rc = StackPushCopy(value);
    StrSlice array(name.text, static_cast<uint16_t>(name.len + 1));  // with its "("
    if (rc == kOk) {
      rc = accum ? ArrayAssign(StrSlice("_#("), subs, n, right.text)
                 : ArrayAssign(array, subs, n, right.text, ArrayBinding(target->memo));
    }
  } else if (target->kind == kOpdNumField || target->kind == kOpdTextField) {
    StackFrame frame;
    StrSlice text = right.text ? value : FixedToText(FixedOf(value), SysVarGet(kSysPrecis));
    rc = text.ok() ? FieldRefSet(name, text) : StrErr(text);
  } else if (target->kind == kOpdIntVar || target->kind == kOpdNumVar ||
             target->kind == kOpdTextVar) {
    if ((target->kind == kOpdTextVar) != right.text) {
      rc = kErrTypes;
    } else {
      rc = StackPushCopy(value);
      if (rc == kOk) {
        rc = target->memo != nullptr
                 ? VarAssignBound(name, target->memo->var_kind, &target->memo->var)
                 : VarAssign(name);
      }
    }
  } else {
    rc = kErrSyntax;
  }
  if (rc != kOk) {
    st->status = rc;
    IgnoreResult(Record(rc, StrSlice(st->text + target->tok_start,
                        static_cast<uint16_t>(st->next - target->tok_start))));
    return;
  }
  // The assigned value, as evaluated, is the value of the assignment.
  *target = right;
  target->target = false;
  target->value = StackMoveDown(target_mark, value);
}

// `zero` is an empty operand (0) followed by an operator: a sign. The
// operator applies to the next operand alone, together with what binds
// tighter than both the sign and the operator before it (`outer`), so that
// 2*-3+4 is (2*(0-3))+4.
void Signed(ParseState* st, uint16_t outer, Val* zero) {
  const uint16_t op = st->op;
  const uint16_t bind = st->prec > outer ? st->prec : outer;
  Val operand = OperandLoad(st);
  if (IsError(st->status)) return;
  if ((st->status == kErrNullExpr && st->op == kOpNone) || st->op == kOpAssign) {
    st->status = kErrSyntax;
    return;
  }
  if (st->status == kErrNullExpr) Signed(st, bind, &operand);
  while (!IsError(st->status) && st->op != kOpNone && st->prec > bind) {
    Climb(st, st->prec, &operand);
  }
  if (IsError(st->status)) return;
  if (st->status == kErrNullExpr) st->status = kOk;
  ErrCode rc = Apply(op, zero, operand);
  if (rc != kOk) st->status = rc;
}

void Climb(ParseState* st, uint16_t min, Val* left) {
  while (!IsError(st->status) && st->op != kOpNone) {
    const uint16_t op = st->op;
    const uint16_t prec = st->prec;
    if (prec < min) return;
    if (op == kOpAssign) {
      Assign(st, left);
      continue;
    }
    // On an error the entries are left for ExprNext to release.
    Val right = OperandLoad(st);
    if (IsError(st->status)) return;
    if ((st->status == kErrNullExpr && (left->text || st->op == kOpNone)) ||
        st->op == kOpAssign) {
      // No right operand, or a target inside a larger expression.
      st->status = kErrSyntax;
      return;
    }
    if (st->status == kErrNullExpr) Signed(st, prec, &right);
    while (!IsError(st->status) && st->op != kOpNone && st->prec > prec) {
      Climb(st, st->prec, &right);
    }
    if (IsError(st->status)) return;
    if (st->status == kErrNullExpr) st->status = kOk;
    ErrCode rc = Apply(op, left, right);
    if (rc != kOk) st->status = rc;
  }
}

// A plain program's failed assignment, reported as the evaluator reports
// its own: the target and what followed it, then the whole expression.
ErrCode QuickFailed(const QuickExpr& q, StrSlice prep, ErrCode rc) {
  IgnoreResult(Record(rc, StrSlice(prep.text + q.target_start(),
                      static_cast<uint16_t>(q.cut() - q.target_start()))));
  return rc;
}

ErrCode NextByTokens(ParseState* st, bool* is_text);

// The next expression, by the program of a plain expression when the state
// walks a prepared form, else token by token.
ErrCode NextExpression(ParseState* st, bool* is_text) {
  QuickExpr* q = st->win != nullptr ? st->win->Quick(st->next) : nullptr;
  if (q == nullptr) return NextByTokens(st, is_text);
  QuickValue value;
  const ErrCode rc = q->Run(StrSlice(st->text, st->len), true, &value);
  if (rc == kQuickNotRun) return NextByTokens(st, is_text);
  st->op = kOpNone;
  st->status = rc;
  if (rc != kOk) {
    st->next = st->len;
    return QuickFailed(*q, StrSlice(st->text, st->len), rc);
  }
  if (is_text != nullptr) *is_text = value.text;
  st->sep = q->sep();
  st->next = q->next();
  return kOk;
}

// The program of a form that is one plain expression, or null.
QuickExpr* WholeQuick(ExprProgram* form) { return form != nullptr ? form->Plain() : nullptr; }

// Runs the program of a whole form: kQuickNotRun, 0 or the assignment's
// error, reported as EvalPrepared reports an error.
ErrCode RunWhole(ExprProgram* form, QuickExpr* q, bool keep, QuickValue* value) {
  const StrSlice prep = form->Prepared();
  const ErrCode rc = q->Run(prep, keep, value);
  if (rc == kQuickNotRun || rc == kOk) return rc;
  return Record(QuickFailed(*q, prep, rc), prep);
}

// Evaluates the expressions of `st`, a state over a prepared text, in the
// caller's frame; gives the raw status (123 for an empty result) and leaves
// the value unless the status is 128 or more.
ErrCode EvalPrepared(ParseState* st, StackFrame* frame, bool* is_text) {
  const StrSlice prep(st->text, st->len);
  const uint16_t base = StackMark();
  ErrCode status = kErrNullExpr;
  uint16_t expr_start = 0;
  for (;;) {
    expr_start = st->next;
    status = NextExpression(st, is_text);
    if (IsError(status)) break;
    StackMoveDown(base, StackTop());
    if (st->sep == 0 || st->AtEnd() || status == kErrCancelled) break;
  }
  if (IsError(status)) {
    IgnoreResult(Record(status, StrSlice(prep.text + expr_start, static_cast<uint16_t>(prep.len - expr_start))));
    return status;
  }
  StrSlice value = StackTop();
  if (*is_text && status == kErrAtypical) value = StrSlice();
  frame->Return(value);
  return status;
}

// Prepares the text and evaluates it, as the text alone says.
ErrCode EvalText(StrSlice text, bool* is_text) {
  StackFrame frame;
  *is_text = false;
  StrSlice prep = ExprPrepare(text);
  if (!prep.ok()) return Record(StrErr(prep), text);
  ParseState st = ExprStateOver(prep);
  return EvalPrepared(&st, &frame, is_text);
}

// Evaluates the prepared form of `text`.
ErrCode EvalForm(ExprProgram* form, StrSlice text, bool* is_text) {
  StackFrame frame;
  *is_text = false;
  if (form->prep_error() != kOk) return Record(form->prep_error(), text);
  ParseState st = ExprStateOver(form->Prepared());
  st.win = form->Whole();
  return EvalPrepared(&st, &frame, is_text);
}

// The form when there is one, else the text.
ErrCode EvalSource(ExprProgram* form, StrSlice text, bool* is_text) {
  return form != nullptr ? EvalForm(form, text, is_text) : EvalText(text, is_text);
}

ErrCode EvalRaw(StrSlice text, bool* is_text) {
  const ExprProgramRef form = ExprPrepared(text);
  return EvalSource(form.get(), text, is_text);
}

}  // namespace

uint16_t ExprOpPrec(uint16_t op) { return op <= kOpCount ? kOpPrecs[op] : 0; }

StrSlice ExprPrepare(StrSlice text) {
  if (!text.ok()) return text;
  StackFrame frame;
  StrSlice out = PrepareBlanks(text);
  if (out.ok()) out = RewriteShortcut(out, StrSlice(kAcceptNum), kAcceptNumTemplate);
  if (out.ok()) out = RewriteShortcut(out, StrSlice(kAcceptText), kAcceptTextTemplate);
  if (!out.ok()) return out;
  return frame.Return(out);
}

ParseState ExprStateOver(StrSlice text) {
  ParseState st;
  st.text = text.text;
  st.len = text.len;
  return st;
}

namespace {

// The kind, type and status of a data-field operand: asked each time, since
// the dictionary and the current file decide them.
void FieldClassify(ParseState* st) {
  char type = 0;
  st->status = FieldRefType(st->Token(), &type);
  st->field_type = type;
  st->kind = type != 0 && std::strchr(kTextFieldTypes, type) != nullptr ? kOpdTextField
                                                                         : kOpdNumField;
}

// Cuts the operand at st->next from the text.
void TokenScan(ParseState* st) {
  const uint16_t start = st->next;
  st->op = kOpNone;
  st->prec = 0;
  st->kind = kOpdNumber;
  st->tok_start = start;
  st->arg_len = 0;
  st->func = 0;
  st->status = kOk;
  st->sep = 0;
  st->field_type = 0;
  uint16_t p = start < st->len ? FindOpChar(st->text, st->len, start) : st->len;
  st->tok_len = static_cast<uint16_t>(p - start);
  const StrSlice tok = st->Token();

  if (p < st->len && st->text[p] == '(') {
    const uint16_t close = MatchParen(st->text, st->len, p);
    if (close == kNotFound) {
      st->status = kErrLoop;
      st->next = st->len;
      return;
    }
    st->arg_len = static_cast<uint16_t>(close - p - 1);
    if (tok.len == 0) {
      st->kind = kOpdGroup;
    } else if ((st->func = FuncFind(tok)) != 0) {
      st->kind = static_cast<uint16_t>(kOpdCall + VarKindOf(tok));
    } else {
      st->kind = kOpdArray;
    }
    p = FindOpChar(st->text, st->len, static_cast<uint16_t>(close + 1));
    // Nothing may stand between the ")" and the operator.
    if (p != close + 1) st->status = kErrSyntax;
  } else if (tok.len > 0) {
    if (StrFindAny(tok, 0, StrSlice("'\""), true) != kNotFound) {
      st->kind = kOpdLiteral;
    } else if (StrFindChar(tok, 0, '$', true) != kNotFound) {
      st->kind = kOpdTextVar;
    } else if (StrFindChar(tok, 0, '#', true) != kNotFound) {
      st->kind = kOpdNumVar;
    } else if (StrFindChar(tok, 0, '{', true) != kNotFound) {
      FieldClassify(st);
    } else {
      st->kind = tok[0] >= 'A' && tok[0] <= 127 ? kOpdIntVar : kOpdNumber;
    }
  }

  if (p >= st->len) {
    st->next = st->len;
    return;
  }
  const char c = st->text[p];
  if (c == ';' || c == ',') {
    st->sep = c;
    st->next = static_cast<uint16_t>(p + 1);
    return;
  }
  uint16_t n = p + 1 < st->len && kClass.second[static_cast<uint8_t>(st->text[p + 1])] ? 2 : 1;
  st->next = static_cast<uint16_t>(p + n);
  for (uint16_t i = 1; i <= kOpCount; i++) {
    if (std::strlen(kOpTexts[i]) == n && std::memcmp(kOpTexts[i], st->text + p, n) == 0) {
      st->op = i;
      st->prec = kOpPrecs[i];
      return;
    }
  }
  // An operator that is not listed ends the expression.
}

// Cuts the operand at st->next into the memo `m` with what it resolves to.
void Memorise(const ParseState& st, TokenMemo* m) {
  ParseState scan = st;
  scan.win = nullptr;
  TokenScan(&scan);
  m->op = scan.op;
  m->kind = scan.kind;
  m->tok_start = scan.tok_start;
  m->tok_len = scan.tok_len;
  m->next = scan.next;
  m->arg_len = scan.arg_len;
  m->prec = scan.prec;
  m->func = scan.func;
  m->status = scan.status;
  m->sep = scan.sep;
  m->field_type = scan.field_type;
  const StrSlice tok = scan.Token();
  const uint16_t after = static_cast<uint16_t>(scan.tok_start + scan.tok_len);
  m->named_call = tok.len > 0 && after < scan.len && scan.text[after] == '(';
  // Read after the lookup: the first lookup may store the function list.
  m->env_gen = DynGeneration(kDynEnv);
  m->field = scan.kind == kOpdNumField || scan.kind == kOpdTextField;
  // The variable the operand names; an array's name ends in its "(".
  m->var_kind = VarKindOf(scan.kind == kOpdArray ? StrSlice(tok.text, static_cast<uint16_t>(tok.len + 1)) : tok);
  m->var = VarBinding();
  m->dot = scan.kind == kOpdNumber ? DotWord(tok) : 0;
}

// The operand at st->next from the window's memo, cut now if it was not.
void TokenFetch(ParseState* st) {
  ExprWindow* w = st->win;
  TokenMemo* m = w->Find(st->next);
  if (m == nullptr) {
    m = w->Add(st->next);
    Memorise(*st, m);
  } else if (m->named_call && m->env_gen != DynGeneration(kDynEnv)) {
    // The function list may have changed: a call may now be an array.
    Memorise(*st, m);
  }
  st->op = m->op;
  st->kind = m->kind;
  st->tok_start = m->tok_start;
  st->tok_len = m->tok_len;
  st->next = m->next;
  st->arg_len = m->arg_len;
  st->prec = m->prec;
  st->func = m->func;
  st->status = m->status;
  st->sep = m->sep;
  st->field_type = m->field_type;
  st->memo = m;
  if (m->field) FieldClassify(st);
}

}  // namespace

void ExprToken(ParseState* st) {
  if (st->win != nullptr) {
    TokenFetch(st);
  } else {
    st->memo = nullptr;
    TokenScan(st);
  }
}

ParseState ExprArgsState(const ParseState& st) {
  ParseState args = ExprStateOver(st.Args());
  if (TokenMemo* m = st.memo) {
    if (m->args == nullptr) {
      m->args = st.win->prog->Window(static_cast<uint16_t>(st.win->start + st.ArgStart()),
                                     st.arg_len);
    }
    args.win = m->args;
  }
  return args;
}

ErrCode ExprNext(ParseState* st, bool* is_text) { return NextExpression(st, is_text); }

namespace {

ErrCode NextByTokens(ParseState* st, bool* is_text) {
  const uint16_t mark = StackMark();
  Val v = OperandLoad(st);
  if (!IsError(st->status)) Climb(st, 0, &v);
  if (!IsError(st->status) && v.target) st->status = kErrSyntax;
  if (IsError(st->status)) {
    StackRelease(mark);
    st->next = st->len;
    return st->status;
  }
  assert(StackMark() == mark + 1);
  // Only a separator lets a further expression follow.
  if (st->sep == 0) st->next = st->len;
  if (is_text != nullptr) *is_text = v.text;
  return st->status;
}

ErrCode Subscripts(ParseState st, int16_t* subs, uint16_t* n) {
  *n = 0;
  while (!st.AtEnd()) {
    if (*n == 4) return kErrDimStruct;
    bool text = false;
    ErrCode rc = ExprNext(&st, &text);
    if (IsError(rc)) return rc;
    const StrSlice value = StackTop();
    StackRelease(static_cast<uint16_t>(StackMark() - 1));
    // A text subscript has no meaning.
    if (text) return kErrTypes;
    subs[(*n)++] = static_cast<int16_t>(FixedDiv(FixedOf(value), PrecisScale()));
  }
  return kOk;
}

}  // namespace

ErrCode ExprSubscripts(StrSlice args, int16_t* subs, uint16_t* n) {
  return Subscripts(ExprStateOver(args), subs, n);
}

StrSlice ExprSkip(ParseState* st) {
  const uint16_t start = st->next;
  uint16_t i = start;
  while (i < st->len) {
    char c = st->text[i];
    if (IsQuote(c)) {
      i = SkipQuote(st->text, st->len, i);
    } else if (c == '(') {
      uint16_t close = MatchParen(st->text, st->len, i);
      i = close == kNotFound ? st->len : static_cast<uint16_t>(close + 1);
    } else if (c == ';' || c == ',') {
      break;
    } else {
      i++;
    }
  }
  st->next = i < st->len ? static_cast<uint16_t>(i + 1) : st->len;
  st->sep = i < st->len ? st->text[i] : 0;
  return StrSlice(st->text + start, static_cast<uint16_t>(i - start));
}

EvalResult ExprEval(StrSlice text) {
  const ExprProgramRef form = ExprPrepared(text);
  return ExprEvalForm(form.get(), text);
}

EvalResult ExprEvalForm(ExprProgram* form, StrSlice text) {
  if (QuickExpr* q = WholeQuick(form)) {
    QuickValue value;
    const ErrCode rc = RunWhole(form, q, true, &value);
    if (rc != kQuickNotRun) {
      return EvalResult{rc, value.text ? ValueKind::kText : ValueKind::kNumber};
    }
  }
  bool is_text = false;
  const ErrCode rc = EvalSource(form, text, &is_text);
  return EvalResult{rc == kErrNullExpr ? kOk : rc, is_text ? ValueKind::kText : ValueKind::kNumber};
}

ErrCode ExprNumberForm(ExprProgram* form, StrSlice text, FixedNum* value) {
  if (QuickExpr* q = WholeQuick(form); q != nullptr && !q->text_result()) {
    // A number needs no entry; texts joined on the way to it go.
    const uint16_t mark = StackMark();
    QuickValue v;
    const ErrCode rc = RunWhole(form, q, false, &v);
    if (StackMark() != mark) StackRelease(mark);
    if (rc == kOk) *value = v.num;
    if (rc != kQuickNotRun) return rc;
  }
  StackFrame frame;
  const EvalResult r = ExprEvalForm(form, text);
  if (!IsError(r.code)) *value = r.IsText() ? TextToFixed(StackTop(), Precis()) : FixedOf(StackTop());
  return r.code;
}

ErrCode ExprTruth(StrSlice text) {
  const ExprProgramRef form = ExprPrepared(text);
  return ExprTruthForm(form.get(), text);
}

ErrCode ExprTruthForm(ExprProgram* form, StrSlice text) {
  StackFrame frame;
  if (QuickExpr* q = WholeQuick(form)) {
    QuickValue value;
    const ErrCode rc = RunWhole(form, q, false, &value);
    if (rc != kQuickNotRun) return rc != kOk ? rc : ErrCode{!value.text && value.num != 0};
  }
  bool is_text = false;
  ErrCode rc = EvalSource(form, text, &is_text);
  if (rc == kErrNullExpr) return 1;
  if (rc >= kErrCancelled) return rc;
  if (is_text) return 0;
  return FixedOf(StackTop()) != 0 ? 1 : 0;
}

int16_t ExprInt(StrSlice text) {
  StackFrame frame;
  bool is_text = false;
  ErrCode rc = EvalRaw(text, &is_text);
  if (IsError(rc) || is_text) {
    StrSlice msg = StrFormat(static_cast<uint16_t>(text.len + sizeof kFailureBox), kFailureBox,
                             "0", StrCString(text));
    if (msg.ok()) MsgBox(msg, StrSlice(), kMsgWarn);
    return 0;
  }
  return static_cast<int16_t>(FixedDiv(FixedOf(StackTop()), PrecisScale()));
}

StrSlice ExprText(StrSlice text) {
  StackFrame frame;
  bool is_text = false;
  ErrCode rc = EvalRaw(text, &is_text);
  if (IsError(rc)) return StrSlice::Err(rc);
  StrSlice value = StackTop();
  if (!is_text) value = FixedToText(FixedOf(value), SysVarGet(kSysPrecis));
  return frame.Return(value);
}

ErrCode ExprRun(StrSlice text) {
  const ExprProgramRef form = ExprPrepared(text);
  return ExprRunForm(form.get(), text);
}

ErrCode ExprRunForm(ExprProgram* form, StrSlice text) {
  StackFrame frame;
  if (QuickExpr* q = WholeQuick(form)) {
    QuickValue value;
    const ErrCode rc = RunWhole(form, q, false, &value);
    if (rc != kQuickNotRun) return rc;
  }
  bool is_text = false;
  ErrCode rc = EvalSource(form, text, &is_text);
  return IsError(rc) ? rc : kOk;
}

ErrCode ExprIsText(StrSlice text) {
  StackFrame frame;
  StrSlice prep = ExprPrepare(text);
  if (!prep.ok()) return StrErr(prep);
  ParseState st = ExprStateOver(prep);
  ExprToken(&st);
  if (IsError(st.status)) return st.status;
  const bool text_kind = (st.kind & 1) != 0 && st.kind != kOpdGroup;
  return text_kind && (st.op == kOpNone || st.op == kOpAdd || st.op == kOpAssign) ? 1 : 0;
}

StrSlice ExprTextOrLiteral(StrSlice text) {
  return ExprIsText(text) == 1 ? ExprText(text) : text;
}

}  // namespace gestor
