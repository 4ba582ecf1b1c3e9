// The menu grid: layout over the client area, item attributes and the
// buttons made for the items.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/services.h"
#include "screens/menu_grid.h"
#include "wm_fixture.h"

namespace gestor {
namespace {

std::vector<std::pair<uint16_t, uint16_t>> g_attrs;

bool TakeAttr(uint16_t id, uint16_t value) {
  g_attrs.emplace_back(id, value);
  return true;
}

class GridTest : public WindowManagerTest {
 protected:
  void SetUp() override {
    WindowManagerTest::SetUp();
    g_attrs.clear();
  }
  // A menu window as the menus make it: top margin 1, extra rows 1.
  WinHandle MenuWindow() {
    WinOverrideMetricsSet(0, 1, 1, 0);
    return WinCreate(kWinKindMain, 0, "M", 0, kNoValue, kNoValue, nullptr);
  }
};

TEST_F(GridTest, SixItemsInOneColumnShrinkUntilTheyFit) {
  const WinHandle w = MenuWindow();
  // Client 25 x 9 cells (the frame takes a cell on each side): A = 225,
  // B = 234 - 26 - 26 = 182 pixels.
  GridLayout g = GridLayoutOf(w, 6, 12, 255, kGridComputed, kGridComputed, kGridComputed);
  EXPECT_EQ(g.cols, 1);
  EXPECT_EQ(g.rows, 6);
  EXPECT_EQ(g.width, 169);    // at least A - A/4 in one column
  EXPECT_EQ(g.height, 23);    // 52 shrunk by 90 % eight times
  EXPECT_EQ(g.gap_x, 56);
  EXPECT_EQ(g.gap_y, 7);
  EXPECT_EQ(g.x0, 28);
  EXPECT_EQ(g.y0, 3 + 26);    // half a gap below the top margin
}

TEST_F(GridTest, OneRowAndGivenColumns) {
  const WinHandle w = MenuWindow();
  GridLayout row = GridLayoutOf(w, 3, 4, kGridOneRow, kGridComputed, kGridComputed, kGridComputed);
  EXPECT_EQ(row.cols, 3);
  EXPECT_EQ(row.rows, 1);
  EXPECT_EQ(row.gap_x, 6);
  // Two given columns too narrow for 150-pixel buttons share the width.
  GridLayout two = GridLayoutOf(w, 5, 4, 0, 2, 150, kGridComputed);
  EXPECT_EQ(two.cols, 2);
  EXPECT_EQ(two.rows, 3);
  EXPECT_EQ(two.width, (225 - 225 / 16) / 2);
  EXPECT_EQ(two.x0, 3);
}

TEST_F(GridTest, ItemAttributes) {
  GridItem a = GridItemParse("Stock/#3");
  EXPECT_EQ(a.text.str(), "Stock");
  EXPECT_EQ(a.value, 3);
  GridItem b = GridItemParse("Ventas");
  EXPECT_EQ(b.text.str(), "Ventas");
  EXPECT_EQ(b.value, -1);
  EXPECT_EQ(GridItemParse("a/b").value, -1);
}

TEST_F(GridTest, ALeadingValueGoesToEveryItemWithoutItsOwn) {
  ServiceRegister<kSvcAttrSet>(TakeAttr);
  const WinHandle w = MenuWindow();
  EXPECT_EQ(MenuGrid(w, "/#5,Uno,Dos/#3,Tres", 1500, 255), 3);
  EXPECT_EQ(g_attrs, (std::vector<std::pair<uint16_t, uint16_t>>{{1500, 5}, {1501, 3}, {1502, 5}}));
  const WinHandle dos = WindowChild(w, 1501);
  ASSERT_NE(dos, kNoWin);
  EXPECT_EQ(L(WindowText(dos)), "Dos");
  EXPECT_EQ(WindowData(dos)->style & kButtonKindMask, kButtonOwnerDraw);
  ServiceRegister<kSvcAttrSet>(nullptr);
}

TEST_F(GridTest, PlainItemsArePlainButtonsAndArrowsWalkThem) {
  const WinHandle w = MenuWindow();
  EXPECT_EQ(MenuGrid(w, "Uno,'Dos',Tres", 1500, 255), 3);
  EXPECT_TRUE(g_attrs.empty());
  EXPECT_EQ(L(WindowText(WindowChild(w, 1501))), "Dos");
  EXPECT_EQ(WindowData(WindowChild(w, 1501))->style & kButtonKindMask, kButtonPush);
  WindowFocusSet(WindowChild(w, 1500));
  Press(kKeyDown);
  Press(kKeyTab);
  EXPECT_EQ(WindowId(WindowFocus()), 1502);
  Press(kKeyRight);   // wraps round
  EXPECT_EQ(WindowId(WindowFocus()), 1500);
  Press(kKeyTab, kModShift);
  EXPECT_EQ(WindowId(WindowFocus()), 1502);
}

}  // namespace
}  // namespace gestor
