// Start-up and shutdown order of the engine.
#include "shell/engine.h"

#include <cassert>

#include "base/streams.h"
#include "data/data.h"
#include "expr/builtins.h"
#include "expr/functions.h"
#include "expr/sort_lists.h"
#include "expr/variables.h"
#include "output/devices.h"
#include "proc/proc_exec.h"
#include "runtime/hooks.h"
#include "runtime/runtime.h"
#include "shell/log.h"
#include "screens/accept_dialog.h"
#include "screens/field_edit.h"
#include "screens/screen_def.h"
#include "shell/help.h"

namespace gestor {

namespace {

struct StepPair {
  ErrCode (*init)();
  void (*done)();
};

constexpr StepPair kSteps[kStepCount] = {
    /* kStepRuntime */
    {[] {
       const ErrCode rc = RuntimeInit();
       if (rc == kOk) HookRegister<kHookLog>(LogWrite);
       return rc;
     },
     RuntimeDone},
    /* kStepStreams */ {[] { StreamsInit(); return ErrCode{kOk}; }, StreamsDone},
    /* kStepVariables */ {VarsInit, VarsDone},
    /* kStepFunctions */
    {[] {
       FuncTableInit();
       BuiltinsInit();
       return ErrCode{kOk};
     },
     SortListsDone},
    /* kStepData */ {[] { DataInit(); return ErrCode{kOk}; }, DataDone},
    /* kStepProcedures */ {[] { ProcInit(); return ErrCode{kOk}; }, [] {}},
    /* kStepDevices */ {[] { DevicesInit(); return ErrCode{kOk}; }, DevicesDone},
    /* kStepScreens */
    {[] {
       ScreensInit();
       ScreenFieldHookRegister();
       return ErrCode{kOk};
     },
     ScreensDone},
    /* kStepEditing */
    {[] {
       FieldEditConnect();
       AcceptConnect();
       HelpConnect();
       return ErrCode{kOk};
     },
     [] {}},
};

}  // namespace

ErrCode EngineUp(EngineStep first, EngineStep last) {
  assert(first <= last && last < kStepCount);
  for (int s = first; s <= last; s++) {
    const ErrCode rc = kSteps[s].init();
    if (rc != kOk) {
      if (s > first) EngineDown(first, static_cast<EngineStep>(s - 1));
      return rc;
    }
  }
  return kOk;
}

void EngineDown(EngineStep first, EngineStep last) {
  assert(first <= last && last < kStepCount);
  for (int s = last; s >= first; s--) kSteps[s].done();
}

}  // namespace gestor
