// The names of the variable store: four comma lists in DynStrings group 12
// (slot 0 integers, 1 numbers, 2 texts, 3 arrays; a variable's slot is its
// 0-based position in its list) and a hash index over them.
//
// The lists stay the record of the names: scope marks, redirects and every
// other reader of the group see them as always. The index notes the group's
// generation after each change it makes itself; a change made by anyone
// else makes it rebuild from the lists on the next lookup, so it can never
// answer differently from a scan of the lists.
#pragma once

#include <cstdint>

#include "runtime/str_slice.h"

namespace gestor {

// No slot: a name not in its list, or a list without room.
inline constexpr uint16_t kNoSlot = 0xFFFF;

inline constexpr uint16_t kVarNameLists = 4;

// Slot of `name` in list `list`: the position of its first occurrence less
// one, or kNoSlot. REQUIRES: list < kVarNameLists.
[[nodiscard]] uint16_t VarNameFind(uint16_t list, StrSlice name);
// Appends `name` to list `list`; the new slot (the list's previous count),
// or kNoSlot when the group has no room. REQUIRES: list < kVarNameLists.
[[nodiscard]] uint16_t VarNameAdd(uint16_t list, StrSlice name);
// Cuts list `list` back to its first `bytes` bytes (whole names). 0 or the
// DynStrings error. REQUIRES: list < kVarNameLists.
ErrCode VarNamesCut(uint16_t list, uint16_t bytes);

// With the index off every lookup scans the lists; the tests compare both.
void VarNameIndexEnable(bool on);

}  // namespace gestor
