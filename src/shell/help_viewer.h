// The help viewer: help pages (HTML, laid out by help_page.h) shown in a
// window of their own, read with the keyboard, their links followed.
//
// Keys: Up and Down scroll a line, Page Up and Page Down a page, Home and
// End go to the start and the end; Tab and Shift+Tab select the next and
// the previous link (the view follows), Enter follows the selected one, a
// click follows the link under it; Backspace goes back to the page before;
// Escape closes the viewer. The selected link is shown as ">text<".
//
// Links: a page name relative to the page's folder, optionally followed by
// "#anchor"; "#anchor" alone moves within the page. Only pages inside the
// viewer's folders are opened: a link that leaves them, names another
// scheme ("http:", "mailto:") or a missing page is refused with the box
// "0071"/"0072" naming the link, and the page stays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "shell/help_page.h"

namespace gestor {

// Largest page file read; the rest of a longer one is left out.
inline constexpr size_t kHelpPageMaxBytes = 4u << 20;

// The viewer's state without its window: the page shown, the view and the
// pages gone through. Paths are device paths.
class HelpBrowser {
 public:
  enum class Step : uint8_t {
    kNothing,   // the key changed nothing
    kMoved,     // the view, the selection or the page changed
    kClose,     // the user closes the viewer
    kRefused,   // a link could not be followed (refused() names it)
  };

  // `folders`: the folders whose pages may be shown. `width` and `rows`:
  // the text area in characters.
  HelpBrowser(std::vector<std::string> folders, int32_t width, int32_t rows);

  // Shows the page at `path` (at its anchor `fragment` when not empty) and
  // forgets the pages gone through. False, the state unchanged, when the
  // page lies outside the folders or cannot be read.
  [[nodiscard]] bool Open(const std::string& path, std::string_view fragment = {});
  // Platform key code (window.h) with Shift held or not.
  Step Key(uint16_t key, bool shift);
  // A click at a row and column of the text area.
  Step Click(int32_t row, int32_t col);
  // Lays the page out again for a new text area, keeping the first line.
  void Resize(int32_t width, int32_t rows);

  const HelpPage& page() const { return page_; }
  const std::string& path() const { return path_; }
  int32_t top() const { return top_; }
  int32_t rows() const { return rows_; }
  int32_t width() const { return width_; }
  // The selected link (an index into page().targets), or -1.
  int32_t selected() const { return selected_; }
  // The largest first line: the last page of text starts there.
  int32_t MaxTop() const;
  // The link last refused.
  const std::string& refused() const { return refused_; }

 private:
  struct Visit {
    std::string path;
    int32_t top;
    int32_t selected;
  };

  bool Load(const std::string& path);
  bool Inside(const std::string& path) const;
  Step Follow(int32_t link);
  Step Back();
  Step Scroll(int32_t to);
  Step Select(int32_t step);
  // The first piece of link `link`, or null.
  const HelpLinkPiece* FirstPiece(int32_t link) const;
  bool Visible(int32_t link) const;

  std::vector<std::string> folders_;
  int32_t width_, rows_;
  std::string path_;
  std::string html_;
  HelpPage page_;
  int32_t top_ = 0;
  int32_t selected_ = -1;
  std::vector<Visit> back_;
  std::string refused_;
};

// Shows the page at `path` in the viewer window and returns when the user
// closes it. `folders` is the comma list of folders whose pages may be
// shown. 0; 164 when the page cannot be shown; 179 when the window cannot be
// made.
ErrCode HelpView(StrSlice path, StrSlice folders);

}  // namespace gestor
