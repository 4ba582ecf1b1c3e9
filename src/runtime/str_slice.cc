// Text primitives over StrSlice.
#include "runtime/str_slice.h"

#include <cassert>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {

// Returned by StrCString whenever no copy can be made, so callers always get a NUL-terminated
// string.
const char kEmptyText[1] = {0};

namespace {

inline bool IsQuote(char c) { return c == '\'' || c == '"'; }

// Pushes `len` bytes and gives the writable area, or null (rc set).
char* PushRaw(uint32_t len, ErrCode* rc) {
  // Lengths over kMaxTextLen are refused with kErrStringTooLong before StackPush is asked for the
  // 16-bit length; on any failure the caller gets null and the code in *rc.
  if (len > kMaxTextLen) {
    *rc = kErrStringTooLong;
    return nullptr;
  }
  *rc = StackPush(static_cast<uint16_t>(len));
  return *rc == kOk ? StackTopData() : nullptr;
}

uint16_t FindPlain(StrSlice s, uint16_t start, char c) {
  // A start at or past the end finds nothing, so callers may pass one past their last hit, as
  // LastHit does.
  if (start >= s.len) return kNotFound;
  const void* hit = std::memchr(s.text + start, c, s.len - start);
  return hit == nullptr ? kNotFound : static_cast<uint16_t>(static_cast<const char*>(hit) - s.text);
}

// View from `from` to the end (from <= s.len).
inline StrSlice Tail(StrSlice s, uint32_t from) {
  return StrSlice(s.text + from, static_cast<uint16_t>(s.len - from));
}

// Position of the separator ending the element that starts at `at`:
// quote-aware for a real separator, a plain scan for NUL.
uint16_t FindSep(StrSlice list, uint16_t at, char sep) {
  // Any separator but NUL is not found inside a quoted section, so "a,'b,c',d" splits into three
  // elements.
  return StrFindChar(list, at, sep, sep == 0);
}

}  // namespace

StrSlice StrOf(const char* cstr) {
  // A null pointer gives a kErrData error slice; text longer than kMaxTextLen is cut to that
  // length.
  if (cstr == nullptr) return StrSlice::Err(kErrData);
  size_t n = std::strlen(cstr);
  return StrSlice(cstr, static_cast<uint16_t>(n > kMaxTextLen ? kMaxTextLen : n));
}

StrSlice StrOf(const std::string& s) {
  assert(s.size() <= kMaxTextLen);
  return StrSlice(s.data(), static_cast<uint16_t>(s.size()));
}

int StrCompare(StrSlice a, StrSlice b) {
  // An error slice on either side gives kErrStrOutBound instead of an order; otherwise the common
  // prefix decides, then the shorter text sorts first: "AB" against "ABC" gives -1.
  if (!a.ok() || !b.ok()) return kErrStrOutBound;
  const uint16_t n = a.len < b.len ? a.len : b.len;
  int d = n == 0 ? 0 : std::memcmp(a.text, b.text, n);
  if (d != 0) return d < 0 ? -1 : 1;
  if (a.len == b.len) return 0;
  return a.len > b.len ? 1 : -1;
}

StrSlice StrSub(StrSlice s, int16_t start, uint16_t count) {
  if (!s.ok()) return s;
  uint32_t from;
  // A negative start counts back from the end and always runs to the end, ignoring count: "HELLO"
  // with -2 gives "LO", with -9 the whole text.
  if (start < 0) {
    int32_t f = static_cast<int32_t>(s.len) + start;
    from = f < 0 ? 0 : static_cast<uint32_t>(f);
    count = static_cast<uint16_t>(s.len - from);
  } else {
    from = static_cast<uint32_t>(start);
  }
  // A start past the end gives an empty slice at the end; an overrunning count is cut: "HELLO", 3,
  // 10 gives "LO".
  if (from + count > s.len) {
    if (from > s.len) return StrSlice(s.text + s.len, 0);
    count = static_cast<uint16_t>(s.len - from);
  }
  return StrSlice(s.text + from, count);
}

const char* StrCString(StrSlice s) {
  if (!s.ok()) return kEmptyText;
  ErrCode rc;
  char* out = PushRaw(static_cast<uint32_t>(s.len) + 1, &rc);
  if (out == nullptr) return kEmptyText;
  std::memcpy(out, s.text, s.len);
  out[s.len] = '\0';
  return out;
}

