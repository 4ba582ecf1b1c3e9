// The system variables, read and set by slot.
#include "expr/sys_vars.h"

#include <cstring>

#include "runtime/dyn_strings.h"
#include "runtime/local_lists.h"

namespace gestor {

// A slot whose item does not exist yet gives 0 rather than an error, so reads before the store
// creates the variables are harmless.
int16_t SysVarGet(uint16_t slot) {
  const void* item = LocalGet(kListIntValues, slot);
  int16_t v = 0;
  if (item != nullptr) std::memcpy(&v, item, 2);
  return v;
}

void SysVarSet(uint16_t slot, int32_t value) {
  void* item = LocalGet(kListIntValues, slot);
  if (item == nullptr) return;
  // Only the low 16 bits are kept: 40000 is stored and read back as -25536, and 65537 as 1.
  int16_t v = static_cast<int16_t>(static_cast<uint16_t>(value));
  std::memcpy(item, &v, 2);
}

bool SysVarTest(uint16_t slot, uint16_t bits) {
  return (static_cast<uint16_t>(SysVarGet(slot)) & bits) != 0;
}

bool SysVarSetBits(uint16_t slot, uint16_t bits, bool on) {
  uint16_t v = static_cast<uint16_t>(SysVarGet(slot));
  v = on ? static_cast<uint16_t>(v | bits) : static_cast<uint16_t>(v & ~bits);
  SysVarSet(slot, v);
  // Reads back after setting, so a slot without an item reports false even when `on` asked for the
  // bits.
  return SysVarTest(slot, bits);
}

StrSlice SysTextGet(uint16_t slot) { return DynGet(kDynVarValues, slot); }

}  // namespace gestor
