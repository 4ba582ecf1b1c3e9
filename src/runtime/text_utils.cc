// Text utilities.
#include "runtime/text_utils.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <numeric>
#include <vector>

#include "runtime/errors.h"
#include "runtime/mem_blocks.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {


// View from offset `from` to the end; `from` must not exceed the length.
inline StrSlice Tail(StrSlice s, uint32_t from) {
  return StrSlice(s.text + from, static_cast<uint16_t>(s.len - from));
}

// An empty set never matches.
inline bool Has(StrSlice set, char c) {
  return set.len != 0 && std::memchr(set.text, c, set.len) != nullptr;
}

// Builds one result in the free area above the stack top, then pushes it.
// Nothing else may be pushed while a Builder is in use.
class Builder {
 public:
  // Takes the free area once and writes straight into it. This is why no other push may happen
  // until Push copies the result into a real entry at the same address.
  Builder() : area_(StackFreeArea()) {}

  void Put(StrSlice s) {
    if (!Room(s.len)) return;
    if (s.len != 0) std::memmove(area_.text + len_, s.text, s.len);
    len_ += s.len;
  }
  void PutChar(char c) {
    if (Room(1)) area_.text[len_++] = c;
  }
  uint32_t len() const { return len_; }

  // The first error recorded by Room wins, and every later Put is ignored.
  StrSlice Push() {
    if (err_ != kOk) return StrSlice::Err(err_);
    return StrCopy(StrSlice(area_.text, static_cast<uint16_t>(len_)));
  }

 private:
  // Going past 65535 bytes is reported as too long before free space is checked; a missing or full
  // area gives out of memory.
  bool Room(uint32_t n) {
    if (err_ != kOk) return false;
    if (len_ + n > kMaxTextLen) {
      err_ = kErrStringTooLong;
    } else if (area_.text == nullptr || len_ + n > area_.len) {
      err_ = kErrOutOfMemory;
    }
    return err_ == kOk;
  }

  StackArea area_;
  uint32_t len_ = 0;
  ErrCode err_ = kOk;
};

// One pattern of KeyFind: the first acceptable hit of `pattern`.
uint16_t FindKeyPattern(StrSlice text, StrSlice pattern, bool nul_form) {
  // A hit counts only at the start, after a NUL, or (non-NUL form) after a key delimiter;
  // otherwise the search resumes one byte past it. E.g. "AID=3\0ID=4" with "ID=": the hit at 1
  // follows 'A', and the hit at 6 follows NUL, giving 6. nul_form is passed as `plain`, so only
  // the delimited form is quote-aware.
  uint32_t from = 0;
  while (from < text.len) {
    uint16_t p = StrFindText(Tail(text, from), pattern, nul_form);
    if (p == kNotFound) return kNotFound;
    const uint32_t at = from + p;
    if (at == 0) return 0;
    const char before = text.text[at - 1];
    if (before == 0 || (!nul_form && Has(kKeyDelims, before))) return static_cast<uint16_t>(at);
    from = at + 1;
  }
  return kNotFound;
}

}  // namespace

// --- Parameters ---------------------------------------------------------------

KeyHit KeyFind(StrSlice text, StrSlice key, bool nul_form) {
  // Missing key, error input or a failed pattern push all give {65535, 65535}.
  const KeyHit none{kNotFound, kNotFound};
  if (!text.ok() || !key.ok()) return none;
  // Releases the pushed patterns on every return.
  StackFrame frame;
  uint16_t at = kNotFound;
  StrSlice pattern;
  // The key with ':' is searched first, and '=' only when that finds nothing.
  for (char mark : {':', '='}) {
    pattern = StrConcat(key, StrSlice(&mark, 1));
    if (!pattern.ok()) return none;
    at = FindKeyPattern(text, pattern, nul_form);
    if (at != kNotFound) break;
  }
  if (at == kNotFound) return none;
  const uint16_t start = static_cast<uint16_t>(at + pattern.len);
  // The value runs to the next NUL or delimiter, or to the end of the text. E.g. "A=12" with key
  // "A": at 0, start 2, end 4, giving {2, 2}.
  uint16_t end = nul_form ? StrFindChar(text, start, 0, true)
                          : StrFindAny(text, start, kKeyDelims, false);
  if (end == kNotFound) end = text.len;
  return KeyHit{start, static_cast<uint16_t>(end - start)};
}

