// Text utilities above the primitives: KEY:value parameters, list editing
// and combination, numeric ranges, rewriting, bracket pairs and quoting,
// sorting fixed-size items, and bounded text buffers.
//
// Operations that build text push their one result on StrStack (error slice
// 145 when it is full, 146 when it would pass 65535 bytes); views point into
// the caller's bytes. Quote-awareness and list rules are those of StrSlice.
// Bracket pairs: "[" closes with "]", "(" with ")", "{" with "}", "<" with
// ">"; any other character closes itself.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// --- Parameters ---------------------------------------------------------------
// Entries KEY:value or KEY=value (keys case-sensitive), separated by any of
// ": &/" (normal form) or by NUL bytes (NUL form).

// The characters that end a value and may stand before a key (normal form).
inline constexpr StrSlice kKeyDelims = ": &/";

struct KeyHit {
  uint16_t pos;   // kNotFound when the key is absent
  uint16_t len;
};

// Where the key's value lies in `text`. KEY: is tried before KEY=.
KeyHit KeyFind(StrSlice text, StrSlice key, bool nul_form);
// Pushes the value (unquoted unless the key contains "%") and gives 0, or
// gives 65535 when the key is absent (nothing pushed). `value` receives the
// pushed text when not null.
ErrCode KeyCopy(StrSlice text, StrSlice key, StrSlice* value = nullptr);

inline constexpr int kKeyRaw = 0;       // the value as written
inline constexpr int kKeyUnquote = 1;   // enclosing quotes removed (a view)
inline constexpr int kKeyToken = 3;     // StrToken: pushed, upper-cased unless quoted
// The value in the given form; empty when the key is absent.
StrSlice KeyValue(StrSlice text, StrSlice key, int form, bool nul_form = false);

// --- Lists ----------------------------------------------------------------------

// Pushes `list` with element n set to `value`: n = 0 appends; n beyond the
// count pads with empty elements; a negative n deletes element -n with one
// separator (nothing when -n is beyond the count).
StrSlice ListSetItem(StrSlice list, StrSlice value, char sep, int16_t n);

struct ListParts {
  ErrCode err;        // 0, or why the array could not be pushed
  uint16_t count;
  const StrSlice* items;   // `count` views into the list, on StrStack
};
// One view per element; the array is pushed as one StrStack entry.
ListParts ListSplit(StrSlice list, char sep);

inline constexpr int kListLongest = 0;
inline constexpr int kListShortest = 1;
// The longest (mode 0) or shortest (mode 1) element's length, a quoted
// element counted without its quotes; 0 for an empty list.
uint16_t ListMaxLen(StrSlice list, char sep, int mode);

// Pushes a followed by the elements of b not in a, joined with sep_a.
StrSlice ListUnion(StrSlice a, char sep_a, StrSlice b, char sep_b);
// Pushes the elements of a not in b, joined with sep_a.
StrSlice ListMinus(StrSlice a, char sep_a, StrSlice b, char sep_b);

// 1 when low <= number <= high for a range "low-high" (or a single number).
int RangeHas(StrSlice range, int32_t number);
// 1-based position of the first range of a comma list holding the number; 0.
uint16_t RangeFind(StrSlice ranges, int32_t number);

// --- Rewriting --------------------------------------------------------------------

// Every non-overlapping occurrence of `pattern`, left to right, replaced.
// A pattern of one quote character is always searched plainly. A result that
// cannot be pushed is noted as 160 for STRCONCAT and returned.
StrSlice StrReplace(StrSlice text, StrSlice pattern, StrSlice replacement, bool plain);
// `patterns` is cut into equal parts, one per character of `chars`; part k
// is replaced everywhere, plainly, by character k, in order.
StrSlice StrReplaceEach(StrSlice text, StrSlice patterns, StrSlice chars);
// Every run of `c` reduced to one.
StrSlice StrSqueeze(StrSlice text, char c, bool plain);
// Only the characters that are in `set`.
StrSlice StrKeep(StrSlice text, StrSlice set);
// Each character of `from` replaced by the one at the same position of `to`
// (characters past the end of `to` stay as they are).
StrSlice StrTranslate(StrSlice text, StrSlice from, StrSlice to);

// The closer of a bracket opener (the character itself for non-brackets).
char Closer(char opener);
// View between the first `opener` and its matching closer, nesting counted
// for brackets; empty when either is missing.
StrSlice StrInner(StrSlice text, char opener, bool plain);
// Pushes opener + text + closer.
StrSlice StrWrap(StrSlice text, char opener);
// Pushes the text in `quote` or, when it holds that one, in the other of
// ' and "; error slice 163 when it holds both.
StrSlice StrQuote(StrSlice text, char quote);
// 1 when the text is longer than 1, starts with `opener` and ends with its
// closer.
int IsWrapped(StrSlice text, char opener);

// Pushes a copy of `count` items of `size` bytes sorted in ascending byte
// order (stable).
StrSlice ItemSort(const void* items, uint16_t size, uint16_t count);

// --- Bounded buffers --------------------------------------------------------------

struct TextBuf {
  ErrCode error = kOk;     // the first failure; later writes are ignored
  uint16_t capacity = 0;
  char* data = nullptr;    // a memory block owned by the creator's tag
  uint16_t length = 0;
};

// A buffer over a new memory block of `owner`; error 145 when none is had.
TextBuf TextBufNew(uint16_t owner, uint16_t capacity);
// Frees the block (with the tag it was created with).
void TextBufFree(uint16_t owner, TextBuf* buf);
// Writes `text` at `pos` (65535: at the end); the view of the written bytes,
// or empty when the buffer has failed or the text does not fit (error 153).
StrSlice TextBufPut(TextBuf* buf, StrSlice text, uint16_t pos);

}  // namespace gestor
