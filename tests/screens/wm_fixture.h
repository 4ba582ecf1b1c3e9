// Fixture of the window-manager tests: a clean runtime, variable store,
// window system, window stack and font table per case, with the start-up's
// base metrics (26 x 8 cells) and font (9 x 26 cells), and a message-box
// driver that records the boxes instead of showing them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/variables.h"
#include "platform/render.h"
#include "platform/window.h"
#include "runtime/messages.h"
#include "screens/window_manager.h"
#include "screens/fonts.h"
#include "test_support.h"

namespace gestor {

inline std::vector<std::string> g_boxes;

inline int RecordBox(StrSlice text, StrSlice, uint32_t) {
  g_boxes.push_back(text.str());
  return kIdOk;
}

inline std::string L(const std::u16string& text) { return NarrowText(text); }

class WindowManagerTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_EQ(EngineUp(kStepStreams, kStepVariables), kOk);
    WindowSystemInit();
    WinManagerReset();
    FontsReset();
    FontAdd(26, 9, 1, "System");
    WinBaseMetricsSet(26, 8);
    g_boxes.clear();
    MsgBoxDriverSet(RecordBox);
  }
  void TearDown() override {
    WinManagerReset();
    WindowSystemDone();
    FontsReset();
    MsgBoxDriverSet(nullptr);
    EXPECT_EQ(EngineDown(kStepStreams, kStepVariables), kOk);
    RuntimeTest::TearDown();
  }

  // Takes and dispatches every waiting message; false when a quit came.
  static bool Pump() {
    WinMsg m;
    while (MsgPeek(&m, true)) {
      if (m.id == kMsgQuit) return false;
      MsgTranslate(m);
      MsgDispatch(m);
    }
    return true;
  }
  static bool Press(uint16_t key, uint8_t mods = 0) {
    InputPush(InputKeyEvent(key, mods));
    return Pump();
  }
};

}  // namespace gestor
