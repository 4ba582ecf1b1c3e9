// Fixture of the window-manager tests: a clean runtime, variable store,
// window system, window stack and font table per case, with the start-up's
// base metrics and font (step Windows), and a message-box driver that
// records the boxes instead of showing them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/variables.h"
#include "platform/render.h"
#include "platform/window.h"
#include "runtime/messages.h"
#include "runtime/services.h"
#include "screens/fonts.h"
#include "screens/screens_steps.h"
#include "screens/window_manager.h"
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
    ASSERT_EQ(EngineUp(kScreensStepTable, kStepStreams, kStepVariables), kOk);
    WindowSystemInit();
    ASSERT_EQ(EngineUp(kScreensStepTable, kStepWindows, kStepWindows), kOk);
    g_boxes.clear();
    ServiceRegister<kSvcMsgBox>(RecordBox);
  }
  void TearDown() override {
    EXPECT_EQ(EngineDown(kScreensStepTable, kStepWindows, kStepWindows), kOk);
    WindowSystemDone();
    ServiceRegister<kSvcMsgBox>(nullptr);
    EXPECT_EQ(EngineDown(kScreensStepTable, kStepStreams, kStepVariables), kOk);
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