ErrCode KeyCopy(StrSlice text, StrSlice key, StrSlice* value) {
  const KeyHit hit = KeyFind(text, key, false);
  if (hit.pos == kNotFound) return kErrNothing;
  StrSlice v(text.text + hit.pos, hit.len);
  // A key containing '%' keeps its value's quotes.
  if (!Has(key, '%')) v = StrUnquote(v);
  // The copy is pushed even when value is null; the caller releases it.
  StrSlice copy = StrCopy(v);
  if (!copy.ok()) return StrErr(copy);
  if (value != nullptr) *value = copy;
  return kOk;
}

StrSlice KeyValue(StrSlice text, StrSlice key, int form, bool nul_form) {
  const KeyHit hit = KeyFind(text, key, nul_form);
  // An absent key gives an empty slice, not an error slice.
  if (hit.pos == kNotFound) return StrSlice();
  StrSlice v(text.text + hit.pos, hit.len);
  if (form == kKeyToken) return StrToken(v);
  if (form == kKeyUnquote) return StrUnquote(v);
  // Any other form returns a view into the caller's text.
  return v;
}

// --- Lists ----------------------------------------------------------------------

StrSlice ListSetItem(StrSlice list, StrSlice value, char sep, int16_t n) {
  if (!list.ok()) return list;
  if (!value.ok()) return value;
  const uint16_t count = ListCount(list, sep);
  const StrSlice sep_text(&sep, 1);
  Builder out;
  // A negative n deletes element -n; beyond the count, the list comes back unchanged, and deleting
  // the only element gives an empty copy.
  if (n < 0) {
    const uint16_t k = static_cast<uint16_t>(-static_cast<int32_t>(n));
    if (k > count) return StrCopy(list);
    if (count == 1) return StrCopy(StrSlice(list.text, 0));
    const StrSlice item = ListItem(list, sep, k);
    const uint32_t start = item.text - list.text;
    const uint32_t end = start + item.len;   // at the separator after it, or the end
    // The first element loses the separator after it; any other loses the one before it. E.g.
    // "a,b,c", n=-2: "a" plus ",c" gives "a,c"; n=-1 gives "b,c".
    if (k == 1) {
      out.Put(Tail(list, end + 1));
    } else {
      out.Put(StrSlice(list.text, static_cast<uint16_t>(start - 1)));
      out.Put(Tail(list, end));
    }
    return out.Push();
  }
  // n=0 appends. A target beyond the count pads with separators, e.g. "a,b", n=4, "x" gives
  // "a,b,,x".
  uint16_t target = n == 0 ? static_cast<uint16_t>(count + 1) : static_cast<uint16_t>(n);
  if (target > count) {
    out.Put(list);
    for (uint32_t i = count == 0 ? 1 : count; i < target; i++) out.Put(sep_text);
    out.Put(value);
    return out.Push();
  }
  // Within range, the element's bytes are replaced and the rest is kept as is.
  const StrSlice item = ListItem(list, sep, target);
  const uint32_t start = item.text - list.text;
  out.Put(StrSlice(list.text, static_cast<uint16_t>(start)));
  out.Put(value);
  out.Put(Tail(list, start + item.len));
  return out.Push();
}

ListParts ListSplit(StrSlice list, char sep) {
  if (!list.ok()) return ListParts{StrErr(list), 0, nullptr};
  const uint16_t count = ListCount(list, sep);
  // Slices need pointer alignment; stack entries only guarantee 4 bytes.
  const uint32_t bytes = static_cast<uint32_t>(count) * sizeof(StrSlice) + alignof(StrSlice);
  if (bytes > kMaxTextLen) return ListParts{kErrStringTooLong, 0, nullptr};
  ErrCode rc = StackPush(static_cast<uint16_t>(bytes));
  if (rc != kOk) return ListParts{rc, 0, nullptr};
  uintptr_t at = reinterpret_cast<uintptr_t>(StackTopData());
  at = (at + alignof(StrSlice) - 1) & ~(uintptr_t{alignof(StrSlice)} - 1);
  // The array lives in one stack entry and holds views into `list`; it stays valid until that
  // entry is released.
  StrSlice* items = reinterpret_cast<StrSlice*>(at);
  StrSlice rest = list;
  for (uint16_t i = 0; i < count; i++) {
    // Walks with the first element and the rest, so each element is found without rescanning from
    // the list start.
    items[i] = ListItem(rest, sep, 1);
    rest = ListRest(rest, sep);
  }
  return ListParts{kOk, count, items};
}

