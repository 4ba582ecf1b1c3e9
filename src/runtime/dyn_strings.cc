// DynStrings over one guarded memory block.
#include "runtime/dyn_strings.h"

#include <cassert>
#include <cstring>

#include "runtime/errors.h"
#include "runtime/mem_blocks.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// The two tables of 16-bit entries (a count per group, a length per slot) take 2 * (kDynGroups +
// kDynSlots) bytes at the start of the block, and the text data follows them.
static_assert(2 * (kDynGroups + kDynSlots) < kDynBlockSize, "group tables must fit the block");
static_assert(kDynDataSize == 61361);

// All slots of all groups form one sequence, group 0 first, and their texts are packed in that
// order without gaps. A slot's place is found by summing the counts of the earlier groups, and its
// bytes by summing the lengths before it.
struct DynState {
  char* block = nullptr;
  uint16_t* counts = nullptr;   // kDynGroups entries
  uint16_t* lens = nullptr;     // kDynSlots entries
  char* data = nullptr;         // kDynDataSize bytes
  uint16_t slots_used = 0;      // sum of the counts
  uint32_t data_used = 0;       // sum of the lengths
};

DynState g_dyn;

// Change counters per group, outside the block so that a value is never
// given twice in a process, whatever DynInit and DynDone do.
uint32_t g_change_tick = 0;
uint32_t g_group_gen[kDynGroups] = {};

// Every change takes the next tick, so a group's generation grows with each change and never
// repeats.
void Changed(uint16_t group) { g_group_gen[group] = ++g_change_tick; }
void ChangedAll() {
  for (uint16_t g = 0; g < kDynGroups; g++) Changed(g);
}

// Queue groups are read and popped at index 0, the oldest entry; the other groups are used as
// stacks at their last index.
inline bool IsQueue(uint16_t group) { return group >= kDynFirstQueue && group < kDynGroups; }

// First slot number of `group` (REQUIRES: group < kDynGroups).
uint32_t GroupBase(uint16_t group) {
  uint32_t base = 0;
  for (uint16_t g = 0; g < group; g++) base += g_dyn.counts[g];
  return base;
}

// The offset is the sum of all earlier lengths, e.g. lengths 3, 0, 5 put slot 2 at offset 3.
uint32_t SlotOffset(uint32_t slot) {
  uint32_t off = 0;
  for (uint32_t s = 0; s < slot; s++) off += g_dyn.lens[s];
  return off;
}

// Replaces the bytes of `slot` (at data offset `off`) with `text`, moving
// the texts after it. REQUIRES: the new total fits the data area.
void SlotWrite(uint32_t slot, uint32_t off, StrSlice text) {
  const uint32_t old_len = g_dyn.lens[slot];
  const uint32_t tail = g_dyn.data_used - off - old_len;
  // The tail moves before the copy so that a longer text does not overwrite it, e.g. data_used 10,
  // off 3, old length 2, new length 4: 5 bytes move from 5 to 7, and data_used becomes 12.
  std::memmove(g_dyn.data + off + text.len, g_dyn.data + off + old_len, tail);
  if (text.len != 0) std::memcpy(g_dyn.data + off, text.text, text.len);
  g_dyn.data_used = g_dyn.data_used - old_len + text.len;
  g_dyn.lens[slot] = text.len;
}

bool InBlock(StrSlice s) {
  return g_dyn.block != nullptr && s.text >= g_dyn.block && s.text < g_dyn.block + kDynBlockSize;
}

StrSlice BadSlot() {
  ErrNote(1, kModDynStrings, kErrStrOutBound, 0);
  return StrSlice();
}

ErrCode SetFailed() {
  ErrNote(1, kModStringAssign, kErrLoadStr, 0);
  return kErrStrOutBound;
}

}  // namespace

ErrCode DynInit() {
  // A second call keeps the existing block and its contents.
  if (g_dyn.block != nullptr) return kOk;
  char* block = static_cast<char*>(BlockAlloc(kOwnerDynStrings, kDynBlockSize, 0));
  if (block == nullptr) return ErrNote(1, kModStringInit, kErrOutOfMemory, kErrOutOfMemory);
  g_dyn.block = block;
  g_dyn.counts = reinterpret_cast<uint16_t*>(block);
  g_dyn.lens = g_dyn.counts + kDynGroups;
  g_dyn.data = block + 2 * (kDynGroups + kDynSlots);
  g_dyn.slots_used = 0;
  g_dyn.data_used = 0;
  // Generations change here so that anything kept against an old generation sees the reset.
  ChangedAll();
  return kOk;
}

void DynDone() {
  if (g_dyn.block == nullptr) return;
  IgnoreResult(BlockFree(kOwnerDynStrings, g_dyn.block));
  // Resetting the block pointer to null makes DynCount give 0 and the other calls fail until
  // DynInit runs again.
  g_dyn = DynState{};
  ChangedAll();
}

StrSlice DynGet(uint16_t group, uint16_t index) {
  if (g_dyn.block == nullptr || group >= kDynGroups) return BadSlot();
  // An index past the count gives an empty slice with no error noted; a bad group or a missing
  // block does note one.
  if (index >= g_dyn.counts[group]) return StrSlice();
  const uint32_t slot = GroupBase(group) + index;
  if (slot >= kDynSlots) return BadSlot();
  return StrSlice(g_dyn.data + SlotOffset(slot), g_dyn.lens[slot]);
}

