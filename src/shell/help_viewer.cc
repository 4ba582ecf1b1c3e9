// The help viewer: its state and its window (see the header).
#include "shell/help_viewer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/folders.h"
#include "platform/files.h"
#include "platform/key_bar.h"
#include "platform/render.h"
#include "platform/window.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

namespace fs = std::filesystem;

constexpr char kAnchorMark = '#';

// The host form of a device path with "." and ".." steps and links
// resolved as far as the path exists.
fs::path HostCanonical(const std::string& device_path) {
  // A path too long for the string routines, or any filesystem error, gives an empty path; Under
  // treats an empty path as lying outside every folder.
  if (device_path.size() > kMaxTextLen) return fs::path();
  std::error_code ec;
  // weakly_canonical resolves "..", "." and links for the part of the path that exists, so
  // "help\..\secret.htm" is compared as the path it really names.
  fs::path p = fs::weakly_canonical(fs::absolute(FileResolve(StrOf(device_path)), ec), ec);
  return ec ? fs::path() : p;
}

// Whether `path` lies under `folder` (both canonical).
bool Under(const fs::path& path, const fs::path& folder) {
  if (folder.empty() || path.empty()) return false;
  auto f = folder.begin(), p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;   // a trailing separator
    if (p == path.end() || *f != *p) return false;
  }
  // The path must go on past the folder: the folder itself does not count as lying under it.
  // Comparison is by whole components, so "/a/helpx/y" is not under "/a/help".
  return p != path.end();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%20" and the like decoded; slashes turned into the device's backslashes.
std::string LinkPath(std::string_view href) {
  std::string out;
  for (size_t i = 0; i < href.size(); i++) {
    char c = href[i];
    // Only a "%" followed by two hex digits is decoded: "a%20b/c.htm" becomes "a b\c.htm", while
    // "%zz" is kept as written.
    if (c == '%' && i + 2 < href.size() && HexValue(href[i + 1]) >= 0 && HexValue(href[i + 2]) >= 0) {
      c = static_cast<char>(HexValue(href[i + 1]) * 16 + HexValue(href[i + 2]));
      i += 2;
    }
    out += c == '/' ? '\\' : c;
  }
  return out;
}

// A link naming a scheme ("http:", "mailto:"); a one-letter prefix is a
// drive.
bool HasScheme(std::string_view href) {
  const size_t colon = href.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  const size_t slash = href.find_first_of("/\\");
  return slash == std::string_view::npos || colon < slash;
}

