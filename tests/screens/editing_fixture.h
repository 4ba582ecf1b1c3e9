// Fixture for screens in real windows: the screens fixture plus the window
// system, the window manager with the start-up font and base metrics of
// 40 x 12 cells, screens, field editing and Accept dialogs connected to the
// windows (steps Windows and Editing), and a message-box
// driver that records each box's text and answers `box_answer_` (0: what
// the default driver answers). Tear-down closes every window, screen
// instance and line table left open.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"
#include "runtime/messages.h"
#include "runtime/services.h"
#include "screens/field_edit.h"
#include "screens/line_table.h"
#include "screens/screen_def.h"
#include "screens/screens_steps.h"
#include "screens/window_manager.h"
#include "screens_fixture.h"

namespace gestor {

class EditingTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    WindowSystemInit();
    ASSERT_EQ(EngineUp(kScreensStepTable, kStepWindows, kStepEditing), kOk);
    WinBaseMetricsSet(40, 12);
    boxes_.clear();
    box_answer_ = 0;
    ServiceRegister<kSvcMsgBox>(RecordBox);
  }
  void TearDown() override {
    while (WinTop() != kNoWin) WinClose(WinTop());
    while (ScreenInstCurrent() != nullptr) EXPECT_EQ(ScreenClose(0xFFFF), kOk);
    LineTablesReset();
    ServiceRegister<kSvcMsgBox>(nullptr);
    EXPECT_EQ(EngineDown(kScreensStepTable, kStepWindows, kStepEditing), kOk);
    WindowSystemDone();
    ScreensTest::TearDown();
  }

  static int RecordBox(StrSlice text, StrSlice caption, uint32_t style) {
    boxes_.push_back(text.str());
    return box_answer_ != 0 ? box_answer_ : MsgBoxDefaultDriver(text, caption, style);
  }

  static inline std::vector<std::string> boxes_;
  static inline int box_answer_ = 0;
};

}  // namespace gestor
