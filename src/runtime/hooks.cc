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
  // Numbers 25 and up are refused with kHookBad, and no entry is touched.
  if (number >= kHookCount) return kHookBad;
  g_hooks.services[number] = service;
  return number;
}

HookService HookGet(uint8_t number) {
  return number < kHookCount ? g_hooks.services[number] : HookService();
}

// A fresh HookState sets every entry back to monostate.
void HookClear() { g_hooks = HookState{}; }

ProcessService HookProcess(uint8_t kind) {
  // Only entry 1 and entries 4..7 are process kinds. get_if gives null for an empty entry or one
  // holding another signature.
  if (kind != kHookProcRun && (kind < kHookProcessFirst || kind > kHookProcessLast)) return nullptr;
  const HookService s = HookGet(kind);
  const ProcessService* fn = std::get_if<ProcessService>(&s);
  return fn != nullptr ? *fn : nullptr;
}

}  // namespace gestor
