// PDF documents through libharu, in the DejaVu Sans Mono font.
#include "output/pdf_doc.h"

#include <hpdf.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <vector>

namespace gestor {

namespace {

// The font files, found when the build was configured.
constexpr const char* kFontRegular = GESTOR_PDF_FONT;
// Loaded only when a bold run is first drawn (FontOf); when it cannot be loaded, bold text prints
// in the regular font.
constexpr const char* kFontBold = GESTOR_PDF_FONT_BOLD;
constexpr const char* kEncoding = "WinAnsiEncoding";   // Latin-1's letters where Latin-1 has them

// Page sizes in points (1/72 inch): A4 is 210 by 297 mm, Letter 8.5 by 11 inches.
constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;
constexpr double kLetterWidth = 612.0;
constexpr double kLetterHeight = 792.0;
// A cell is size × 0.6021, so at a 10-point size each character takes about 6.02 points.
constexpr double kCellEm = 0.6021;        // the font's advance: 1233 of 2048 units
// Used only to bound the font size in PdfFontSize; the pitch actually used (PdfOpen) is the area's
// height over the lines, which is therefore at least 1.17 em.
constexpr double kPitchEm = 1.17;         // a line's pitch in ems, ascent and descent with room
constexpr double kBaselineEm = 0.93;      // from a line's top to its baseline
constexpr double kUnderlineEm = 0.12;     // the underline below the baseline
constexpr double kUnderlineWidthEm = 0.06;
constexpr double kPictureShare = 6.0;     // the picture takes at most 1/6 of the area's height
// Cell factors for condensed and wide; kFullScale turns a factor into libharu's percentage for
// horizontal scaling, so condensed draws at 60.
constexpr double kCondensed = 0.6;
constexpr double kWide = 2.0;
constexpr double kFullScale = 100.0;

// Style bits of a character.
constexpr uint8_t kStyleCondensed = 0x01;
constexpr uint8_t kStyleWide = 0x02;
constexpr uint8_t kStyleBold = 0x04;
constexpr uint8_t kStyleUnderline = 0x08;

// One in-text code: the style bit it sets (`on`) or clears, and whether it leaves a blank cell.
// 0x1E and 0x1F carry no bit, so they change nothing and are only removed.
struct StyleCode {
  char code;
  uint8_t style;
  bool on;
  bool cell;   // takes a blank cell, as on a text file
};
constexpr StyleCode kStyleCodes[] = {
    {0x0F, kStyleCondensed, true, true}, {0x12, kStyleCondensed, false, true},
    {0x0E, kStyleWide, true, true},      {0x14, kStyleWide, false, false},
    {0x10, kStyleBold, true, false},     {0x11, kStyleBold, false, false},
    {0x1C, kStyleUnderline, true, false}, {0x1D, kStyleUnderline, false, false},
    {0x1E, 0, true, false},              {0x1F, 0, false, false},
};

// Linear search over the ten codes; null for any other byte, which then prints as itself or as a
// blank.
const StyleCode* StyleOf(char c) {
  for (const StyleCode& s : kStyleCodes) {
    if (s.code == c) return &s;
  }
  return nullptr;
}

// The factors multiply: condensed and wide together give 0.6 × 2.0 = 1.2 cells.
double CellScale(uint8_t style) {
  double scale = 1.0;
  if ((style & kStyleCondensed) != 0) scale *= kCondensed;
  if ((style & kStyleWide) != 0) scale *= kWide;
  return scale;
}

// Any value other than kLetter gives A4.
void PaperSize(PdfPaper paper, double* w, double* h) {
  *w = paper == PdfPaper::kLetter ? kLetterWidth : kA4Width;
  *h = paper == PdfPaper::kLetter ? kLetterHeight : kA4Height;
}

// libharu reports its errors here; the calls' results say that one failed.
void OnError(HPDF_STATUS, HPDF_STATUS, void* user) { *static_cast<bool*>(user) = true; }

}  // namespace

// `text` and `styles` grow together and keep the same length. `pages` counts pages really added
// and `page` is the last of them, while `at_page`/`at_line` say where the next flushed line goes;
// `at_page` can run ahead of `pages` while only blank lines were printed.
struct PdfDoc {
  HPDF_Doc pdf = nullptr;
  HPDF_Font regular = nullptr;
  HPDF_Font bold = nullptr;      // loaded on first use
  HPDF_Image picture = nullptr;
  HPDF_Page page = nullptr;
  bool failed = false;
  double page_w = 0, page_h = 0;
  double size = 0;               // font size
  double cell = 0;               // a cell's width
  double pitch = 0;              // a line's height
  uint16_t lines = 0;
  uint32_t pages = 0;            // pages made
  uint32_t at_page = 1;          // where the line being printed goes
  uint16_t at_line = 1;
  uint8_t style = 0;
  std::string text;              // the line being printed
  std::vector<uint8_t> styles;   // and the style of each of its bytes
};

namespace {

// The pages up to `doc->at_page`, the picture on the first.
bool ReachPage(PdfDoc* doc) {
  // Adds every page up to `at_page`, so pages skipped by blank lines are made empty. The picture
  // is drawn only when the first page is added.
  while (doc->pages < doc->at_page) {
    doc->page = HPDF_AddPage(doc->pdf);
    if (doc->page == nullptr) return false;
    if (HPDF_Page_SetWidth(doc->page, static_cast<HPDF_REAL>(doc->page_w)) != HPDF_OK ||
        HPDF_Page_SetHeight(doc->page, static_cast<HPDF_REAL>(doc->page_h)) != HPDF_OK) {
      return false;
    }
    doc->pages++;
    if (doc->pages == 1 && doc->picture != nullptr) {
      const double iw = HPDF_Image_GetWidth(doc->picture);
      const double ih = HPDF_Image_GetHeight(doc->picture);
      const double area_w = doc->page_w - 2 * kPdfMargin;
      const double area_h = doc->page_h - 2 * kPdfMargin;
      // Fits the area's width and a sixth of its height, keeping proportions. A4: area 538.576 ×
      // 785.19, a sixth 130.865; a 1000 × 200 picture gets min(0.5386, 0.6543) = 0.5386, so 538.6
      // × 107.7.
      const double scale = std::min(area_w / iw, area_h / kPictureShare / ih);
      const double w = iw * scale, h = ih * scale;
      // PDF's origin is the bottom left, so the lower edge is the area's top less the picture's
      // height.
      if (HPDF_Page_DrawImage(doc->page, doc->picture, static_cast<HPDF_REAL>(kPdfMargin),
                              static_cast<HPDF_REAL>(doc->page_h - kPdfMargin - h), static_cast<HPDF_REAL>(w),
                              static_cast<HPDF_REAL>(h)) != HPDF_OK) {
        return false;
      }
    }
  }
  return true;
}

// The bold font is looked up once. On failure the regular font is stored in `bold`, so a missing
// bold file is not tried again.
HPDF_Font FontOf(PdfDoc* doc, uint8_t style) {
  if ((style & kStyleBold) == 0) return doc->regular;
  if (doc->bold == nullptr) {
    const char* name = HPDF_LoadTTFontFromFile(doc->pdf, kFontBold, HPDF_TRUE);
    doc->bold = name == nullptr ? doc->regular : HPDF_GetFont(doc->pdf, name, kEncoding);
    if (doc->bold == nullptr) doc->bold = doc->regular;
  }
  return doc->bold;
}

// Draws `run` (one style) from `x` on the line's baseline `y`.
bool DrawRun(PdfDoc* doc, const std::string& run, uint8_t style, double x, double y) {
  HPDF_Page page = doc->page;
  const double scale = CellScale(style);
  // Each call runs only when those before it succeeded. Horizontal scaling makes each glyph
  // advance cell × scale, matching the positions FlushLine computes.
  bool ok = HPDF_Page_BeginText(page) == HPDF_OK &&
            HPDF_Page_SetFontAndSize(page, FontOf(doc, style), static_cast<HPDF_REAL>(doc->size)) == HPDF_OK &&
            HPDF_Page_SetHorizontalScalling(page, static_cast<HPDF_REAL>(scale * kFullScale)) == HPDF_OK &&
            HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y), run.c_str()) == HPDF_OK &&
            HPDF_Page_EndText(page) == HPDF_OK;
  if (ok && (style & kStyleUnderline) != 0) {
    // At a 10-point size the underline lies 1.2 points below the baseline and is 0.6 points thick,
    // spanning the run's cells only.
    const double under = y - kUnderlineEm * doc->size;
    ok = HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(kUnderlineWidthEm * doc->size)) == HPDF_OK &&
         HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(under)) == HPDF_OK &&
         HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(x + run.size() * doc->cell * scale),
                          static_cast<HPDF_REAL>(under)) == HPDF_OK &&
         HPDF_Page_Stroke(page) == HPDF_OK;
  }
  return ok;
}

