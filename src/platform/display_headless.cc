// Headless display: key script in, screen dumps out.
#include "platform/display_headless.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/display.h"
#include "platform/render.h"

namespace gestor {

namespace {

struct HeadlessState {
  bool started = false;
  std::vector<std::string> lines;
  size_t next = 0;
  std::string dump_path;
};

HeadlessState g;
bool g_atExitSet = false;

struct KeyName {
  const char* name;
  uint16_t key;
  uint8_t mods;
};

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

void DumpAppend() {
  if (g.dump_path.empty()) return;
  std::string text = GridText(DisplayRender());
  if (FILE* f = std::fopen(g.dump_path.c_str(), "ab")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  } else {
    std::fprintf(stderr, "gestor: cannot write the screen dump %s\n", g.dump_path.c_str());
  }
}

}  // namespace

std::string Utf8ToLatin1(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    bool valid = n > 1 && i + n <= s.size();
    for (size_t k = 1; valid && k < n; k++) {
      valid = (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80;
    }
    if (!valid) {  // ASCII, or a stray byte taken as Latin-1
      out += s[i];
      i++;
      continue;
    }
    uint32_t cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; k++) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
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
  if (trimmed.empty() || trimmed.front() == '#') return step;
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
  if (trimmed.size() >= 5 && SameWord(trimmed.substr(0, 5), "size ")) {
    int32_t cols = 0, rows = 0;
    if (!ScreenSizeParse(trimmed.substr(5), &cols, &rows)) {
      step.kind = ScriptStep::kError;
      step.text = "bad size '" + std::string(trimmed.substr(5)) + "'";
      return step;
    }
    step.kind = ScriptStep::kKey;
    step.key.kind = InputKind::kResize;
    step.key.col = static_cast<int16_t>(cols);
    step.key.row = static_cast<int16_t>(rows);
    return step;
  }
  if (trimmed.size() >= 5 && SameWord(trimmed.substr(0, 5), "wait ")) {
    step.kind = ScriptStep::kWait;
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

bool ScreenSizeParse(std::string_view text, int32_t* cols, int32_t* rows) {
  size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos || x == 0 || x + 1 >= text.size()) return false;
  std::string_view a = text.substr(0, x), b = text.substr(x + 1);
  if (a.find_first_not_of("0123456789") != std::string_view::npos ||
      b.find_first_not_of("0123456789") != std::string_view::npos || a.size() > 4 ||
      b.size() > 4) {
    return false;
  }
  int32_t c = std::atoi(std::string(a).c_str()), r = std::atoi(std::string(b).c_str());
  if (c < 10 || r < 5) return false;
  *cols = c;
  *rows = r;
  return true;
}

namespace {

// A run that leaves without PlatformDone still gets its final dump.
void AtExit() {
  if (g.started) HeadlessStop();
}

}  // namespace

bool HeadlessStart() {
  g = HeadlessState();
  g.started = true;
  if (!g_atExitSet) {
    std::atexit(AtExit);
    g_atExitSet = true;
  }
  int32_t cols = 80, rows = 25;
  if (const char* size = std::getenv("GESTOR_SIZE"); size != nullptr && size[0] != 0) {
    if (!ScreenSizeParse(size, &cols, &rows)) {
      std::fprintf(stderr, "gestor: GESTOR_SIZE=%s is not COLSxROWS (at least 10x5); using 80x25\n",
                   size);
    }
  }
  ScreenSizeSet(cols, rows);
  if (const char* keys = std::getenv("GESTOR_KEYS"); keys != nullptr && keys[0] != 0) {
    std::ifstream in(keys, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "gestor: cannot read the key script %s\n", keys);
    }
    for (std::string line; std::getline(in, line);) g.lines.push_back(line);
  }
  if (const char* screen = std::getenv("GESTOR_SCREEN"); screen != nullptr && screen[0] != 0) {
    g.dump_path = screen;
    if (FILE* f = std::fopen(screen, "wb")) {
      std::fclose(f);
    } else {
      std::fprintf(stderr, "gestor: cannot write the screen dump %s\n", screen);
    }
  }
  return true;
}

namespace {

// The wait step: polls for the file, reporting a wait that runs out.
void WaitForFile(const std::string& path, size_t lineNo) {
  constexpr int kPollMs = 20;
  constexpr int kLimitMs = 60000;
  for (int waited = 0; access(path.c_str(), F_OK) != 0; waited += kPollMs) {
    if (waited >= kLimitMs) {
      std::fprintf(stderr, "gestor: key script line %zu: %s did not appear\n", lineNo, path.c_str());
      return;
    }
    usleep(kPollMs * 1000);
  }
}

}  // namespace

void HeadlessWait(int) {
  while (g.next < g.lines.size()) {
    size_t lineNo = g.next + 1;
    ScriptStep step = KeyScriptParse(g.lines[g.next++]);
    switch (step.kind) {
      case ScriptStep::kKey:
        InputPush(step.key);
        return;
      case ScriptStep::kType:
        for (char c : step.text) InputPush(InputCharEvent(static_cast<uint8_t>(c)));
        if (!step.text.empty()) return;
        break;
      case ScriptStep::kDump:
        DumpAppend();
        break;
      case ScriptStep::kWait:
        WaitForFile(step.text, lineNo);
        break;
      case ScriptStep::kError:
        std::fprintf(stderr, "gestor: key script line %zu: %s\n", lineNo, step.text.c_str());
        break;
      case ScriptStep::kSkip:
        break;
    }
  }
  DisplayIdlePress();
}

void HeadlessPoll() {
  while (g.next < g.lines.size()) {
    const ScriptStep step = KeyScriptParse(g.lines[g.next]);
    if (step.kind == ScriptStep::kDump) {
      DumpAppend();
    } else if (step.kind == ScriptStep::kKey && step.key.key == kKeyEscape) {
      InputPush(step.key);
    } else if (step.kind != ScriptStep::kSkip) {
      return;   // the run's keys wait for the message loop
    }
    g.next++;
  }
}

void HeadlessUpdate() { (void)DisplayRender(); }

void HeadlessStop() {
  DumpAppend();
  g = HeadlessState();
}

}  // namespace gestor
