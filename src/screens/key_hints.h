// The key bar's hints for the windows on the window stack, read from the
// key map of the window's screen and the buttons the window shows: a key
// is named when what it does is at hand (a record key with its enabled
// toolbar button, Ctrl+End with the button that saves or confirms, help,
// undo in a field, Escape), with the button's own caption or the message
// that names it. A menu shows Enter, help and Escape; a focused button
// shows Enter with its caption.
#pragma once

#include <vector>

#include "platform/key_bar.h"

namespace gestor {

// A key bar source (key_bar.h): false for a window not on the stack.
bool ScreenKeyHints(WinHandle active, std::vector<KeyHint>* hints);

}  // namespace gestor
