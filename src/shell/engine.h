// The order in which the engine's subsystems start and stop: one table of
// init/done pairs, run forwards at start-up and backwards at shutdown, used
// by AppStart/AppStop and by the test fixtures alike (a fixture starts the
// steps its layer needs, never retyping the order). Every service of the
// service list (runtime/services.h) and every hook entry the engine fills
// (runtime/hooks.h) is registered by one of these steps, and taken back by
// its done.
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"

namespace gestor {

enum EngineStep : uint8_t {
  kStepDisplay,     // the terminal or headless display: window system, input,
                    //   message boxes, the Ctrl+C question in a terminal;
                    //   the engine's signal handlers
  kStepRuntime,     // string stack (kStackEntries), memory blocks, DynStrings,
                    //   LocalLists; the hook table is emptied at its done
  kStepStreams,     // the stream table
  kStepVariables,   // the variable store and the system variables
  kStepFunctions,   // the function table and the built-ins of expressions
  kStepData,        // dictionary, records, files, indexes, data built-ins,
                    //   field references of expressions
  kStepProcedures,  // procedure executor and its runner (hook entry 1)
  kStepDevices,     // output devices
  kStepScreens,     // screen definitions and instances, the screen-field hook
  kStepWindows,     // window manager: empty stack, start-up base metrics and font
  kStepEditing,     // screens connected to the windows: window services, field
                    //   editing, Accept dialogs
  kStepShell,       // the log (hook 8), field help (hook 22), data processes
                    //   (hook 23, the print of record windows), the progress
                    //   line and the main action dispatcher
  kStepCount,
};

// Starts steps first..last in order; at a failure the steps already started
// by this call are stopped again and the failure is given.
// REQUIRES: first <= last < kStepCount.
[[nodiscard]] ErrCode EngineUp(EngineStep first, EngineStep last);
// Stops steps last..first, in that order (all of them, whatever fails). The
// first failure, such as a data file that could not be put on disk, else 0.
// REQUIRES: first <= last < kStepCount.
[[nodiscard]] ErrCode EngineDown(EngineStep first, EngineStep last);

}  // namespace gestor
