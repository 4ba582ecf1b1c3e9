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
  ErrCode (*done)();
};

// A step whose stopping cannot fail.
template <void (*Done)()>
ErrCode Always() {
  Done();
  return kOk;
}

constexpr StepPair kSteps[kStepCount] = {
    /* kStepRuntime */
    {[] {
       const ErrCode rc = RuntimeInit();
       if (rc == kOk) HookRegister<kHookLog>(LogWrite);
       return rc;
     },
     Always<RuntimeDone>},
    /* kStepStreams */ {[] { StreamsInit(); return ErrCode{kOk}; }, Always<StreamsDone>},
    /* kStepVariables */ {VarsInit, Always<VarsDone>},
    /* kStepFunctions */
    {[] {
       FuncTableInit();
       BuiltinsInit();
       return ErrCode{kOk};
     },
     Always<SortListsDone>},
    /* kStepData */ {[] { DataInit(); return ErrCode{kOk}; }, DataDone},
    /* kStepProcedures */ {[] { ProcInit(); return ErrCode{kOk}; }, [] { return ErrCode{kOk}; }},
    /* kStepDevices */ {[] { DevicesInit(); return ErrCode{kOk}; }, Always<DevicesDone>},
    /* kStepScreens */
    {[] {
       ScreensInit();
       ScreenFieldHookRegister();
       return ErrCode{kOk};
     },
     Always<ScreensDone>},
    /* kStepEditing */
    {[] {
       FieldEditConnect();
       AcceptConnect();
       HelpConnect();
       return ErrCode{kOk};
     },
     [] { return ErrCode{kOk}; }},
};

}  // namespace

ErrCode EngineUp(EngineStep first, EngineStep last) {
  assert(first <= last && last < kStepCount);
  for (int s = first; s <= last; s++) {
    const ErrCode rc = kSteps[s].init();
    if (rc != kOk) {
      if (s > first) static_cast<void>(EngineDown(first, static_cast<EngineStep>(s - 1)));
      return rc;   // the start's failure is the one to report
    }
  }
  return kOk;
}

ErrCode EngineDown(EngineStep first, EngineStep last) {
  assert(first <= last && last < kStepCount);
  ErrCode rc = kOk;
  for (int s = last; s >= first; s--) rc = CodeOr(rc, kSteps[s].done());
  return rc;
}

}  // namespace gestor