uint16_t ListMaxLen(StrSlice list, char sep, int mode) {
  const uint16_t count = ListCount(list, sep);
  uint16_t best = 0;
  StrSlice rest = list;
  for (uint16_t i = 0; i < count; i++) {
    const uint16_t len = StrUnquote(ListItem(rest, sep, 1)).len;
    // The first element always sets best, so an empty list gives 0. Lengths are measured after
    // unquoting.
    if (i == 0 || (mode == kListShortest ? len < best : len > best)) best = len;
    rest = ListRest(rest, sep);
  }
  return best;
}

namespace {

// Appends to `out` each element of `from` whose presence in `probe` is
// `keep_if_found`, joining with `sep_out` (no separator next to an empty side).
void PutFiltered(Builder* out, StrSlice from, char sep_from, StrSlice probe,
                 char sep_probe, char sep_out) {
  const uint16_t count = ListCount(from, sep_from);
  StrSlice rest = from;
  for (uint16_t i = 0; i < count; i++) {
    const StrSlice item = ListItem(rest, sep_from, 1);
    rest = ListRest(rest, sep_from);
    // Elements found in probe are skipped, so only absent ones are added.
    if (ListPos(probe, item, sep_probe) != 0) continue;
    // A separator goes in only between two non-empty sides, so empty elements add nothing.
    if (out->len() != 0 && item.len != 0) out->PutChar(sep_out);
    out->Put(item);
  }
}

}  // namespace

// Gives a followed by b's elements missing from a, joined with a's separator; e.g. "x,y" and "y;z"
// give "x,y,z". Repeats within b are each added, since the probe is a and not the result.
StrSlice ListUnion(StrSlice a, char sep_a, StrSlice b, char sep_b) {
  if (!a.ok()) return a;
  if (!b.ok()) return b;
  Builder out;
  out.Put(a);
  PutFiltered(&out, b, sep_b, a, sep_a, sep_a);
  return out.Push();
}

// Gives a's elements that are missing from b, keeping a's order and separator.
StrSlice ListMinus(StrSlice a, char sep_a, StrSlice b, char sep_b) {
  if (!a.ok()) return a;
  if (!b.ok()) return b;
  Builder out;
  PutFiltered(&out, a, sep_a, b, sep_b, sep_a);
  return out.Push();
}

int RangeHas(StrSlice range, int32_t number) {
  if (!range.ok()) return 0;
  // A single number is both bounds; with '-', the bounds are taken before the first '-' and after
  // the last, so "3-7" covers 3 through 7.
  int32_t low = StrToLong(range);
  int32_t high = low;
  const uint16_t first = StrFindChar(range, 0, '-', true);
  if (first != kNotFound) {
    low = StrToLong(StrSlice(range.text, first));
    high = StrToLong(Tail(range, StrFindLast(range, '-', true) + 1u));
  }
  return low <= number && number <= high ? 1 : 0;
}

// 1-based index of the first comma-separated range holding the number, else 0; e.g. "1-3,5,8-10"
// and 9 give 3.
uint16_t RangeFind(StrSlice ranges, int32_t number) {
  const uint16_t count = ListCount(ranges, ',');
  StrSlice rest = ranges;
  for (uint16_t i = 1; i <= count; i++) {
    if (RangeHas(ListItem(rest, ',', 1), number)) return i;
    rest = ListRest(rest, ',');
  }
  return 0;
}

// --- Rewriting --------------------------------------------------------------------

StrSlice StrReplace(StrSlice text, StrSlice pattern, StrSlice replacement, bool plain) {
  if (!text.ok()) return text;
  if (!pattern.ok()) return pattern;
  if (!replacement.ok()) return replacement;
  // In a quote-aware search a lone quote opens a skipped section, so searching for one is forced
  // plain.
  if (pattern.len == 1 && (pattern.text[0] == '\'' || pattern.text[0] == '"')) plain = true;
  Builder out;
  uint32_t base = 0;
  while (base < text.len) {
    const uint16_t p = StrFindText(Tail(text, base), pattern, plain);
    if (p == kNotFound) break;
    out.Put(StrSlice(text.text + base, p));
    out.Put(replacement);
    // Each search resumes after the replaced text, so replacements are never rescanned. E.g.
    // "a.b.c", ".", "--" gives "a--b--c".
    base += p + pattern.len;
  }
  out.Put(Tail(text, base));
  StrSlice r = out.Push();
  if (!r.ok()) return ErrNoteSlice(1, kModStrConcat, kErrMemTest, r);
  return r;
}

