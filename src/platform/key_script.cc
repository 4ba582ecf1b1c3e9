// Key scripts (see the header).
#include "platform/key_script.h"

#include <cstdlib>

namespace gestor {

namespace {

// One word of a script and the key with modifiers it stands for; KeyScriptName reads the same
// table in reverse.
struct KeyName {
  const char* name;
  uint16_t key;
  uint8_t mods;
};

// Each key and modifier pair appears once, so KeyScriptName finds exactly one name for it; the
// function keys are handled apart from the table.
constexpr KeyName kKeyNames[] = {
    {"Enter", kKeyEnter, 0},       {"Tab", kKeyTab, 0},
    {"Shift+Tab", kKeyTab, kModShift}, {"Esc", kKeyEscape, 0},
    {"Up", kKeyUp, 0},             {"Down", kKeyDown, 0},
    {"Left", kKeyLeft, 0},         {"Right", kKeyRight, 0},
    {"PgUp", kKeyPageUp, 0},       {"PgDn", kKeyPageDown, 0},
    {"Home", kKeyHome, 0},         {"End", kKeyEnd, 0},
    {"Ctrl+End", kKeyEnd, kModControl}, {"Backspace", kKeyBackspace, 0},
    {"Delete", kKeyDelete, 0},     {"Space", kKeySpace, 0},
};

// The case folding covers ASCII letters only; any other byte, Latin-1 letters included, must match
// exactly.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string Utf8ToLatin1(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    // The lead byte sets the length: 0xC3 gives 2 and 0xE2 gives 3; a continuation byte alone
    // counts as 1 and is kept as it stands.
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A sequence cut short by the end of the text or by a bad continuation byte falls back to
    // copying its lead byte alone.
    bool valid = n > 1 && i + n <= s.size();
    for (size_t k = 1; valid && k < n; k++) {
      valid = (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80;
    }
    if (!valid) {  // ASCII, or a stray byte taken as Latin-1
      out += s[i];
      i++;
      continue;
    }
    // The mask keeps the lead byte's payload bits (n = 2 gives 0x1F). For C3 A9: (0x03 << 6) |
    // 0x29 = 0xE9, which is 'é'.
    uint32_t cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; k++) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    // E2 82 AC decodes to 0x20AC, above 0xFF, and becomes '?'.
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    i += n;
  }
  return out;
}

ScriptStep KeyScriptParse(std::string_view line) {
  ScriptStep step;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  std::string_view trimmed = line;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) {
    trimmed.remove_prefix(1);
  }
  // Blank lines and lines starting with '#' stay kSkip, the default.
  if (trimmed.empty() || trimmed.front() == '#') return step;
  // "type " is matched before trailing blanks are trimmed, so the typed text keeps them. The
  // keyword needs exactly one space after it (a tab does not count), and "type " alone types
  // nothing.
  if (trimmed.size() >= 5 && SameWord(trimmed.substr(0, 5), "type ")) {
    step.kind = ScriptStep::kType;
    step.text = Utf8ToLatin1(trimmed.substr(5));
    return step;
  }
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) {
    trimmed.remove_suffix(1);
  }
  if (SameWord(trimmed, "dump")) {
    step.kind = ScriptStep::kDump;
    return step;
  }
  if (trimmed.size() >= 5 && SameWord(trimmed.substr(0, 5), "wait ")) {
    step.kind = ScriptStep::kWait;
    // The path is whatever follows the single space, leading blanks included.
    step.text = std::string(trimmed.substr(5));
    return step;
  }
  for (const KeyName& k : kKeyNames) {
    if (SameWord(trimmed, k.name)) {
      step.kind = ScriptStep::kKey;
      step.key = InputKeyEvent(k.key, k.mods);
      return step;
    }
  }
  if (trimmed.size() >= 2 && (trimmed[0] == 'F' || trimmed[0] == 'f')) {
    // "F08" passes as 8, while "F8x" fails the digit check and "F0" or "F12" fail the range; all
    // of these failures end as an error step.
    int n = std::atoi(std::string(trimmed.substr(1)).c_str());
    bool digits = trimmed.find_first_not_of("0123456789", 1) == std::string_view::npos;
    if (digits && n >= 1 && n <= 11) {
      step.kind = ScriptStep::kKey;
      step.key = InputKeyEvent(static_cast<uint16_t>(kKeyF1 + n - 1));
      return step;
    }
  }
  step.kind = ScriptStep::kError;
  step.text = "unknown step '" + std::string(trimmed) + "'";
  return step;
}

std::string KeyScriptName(uint16_t key, uint8_t mods) {
  // Modifiers are ignored for function keys, so Shift+F8 is named "F8".
  if (key >= kKeyF1 && key <= kKeyF11) return "F" + std::to_string(key - kKeyF1 + 1);
  for (const KeyName& k : kKeyNames) {
    if (k.key == key && k.mods == mods) return k.name;
  }
  return std::string();
}

bool ScreenSizeParse(std::string_view text, int32_t* cols, int32_t* rows) {
  size_t x = text.find_first_of("xX");
  // The first 'x' or 'X' splits the text and needs digits on both sides: "80x25" gives 80 columns
  // and 25 rows.
  if (x == std::string_view::npos || x == 0 || x + 1 >= text.size()) return false;
  std::string_view a = text.substr(0, x), b = text.substr(x + 1);
  // At most four digits each side, so atoi stays well within int32_t.
  if (a.find_first_not_of("0123456789") != std::string_view::npos ||
      b.find_first_not_of("0123456789") != std::string_view::npos || a.size() > 4 ||
      b.size() > 4) {
    return false;
  }
  int32_t c = std::atoi(std::string(a).c_str()), r = std::atoi(std::string(b).c_str());
  // Below 10 columns or 5 rows is refused ("9x25" fails) and leaves the outputs as they were.
  if (c < 10 || r < 5) return false;
  *cols = c;
  *rows = r;
  return true;
}

}  // namespace gestor
