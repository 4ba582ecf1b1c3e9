// Sorted lists of fixed-size items behind SORT$: a list lives in one memory
// block (owner 12) and is known to expressions by a 24-byte handle text that
// every command takes back and returns updated.
//
// Handle bytes (host byte order):
//   0  8  block pointer (null: no item yet)
//   8  4  used bytes of the block
//   12 2  key length (bytes compared)
//   14 2  item size
//   16 2  item count
//   18 2  cursor (0-based item)
//   20 1  options: 1 unique keys, 2 descending, 128 right-trim items on output
//   21 3  zero
// A handle comes from outside (an expression), so every command checks it
// against the live memory blocks before touching the items: a text that is
// not 24 bytes, or whose block is not a live sort block large enough for its
// items, gives 147.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint16_t kOwnerSort = 12;
inline constexpr uint16_t kSortHandleLen = 24;

inline constexpr uint8_t kSortUnique = 1;
inline constexpr uint8_t kSortDescending = 2;
inline constexpr uint8_t kSortNulList = 64;
inline constexpr uint8_t kSortTrim = 128;

// A new empty list: key length min(a, b), item size max(a, b).
StrSlice SortNew(uint16_t a, uint16_t b, uint8_t options);
// Inserts the item (padded with blanks to the item size; longer: 163) in
// key order; with unique keys an equal key is not added. The updated handle.
StrSlice SortAdd(StrSlice handle, StrSlice item);
enum SortStep : uint8_t { kSortFirst, kSortNext, kSortPrevious, kSortLast };
// Moves the cursor. `*ier` is 0, or 2 when the move went past an end (the
// cursor stays on the last or first item). The updated handle.
StrSlice SortMove(StrSlice handle, SortStep step, int16_t* ier);
// The item at the cursor, or the empty text when there is none.
StrSlice SortGet(StrSlice handle);
// Frees the items. 0 or 147.
ErrCode SortKill(StrSlice handle);

// Frees every list still alive; run at start-up and before the memory
// blocks are torn down.
void SortListsDone();

// Sorts the elements of a comma list (NUL-separated with kSortNulList),
// padded to the longest; joined again, right-trimmed with kSortTrim.
StrSlice SortList(StrSlice list, uint8_t options);

}  // namespace gestor
