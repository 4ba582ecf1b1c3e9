// Fixture for the data subsystem: the device fixture (a fresh device root
// and the streams) with the variable store, the function table and the data
// subsystem, plus helpers that write dictionaries in their fixed-column
// line format.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/device_fixture.h"
#include "data/data.h"
#include "data/data_env.h"
#include "data/data_steps.h"
#include "data/dictionary.h"
#include "expr/variables.h"
#include "platform/files.h"
#include "runtime/errors.h"
#include "test_support.h"

namespace gestor {

// Dictionary lines.
inline std::string FileLineOf(int nn, const std::string& folder, const std::string& name, int kind = 1) {
  char head[16];
  std::snprintf(head, sizeof head, "%02d*", nn);
  char dd[8];
  std::snprintf(dd, sizeof dd, "%02d", kind);
  return head + folder + "*" + dd + name;
}

inline std::string FieldLineOf(int nn, int width, char type, const std::string& name) {
  char line[64];
  std::snprintf(line, sizeof line, "%02d       %03d %c", nn, width, type);
  return line + name;
}

// Parts as {start (1-based), length}.
inline std::string KeyLineOf(int file, const std::vector<std::pair<int, int>>& parts) {
  char line[64];
  std::snprintf(line, sizeof line, "%02d<", 30 + file);
  std::string s = line;
  for (auto [start, len] : parts) {
    std::snprintf(line, sizeof line, "%04d%03d", start, len);
    s += line;
  }
  return s;
}

inline std::string RelLineOf(int file, const std::string& entry) {
  char line[16];
  std::snprintf(line, sizeof line, "%02d:", 60 + file);
  return line + entry;
}

inline std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

class DataTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(EngineUp(kDataStepTable, kStepVariables, kStepData), kOk);
  }
  void TearDown() override {
    EXPECT_EQ(EngineDown(kDataStepTable, kStepVariables, kStepData), kOk);
    DeviceTest::TearDown();
  }

  // Writes TSDICC.DAT (and TSREL.DAT when given) under \data and loads them.
  ErrCode Load(const std::string& dicc, const std::string& rel = "") {
    WriteHost("data/TSDICC.DAT", dicc);
    if (!rel.empty()) WriteHost("data/TSREL.DAT", rel);
    return LoadDictionary("\\data", "TS", "\\My Documents");
  }
};

}  // namespace gestor
