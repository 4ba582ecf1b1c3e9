// The screen as a browser shows it: the rendered grid and the window tree as
// JSON messages, the whole picture for a client that has seen nothing, then
// only what changed.
//
// Each message is one JSON object on one line (UTF-8, no newline inside),
// its kind in "t":
//   {"t":"reset","cols":C,"rows":R}
//       a new picture of C x R cells follows; the client forgets the old one.
//   {"t":"rows","rows":[[Y,"TEXT","LOOKS"],...]}
//       grid rows Y (0-based) that changed: TEXT the row's characters (frame
//       pieces as box-drawing characters), LOOKS one letter per cell, 'a'
//       plus the cell's CellLook (render.h), so the client colours cells as
//       the terminal does. TEXT has exactly C characters.
//   {"t":"win","id":H,"box":[L,T,R,B],"caption":"...","front":B,"controls":[...]}
//       a visible top-level window, new or changed: its cells (right and
//       bottom exclusive), its caption and whether it is the window in
//       front. Each control is
//         {"id":H,"kind":K,"box":[L,T,R,B],"text":"..."}
//       with K one of "edit", "button", "check", "static", "scroll", plus
//       "label" (an edit: the static text before it on its row, without the
//       trailing ':'), "for" (a static that labels an edit: the edit's id),
//       "max" (an edit's text limit), "ro", "pw", "off" (read-only, password,
//       disabled) and "on" (a ticked check box), each present only when set.
//       A password edit's text is its '*'s, never the characters.
//   {"t":"gone","id":H}         the window has closed or is hidden.
//   {"t":"order","ids":[...]}   the visible top-level windows, bottom first.
//   {"t":"focus","id":H}        the control with the focus (0 none).
//   {"t":"keys","keys":[{"key":"F8","text":"F8 Borrar"},...]}
//       the key bar: each hint shown, "key" its name as key scripts write it
//       (display_headless.h), "text" what the bar shows.
// Boxes are screen cells, as WindowCells gives them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render.h"
#include "platform/window.h"

namespace gestor {

// What a client was last sent. A fresh state stands for a client that has
// seen nothing.
struct WebTreeState {
  int32_t cols = 0, rows = 0;
  std::vector<std::string> rowText, rowLooks;   // as sent (UTF-8, letters)
  std::map<WinHandle, std::string> wins;        // the last "win" message of each
  std::string order, focus, keys;
};

// Appends to `out` the messages that bring a client that has seen `state`
// to `grid` and the current window tree, and records them in `state`.
// Nothing is appended when nothing changed.
void WebTreeDiff(const Grid& grid, WebTreeState* state, std::vector<std::string>* out);

// A JSON string literal of UTF-8 text: quotes, backslashes and control
// characters escaped.
std::string JsonQuote(std::string_view utf8);

// Appends a code point (below 0x10000) as UTF-8.
void AppendUtf8(char32_t cp, std::string* out);

// The screen label of an edit without its trailing ':' and blanks.
std::string LabelName(std::string_view label);

}  // namespace gestor