// Draws the line being printed, in runs of one style without the blanks
// around them, and empties it.
bool FlushLine(PdfDoc* doc) {
  bool ok = true;
  const size_t n = doc->text.size();
  size_t start = 0;
  while (start < n && doc->text[start] == ' ') start++;
  if (start < n) {
    ok = ReachPage(doc);
    const double y = doc->page_h - kPdfMargin - (doc->at_line - 1) * doc->pitch - kBaselineEm * doc->size;
    double x = kPdfMargin;
    // The skipped blanks still take their cells, each at the width of its own style.
    for (size_t i = 0; i < start; i++) x += doc->cell * CellScale(doc->styles[i]);
    std::string run;
    for (size_t i = start; ok && i < n;) {
      const uint8_t style = doc->styles[i];
      size_t end = i;
      while (end < n && doc->styles[end] == style) end++;
      size_t last = end;
      while (last > i && doc->text[last - 1] == ' ') last--;
      size_t first = i;
      double at = x;
      while (first < last && doc->text[first] == ' ') {
        first++;
        at += doc->cell * CellScale(style);
      }
      if (first < last) {
        run.assign(doc->text, first, last - first);
        ok = DrawRun(doc, run, style, at, y);
      }
      // `x` advances over the whole run, blanks included, so later runs keep their cell positions.
      x += (end - i) * doc->cell * CellScale(style);
      i = end;
    }
  }
  // The line is emptied even when drawing failed.
  doc->text.clear();
  doc->styles.clear();
  return ok;
}

}  // namespace

