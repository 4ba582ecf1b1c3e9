// The font table and the font file (see the header).
#include "screens/fonts.h"

#include <cstring>

#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"
#include "screens/params.h"
#include "base/environment.h"
#include "base/folders.h"

namespace gestor {

namespace {

// The filled entries are fonts[0..count-1], and the current font is always the last of them,
// fonts[count-1]. made caches the platform font built from that entry, and made_for holds the
// count at the time it was built.
struct FontState {
  FontEntry fonts[kFontMax];
  uint16_t count = 0;
  // Platform font made from the current entry, and the entry it was made for.
  FontHandle made = 0;
  uint16_t made_for = 0;
};

FontState g_fonts;

TextMetrics StockMetrics() {
  TextMetrics tm{};
  FontMetrics(FontStock(), &tm);
  return tm;
}

// Reuses the cached font only while it was built for the same count and can still be measured.
// Otherwise it builds a new one from the last entry, so the table must not be empty.
FontHandle CurrentPlatformFont() {
  TextMetrics probe{};
  if (g_fonts.made != 0 && g_fonts.made_for == g_fonts.count && FontMetrics(g_fonts.made, &probe)) {
    return g_fonts.made;
  }
  const FontEntry& f = g_fonts.fonts[g_fonts.count - 1];
  LogFont lf;
  // Entry heights are cell heights, which FontAdd and CellSize make by adding 5 to the text
  // height; taking 5 off gives the text height back.
  lf.height = f.height - 5;
  // The width loses at least 3, more for wide fonts (width / 48, halves up).
  const int32_t rounded = (f.width + 24) / 48;
  lf.width = f.width - (rounded > 3 ? rounded : 3);
  lf.weight = f.weight;
  lf.charSet = 1;
  for (size_t i = 0; i < sizeof(lf.face) / sizeof(lf.face[0]) - 1 && f.face[i] != 0; i++) {
    lf.face[i] = static_cast<unsigned char>(f.face[i]);
  }
  g_fonts.made = FontCreate(lf);
  g_fonts.made_for = g_fonts.count;
  return g_fonts.made;
}

}  // namespace

void FontsReset() { g_fonts = FontState(); }

uint16_t FontAdd(int16_t height, int16_t width, int16_t weight, StrSlice face) {
  if (g_fonts.count >= kFontMax) return 0;
  FontEntry& f = g_fonts.fonts[g_fonts.count];
  f = FontEntry();
  const TextMetrics tm = StockMetrics();
  // A default metric takes the stock font's metric plus the same cell margins that CellSize uses.
  f.height = height == kFontDefault ? static_cast<int16_t>(tm.height + 5) : height;
  f.width = width == kFontDefault ? static_cast<int16_t>(tm.aveCharWidth + 3) : width;
  f.weight = weight == 0 ? 400 : weight == 1 ? 700 : weight;
  // Lengths of 32 or more leave the face empty, so the zeroed last byte stays as the terminator.
  if (face.ok() && face.len < sizeof(f.face)) std::memcpy(f.face, face.text, face.len);
  // The number is 1-based and equals the new count, which makes the added font current.
  return ++g_fonts.count;
}

ErrCode FontsLoad() {
  StackFrame frame;
  StrSlice path = FolderSearch(EnvGet(kEnvDataFolders), kFontFile);
  if (path.len == 0) return kOk;
  // The file whole, its lines joined by ":", on the parameter group.
  const ErrCode rc = SectionParams(path, kLineWhole, 0);
  // A failed section read is treated like a missing file and changes nothing.
  if (rc == kSectionFail) return kOk;
  if (rc != kOk) return rc;
  // The line is copied before the pop, because the item points into the parameter string that the
  // pop removes.
  StrSlice line = StrCopy(ListItem(DynLast(kDynDefParams), ':', 1));
  IgnoreResult(DynPop(kDynDefParams));
  const int16_t height = StrToInt(ListItem(line, ';', 1));
  const int16_t width = StrToInt(ListItem(line, ';', 2));
  const bool bold = StrFindText(StrCase(ListItem(line, ';', 3), 1), "BOLD", true) != kNotFound;
  FontAdd(height, width, bold ? 1 : 0, StrTrimBlanks(ListItem(line, ';', 4)));
  return kOk;
}

uint16_t FontCount() { return g_fonts.count; }

const FontEntry* FontGet(uint16_t n) {
  if (n == 0 || n > g_fonts.count) return nullptr;
  return &g_fonts.fonts[n - 1];
}

CellMetrics CellSize() {
  if (g_fonts.count == 0 || g_fonts.fonts[g_fonts.count - 1].height == 0) {
    const TextMetrics tm = StockMetrics();
    return CellMetrics{tm.aveCharWidth + 3, tm.height + 5};
  }
  const FontEntry& f = g_fonts.fonts[g_fonts.count - 1];
  return CellMetrics{f.width, f.height};
}

ErrCode WindowFontSet(WinHandle win, int which) {
  // An empty table falls back to the stock font, and so does a platform font that could not be
  // created.
  if (which == kFontSystem || (which == kFontCurrent && g_fonts.count == 0)) {
    gestor::WindowFontSet(win, FontStock(), true);
    return kOk;
  }
  if (which != kFontCurrent) return kErrData;
  FontHandle font = CurrentPlatformFont();
  gestor::WindowFontSet(win, font != 0 ? font : FontStock(), true);
  return kOk;
}

}  // namespace gestor