// --- Searching ----------------------------------------------------------------

uint16_t StrFindChar(StrSlice s, uint16_t start, char c, bool plain) {
  if (!s.ok()) return kNotFound;
  if (plain) return FindPlain(s, start, c);
  // The first `c` from here, then a look for a quote before it that opens a
  // section it may lie in: no byte is looked at more than about twice, so
  // that a walk over a list's elements reads the list once. A quote
  // character as `c` is never found: it opens a section.
  uint16_t p = FindPlain(s, start, c);
  while (p != kNotFound) {
    // Looks for the first quote between start and the hit; a quoted section ends at the next same
    // quote, with no escapes.
    uint16_t q = start;
    while (q < p && !IsQuote(s.text[q])) q++;
    // For "a,'b,c',d" from 2: the comma at 4 follows the quote at 2, closed at 6, so the search
    // resumes at 7 and returns 7.
    if (q == p && !IsQuote(c)) return p;
    const uint16_t close = FindPlain(s, static_cast<uint16_t>(q + 1), s.text[q]);
    // An unclosed quote hides everything after it.
    if (close == kNotFound) return kNotFound;
    start = static_cast<uint16_t>(close + 1);
    if (p < start) p = FindPlain(s, start, c);   // it lay inside the section
  }
  return kNotFound;
}

uint16_t StrFindAny(StrSlice s, uint16_t start, StrSlice set, bool plain) {
  // Each byte of the set costs a full search; the earliest hit wins, which relies on kNotFound
  // comparing above every position. An empty set finds nothing.
  if (!set.ok()) return kNotFound;
  uint16_t best = kNotFound;
  for (uint16_t i = 0; i < set.len; i++) {
    uint16_t p = StrFindChar(s, start, set.text[i], plain);
    if (p < best) best = p;
  }
  return best;
}

uint16_t StrFindText(StrSlice s, StrSlice pattern, bool plain) {
  if (!s.ok() || !pattern.ok() || pattern.len == 0 || pattern.len > s.len) return kNotFound;
  const uint16_t last = static_cast<uint16_t>(s.len - pattern.len);
  uint16_t from = 0;
  while (from <= last) {
    // Candidates come from the first byte only, so in quote-aware mode a match whose first byte
    // lies inside quotes is skipped; the rest is compared byte for byte.
    uint16_t p = StrFindChar(s, from, pattern.text[0], plain);
    // Past last too few bytes remain for the pattern, and later hits lie further on.
    if (p == kNotFound || p > last) return kNotFound;
    if (std::memcmp(s.text + p, pattern.text, pattern.len) == 0) return p;
    from = static_cast<uint16_t>(p + 1);
  }
  return kNotFound;
}

namespace {

// The last hit of a forward search, each search starting after the last hit.
template <typename Search>
uint16_t LastHit(Search search) {
  uint16_t found = kNotFound;
  // Each search starts one past the previous hit and ends with kNotFound once the start reaches
  // the end.
  for (uint16_t p = search(0); p != kNotFound; p = search(static_cast<uint16_t>(p + 1))) found = p;
  return found;
}

}  // namespace

uint16_t StrFindLast(StrSlice s, char c, bool plain) {
  return LastHit([&](uint16_t from) { return StrFindChar(s, from, c, plain); });
}

uint16_t StrFindLastAny(StrSlice s, StrSlice set, bool plain) {
  return LastHit([&](uint16_t from) { return StrFindAny(s, from, set, plain); });
}

uint16_t StrFindLast(StrSlice s, StrSlice pattern, bool plain) {
  uint16_t found = kNotFound;
  uint16_t base = 0;
  for (;;) {
    // Each tail is searched afresh, so quotes are judged from base onward and hits may overlap:
    // "AAA" with "AA" finds 0, then 1, and gives 1.
    uint16_t p = StrFindText(Tail(s, base), pattern, plain);
    if (p == kNotFound) return found;
    found = static_cast<uint16_t>(base + p);
    base = static_cast<uint16_t>(found + 1);
    if (base >= s.len) return found;
  }
}

uint16_t StrCountText(StrSlice s, StrSlice pattern, bool plain) {
  uint16_t count = 0;
  uint32_t base = 0;
  while (base < s.len) {
    uint16_t p = StrFindText(Tail(s, base), pattern, plain);
    if (p == kNotFound) break;
    count++;
    // Counting resumes after the whole hit, so hits never overlap: "AAAA" with "AA" counts 2,
    // "AAA" counts 1.
    base += p + pattern.len;
  }
  return count;
}

