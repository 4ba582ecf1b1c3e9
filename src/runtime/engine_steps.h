// The order in which the engine's subsystems start and stop: one list of
// steps, run forwards at start-up and backwards at shutdown, by the program
// (shell/engine.h) and by the test fixtures alike. Each layer gives the
// init/done pairs of its own steps in a table that also holds those of the
// layers below it (kRuntimeStepTable here, kPlatformStepTable, kBaseStepTable ...
// kEngineStepTable in each layer's steps header), so that a layer's tests start
// what they need without linking the layers above. Every service of the
// service list (runtime/services.h) and every hook entry the engine fills
// (runtime/hooks.h) is registered by one of these steps, and taken back by
// its done.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "runtime/err_codes.h"

namespace gestor {

enum EngineStep : uint8_t {
  kStepDisplay,     // platform: the terminal or headless display (window system,
                    //   input, message boxes, the Ctrl+C question in a terminal),
                    //   the key bar and the engine's signal handlers
  kStepRuntime,     // runtime: string stack (kStackEntries), memory blocks,
                    //   DynStrings, LocalLists; the hook table is emptied at its done
  kStepStreams,     // base: the stream table
  kStepVariables,   // expr: the variable store and the system variables
  kStepFunctions,   // expr: the function table and the built-ins of expressions
  kStepData,        // data: dictionary, records, files, indexes, data built-ins,
                    //   field references of expressions
  kStepProcedures,  // proc: procedure executor and its runner (hook entry 1)
  kStepDevices,     // output: output devices
  kStepScreens,     // screens: screen definitions and instances, the screen-field hook
  kStepWindows,     // screens: window manager with an empty stack, the start-up
                    //   base metrics and font
  kStepEditing,     // screens: screens connected to the windows (window services,
                    //   field editing, Accept dialogs, the keys for the key bar)
  kStepShell,       // shell: the log (hook 8), field help (hook 22), data processes
                    //   (hook 23, the print of record windows), the progress line
                    //   and the main action dispatcher
  kStepCount,
};

struct StepPair {
  ErrCode (*init)() = nullptr;
  ErrCode (*done)() = nullptr;
};
using StepTable = std::array<StepPair, kStepCount>;

struct StepEntry {
  EngineStep step;
  StepPair pair;
};
// `below` with the pairs of `own` added.
constexpr StepTable StepsWith(StepTable below, std::initializer_list<StepEntry> own) {
  for (const StepEntry& e : own) below[e.step] = e.pair;
  return below;
}

// The step function of a start or stop that cannot fail.
template <void (*F)()>
ErrCode StepAlways() {
  F();
  return kOk;
}
inline ErrCode StepNothing() { return kOk; }

// Starts steps first..last of `steps` in order; at a failure the steps
// already started by this call are stopped again and the failure is given.
// REQUIRES: first <= last < kStepCount; `steps` has every pair between.
ErrCode EngineUp(const StepTable& steps, EngineStep first, EngineStep last);
// Stops steps last..first, in that order (all of them, whatever fails). The
// first failure, such as a data file that could not be put on disk, else 0.
// REQUIRES: as EngineUp.
ErrCode EngineDown(const StepTable& steps, EngineStep first, EngineStep last);

// The runtime's step: the string stack size, then RuntimeInit.
ErrCode RuntimeStart();
ErrCode RuntimeStop();
inline constexpr StepTable kRuntimeStepTable = StepsWith({}, {{kStepRuntime, {RuntimeStart, RuntimeStop}}});

}  // namespace gestor