// The smaller of two sizes. A4, 66 × 80: by width 538.576 / (80 × 0.6021) = 11.18, by height
// 785.19 / 66 / 1.17 = 10.17, so 10.17 points.
double PdfFontSize(const PdfLayout& layout) {
  double w = 0, h = 0;
  PaperSize(layout.paper, &w, &h);
  const uint16_t lines = layout.lines != 0 ? layout.lines : kPdfDefaultLines;
  const uint16_t width = layout.width != 0 ? layout.width : kPdfDefaultWidth;
  const double by_width = (w - 2 * kPdfMargin) / (width * kCellEm);
  const double by_height = (h - 2 * kPdfMargin) / lines / kPitchEm;
  return std::min(by_width, by_height);
}

PdfDoc* PdfOpen(const PdfLayout& layout, ErrCode* rc) {
  assert(rc != nullptr);
  *rc = kOk;
  PdfDoc* doc = new (std::nothrow) PdfDoc;
  if (doc == nullptr) {
    *rc = kErrOutOfMemory;
    return nullptr;
  }
  // libharu's error handler sets `doc->failed` through this pointer.
  doc->pdf = HPDF_New(OnError, &doc->failed);
  if (doc->pdf == nullptr || HPDF_SetCompressionMode(doc->pdf, HPDF_COMP_ALL) != HPDF_OK) {
    PdfFree(doc);
    *rc = kErrOutOfMemory;
    return nullptr;
  }
  const char* name = HPDF_LoadTTFontFromFile(doc->pdf, kFontRegular, HPDF_TRUE);
  // The font is embedded (HPDF_TRUE); a font that cannot be loaded fails the open with
  // kErrFileNotFound.
  doc->regular = name == nullptr ? nullptr : HPDF_GetFont(doc->pdf, name, kEncoding);
  if (doc->regular == nullptr) {
    PdfFree(doc);
    *rc = kErrFileNotFound;
    return nullptr;
  }
  PaperSize(layout.paper, &doc->page_w, &doc->page_h);
  doc->lines = layout.lines != 0 ? layout.lines : kPdfDefaultLines;
  doc->size = PdfFontSize(layout);
  doc->cell = doc->size * kCellEm;
  // Spreads the lines evenly down the area; with 66 lines on A4 each takes 11.897 points.
  doc->pitch = (doc->page_h - 2 * kPdfMargin) / doc->lines;
  if (!layout.picture.empty()) {
    doc->picture = HPDF_LoadPngImageFromFile(doc->pdf, layout.picture.c_str());
    // Clears libharu's error state so later calls go on without the picture.
    if (doc->picture == nullptr) HPDF_ResetError(doc->pdf);   // left out, the text prints
  }
  // Errors raised while opening are forgotten here, so an unreadable picture does not make
  // PdfWrite report a failure.
  doc->failed = false;
  if ((!layout.title.empty() && HPDF_SetInfoAttr(doc->pdf, HPDF_INFO_TITLE, layout.title.c_str()) != HPDF_OK) ||
      HPDF_SetInfoAttr(doc->pdf, HPDF_INFO_CREATOR, "gestor") != HPDF_OK) {
    PdfFree(doc);
    *rc = kErrOutOfMemory;
    return nullptr;
  }
  return doc;
}

