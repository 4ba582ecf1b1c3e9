// The key bar: the screen's last row names the keys that act in the active
// window, "F6 Buscar  F8 Borrar  Ctrl+Fin Grabar  Esc Salir". Whoever drives
// a kind of window says which keys act in it, through a source (below); the
// bar shows the hints in their order and, on a row too narrow for all of
// them, leaves out whole hints of the highest rank first, never a part of
// one. A click on a hint presses its key.
//
// The bar is the window system's bottom bar (window.h): off until KeyBarSet
// turns it on (WindowSystemInit turns it off), on the last row of a screen
// of kBottomBarMinRows rows or more, which no window covers. The display
// draws it over the rendered windows (KeyBarDraw).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/window.h"

namespace gestor {

// Blanks between two hints, and between a key and what it does.
inline constexpr int32_t kKeyBarGap = 2;

struct KeyHint {
  uint16_t key = 0;     // the key a click presses (window.h key codes)
  uint8_t mods = 0;     // kModShift | kModControl
  std::string name;     // the key as shown ("F6"), Latin-1
  std::string label;    // what it does ("Buscar"), Latin-1
  uint8_t rank = 0;     // 0 is kept longest; higher ranks go first
};

// A source gives the hints of the windows it drives and true, or false for a
// window it does not know. Sources are asked in the order they were added;
// a window no source knows shows Enter with its focused button's caption.
using KeyHintsFn = bool (*)(WinHandle active, std::vector<KeyHint>* hints);
// Adds a source once (adding it again changes nothing).
void KeyBarSourceAdd(KeyHintsFn fn);

// The name of a key as the bar shows it: F1..F11, and the names of message
// 0133 for Enter, Escape, Tab, Shift+Tab, Page Up, Page Down and Ctrl+End.
std::string KeyName(uint16_t key, uint8_t mods = 0);

void KeyBarSet(bool on);
// Draws the bar on its row of a rendered grid; nothing when it is off.
void KeyBarDraw(Grid* grid);
// The hints of the window in front (WindowInFront).
std::vector<KeyHint> KeyBarHints();

// A hint placed on the row: its first cell and its cells.
struct KeyBarItem {
  size_t hint;
  int32_t col;
  int32_t width;
};
// The hints that fit in `width` cells, in their order; the ones of the
// highest rank (the later first among equals) are left out until the rest
// fits. A hint is "name label" (or the name alone without a label).
std::vector<KeyBarItem> KeyBarFit(const std::vector<KeyHint>& hints, int32_t width);
// The text of a hint as the bar shows it.
std::string KeyHintText(const KeyHint& hint);

// The key of the hint shown at `col` of the bar's row; false for none.
bool KeyBarHit(int32_t col, InputEvent* key);

}  // namespace gestor
