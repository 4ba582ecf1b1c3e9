// Sorted lists of fixed-size items (SORT$).
#include "expr/sort_lists.h"

#include <cstring>

#include "runtime/mem_blocks.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

constexpr uint32_t kFirstItems = 16;

// The state of one list, carried between calls in a handle text of kSortHandleLen bytes that each
// call reads and pushes again; the block holds count items of item_size bytes in sorted order,
// compared on their first key_len bytes.
struct Handle {
  void* block = nullptr;
  uint32_t used = 0;
  uint16_t key_len = 0;
  uint16_t item_size = 0;
  uint16_t count = 0;
  uint16_t cursor = 0;
  uint8_t options = 0;
};

// Blocks this module owns; a handle may only name one of them.
struct SortState {
  void* live[kBlockSlots] = {};
};
// The slot table that ReadHandle checks block pointers against; a list takes a slot when it gets
// its first block and gives it back in Release.
SortState g_sort;

// A null slot never matches, so a null block is handled by ReadHandle before it asks here.
bool Owned(const void* block) {
  for (void* b : g_sort.live) {
    if (b != nullptr && b == block) return true;
  }
  return false;
}

// A slot is free when empty or when its block has gone with the memory
// blocks (the engine was torn down without SortListsDone).
bool FreeSlot(void* b) { return b == nullptr || BlockSize(b) == 0; }

// Asked before a list's first block is allocated, so every block this module allocates gets a
// slot.
bool HasFreeSlot() {
  for (void* b : g_sort.live) {
    if (FreeSlot(b)) return true;
  }
  return false;
}

// With a null old_block this takes the first free slot; otherwise it puts new_block where
// old_block was, and a null new_block frees that slot.
void Track(void* old_block, void* new_block) {
  for (void*& b : g_sort.live) {
    if (old_block == nullptr ? FreeSlot(b) : b == old_block) {
      b = new_block;
      return;
    }
  }
}

// The layout is the block pointer at 0, used at 8, key_len at 12, item_size at 14, count at 16,
// cursor at 18 and options at 20. Each change comes back as a new handle text, and after Reserve
// its block pointer may differ.
StrSlice PushHandle(const Handle& h) {
  if (StackPush(kSortHandleLen, 0) != kOk) return StrSlice::Err(kErrOutOfMemory);
  char* p = StackTopData();
  std::memcpy(p + 0, &h.block, sizeof(void*));
  std::memcpy(p + 8, &h.used, 4);
  std::memcpy(p + 12, &h.key_len, 2);
  std::memcpy(p + 14, &h.item_size, 2);
  std::memcpy(p + 16, &h.count, 2);
  std::memcpy(p + 18, &h.cursor, 2);
  p[20] = static_cast<char>(h.options);
  return StackTop();
}

// Reads and checks a handle text.
ErrCode ReadHandle(StrSlice text, Handle* h) {
  static_assert(sizeof(void*) <= 8, "the handle keeps the block pointer in 8 bytes");
  if (!text.ok()) return StrErr(text);
  if (text.len != kSortHandleLen) return kErrSyntax;
  std::memcpy(&h->block, text.text + 0, sizeof(void*));
  std::memcpy(&h->used, text.text + 8, 4);
  std::memcpy(&h->key_len, text.text + 12, 2);
  std::memcpy(&h->item_size, text.text + 14, 2);
  std::memcpy(&h->count, text.text + 16, 2);
  std::memcpy(&h->cursor, text.text + 18, 2);
  h->options = static_cast<uint8_t>(text.text[20]);
  // used must equal count times item_size, and the block must hold that many bytes, so every
  // ItemAt below count stays inside the block.
  const uint32_t bytes = static_cast<uint32_t>(h->count) * h->item_size;
  if (h->item_size == 0 || h->key_len > h->item_size || h->used != bytes) return kErrSyntax;
  if (h->block == nullptr) return h->count == 0 ? kOk : kErrSyntax;
  if (!Owned(h->block) || BlockSize(h->block) < bytes) return kErrSyntax;
  return kOk;
}

