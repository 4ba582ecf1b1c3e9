// Screen definitions and instances: the two tables and their bookkeeping.
#include "screens/screen_def.h"

#include <cassert>

#include "runtime/local_lists.h"
#include "runtime/mem_blocks.h"

namespace gestor {

namespace {

struct ScreensState {
  uint16_t current_def = 0;
  uint16_t def_count = 0;
  uint16_t current_inst = 0;
  uint16_t inst_count = 0;
};
ScreensState g_screens;

}  // namespace

void ScreensInit() { g_screens = ScreensState{}; }

void ScreensDone() {
  while (ScreenInstance* inst = ScreenInstAt(0)) {
    if (inst->values != nullptr) BlockFree(kOwnerScreens, inst->values);
    LocalRemove(kListScreens, 0);
  }
  while (ScreenDef* def = ScreenDefAt(0)) {
    if (def->block != nullptr) BlockFree(kOwnerScreens, def->block);
    LocalRemove(kListScreenDefs, 0);
  }
  g_screens = ScreensState{};
}

uint16_t ScreenCounts(int which) {
  switch (which) {
    case kCountCurrentDef:
      return g_screens.current_def < g_screens.def_count ? g_screens.current_def : kNoScreen;
    case kCountDefs: return g_screens.def_count;
    case kCountCurrentInst:
      return g_screens.current_inst < g_screens.inst_count ? g_screens.current_inst : kNoScreen;
    case kCountInsts: return g_screens.inst_count;
    default: return kNoScreen;
  }
}

ScreenDef* ScreenDefAt(uint16_t index) {
  return static_cast<ScreenDef*>(LocalGet(kListScreenDefs, index));
}

ScreenInstance* ScreenInstAt(uint16_t index) {
  return static_cast<ScreenInstance*>(LocalGet(kListScreens, index));
}

ScreenDef* ScreenDefCurrent() {
  return g_screens.current_def < g_screens.def_count ? ScreenDefAt(g_screens.current_def) : nullptr;
}

ScreenInstance* ScreenInstCurrent() {
  return g_screens.current_inst < g_screens.inst_count ? ScreenInstAt(g_screens.current_inst)
                                                       : nullptr;
}

StrSlice ScreenDefParams() {
  const ScreenDef* def = ScreenDefCurrent();
  return def == nullptr ? StrSlice() : def->Params();
}

}  // namespace gestor