StrSlice StrReplaceEach(StrSlice text, StrSlice patterns, StrSlice chars) {
  if (!text.ok()) return text;
  if (!patterns.ok()) return patterns;
  if (!chars.ok()) return chars;
  StackFrame frame;
  StrSlice cur = StrCopy(text);
  // patterns is cut into chars.len equal parts, and part k becomes chars[k]. E.g. "&lt&gt" with
  // "<>" gives parts of 3. Bytes left over from the division are ignored, and with part 0 the text
  // is copied unchanged.
  const uint16_t part = chars.len == 0 ? 0 : static_cast<uint16_t>(patterns.len / chars.len);
  for (uint16_t k = 0; part != 0 && k < chars.len && cur.ok(); k++) {
    cur = StrReplace(cur, StrSlice(patterns.text + k * part, part),
                     StrSlice(chars.text + k, 1), true);
  }
  // Moves the final text down, releasing every intermediate result.
  return frame.Return(cur);
}

StrSlice StrSqueeze(StrSlice text, char c, bool plain) {
  if (!text.ok()) return text;
  Builder out;
  uint32_t from = 0;
  while (from < text.len) {
    uint16_t p = StrFindChar(text, static_cast<uint16_t>(from), c, plain);
    if (p == kNotFound) break;
    // Keeps the text up to and including the found character, then skips the rest of its run. E.g.
    // "a,,,b" with ',' gives "a,b". Only finding the character is quote-aware, not the skipping.
    out.Put(StrSlice(text.text + from, static_cast<uint16_t>(p + 1 - from)));
    from = p + 1u;
    while (from < text.len && text.text[from] == c) from++;
  }
  out.Put(Tail(text, from));
  return out.Push();
}

StrSlice StrKeep(StrSlice text, StrSlice set) {
  if (!text.ok()) return text;
  Builder out;
  for (uint16_t i = 0; i < text.len; i++) {
    // Bytes not in the set are dropped; an empty set gives an empty result.
    if (Has(set, text.text[i])) out.PutChar(text.text[i]);
  }
  return out.Push();
}

StrSlice StrTranslate(StrSlice text, StrSlice from, StrSlice to) {
  if (!text.ok()) return text;
  StrSlice copy = StrCopy(text);
  if (!copy.ok() || !from.ok() || !to.ok()) return copy;
  char* out = StackTopData();
  // Works in place on the pushed copy. Each byte is mapped by its first place in `from`; places
  // past the end of `to` leave it unchanged, e.g. "abc" -> "xy" keeps 'c'.
  for (uint16_t i = 0; i < copy.len; i++) {
    const void* hit = from.len == 0 ? nullptr : std::memchr(from.text, out[i], from.len);
    if (hit == nullptr) continue;
    const size_t k = static_cast<const char*>(hit) - from.text;
    if (k < to.len) out[i] = to.text[k];
  }
  return copy;
}

char Closer(char opener) {
  static constexpr char kPairs[] = "[](){}<>";
  for (size_t i = 0; i + 1 < sizeof kPairs; i += 2) {
    if (kPairs[i] == opener) return kPairs[i + 1];
  }
  // Characters outside the four pairs close themselves, e.g. '"' gives '"'.
  return opener;
}

StrSlice StrInner(StrSlice text, char opener, bool plain) {
  if (!text.ok()) return text;
  const uint16_t open = StrFindChar(text, 0, opener, plain);
  if (open == kNotFound) return StrSlice();
  const char closer = Closer(opener);
  const uint16_t start = static_cast<uint16_t>(open + 1);
  uint16_t close = StrFindChar(text, start, closer, plain);
  if (close == kNotFound) return StrSlice();
  // For bracket pairs, the closer moves outward until the inner text has no more openers than
  // closers. E.g. "f(a(b)c)": "a(b" is short a closer, so the next ')' gives "a(b)c".
  if (closer != opener) {
    const StrSlice o(&opener, 1), c(&closer, 1);
    for (;;) {
      const StrSlice inner(text.text + start, static_cast<uint16_t>(close - start));
      if (StrCountText(inner, o, plain) <= StrCountText(inner, c, plain)) break;
      close = StrFindChar(text, static_cast<uint16_t>(close + 1), closer, plain);
      if (close == kNotFound) return StrSlice();
    }
  }
  // A missing opener or closer gives an empty view, not an error slice.
  return StrSlice(text.text + start, static_cast<uint16_t>(close - start));
}