char* ItemAt(const Handle& h, uint16_t i) {
  return static_cast<char*>(h.block) + static_cast<uint32_t>(i) * h.item_size;
}

// Room for one more item, moving the items to a larger block when needed.
ErrCode Reserve(Handle* h) {
  // count is 16 bits, so a list stops at 0xFFFF items.
  const uint32_t need = h->used + h->item_size;
  if (h->count == 0xFFFF) return kErrOutOfMemory;
  if (h->block != nullptr && BlockSize(h->block) >= need) return kOk;
  // For example, with 10-byte items the first block is 160 bytes; the 17th item needs 170, so the
  // block doubles to 320.
  uint32_t size = h->block == nullptr ? kFirstItems * h->item_size : BlockSize(h->block) * 2;
  if (size < need) size = need;
  if (h->block == nullptr && !HasFreeSlot()) return kErrOutOfMemory;
  void* fresh = BlockAlloc(kOwnerSort, size, 0);
  if (fresh == nullptr) return kErrOutOfMemory;
  if (h->block != nullptr) {
    std::memcpy(fresh, h->block, h->used);
    IgnoreResult(BlockFree(kOwnerSort, h->block));
  }
  Track(h->block, fresh);
  h->block = fresh;
  return kOk;
}

// A key length of 0 makes all items equal, so Insert keeps them in the order they arrived.
int Compare(const Handle& h, const char* a, const char* b) {
  int d = h.key_len == 0 ? 0 : std::memcmp(a, b, h.key_len);
  return (h.options & kSortDescending) ? -d : d;
}

ErrCode Insert(Handle* h, StrSlice item) {
  if (!item.ok()) return StrErr(item);
  if (item.len > h->item_size) return kErrData;
  // The item is padded with blanks to item_size on the string stack, and the frame takes that
  // entry back on return.
  StackFrame frame;
  if (StackPush(h->item_size, ' ') != kOk) return kErrOutOfMemory;
  char* padded = StackTopData();
  std::memcpy(padded, item.text, item.len);
  // Before the first item whose key compares greater.
  uint16_t at = 0;
  // Equal keys do not stop the scan, so a new item goes after its equals; with kSortUnique an
  // equal key drops the item and still reports kOk.
  while (at < h->count) {
    int d = Compare(*h, ItemAt(*h, at), padded);
    if (d == 0 && (h->options & kSortUnique)) return kOk;
    if (d > 0) break;
    at++;
  }
  // Reserve runs after the search, so a dropped duplicate never grows the block. The slot is taken
  // after it because the items may have moved.
  ErrCode rc = Reserve(h);
  if (rc != kOk) return rc;
  char* slot = ItemAt(*h, at);
  // Shifts the items from `at` to the end up by one item.
  std::memmove(slot + h->item_size, slot, static_cast<size_t>(h->count - at) * h->item_size);
  std::memcpy(slot, padded, h->item_size);
  h->count++;
  h->used += h->item_size;
  return kOk;
}

void Release(Handle* h) {
  if (h->block == nullptr) return;
  Track(h->block, nullptr);
  IgnoreResult(BlockFree(kOwnerSort, h->block));
  h->block = nullptr;
}

StrSlice ItemOut(const Handle& h, const char* item) {
  StrSlice s(item, h.item_size);
  return (h.options & kSortTrim) ? StrTrimBlanks(s, kTrimRight) : s;
}

}  // namespace

// Frees the blocks still alive; a block with size 0 has already gone with the memory blocks, and
// its slot is only cleared.
void SortListsDone() {
  for (void*& b : g_sort.live) {
    if (b != nullptr && BlockSize(b) != 0) IgnoreResult(BlockFree(kOwnerSort, b));
    b = nullptr;
  }
}

// The smaller size is the key and the larger is the item: SortNew(20, 8) gives an 8-byte key in
// 20-byte items. No block exists until the first add.
StrSlice SortNew(uint16_t a, uint16_t b, uint8_t options) {
  Handle h;
  h.key_len = a < b ? a : b;
  h.item_size = a < b ? b : a;
  h.options = options;
  if (h.item_size == 0) return StrSlice::Err(kErrSyntax);
  return PushHandle(h);
}

