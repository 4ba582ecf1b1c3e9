// The font table: at most 6 fonts, numbered from 1 in the order they are
// added; the most recently added one is current. Screens take their
// character cell and their windows' font from the current font.
//
// The table lives outside the runtime's memory and is emptied by
// FontsReset; start-up adds font 1, the start-up font below.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr uint16_t kFontMax = 6;
inline constexpr int16_t kFontDefault = -1;   // 65535: the platform's default metric
inline constexpr char kFontFile[] = "VKFONT.PPN";

// The start-up font: a bold "System" face in cells of 9 x 26 pixels.
inline constexpr int16_t kStartFontHeight = 26;
inline constexpr int16_t kStartFontWidth = 9;
inline constexpr int16_t kStartFontWeight = 1;
inline constexpr char kStartFontFace[] = "System";

struct FontEntry {
  int16_t height = 0;
  int16_t width = 0;
  int16_t weight = 0;
  char face[32] = {};   // NUL-terminated, under 32 characters
};

// Empties the table.
void FontsReset();
// Adds a font: weight 0 gives 400, 1 gives 700, others are kept; a face of
// 32 characters or more is left empty. Gives the font's number, or 0 (and no
// change) when the table is full.
uint16_t FontAdd(int16_t height, int16_t width, int16_t weight, StrSlice face);
// Adds the font of the font file found through the data folders (first
// line: height;width;style;face, style containing "BOLD" for bold). A
// missing file changes nothing. 0, or the code of a failed read.
ErrCode FontsLoad();
uint16_t FontCount();
// Font n (1-based), or null.
const FontEntry* FontGet(uint16_t n);

struct CellMetrics {
  int32_t width;
  int32_t height;
};
// The character cell of the current font; the platform's average character
// width + 3 by its text height + 5 without one (or with height 0).
CellMetrics CellSize();

inline constexpr int kFontSystem = 0;
inline constexpr int kFontCurrent = 2;
// Gives a window the platform's system font (0) or the current font (2).
// 0, or 163 for another value.
ErrCode WindowFontSet(WinHandle win, int which);

}  // namespace gestor
