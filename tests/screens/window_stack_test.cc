// The window stack: pushes, raises, pops in and out of order, the limit of
// 32 windows and the invariant after every step.
#include <gtest/gtest.h>

#include "screens/window_stack.h"

namespace gestor {
namespace {

constexpr WinHandle kWindows = 100;

class WindowStackTest : public ::testing::Test {
 protected:
  // Visible windows with the handles 1 to 100 (a fresh window system
  // numbers its windows from 1), so that the cases can name them.
  void SetUp() override {
    WindowSystemInit();
    WinStackReset();
    ASSERT_TRUE(WindowClassRegister(u"W", 0, nullptr, 0));
    for (WinHandle h = 1; h <= kWindows; h++) {
      ASSERT_EQ(WindowCreate(0, u"W", u"", kStylePopup | kStyleVisible, 0, 0, 9, 26, kNoWin, 0), h);
    }
  }
  void TearDown() override {
    WinStackReset();
    WindowSystemDone();
  }
};

TEST_F(WindowStackTest, StartsEmptyOnFirstUse) {
  EXPECT_EQ(WinCount(), 0);
  EXPECT_EQ(WinTop(), kNoWin);
  EXPECT_EQ(WinValue(7), kNoValue);
  EXPECT_TRUE(WinStackCheck());
}

TEST_F(WindowStackTest, PushingARegisteredWindowRaisesItWithoutANewSlot) {
  EXPECT_EQ(WinPush(10, kNoValue), 10u);
  EXPECT_EQ(WinPush(11, 1), 11u);
  EXPECT_EQ(WinPush(12, 2), 12u);
  EXPECT_EQ(WinPush(10, 5), 10u);
  EXPECT_EQ(WinCount(), 3);
  EXPECT_EQ(WinTop(), 10u);
  EXPECT_EQ(WinValue(10), 5);
  EXPECT_EQ(WinBelow(10), 12u);
  EXPECT_EQ(WinBelow(12), 11u);
  EXPECT_TRUE(WinStackCheck());
}

TEST_F(WindowStackTest, PopsInReverseOrderUntilEmpty) {
  WinPush(1, kNoValue);
  WinPush(2, kNoValue);
  EXPECT_EQ(WinPop(2), 0);
  EXPECT_EQ(WinTop(), 1u);
  EXPECT_EQ(WinValue(2), kNoValue);
  EXPECT_EQ(WinPop(1), 1);
  EXPECT_EQ(WinTop(), kNoWin);
  EXPECT_TRUE(WinStackCheck());
}

TEST_F(WindowStackTest, AWindowClosedBelowTheTopLeavesTheOthersInOrder) {
  WinPush(1, 0);
  WinPush(2, 1);
  WinPush(3, 2);
  EXPECT_EQ(WinPop(2), 0);
  EXPECT_TRUE(WinStackCheck());
  EXPECT_EQ(WinTop(), 3u);
  EXPECT_EQ(WinBelow(3), 1u);
  EXPECT_EQ(WinValue(3), 2);
  // The freed slot is taken again.
  EXPECT_EQ(WinPush(4, 3), 4u);
  EXPECT_EQ(WinCount(), 3);
  EXPECT_TRUE(WinStackCheck());
}

TEST_F(WindowStackTest, TheThirtyThirdWindowIsNotRegistered) {
  for (WinHandle w = 1; w <= kWinMax; w++) ASSERT_EQ(WinPush(w, kNoValue), w);
  EXPECT_EQ(WinPush(100, kNoValue), kNoWin);
  EXPECT_EQ(WinCount(), kWinMax);
  EXPECT_EQ(WinTop(), static_cast<WinHandle>(kWinMax));
  // A registered one can still be raised.
  EXPECT_EQ(WinPush(1, kNoValue), 1u);
  EXPECT_TRUE(WinStackCheck());
}

TEST_F(WindowStackTest, AHiddenWindowOnTopBreaksTheInvariant) {
  WinPush(1, kNoValue);
  WinPush(2, kNoValue);
  WindowShow(1, kShowHide);
  EXPECT_TRUE(WinStackCheck()) << "hidden below the top: no harm";
  WindowShow(2, kShowHide);
  EXPECT_FALSE(WinStackCheck()) << "hidden on top: it would take the keys unseen";
  WindowShow(2, kShowNormal);
  EXPECT_TRUE(WinStackCheck());
}

}  // namespace
}  // namespace gestor