StrSlice StrWrap(StrSlice text, char opener) {
  if (!text.ok()) return text;
  const char closer = Closer(opener);
  Builder out;
  out.PutChar(opener);
  out.Put(text);
  out.PutChar(closer);
  return out.Push();
}

StrSlice StrQuote(StrSlice text, char quote) {
  if (!text.ok()) return text;
  if (Has(text, quote)) {
    // If the text holds the requested quote, the other one is used; e.g. it's with ' gets double
    // quotes. Holding both gives a data error.
    quote = quote == '"' ? '\'' : '"';
    if (Has(text, quote)) return StrSlice::Err(kErrData);
  }
  return StrWrap(text, quote);
}

int IsWrapped(StrSlice text, char opener) {
  // At least 2 bytes are needed, so a lone "(" is not wrapped while "()" is.
  return text.ok() && text.len > 1 && text.text[0] == opener &&
                 text.text[text.len - 1] == Closer(opener)
             ? 1
             : 0;
}

// Sorts `count` records of `size` bytes by memcmp into a pushed copy, leaving the caller's items
// untouched. A size of 0 or fewer than 2 items gives the copy unsorted.
StrSlice ItemSort(const void* items, uint16_t size, uint16_t count) {
  const uint32_t bytes = static_cast<uint32_t>(size) * count;
  if (bytes > kMaxTextLen) return StrSlice::Err(kErrStringTooLong);
  StrSlice copy = StrCopy(StrSlice(static_cast<const char*>(items), static_cast<uint16_t>(bytes)));
  if (!copy.ok() || size == 0 || count < 2) return copy;
  char* base = StackTopData();
  // Sorts the positions, then lays the items out in their order; equal
  // items keep the order they came in.
  std::vector<uint16_t> order(count);
  std::iota(order.begin(), order.end(), uint16_t{0});
  const auto at = [&](uint16_t i) { return base + static_cast<size_t>(i) * size; };
  std::stable_sort(order.begin(), order.end(),
                   [&](uint16_t a, uint16_t b) { return std::memcmp(at(a), at(b), size) < 0; });
  // Laid out through a temporary buffer, because permuting in place would overwrite records not
  // yet moved.
  std::vector<char> sorted(bytes);
  for (uint16_t i = 0; i < count; i++) std::memcpy(&sorted[static_cast<size_t>(i) * size], at(order[i]), size);
  std::memcpy(base, sorted.data(), bytes);
  return copy;
}

// --- Bounded buffers --------------------------------------------------------------

TextBuf TextBufNew(uint16_t owner, uint16_t capacity) {
  TextBuf buf;
  buf.data = static_cast<char*>(BlockAlloc(owner, capacity, 0));
  if (buf.data == nullptr) {
    buf.error = kErrOutOfMemory;
  } else {
    // On failure, capacity stays at its default and only the error is set.
    buf.capacity = capacity;
  }
  return buf;
}

void TextBufFree(uint16_t owner, TextBuf* buf) {
  if (buf->data != nullptr) IgnoreResult(BlockFree(owner, buf->data));
  *buf = TextBuf{};
}

StrSlice TextBufPut(TextBuf* buf, StrSlice text, uint16_t pos) {
  assert(buf != nullptr);
  // Errors are sticky: once set, every later put does nothing and gives an empty slice.
  if (buf->error != kOk) return StrSlice();
  if (!text.ok()) {
    buf->error = StrErr(text);
    return StrSlice();
  }
  // 65535 appends at the current length. Writing earlier only extends the length when it runs past
  // it.
  if (pos == kNotFound) pos = buf->length;
  // E.g. capacity 10 and length 4: appending 6 bytes fills it, while 7 sets kErrStrConcat.
  if (static_cast<uint32_t>(pos) + text.len > buf->capacity) {
    buf->error = kErrStrConcat;
    return StrSlice();
  }
  if (text.len != 0) std::memmove(buf->data + pos, text.text, text.len);
  if (pos + text.len > buf->length) buf->length = static_cast<uint16_t>(pos + text.len);
  return StrSlice(buf->data + pos, text.len);
}

}  // namespace gestor
