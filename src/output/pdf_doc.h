// A printed document as PDF: the text a device prints, laid out as a
// printer would lay it out on paper, in an embedded monospace font.
//
// Layout: the page (A4, or Letter) keeps a margin of kPdfMargin points on
// every side; the text area holds `lines` lines of `width` characters,
// spread evenly down the page, in the largest font size that lets `width`
// cells fit the area's width and a line fit its pitch. Character n of a
// line starts n - 1 cells from the left edge of the area.
//
// Text: Latin-1 bytes; CR is ignored, LF ends the line and the page after
// its `lines`-th line. The printer's in-text attribute codes set the
// style of the characters after them:
//   0x0F / 0x12  condensed on / off (cells of 0.6)   } each also takes a
//   0x0E / 0x14  wide on / off (cells of 2)          } blank cell, as on
//   0x10 / 0x11  bold on / off                         a text file, for 0x0E
//   0x1C / 0x1D  underline on / off                    0x0F and 0x12
//   0x1E / 0x1F  no style (taken out)
// Other bytes below 0x20 print as blanks.
//
// Pages are made when something is drawn on them (blank pages before a
// drawn one included), so the blank lines that complete the last page
// make no page of their own. The picture, when given, is drawn at the head
// of the first page (scaled to the area's width and at most a sixth of its
// height, proportions kept), under the text.
//
// A PdfDoc is owned by whoever opened it, from PdfOpen to PdfFree.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr double kPdfMargin = 28.35;   // 1 cm, in points
inline constexpr uint16_t kPdfDefaultLines = 66;   // a page's lines when the device does not page
inline constexpr uint16_t kPdfDefaultWidth = 80;

enum class PdfPaper : uint8_t { kA4, kLetter };

struct PdfLayout {
  uint16_t lines = kPdfDefaultLines;   // 0: kPdfDefaultLines
  uint16_t width = kPdfDefaultWidth;   // 0: kPdfDefaultWidth
  PdfPaper paper = PdfPaper::kA4;
  std::string picture;   // host path of a PNG file, or empty
  std::string title;     // the document's title (Latin-1), or empty
};

struct PdfDoc;

// A new document, or null when the PDF library or the font cannot be had
// (*rc then says why: 145 when the library fails, 164 when the font
// file is missing). A picture that cannot be read is left out.
[[nodiscard]] PdfDoc* PdfOpen(const PdfLayout& layout, ErrCode* rc);
// Lays out `text`. 0, or 145 when the library fails.
// REQUIRES: doc != nullptr.
[[nodiscard]] ErrCode PdfWrite(PdfDoc* doc, StrSlice text);
// The finished document's bytes, appended to `out` (the line being
// printed ends first). 0, or 145 when the library fails.
// REQUIRES: doc != nullptr.
[[nodiscard]] ErrCode PdfBytes(PdfDoc* doc, std::string* out);
// Pages made so far, with the one the line being printed goes to (at
// least 1 after PdfBytes).
uint32_t PdfPages(const PdfDoc* doc);
void PdfFree(PdfDoc* doc);

// The font size the layout gives (points).
double PdfFontSize(const PdfLayout& layout);

}  // namespace gestor
