/*
 * Exercises the hook table, whose entries each hold one callable signature in a variant and read
 * as std::monostate when empty. HookSet returns the index it stored to, or kHookBad when it
 * refuses.
 */
#include "runtime/hooks.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace gestor {
namespace {

using HooksTest = RuntimeTest;

// Returns 7 so that a call made through a hook can be recognised.
ErrCode ServiceA(StrSlice, StrSlice, uint16_t) { return 7; }

TEST_F(HooksTest, SetAndGet) {
  EXPECT_EQ(HookFind<kHookProcRun>(), nullptr);
  EXPECT_EQ(HookSet(24, ProcRunner{ServiceA}), 24);
  EXPECT_TRUE(std::holds_alternative<ProcRunner>(HookGet(24)));
  // Index 24 is accepted, but 25 is refused and left empty.
  EXPECT_EQ(HookSet(25, ProcRunner{ServiceA}), kHookBad);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(HookGet(25)));
  HookRegister<kHookScreenField>([](StrSlice name, uint16_t) { return name; });
  EXPECT_EQ(Show(HookFind<kHookScreenField>()(StrSlice("_X"), 1)), "_X");
}

TEST_F(HooksTest, AnEntryReadWithAnotherSignatureIsEmpty) {
  HookSet(kHookHelp, ProcRunner{ServiceA});
  // HookFind reads an entry only under its own signature, so the ProcRunner stored here gives
  // null. HookProcess accepts a ProcRunner for kHookProcessFirst but not for kHookRelation.
  EXPECT_EQ(HookFind<kHookHelp>(), nullptr);
  HookSet(kHookProcessFirst, ProcRunner{ServiceA});
  EXPECT_EQ(HookProcess(kHookProcessFirst)(StrSlice(), StrSlice(), 0), 7);
  HookSet(kHookRelation, ProcRunner{ServiceA});
  EXPECT_EQ(HookProcess(kHookRelation), nullptr);   // not a process entry
}

TEST_F(HooksTest, RuntimeDoneEmptiesTheTable) {
  HookRegister<kHookProcRun>(ServiceA);
  // RuntimeDone drops the registered hooks, so the table is empty after RuntimeInit.
  RuntimeDone();
  ASSERT_EQ(RuntimeInit(), kOk);
  EXPECT_EQ(HookFind<kHookProcRun>(), nullptr);
}

}  // namespace
}  // namespace gestor
