// Help pages: HTML laid out as text lines (see the header).
#include "shell/help_page.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>

#include "shell/xml_library.h"

namespace gestor {

namespace {

// Value of `link_` and of Cell::link outside any link; real links are indexes into
// HelpPage::targets.
constexpr int32_t kNoLink = -1;
// Walk stops at this depth and marks the page as cut, so that a deeply nested page cannot drive
// the recursion without bound.
constexpr int kMaxDepth = 256;      // deeper elements are left out
constexpr int32_t kQuoteIndent = 4;  // blockquote and dd
constexpr int32_t kTabStop = 8;      // tabs in preformatted text
constexpr char kHardBreak = '\n';    // a <br> or a line end of <pre>
constexpr size_t kColumnGap = 2;     // blanks between table columns
// A table keeps its columns aligned only if at least this many columns remain for the last column
// after the others and their gaps.
constexpr size_t kMinLastColumn = 12;  // narrowest last table column beside the others

// One character of the text being laid out and the link it belongs to.
struct Cell {
  char ch;
  // Index of the link this character belongs to, or kNoLink; EmitLine turns runs of equal values
  // on one line into HelpLinkPiece entries.
  int32_t link;
};

// The nearest Latin-1 form of a Unicode character; 0 drops it.
std::string_view Latin1Of(uint32_t cp, char* one) {
  // Tab, line feed and carriage return pass through so that Text can handle them, in particular
  // inside <pre>.
  if (cp == 0x09 || cp == 0x0A || cp == 0x0D) {
    one[0] = static_cast<char>(cp);
    return std::string_view(one, 1);
  }
  // Other C0 controls, DEL and the C1 range are dropped; a no-break space becomes a plain blank.
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return std::string_view();
  if (cp == 0xA0) cp = ' ';
  // Single-character results are written into the caller's `one` buffer, so the returned view is
  // only valid until the next call; FromUtf8 appends it at once.
  if (cp <= 0xFF) {
    one[0] = static_cast<char>(cp);
    return std::string_view(one, 1);
  }
  switch (cp) {
    case 0x2018: case 0x2019: case 0x201A: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212: return "-";
    case 0x2022: case 0x25CF: case 0x25E6: return "*";
    case 0x2026: return "...";
    case 0x20AC: return "EUR";
    case 0x2002: case 0x2003: case 0x2009: case 0x200A: case 0x202F: return " ";
    case 0x200B: case 0x200C: case 0x200D: case 0xFEFF: return std::string_view();
    default: return "?";
  }
}

// Decodes the parser's UTF-8 output into Latin-1; a broken sequence gives
// "?" for its first byte.
std::string FromUtf8(const xmlChar* text) {
  std::string out;
  if (text == nullptr) return out;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  char one[1];
  while (*p != 0) {
    uint32_t cp = *p;
    // The lead byte gives the number of continuation bytes: 110xxxxx one, 1110xxxx two, 11110xxx
    // three; a stray continuation byte or 11111xxx gives -1.
    int extra = cp < 0x80 ? 0 : (cp & 0xE0) == 0xC0 ? 1 : (cp & 0xF0) == 0xE0 ? 2 : (cp & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) {
      out += '?';
      p++;
      continue;
    }
    // Keeps the payload bits of the lead byte (0x1F, 0x0F or 0x07). For C3 A9, 0xC3 & 0x1F = 0x03,
    // then (0x03 << 6) | 0x29 = 0xE9, which is "é".
    if (extra > 0) cp &= 0x3F >> extra;
    int i = 1;
    for (; i <= extra; i++) {
      // A terminating zero also fails this test, so a sequence cut short at the end of the string
      // never reads past it.
      if ((p[i] & 0xC0) != 0x80) break;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Only the lead byte is consumed on failure, so the bytes after it are decoded again as lead
    // bytes on the next pass.
    if (i <= extra) {
      out += '?';
      p++;
      continue;
    }
    p += extra + 1;
    out += Latin1Of(cp, one);
  }
  return out;
}

// The loaded library: reached only while a page is laid out, once
// HelpPageLayout has found it.
const XmlLibrary& Xml() {
  const char* why = nullptr;
  const XmlLibrary* lib = XmlLoad(&why);
  assert(lib != nullptr);
  return *lib;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string Attr(xmlNode* node, const char* name) {
  // A missing attribute yields an empty string through FromUtf8's null case.
  xmlChar* v = Xml().getProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string out = FromUtf8(v);
  (*Xml().free)(v);
  return out;
}

bool NameIs(xmlNode* node, const char* name) {
  return Xml().strcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool NameIn(xmlNode* node, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (NameIs(node, n)) return true;
  }
  return false;
}

// The heading level of h1..h6, else 0.
int HeadingLevel(xmlNode* node) {
  const char* n = reinterpret_cast<const char*>(node->name);
  // Only exact two-character names such as "h3" or "H3" count; "h7" or "h10" give 0.
  if ((n[0] == 'h' || n[0] == 'H') && n[1] >= '1' && n[1] <= '6' && n[2] == 0) return n[1] - '0';
  return 0;
}

// Turns one parsed document into a HelpPage. Walk feeds characters into text_ through Text and
// Add, each block boundary calls Flush to wrap text_ into lines through EmitLine and AddLine, and
// Finish hands over the page. Blocks save and restore indent_, pre_ and heading_ around their
// children.
class Layout {
 public:
  // The width is clamped up to kHelpMinWidth, so the wrapping arithmetic never works with a
  // smaller width.
  explicit Layout(int32_t width) : width_(std::max(width, kHelpMinWidth)) {}

  void Walk(xmlNode* node, int depth);
  // What was read is not the whole page.
  void Cut() { cut_ = true; }
  // Ends a page that is not whole with `notice`.
  void Notice(std::string_view notice);
  HelpPage Finish();

 private:
  struct List {
    bool ordered;
    int32_t next;
  };
  using Row = std::vector<std::vector<Cell>>;

  void Table(xmlNode* node, int depth);
  void TableCell(xmlNode* node, int depth);

  void Element(xmlNode* node, int depth);
  void Children(xmlNode* node, int depth);
  void Text(const std::string& text);
  void Add(char ch);
  void Flush();
  void EmitLine(const std::vector<Cell>& cells, size_t from, size_t to);
  void AddLine(std::string text);
  void Blank() { blank_ = true; }
  void Anchor(const std::string& name) {
    if (!name.empty()) pending_anchors_.push_back(name);
  }

  int32_t width_;
  HelpPage page_;
  std::vector<Cell> text_;        // the block being gathered
  // Whitespace outside <pre> only sets this flag; Add turns it into one blank, so any run of
  // whitespace collapses to a single blank.
  bool space_ = false;            // a blank is due before the next character
  int32_t link_ = kNoLink;        // the link being gathered
  int32_t indent_ = 0;
  // Emitted by the first EmitLine of a block, placed to end at the indent; it is cleared there, so
  // the block's following lines have no marker.
  std::vector<Cell> marker_;      // list marker or table cells before the block's first line
  bool pre_ = false;
  int heading_ = 0;
  bool blank_ = false;            // a blank line is due before the next line
  std::vector<Row>* table_ = nullptr;   // rows of the table being gathered
  // Above zero while a table cell's children are walked; <br> then becomes a blank and nested
  // blocks and tables are treated as inline, so each cell stays a single run of text.
  int cell_depth_ = 0;            // inside a table cell: blocks run inline
  std::vector<List> lists_;
  // Ids and names seen since the last line; they are given the number of the next line that is
  // added, which is where their text starts.
  std::vector<std::string> pending_anchors_;
  std::string first_heading_;
  bool cut_ = false;
};

void Layout::Add(char ch) {
  // A hard break cancels any pending blank, so text after a <br> starts at the line's first
  // column.
  if (ch == kHardBreak) {
    text_.push_back(Cell{ch, kNoLink});
    space_ = false;
    return;
  }
  // No blank is added at the start of a block or right after a hard break. The blank belongs to
  // the link only if the character before it does, so blanks inside "[two words]" are part of the
  // link's piece but blanks around it are not.
  if (space_ && !text_.empty() && text_.back().ch != kHardBreak) {
    const int32_t link = text_.back().link == link_ ? link_ : kNoLink;
    text_.push_back(Cell{' ', link});
  }
  space_ = false;
  text_.push_back(Cell{ch, link_});
}

void Layout::Text(const std::string& text) {
  for (char c : text) {
    if (pre_) {
      if (c == '\r') continue;
      // In <pre>, tabs become blanks up to the next multiple of kTabStop, counted within the
      // current block. At column 3 five blanks are added; at column 0 a full eight are added,
      // because of the do-while.
      if (c == '\t') {
        // Tabs go to the next stop counted from the last line break.
        size_t col = 0;
        for (size_t i = text_.size(); i > 0 && text_[i - 1].ch != kHardBreak; i--) col++;
        do {
          text_.push_back(Cell{' ', link_});
        } while (++col % kTabStop != 0);
        continue;
      }
      if (c == '\n') {
        Add(kHardBreak);
      } else {
        text_.push_back(Cell{c, link_});
      }
    } else if (IsSpace(c)) {
      space_ = true;
    } else {
      Add(c);
    }
  }
}

void Layout::AddLine(std::string text) {
  // At most one blank line is put in, and only after a line that has text, so blank requests never
  // double up and never open the page.
  if (blank_ && !page_.lines.empty() && !page_.lines.back().empty()) page_.lines.emplace_back();
  blank_ = false;
  for (const std::string& name : pending_anchors_) {
    page_.anchors.push_back(HelpAnchor{name, static_cast<int32_t>(page_.lines.size())});
  }
  pending_anchors_.clear();
  page_.lines.push_back(std::move(text));
}

void Layout::EmitLine(const std::vector<Cell>& cells, size_t from, size_t to) {
  std::vector<Cell> out;
  // The marker hangs to the left of the indent: with indent_ 2 and marker "* ", lead is 0 and the
  // text starts at column 2.
  const int32_t lead = indent_ - static_cast<int32_t>(marker_.size());
  out.resize(static_cast<size_t>(std::max(lead, 0)), Cell{' ', kNoLink});
  out.insert(out.end(), marker_.begin(), marker_.end());
  marker_.clear();
  out.insert(out.end(), cells.begin() + static_cast<std::ptrdiff_t>(from), cells.begin() + static_cast<std::ptrdiff_t>(to));
  // Trailing blanks are trimmed unless they belong to a link or the text is preformatted.
  if (!pre_) {
    while (!out.empty() && out.back().ch == ' ' && out.back().link == kNoLink) out.pop_back();
  }
  // The row must follow the same rule AddLine uses for inserting a blank line, otherwise the
  // pieces would point one line above their text.
  const auto row = static_cast<int32_t>(page_.lines.size() +
                                        (blank_ && !page_.lines.empty() && !page_.lines.back().empty()));
  std::string line;
  for (const Cell& c : out) {
    if (c.link != kNoLink) {
      const auto col = static_cast<int32_t>(line.size());
      HelpLinkPiece* last = page_.pieces.empty() ? nullptr : &page_.pieces.back();
      // A link's adjacent characters on one row extend the last piece; a link that wraps onto
      // another row starts a new piece there.
      if (last != nullptr && last->link == static_cast<uint32_t>(c.link) && last->line == row &&
          last->col + last->len == col) {
        last->len++;
      } else {
        page_.pieces.push_back(HelpLinkPiece{static_cast<uint32_t>(c.link), row, col, 1});
      }
    }
    line += c.ch;
  }
  AddLine(std::move(line));
}

void Layout::Flush() {
  std::vector<Cell> text;
  // text_ is swapped out first so that it starts empty for the next block; EmitLine and the table
  // code both rely on that.
  text.swap(text_);
  space_ = false;
  if (!pre_) {
    while (!text.empty() && (text.back().ch == ' ' || text.back().ch == kHardBreak)) text.pop_back();
  }
  // An empty block adds nothing at all, not even its marker or the anchors waiting for it.
  if (text.empty()) return;
  const size_t first_line = page_.lines.size();
  // The room left of the indent is never taken below half of kHelpMinWidth, so deep indents still
  // leave 8 columns for the text.
  const size_t avail = static_cast<size_t>(std::max<int32_t>(width_ - indent_, kHelpMinWidth / 2));
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && text[end].ch != kHardBreak) end++;
    // One segment between hard breaks, wrapped at blanks (cut where a word
    // is longer than the line).
    size_t at = start;
    // An empty segment between two hard breaks gives an empty line, so "<br><br>" leaves a gap.
    if (at == end) EmitLine(text, at, at);
    while (at < end) {
      size_t stop = std::min(end, at + avail);
      // Outside <pre>, the cut is moved back to the last blank. With avail 10, "aaaa bbbbbb cc"
      // breaks at index 4, giving "aaaa" and then "bbbbbb cc"; a word with no blank before the cut
      // is split at the cut. In <pre>, long lines are cut at avail.
      if (stop < end && !pre_) {
        size_t blank = stop;
        while (blank > at && text[blank].ch != ' ') blank--;
        if (blank > at) stop = blank;
      }
      EmitLine(text, at, stop);
      at = stop;
      if (!pre_) {
        while (at < end && text[at].ch == ' ') at++;
      }
    }
    if (end >= text.size()) break;
    start = end + 1;
  }
  // The underline is as long as the longest wrapped heading line, excluding the indent: "=" for
  // h1, "-" for h2, and none for h3 to h6.
  if (heading_ != 0) {
    size_t longest = 0;
    for (size_t i = first_line; i < page_.lines.size(); i++) {
      const size_t len = page_.lines[i].size();
      longest = std::max(longest, len > static_cast<size_t>(indent_) ? len - static_cast<size_t>(indent_) : 0);
    }
    // The first heading of any level is kept as the title to use when the page has no <title>.
    if (first_heading_.empty() && first_line < page_.lines.size()) {
      first_heading_ = page_.lines[first_line].substr(static_cast<size_t>(indent_));
    }
    if (heading_ <= 2) {
      AddLine(std::string(static_cast<size_t>(indent_), ' ') + std::string(longest, heading_ == 1 ? '=' : '-'));
    }
  }
}

void Layout::Children(xmlNode* node, int depth) {
  for (xmlNode* c = node->children; c != nullptr; c = c->next) Walk(c, depth + 1);
}

void Layout::Walk(xmlNode* node, int depth) {
  // The cut mark makes Finish report the page as not whole and lets Notice add its paragraph.
  if (depth > kMaxDepth) {
    cut_ = true;
    return;
  }
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      Text(FromUtf8(node->content));
      return;
    case XML_ELEMENT_NODE:
      Element(node, depth);
      return;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      Children(node, depth);
      return;
    default:
      return;   // comments, processing instructions, the doctype
  }
}

void Layout::Element(xmlNode* node, int depth) {
  // These elements are skipped together with everything inside them.
  if (NameIn(node, {"script", "style", "noscript", "template", "object", "iframe", "select", "textarea"})) {
    return;
  }
  if (NameIs(node, "title")) {
    // Only the first <title> counts. Its whitespace runs collapse to single blanks and trailing
    // blanks are removed, so the window caption is one clean line.
    if (page_.title.empty()) {
      xmlChar* t = Xml().nodeGetContent(node);
      std::string title = FromUtf8(t);
      (*Xml().free)(t);
      std::string collapsed;
      for (char c : title) {
        if (IsSpace(c)) {
          if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
        } else {
          collapsed += c;
        }
      }
      while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
      page_.title = collapsed;
    }
    return;
  }
  // <head> is walked only so that its <title> is found; its other elements produce no text.
  if (NameIs(node, "head")) {
    Children(node, depth);
    return;
  }
  Anchor(Attr(node, "id"));

  if (NameIs(node, "br")) {
    if (cell_depth_ > 0) {
      space_ = true;
    } else {
      Add(kHardBreak);
    }
    return;
  }
  if (NameIs(node, "img")) {
    Text(Attr(node, "alt"));
    return;
  }
  if (NameIs(node, "a")) {
    const std::string href = Attr(node, "href");
    Anchor(Attr(node, "name"));
    // An <a> without href, or one nested inside a link already open, adds only its text; links are
    // never nested, so every character has at most one target.
    if (href.empty() || link_ != kNoLink) {
      Children(node, depth);
      return;
    }
    // Link numbers follow reading order, so targets and pieces both run in reading order.
    link_ = static_cast<int32_t>(page_.targets.size());
    page_.targets.push_back(href);
    Add('[');
    Children(node, depth);
    Add(']');
    link_ = kNoLink;
    return;
  }
  // Only a table outside any table being gathered is laid out as a table; tables nested in cells
  // fall through to the block case below and run inline.
  if (NameIs(node, "table") && table_ == nullptr && cell_depth_ == 0) {
    Table(node, depth);
    return;
  }
  if (NameIn(node, {"td", "th"}) && table_ != nullptr && cell_depth_ == 0) {
    TableCell(node, depth);
    return;
  }
  if (NameIs(node, "hr")) {
    Flush();
    Blank();
    AddLine(std::string(static_cast<size_t>(indent_), ' ') +
            std::string(static_cast<size_t>(std::max(width_ - indent_, 1)), '-'));
    Blank();
    return;
  }

  const int level = HeadingLevel(node);
  const bool list = NameIn(node, {"ul", "ol", "menu", "dir"});
  const bool item = NameIs(node, "li");
  // Only the outermost list gets blank lines around it; nested lists follow their item directly.
  const bool spaced = level != 0 || (list && lists_.empty()) ||
                      NameIn(node, {"p", "pre", "table", "blockquote", "dl", "figure", "address"});
  const bool block = spaced || list || item ||
                     NameIn(node, {"div", "dt", "dd", "tr", "caption", "section", "article", "header", "footer",
                                   "nav", "main", "aside", "figcaption", "form", "fieldset", "center",
                                   "body", "html", "thead", "tbody", "tfoot", "legend", "details", "summary"});
  // Inline elements add only their text. Blocks inside a cell get blanks around their text instead
  // of lines of their own.
  if (!block || cell_depth_ > 0) {
    // Inline elements give their text only; blocks inside a table cell
    // stay on the cell's line.
    if (block) space_ = true;
    Children(node, depth);
    if (block) space_ = true;
    return;
  }

  Flush();
  if (spaced) Blank();
  // The block's settings are saved here and restored after its children, so indents and <pre> last
  // only as long as the element.
  const int32_t indent = indent_;
  const bool pre = pre_;
  const int heading = heading_;
  if (list) {
    int32_t start = 1;
    const std::string s = Attr(node, "start");
    // atoi gives 0 for a value that is not a number, so numbering then starts at 0.
    if (!s.empty()) start = std::atoi(s.c_str());
    lists_.push_back(List{NameIs(node, "ol"), start});
  }
  if (item) {
    std::string marker = "* ";
    // Each item takes the next number of the innermost ordered list; items of unordered lists, or
    // items outside any list, get "* ".
    if (!lists_.empty() && lists_.back().ordered) marker = std::to_string(lists_.back().next++) + ". ";
    // List, blockquote and dd indents are capped at half the width, so deep nesting cannot squeeze
    // the text below half the line.
    indent_ = std::min(indent_ + static_cast<int32_t>(marker.size()), width_ / 2);
    marker_.clear();
    for (char c : marker) marker_.push_back(Cell{c, kNoLink});
  }
  if (NameIn(node, {"blockquote", "dd"})) indent_ = std::min(indent_ + kQuoteIndent, width_ / 2);
  if (NameIs(node, "pre")) pre_ = true;
  if (level != 0) heading_ = level;
  // A <tr> opens a new row in the table being gathered; the cells that follow are appended to that
  // row.
  if (NameIs(node, "tr") && table_ != nullptr) table_->emplace_back();

  Children(node, depth);
  Flush();

  if (list) lists_.pop_back();
  indent_ = indent;
  pre_ = pre;
  heading_ = heading;
  // A marker that never reached a line, as with an empty item, is dropped so it cannot end up on
  // the next block.
  marker_.clear();
  if (spaced) Blank();
}

void Layout::TableCell(xmlNode* node, int depth) {
  // Loose text gathered before the cell is flushed as lines of its own, so it is not taken as part
  // of the cell.
  Flush();   // text between cells stands on its own
  // A cell outside any <tr> still needs a row to go into.
  if (table_->empty()) table_->emplace_back();
  cell_depth_++;
  Children(node, depth);
  cell_depth_--;
  std::vector<Cell> cell;
  // The cell's characters are taken from text_ before any Flush can wrap them, and they keep their
  // link marks.
  cell.swap(text_);
  space_ = false;
  while (!cell.empty() && cell.back().ch == ' ') cell.pop_back();
  table_->back().push_back(std::move(cell));
}

// Rows with their columns lined up when they fit the width; otherwise each
// row as one wrapped line of cells separated by " | ".
void Layout::Table(xmlNode* node, int depth) {
  Flush();
  Blank();
  std::vector<Row> rows;
  // table_ points to this local vector only while the children are walked, and it is reset before
  // the function returns.
  table_ = &rows;
  Children(node, depth);
  Flush();
  table_ = nullptr;

  std::vector<size_t> widths;
  for (const Row& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); c++) widths[c] = std::max(widths[c], row[c].size());
  }
  if (widths.empty()) return;
  // The columns before the last, padded; the last wraps beside them.
  size_t before = 0;
  // The width of every column except the last, each with its gap. For widths {5, 8, 20}, before is
  // 7 + 10 = 17, and the columns line up only if the room is at least 17 + 12 = 29.
  for (size_t c = 0; c + 1 < widths.size(); c++) before += widths[c] + kColumnGap;
  const auto avail = static_cast<size_t>(std::max(width_ - indent_, 0));
  const bool aligned = before + kMinLastColumn <= avail;
  const int32_t indent = indent_;
  for (const Row& row : rows) {
    if (row.empty()) continue;
    std::vector<Cell> head;
    // When aligned, short rows are padded with empty cells up to the last column, so every head is
    // exactly `before` wide and the last cells start in the same column.
    const size_t last = aligned ? widths.size() - 1 : row.size();
    for (size_t c = 0; c < last; c++) {
      const std::vector<Cell> none;
      const std::vector<Cell>& cell = c < row.size() ? row[c] : none;
      if (!aligned && c > 0) {
        for (char ch : std::string_view(" | ")) head.push_back(Cell{ch, kNoLink});
      }
      head.insert(head.end(), cell.begin(), cell.end());
      if (aligned) head.resize(head.size() + widths[c] - cell.size() + kColumnGap, Cell{' ', kNoLink});
    }
    if (aligned) {
      // The padded head is used as the marker, and the indent is raised by `before`. The first
      // line then shows the head followed by the last cell, and wrapped lines of the last cell
      // start under it.
      marker_ = std::move(head);
      indent_ = indent + static_cast<int32_t>(before);
      text_ = last < row.size() ? row[last] : std::vector<Cell>();
      // Flush would drop an empty last cell together with its marker, so the head is emitted
      // directly; EmitLine trims its padding.
      if (text_.empty()) {
        EmitLine(text_, 0, 0);
      } else {
        Flush();
      }
      indent_ = indent;
    } else {
      // When not aligned, the whole row becomes one paragraph of cells joined by " | ", wrapped
      // like text.
      text_ = std::move(head);
      Flush();
    }
  }
  Blank();
}

