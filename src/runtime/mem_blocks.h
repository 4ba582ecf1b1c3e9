// Guarded memory blocks: a fixed table of owned heap blocks, each tagged with
// the number of its owner and followed by four guard bytes 00 21 21 00.
// The table lives from MemInit to MemDone; MemInit also builds the string
// stack on two of its blocks (owner 9).
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// Owner tags of the runtime foundation; other subsystems use 7, 10, 12, 13,
// 19, 20 and 21.
inline constexpr uint16_t kOwnerDynStrings = 1;
inline constexpr uint16_t kOwnerStrStack = 9;
inline constexpr uint16_t kOwnerLocalLists = 15;

inline constexpr uint8_t kNoFill = 255;   // fill byte meaning "leave unfilled"
inline constexpr uint16_t kBlockSlots = 64;

// Creates the descriptor table and the string stack.
// 0; 124 when already initialised; 145 when memory cannot be obtained.
ErrCode MemInit();

// Frees every live block, then the descriptor table. Safe to call twice.
void MemDone();

// A new block of `size` usable bytes filled with `fill` (kNoFill: unfilled);
// null when no descriptor is free or the heap refuses.
void* BlockAlloc(uint16_t owner, uint32_t size, uint8_t fill);

// 0; 154 not a live block; 180 guard damaged; 141 wrong owner. On any
// failure the block stays allocated.
ErrCode BlockFree(uint16_t owner, void* block);

// Usable size of a live block, 0 when `block` is not one.
uint32_t BlockSize(const void* block);

// Copies `s` into the block at `offset`. 0; 168 when `block` is not a block
// or the bytes would pass its end.
ErrCode BlockWrite(void* block, uint32_t offset, StrSlice s);

// Sequential writer into one block. The first failure sticks in `err` and
// every later put returns null.
struct BlockCursor {
  void* block = nullptr;
  uint32_t used = 0;
  ErrCode err = kOk;
};

// Writes `s` at the cursor (after padding `used` to a multiple of 4 when
// `align`), advances it and returns where the bytes went; null on failure.
char* BlockCursorPut(BlockCursor* cursor, StrSlice s, bool align);

}  // namespace gestor
