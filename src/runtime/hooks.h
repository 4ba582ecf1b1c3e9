// The hook table: 25 services that later subsystems register at start-up so
// that lower ones can call them without linking upwards. Entry 0 resolves
// screen-field names for the variable store, entry 1 runs procedures; the
// others stay reserved. Each entry is stored as an untyped function pointer
// and read back with the type its owner registered.
#pragma once

#include <cstdint>

namespace gestor {

inline constexpr uint8_t kHookCount = 25;
inline constexpr uint8_t kHookScreenField = 0;
inline constexpr uint8_t kHookProcRun = 1;
inline constexpr uint8_t kHookBad = 255;

using HookService = void (*)();

// Gives `number`, or 255 when it is above 24 (nothing stored).
uint8_t HookSet(uint8_t number, HookService service);
// The service, or null (also for numbers above 24).
HookService HookGet(uint8_t number);
// Empties the table.
void HookClear();

// Typed forms: the caller names the service's real signature.
template <typename Fn>
uint8_t HookSetAs(uint8_t number, Fn service) {
  return HookSet(number, reinterpret_cast<HookService>(service));
}
template <typename Fn>
Fn HookGetAs(uint8_t number) {
  return reinterpret_cast<Fn>(HookGet(number));
}

}  // namespace gestor
