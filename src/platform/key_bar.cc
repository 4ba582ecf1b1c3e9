// The key bar (see the header).
#include "platform/key_bar.h"

#include <algorithm>

#include "runtime/messages.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// KeyBarSourceAdd drops any source after the eighth without notice.
constexpr size_t kMaxSources = 8;

struct KeyBarState {
  // Sources are code, not state of a run: they outlive the window system.
  KeyHintsFn fns[kMaxSources] = {};
  // The sources occupy fns[0..count) in the order they were added; a slot is never emptied.
  size_t count = 0;
};

KeyBarState g_sources;

// A window no source knows: Enter presses its focused button.
void FocusedButtonHint(std::vector<KeyHint>* hints) {
  const WinHandle focus = WindowFocus();
  const WinData* d = WindowData(focus);
  // No hint at all when nothing has focus, or when the focus is a disabled button or not a button.
  if (d == nullptr || d->kind != WinKind::kButton || !d->Enabled()) return;
  KeyHint h;
  h.key = kKeyEnter;
  h.name = KeyName(kKeyEnter);
  h.label = NarrowText(d->text);
  hints->push_back(h);
}

// Texts cross into the platform's text as every window text does: with
// the accents folded.
std::string Folded(const std::string& text) {
  StackFrame frame;
  const char16_t* wide = StrWide(StrOf(text));
  // The wide copy lives in the string stack only inside this frame, and NarrowText returns an
  // owned string before the frame ends; when StrWide gives null, the text passes through unfolded.
  return wide != nullptr ? NarrowText(wide) : text;
}

// A click on the bar presses the key of the hint under it.
void PressAt(int32_t col) {
  InputEvent key;
  // KeyBarHit rebuilds the hints and their layout for the current screen, so the column is tested
  // against the bar as it is laid out now.
  if (KeyBarHit(col, &key)) InputPush(key);
}

// One byte is one cell, since names and labels are Latin-1.
int32_t HintWidth(const KeyHint& h) { return static_cast<int32_t>(KeyHintText(h).size()); }

}  // namespace

std::string KeyName(uint16_t key, uint8_t mods) {
  // The function keys are taken as consecutive codes: kKeyF1 + 5 gives "F6".
  if (key >= kKeyF1 && key <= kKeyF11) return "F" + std::to_string(key - kKeyF1 + 1);
  // Positions in message 0133.
  int pos = 0;
  switch (key) {
    case kKeyEnter: pos = 1; break;
    case kKeyEscape: pos = 2; break;
    case kKeyTab: pos = (mods & kModShift) ? 4 : 3; break;
    case kKeyPageUp: pos = 5; break;
    case kKeyPageDown: pos = 6; break;
    // Plain End has no name; only Ctrl+End has one.
    case kKeyEnd: pos = (mods & kModControl) ? 7 : 0; break;
    default: break;
  }
  if (pos == 0) return std::string();
  StackFrame frame;
  // pos counts from 1 among the comma-separated items of message 0133; Tab, for example, is the
  // third.
  return ListItem(Msg("0133"), ',', static_cast<uint16_t>(pos)).str();
}

void KeyBarSourceAdd(KeyHintsFn fn) {
  if (fn == nullptr) return;
  for (size_t i = 0; i < g_sources.count; i++) {
    if (g_sources.fns[i] == fn) return;
  }
  if (g_sources.count < kMaxSources) g_sources.fns[g_sources.count++] = fn;
}

void KeyBarSet(bool on) { BottomBarSet(on, on ? PressAt : nullptr); }

std::vector<KeyHint> KeyBarHints() {
  std::vector<KeyHint> hints;
  const WinHandle win = WindowInFront();
  if (win == kNoWin) return hints;
  bool known = false;
  // A source that declines may have added hints already; they are cleared so the next source, or
  // the fallback, starts from an empty list.
  for (size_t i = 0; i < g_sources.count && !known; i++) {
    known = g_sources.fns[i](win, &hints);
    if (!known) hints.clear();
  }
  if (!known) FocusedButtonHint(&hints);
  // Folding also covers the focused-button fallback, because it runs after every source.
  for (KeyHint& h : hints) {
    h.name = Folded(h.name);
    h.label = Folded(h.label);
  }
  return hints;
}

std::string KeyHintText(const KeyHint& hint) {
  return hint.label.empty() ? hint.name : hint.name + " " + hint.label;
}

std::vector<KeyBarItem> KeyBarFit(const std::vector<KeyHint>& hints, int32_t width) {
  std::vector<bool> kept(hints.size(), true);
  // Kept widths plus one gap between each pair: "F6 Buscar" (9) and "Esc Salir" (9) need 9 + 2 + 9
  // = 20 cells.
  auto total = [&] {
    int32_t sum = 0, n = 0;
    for (size_t i = 0; i < hints.size(); i++) {
      if (!kept[i]) continue;
      sum += HintWidth(hints[i]);
      n++;
    }
    return n == 0 ? 0 : sum + (n - 1) * kKeyBarGap;
  };
  while (total() > width) {
    // The highest rank goes, the later one first among equals.
    size_t drop = hints.size();
    for (size_t i = 0; i < hints.size(); i++) {
      // ">=" lets a later hint replace an earlier one of equal rank, so with ranks 0, 2, 2 the
      // third hint goes first.
      if (kept[i] && (drop == hints.size() || hints[i].rank >= hints[drop].rank)) drop = i;
    }
    kept[drop] = false;
  }
  std::vector<KeyBarItem> items;
  int32_t col = 0;
  // Columns run from 0, and each hint starts one gap after the previous one ends: widths 9 and 9
  // give columns 0 and 11.
  for (size_t i = 0; i < hints.size(); i++) {
    if (!kept[i]) continue;
    const int32_t w = HintWidth(hints[i]);
    items.push_back(KeyBarItem{i, col, w});
    col += w + kKeyBarGap;
  }
  return items;
}

void KeyBarDraw(Grid* grid) {
  const int32_t row = BottomBarRow();
  if (row < 0 || row >= grid->rows) return;
  // The whole row is blanked in the bar look first, so cells past the last hint and the gaps show
  // as bar.
  for (int32_t x = 0; x < grid->cols; x++) grid->Put(x, row, ' ', CellLook::kKeyBar);
  const std::vector<KeyHint> hints = KeyBarHints();
  for (const KeyBarItem& item : KeyBarFit(hints, grid->cols)) {
    const KeyHint& h = hints[item.hint];
    int32_t x = item.col;
    for (char c : h.name) grid->Put(x++, row, static_cast<uint8_t>(c), CellLook::kKeyName);
    // Skips the one blank that KeyHintText puts between name and label, so the drawn cells match
    // HintWidth.
    x++;
    if (!h.label.empty()) {
      for (char c : h.label) grid->Put(x++, row, static_cast<uint8_t>(c), CellLook::kKeyBar);
    }
  }
}

bool KeyBarHit(int32_t col, InputEvent* key) {
  if (BottomBarRow() < 0) return false;
  const std::vector<KeyHint> hints = KeyBarHints();
  for (const KeyBarItem& item : KeyBarFit(hints, ScreenCols())) {
    // The range is half-open, so a click on a gap between hints presses nothing.
    if (col >= item.col && col < item.col + item.width) {
      *key = InputKeyEvent(hints[item.hint].key, hints[item.hint].mods);
      return true;
    }
  }
  return false;
}

}  // namespace gestor
