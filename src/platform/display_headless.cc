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

// Holds the script's lines, the index of the next step to run, and the dump path; started tells
// AtExit whether a final dump is still owed.
struct HeadlessState {
  bool started = false;
  std::vector<std::string> lines;
  size_t next = 0;
  std::string dump_path;
};

HeadlessState g;
// The exit handler is registered only once, across restarts.
bool g_atExitSet = false;

void DumpAppend() {
  if (g.dump_path.empty()) return;
  std::string text = GridText(DisplayRender());
  // Binary append: each dump is added after the previous ones.
  if (FILE* f = std::fopen(g.dump_path.c_str(), "ab")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  } else {
    std::fprintf(stderr, "gestor: cannot write the screen dump %s\n", g.dump_path.c_str());
  }
}

// A run that leaves without PlatformDone still gets its final dump.
void AtExit() {
  if (g.started) HeadlessStop();
}

}  // namespace

bool HeadlessStart() {
  // The state is reset, so a restart reads the script again from its first line.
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
    // An unreadable script is reported, but the start still succeeds with no lines, so the run
    // goes straight to idle presses.
    if (!in) {
      std::fprintf(stderr, "gestor: cannot read the key script %s\n", keys);
    }
    for (std::string line; std::getline(in, line);) g.lines.push_back(line);
  }
  if (const char* screen = std::getenv("GESTOR_SCREEN"); screen != nullptr && screen[0] != 0) {
    g.dump_path = screen;
    // Opening for writing empties any earlier dump file.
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
  // Checks every 20 ms for up to a minute; when the time runs out it reports the wait and the
  // script goes on.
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
  // Runs steps until one gives input: a key, or a type step with text. Dump, wait, error and skip
  // steps, and an empty type step, go on to the next line.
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
  // Reached only when the script is exhausted.
  DisplayIdlePress();
}

void HeadlessPoll() {
  while (g.next < g.lines.size()) {
    // The step is read without being consumed and is consumed only when handled here, so the first
    // other step stays for HeadlessWait.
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
  // The reset clears started, so AtExit writes no second final dump.
  g = HeadlessState();
}

}  // namespace gestor
