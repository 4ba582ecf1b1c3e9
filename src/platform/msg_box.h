// Message boxes: modal windows with a text, an icon and a row of answer
// buttons, run by their own nested message loop until an answer is chosen.
//
// Keyboard: Enter presses the focused button (the default one at first);
// Esc answers Cancel, or OK when OK is the only button, and does nothing
// otherwise; the first letter of a button's label answers it ("S" or "Y"
// for Yes, "N" for No); Tab, Shift+Tab and the arrow keys move between the
// buttons; Space and clicks press a button. The owner is disabled while the
// box is up and gets the focus back afterwards. A quit message ends the box
// (answered as by Esc, or No/Abort) and is left in the queue for the caller.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/messages.h"
#include "runtime/str_slice.h"

namespace gestor {

// Answers (kIdOk..kIdNo) and the button and icon styles (kMbOk..kMbRetryCancel,
// kMbIconError, kMbIconExclamation, kMbIconInformation) come with the
// message catalogue; the rest of the style bits:
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr uint32_t kMbIconMask = 0xF0;
inline constexpr uint32_t kMbDefButton2 = 0x100;
inline constexpr uint32_t kMbDefButton3 = 0x200;

inline constexpr char16_t kClassMsgBox[] = u"#MsgBox";
inline constexpr char16_t kClassAlertBox[] = u"#AlertBox";  // error and warning boxes

// Shows a box owned by `owner` (kNoWin: no owner) and gives the answer.
// Without an input source the fallback answer comes back at once.
int PlatMessageBoxOwned(WinHandle owner, const char16_t* text, const char16_t* caption,
                        uint32_t style);
// Shows a box owned by the active window.
int PlatMessageBox(const char16_t* text, const char16_t* caption, uint32_t style);

// The message catalogue's box driver, kSvcMsgBox (registered by the display
// that starts, platform/display.h): Latin-1 texts widened with StrWide, the
// box owned by the active window; with no window open the waiting messages
// are dropped first.
// REQUIRES: the runtime (StrStack) is initialised.
int PlatMsgBoxDriver(StrSlice text, StrSlice caption, uint32_t style);

// Whether the window is a message box that is up.
bool MsgBoxIs(WinHandle win);
// The key press that ends the box without choosing: Esc where Esc answers,
// else the letter of No (Yes/No) or Abort (Abort/Retry/Ignore).
InputEvent MsgBoxFallbackInput(WinHandle win);

}  // namespace gestor
