// The order in which the engine's subsystems start and stop: one table of
// init/done pairs, run forwards at start-up and backwards at shutdown, used
// by AppInit/AppStop and by the test fixtures alike (a fixture starts the
// steps its layer needs, never retyping the order).
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"

namespace gestor {

enum EngineStep : uint8_t {
  kStepRuntime,     // memory blocks, string stack, DynStrings, LocalLists, hooks
  kStepStreams,     // the stream table
  kStepVariables,   // the variable store and the system variables
  kStepFunctions,   // the function table and the built-ins of expressions
  kStepData,        // dictionary, records, files, indexes, data built-ins
  kStepProcedures,  // procedure executor and its runner (hook entry 1)
  kStepDevices,     // output devices
  kStepScreens,     // screen definitions and instances, the screen-field hook
  kStepEditing,     // field editing, Accept dialogs and field help connected to the windows
  kStepReports,     // data processes (hook entry 23) and the progress line
  kStepCount,
};

// Starts steps first..last in order; at a failure the steps already started
// by this call are stopped again and the failure is given.
// REQUIRES: first <= last < kStepCount.
ErrCode EngineUp(EngineStep first, EngineStep last);
// Stops steps last..first, in that order (all of them, whatever fails). The
// first failure, such as a data file that could not be put on disk, else 0.
// REQUIRES: first <= last < kStepCount.
ErrCode EngineDown(EngineStep first, EngineStep last);

}  // namespace gestor
