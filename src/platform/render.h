// The renderer: draws the window stack into a grid of character cells,
// bottom to top, and lends the same cell layout to clicks, edit controls and
// the painting calls that window procedures use while they are drawn.
//
// The geometry rule. The engine places windows and controls in pixels of
// its font cell (cw x ch); the screen shows one such cell per character.
// Pixels become cells edge by edge, from the outside in:
//  1. Windows. A top-level window covers the cells between the cell
//     boundaries nearest to its four pixel edges (CellEdge). Its frame is
//     part of that area: the outermost ring of cells, the caption on the
//     ring's top row. The client area is what lies inside the ring; the
//     window system gives framed windows exactly one cell of non-client
//     area on each side, so that engine and screen agree on it. A window
//     placed against an edge of the screen, or filling it, keeps its whole
//     frame on the screen.
//  2. Children. A control's edges are rounded from its parent's client
//     pixels and counted from the client area's first cell, never from
//     screen pixels: what a window shows does not depend on where it
//     stands, and controls one column apart in pixels are one cell apart.
//  3. Equal distances stay equal. Buttons of one size that a window lines
//     up at equal steps (three or more: a menu grid, a toolbar) take the
//     same whole number of cells per step: the nearest, or the next lower
//     one (at least 1) when the nearest would carry the row or column out
//     of the client area. The row or column keeps its centre, then is
//     pulled inside the client area.
//  4. A field never covers its label: an edit control that would start on
//     the last cell of a static text of its row starts one cell later.
//  5. A field shows its whole text when the text fits its width: an edit
//     control grows to the right up to its text limit, and up to the
//     length of the text it holds (a yes/no word may be longer than its
//     one-character field), while the cells are free: never past its
//     parent's client area and never onto another visible control.
//
// Looks, chosen so that a screen dump in plain text shows the state:
//   += Caption ======+   caption on the frame's top row; '=' marks the
//   |Nombre: Juan____|   active window, '-' the others; edit fields show
//   |[ Ok ]  >[ No ]<|   their width with '_' (read-only and disabled ones
//   |[X] Activo      |   with blanks), password text as '*'; a focused
//   +----------------+   button or box shows > <, a disabled one ( ); a
//                        button one cell too narrow for its brackets drops
//                        the closing one and keeps its caption whole.
// A caption longer than its frame is cut after its last whole word that
// fits, separators ("|") and blanks before the cut left out: a status line
// in a narrow menu shows its description, not half a date.
// Every cell also carries what it is (a CellLook, which the terminal turns
// into colours or, without colours, into bold, reverse and underline) and,
// for frames, the line piece it shows (drawn with line-drawing characters by
// the terminal; the ASCII form above stays in the grid for plain dumps).
// Grid cells hold Latin-1 bytes; UTF-8 appears only in GridText.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace gestor {

// What a cell shows.
enum class CellLook : uint8_t {
  kScreen,          // no window here
  kWindow,          // a window's body and its labels
  kFrame,           // frame of a window that is not the active one
  kFrameActive,
  kCaption,         // caption text of a window that is not the active one
  kCaptionActive,
  kField,           // editable field
  kFieldFocused,
  kFieldReadOnly,
  kSelection,       // selected text of the focused field
  kButton,
  kButtonFocused,
  kDisabled,        // disabled control, or a window that waits for another
  kAlert,           // body of an error or warning box
  kAlertFrame,      // its frame and caption
  kShade,           // area painted grey
  kDark,            // area painted dark
  kScrollBar,
  kKeyBar,          // the key bar's row and what its keys do
  kKeyName,         // a key's name on the key bar
};
inline constexpr int kCellLooks = static_cast<int>(CellLook::kKeyName) + 1;

// Line pieces of frame cells: the directions a line leaves the cell in.
inline constexpr uint8_t kLineUp = 1;
inline constexpr uint8_t kLineDown = 2;
inline constexpr uint8_t kLineLeft = 4;
inline constexpr uint8_t kLineRight = 8;
inline constexpr uint8_t kLineDouble = 16;  // the active window's frame

// The box-drawing character (a Unicode code point) of a line piece.
char32_t PieceChar(uint8_t bits);

struct CellRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Empty() const { return left >= right || top >= bottom; }
  bool Contains(int32_t col, int32_t row) const {
    return col >= left && col < right && row >= top && row < bottom;
  }
  bool operator==(const CellRect&) const = default;
};

struct Grid {
  int32_t cols = 0, rows = 0;
  std::vector<uint8_t> chars;
  std::vector<CellLook> looks;
  std::vector<uint8_t> pieces;  // kLine* bits of a frame cell; 0 for text
  int32_t cursorCol = -1, cursorRow = -1;  // the caret of the focused edit; -1 hidden

  void Resize(int32_t c, int32_t r);
  size_t At(int32_t c, int32_t r) const { return static_cast<size_t>(r * cols + c); }
  uint8_t Char(int32_t c, int32_t r) const { return chars[At(c, r)]; }
  CellLook Look(int32_t c, int32_t r) const { return looks[At(c, r)]; }
  uint8_t Piece(int32_t c, int32_t r) const { return pieces[At(c, r)]; }
  // Text cells (no line piece); outside the grid nothing happens.
  void Put(int32_t c, int32_t r, uint8_t ch, CellLook look);
};

// The cells a framed window needs beyond its caption's length to show it
// whole: a corner and a line piece each side, and a blank padding each side.
inline constexpr int32_t kTitleFrameCells = 6;

// Draws every visible top-level window and its controls at the current
// screen size, the bottom bar's row (window.h) left blank; window
// procedures get kMsgPaint and may paint meanwhile.
void RenderScreen(Grid* grid);

// --- The cell layout (the rule above) -----------------------------------------------

// Cells a window covers on the screen; empty for an unknown window.
CellRect WindowCells(WinHandle win);
// Cells of a window's client area (a control's own cells).
CellRect ClientCells(WinHandle win);
// WindowCells of every child of a window, in creation order, from one
// layout of the window.
struct ChildCells {
  WinHandle win;
  CellRect cells;
};
std::vector<ChildCells> ChildrenCells(WinHandle parent);
// The window a click on a cell reaches (the topmost visible top-level window
// there, then its deepest control, static texts letting clicks through) and
// the point in that window's client pixels; false when no window is there.
bool CellHit(int32_t col, int32_t row, WinHandle* win, int32_t* x, int32_t* y);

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
inline constexpr int kBrushAlert = 5;   // background of error and warning boxes

inline constexpr uint32_t kDrawLeft = 0;
inline constexpr uint32_t kDrawCenter = 1;
inline constexpr uint32_t kDrawRight = 2;
inline constexpr uint32_t kDrawVCenter = 4;
inline constexpr uint32_t kDrawBottom = 8;

struct PaintCtx {
  WinHandle win = kNoWin;
  bool active = false;   // false outside rendering: painting draws nothing
  CellRect client;       // the client area's cells
  CellRect clip;         // the cells painting may change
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
