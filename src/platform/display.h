// Display drivers and the platform's entry points.
//
// PlatformInit builds the window system and starts one display: `headless`
// when GESTOR_DISPLAY=headless or standard input or output is not a
// terminal, `web` when GESTOR_DISPLAY=web (a browser session through the
// gateway, display_web.h), else `terminal` (ncurses). A terminal that cannot be used (TERM
// unset or unknown, or a terminal that cannot move its cursor) is not
// replaced by the headless display: PlatformInit says why in one line on
// standard error and gives 179. The display registers its services
// (runtime/services.h): input, poll and redraw for the window system,
// message boxes in windows and, in a terminal, the question a Ctrl+C asks
// during a long operation. PlatformDone takes them back, writes the headless
// final dump or restores the terminal, then frees the window system. The
// process exit code stays the engine's.
//
// When a display has no more input (the headless key script is exhausted, the
// terminal has hung up) it presses Escape for the active window, or the key
// that ends a message box Escape cannot close (No, Abort), until every window
// has gone (the loss question of a record window is answered by the screens
// themselves, see screens/loss_question.h). After kIdleQuitAt such presses it posts the quit message, and
// after kIdleLimit presses the run is ended with exit code kIdleExitCode.
#pragma once

#include <string>

#include "platform/render.h"
#include "platform/window.h"
#include "runtime/err_codes.h"

namespace gestor {

enum class DisplayKind : uint8_t { kNone, kHeadless, kTerminal, kWeb };

inline constexpr int kIdleQuitAt = 100;
inline constexpr int kIdleLimit = 200;
inline constexpr int kIdleExitCode = kErrLoop;

// Which display to start for a GESTOR_DISPLAY value (null when unset) and
// whether standard input and output are terminals.
DisplayKind DisplayChoose(const char* env, bool stdinTty, bool stdoutTty);

// 0, or 179 when no display could be started.
ErrCode PlatformInit();
void PlatformDone();
DisplayKind DisplayCurrent();

// Renders the window stack into the display's grid and gives it.
const Grid& DisplayRender();

// One press for a display without input (see above). Ends the process once
// the limit is reached.
void DisplayIdlePress();
int DisplayIdlePresses();

// Ends the run at once: final output, terminal restored, process exit.
[[noreturn]] void DisplayAbort(int code);

}  // namespace gestor
