// Fixture over a fresh device root in a temporary folder (also GESTOR_ROOT)
// with a "data" folder in it and the stream table started, plus helpers
// that reach its files by host-relative path.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/base_steps.h"
#include "platform/files.h"
#include "test_support.h"

namespace gestor {

class DeviceTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    root_ = MakeTempDir("data");
    ASSERT_FALSE(root_.empty());
    setenv("GESTOR_ROOT", root_.c_str(), 1);
    std::filesystem::create_directories(root_ + "/data");
    FilesInit(root_.c_str());
    ASSERT_EQ(EngineUp(kBaseStepTable, kStepStreams, kStepStreams), kOk);
  }
  void TearDown() override {
    EXPECT_EQ(EngineDown(kBaseStepTable, kStepStreams, kStepStreams), kOk);
    FilesDone();
    RemoveTempDir(root_);
    unsetenv("GESTOR_ROOT");
    RuntimeTest::TearDown();
  }

  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }
  void WriteHost(const std::string& rel, const std::string& bytes) const {
    WriteUnder(root_, rel, bytes);
  }
  std::string ReadHost(const std::string& rel) const { return ReadUnder(root_, rel); }
  bool HostExists(const std::string& rel) const { return std::filesystem::exists(Host(rel)); }

  std::string root_;
};

}  // namespace gestor
