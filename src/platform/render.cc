// Renderer and painting: window stack to character cells.
#include "platform/render.h"

#include <algorithm>

#include "platform/controls.h"

namespace gestor {

namespace {

struct CellRect {
  int32_t left, top, right, bottom;
  bool Empty() const { return left >= right || top >= bottom; }
};

struct RenderState {
  Grid* target = nullptr;
};

RenderState r;

CellRect Cells(const WinRect& px) {
  int32_t cw = CellWidth(), ch = CellHeight();
  return CellRect{CellEdge(px.left, cw), CellEdge(px.top, ch), CellEdge(px.right, cw),
                  CellEdge(px.bottom, ch)};
}

CellRect Intersect(const CellRect& a, const CellRect& b) {
  return CellRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
}

bool In(const CellRect& c, int32_t col, int32_t row) {
  return col >= c.left && col < c.right && row >= c.top && row < c.bottom;
}

void PutClipped(const CellRect& clip, int32_t col, int32_t row, uint8_t ch, uint8_t attr) {
  if (In(clip, col, row)) r.target->Put(col, row, ch, attr);
}

void TextAt(const CellRect& clip, int32_t col, int32_t row, std::string_view s, uint8_t attr) {
  for (size_t i = 0; i < s.size(); i++) {
    PutClipped(clip, col + static_cast<int32_t>(i), row, static_cast<uint8_t>(s[i]), attr);
  }
}

void Fill(const CellRect& c, uint8_t ch, uint8_t attr) {
  for (int32_t y = c.top; y < c.bottom; y++) {
    for (int32_t x = c.left; x < c.right; x++) r.target->Put(x, y, ch, attr);
  }
}

// Text cut to n cells and placed by alignment (0 left, 1 centre, 2 right).
std::string Fit(const std::string& s, int32_t n, int align) {
  if (n <= 0) return std::string();
  std::string t = s.substr(0, static_cast<size_t>(n));
  int32_t pad = n - static_cast<int32_t>(t.size());
  int32_t lead = align == 2 ? pad : align == 1 ? pad / 2 : 0;
  return std::string(static_cast<size_t>(lead), ' ') + t +
         std::string(static_cast<size_t>(pad - lead), ' ');
}

void ScrollBar(const CellRect& clip, int32_t fixed, int32_t from, int32_t to, bool vert,
               const ScrollBarState& b, uint8_t attr) {
  int32_t len = to - from;
  if (len <= 0) return;
  auto put = [&](int32_t i, uint8_t ch) {
    if (vert) {
      PutClipped(clip, fixed, from + i, ch, attr);
    } else {
      PutClipped(clip, from + i, fixed, ch, attr);
    }
  };
  for (int32_t i = 0; i < len; i++) put(i, '.');
  put(0, vert ? '^' : '<');
  put(len - 1, vert ? 'v' : '>');
  int32_t track = len - 2;
  if (track > 0) {
    int32_t span = b.max - b.min;
    int32_t at = span > 0 ? (b.pos - b.min) * (track - 1) / span : 0;
    put(1 + at, '#');
  }
}

void DrawTree(WinHandle win, const CellRect& clip, WinHandle active);

void SendPaint(WinHandle win) { MsgSend(win, kMsgPaint, 0, 0); }

void DrawStatic(const WinData& w, const CellRect& cells, const CellRect& clip, uint8_t attr) {
  int align = (w.style & 3) == kStaticRight ? 2 : (w.style & 3) == kStaticCenter ? 1 : 0;
  TextAt(clip, cells.left, cells.top, Fit(NarrowText(w.text), cells.right - cells.left, align),
         attr);
}

void DrawEdit(const WinData& w, const CellRect& cells, const CellRect& clip, uint8_t attr,
              bool focused) {
  int32_t n = cells.right - cells.left;
  if (n <= 0) return;
  bool editable = w.Enabled() && !(w.style & kEditReadOnly);
  uint8_t fill = editable ? '_' : ' ';
  if (editable) attr |= kAttrUnderline;
  std::string shown = NarrowText(EditShown(w));
  std::string part = shown.substr(std::min<size_t>(w.firstShown, shown.size()));
  if (static_cast<int32_t>(part.size()) > n) part.resize(static_cast<size_t>(n));
  int32_t lead = 0;
  if (static_cast<int32_t>(part.size()) < n) {
    int32_t pad = n - static_cast<int32_t>(part.size());
    if ((w.style & 3) == kEditRight) lead = pad;
    if ((w.style & 3) == kEditCenter) lead = pad / 2;
  }
  uint16_t lo = std::min(w.caret, w.anchor), hi = std::max(w.caret, w.anchor);
  for (int32_t i = 0; i < n; i++) {
    int32_t k = i - lead;
    bool inText = k >= 0 && k < static_cast<int32_t>(part.size());
    uint8_t ch = inText ? static_cast<uint8_t>(part[static_cast<size_t>(k)]) : fill;
    uint8_t a = attr;
    size_t pos = static_cast<size_t>(k) + w.firstShown;
    if (focused && inText && pos >= lo && pos < hi) a |= kAttrReverse;
    PutClipped(clip, cells.left + i, cells.top, ch, a);
  }
  if (focused) {
    int32_t col = cells.left + lead + (w.caret - w.firstShown);
    if (col >= cells.right) col = cells.right - 1;
    if (In(clip, col, cells.top)) {
      r.target->cursorCol = col;
      r.target->cursorRow = cells.top;
    }
  }
}

void DrawButton(const WinData& w, const CellRect& cells, const CellRect& clip, uint8_t attr,
                bool focused) {
  int32_t n = cells.right - cells.left;
  if (n <= 0) return;
  uint8_t open = focused ? '>' : w.Enabled() ? '[' : '(';
  uint8_t close = focused ? '<' : w.Enabled() ? ']' : ')';
  if (focused) attr |= kAttrReverse;
  uint32_t kind = w.style & kButtonKindMask;
  std::string text = NarrowText(w.text);
  if (kind == kButtonCheckBox || kind == kButtonAutoCheckBox) {
    std::string s;
    s += static_cast<char>(open);
    s += w.check ? 'X' : ' ';
    s += static_cast<char>(close);
    s += ' ';
    s += text;
    TextAt(clip, cells.left, cells.top, Fit(s, n, 0), attr);
    return;
  }
  if (n < 3) {
    TextAt(clip, cells.left, cells.top, Fit(text, n, 1), attr);
    return;
  }
  std::string s(1, static_cast<char>(open));
  s += Fit(text, n - 2, 1);
  s += static_cast<char>(close);
  TextAt(clip, cells.left, cells.top, s, attr);
}

// The caption bar is the window's top row; the border lines run just
// outside the rectangle (off the screen for a window that fills it).
void DrawFrame(const WinData& w, const CellRect& cells, const CellRect& screen, bool active) {
  bool caption = (w.style & kStyleCaption) == kStyleCaption;
  uint8_t line = active ? '=' : '-';
  uint8_t attr = active ? kAttrBold : 0;
  int32_t left = cells.left - 1, right = cells.right, bottom = cells.bottom;
  int32_t top = caption ? cells.top : cells.top - 1;
  for (int32_t x = left; x <= right; x++) {
    PutClipped(screen, x, top, caption ? line : '-', caption ? attr : 0);
    PutClipped(screen, x, bottom, '-', 0);
  }
  for (int32_t y = top; y <= bottom; y++) {
    uint8_t ch = (y == top || y == bottom) ? '+' : '|';
    uint8_t a = (y == top && caption) ? attr : 0;
    PutClipped(screen, left, y, ch, a);
    PutClipped(screen, right, y, ch, a);
  }
  int32_t width = cells.right - cells.left;
  if (caption && width > 3 && !w.text.empty()) {
    std::string cap = " " + NarrowText(w.text) + " ";
    if (static_cast<int32_t>(cap.size()) > width - 2) cap.resize(static_cast<size_t>(width - 2));
    TextAt(screen, cells.left + 1, cells.top, cap, static_cast<uint8_t>(attr | kAttrReverse));
  }
}

void DrawWindow(const WinData& w, const CellRect& cells, const CellRect& clip, bool active,
                CellRect* clientClip) {
  CellRect inner = Intersect(cells, clip);
  Fill(inner, ' ', 0);
  WinRect area = WindowClientArea(w.self);
  WinRect screen = WindowRect(w.self);
  CellRect client = Cells(WinRect{screen.left + area.left, screen.top + area.top,
                                  screen.left + area.right, screen.top + area.bottom});
  if (w.TopLevel() && ((w.style & kStyleCaption) || (w.style & kStyleBorder))) {
    DrawFrame(w, cells, CellRect{0, 0, r.target->cols, r.target->rows}, active);
  }
  if (w.style & kStyleVScroll) {
    ScrollBar(clip, client.right, client.top, client.bottom, true, w.bars[kBarVert], 0);
  }
  if (w.style & kStyleHScroll) {
    ScrollBar(clip, client.bottom, client.left, client.right, false, w.bars[kBarHorz], 0);
  }
  *clientClip = Intersect(client, clip);
}

void DrawTree(WinHandle win, const CellRect& clip, WinHandle active) {
  WinData* w = WindowData(win);
  if (w == nullptr || !w->Visible()) return;
  CellRect cells = Cells(WindowRect(win));
  CellRect own = Intersect(cells, clip);
  if (own.Empty()) return;
  uint8_t attr = WindowIsEnabled(win) ? 0 : kAttrDim;
  bool focused = WindowFocus() == win;
  switch (w->kind) {
    case WinKind::kStatic:
      DrawStatic(*w, cells, own, attr);
      return;
    case WinKind::kEdit:
      DrawEdit(*w, cells, own, attr, focused);
      return;
    case WinKind::kButton:
      DrawButton(*w, cells, own, attr, focused);
      return;
    case WinKind::kScrollBar: {
      bool vert = (w->style & kScrollBarVert) != 0;
      ScrollBar(own, vert ? cells.left : cells.top, vert ? cells.top : cells.left,
                vert ? cells.bottom : cells.right, vert, w->bars[kBarControl], attr);
      return;
    }
    case WinKind::kWindow:
      break;
  }
  CellRect client;
  DrawWindow(*w, cells, own, win == active, &client);
  SendPaint(win);
  for (WinHandle c = WindowNextChild(win, kNoWin); c != kNoWin; c = WindowNextChild(win, c)) {
    DrawTree(c, client, active);
  }
}

}  // namespace

void Grid::Resize(int32_t c, int32_t rw) {
  cols = c < 0 ? 0 : c;
  rows = rw < 0 ? 0 : rw;
  chars.assign(static_cast<size_t>(cols * rows), ' ');
  attrs.assign(static_cast<size_t>(cols * rows), 0);
  cursorCol = cursorRow = -1;
}

void Grid::Put(int32_t c, int32_t rw, uint8_t ch, uint8_t attr) {
  if (c < 0 || rw < 0 || c >= cols || rw >= rows) return;
  chars[static_cast<size_t>(rw * cols + c)] = ch;
  attrs[static_cast<size_t>(rw * cols + c)] = attr;
}

void RenderScreen(Grid* grid) {
  grid->Resize(ScreenCols(), ScreenRows());
  RenderState saved = r;
  r.target = grid;
  CellRect all{0, 0, grid->cols, grid->rows};
  WinHandle focus = WindowFocus();
  WinHandle active = focus != kNoWin ? WindowTopLevel(focus) : WindowActive();
  for (WinHandle t = WindowNextTopLevel(kNoWin); t != kNoWin; t = WindowNextTopLevel(t)) {
    DrawTree(t, all, active);
  }
  r = saved;
  ScreenDirtySet(false);
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char c : latin1) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::string NarrowText(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out += c <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

std::string GridText(const Grid& grid) {
  std::string out;
  for (int32_t y = 0; y < grid.rows; y++) {
    int32_t end = grid.cols;
    while (end > 0 && grid.Char(end - 1, y) == ' ') end--;
    std::string row;
    for (int32_t x = 0; x < end; x++) row += static_cast<char>(grid.Char(x, y));
    out += Latin1ToUtf8(row);
    out += '\n';
  }
  out += "----\n";
  return out;
}

// --- Painting --------------------------------------------------------------------------

PaintCtx PaintBegin(WinHandle win) {
  PaintCtx ctx;
  ctx.win = win;
  if (r.target == nullptr || !WindowExists(win)) {
    ScreenDirtySet(true);
    return ctx;
  }
  ctx.active = true;
  WindowClientOrigin(win, &ctx.originX, &ctx.originY);
  WinRect c = WindowClientRect(win);
  CellRect cells = Cells(WinRect{ctx.originX, ctx.originY, ctx.originX + c.right,
                                 ctx.originY + c.bottom});
  cells = Intersect(cells, CellRect{0, 0, r.target->cols, r.target->rows});
  ctx.clipLeft = cells.left;
  ctx.clipTop = cells.top;
  ctx.clipRight = cells.right;
  ctx.clipBottom = cells.bottom;
  return ctx;
}

void PaintEnd(const PaintCtx&) {}

void PaintFill(const PaintCtx& ctx, const WinRect& rc, int brush) {
  if (!ctx.active) return;
  CellRect clip{ctx.clipLeft, ctx.clipTop, ctx.clipRight, ctx.clipBottom};
  CellRect c = Intersect(Cells(WinRect{ctx.originX + rc.left, ctx.originY + rc.top,
                                       ctx.originX + rc.right, ctx.originY + rc.bottom}),
                         clip);
  uint8_t attr = brush >= kBrushDarkGrey ? kAttrReverse : brush == kBrushGrey ? kAttrDim : 0;
  Fill(c, ' ', attr);
}

int32_t PaintText(const PaintCtx& ctx, const char16_t* text, const WinRect& rc, uint32_t format) {
  std::vector<std::string> lines;
  std::string cur;
  for (const char16_t* p = text; p != nullptr && *p != 0; p++) {
    if (*p == u'\r' || *p == u'\n') {
      if (*p == u'\r' && p[1] == u'\n') p++;
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += *p <= 0xFF ? static_cast<char>(*p) : '?';
    }
  }
  lines.push_back(cur);
  int32_t n = static_cast<int32_t>(lines.size());
  if (!ctx.active) return n * CellHeight();
  CellRect clip{ctx.clipLeft, ctx.clipTop, ctx.clipRight, ctx.clipBottom};
  CellRect box = Cells(WinRect{ctx.originX + rc.left, ctx.originY + rc.top,
                               ctx.originX + rc.right, ctx.originY + rc.bottom});
  int32_t top = box.top;
  if (format & kDrawVCenter) top = box.top + (box.bottom - box.top - n) / 2;
  if (format & kDrawBottom) top = box.bottom - n;
  int align = (format & kDrawRight) ? 2 : (format & kDrawCenter) ? 1 : 0;
  int32_t width = box.right - box.left;
  for (int32_t i = 0; i < n; i++) {
    const std::string& s = lines[static_cast<size_t>(i)];
    int32_t len = static_cast<int32_t>(s.size());
    int32_t col = align == 2 ? box.right - len : align == 1 ? box.left + (width - len) / 2 : box.left;
    for (int32_t k = 0; k < len; k++) {
      if (In(clip, col + k, top + i)) {
        uint8_t a = r.target->Attr(col + k, top + i);
        r.target->Put(col + k, top + i, static_cast<uint8_t>(s[static_cast<size_t>(k)]), a);
      }
    }
  }
  return n * CellHeight();
}

}  // namespace gestor
