// Hook table.
#include "runtime/hooks.h"

namespace gestor {

namespace {

struct HookState {
  HookService services[kHookCount] = {};
};

HookState g_hooks;

}  // namespace

uint8_t HookSet(uint8_t number, HookService service) {
  if (number >= kHookCount) return kHookBad;
  g_hooks.services[number] = service;
  return number;
}

HookService HookGet(uint8_t number) {
  return number < kHookCount ? g_hooks.services[number] : nullptr;
}

void HookClear() { g_hooks = HookState{}; }

}  // namespace gestor
