// Fixture for output devices: a clean runtime with the system variables,
// the streams and a device root in a fresh folder that is also the current
// folder (where printer ports and the print file land).
#pragma once

#include <unistd.h>

#include <string>

#include "base/environment.h"
#include "base/streams.h"
#include "expr/variables.h"
#include "output/devices.h"
#include "output/output_steps.h"
#include "platform/files.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "test_support.h"

namespace gestor {

class DevicesTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    dir_ = MakeTempDir("devices");
    ASSERT_FALSE(dir_.empty());
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    home_ = here;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    FilesInit(dir_.c_str());
    ErrPendingClear();
    ASSERT_EQ(EngineUp(kOutputStepTable, kStepStreams, kStepVariables), kOk);
    ASSERT_EQ(EngineUp(kOutputStepTable, kStepDevices, kStepDevices), kOk);
  }
  void TearDown() override {
    EXPECT_EQ(StackMark(), 0) << "entries left on the string stack";
    EXPECT_EQ(EngineDown(kOutputStepTable, kStepDevices, kStepDevices), kOk);
    EXPECT_EQ(EngineDown(kOutputStepTable, kStepStreams, kStepVariables), kOk);
    FilesDone();
    EXPECT_EQ(chdir(home_.c_str()), 0);
    RemoveTempDir(dir_);
    RuntimeTest::TearDown();
  }

  // A printer parameter file whose record n (1..count) has field f =
  // "<n><letter f>" for f = 0..9, width 100 + n and lines 50 + n.
  void WritePrinterFile(int count) {
    std::string bytes(160, 'H');
    for (int n = 1; n <= count; n++) {
      std::string rec(96, '\0');
      for (int f = 0; f < 10; f++) {
        rec[f * 8] = static_cast<char>('0' + n);
        rec[f * 8 + 1] = static_cast<char>('a' + f);
      }
      rec[80] = static_cast<char>(100 + n);
      rec[88] = static_cast<char>(50 + n);
      bytes += rec;
    }
    WriteUnder(dir_, "VKPRNP00.DAT", bytes);
  }

  std::string Read(const std::string& rel) { return ReadUnder(dir_, rel); }

  std::string dir_;
  std::string home_;
};

}  // namespace gestor
