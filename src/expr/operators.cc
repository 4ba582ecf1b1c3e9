// The operators on values already read, numeric literals and dot words.
#include "expr/operators.h"

#include "expr/sys_vars.h"

namespace gestor {

namespace {

// Positions in this comma list are 1-based and pick kDotValues[position - 1], so both lists must
// keep the same order and length (30 entries each).
constexpr char kDotWords[] =
    "envron,lang,cmdline,apname,apdesc,langmodule,docpath,docroot,helppath,funclist,"
    "butlabels,maskparms,datem,datey,envvar,maincond,pdfhead,dialog,aux,scrbuf,fsel,wret,"
    "fnparm,usrfil,fileln,usrfif,top,next,previous,bottom";
constexpr int16_t kDotValues[] = {0,  0,  1,  2,  3,  4,  5,  5,  7,  8,  9,     10, 100, 10000, 9,
                                  1,  3,  7,  31, 32, 33, 34, 35, 36, 37, 38, 36, 16,  20,    32};

// Upper-cased copy of n bytes for the pattern comparisons.
bool SameUpper(const char* a, const char* b, uint16_t n) {
  // Compares n bytes of each side, folding only ASCII a..z to upper case; both sides must hold at
  // least n bytes.
  for (uint16_t i = 0; i < n; i++) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// "==" on unequal texts where r holds "*": a prefix or a substring test.
bool StarMatch(StrSlice l, StrSlice r) {
  // A "*" after the first byte makes this a prefix test on the bytes before it, and the rest of
  // the pattern is ignored: "AB*x" matches "abc".
  uint16_t p = StrFindChar(r, 0, '*', true);
  if (p > 0) return l.len >= p && SameUpper(l.text, r.text, p);
  // A leading "*" makes this a substring test on the text up to the next "*": "*BC*" matches
  // "abcd". A bare "*" leaves q empty, which matches any l.
  StrSlice q = StrSub(r, 1);
  uint16_t star = StrFindChar(q, 0, '*', true);
  if (star != kNotFound) q.len = star;
  if (q.len > l.len) return false;
  for (uint16_t i = 0; i + q.len <= l.len; i++) {
    if (SameUpper(l.text + i, q.text, q.len)) return true;
  }
  return false;
}

}  // namespace

ErrCode ApplyNumbers(uint16_t op, int64_t a, int64_t c, int precis, FixedNum* out) {
  // a and c are fixed-point values scaled by s = 10^precis. For example, at precis 2, 1.50 * 2.00
  // is 150 * 200 / 100 = 300, which is 3.00.
  const int64_t s = Pow10(precis);
  int64_t r = 0;
  auto whole = [s](int64_t v) { return v / s; };
  switch (op) {
    case kOpMul: r = FixedDiv(a * c, s); break;
    case kOpDiv: r = FixedDiv(MulWrap(a, s), c); break;
    case kOpRound: r = FixedRound(a, precis, static_cast<int>(whole(c))); break;
    // At precis 2, 200.00 % 15.00 is 20000 * 1500 / 100 / 100 = 3000, which is 30.00.
    case kOpPercent: r = FixedDiv(FixedDiv(a * c, 100), s); break;
    case kOpLess: r = a - FixedDiv(FixedDiv(a * c, 100), s); break;
    case kOpAdd: r = a + c; break;
    case kOpSub: r = a - c; break;
    // Comparisons and logical operators give 1 (s) or 0.
    case kOpGt: r = a > c ? s : 0; break;
    case kOpLt: r = a < c ? s : 0; break;
    case kOpEq: r = a == c ? s : 0; break;
    case kOpGe: r = a >= c ? s : 0; break;
    case kOpLe: r = a <= c ? s : 0; break;
    case kOpNe: r = a != c ? s : 0; break;
    case kOpBitAnd: r = MulWrap(whole(a) & whole(c), s); break;
    case kOpBitXor:
    case kOpBitXor2: {
      int64_t x = whole(a), y = whole(c);
      // The result is 0 when the whole parts share any bit, otherwise their OR. So 5|2 gives 7,
      // but 5|4 gives 0.
      r = (x & y) != 0 ? 0 : MulWrap(x | y, s);
      break;
    }
    case kOpAnd: r = a != 0 && c != 0 ? s : 0; break;
    case kOpOr: r = a != 0 || c != 0 ? s : 0; break;
    case kOpXor: {
      int64_t x = whole(a), y = whole(c);
      r = (x != 0 || y != 0) && (x & y) == 0 ? s : 0;
      break;
    }
    default: return kErrSyntax;
  }
  *out = Wrap32(r);
  return kOk;
}

uint16_t DotWord(StrSlice tok) {
  // The byte after the dot must lie from 'A' to 127, so ".5" is never taken as a dot word.
  if (tok.len < 2 || tok[0] != '.' || tok[1] < 'A' || tok[1] > 127) return 0;
  return ListPos(StrSlice(kDotWords), StrSub(tok, 1), ',');
}

ErrCode NumberOperand(StrSlice tok, uint16_t dot, int precis, FixedNum* value) {
  if (dot != 0) {
    *value = Wrap32(MulWrap(kDotValues[dot - 1], Pow10(precis)));
    return kOk;
  }
  // Any other dot operand is read without its dot.
  if (tok.len >= 2 && tok[0] == '.' && tok[1] >= 'A' && tok[1] <= 127) tok = StrSub(tok, 1);
  return TextToFixedAt(tok, precis, value);
}

ErrCode CompareTexts(uint16_t op, StrSlice l, StrSlice r, bool* holds) {
  const int cmp = StrCompare(l, r);
  switch (op) {
    case kOpGt: *holds = cmp > 0; break;
    case kOpLt: *holds = cmp < 0; break;
    case kOpGe: *holds = cmp >= 0; break;
    case kOpLe: *holds = cmp <= 0; break;
    case kOpNe: *holds = cmp != 0; break;
    case kOpEq:
      *holds = cmp == 0;
      // Only r acts as a pattern, and it is tried only when the exact comparison fails.
      if (!*holds && !SysVarTest(kSysAuxStat, 128) && StrFindChar(r, 0, '*', true) != kNotFound) {
        *holds = StarMatch(l, r);
      }
      break;
    default: return kErrSyntax;
  }
  return kOk;
}

}  // namespace gestor