// --- Trimming and normalising ------------------------------------------------

StrSlice StrTrim(StrSlice s, StrSlice set, uint8_t sides) {
  if (!s.ok()) return s;
  auto in_set = [&](char c) { return set.ok() && std::memchr(set.text, c, set.len) != nullptr; };
  uint16_t from = 0, to = s.len;
  if (sides & kTrimLeft) {
    while (from < to && in_set(s.text[from])) from++;
  }
  // The right side stops at the left cut, so an all-blank text becomes empty; an error set trims
  // nothing.
  if (sides & kTrimRight) {
    while (to > from && in_set(s.text[to - 1])) to--;
  }
  return StrSlice(s.text + from, static_cast<uint16_t>(to - from));
}

StrSlice StrTrimBlanks(StrSlice s, uint8_t sides) { return StrTrim(s, " \t", sides); }

StrSlice StrUnquote(StrSlice s) {
  // Only the same quote at both ends is removed, one pair at most; two quotes alone become empty.
  if (!s.ok() || s.len < 2 || !IsQuote(s.text[0]) || s.text[s.len - 1] != s.text[0]) return s;
  return StrSlice(s.text + 1, static_cast<uint16_t>(s.len - 2));
}

StrSlice StrToken(StrSlice s) {
  if (!s.ok()) return s;
  StrSlice t = StrUnquote(StrTrimBlanks(s, kTrimBoth));
  // Nothing trimmed or unquoted: an upper-case copy, so abc gives ABC; otherwise a copy with case
  // kept, so " abc " gives abc.
  return t.len == s.len ? StrCase(t, 1) : StrCopy(t);
}

