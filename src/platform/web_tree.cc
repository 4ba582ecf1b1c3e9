// The screen as JSON messages (see the header).
#include "platform/web_tree.h"

#include <cstdio>

#include "platform/controls.h"
#include "platform/key_script.h"
#include "platform/key_bar.h"

namespace gestor {

namespace {

// A grid cell as the client shows it: frame pieces as box drawing, control
// characters (never meant to be seen) as '?'.
char32_t CellChar(const Grid& grid, int32_t x, int32_t y) {
  // Frame cells are drawn from their line-piece bits; the ASCII byte under them is not sent.
  if (const uint8_t piece = grid.Piece(x, y); piece != 0) return PieceChar(piece);
  const uint8_t c = grid.Char(x, y);
  // C0 controls and 0x7F..0x9F become '?'; other Latin-1 bytes equal their Unicode code points, so
  // they pass as they are.
  return (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? U'?' : c;
}

// Text goes through Latin-1 first ('?' above 255), so the JSON shows what the grid can show.
std::string Utf8Of(const std::u16string& text) { return Latin1ToUtf8(NarrowText(text)); }

std::string BoxJson(const CellRect& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%d,%d,%d,%d]", c.left, c.top, c.right, c.bottom);
  return buf;
}

// Plain windows give nullptr; CollectControls descends into them instead of listing them, so
// ControlJson only sees control kinds.
const char* ControlKind(const WinData& d) {
  switch (d.kind) {
    case WinKind::kEdit: return "edit";
    case WinKind::kStatic: return "static";
    case WinKind::kScrollBar: return "scroll";
    case WinKind::kButton: {
      const uint32_t k = d.style & kButtonKindMask;
      return (k == kButtonCheckBox || k == kButtonAutoCheckBox) ? "check" : "button";
    }
    case WinKind::kWindow: break;
  }
  return nullptr;
}

// label and labelled are indexes into the same vector (-1: none); the vector is not changed after
// FindLabels, so they stay valid.
struct Control {
  WinHandle win;
  const WinData* data;
  CellRect cells;
  int label = -1;      // an edit: the static that labels it
  int labelled = -1;   // a static: the edit it labels
};

// The visible controls of a window and of the plain windows inside it, in
// creation order.
void CollectControls(WinHandle parent, std::vector<Control>* out) {
  // Controls of nested plain windows are flattened into one list, each with the screen cells
  // ChildrenCells gives.
  for (const ChildCells& child : ChildrenCells(parent)) {
    const WinData* d = WindowData(child.win);
    // A hidden child is skipped with everything inside it.
    if (d == nullptr || !d->Visible()) continue;
    if (d->kind == WinKind::kWindow) {
      CollectControls(child.win, out);
    } else {
      out->push_back(Control{child.win, d, child.cells});
    }
  }
}

// The static text that labels each edit: on the edit's first row, in the
// same parent, ending nearest before the edit's first cell.
void FindLabels(std::vector<Control>* all) {
  for (size_t e = 0; e < all->size(); e++) {
    Control& edit = (*all)[e];
    if (edit.data->kind != WinKind::kEdit) continue;
    int best = -1;
    for (size_t i = 0; i < all->size(); i++) {
      const Control& c = (*all)[i];
      // Candidates are statics of the same parent whose top row equals the edit's and which start
      // left of it.
      if (c.data->kind != WinKind::kStatic || c.data->parent != edit.data->parent) continue;
      if (c.cells.top != edit.cells.top || c.cells.left >= edit.cells.left) continue;
      // One cell of overlap is allowed: a static spanning cells 2..9 (right 10) still labels an
      // edit starting at 9, because 10 > 10 fails.
      if (c.cells.right > edit.cells.left + 1) continue;   // a field may start on its label's last cell
      // The candidate with the largest right edge, the one ending nearest the edit, wins.
      if (best < 0 || c.cells.right > (*all)[static_cast<size_t>(best)].cells.right) best = static_cast<int>(i);
    }
    // A static whose name is empty once blanks and ':' are stripped (such as ":") labels nothing.
    if (best < 0 || LabelName(NarrowText((*all)[static_cast<size_t>(best)].data->text)).empty()) continue;
    edit.label = best;
    Control& label = (*all)[static_cast<size_t>(best)];
    // A static that labels several edits points its "for" at the first in creation order.
    if (label.labelled < 0) label.labelled = static_cast<int>(e);
  }
}

std::string ControlJson(const Control& c, const std::vector<Control>& all) {
  const WinData& d = *c.data;
  const char* kind = ControlKind(d);
  const bool edit = d.kind == WinKind::kEdit;
  // Edits send EditShown, so a password shows as '*'; other controls send their raw text.
  std::string j = "{\"id\":" + std::to_string(c.win) + ",\"kind\":\"" + kind +
                  "\",\"box\":" + BoxJson(c.cells) + ",\"text\":" +
                  JsonQuote(Utf8Of(edit ? EditShown(d) : d.text));
  if (edit) {
    if (c.label >= 0) {
      const WinData& label = *all[static_cast<size_t>(c.label)].data;
      j += ",\"label\":" + JsonQuote(Latin1ToUtf8(LabelName(NarrowText(label.text))));
    }
    // A limit of 0 stands for the default kEditMaxLimit.
    j += ",\"max\":" + std::to_string(d.limit != 0 ? d.limit : kEditMaxLimit);
    if (d.style & kEditReadOnly) j += ",\"ro\":true";
    if (d.style & kEditPassword) j += ",\"pw\":true";
  }
  if (c.labelled >= 0) j += ",\"for\":" + std::to_string(all[static_cast<size_t>(c.labelled)].win);
  if (!d.Enabled()) j += ",\"off\":true";
  if (d.kind == WinKind::kButton && d.check != 0) j += ",\"on\":true";
  return j + "}";
}

std::string WindowJson(WinHandle win, const WinData& d, WinHandle front) {
  std::vector<Control> controls;
  CollectControls(win, &controls);
  FindLabels(&controls);
  // The caption is sent only when every kStyleCaption bit is set, otherwise as an empty string.
  std::string j = "{\"t\":\"win\",\"id\":" + std::to_string(win) + ",\"box\":" +
                  BoxJson(WindowCells(win)) + ",\"caption\":" +
                  JsonQuote((d.style & kStyleCaption) == kStyleCaption ? Utf8Of(d.text) : "") +
                  ",\"front\":" + (win == front ? "true" : "false") + ",\"controls\":[";
  for (size_t i = 0; i < controls.size(); i++) {
    if (i > 0) j += ',';
    j += ControlJson(controls[i], controls);
  }
  return j + "]}";
}

std::string KeysJson(int32_t cols) {
  const std::vector<KeyHint> hints = KeyBarHints();
  std::string j = "{\"t\":\"keys\",\"keys\":[";
  bool first = true;
  for (const KeyBarItem& item : KeyBarFit(hints, cols)) {
    const KeyHint& h = hints[item.hint];
    const std::string name = KeyScriptName(h.key, h.mods);
    // Hints without a script name are dropped; `first` tracks commas because a skipped item leaves
    // the index unusable.
    if (name.empty()) continue;
    if (!first) j += ',';
    first = false;
    j += "{\"key\":" + JsonQuote(name) + ",\"text\":" + JsonQuote(Latin1ToUtf8(KeyHintText(h))) + "}";
  }
  return j + "]}";
}

void RowsDiff(const Grid& grid, WebTreeState* state, std::vector<std::string>* out) {
  std::string msg;
  for (int32_t y = 0; y < grid.rows; y++) {
    std::string text, looks;
    for (int32_t x = 0; x < grid.cols; x++) {
      AppendUtf8(CellChar(grid, x, y), &text);
      // One letter per cell, 'a' plus the CellLook index, so 'a'..'t' for the twenty looks.
      looks += static_cast<char>('a' + static_cast<int>(grid.Look(x, y)));
    }
    const size_t at = static_cast<size_t>(y);
    // Rows equal to what was last sent are skipped; after a reset the stored rows are empty, so
    // every non-empty row is sent.
    if (state->rowText[at] == text && state->rowLooks[at] == looks) continue;
    // All changed rows go in one message: the first opens it, later ones add a comma.
    msg += msg.empty() ? "{\"t\":\"rows\",\"rows\":[" : ",";
    msg += "[" + std::to_string(y) + "," + JsonQuote(text) + ",\"" + looks + "\"]";
    state->rowText[at] = std::move(text);
    state->rowLooks[at] = std::move(looks);
  }
  if (!msg.empty()) out->push_back(msg + "]}");
}

}  // namespace

void AppendUtf8(char32_t cp, std::string* out) {
  // One, two or three bytes; U+2550 becomes E2 95 90.
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string JsonQuote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto b = static_cast<uint8_t>(c);
    // Bytes from 0x80 up pass unescaped, so UTF-8 sequences stay whole.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string LabelName(std::string_view label) {
  while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.remove_suffix(1);
  while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
  return std::string(label);
}

void WebTreeDiff(const Grid& grid, WebTreeState* state, std::vector<std::string>* out) {
  // A fresh state or a new grid size clears everything, so every row, window, order, focus and key
  // bar is sent again after the reset; no "gone" messages follow, since the client forgets the old
  // picture.
  if (state->cols != grid.cols || state->rows != grid.rows) {
    *state = WebTreeState();
    state->cols = grid.cols;
    state->rows = grid.rows;
    state->rowText.assign(static_cast<size_t>(grid.rows), std::string());
    state->rowLooks.assign(static_cast<size_t>(grid.rows), std::string());
    out->push_back("{\"t\":\"reset\",\"cols\":" + std::to_string(grid.cols) +
                   ",\"rows\":" + std::to_string(grid.rows) + "}");
  }
  RowsDiff(grid, state, out);

  const WinHandle front = WindowInFront();
  std::map<WinHandle, std::string> now;
  std::string order = "{\"t\":\"order\",\"ids\":[";
  for (WinHandle t = WindowNextTopLevel(kNoWin); t != kNoWin; t = WindowNextTopLevel(t)) {
    const WinData* d = WindowData(t);
    if (d == nullptr || !d->Visible()) continue;
    // `now` gets each window right after its id is written, so an empty map marks the first id.
    if (!now.empty()) order += ',';
    order += std::to_string(t);
    now[t] = WindowJson(t, *d, front);
  }
  order += "]}";
  // A window sent before and no longer visible gets "gone".
  for (const auto& [win, json] : state->wins) {
    if (now.count(win) == 0) out->push_back("{\"t\":\"gone\",\"id\":" + std::to_string(win) + "}");
  }
  // The map runs in handle order, not stacking order; the "order" message carries the stacking.
  for (const auto& [win, json] : now) {
    const auto old = state->wins.find(win);
    if (old == state->wins.end() || old->second != json) out->push_back(json);
  }
  state->wins = std::move(now);
  // The assignment both records the new order and yields the message to send.
  if (order != state->order) out->push_back(state->order = order);

  std::string focus = "{\"t\":\"focus\",\"id\":" + std::to_string(WindowFocus()) + "}";
  if (focus != state->focus) out->push_back(state->focus = focus);
  // The key bar is fitted to the current grid width on every call.
  std::string keys = KeysJson(grid.cols);
  if (keys != state->keys) out->push_back(state->keys = keys);
}

}  // namespace gestor
