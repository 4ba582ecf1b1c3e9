// The renderer: draws the window stack into a grid of character cells, bottom
// to top, one cell of the current font per grid cell (pixel x is column
// x / cell width, y is row y / cell height), and the painting calls that
// window procedures use while they are drawn.
//
// Looks, chosen so that a screen dump in plain text shows the state:
//   += Caption ======+   caption bar: the window's top row; '=' marks the
//                        active window, '-' others; the border lines lie
//                        just outside the window (off the screen when it
//                        fills the screen)
//   |Nombre: Juan____|   edit fields show their width with '_' (read-only and
//   |[ Ok ]  >[ No ]<|   disabled ones with blanks); password text as '*'
//   |[X] Activo      |   check box ticked; a focused button or box shows > <
//   +----------------+   disabled buttons and boxes use ( ) instead of [ ]
// Grid cells hold Latin-1 bytes; UTF-8 appears only in GridText.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace gestor {

inline constexpr uint8_t kAttrReverse = 1;    // focus, selection, caption of the active window
inline constexpr uint8_t kAttrDim = 2;        // disabled
inline constexpr uint8_t kAttrUnderline = 4;  // editable field
inline constexpr uint8_t kAttrBold = 8;       // captions

struct Grid {
  int32_t cols = 0, rows = 0;
  std::vector<uint8_t> chars, attrs;
  int32_t cursorCol = -1, cursorRow = -1;  // the caret of the focused edit; -1 hidden

  void Resize(int32_t c, int32_t r);
  uint8_t Char(int32_t c, int32_t r) const { return chars[static_cast<size_t>(r * cols + c)]; }
  uint8_t Attr(int32_t c, int32_t r) const { return attrs[static_cast<size_t>(r * cols + c)]; }
  void Put(int32_t c, int32_t r, uint8_t ch, uint8_t attr);
};

// Draws every visible top-level window and its controls at the current
// screen size; window procedures get kMsgPaint and may paint meanwhile.
void RenderScreen(Grid* grid);

// The grid rows as UTF-8 with trailing blanks removed, each ending in "\n",
// then the line "----".
std::string GridText(const Grid& grid);
std::string Latin1ToUtf8(std::string_view latin1);
// Platform text to Latin-1 (characters above 255 become '?').
std::string NarrowText(const std::u16string& text);

// --- Painting ----------------------------------------------------------------------

inline constexpr int kBrushWhite = 0;
inline constexpr int kBrushLightGrey = 1;
inline constexpr int kBrushGrey = 2;
inline constexpr int kBrushDarkGrey = 3;
inline constexpr int kBrushBlack = 4;

inline constexpr uint32_t kDrawLeft = 0;
inline constexpr uint32_t kDrawCenter = 1;
inline constexpr uint32_t kDrawRight = 2;
inline constexpr uint32_t kDrawVCenter = 4;
inline constexpr uint32_t kDrawBottom = 8;

struct PaintCtx {
  WinHandle win = kNoWin;
  bool active = false;       // false outside rendering: painting draws nothing
  int32_t originX = 0, originY = 0;  // screen pixels of the client origin
  int32_t clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;  // cells
};

// Starts painting the client area. Outside a render (a window painting on its
// own) nothing is drawn now; the screen is marked for redrawing instead.
PaintCtx PaintBegin(WinHandle win);
void PaintEnd(const PaintCtx& ctx);
// Fills a rectangle of client pixels.
void PaintFill(const PaintCtx& ctx, const WinRect& r, int brush);
// Draws text lines (split at "\r\n", "\n" or "\r") inside a rectangle of
// client pixels; gives the height drawn in pixels.
int32_t PaintText(const PaintCtx& ctx, const char16_t* text, const WinRect& r, uint32_t format);

}  // namespace gestor
