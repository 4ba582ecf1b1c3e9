// Shared test fixtures: every case starts from a clean runtime.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/engine_steps.h"
#include "runtime/runtime.h"
#include "runtime/str_slice.h"
#include "runtime/str_stack.h"

namespace gestor {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EngineUp(kRuntimeStepTable, kStepRuntime, kStepRuntime), kOk);
  }
  void TearDown() override {
    EXPECT_TRUE(StackCheck());
    EXPECT_EQ(EngineDown(kRuntimeStepTable, kStepRuntime, kStepRuntime), kOk);
  }
};

// A fresh folder /tmp/gestor_<tag>_XXXXXX for one test; empty on failure.
inline std::string MakeTempDir(const char* tag) {
  std::string tmpl = std::string("/tmp/gestor_") + tag + "_XXXXXX";
  return mkdtemp(tmpl.data()) != nullptr ? tmpl : std::string();
}

// Removes a test folder, read-only leftovers included.
inline void RemoveTempDir(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (dir.empty() || !fs::exists(dir, ec)) return;
  for (auto& e : fs::recursive_directory_iterator(dir, ec)) {
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(dir, ec);
}

// Writes `bytes` to dir/rel, creating the folders on the way.
inline void WriteUnder(const std::string& dir, const std::string& rel, const std::string& bytes) {
  std::filesystem::path p = std::filesystem::path(dir) / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The bytes of dir/rel, empty when it cannot be read.
inline std::string ReadUnder(const std::string& dir, const std::string& rel) {
  std::ifstream in(std::filesystem::path(dir) / rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes of a slice, or "<err N>" for an error slice, for readable asserts.
inline std::string Show(StrSlice s) {
  if (!s.ok()) return "<err " + std::to_string(StrErr(s)) + ">";
  return s.str();
}

}  // namespace gestor