bool ReadFile(const std::string& path, std::string* out) {
  if (path.size() > kMaxTextLen) return false;
  FILE* f = PlatFileOpen(StrOf(path), "rb");
  if (f == nullptr) return false;
  out->clear();
  char buf[8192];
  size_t n;
  // Reading stops at kHelpPageMaxBytes; anything beyond that is left out and the page is laid out
  // from the part that was read.
  while (out->size() < kHelpPageMaxBytes && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out->append(buf, std::min(n, kHelpPageMaxBytes - out->size()));
  }
  // Only a read error fails; a page truncated at the size limit still counts as read.
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace

// --- The state ----------------------------------------------------------------------

HelpBrowser::HelpBrowser(std::vector<std::string> folders, int32_t width, int32_t rows)
    : folders_(std::move(folders)), width_(std::max(width, kHelpMinWidth)), rows_(std::max(rows, 1)) {}

bool HelpBrowser::Inside(const std::string& path) const {
  const fs::path page = HostCanonical(path);
  for (const std::string& folder : folders_) {
    if (!folder.empty() && Under(page, HostCanonical(folder))) return true;
  }
  return false;
}

bool HelpBrowser::Load(const std::string& path) {
  std::string html;
  // A page outside the folders, or one that cannot be read, leaves the browser exactly as it was,
  // which Follow and Back rely on.
  if (!Inside(path) || !ReadFile(path, &html)) return false;
  path_ = path;
  // The HTML is kept so that Resize can lay it out again at a new width without reading the file a
  // second time.
  html_ = std::move(html);
  page_ = HelpPageLayout(html_, width_);
  top_ = 0;
  selected_ = -1;
  return true;
}

bool HelpBrowser::Open(const std::string& path, std::string_view fragment) {
  if (!Load(path)) return false;
  // Opening starts a fresh history. A fragment that is not found gives -1, which clamps to the top
  // of the page.
  back_.clear();
  if (!fragment.empty()) top_ = std::clamp(HelpAnchorLine(page_, fragment), 0, MaxTop());
  return true;
}

int32_t HelpBrowser::MaxTop() const {
  return std::max(0, static_cast<int32_t>(page_.lines.size()) - rows_);
}

void HelpBrowser::Resize(int32_t width, int32_t rows) {
  width = std::max(width, kHelpMinWidth);
  rows = std::max(rows, 1);
  if (width == width_ && rows == rows_) return;
  const bool relayout = width != width_;
  width_ = width;
  rows_ = rows;
  // Only a change of width needs a new layout; a change of rows only clamps the top line.
  if (relayout && !path_.empty()) {
    // Keep the reader near the same text: the same share of the page.
    const size_t before = std::max<size_t>(page_.lines.size(), 1);
    const int32_t top = top_;
    page_ = HelpPageLayout(html_, width_);
    // The top line keeps its share of the page: top 40 of 200 lines becomes 20 of 100. `before` is
    // at least 1, so an empty page never divides by zero.
    top_ = static_cast<int32_t>(static_cast<size_t>(top) * page_.lines.size() / before);
  }
  top_ = std::clamp(top_, 0, MaxTop());
}

// The first piece is where the link starts, so visibility and scrolling go by the link's first
// line.
const HelpLinkPiece* HelpBrowser::FirstPiece(int32_t link) const {
  for (const HelpLinkPiece& p : page_.pieces) {
    if (static_cast<int32_t>(p.link) == link) return &p;
  }
  return nullptr;
}

bool HelpBrowser::Visible(int32_t link) const {
  const HelpLinkPiece* p = FirstPiece(link);
  return p != nullptr && p->line >= top_ && p->line < top_ + rows_;
}

HelpBrowser::Step HelpBrowser::Scroll(int32_t to) {
  to = std::clamp(to, 0, MaxTop());
  if (to == top_) return Step::kNothing;
  top_ = to;
  // A selection that scrolls out of view is dropped, so Tab then starts again from the links that
  // are shown.
  if (selected_ >= 0 && !Visible(selected_)) selected_ = -1;
  return Step::kMoved;
}

HelpBrowser::Step HelpBrowser::Select(int32_t step) {
  const auto count = static_cast<int32_t>(page_.targets.size());
  if (count == 0) return Step::kNothing;
  int32_t next;
  if (selected_ >= 0) {
    // Selection wraps at both ends: with 3 links, going back from link 0 gives (0 - 1 + 3) % 3 =
    // 2.
    next = (selected_ + step + count) % count;
  } else {
    // From the view: the first link shown (the last going backwards), else
    // the first or last of the page.
    next = step > 0 ? 0 : count - 1;
    for (int32_t i = 0; i < count; i++) {
      const int32_t k = step > 0 ? i : count - 1 - i;
      if (Visible(k)) {
        next = k;
        break;
      }
    }
  }
  selected_ = next;
  // A newly selected link that is out of view is scrolled to about the middle of the window.
  if (const HelpLinkPiece* p = FirstPiece(next); p != nullptr && !Visible(next)) {
    top_ = std::clamp(p->line - rows_ / 2, 0, MaxTop());
  }
  return Step::kMoved;
}

HelpBrowser::Step HelpBrowser::Follow(int32_t link) {
  // This also catches -1, so Enter with no link selected does nothing.
  if (link < 0 || link >= static_cast<int32_t>(page_.targets.size())) return Step::kNothing;
  const std::string href = page_.targets[static_cast<size_t>(link)];
  const size_t mark = href.find(kAnchorMark);
  const std::string file = href.substr(0, mark);
  const std::string fragment = mark == std::string::npos ? std::string() : href.substr(mark + 1);
  // A link that is only a fragment moves within the page; an anchor that is not found is refused,
  // and the href is kept for the box.
  if (file.empty()) {
    const int32_t line = HelpAnchorLine(page_, fragment);
    if (line < 0) {
      refused_ = href;
      return Step::kRefused;
    }
    selected_ = link;
    top_ = std::clamp(line, 0, MaxTop());
    return Step::kMoved;
  }
  // refused_ is set before the checks so that every early return below reports this href; it is
  // cleared only after a successful load.
  refused_ = href;
  if (HasScheme(file)) return Step::kRefused;
  std::string target;
  {
    StackFrame frame;
    const StrSlice folder = PathPart(StrOf(path_), kPartDrive | kPartFolder);
    const std::string relative = LinkPath(file);
    if (relative.size() > kMaxTextLen) return Step::kRefused;
    // A link starting with a backslash is taken as written; any other is resolved against the
    // current page's folder, so "..\x.htm" goes one folder up before Inside checks it.
    const StrSlice resolved = relative[0] == '\\' ? StrOf(relative) : PathResolve(folder, StrOf(relative));
    if (!resolved.ok()) return Step::kRefused;
    target = resolved.str();
  }
  // The current place is saved before Load replaces path_ and top_, and it is pushed only once the
  // new page has loaded.
  const Visit here{path_, top_, link};
  if (!Load(target)) return Step::kRefused;
  refused_.clear();
  back_.push_back(here);
  if (!fragment.empty()) top_ = std::clamp(HelpAnchorLine(page_, fragment), 0, MaxTop());
  return Step::kMoved;
}

HelpBrowser::Step HelpBrowser::Back() {
  // Visits whose page no longer loads are skipped, so Back goes to the nearest earlier page that
  // can still be read.
  while (!back_.empty()) {
    const Visit v = back_.back();
    back_.pop_back();
    if (Load(v.path)) {
      top_ = std::clamp(v.top, 0, MaxTop());
      // The old selection is kept only if that link number still exists on the reloaded page.
      selected_ = v.selected < static_cast<int32_t>(page_.targets.size()) ? v.selected : -1;
      return Step::kMoved;
    }
  }
  return Step::kNothing;
}

HelpBrowser::Step HelpBrowser::Key(uint16_t key, bool shift) {
  switch (key) {
    case kKeyUp: return Scroll(top_ - 1);
    case kKeyDown: return Scroll(top_ + 1);
    // Paging moves one row less than the window height, so one line stays in view; with a single
    // row it still moves by 1.
    case kKeyPageUp: return Scroll(top_ - std::max(rows_ - 1, 1));
    case kKeyPageDown: return Scroll(top_ + std::max(rows_ - 1, 1));
    case kKeyHome: return Scroll(0);
    case kKeyEnd: return Scroll(MaxTop());
    case kKeyTab: return Select(shift ? -1 : 1);
    case kKeyEnter: return Follow(selected_);
    case kKeyBackspace: return Back();
    case kKeyEscape: return Step::kClose;
    default: return Step::kNothing;
  }
}

HelpBrowser::Step HelpBrowser::Click(int32_t row, int32_t col) {
  const int32_t line = top_ + row;
  for (const HelpLinkPiece& p : page_.pieces) {
    // The row and column are relative to the view and the text area; the first piece that covers
    // the column is followed.
    if (p.line == line && col >= p.col && col < p.col + p.len) return Follow(static_cast<int32_t>(p.link));
  }
  return Step::kNothing;
}

// --- The window -----------------------------------------------------------------------

namespace {

constexpr char16_t kClassHelpView[] = u"#HelpView";
constexpr int32_t kMargin = 1;     // blank columns left and right of the text

struct Viewer {
  HelpBrowser* browser = nullptr;
  // The single viewer shown; ViewerProc handles only messages for this window.
  WinHandle win = kNoWin;
  bool done = false;
};

struct ViewerState {
  Viewer* open = nullptr;   // the viewer that is up (one at a time)
};

ViewerState g_viewer;

// Text area of the window in characters.
void TextArea(WinHandle win, int32_t* width, int32_t* rows) {
  const WinRect c = WindowClientRect(win);
  *width = c.Width() / CellWidth() - 2 * kMargin;
  *rows = std::max(1, c.Height() / CellHeight());
}

// Nearly the whole screen: the border and caption stay on it.
WinRect ViewerRect() {
  const int32_t cw = CellWidth(), ch = CellHeight();
  const int32_t cols = std::max(ScreenCols(), kHelpMinWidth + 3);
  const int32_t rows = std::max(WorkArea().Height() / ch, 4);
  // The window starts one cell from the left and is cols - 1 cells wide, with a height in whole
  // rows of the work area and at least 4 rows.
  return WinRect{cw, 0, (cols - 1) * cw, rows * ch};
}

void PaintLine(const PaintCtx& ctx, int32_t row, std::string_view text, int32_t col, int brush) {
  StackFrame frame;
  const int32_t cw = CellWidth(), ch = CellHeight();
  // Text is cut to kMaxTextLen for the string routines; a negative brush means no fill, and text
  // that cannot be converted to wide characters is not drawn.
  const StrSlice s(text.data(), static_cast<uint16_t>(std::min<size_t>(text.size(), kMaxTextLen)));
  const WinRect r{col * cw, row * ch, (col + static_cast<int32_t>(s.len)) * cw, (row + 1) * ch};
  if (brush >= 0) PaintFill(ctx, r, brush);
  if (const char16_t* w = StrWide(s)) PaintText(ctx, w, r, kDrawLeft);
}

void Paint(const Viewer& v) {
  const HelpBrowser& b = *v.browser;
  const PaintCtx ctx = PaintBegin(v.win);
  const auto& lines = b.page().lines;
  for (int32_t row = 0; row < b.rows(); row++) {
    const auto line = static_cast<size_t>(b.top() + row);
    if (line >= lines.size()) break;
    PaintLine(ctx, row, lines[line], kMargin, -1);
  }
  // The selected link is drawn again over a black fill, each visible piece on its own row; its
  // brackets become ">" and "<", which appear only on the first and last pieces of a wrapped link.
  for (const HelpLinkPiece& p : b.page().pieces) {
    if (static_cast<int32_t>(p.link) != b.selected() || p.line < b.top() || p.line >= b.top() + b.rows()) continue;
    std::string text = lines[static_cast<size_t>(p.line)].substr(static_cast<size_t>(p.col), static_cast<size_t>(p.len));
    if (text.front() == '[') text.front() = '>';
    if (text.back() == ']') text.back() = '<';
    PaintLine(ctx, p.line - b.top(), text, kMargin + p.col, kBrushBlack);
  }
  PaintEnd(ctx);
}

// Caption, scroll bar and redraw after a change.
void Update(const Viewer& v) {
  const HelpBrowser& b = *v.browser;
  StackFrame frame;
  StrSlice title = StrOf(b.page().title);
  // Without a title, the caption is the file name with its extension.
  if (title.len == 0) title = PathPart(StrOf(b.path()), kPartName | kPartExt);
  if (const char16_t* w = StrWide(title)) WindowSetText(v.win, w);
  // The scroll range runs to MaxTop, so the thumb tracks the top line.
  ScrollRangeSet(v.win, kBarVert, 0, b.MaxTop());
  ScrollPosSet(v.win, kBarVert, b.top());
  WindowInvalidate(v.win);
}

void Refuse(const HelpBrowser& b) {
  StackFrame frame;
  const StrSlice text = StrConcat(StrConcat(Msg("0072"), "\r\n"), StrOf(b.refused()));
  MsgBox(text, Msg("0071"), kMsgInfo);
}

void Handle(Viewer* v, HelpBrowser::Step step) {
  switch (step) {
    case HelpBrowser::Step::kMoved: Update(*v); break;
    case HelpBrowser::Step::kClose: v->done = true; break;
    case HelpBrowser::Step::kRefused: Refuse(*v->browser); break;
    case HelpBrowser::Step::kNothing: break;
  }
}

intptr_t ViewerProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  Viewer* v = g_viewer.open;
  if (v == nullptr || v->win != win) return WindowDefProc(win, msg, wparam, lparam);
  switch (msg) {
    case kMsgPaint:
      Paint(*v);
      return 0;
    case kMsgKeyDown:
      // The Shift state is read when the key arrives, so Shift+Tab selects backwards.
      Handle(v, v->browser->Key(static_cast<uint16_t>(wparam), KeyDown(kKeyShift)));
      return 0;
    case kMsgLButtonDown:
      // Pixel coordinates are turned into cells, and the left margin is taken off so the column
      // matches the link pieces.
      Handle(v, v->browser->Click(ParamY(lparam) / CellHeight(), ParamX(lparam) / CellWidth() - kMargin));
      return 0;
    case kMsgClose:
      v->done = true;
      return 0;
    default:
      return WindowDefProc(win, msg, wparam, lparam);
  }
}

// Follows a change of the screen's size.
void Fit(Viewer* v) {
  const WinRect want = ViewerRect();
  const WinRect have = WindowRect(v->win);
  // The window is moved and laid out again only when the wanted rectangle differs from the current
  // one; this runs after every message, so most calls return here.
  if (want.left == have.left && want.top == have.top && want.right == have.right && want.bottom == have.bottom) {
    return;
  }
  WindowMove(v->win, want.left, want.top, want.Width(), want.Height());
  int32_t width, rows;
  TextArea(v->win, &width, &rows);
  v->browser->Resize(width, rows);
  Update(*v);
}

std::vector<std::string> FolderList(StrSlice folders) {
  std::vector<std::string> out;
  const uint16_t n = ListCount(folders, ',');
  for (uint16_t i = 1; i <= n; i++) {
    const StrSlice f = StrTrimBlanks(ListItem(folders, ',', i));
    // Blank items of the comma-separated list are left out, so an unset folder does not end up in
    // the list Inside checks.
    if (f.len != 0) out.push_back(f.str());
  }
  return out;
}

// The viewer's keys on the key bar: message 0131 names them, "key:deed"
// separated by two blanks, in this order.
bool ViewerKeyHints(WinHandle active, std::vector<KeyHint>* hints) {
  // Hints are given only while the viewer is the active window.
  if (g_viewer.open == nullptr || g_viewer.open->win != active) return false;
  struct Pressed {
    uint16_t key;
    uint8_t rank;
  };
  // The five keys are paired in this order with the items of message "0131"; if the message has
  // fewer items, the remaining keys get no hint.
  constexpr Pressed kPressed[] = {{kKeyTab, 1}, {kKeyEnter, 1}, {kKeyBackspace, 3},
                                  {kKeyPageDown, 2}, {kKeyEscape, 0}};
  StackFrame frame;
  const std::string text = Msg("0131").str();
  size_t from = 0;
  for (const Pressed& p : kPressed) {
    while (from < text.size() && text[from] == ' ') from++;
    if (from >= text.size()) break;
    // Items are separated by two blanks, so a single blank may appear inside an item's label.
    size_t end = text.find("  ", from);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(from, end - from);
    from = end;
    const size_t colon = item.find(':');
    KeyHint h;
    h.key = p.key;
    h.rank = p.rank;
    h.name = item.substr(0, colon);
    // An item without a colon gives the key a name and no label.
    if (colon != std::string::npos) h.label = item.substr(colon + 1);
    hints->push_back(h);
  }
  return true;
}

}  // namespace

