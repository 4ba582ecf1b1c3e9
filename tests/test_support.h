// Shared test fixtures: every case starts from a clean runtime.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime.h"
#include "runtime/str_slice.h"
#include "runtime/str_stack.h"

namespace gestor {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StackSizeSet(512);
    ASSERT_EQ(RuntimeInit(), kOk);
  }
  void TearDown() override {
    EXPECT_TRUE(StackCheck());
    RuntimeDone();
  }
};

// Bytes of a slice, or "<err N>" for an error slice, for readable asserts.
inline std::string Show(StrSlice s) {
  if (!s.ok()) return "<err " + std::to_string(StrErr(s)) + ">";
  return s.str();
}

}  // namespace gestor
