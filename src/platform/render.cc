// Renderer, cell layout and painting: window stack to character cells.
#include "platform/render.h"

#include <algorithm>
#include <map>

#include "platform/controls.h"

namespace gestor {

namespace {

// The grid that the drawing and painting helpers write into. It is set only while RenderScreen
// runs and is null otherwise, which is how PaintBegin tells whether a paint call has anywhere to
// go.
struct RenderState {
  Grid* target = nullptr;
};

// The one module-wide state. RenderScreen saves it and restores it on return, so a render started
// from inside painting leaves the outer target in place.
RenderState r;

// --- Layout ------------------------------------------------------------------------

// num / den rounded to the nearest integer, halves up. REQUIRES: den > 0.
int32_t RoundDiv(int32_t num, int32_t den) {
  // Works on doubled values: (2*num + den) / (2*den) is num/den + 1/2 rounded down, and the
  // negative branch is a ceiling division of the negated value, which gives the floor. Example:
  // 7/2 gives 16/4 = 4; -7/2 gives -((12+3)/4) = -3, so both halves round up.
  int32_t twice = 2 * num + den, d = 2 * den;
  return twice >= 0 ? twice / d : -((-twice + d - 1) / d);
}

// Only windows of kind kWindow get a frame; a control with the border bit set is still drawn
// without one.
bool Framed(const WinData& w) {
  return w.kind == WinKind::kWindow && (w.style & kStyleBorder) != 0;
}

// Every bit of kStyleCaption must be set, not just some of them.
bool HasCaption(const WinData& w) { return (w.style & kStyleCaption) == kStyleCaption; }

// When the rectangles do not overlap the result is empty or inverted; callers test it with Empty
// or Contains.
CellRect Intersect(const CellRect& a, const CellRect& b) {
  return CellRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
}

// Rule 1 and 2: a pixel rectangle counted from `origin`, at least one cell
// each way when it has a size.
CellRect EdgeCells(const WinRect& px, int32_t originCol, int32_t originRow) {
  // Each pixel edge goes through CellEdge on its own, so two windows that share a pixel edge also
  // share a cell edge.
  int32_t cw = CellWidth(), ch = CellHeight();
  CellRect c{originCol + CellEdge(px.left, cw), originRow + CellEdge(px.top, ch),
             originCol + CellEdge(px.right, cw), originRow + CellEdge(px.bottom, ch)};
  // The one-cell minimum applies only to a positive pixel size; a zero-size rectangle stays empty.
  if (px.right > px.left && c.right <= c.left) c.right = c.left + 1;
  if (px.bottom > px.top && c.bottom <= c.top) c.bottom = c.top + 1;
  return c;
}

// The client cells inside a window's own cells: within the frame, less the
// scroll bars.
CellRect ClientWithin(const WinData& w, CellRect c) {
  // The frame takes the outer ring of cells, and each scroll bar takes the last column or row. The
  // clamps below keep the width and height from going negative in windows too small for these.
  if (Framed(w)) c = CellRect{c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
  if (w.kind == WinKind::kWindow) {
    if (w.style & kStyleVScroll) c.right--;
    if (w.style & kStyleHScroll) c.bottom--;
  }
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  return c;
}

// A child with a pointer to its window data and the cells worked out for it, which the later
// layout rules adjust.
struct Placed {
  WinHandle win;
  const WinData* data;
  CellRect cells;
};

// Rule 3 along one axis: buttons of one pixel size whose near edges (three or
// more distinct values) stand at equal steps.
void EqualSteps(std::vector<Placed>* kids, const CellRect& client, bool vertical) {
  // Groups visible buttons by their exact pixel width and height. In each group whose distinct
  // near edges are evenly spaced, the members are re-placed at an equal cell step, because
  // rounding each edge on its own can make the steps uneven. The other axis keeps its cells from
  // EdgeCells.
  const int32_t cell = vertical ? CellHeight() : CellWidth();
  const int32_t room = vertical ? client.Height() : client.Width();
  const int32_t origin = vertical ? client.top : client.left;
  std::map<std::pair<int32_t, int32_t>, std::vector<size_t>> groups;  // pixel size -> members
  for (size_t i = 0; i < kids->size(); i++) {
    const WinData& d = *(*kids)[i].data;
    if (d.kind != WinKind::kButton || !d.Visible()) continue;
    groups[{d.rect.Width(), d.rect.Height()}].push_back(i);
  }
  for (const auto& [size, members] : groups) {
    std::vector<int32_t> edges;
    for (size_t i : members) {
      const WinRect& px = (*kids)[i].data->rect;
      edges.push_back(vertical ? px.top : px.left);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Buttons in one row share a near edge and count once, so a row of three buttons takes part
    // only in the horizontal pass.
    if (edges.size() < 3) continue;
    const int32_t step = edges[1] - edges[0];
    bool even = true;
    for (size_t k = 2; k < edges.size(); k++) even = even && edges[k] - edges[k - 1] == step;
    if (!even) continue;
    const int32_t length = vertical ? size.second : size.first;
    const int32_t member = std::max(1, RoundDiv(length, cell));
    const auto n = static_cast<int32_t>(edges.size());
    int32_t cells = std::max(1, RoundDiv(step, cell));
    // If the rounded step would overflow the client, the step is rounded down instead. With an
    // 8-pixel cell, a 20-pixel step rounds to 3 cells and falls back to 2.
    if ((n - 1) * cells + member > room) cells = std::max(1, step / cell);
    const int32_t span = (n - 1) * cells + member;
    // The centre in pixels is (first edge + last edge + length) / 2.
    int32_t first = RoundDiv(edges.front() + edges.back() + length - span * cell, 2 * cell);
    // When the span is wider than the client, room - span is negative and the group starts at cell
    // 0.
    first = std::max(0, std::min(first, room - span));
    for (size_t i : members) {
      const WinRect& px = (*kids)[i].data->rect;
      const int32_t edge = vertical ? px.top : px.left;
      // A member's slot is the rank of its edge among the distinct edges, so members that share an
      // edge land on the same cells.
      const auto k = static_cast<int32_t>(std::lower_bound(edges.begin(), edges.end(), edge) -
                                          edges.begin());
      CellRect& c = (*kids)[i].cells;
      const int32_t at = origin + first + k * cells;
      if (vertical) {
        c.top = at;
        c.bottom = at + member;
      } else {
        c.left = at;
        c.right = at + member;
      }
    }
  }
}

bool RowsOverlap(const CellRect& a, const CellRect& b) { return a.top < b.bottom && b.top < a.bottom; }

// Rules 4 and 5 for the edit controls among the children.
void FitFields(std::vector<Placed>* kids, const CellRect& client) {
  for (Placed& e : *kids) {
    if (e.data->kind != WinKind::kEdit || !e.data->Visible()) continue;
    for (const Placed& s : *kids) {
      if (s.data->kind == WinKind::kStatic && s.data->Visible() && !s.data->text.empty() &&
          s.cells.top == e.cells.top && e.cells.left == s.cells.right - 1) {
        e.cells.left++;
        e.cells.right++;
      }
    }
  }
  // A snapshot taken before any field is widened, so how far one field may grow does not depend on
  // the order in which the others were widened.
  std::vector<CellRect> base;
  for (const Placed& p : *kids) base.push_back(p.cells);
  for (Placed& e : *kids) {
    const WinData& d = *e.data;
    // Rule 5: a field with a set limit grows to the larger of the limit and its text length. It
    // stops at the nearest visible sibling starting at or right of its right edge on overlapping
    // rows, or at the client edge, and it never shrinks. Example: cells 10..15, limit 8, sibling
    // at 16: the right edge becomes min(18, 16) = 16.
    if (d.kind != WinKind::kEdit || !d.Visible() || d.limit == kEditMaxLimit) continue;
    const int32_t want = std::max<int32_t>(d.limit, static_cast<int32_t>(d.text.size()));
    if (want <= e.cells.Width()) continue;
    int32_t stop = client.right;
    for (size_t i = 0; i < kids->size(); i++) {
      const Placed& o = (*kids)[i];
      if (&o == &e || !o.data->Visible() || !RowsOverlap(base[i], e.cells)) continue;
      if (base[i].left >= e.cells.right) stop = std::min(stop, base[i].left);
    }
    e.cells.right = std::max(e.cells.right, std::min(e.cells.left + want, stop));
  }
}

// The children of a window with their cells, in creation order.
std::vector<Placed> LayoutChildren(WinHandle parent, const CellRect& client) {
  // Recomputed on every call with nothing cached. The vertical and horizontal step passes run
  // before FitFields, so the fields see the stepped button cells.
  std::vector<Placed> kids;
  for (WinHandle c = WindowNextChild(parent, kNoWin); c != kNoWin; c = WindowNextChild(parent, c)) {
    const WinData* d = WindowData(c);
    kids.push_back(Placed{c, d, EdgeCells(d->rect, client.left, client.top)});
  }
  EqualSteps(&kids, client, true);
  EqualSteps(&kids, client, false);
  FitFields(&kids, client);
  return kids;
}

// --- Drawing -----------------------------------------------------------------------

void PutClipped(const CellRect& clip, int32_t col, int32_t row, uint8_t ch, CellLook look) {
  // Clips to the caller's rectangle; Grid::Put also drops cells outside the grid.
  if (clip.Contains(col, row)) r.target->Put(col, row, ch, look);
}

// One cell per byte on one row, with no wrapping. Bytes that fall outside the clip are dropped.
void TextAt(const CellRect& clip, int32_t col, int32_t row, std::string_view s, CellLook look) {
  for (size_t i = 0; i < s.size(); i++) {
    PutClipped(clip, col + static_cast<int32_t>(i), row, static_cast<uint8_t>(s[i]), look);
  }
}

// Takes no clip. Callers pass a rectangle that has already been intersected with theirs.
void Fill(const CellRect& c, uint8_t ch, CellLook look) {
  for (int32_t y = c.top; y < c.bottom; y++) {
    for (int32_t x = c.left; x < c.right; x++) r.target->Put(x, y, ch, look);
  }
}

// Text cut to n cells and placed by alignment (0 left, 1 centre, 2 right).
std::string Fit(const std::string& s, int32_t n, int align) {
  // For n > 0 the result is always exactly n characters. Example: "OK" in 6 cells centred gives a
  // pad of 4 and a lead of 2, so "  OK  ". Longer text loses its end.
  if (n <= 0) return std::string();
  std::string t = s.substr(0, static_cast<size_t>(n));
  int32_t pad = n - static_cast<int32_t>(t.size());
  int32_t lead = align == 2 ? pad : align == 1 ? pad / 2 : 0;
  return std::string(static_cast<size_t>(lead), ' ') + t +
         std::string(static_cast<size_t>(pad - lead), ' ');
}

// Brushes not listed here, light grey among them, get the plain window look.
CellLook BodyLook(int brush) {
  switch (brush) {
    case kBrushGrey: return CellLook::kShade;
    case kBrushDarkGrey:
    case kBrushBlack: return CellLook::kDark;
    case kBrushAlert: return CellLook::kAlert;
    default: return CellLook::kWindow;
  }
}

void ScrollBar(const CellRect& clip, int32_t fixed, int32_t from, int32_t to, bool vert,
               const ScrollBarState& b) {
  // An arrow at each end and dots between, with the thumb on the track cells 1..len-2. Example:
  // len 10, range 0..100, pos 50: track 8, at = 50*7/100 = 3, so the thumb is at cell 4. At pos =
  // max it sits on cell 8, just before the end arrow.
  int32_t len = to - from;
  if (len <= 0) return;
  auto put = [&](int32_t i, uint8_t ch) {
    if (vert) {
      PutClipped(clip, fixed, from + i, ch, CellLook::kScrollBar);
    } else {
      PutClipped(clip, from + i, fixed, ch, CellLook::kScrollBar);
    }
  };
  for (int32_t i = 0; i < len; i++) put(i, '.');
  put(0, vert ? '^' : '<');
  put(len - 1, vert ? 'v' : '>');
  // With a length of 2 there is no track and no thumb; with a length of 1 the end arrow overwrites
  // the start arrow.
  int32_t track = len - 2;
  if (track > 0) {
    int32_t span = b.max - b.min;
    int32_t at = span > 0 ? (b.pos - b.min) * (track - 1) / span : 0;
    put(1 + at, '#');
  }
}

void DrawStatic(const WinData& w, const CellRect& cells, const CellRect& clip, CellLook look) {
  // The low two style bits choose the alignment. Only the top row is drawn, as a single line.
  int align = (w.style & 3) == kStaticRight ? 2 : (w.style & 3) == kStaticCenter ? 1 : 0;
  TextAt(clip, cells.left, cells.top, Fit(NarrowText(w.text), cells.Width(), align), look);
}

void DrawEdit(const WinData& w, const CellRect& cells, const CellRect& clip, bool enabled,
              bool focused) {
  int32_t n = cells.Width();
  if (n <= 0) return;
  // The text form follows the control's own state; a control of a window
  // that waits for another only looks disabled.
  bool editable = w.Enabled() && !(w.style & kEditReadOnly);
  // The enabled flag comes from the whole parent chain, while editable comes from the control
  // alone, so a field in a disabled window keeps its editable form under the disabled look.
  CellLook look = !enabled   ? CellLook::kDisabled
                  : !editable ? CellLook::kFieldReadOnly
                  : focused   ? CellLook::kFieldFocused
                              : CellLook::kField;
  // Blank cells of an editable field show underscores so its extent is visible.
  uint8_t fill = editable ? '_' : ' ';
  std::string shown = NarrowText(EditShown(w));
  // firstShown is the horizontal scroll offset, clamped to the text length so that substr cannot
  // throw.
  std::string part = shown.substr(std::min<size_t>(w.firstShown, shown.size()));
  if (static_cast<int32_t>(part.size()) > n) part.resize(static_cast<size_t>(n));
  int32_t lead = 0;
  if (static_cast<int32_t>(part.size()) < n) {
    int32_t pad = n - static_cast<int32_t>(part.size());
    if ((w.style & 3) == kEditRight) lead = pad;
    if ((w.style & 3) == kEditCenter) lead = pad / 2;
  }
  // The selection is the half-open range of text positions [lo, hi). It is drawn only while
  // focused and only on cells that hold text.
  uint16_t lo = std::min(w.caret, w.anchor), hi = std::max(w.caret, w.anchor);
  for (int32_t i = 0; i < n; i++) {
    int32_t k = i - lead;
    bool inText = k >= 0 && k < static_cast<int32_t>(part.size());
    uint8_t ch = inText ? static_cast<uint8_t>(part[static_cast<size_t>(k)]) : fill;
    size_t pos = static_cast<size_t>(k) + w.firstShown;
    bool selected = focused && inText && pos >= lo && pos < hi;
    PutClipped(clip, cells.left + i, cells.top, ch, selected ? CellLook::kSelection : look);
  }
  // The caret column is lead + caret - firstShown, pinned to the last cell. The grid cursor moves
  // only when that cell is inside the clip; otherwise it stays hidden, as Resize left it.
  if (focused) {
    int32_t col = cells.left + lead + (w.caret - w.firstShown);
    if (col >= cells.right) col = cells.right - 1;
    if (clip.Contains(col, cells.top)) {
      r.target->cursorCol = col;
      r.target->cursorRow = cells.top;
    }
  }
}

void DrawButton(const WinData& w, const CellRect& cells, const CellRect& clip, bool enabled,
                bool focused) {
  int32_t n = cells.Width();
  if (n <= 0) return;
  // Focus brackets override the enabled and disabled ones. The bracket form follows the button's
  // own state, while the look follows the whole parent chain.
  uint8_t open = focused ? '>' : w.Enabled() ? '[' : '(';
  uint8_t close = focused ? '<' : w.Enabled() ? ']' : ')';
  CellLook look = !enabled ? CellLook::kDisabled : focused ? CellLook::kButtonFocused
                                                           : CellLook::kButton;
  uint32_t kind = w.style & kButtonKindMask;
  std::string text = NarrowText(w.text);
  // A check box reads "[X] label", left-aligned and cut to the cell width.
  if (kind == kButtonCheckBox || kind == kButtonAutoCheckBox) {
    std::string s;
    s += static_cast<char>(open);
    s += w.check ? 'X' : ' ';
    s += static_cast<char>(close);
    s += ' ';
    s += text;
    TextAt(clip, cells.left, cells.top, Fit(s, n, 0), look);
    return;
  }
  // A caption that fills the button (or is too wide for brackets) is
  // drawn alone: "[x]" in three cells reads "[x]", not "[[]".
  if (n < 3 || n == static_cast<int32_t>(text.size())) {
    TextAt(clip, cells.left, cells.top, Fit(text, n, 1), look);
    return;
  }
  // One cell short of room for the brackets, the caption stays whole and
  // the closing one goes.
  std::string s(1, static_cast<char>(open));
  // Examples with "Yes": 3 cells give "Yes", 4 give "[Yes", 5 give "[Yes]", and 7 give "[ Yes ]".
  if (n == static_cast<int32_t>(text.size()) + 1) {
    s += text;
  } else {
    s += Fit(text, n - 2, 1);
    s += static_cast<char>(close);
  }
  TextAt(clip, cells.left, cells.top, s, look);
}

// Put clears the piece, so the line piece is set after it. The ASCII character stays in the cell
// as a fallback for when pieces are not drawn.
void PutLine(const CellRect& clip, int32_t col, int32_t row, uint8_t ascii, uint8_t piece,
             CellLook look) {
  if (!clip.Contains(col, row)) return;
  r.target->Put(col, row, ascii, look);
  r.target->pieces[r.target->At(col, row)] = piece;
}

// A caption cut to `room` cells: after the last whole word that fits, with
// the blanks and "|" separators before the cut left out, so that a status
// line in a narrow window shows its first fields whole; cut anywhere only
// when not even the first word fits.
std::string CaptionFit(std::string cap, size_t room) {
  if (cap.size() <= room) return cap;
  size_t end = room;
  while (end > 0 && cap[end] != ' ') end--;      // cap[room] exists: the text is longer
  while (end > 0 && (cap[end - 1] == ' ' || cap[end - 1] == '|')) end--;
  if (end == 0) {
    cap.resize(room);
    return cap;
  }
  cap.resize(end);
  if (end < room) cap += ' ';
  return cap;
}

// The frame on the outermost ring of the window's cells, the caption on its
// top row.
void DrawFrame(const WinData& w, const CellRect& c, const CellRect& clip, bool active) {
  // An alert background takes the frame look over the active or inactive one. Double pieces and a
  // "=" top row are used only for the active window.
  const bool alert = w.background == kBrushAlert;
  const CellLook look = alert ? CellLook::kAlertFrame
                        : active ? CellLook::kFrameActive
                                 : CellLook::kFrame;
  const uint8_t dbl = active ? kLineDouble : 0;
  const int32_t right = c.right - 1, bottom = c.bottom - 1;
  const bool caption = HasCaption(w);
  for (int32_t x = c.left + 1; x < right; x++) {
    PutLine(clip, x, c.top, caption && active ? '=' : '-', kLineLeft | kLineRight | dbl, look);
    PutLine(clip, x, bottom, '-', kLineLeft | kLineRight | dbl, look);
  }
  for (int32_t y = c.top + 1; y < bottom; y++) {
    PutLine(clip, c.left, y, '|', kLineUp | kLineDown | dbl, look);
    PutLine(clip, right, y, '|', kLineUp | kLineDown | dbl, look);
  }
  PutLine(clip, c.left, c.top, '+', kLineDown | kLineRight | dbl, look);
  PutLine(clip, right, c.top, '+', kLineDown | kLineLeft | dbl, look);
  PutLine(clip, c.left, bottom, '+', kLineUp | kLineRight | dbl, look);
  PutLine(clip, right, bottom, '+', kLineUp | kLineLeft | dbl, look);
  // The caption starts two cells in, after the corner and one line piece, and is drawn only when
  // the frame is wider than four cells.
  if (caption && c.Width() > 4 && !w.text.empty()) {
    // A line piece stays on each side of the caption.
    const std::string cap =
        CaptionFit(" " + NarrowText(w.text) + " ", static_cast<size_t>(c.Width() - (kTitleFrameCells - 2)));
    const CellLook capLook = alert ? CellLook::kAlertFrame
                             : active ? CellLook::kCaptionActive
                                      : CellLook::kCaption;
    TextAt(clip, c.left + 2, c.top, cap, capLook);
  }
}

// Declared ahead of its definition because DrawWindow and DrawTree call each other.
void DrawTree(const Placed& p, const CellRect& clip, WinHandle active, bool parentEnabled);

// The order is body, frame, scroll bars, then kMsgPaint for the window's own painting, then the
// children. Children therefore always cover what the procedure paints, and they are clipped to the
// client area within the caller's clip.
void DrawWindow(const Placed& p, const CellRect& clip, WinHandle active, bool enabled) {
  const WinData& w = *p.data;
  CellLook body = BodyLook(w.background);
  Fill(Intersect(p.cells, clip), ' ', body);
  if (Framed(w)) DrawFrame(w, p.cells, clip, p.win == active);
  const CellRect client = ClientWithin(w, p.cells);
  if (w.style & kStyleVScroll) {
    ScrollBar(clip, client.right, client.top, client.bottom, true, w.bars[kBarVert]);
  }
  if (w.style & kStyleHScroll) {
    ScrollBar(clip, client.bottom, client.left, client.right, false, w.bars[kBarHorz]);
  }
  MsgSend(p.win, kMsgPaint, 0, 0);
  const CellRect inner = Intersect(client, clip);
  for (const Placed& kid : LayoutChildren(p.win, client)) DrawTree(kid, inner, active, enabled);
}

void DrawTree(const Placed& p, const CellRect& clip, WinHandle active, bool parentEnabled) {
  // The window may be gone: painting can run any window procedure.
  const WinData* w = WindowData(p.win);
  // An invisible window hides its whole subtree.
  if (w == nullptr || !w->Visible()) return;
  CellRect own = Intersect(p.cells, clip);
  if (own.Empty()) return;
  // Enabled passes down as an AND, so one disabled ancestor shows all its descendants as disabled.
  const bool enabled = parentEnabled && w->Enabled();
  const bool focused = WindowFocus() == p.win;
  switch (w->kind) {
    case WinKind::kStatic: {
      const WinData* parent = WindowData(w->parent);
      // A static takes its parent's body look so the label blends with its background; with no
      // parent the light grey brush is used.
      CellLook look = !enabled ? CellLook::kDisabled
                               : BodyLook(parent != nullptr ? parent->background : kBrushLightGrey);
      DrawStatic(*w, p.cells, own, look);
      return;
    }
    case WinKind::kEdit:
      DrawEdit(*w, p.cells, own, enabled, focused);
      return;
    case WinKind::kButton:
      DrawButton(*w, p.cells, own, enabled, focused);
      return;
    case WinKind::kScrollBar: {
      bool vert = (w->style & kScrollBarVert) != 0;
      ScrollBar(own, vert ? p.cells.left : p.cells.top, vert ? p.cells.top : p.cells.left,
                vert ? p.cells.bottom : p.cells.right, vert, w->bars[kBarControl]);
      return;
    }
    case WinKind::kWindow:
      break;
  }
  // Uses the freshly looked-up data rather than p.data, which may be stale after painting.
  DrawWindow(Placed{p.win, w, p.cells}, clip, active, enabled);
}

// Where painting of a window's client area goes: its client cells.
CellRect PaintCells(const PaintCtx& ctx, const WinRect& px) {
  // Paint rectangles are pixels counted from the window's client origin.
  return EdgeCells(px, ctx.client.left, ctx.client.top);
}

}  // namespace

// --- Grid ----------------------------------------------------------------------------

void Grid::Resize(int32_t c, int32_t rw) {
  // Negative sizes become 0. Every cell becomes a blank with the screen look and no piece, and the
  // cursor is hidden until a focused edit places it.
  cols = c < 0 ? 0 : c;
  rows = rw < 0 ? 0 : rw;
  chars.assign(static_cast<size_t>(cols * rows), ' ');
  looks.assign(static_cast<size_t>(cols * rows), CellLook::kScreen);
  pieces.assign(static_cast<size_t>(cols * rows), 0);
  cursorCol = cursorRow = -1;
}

void Grid::Put(int32_t c, int32_t rw, uint8_t ch, CellLook look) {
  // Writing a cell clears its line piece, so PutLine must set the piece afterwards.
  if (c < 0 || rw < 0 || c >= cols || rw >= rows) return;
  chars[At(c, rw)] = ch;
  looks[At(c, rw)] = look;
  pieces[At(c, rw)] = 0;
}

// --- Layout ----------------------------------------------------------------------------

CellRect WindowCells(WinHandle win) {
  // A child's cells depend on its siblings through rules 3 to 5, so the whole parent is laid out,
  // recursively up to the top level. A window not found among its parent's children gets an empty
  // rectangle.
  const WinData* w = WindowData(win);
  if (w == nullptr) return CellRect{};
  if (w->TopLevel()) return EdgeCells(w->rect, 0, 0);
  for (const Placed& p : LayoutChildren(w->parent, ClientCells(w->parent))) {
    if (p.win == win) return p.cells;
  }
  return CellRect{};
}

CellRect ClientCells(WinHandle win) {
  const WinData* w = WindowData(win);
  if (w == nullptr) return CellRect{};
  return ClientWithin(*w, WindowCells(win));
}

std::vector<ChildCells> ChildrenCells(WinHandle parent) {
  std::vector<ChildCells> out;
  // A parent that no longer exists yields an empty list.
  if (!WindowExists(parent)) return out;
  for (const Placed& p : LayoutChildren(parent, ClientCells(parent))) out.push_back(ChildCells{p.win, p.cells});
  return out;
}

bool CellHit(int32_t col, int32_t row, WinHandle* win, int32_t* x, int32_t* y) {
  WinHandle hit = kNoWin;
  CellRect hitCells;
  // The last visible top-level window containing the cell wins. This matches RenderScreen, which
  // draws later windows over earlier ones.
  for (WinHandle t = WindowNextTopLevel(kNoWin); t != kNoWin; t = WindowNextTopLevel(t)) {
    const WinData* d = WindowData(t);
    CellRect c = WindowCells(t);
    if (d->Visible() && c.Contains(col, row)) {
      hit = t;
      hitCells = c;
    }
  }
  if (hit == kNoWin) return false;
  CellRect client = ClientCells(hit);
  // The last created control under the cell wins; static texts let clicks
  // through.
  for (bool deeper = true; deeper;) {
    deeper = false;
    WinHandle under = kNoWin;
    CellRect underCells;
    for (const Placed& p : LayoutChildren(hit, client)) {
      if (p.data->Visible() && p.data->kind != WinKind::kStatic && p.cells.Contains(col, row)) {
        under = p.win;
        underCells = p.cells;
      }
    }
    if (under != kNoWin) {
      hit = under;
      hitCells = underCells;
      client = ClientWithin(*WindowData(hit), underCells);
      deeper = true;
    }
  }
  *win = hit;
  *x = (col - client.left) * CellWidth() + CellWidth() / 2;
  *y = (row - client.top) * CellHeight() + CellHeight() / 2;
  // The hit point is the centre of the cell in client pixels. With an 8-pixel cell, the third
  // column gives 2*8 + 4 = 20.
  return true;
}

// --- Rendering ---------------------------------------------------------------------------

void RenderScreen(Grid* grid) {
  // Resizing clears the grid, so every render starts from a blank screen.
  grid->Resize(ScreenCols(), ScreenRows());
  RenderState saved = r;
  r.target = grid;
  const WinHandle active = WindowInFront();
  const int32_t bar = BottomBarRow();
  // When a bottom bar row exists, windows are clipped above it so the bar row is not drawn over.
  const CellRect area{0, 0, grid->cols, bar < 0 ? grid->rows : bar};
  for (WinHandle t = WindowNextTopLevel(kNoWin); t != kNoWin; t = WindowNextTopLevel(t)) {
    const WinData* d = WindowData(t);
    DrawTree(Placed{t, d, EdgeCells(d->rect, 0, 0)}, area, active, true);
  }
  r = saved;
  // Clears the flag that PaintBegin sets when painting happens outside a render.
  ScreenDirtySet(false);
}

// Maps the direction bits to a box-drawing character, in its double form when kLineDouble is set.
// A single bit draws the full line through, and any combination not listed, including all four,
// gives the cross.
char32_t PieceChar(uint8_t bits) {
  const bool dbl = (bits & kLineDouble) != 0;
  switch (bits & ~kLineDouble) {
    case kLineLeft:
    case kLineRight:
    case kLineLeft | kLineRight: return dbl ? 0x2550 : 0x2500;
    case kLineUp:
    case kLineDown:
    case kLineUp | kLineDown: return dbl ? 0x2551 : 0x2502;
    case kLineDown | kLineRight: return dbl ? 0x2554 : 0x250C;
    case kLineDown | kLineLeft: return dbl ? 0x2557 : 0x2510;
    case kLineUp | kLineRight: return dbl ? 0x255A : 0x2514;
    case kLineUp | kLineLeft: return dbl ? 0x255D : 0x2518;
    case kLineUp | kLineDown | kLineRight: return dbl ? 0x2560 : 0x251C;
    case kLineUp | kLineDown | kLineLeft: return dbl ? 0x2563 : 0x2524;
    case kLineDown | kLineLeft | kLineRight: return dbl ? 0x2566 : 0x252C;
    case kLineUp | kLineLeft | kLineRight: return dbl ? 0x2569 : 0x2534;
    default: return dbl ? 0x256C : 0x253C;
  }
}

// Each Latin-1 byte is its own code point, so bytes above 0x7F take two UTF-8 bytes. Example: 0xE9
// gives 0xC0|3 and 0x80|0x29, that is C3 A9.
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
  // One output character per UTF-16 unit, so a surrogate pair becomes two "?".
  for (char16_t c : text) out += c <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

// A plain-text dump: characters only, with looks and line pieces ignored, trailing blanks trimmed
// from each row, and a "----" line closing the screen.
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
  // Outside a render, or for a window that is gone, the context stays inactive. The screen is
  // marked dirty so that the next render repaints it, and later paint calls draw nothing.
  if (r.target == nullptr || !WindowExists(win)) {
    ScreenDirtySet(true);
    return ctx;
  }
  ctx.active = true;
  ctx.client = ClientCells(win);
  // The clip is the client area limited to the grid only, not to the parent's client or to other
  // windows.
  ctx.clip = Intersect(ctx.client, CellRect{0, 0, r.target->cols, r.target->rows});
  return ctx;
}

// Has nothing to release; callers keep the Begin/End pairing anyway.
void PaintEnd(const PaintCtx&) {}

void PaintFill(const PaintCtx& ctx, const WinRect& rc, int brush) {
  if (!ctx.active) return;
  Fill(Intersect(PaintCells(ctx, rc), ctx.clip), ' ', BodyLook(brush));
}

// Splits on CR, LF or CRLF, each counting as one break. Example: "a\r\nb\n" gives "a", "b" and ""
// for 3 lines. Null or empty text still gives one line.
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
  // The height in pixels is returned even for an inactive context, so callers can measure text
  // without drawing it.
  if (!ctx.active) return n * CellHeight();
  CellRect box = PaintCells(ctx, rc);
  int32_t top = box.top;
  if (format & kDrawVCenter) top = box.top + (box.Height() - n) / 2;
  // Bottom is applied after VCenter and overrides it, just as Right overrides Center below.
  if (format & kDrawBottom) top = box.bottom - n;
  int align = (format & kDrawRight) ? 2 : (format & kDrawCenter) ? 1 : 0;
  int32_t width = box.Width();
  for (int32_t i = 0; i < n; i++) {
    const std::string& s = lines[static_cast<size_t>(i)];
    int32_t len = static_cast<int32_t>(s.size());
    // Placement uses the box but drawing clips only to ctx.clip, so a line wider than the box can
    // spill past it, and centred text may begin left of the box.
    int32_t col = align == 2 ? box.right - len : align == 1 ? box.left + (width - len) / 2 : box.left;
    for (int32_t k = 0; k < len; k++) {
      if (ctx.clip.Contains(col + k, top + i)) {
        // Each character keeps the look already in the cell, so text shows on whatever body or
        // fill lies beneath.
        CellLook look = r.target->Look(col + k, top + i);
        r.target->Put(col + k, top + i, static_cast<uint8_t>(s[static_cast<size_t>(k)]), look);
      }
    }
  }
  return n * CellHeight();
}

}  // namespace gestor