ErrCode PdfWrite(PdfDoc* doc, StrSlice text) {
  assert(doc != nullptr);
  for (uint16_t i = 0; i < text.len; i++) {
    const char c = text.text[i];
    if (c == '\r') continue;
    if (c == '\n') {
      if (!FlushLine(doc)) return kErrOutOfMemory;
      if (++doc->at_line > doc->lines) {
        doc->at_line = 1;
        doc->at_page++;
      }
      continue;
    }
    const StyleCode* code = StyleOf(c);
    if (code != nullptr) {
      // The blank of a code that takes a cell has the style before it.
      if (code->cell) {
        doc->text.push_back(' ');
        doc->styles.push_back(doc->style);
      }
      // Sets or clears the code's bit; 0x1E/0x1F have no bit and change nothing.
      doc->style = code->on ? static_cast<uint8_t>(doc->style | code->style)
                            : static_cast<uint8_t>(doc->style & ~code->style);
      continue;
    }
    // Other control bytes take a blank cell; bytes from 0x20 up are kept as Latin-1.
    doc->text.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    doc->styles.push_back(doc->style);
  }
  // Reports any libharu error raised while drawing, even one whose call result was not checked.
  return doc->failed ? kErrOutOfMemory : kOk;
}

ErrCode PdfBytes(PdfDoc* doc, std::string* out) {
  assert(doc != nullptr && out != nullptr);
  if (!FlushLine(doc)) return kErrOutOfMemory;
  // A document with nothing drawn still gets one (blank) page.
  if (doc->pages == 0) {
    doc->at_page = 1;
    if (!ReachPage(doc)) return kErrOutOfMemory;
  }
  // The document is saved into libharu's memory stream and copied onto the end of `out`, which
  // keeps what it held.
  if (HPDF_SaveToStream(doc->pdf) != HPDF_OK) return kErrOutOfMemory;
  const size_t base = out->size();
  HPDF_UINT32 size = HPDF_GetStreamSize(doc->pdf);
  out->resize(base + size);
  if (HPDF_ReadFromStream(doc->pdf, reinterpret_cast<HPDF_BYTE*>(&(*out)[base]), &size) != HPDF_OK &&
      size == 0) {
    out->resize(base);
    return kErrOutOfMemory;
  }
  out->resize(base + size);
  return doc->failed ? kErrOutOfMemory : kOk;
}

uint32_t PdfPages(const PdfDoc* doc) {
  if (doc == nullptr) return 0;
  // A line still pending with something to draw counts the page it will go to: pages 2 and at_page
  // 3 with "abc" pending gives 3.
  const bool pending = doc->text.find_first_not_of(' ') != std::string::npos;
  return pending && doc->at_page > doc->pages ? doc->at_page : doc->pages;
}

void PdfFree(PdfDoc* doc) {
  if (doc == nullptr) return;
  // HPDF_Free releases everything the library made for this document: pages, fonts and picture.
  if (doc->pdf != nullptr) HPDF_Free(doc->pdf);
  delete doc;
}

}  // namespace gestor
