// Default procedures of the predefined control classes: static text, edit,
// button (push, check box, owner-drawn) and scroll bar.
//
// An edit control keeps its text with a caret, a selection anchor, a text
// limit, read-only and password styles; it handles typing, Backspace,
// Delete, Home, End, Left and Right (Shift extends the selection) and tells
// its parent about focus and changes with kMsgCommand notifications. A
// button sends kMsgCommand (its id, kNotifyClicked) to its parent on Enter,
// Space or a click; an automatic check box ticks itself first.
#pragma once

#include <string>

#include "platform/window.h"

namespace gestor {

// Called by WindowSystemInit.
void ControlClassesRegister();

// Largest text an edit control takes when no limit was set.
inline constexpr uint16_t kEditMaxLimit = 30000;

// The characters an edit control shows: its text, or one '*' per character
// with the password style.
std::u16string EditShown(const WinData& w);
// Number of character cells of a control on the screen.
int32_t ControlCells(WinHandle win);

}  // namespace gestor
