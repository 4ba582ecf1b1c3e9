#include "runtime/hooks.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace gestor {
namespace {

using HooksTest = RuntimeTest;

void ServiceA() {}

TEST_F(HooksTest, SetAndGet) {
  EXPECT_EQ(HookGet(kHookProcRun), nullptr);
  EXPECT_EQ(HookSet(24, ServiceA), 24);
  EXPECT_EQ(HookGet(24), &ServiceA);
  EXPECT_EQ(HookSet(25, ServiceA), kHookBad);
  EXPECT_EQ(HookGet(25), nullptr);
  using Resolver = int (*)(int);
  Resolver r = [](int x) { return x + 1; };
  HookSetAs(kHookScreenField, r);
  EXPECT_EQ(HookGetAs<Resolver>(kHookScreenField)(41), 42);
}

TEST_F(HooksTest, RuntimeDoneEmptiesTheTable) {
  HookSet(kHookProcRun, ServiceA);
  RuntimeDone();
  ASSERT_EQ(RuntimeInit(), kOk);
  EXPECT_EQ(HookGet(kHookProcRun), nullptr);
}

}  // namespace
}  // namespace gestor
