// StrStack: bump allocation over one data block, bulk release by mark.
#include "runtime/str_stack.h"

#include <cassert>
#include <cstring>

#include "runtime/mem_blocks.h"

namespace gestor {

namespace {

// One pushed text: where it starts and its unpadded length. The next entry begins at text plus the
// padded length, which is what StackRelease and StackCheck rely on.
struct Entry {
  char* text;
  uint32_t len;
};

// The single stack shared by every caller. Only size_param outlives StackDone; everything else is
// rebuilt by StackInit.
struct StackState {
  uint16_t size_param = 128;   // entries of the next stack
  uint16_t capacity = 0;
  char* data = nullptr;        // capacity * 1024 bytes
  char* data_end = nullptr;
  Entry* entries = nullptr;
  uint16_t top = 0;
  char* top_ptr = nullptr;     // first free byte
};

StackState g_stack;

// Rounds up to a multiple of 4, e.g. 5 -> 8 and 8 -> 8, so every entry starts on a 4-byte
// boundary.
inline uint32_t Padded(uint32_t len) { return (len + 3u) & ~3u; }

inline char* EntryEnd(const Entry& e) { return e.text + Padded(e.len); }

}  // namespace

void StackSizeSet(uint16_t entries) {
  assert(g_stack.data == nullptr);
  g_stack.size_param = entries;
}

uint16_t StackSizeGet() { return g_stack.size_param; }

ErrCode StackInit() {
  const uint16_t n = g_stack.size_param;
  // Entry 0 is the fixed empty bottom, so at least one more entry is needed for a push to succeed.
  if (n < 2) return kErrOutOfMemory;
  const uint32_t bytes = static_cast<uint32_t>(n) * 1024u;
  auto* data = static_cast<char*>(BlockAlloc(kOwnerStrStack, bytes, kNoFill));
  auto* entries = static_cast<Entry*>(BlockAlloc(kOwnerStrStack, n * sizeof(Entry), kNoFill));
  // If either block failed, both are freed before failing, so no half-built stack is left with
  // data set.
  if (data == nullptr || entries == nullptr) {
    IgnoreResult(BlockFree(kOwnerStrStack, data));
    IgnoreResult(BlockFree(kOwnerStrStack, entries));
    return kErrOutOfMemory;
  }
  g_stack.capacity = n;
  g_stack.data = data;
  g_stack.data_end = data + bytes;
  g_stack.entries = entries;
  // The empty bottom entry sits at the start of the data, so releasing to mark 0 puts the top
  // pointer back at the first byte.
  g_stack.entries[0] = Entry{data, 0};
  g_stack.top = 0;
  g_stack.top_ptr = data;
  return kOk;
}

void StackDone() {
  if (g_stack.data == nullptr) return;
  IgnoreResult(BlockFree(kOwnerStrStack, g_stack.entries));
  IgnoreResult(BlockFree(kOwnerStrStack, g_stack.data));
  const uint16_t size_param = g_stack.size_param;
  // Clears every pointer so that a later StackInit starts fresh, but keeps the size chosen with
  // StackSizeSet.
  g_stack = StackState{};
  g_stack.size_param = size_param;
}

bool StackCheck() {
  if (g_stack.data == nullptr) return true;
  if (g_stack.top >= g_stack.capacity) return false;
  if (g_stack.top_ptr < g_stack.data || g_stack.top_ptr >= g_stack.data_end) return false;
  for (uint16_t k = 0; k < g_stack.top; k++) {
    // Entries must not overlap. Only the unpadded end is checked, so padding bytes between entries
    // are allowed.
    if (g_stack.entries[k + 1].text < g_stack.entries[k].text + g_stack.entries[k].len) return false;
  }
  return EntryEnd(g_stack.entries[g_stack.top]) == g_stack.top_ptr;
}

uint16_t StackMark() { return g_stack.top; }

uint16_t StackRelease(uint16_t mark) {
  // A mark at or beyond the capacity only reads the top; e.g. StackRelease(65535) returns the
  // current top index.
  if (mark < g_stack.capacity && g_stack.data != nullptr) {
    assert(mark <= g_stack.top);
    g_stack.top = mark;
    // The free area restarts right after the padded end of the mark's entry, so every text pushed
    // above it becomes invalid.
    g_stack.top_ptr = EntryEnd(g_stack.entries[mark]);
  }
  return g_stack.top;
}

StrSlice StackTop() {
  if (g_stack.data == nullptr) return StrSlice();
  const Entry& e = g_stack.entries[g_stack.top];
  return StrSlice(e.text, static_cast<uint16_t>(e.len));
}

char* StackTopData() {
  assert(g_stack.data != nullptr);
  return g_stack.entries[g_stack.top].text;
}

ErrCode StackPush(uint16_t len, uint8_t fill) {
  if (g_stack.data == nullptr) return kErrOutOfMemory;
  char* start = g_stack.top_ptr;
  // The new top pointer must stay strictly before the end of the area.
  if (static_cast<size_t>(g_stack.data_end - start) <= Padded(len) ||
      g_stack.top + 1u >= g_stack.capacity) {
    return kErrOutOfMemory;
  }
  g_stack.top_ptr = start + Padded(len);
  // The entry records the unpadded length; the padding only affects where the next push starts.
  g_stack.entries[++g_stack.top] = Entry{start, len};
  if (fill != kNoFill) std::memset(start, fill, len);
  return kOk;
}

ErrCode StackPushCopy(StrSlice s) {
  if (!s.ok()) return StrErr(s);
  ErrCode rc = StackPush(s.len);
  // The source may be the free area itself (a Builder result), which the new entry now covers, so
  // memmove is used rather than memcpy.
  if (rc == kOk && s.len > 0) std::memmove(StackTopData(), s.text, s.len);
  return rc;
}

ErrCode StackPushConcat(StrSlice a, StrSlice b) {
  if (!a.ok()) return StrErr(a);
  if (!b.ok()) return StrErr(b);
  if (static_cast<uint32_t>(a.len) + b.len > kMaxTextLen) return kErrStringTooLong;
  ErrCode rc = StackPush(static_cast<uint16_t>(a.len + b.len));
  if (rc != kOk) return rc;
  char* out = StackTopData();
  if (a.len > 0) std::memmove(out, a.text, a.len);
  if (b.len > 0) std::memmove(out + a.len, b.text, b.len);
  return kOk;
}

StrSlice StackMoveDown(uint16_t mark, StrSlice s) {
  StackRelease(mark);
  if (!s.ok()) return s;
  // The source usually lies in the area just released, above the new entry:
  // the push only moves pointers and memmove handles the overlap.
  ErrCode rc = StackPushCopy(s);
  if (rc != kOk) return StrSlice::Err(rc);
  return StackTop();
}

ErrCode StackMoveDownMany(uint16_t mark, std::initializer_list<StrSlice*> slices) {
  // The first pass copies every text above the current top. This keeps the later copies down to
  // the mark from overwriting a source that has not been moved yet.
  const uint16_t before = g_stack.top;
  for (StrSlice* s : slices) {
    ErrCode rc = StackPushCopy(*s);
    if (rc != kOk) return rc;
    *s = StackTop();
  }
  if (mark < before) {
    // Each destination lies before its source, so in-order copying is safe.
    StackRelease(mark);
    for (StrSlice* s : slices) {
      ErrCode rc = StackPushCopy(*s);
      if (rc != kOk) return rc;
      *s = StackTop();
    }
  }
  return kOk;
}

ErrCode StackRoom(uint16_t entries) {
  if (g_stack.data == nullptr) return kErrOutOfMemory;
  // Usable entries are capacity - 1 - top; e.g. capacity 512 and top 10 leave 501.
  return g_stack.capacity - 1u - g_stack.top < entries ? kErrOutOfMemory : kOk;
}

StackArea StackFreeArea() {
  if (g_stack.data == nullptr) return StackArea{nullptr, 0};
  size_t free_bytes = static_cast<size_t>(g_stack.data_end - g_stack.top_ptr);
  // Keeps 4 bytes back, so even a push of the full area length pads to less than the free bytes
  // and passes StackPush's strict check.
  free_bytes = free_bytes > 4 ? free_bytes - 4 : 0;
  if (free_bytes > kMaxTextLen) free_bytes = kMaxTextLen;
  return StackArea{g_stack.top_ptr, static_cast<uint16_t>(free_bytes)};
}

}  // namespace gestor
