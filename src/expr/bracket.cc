// Bracket expansion.
#include "expr/bracket.h"

#include "expr/evaluator.h"
#include "runtime/env_slots.h"
#include "runtime/dyn_strings.h"
#include "runtime/text_utils.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {


// A parameter of the lookup text, then a command-line option (as written,
// then in the other letter case); an error slice when neither has it.
StrSlice LookupName(StrSlice name, StrSlice lookup) {
  if (KeyFind(lookup, name, false).pos != kNotFound) {
    // Quotes belong to text parameters, not to "%" ones.
    const bool raw = StrFindChar(name, 0, '%', true) != kNotFound;
    return KeyValue(lookup, name, raw ? kKeyRaw : kKeyUnquote);
  }
  StrSlice cmdline = DynGet(kDynEnv, kEnvCmdLine);
  StrSlice v = KeyValue(cmdline, name, kKeyToken);
  if (v.ok() && v.len == 0) {
    v = KeyValue(cmdline, StrCase(name, name[0] <= 96 ? 0 : 1), kKeyToken);
  }
  if (!v.ok() || v.len == 0) return StrSlice::Err(kErrNothing);
  return v;
}

// The value of one bracket's inner text.
StrSlice BracketValue(StrSlice inner, uint16_t options, StrSlice lookup) {
  if ((options & kBracketLookup) != 0 && inner.len > 0) {
    StrSlice v = LookupName(inner, lookup);
    if (v.ok()) return v;
  }
  if (inner.len > 0 && inner[inner.len - 1] == '%') return StrSlice();
  StrSlice v = ExprText(inner);
  if (v.ok() && v.len == 0 && (options & kBracketKeepEmpty) == 0) return StrSlice("0");
  return v;
}

}  // namespace

StrSlice BracketExpand(StrSlice text, uint16_t options, StrSlice lookup) {
  if (!text.ok()) return text;
  StackFrame frame;
  const bool plain = (options & kBracketInQuotes) != 0;
  // Both texts may be views into DynStrings, which evaluations change.
  lookup = StrCopy(lookup);
  const uint16_t lookup_mark = StackMark();
  StrSlice cur = StrCopy(text);
  uint16_t scan = 0;
  for (uint16_t steps = 0; cur.ok(); steps++) {
    const uint16_t close = StrFindChar(cur, scan, ']', plain);
    if (close == kNotFound) break;
    // The nearest "[" may lie before the scan position: an outer pair
    // whose inner pairs were just replaced.
    uint16_t open = kNotFound;
    for (uint16_t i = close; i > 0; i--) {
      if (cur.text[i - 1] == '[') {
        open = static_cast<uint16_t>(i - 1);
        break;
      }
    }
    if (open == kNotFound) {
      scan = static_cast<uint16_t>(close + 1);  // a "]" without its "["
      continue;
    }
    if (steps >= kBracketMaxSteps) return StrSlice::Err(kErrLoop);

    StrSlice inner(cur.text + open + 1, static_cast<uint16_t>(close - open - 1));
    StrSlice value = BracketValue(inner, options, lookup);
    if (!value.ok()) return value;
    if ((options & kBracketNoTrim) == 0) value = StrTrimBlanks(value);
    if ((options & kBracketQuote) != 0) {
      const char q = (options & kBracketDouble) != 0 ? '"' : '\'';
      value = StrConcat(StrConcat(StrChar(q), value), StrChar(q));
    }
    StrSlice head(cur.text, open);
    StrSlice tail(cur.text + close + 1, static_cast<uint16_t>(cur.len - close - 1));
    StrSlice next = StrConcat(StrConcat(head, value), tail);
    if (!next.ok()) return next;
    const uint16_t value_end = static_cast<uint16_t>(open + value.len);
    cur = StackMoveDown(lookup_mark, next);
    if ((options & kBracketRescan) == 0) scan = value_end;
  }
  if (!cur.ok()) return cur;
  if ((options & kBracketEscapes) != 0) {
    cur = StrReplace(StrReplace(cur, "\\{", "[", true), "\\}", "]", true);
  }
  return frame.Return(cur);
}

StrSlice BracketDollar(StrSlice text, StrSlice value) {
  if (!text.ok()) return text;
  return StrReplace(text, "[$]", value, true);
}

}  // namespace gestor
