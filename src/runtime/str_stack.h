// StrStack: the arena of every temporary text.
//
// A stack of S entries over S x 1024 bytes (S = StackSizeSet, kStackEntries
// in normal running), built by MemInit. Entry 0 is the empty bottom; each push takes
// its length rounded up to 4 bytes. A text on the stack is valid until the
// stack is released below its entry.
//
// Discipline: mark on entry; push; on exit either release to the mark (the
// result is a number or a code) or move the one text result down to it.
// StackFrame does this for a scope so no early return leaks entries.
//
// Invariants (StackCheck): top index <= capacity - 1; the top pointer lies
// strictly inside the data area; entry k+1 starts at or after the end of
// entry k.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Entries of the stack in normal running (start-up sets it).
inline constexpr uint16_t kStackEntries = 512;
// Number of entries of the next stack built by MemInit (bytes: x 1024).
// REQUIRES: called before MemInit.
void StackSizeSet(uint16_t entries);
uint16_t StackSizeGet();

// Built and torn down by MemInit/MemDone.
ErrCode StackInit();
void StackDone();

uint16_t StackMark();
// Releases to `mark` and returns the top index afterwards; a mark at or above
// the capacity changes nothing (65535 just reads the mark).
uint16_t StackRelease(uint16_t mark);
StrSlice StackTop();

// Pushes an entry of `len` bytes filled with `fill` (255: unfilled).
// 0, or 145 when entries or bytes run out; a failed push changes nothing.
ErrCode StackPush(uint16_t len, uint8_t fill = 255);
// Writable bytes of the top entry (just pushed by StackPush).
char* StackTopData();
ErrCode StackPushCopy(StrSlice s);
ErrCode StackPushConcat(StrSlice a, StrSlice b);

// Releases to `mark` and pushes a copy of `s` (which may lie in the released
// area). Gives the new top entry, or `s` itself when it is an error slice.
StrSlice StackMoveDown(uint16_t mark, StrSlice s);
// Moves several texts down to `mark` in order, updating each slice to its new
// copy. 0 or the first error.
ErrCode StackMoveDownMany(uint16_t mark, std::initializer_list<StrSlice*> slices);

// 0, or 145 when fewer than `entries` entries remain.
ErrCode StackRoom(uint16_t entries);

struct StackArea {
  char* text;
  uint16_t len;
};
// The free bytes above the top (less 4, at most 65535); writable scratch that
// the next push will overwrite.
StackArea StackFreeArea();

// Debug check of the stack invariants.
bool StackCheck();

// Scope guard: marks on construction, releases on destruction unless the
// result was moved down with Return.
class StackFrame {
 public:
  StackFrame() : mark_(StackMark()) {}
  ~StackFrame() {
    if (!kept_) StackRelease(mark_);
  }
  StackFrame(const StackFrame&) = delete;
  StackFrame& operator=(const StackFrame&) = delete;

  uint16_t mark() const { return mark_; }
  // Moves `s` down to the mark and keeps it there.
  StrSlice Return(StrSlice s) {
    kept_ = true;
    return StackMoveDown(mark_, s);
  }
  // Leaves everything pushed since the mark in place.
  void Keep() { kept_ = true; }

 private:
  uint16_t mark_;
  bool kept_ = false;
};

}  // namespace gestor
