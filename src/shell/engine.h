// The whole engine's start-up table (runtime/engine_steps.h): every layer's
// steps, the output devices beside the screens, and the shell's own step,
// which registers what the shell supplies to the layers below.
#pragma once

#include "output/output_steps.h"
#include "screens/screens_steps.h"

namespace gestor {

// The log writer (hook 8), field help (hook 22), the data processes (hook
// 23 and the print of record windows), the progress line and the main
// action dispatcher; the stop takes them back. Beside the main routine, in
// app.cc.
ErrCode ShellStart();
ErrCode ShellStop();

inline constexpr StepTable kEngineStepTable = StepsWith(
    kScreensStepTable, {{kStepDevices, kOutputStepTable[kStepDevices]}, {kStepShell, {ShellStart, ShellStop}}});

}  // namespace gestor
