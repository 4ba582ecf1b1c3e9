// Guarded memory block table.
//
// Each heap request is size + 4 bytes; the 4 bytes after the usable area
// hold the guard. The descriptor table itself is such a guarded block.
#include "runtime/mem_blocks.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "runtime/str_stack.h"

namespace gestor {

namespace {

// BlockFree compares these four bytes, copied after every block's usable area, before it releases
// the block. A write past the end then surfaces as kErrMemOverflow.
constexpr uint8_t kGuard[4] = {0x00, 0x21, 0x21, 0x00};

// A slot is free while `base` is null. `size` is the usable size only, without the guard.
struct BlockDesc {
  uint16_t owner;
  uint32_t size;
  char* base;   // null: free descriptor
};

struct MemState {
  BlockDesc* descs = nullptr;   // kBlockSlots entries, guarded
};

MemState g_mem;

// Asks the heap for size + 4 bytes and writes the guard at offset `size`. The usable bytes are
// left as the heap gives them.
char* GuardedAlloc(uint32_t size) {
  char* p = static_cast<char*>(std::malloc(static_cast<size_t>(size) + sizeof kGuard));
  if (p != nullptr) std::memcpy(p + size, kGuard, sizeof kGuard);
  return p;
}

bool GuardIntact(const char* base, uint32_t size) {
  return std::memcmp(base + size, kGuard, sizeof kGuard) == 0;
}

// Linear scan of all kBlockSlots slots for an exact base match. A pointer into the middle of a
// block is not found, nor is anything before MemInit.
BlockDesc* FindDesc(const void* block) {
  if (g_mem.descs == nullptr || block == nullptr) return nullptr;
  for (uint16_t i = 0; i < kBlockSlots; i++) {
    if (g_mem.descs[i].base == block) return &g_mem.descs[i];
  }
  return nullptr;
}

}  // namespace


// The table is zeroed so that every slot starts free. If StackInit fails, MemDone unwinds what was
// built, and the caller sees StackInit's error.
ErrCode MemInit() {
  if (g_mem.descs != nullptr) return kErrUndefWarning;
  const uint32_t bytes = kBlockSlots * sizeof(BlockDesc);
  char* table = GuardedAlloc(bytes);
  if (table == nullptr) return kErrOutOfMemory;
  std::memset(table, 0, bytes);
  g_mem.descs = reinterpret_cast<BlockDesc*>(table);
  ErrCode rc = StackInit();
  if (rc != kOk) MemDone();
  return rc;
}

void MemDone() {
  if (g_mem.descs == nullptr) return;
  // The string stack lives in blocks of this table, so it is torn down while the table still
  // exists. The loop below then frees every remaining block, whatever its owner.
  StackDone();
  for (uint16_t i = 0; i < kBlockSlots; i++) {
    std::free(g_mem.descs[i].base);
    g_mem.descs[i] = BlockDesc{};
  }
  std::free(g_mem.descs);
  g_mem.descs = nullptr;
}

void* BlockAlloc(uint16_t owner, uint32_t size, uint8_t fill) {
  if (g_mem.descs == nullptr) return nullptr;
  // Takes the first free slot. When that heap request fails, the call gives up without trying
  // other slots.
  for (uint16_t i = 0; i < kBlockSlots; i++) {
    BlockDesc& d = g_mem.descs[i];
    if (d.base != nullptr) continue;
    char* p = GuardedAlloc(size);
    if (p == nullptr) return nullptr;
    if (fill != kNoFill) std::memset(p, fill, size);
    d = BlockDesc{owner, size, p};
    return p;
  }
  return nullptr;
}

// The checks run in order: live block, then guard, then owner. A damaged guard is reported even
// when the owner is also wrong.
ErrCode BlockFree(uint16_t owner, void* block) {
  BlockDesc* d = FindDesc(block);
  if (d == nullptr) return kErrMemAlloc;
  if (!GuardIntact(d->base, d->size)) return kErrMemOverflow;
  if (d->owner != owner) return kErrInternal;
  std::free(d->base);
  *d = BlockDesc{};
  return kOk;
}

uint32_t BlockSize(const void* block) {
  const BlockDesc* d = FindDesc(block);
  return d == nullptr ? 0 : d->size;
}

ErrCode BlockWrite(void* block, uint32_t offset, StrSlice s) {
  if (!s.ok()) return StrErr(s);
  const BlockDesc* d = FindDesc(block);
  // The sum is taken in 64 bits, so an offset near 2^32 cannot wrap around and pass the bound
  // check.
  if (d == nullptr || static_cast<uint64_t>(offset) + s.len > d->size) {
    return kErrDataOutBound;
  }
  std::memmove(d->base + offset, s.text, s.len);
  return kOk;
}

char* BlockCursorPut(BlockCursor* cursor, StrSlice s, bool align) {
  assert(cursor != nullptr);
  if (cursor->err != kOk) return nullptr;
  // Padding rounds up to a multiple of 4. For example, used 5 writes at 8, while used 8 stays at
  // 8.
  uint32_t at = align ? (cursor->used + 3u) & ~3u : cursor->used;
  ErrCode rc = BlockWrite(cursor->block, at, s);
  if (rc != kOk) {
    cursor->err = rc;
    return nullptr;
  }
  cursor->used = at + s.len;
  return static_cast<char*>(cursor->block) + at;
}

}  // namespace gestor
