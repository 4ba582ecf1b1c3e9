// The screens layer's start-up steps (runtime/engine_steps.h): the screen
// tables, the window manager, and the screens connected to the windows.
#pragma once

#include "proc/proc_steps.h"

namespace gestor {

// Screen definitions and instances, and the screen-field hook (entry 0).
ErrCode ScreensStart();
ErrCode ScreensStop();
// The window manager with an empty stack, the start-up base metrics
// (kStartColumns x kStartRows) and the start-up font.
ErrCode WindowsStart();
ErrCode WindowsStop();
// The window services of the screens, field editing and the Accept runner
// registered (runtime/services.h), the stop taking them back; and the keys
// of screen windows offered to the key bar (platform/key_bar.h).
ErrCode EditingStart();
ErrCode EditingStop();

inline constexpr StepTable kScreensStepTable = StepsWith(kProcStepTable, {{kStepScreens, {ScreensStart, ScreensStop}},
                                                                  {kStepWindows, {WindowsStart, WindowsStop}},
                                                                  {kStepEditing, {EditingStart, EditingStop}}});

}  // namespace gestor