StrSlice SortAdd(StrSlice handle, StrSlice item) {
  Handle h;
  ErrCode rc = ReadHandle(handle, &h);
  if (rc == kOk) rc = Insert(&h, item);
  return rc == kOk ? PushHandle(h) : StrSlice::Err(rc);
}

StrSlice SortMove(StrSlice handle, SortStep step, int16_t* ier) {
  Handle h;
  ErrCode rc = ReadHandle(handle, &h);
  if (rc != kOk) return StrSlice::Err(rc);
  *ier = 0;
  const int last = h.count - 1;
  int at = h.cursor;
  switch (step) {
    case kSortFirst:
      at = 0;
      break;
    case kSortLast:
      at = last;
      break;
    case kSortNext:
      at++;
      break;
    case kSortPrevious:
      at--;
      break;
  }
  // An empty list, or a move past either end, sets *ier to 2 and clamps. With 5 items and the
  // cursor at 4, kSortNext gives 5 > 4, so the cursor stays at 4.
  if (h.count == 0) {
    *ier = 2;
    at = 0;
  } else if (at > last || at < 0) {
    *ier = 2;
    at = at < 0 ? 0 : last;
  }
  h.cursor = static_cast<uint16_t>(at);
  return PushHandle(h);
}

StrSlice SortGet(StrSlice handle) {
  Handle h;
  ErrCode rc = ReadHandle(handle, &h);
  if (rc != kOk) return StrSlice::Err(rc);
  // An empty list leaves the cursor at 0 with no item there, which gives an empty text.
  if (h.cursor >= h.count) return StrSlice();
  return StrCopy(ItemOut(h, ItemAt(h, h.cursor)));
}

ErrCode SortKill(StrSlice handle) {
  Handle h;
  ErrCode rc = ReadHandle(handle, &h);
  if (rc == kOk) Release(&h);
  return rc;
}

StrSlice SortList(StrSlice list, uint8_t options) {
  if (!list.ok()) return list;
  const char sep = (options & kSortNulList) ? 0 : ',';
  const uint16_t n = list.empty() ? 0 : ListCount(list, sep);
  Handle h;
  h.options = options;
  for (uint16_t i = 1; i <= n; i++) {
    uint16_t len = ListItem(list, sep, i).len;
    if (len > h.item_size) h.item_size = len;
  }
  // Items are as long as the longest one and are keyed on their whole length. An empty list, or
  // one whose items are all empty, comes back unchanged.
  if (n == 0 || h.item_size == 0) return StrCopy(list);
  h.key_len = h.item_size;
  StackFrame frame;
  ErrCode rc = kOk;
  for (uint16_t i = 1; i <= n && rc == kOk; i++) rc = Insert(&h, ListItem(list, sep, i));
  // Items plus separators: 3 items of 5 bytes give 3 × 6 − 1 = 17. With kSortTrim the filled
  // length may be shorter.
  const uint32_t total = static_cast<uint32_t>(h.count) * (h.item_size + 1u) - 1u;
  if (rc == kOk && total > kMaxTextLen) rc = kErrStringTooLong;
  if (rc == kOk && StackPush(static_cast<uint16_t>(total)) != kOk) rc = kErrOutOfMemory;
  StrSlice out;
  if (rc == kOk) {
    char* p = StackTopData();
    uint16_t len = 0;
    for (uint16_t i = 0; i < h.count; i++) {
      StrSlice item = ItemOut(h, ItemAt(h, i));
      if (i) p[len++] = sep;
      std::memcpy(p + len, item.text, item.len);
      len = static_cast<uint16_t>(len + item.len);
    }
    out = StrSlice(p, len);
  }
  // The temporary block is freed whether the sort worked or not.
  Release(&h);
  if (rc != kOk) return StrSlice::Err(rc);
  return frame.Return(out);
}

}  // namespace gestor
