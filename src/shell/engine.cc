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
#include "platform/display.h"
#include "proc/proc_exec.h"
#include "runtime/hooks.h"
#include "runtime/interrupt.h"
#include "runtime/runtime.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "screens/accept_dialog.h"
#include "screens/field_edit.h"
#include "screens/fonts.h"
#include "screens/screen_def.h"
#include "screens/window_manager.h"
#include "shell/app.h"
#include "shell/data_process.h"
#include "shell/help.h"
#include "shell/log.h"
#include "shell/progress_line.h"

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

ErrCode Nothing() { return kOk; }

// SIGTERM, SIGHUP and Ctrl+C end the run in order: files closed, indexes
// written, the terminal restored. The engine's handlers replace those the
// terminal display sets up for a sudden end.
ErrCode DisplayStart() {
  const ErrCode rc = PlatformInit();
  if (rc == kOk) SignalsInstall();
  return rc;
}

void WindowsStart() {
  WinManagerReset();
  WinBaseMetricsSet(kStartColumns, kStartRows);
  FontsReset();
  FontAdd(kStartFontHeight, kStartFontWidth, kStartFontWeight, kStartFontFace);
}

void WindowsStop() {
  WinManagerReset();
  FontsReset();
}

void EditingConnect(bool connect) {
  WinScreensConnect(connect);
  FieldEditConnect(connect);
  AcceptConnect(connect);
}

void ShellConnect(bool connect) {
  HookRegister<kHookLog>(connect ? LogWrite : nullptr);
  HelpConnect(connect);
  DataProcessRegister(connect);
  ProgressLineRegister(connect);
  ServiceRegister<kSvcAction>(connect ? MainDispatch : nullptr);
}

constexpr StepPair kSteps[kStepCount] = {
    /* kStepDisplay */ {DisplayStart, Always<PlatformDone>},
    /* kStepRuntime */
    {[] {
       StackSizeSet(kStackEntries);
       return RuntimeInit();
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
    /* kStepProcedures */ {[] { ProcInit(); return ErrCode{kOk}; }, Nothing},
    /* kStepDevices */ {[] { DevicesInit(); return ErrCode{kOk}; }, Always<DevicesDone>},
    /* kStepScreens */
    {[] {
       ScreensInit();
       ScreenFieldHookRegister();
       return ErrCode{kOk};
     },
     Always<ScreensDone>},
    /* kStepWindows */ {[] { WindowsStart(); return ErrCode{kOk}; }, Always<WindowsStop>},
    /* kStepEditing */
    {[] { EditingConnect(true); return ErrCode{kOk}; }, [] { EditingConnect(false); return ErrCode{kOk}; }},
    /* kStepShell */
    {[] { ShellConnect(true); return ErrCode{kOk}; }, [] { ShellConnect(false); return ErrCode{kOk}; }},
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
