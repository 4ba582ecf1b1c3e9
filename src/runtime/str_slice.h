// StrSlice: a view of 8-bit Latin-1 text with a 16-bit length, and the text
// primitives every subsystem builds on.
//
// A slice never owns its bytes and is never NUL-terminated. A null pointer
// marks an error slice whose length field carries the ErrCode; operations
// that receive one pass it on, so failures travel through chains of text
// operations without checks at every step.
//
// Narrowing operations (sub, trim, unquote, list element) return views into
// the caller's bytes. Building operations push their one result on StrStack;
// it stays valid until the caller releases the stack below it.
//
// Positions are 0-based 16-bit offsets; kNotFound (65535) when absent. List
// element numbers are 1-based. Searches are quote-aware unless `plain`: a
// section between an apostrophe or double quote and the next same character
// is skipped, and a quote never closed hides everything after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/err_codes.h"

namespace gestor {

inline constexpr uint16_t kNotFound = 0xFFFF;
inline constexpr uint32_t kMaxTextLen = 0xFFFF;

extern const char kEmptyText[1];

struct StrSlice {
  const char* text;
  uint16_t len;

  constexpr StrSlice() : text(kEmptyText), len(0) {}
  constexpr StrSlice(const char* t, uint16_t n) : text(t), len(n) {}
  // From a string literal (its terminating NUL excluded).
  template <size_t N>
  constexpr StrSlice(const char (&lit)[N]) : text(lit), len(static_cast<uint16_t>(N - 1)) {}

  static constexpr StrSlice Err(ErrCode code) { return StrSlice(nullptr, code); }

  constexpr bool ok() const { return text != nullptr; }
  constexpr bool empty() const { return len == 0; }
  constexpr uint8_t operator[](uint16_t i) const { return static_cast<uint8_t>(text[i]); }
  std::string_view view() const { return ok() ? std::string_view(text, len) : std::string_view(); }
  std::string str() const { return std::string(view()); }
};

// Slice over a std::string's bytes (tests and host-facing code).
// REQUIRES: s.size() <= 65535.
StrSlice StrOf(const std::string& s);

// --- Slice basics -----------------------------------------------------------

// 0 for a valid slice; else its code, or 65535 when that field is 0.
inline ErrCode StrErr(StrSlice s) {
  if (s.ok()) return kOk;
  return s.len == 0 ? kErrNothing : ErrCode{s.len};
}
// Slice over a NUL-terminated text; null gives error slice 163.
StrSlice StrOf(const char* cstr);
// a when it is non-empty, else b.
inline StrSlice StrOr(StrSlice a, StrSlice b) { return a.len != 0 ? a : b; }
// The first failure wins.
inline ErrCode CodeOr(ErrCode a, ErrCode b) { return a != 0 ? a : b; }
// -1, 0, 1 (unsigned bytes, shorter is smaller); 159 for an error slice.
int StrCompare(StrSlice a, StrSlice b);
inline bool StrEq(StrSlice a, StrSlice b) { return StrCompare(a, b) == 0; }
// View of `count` bytes from `start`; a negative start counts from the end
// and then runs to the end. count 65535: to the end.
StrSlice StrSub(StrSlice s, int16_t start, uint16_t count = 0xFFFF);
// NUL-terminated copy on StrStack; an error slice gives "".
const char* StrCString(StrSlice s);

// --- Searching ----------------------------------------------------------------

uint16_t StrFindChar(StrSlice s, uint16_t start, char c, bool plain);
uint16_t StrFindAny(StrSlice s, uint16_t start, StrSlice set, bool plain);
uint16_t StrFindText(StrSlice s, StrSlice pattern, bool plain);
uint16_t StrFindLast(StrSlice s, char c, bool plain);
uint16_t StrFindLastAny(StrSlice s, StrSlice set, bool plain);
uint16_t StrFindLast(StrSlice s, StrSlice pattern, bool plain);
uint16_t StrCountText(StrSlice s, StrSlice pattern, bool plain);

// --- Trimming and normalising ------------------------------------------------

inline constexpr uint8_t kTrimLeft = 1;
inline constexpr uint8_t kTrimRight = 2;
inline constexpr uint8_t kTrimBoth = 3;

StrSlice StrTrim(StrSlice s, StrSlice set, uint8_t sides);
StrSlice StrTrimBlanks(StrSlice s, uint8_t sides = kTrimBoth);
// Inner view when enclosed in one matching pair of ' or ".
StrSlice StrUnquote(StrSlice s);
// Pushes the normalised token: trimmed and unquoted; upper-cased only when
// trimming and unquoting removed nothing.
StrSlice StrToken(StrSlice s);
// Pushes the copy in upper case (mode 1) or lower case (any other mode),
// ASCII letters only.
StrSlice StrCase(StrSlice s, int mode);

// --- Numbers -------------------------------------------------------------------

// 1 when the upper-cased text is one of YES, SI, Y, S, ON.
int StrIsTrue(StrSlice s);
// Decimal conversion (blanks, sign, digits); a truth word gives 1.
int16_t StrToInt(StrSlice s);
int32_t StrToLong(StrSlice s);
// printf into at most `max` bytes; pushes the result, or gives error slice 146
// (noted for FormatStrings) when it would not fit.
StrSlice StrFormat(uint16_t max, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// --- Building (each pushes one result) ---------------------------------------

StrSlice StrCopy(StrSlice s);
StrSlice StrConcat(StrSlice a, StrSlice b);
// a + sep + b, the separator only when both sides are non-empty.
StrSlice StrJoin(StrSlice a, StrSlice sep, StrSlice b);
StrSlice StrChar(char c);
StrSlice StrRepeat(StrSlice s, uint16_t count);
// Copy of s with b written over it at `pos` (negative: from the end),
// truncated at the end of the copy.
StrSlice StrOverwrite(StrSlice s, int16_t pos, StrSlice b);

// --- Platform text (16-bit) --------------------------------------------------

// Pushes the 16-bit form (with a few Spanish accents folded to plain letters)
// and a terminating zero; null when the push fails.
const char16_t* StrWide(StrSlice s);
// Pushes the 8-bit form of a NUL-terminated 16-bit text (low bytes).
StrSlice StrNarrow(const char16_t* wide);

// --- Delimited lists (separator 0: NUL-separated) -----------------------------

StrSlice ListItem(StrSlice list, char sep, uint16_t n);
StrSlice ListRest(StrSlice list, char sep);
uint16_t ListPos(StrSlice list, StrSlice word, char sep);
// ListPos when the position is within the `count` entries of a table kept
// beside the list, else 0. Every table indexed by the position of a name in
// a list built from a file goes through here: such a list can hold more
// elements than its table (a name with the separator or a quote in it).
uint16_t ListPosWithin(StrSlice list, StrSlice word, char sep, size_t count);
uint16_t ListCount(StrSlice list, char sep);
int16_t ListItemInt(StrSlice list, char sep, uint16_t n);

}  // namespace gestor
