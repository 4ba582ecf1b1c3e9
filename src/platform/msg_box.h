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
#include "runtime/str_slice.h"

namespace gestor {

// Answers.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Style: buttons (low four bits), icon, default button.
inline constexpr uint32_t kBoxOk = 0;
inline constexpr uint32_t kBoxOkCancel = 1;
inline constexpr uint32_t kBoxAbortRetryIgnore = 2;
inline constexpr uint32_t kBoxYesNoCancel = 3;
inline constexpr uint32_t kBoxYesNo = 4;
inline constexpr uint32_t kBoxRetryCancel = 5;
inline constexpr uint32_t kBoxButtonsMask = 0xF;
inline constexpr uint32_t kBoxIconStop = 0x10;
inline constexpr uint32_t kBoxIconQuestion = 0x20;
inline constexpr uint32_t kBoxIconExclamation = 0x30;
inline constexpr uint32_t kBoxIconInformation = 0x40;
inline constexpr uint32_t kBoxIconMask = 0xF0;
inline constexpr uint32_t kBoxDefButton2 = 0x100;
inline constexpr uint32_t kBoxDefButton3 = 0x200;

inline constexpr char16_t kClassMsgBox[] = u"#MsgBox";

// Shows a box owned by `owner` (kNoWin: no owner) and gives the answer.
// Without an input source the fallback answer comes back at once.
int PlatMessageBoxOwned(WinHandle owner, const char16_t* text, const char16_t* caption,
                        uint32_t style);
// Shows a box owned by the active window.
int PlatMessageBox(const char16_t* text, const char16_t* caption, uint32_t style);

// The engine's message-box driver form: Latin-1 texts, widened here with
// StrWide. REQUIRES: the runtime (StrStack) is initialised.
int PlatMsgBoxDriver(StrSlice text, StrSlice caption, uint32_t style);

// Whether the window is a message box that is up.
bool MsgBoxIs(WinHandle win);
// The key press that ends the box without choosing: Esc where Esc answers,
// else the letter of No (Yes/No) or Abort (Abort/Retry/Ignore).
InputEvent MsgBoxFallbackInput(WinHandle win);

}  // namespace gestor
