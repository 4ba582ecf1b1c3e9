// The menu grid: a comma list of items laid out as a grid of buttons over a
// window's client area, and the keyboard walk between those buttons (arrow
// keys and Tab move, Enter and Space choose, Escape closes the window, F1
// asks for help).
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/str_slice.h"

namespace gestor {

// Options: bit 8 one row (else one column), bit 1 fit rows and spread them
// vertically, bit 2 fit columns and spread them horizontally, bit 4 no
// margins in the offsets; 255 means 3.
inline constexpr uint8_t kGridFitRows = 1;
inline constexpr uint8_t kGridFitCols = 2;
inline constexpr uint8_t kGridNoMargins = 4;
inline constexpr uint8_t kGridOneRow = 8;
inline constexpr uint16_t kGridComputed = 65535;

struct GridItem {
  StrSlice text;        // view into the item list
  int32_t value = -1;   // attribute value, -1 none
};

// An item with its attribute: "Stock/#3" is "Stock" with value 3; any other
// item is its own text without a value.
GridItem GridItemParse(StrSlice item);

struct GridLayout {
  int32_t cols = 0, rows = 0;
  int32_t width = 0, height = 0;   // button size in pixels
  int32_t gap_x = 0, gap_y = 0;
  int32_t x0 = 0, y0 = 0;          // first button
};

// The length of the longest item text of a list.
uint16_t GridLongest(StrSlice items);

// The layout of `count` items whose longest text has `longest` characters
// over the window's client area (the margins from the current metrics).
GridLayout GridLayoutOf(WinHandle win, uint16_t count, uint16_t longest, uint8_t options,
                        uint16_t cols, uint16_t width, uint16_t height);

// Creates the buttons: item i (1-based) gets identifier first_id + i - 1.
// Gives the number of buttons made.
uint16_t MenuGrid(WinHandle win, StrSlice items, uint16_t first_id, uint8_t options,
                  uint16_t cols = kGridComputed, uint16_t width = kGridComputed,
                  uint16_t height = kGridComputed);

}  // namespace gestor
