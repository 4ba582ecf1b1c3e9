// LocalLists over guarded memory blocks.
#include "runtime/local_lists.h"

#include <cassert>
#include <cstring>

#include "runtime/mem_blocks.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// A list is absent while `items` is null. The 24 entries sit in the header
// block itself, so a list costs one memory block, not two.
struct LocalList {
  char* items;     // block of at least count * size bytes
  uint16_t size;
  uint16_t count;
};

struct LocalState {
  LocalList* header = nullptr;   // kLocalLists entries, a block of its own
};

LocalState g_local;

LocalList* ListAt(uint16_t list) {
  if (g_local.header == nullptr || list >= kLocalLists) return nullptr;
  LocalList* l = &g_local.header[list];
  return l->items != nullptr ? l : nullptr;
}

// Frees a list's items and marks it absent.
void Drop(LocalList* l) {
  IgnoreResult(BlockFree(kOwnerLocalLists, l->items));
  *l = LocalList{};
}

// Reallocates the items block to exactly `count` items, zero-filled past the
// old ones. False when memory runs out (the list is unchanged).
bool Grow(LocalList* l, uint16_t count) {
  char* items = static_cast<char*>(
      BlockAlloc(kOwnerLocalLists, static_cast<uint32_t>(count) * l->size, 0));
  if (items == nullptr) return false;
  if (l->items != nullptr) {
    std::memcpy(items, l->items, static_cast<size_t>(l->count) * l->size);
    IgnoreResult(BlockFree(kOwnerLocalLists, l->items));
  }
  l->items = items;
  l->count = count;
  return true;
}

}  // namespace

ErrCode LocalInit() {
  if (g_local.header != nullptr) return kOk;
  void* header = BlockAlloc(kOwnerLocalLists, kLocalLists * sizeof(LocalList), 0);
  if (header == nullptr) return kErrOutOfMemory;
  g_local.header = static_cast<LocalList*>(header);
  return kOk;
}

void LocalFree() {
  if (g_local.header == nullptr) return;
  for (uint16_t i = 0; i < kLocalLists; i++) {
    if (g_local.header[i].items != nullptr) Drop(&g_local.header[i]);
  }
  IgnoreResult(BlockFree(kOwnerLocalLists, g_local.header));
  g_local.header = nullptr;
}

void* LocalSet(uint16_t list, uint16_t index, const void* item, uint16_t size) {
  if (g_local.header == nullptr || list >= kLocalLists || size == 0) return nullptr;
  LocalList* l = &g_local.header[list];
  if (l->items == nullptr) {
    *l = LocalList{nullptr, size, 0};
    if (!Grow(l, 1)) {
      *l = LocalList{};
      return nullptr;
    }
  }
  if (size != l->size) return nullptr;
  StackFrame frame;
  if (index >= l->count) {
    // Growing frees the old items, which may hold the source.
    const char* src = static_cast<const char*>(item);
    if (src != nullptr && src >= l->items && src < l->items + static_cast<size_t>(l->count) * size) {
      if (StackPushCopy(StrSlice(src, size)) != kOk) return nullptr;
      item = StackTopData();
    }
    if (!Grow(l, static_cast<uint16_t>(index + 1))) return nullptr;
  }
  char* at = l->items + static_cast<size_t>(index) * size;
  if (item != nullptr) {
    std::memcpy(at, item, size);
  } else {
    std::memset(at, 0, size);
  }
  return at;
}

void* LocalGet(uint16_t list, uint16_t index) {
  LocalList* l = ListAt(list);
  if (l == nullptr || index >= l->count) return nullptr;
  return l->items + static_cast<size_t>(index) * l->size;
}

ErrCode LocalRemove(uint16_t list, uint16_t index) {
  LocalList* l = ListAt(list);
  if (l == nullptr || index >= l->count) return kErrStructMem;
  char* at = l->items + static_cast<size_t>(index) * l->size;
  std::memmove(at, at + l->size, static_cast<size_t>(l->count - index - 1) * l->size);
  if (--l->count == 0) Drop(l);
  return kOk;
}

uint16_t LocalCount(uint16_t list, int what) {
  const LocalList* l = ListAt(list);
  if (l == nullptr) return 0;
  return what == kLocalItemSize ? l->size : l->count;
}

}  // namespace gestor