void Layout::Notice(std::string_view notice) {
  // The notice is added only for a page that was cut, as a paragraph after a blank line.
  if (!cut_ || notice.empty()) return;
  Flush();
  Blank();
  Text(std::string(notice));
  Flush();
}

HelpPage Layout::Finish() {
  Flush();
  page_.whole = !cut_;
  // Ids that no text followed point one line past the end; callers clamp such a line.
  for (const std::string& name : pending_anchors_) {
    page_.anchors.push_back(HelpAnchor{name, static_cast<int32_t>(page_.lines.size())});
  }
  pending_anchors_.clear();
  if (page_.title.empty()) page_.title = first_heading_;
  // page_ is moved out, so a Layout is used for one page only.
  return std::move(page_);
}

}  // namespace

HelpPage HelpPageLayout(std::string_view html, int32_t width, std::string_view cut_notice) {
  Layout layout(width);
  const char* why = nullptr;
  const XmlLibrary* xml = XmlLoad(&why);
  // Without the library the page is cut by definition; the loader's reason is shown as the notice
  // in place of `cut_notice`.
  if (xml == nullptr) {
    // Nothing of the page can be read: the reason stands in its place.
    layout.Cut();
    layout.Notice(why);
    return layout.Finish();
  }
  htmlParserCtxtPtr ctxt =
      html.empty() || html.size() > static_cast<size_t>(INT_MAX) ? nullptr : xml->newParserCtxt();
  if (ctxt != nullptr) {
    // Recovery keeps whatever the parser could make of malformed HTML; errors and warnings are
    // silenced and network access is turned off.
    constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    htmlDocPtr doc =
        xml->ctxtReadMemory(ctxt, html.data(), static_cast<int>(html.size()), nullptr, nullptr, kOptions);
    // The parser stops at its own limits (elements nested deeper than it
    // follows, no memory left): what follows is lost.
    if (ctxt->errNo == XML_ERR_INTERNAL_ERROR || ctxt->errNo == XML_ERR_NO_MEMORY) layout.Cut();
    if (doc != nullptr) {
      layout.Walk(reinterpret_cast<xmlNode*>(doc), 0);
      xml->freeDoc(doc);
    }
    // The document is freed after the walk, since the walk reads its nodes; the context is freed
    // last.
    xml->freeParserCtxt(ctxt);
  }
  layout.Notice(cut_notice);
  return layout.Finish();
}

int32_t HelpAnchorLine(const HelpPage& page, std::string_view name) {
  for (const HelpAnchor& a : page.anchors) {
    // Exact, case-sensitive match; with duplicate names the first in reading order wins.
    if (a.name == name) return a.line;
  }
  return -1;
}

}  // namespace gestor