StrSlice DynLast(uint16_t group) {
  const uint16_t n = DynCount(group);
  if (n == 0 || group >= kDynGroups) return StrSlice();
  return DynGet(group, IsQueue(group) ? 0 : static_cast<uint16_t>(n - 1));
}

ErrCode DynSet(uint16_t group, uint16_t index, StrSlice text) {
  if (!text.ok()) return StrErr(text);
  if (g_dyn.block == nullptr || group >= kDynGroups) return SetFailed();
  StackFrame frame;
  // The text may be one of ours, which moves below.
  if (InBlock(text)) {
    if (StackPushCopy(text) != kOk) return SetFailed();
    // The copy lives on the string stack until the frame above ends, after the move below.
    text = StackTop();
  }
  const uint16_t count = g_dyn.counts[group];
  const uint32_t base = GroupBase(group);
  const uint32_t slot = base + index;
  if (slot >= kDynSlots) return SetFailed();
  // Writing past the end adds every slot up to the index, e.g. count 2 and index 4 add 3 slots,
  // with slots 2 and 3 left empty.
  const uint32_t added = index >= count ? index - count + 1u : 0u;
  // The comparisons use >=, so one slot and one data byte always stay unused.
  if (g_dyn.slots_used + added >= kDynSlots) return SetFailed();
  const uint32_t old_len = added != 0 ? 0 : g_dyn.lens[slot];
  if (g_dyn.data_used - old_len + text.len >= kDynDataSize) return SetFailed();
  // Both limits hold: nothing below can fail.
  if (added != 0) {
    const uint32_t end = base + count;   // first slot of the next group
    // Only the lengths of later groups shift up; the new slots have length 0, so no data bytes
    // need to move.
    std::memmove(g_dyn.lens + end + added, g_dyn.lens + end,
                 (g_dyn.slots_used - end) * sizeof(uint16_t));
    std::memset(g_dyn.lens + end, 0, added * sizeof(uint16_t));
    g_dyn.counts[group] = static_cast<uint16_t>(index + 1);
    g_dyn.slots_used = static_cast<uint16_t>(g_dyn.slots_used + added);
  }
  SlotWrite(slot, SlotOffset(slot), text);
  Changed(group);
  return kOk;
}

ErrCode DynDelete(uint16_t group, uint16_t index) {
  if (g_dyn.block == nullptr || group >= kDynGroups) return kErrStrOutBound;
  // Deleting past the count does nothing and succeeds.
  if (index >= g_dyn.counts[group]) return kOk;
  const uint32_t slot = GroupBase(group) + index;
  // The bytes are emptied first, while the slot still has its place; then the gap in the lengths
  // is closed and the freed last entry is zeroed.
  SlotWrite(slot, SlotOffset(slot), StrSlice());
  std::memmove(g_dyn.lens + slot, g_dyn.lens + slot + 1,
               (g_dyn.slots_used - slot - 1) * sizeof(uint16_t));
  g_dyn.slots_used--;
  g_dyn.lens[g_dyn.slots_used] = 0;
  g_dyn.counts[group]--;
  Changed(group);
  return kOk;
}

ErrCode DynPush(uint16_t group, StrSlice text) {
  return DynSet(group, DynCount(group), text);
}

ErrCode DynPop(uint16_t group) {
  const uint16_t n = DynCount(group);
  if (n == 0 || group >= kDynGroups) return kOk;
  return DynDelete(group, IsQueue(group) ? 0 : static_cast<uint16_t>(n - 1));
}

StrSlice DynPopCopy(uint16_t group) {
  // The copy is taken before the pop, because the pop moves the bytes the view points at.
  StrSlice copy = StrCopy(DynLast(group));
  if (!copy.ok()) return copy;
  IgnoreResult(DynPop(group));
  return copy;
}

ErrCode DynTruncate(uint16_t group, uint16_t n) {
  if (group >= kDynGroups) return kErrStrOutBound;
  while (DynCount(group) > n) {
    ErrCode rc = DynPop(group);
    if (rc != kOk) return rc;
  }
  return kOk;
}

StrSlice DynPopParam() {
  StrSlice p = DynPopCopy(kDynCallParams);
  // A parameter made of the single kDynEmptyParam character stands for an empty one and comes back
  // with length 0.
  if (p.ok() && p.len == 1 && p.text[0] == kDynEmptyParam) return StrSlice(p.text, 0);
  return p;
}

uint32_t DynGeneration(uint16_t group) {
  assert(group < kDynGroups);
  return g_group_gen[group];
}

uint16_t DynCount(uint16_t group) {
  if (g_dyn.block == nullptr) return 0;
  // kDynAllStacks totals the groups from kDynFirstStack to the last.
  if (group == kDynAllStacks) {
    uint16_t total = 0;
    for (uint16_t g = kDynFirstStack; g < kDynGroups; g++) total += g_dyn.counts[g];
    return total;
  }
  return group < kDynGroups ? g_dyn.counts[group] : 0;
}

}  // namespace gestor
