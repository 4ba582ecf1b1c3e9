// Fixture of the help and utilities tests: a clean engine up to the data
// layer and a window system over a fresh device root, the application
// "KM0001" with its data folder "\app" and help folder "\app\Help", and a
// message-box driver that records each box's caption and text.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/environment.h"
#include "platform/files.h"
#include "platform/window.h"
#include "runtime/env_slots.h"
#include "runtime/errors.h"
#include "runtime/messages.h"
#include "runtime/services.h"
#include "shell/engine.h"
#include "test_support.h"

namespace gestor {

struct ShownBox {
  std::string caption;
  std::string text;
};

inline std::vector<ShownBox> g_shown;

inline int RecordShownBox(StrSlice text, StrSlice caption, uint32_t) {
  g_shown.push_back(ShownBox{caption.str(), text.str()});
  return kIdOk;
}

class ShellTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    root_ = MakeTempDir("shell");
    ASSERT_FALSE(root_.empty());
    FilesInit(root_.c_str());
    ASSERT_EQ(EngineUp(kEngineStepTable, kStepStreams, kStepData), kOk);
    WindowSystemInit();
    g_shown.clear();
    ServiceRegister<kSvcMsgBox>(RecordShownBox);
    ASSERT_EQ(EnvSet(kEnvApName, "KM0001"), kOk);
    ASSERT_EQ(EnvSet(kEnvApDesc, "Gestion Korma"), kOk);
    ASSERT_EQ(EnvSet(kEnvDataFolders, "\\app"), kOk);
    ASSERT_EQ(EnvSet(kEnvHelpFolder, "\\app\\Help"), kOk);
  }
  void TearDown() override {
    ServiceRegister<kSvcMsgBox>(nullptr);
    WindowSystemDone();
    EXPECT_EQ(EngineDown(kEngineStepTable, kStepStreams, kStepData), kOk);
    FilesDone();
    RemoveTempDir(root_);
    RuntimeTest::TearDown();
  }


 public:
  // Files under the device root, by host-relative path ("app/x.html").
  void Write(const std::string& rel, const std::string& bytes) const { WriteUnder(root_, rel, bytes); }
  std::string Read(const std::string& rel) const { return ReadUnder(root_, rel); }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(root_ + "/" + rel); }

  std::string root_;
};

}  // namespace gestor