StrSlice StrCase(StrSlice s, int mode) {
  if (!s.ok()) return s;
  ErrCode rc;
  char* out = PushRaw(s.len, &rc);
  if (out == nullptr) return StrSlice::Err(rc);
  for (uint16_t i = 0; i < s.len; i++) {
    unsigned char c = static_cast<unsigned char>(s.text[i]);
    // ASCII letters only, whatever the host locale says about Latin-1.
    if (mode == 1) {
      out[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    } else {
      out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
  }
  return StackTop();
}

// --- Numbers -------------------------------------------------------------------

int StrIsTrue(StrSlice s) {
  if (!s.ok() || s.len > 3) return 0;   // no truth word is longer
  // The at most three bytes are raised into a local buffer and looked up as whole words: "si"
  // matches SI, "ye" matches none.
  char up[3];
  for (uint16_t i = 0; i < s.len; i++) {
    char c = s.text[i];
    up[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return ListPos("YES,SI,Y,S,ON", StrSlice(up, s.len), ',') != 0 ? 1 : 0;
}

namespace {

// C decimal conversion: leading white space, optional sign, digits up to the
// first other character. Saturates instead of overflowing.
int64_t DecimalValue(StrSlice s) {
  if (!s.ok()) return 0;
  uint16_t i = 0;
  while (i < s.len && std::isspace(static_cast<unsigned char>(s.text[i]))) i++;
  bool neg = false;
  if (i < s.len && (s.text[i] == '+' || s.text[i] == '-')) neg = s.text[i++] == '-';
  int64_t v = 0;
  for (; i < s.len && s.text[i] >= '0' && s.text[i] <= '9'; i++) {
    // Digits stop counting once v reaches 2^40, so v stays near that bound whatever the length: "
    // -12x" gives -12.
    if (v < (int64_t{1} << 40)) v = v * 10 + (s.text[i] - '0');
  }
  return neg ? -v : v;
}

}  // namespace

int16_t StrToInt(StrSlice s) {
  // Truth words give 1; otherwise only the low 16 bits are kept: "70000" gives 4464 and "-1" gives
  // -1.
  if (StrIsTrue(s)) return 1;
  return static_cast<int16_t>(static_cast<uint16_t>(DecimalValue(s)));
}

int32_t StrToLong(StrSlice s) {
  // The low 32 bits of the decimal value; truth words are not recognised here, so "YES" gives 0.
  return static_cast<int32_t>(static_cast<uint32_t>(DecimalValue(s)));
}

StrSlice StrFormat(uint16_t max, const char* format, ...) {
  const uint16_t mark = StackMark();
  ErrCode rc;
  // The extra zeroed byte holds the NUL vsnprintf writes.
  char* out = PushRaw(static_cast<uint32_t>(max) + 1, &rc);
  if (out == nullptr) return StrSlice::Err(rc);
  std::memset(out, 0, static_cast<size_t>(max) + 1);
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(out, static_cast<size_t>(max) + 1, format, args);
  va_end(args);
  // Output longer than max is refused, not cut: the area is released to the mark and the error
  // noted; n < 0 marks a failing format.
  if (n < 0 || n > max) {
    StackRelease(mark);
    return ErrNoteSlice(1, kModFormatStrings, kErrStringTooLong, StrSlice::Err(kErrStringTooLong));
  }
  return StackMoveDown(mark, StrSlice(out, static_cast<uint16_t>(n)));
}

// --- Building ------------------------------------------------------------------

StrSlice StrCopy(StrSlice s) {
  ErrCode rc = StackPushCopy(s);
  return rc == kOk ? StackTop() : StrSlice::Err(rc);
}

StrSlice StrConcat(StrSlice a, StrSlice b) {
  ErrCode rc = StackPushConcat(a, b);
  return rc == kOk ? StackTop() : StrSlice::Err(rc);
}

StrSlice StrJoin(StrSlice a, StrSlice sep, StrSlice b) {
  if (!a.ok()) return a;
  if (!b.ok()) return b;
  // The separator goes in only when both sides are non-empty: "A", "-", "" gives "A".
  if (a.len == 0 || b.len == 0) return StrConcat(a, b);
  const uint16_t mark = StackMark();
  // head is only a step above mark; StackMoveDown with that mark is given the final text.
  StrSlice head = StrConcat(a, sep);
  return StackMoveDown(mark, StrConcat(head, b));
}

StrSlice StrChar(char c) { return StrCopy(StrSlice(&c, 1)); }

StrSlice StrRepeat(StrSlice s, uint16_t count) {
  if (!s.ok()) return s;
  ErrCode rc;
  // The product is taken in 32 bits so an oversized repeat is refused by PushRaw: "AB" three times
  // gives "ABABAB", count 0 an empty push.
  char* out = PushRaw(static_cast<uint32_t>(s.len) * count, &rc);
  if (out == nullptr) return StrSlice::Err(rc);
  for (uint16_t i = 0; i < count; i++) std::memcpy(out + i * s.len, s.text, s.len);
  return StackTop();
}

StrSlice StrOverwrite(StrSlice s, int16_t pos, StrSlice b) {
  if (!s.ok()) return s;
  if (!b.ok()) return b;
  StrSlice copy = StrCopy(s);
  if (!copy.ok()) return copy;
  // The text never grows: "HELLO" at -2 with "XYZ" gives "HELXY"; a start past the end leaves the
  // copy unchanged.
  int32_t at = pos < 0 ? s.len + pos : pos;
  if (at < 0) at = 0;
  if (at < s.len) {
    uint32_t n = b.len;
    if (at + n > s.len) n = s.len - static_cast<uint32_t>(at);
    // The copy is the top entry, so StackTopData points at its bytes; memmove allows b to overlap
    // them.
    std::memmove(StackTopData() + at, b.text, n);
  }
  return copy;
}

// --- Platform text ---------------------------------------------------------------

const char16_t* StrWide(StrSlice s) {
  if (!s.ok()) return nullptr;
  const uint16_t mark = StackMark();
  ErrCode rc;
  auto* out = reinterpret_cast<char16_t*>(PushRaw((static_cast<uint32_t>(s.len) + 1) * 2, &rc));
  if (out == nullptr) return nullptr;
  for (uint16_t i = 0; i < s.len; i++) {
    unsigned char c = static_cast<unsigned char>(s.text[i]);
    // Seven Latin-1 bytes become plain ASCII letters; every other byte is widened unchanged to one
    // UTF-16 unit.
    switch (c) {
      case 0xE1: c = 'a'; break;
      case 0xE9: c = 'e'; break;
      case 0xED: c = 'i'; break;
      case 0xF3: c = 'o'; break;
      case 0xFA: c = 'u'; break;
      case 0xF1: c = 'n'; break;
      case 0xD1: c = 'N'; break;
      default: break;
    }
    out[i] = c;
  }
  // The result is NUL-terminated and lives on StrStack; an error slice or failed push gives null.
  out[s.len] = 0;
  (void)mark;   // the text was pushed straight at the mark: nothing to move
  return out;
}

StrSlice StrNarrow(const char16_t* wide) {
  if (wide == nullptr) return StrSlice::Err(kErrData);
  size_t n = 0;
  while (wide[n] != 0 && n < kMaxTextLen) n++;
  ErrCode rc;
  char* out = PushRaw(static_cast<uint32_t>(n), &rc);
  if (out == nullptr) return StrSlice::Err(rc);
  // Only the low byte of each unit is kept: 0x0141 becomes 0x41.
  for (size_t i = 0; i < n; i++) out[i] = static_cast<char>(wide[i] & 0xFF);
  return StackTop();
}

// --- Delimited lists ---------------------------------------------------------------

StrSlice ListItem(StrSlice list, char sep, uint16_t n) {
  if (!list.ok()) return list;
  // n is 1-based: 0 gives an empty slice at the start, n past the last element one at the end;
  // "A,'B,C',D" with n 2 gives 'B,C' with its quotes.
  if (n == 0) return StrSlice(list.text, 0);
  uint16_t at = 0;
  while (n > 1) {
    uint16_t p = FindSep(list, at, sep);
    if (p == kNotFound) return StrSlice(list.text + list.len, 0);
    at = static_cast<uint16_t>(p + 1);
    n--;
  }
  uint16_t end = FindSep(list, at, sep);
  if (end == kNotFound) end = list.len;
  return StrSlice(list.text + at, static_cast<uint16_t>(end - at));
}

StrSlice ListWalker::Next() {
  if (!list_.ok()) return list_;
  if (past_) return StrSlice(list_.text + list_.len, 0);
  uint16_t end = FindSep(list_, at_, sep_);
  // past_ marks that the last element was given; afterwards only empty slices come back, so "A,B,"
  // yields A, B and one empty element.
  past_ = end == kNotFound;
  if (past_) end = list_.len;
  const StrSlice item(list_.text + at_, static_cast<uint16_t>(end - at_));
  at_ = static_cast<uint16_t>(end + 1);
  return item;
}

StrSlice ListRest(StrSlice list, char sep) {
  if (!list.ok()) return list;
  uint16_t p = FindSep(list, 0, sep);
  // No separator: empty at the end; "A,B,C" gives "B,C".
  if (p == kNotFound) return StrSlice(list.text + list.len, 0);
  return Tail(list, p + 1u);
}

uint16_t ListPos(StrSlice list, StrSlice word, char sep) {
  // The 1-based position of the element equal byte for byte to word, case included, or 0: "S" in
  // "YES,SI,Y,S,ON" is 4.
  if (!list.ok() || !word.ok() || list.len < word.len) return 0;
  StrSlice rest = list;
  for (uint16_t n = 1;; n++) {
    if (rest.len == 0 || word.len > rest.len) return 0;
    uint16_t end = FindSep(rest, 0, sep);
    uint16_t elen = end == kNotFound ? rest.len : end;
    if (elen == word.len && std::memcmp(rest.text, word.text, word.len) == 0) return n;
    if (end == kNotFound) return 0;
    rest = Tail(rest, end + 1u);
  }
}

uint16_t ListPosWithin(StrSlice list, StrSlice word, char sep, size_t count) {
  const uint16_t pos = ListPos(list, word, sep);
  return pos <= count ? pos : 0;
}

uint16_t ListCount(StrSlice list, char sep) {
  if (!list.ok() || list.len == 0) return 0;
  uint16_t count = 0;
  StrSlice rest = list;
  while (rest.len > 0) {
    count++;
    rest = ListRest(rest, sep);
  }
  // ListRest leaves nothing after a trailing separator, so its empty last element is added here:
  // "A,B," counts 3, "," counts 2.
  if (list.text[list.len - 1] == sep) count++;
  return count;
}

int16_t ListItemInt(StrSlice list, char sep, uint16_t n) {
  // The mark and release drop what StrToken pushes; "10, 'YES' ,x" with n 2 gives 1 through the
  // truth words.
  const uint16_t mark = StackMark();
  int16_t v = StrToInt(StrToken(ListItem(list, sep, n)));
  StackRelease(mark);
  return v;
}

}  // namespace gestor
