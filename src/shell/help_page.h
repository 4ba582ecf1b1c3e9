// Help pages: an HTML page read with libxml2's HTML parser and laid out as
// lines of Latin-1 text for the help viewer. Headings are underlined,
// paragraphs wrapped to the width and separated by a blank line, list items
// marked ("* " or "1. ") and indented, preformatted text kept as written,
// and links shown as "[text]" with their targets.
//
// Any bytes are accepted: a malformed page gives what the parser could
// recover, an empty or unreadable one an empty page. The page declares its
// encoding (UTF-8 when it does not and the bytes are valid UTF-8, else
// Latin-1); characters outside Latin-1 become their nearest ASCII form or
// "?".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gestor {

// One line's piece of a link: links that wrap have a piece on each line.
struct HelpLinkPiece {
  uint32_t link;       // index into HelpPage::targets
  int32_t line;        // 0-based line
  int32_t col;         // first column, the "[" included
  int32_t len;         // columns, "[" and "]" included
};

struct HelpAnchor {
  std::string name;    // an element's id, or an <a name>
  int32_t line;        // the line its text starts on
};

struct HelpPage {
  std::string title;                  // <title>, else the first heading
  std::vector<std::string> lines;     // Latin-1, none longer than the width
  std::vector<std::string> targets;   // href of each link, in reading order
  std::vector<HelpLinkPiece> pieces;  // in reading order
  std::vector<HelpAnchor> anchors;
  bool whole = true;                  // false: elements nested deeper than the parser or
                                      // the layout follow were left out
};

// Narrowest layout: a smaller width is taken as this one.
inline constexpr int32_t kHelpMinWidth = 16;

// Lays out `html` for lines of at most `width` columns. When the page
// cannot be shown whole (it nests deeper than the parser or the layout
// follow), `cut_notice` (Latin-1) ends it as a paragraph of its own, so that
// a reader is told rather than shown a blank or a page cut short.
HelpPage HelpPageLayout(std::string_view html, int32_t width, std::string_view cut_notice = {});

// The line of the anchor named `name`, or -1.
int32_t HelpAnchorLine(const HelpPage& page, std::string_view name);

}  // namespace gestor