ErrCode HelpView(StrSlice path, StrSlice folders) {
  KeyBarSourceAdd(ViewerKeyHints);
  // Only one viewer can be open at a time; opening a second one, or giving a path string that
  // failed, gets kErrFileNotFound.
  if (g_viewer.open != nullptr || !path.ok()) return kErrFileNotFound;
  WindowClassRegister(kClassHelpView, 0, ViewerProc, kBrushWhite);
  const WinRect rect = ViewerRect();
  const WinHandle owner = WindowTopLevel(WindowActive());
  const WinHandle win = WindowCreate(kExStyleModalFrame, kClassHelpView, u"",
                                     kStylePopup | kStyleCaption | kStyleSysMenu | kStyleVScroll, rect.left,
                                     rect.top, rect.Width(), rect.Height(), owner, 0);
  if (win == kNoWin) return kErrWinControl;
  int32_t width, rows;
  TextArea(win, &width, &rows);
  HelpBrowser browser(FolderList(folders), width, rows);
  const std::string page = path.str();
  const size_t mark = page.find(kAnchorMark);
  // The part after "#" is the anchor to scroll to; the part before it is the file.
  if (!browser.Open(page.substr(0, mark), mark == std::string::npos ? std::string_view() : std::string_view(page).substr(mark + 1))) {
    WindowDestroy(win);
    return kErrFileNotFound;
  }
  Viewer viewer{&browser, win, false};
  // The browser and viewer live on this stack frame; g_viewer.open points to them only until the
  // loop ends and is cleared before they go.
  g_viewer.open = &viewer;
  const WinHandle prev_focus = WindowFocus();
  // The owner is disabled so that the viewer is modal. The returned flag is true when the owner
  // was already disabled, and in that case it stays disabled afterwards.
  const bool owner_was_disabled = owner != kNoWin && WindowEnable(owner, false);
  Update(viewer);
  WindowShow(win, kShowNormal);
  WindowFocusSet(win);

  bool quit = false;
  WinMsg quit_msg{};
  while (!viewer.done && WindowExists(win)) {
    WinMsg m;
    if (!MsgPeek(&m, true)) {
      // With no message waiting and no input source active, no message can arrive, so the viewer
      // closes.
      if (!InputSourceActive()) break;   // nobody can answer: nothing to wait for
      Fit(&viewer);
      continue;
    }
    if (m.id == kMsgQuit) {
      quit = true;
      quit_msg = m;
      // A quit message ends the viewer and is posted again after cleanup, so the caller's own loop
      // still receives it.
      break;
    }
    // Keys belong to the viewer, whatever window they were meant for.
    if (m.id == kMsgKeyDown && WindowTopLevel(m.win) != win) m.win = win;
    MsgTranslate(m);
    MsgDispatch(m);
    Fit(&viewer);
  }
  g_viewer.open = nullptr;
  if (owner != kNoWin && !owner_was_disabled) WindowEnable(owner, true);
  WindowDestroy(win);
  // Focus goes back to the window that had it before, or else to the owner when that window is
  // gone.
  if (WindowExists(prev_focus)) {
    WindowFocusSet(prev_focus);
  } else if (WindowExists(owner)) {
    WindowFocusSet(owner);
  }
  if (quit) MsgPost(kNoWin, quit_msg.id, quit_msg.wparam, quit_msg.lparam);
  return kOk;
}

}  // namespace gestor
