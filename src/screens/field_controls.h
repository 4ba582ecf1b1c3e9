// The controls of a screen: one edit control (or check box) per field of the
// current screen, the control attribute table, and the procedures that turn
// the keys typed in those controls into actions through the key map.
//
// The procedures are put in front of each control's own (unless _COMPAT has
// bit 512) and pass every message on after their own handling.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/err_codes.h"
#include "screens/control_ids.h"
#include "screens/screen_def.h"

namespace gestor {

inline constexpr uint32_t kEditStyle = 0x50010080;
inline constexpr uint32_t kCheckStyle = 0x50010082;
inline constexpr uint16_t kAuxStatCheckBoxes = 16;
inline constexpr uint16_t kCompatPlainControls = 512;

// Whether the screen never lets the user change field n (edit order 0, or
// the begin field): its control is read-only whatever the window does.
[[nodiscard]] bool FieldFixed(const ScreenDef& def, uint16_t n);
// Pixel width of an edit control showing w cells (at least 15).
int32_t FieldControlWidth(int32_t w);
// Creates the controls of fields first..last of the current screen in the
// instance's window (hidden fields get none). 0, 177 without a screen, 179
// when a control cannot be made.
ErrCode FieldControlsCreate(uint16_t first, uint16_t last);
// Places the current screen in the top window: bit 1 only the labels (the
// label queue, group 38, is flushed), otherwise the field controls around
// the line block. The flags are kept in the definition.
ErrCode ScreenSetWin(uint8_t flags);

// Procedures of the controls (also for "Ok"-style buttons).
intptr_t EditControlProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t CheckControlProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam);
intptr_t OkControlProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// A toolbar button taken by the keyboard: Left, Right, Up, Tab and Shift+Tab
// walk the enabled buttons of the bar, past either end (or with Down) back
// to the current field; Enter and Space press it; Escape and the other keys
// of the key map act as they do in a field.
intptr_t BarButtonProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Gives the focus to the last enabled toolbar button of a window (Shift+Tab
// from its first field); false when it has none.
bool BarButtonFocusLast(WinHandle win);
// Puts `proc` in front of a control's procedure (nothing with _COMPAT bit 512).
void ControlProcReplace(WinHandle control, WinProc proc);

}  // namespace gestor
