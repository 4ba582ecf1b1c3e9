// Window creation and geometry, showing, the run loop, the window
// procedures and the dispatch of actions to installed handlers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "screens/key_map.h"
#include "wm_fixture.h"

namespace gestor {
namespace {

std::vector<uint16_t> g_actions;
ErrCode g_answer = 0;          // answer to every action but closing ones
ErrCode g_close_answer = 4;    // answer to 17 and 28

// Records every action, then answers by its action part: the two closing actions get
// g_close_answer, the two focus actions always get 0, and all others get g_answer.
ErrCode Recorder(uint16_t action, intptr_t) {
  g_actions.push_back(action);
  const uint8_t a = ActionOf(action);
  if (a == kWinActCloseMain || a == kWinActClosing) return g_close_answer;
  if (a == kWinActWinFocused || a == kWinActFirstFocus) return 0;
  return g_answer;
}

class WinTest : public WindowManagerTest {
 protected:
  // The answers are reset, so values set by one test never reach the next.
  void SetUp() override {
    WindowManagerTest::SetUp();
    g_actions.clear();
    g_answer = 0;
    g_close_answer = 4;
  }
  // The recorder is installed only after creation succeeds, on the window then on top. Actions
  // sent during creation are therefore not recorded.
  WinHandle Open(uint8_t kind, uint16_t cols = kNoValue, uint16_t rows = kNoValue) {
    WinHandle w = WinCreate(kind, 0, "T", 0, cols, rows, nullptr);
    if (w != kNoWin) {
      EXPECT_EQ(ScreenActionSet(Recorder, nullptr, 0), kOk);
    }
    return w;
  }
  bool Saw(uint16_t action) const {
    for (uint16_t a : g_actions) {
      if (a == action) return true;
    }
    return false;
  }
};

// Cells are 9 by 26 pixels with a one-pixel start: ColumnX(3) = 2 * 9 + 1, and RowY(2) = 26 + 1.
// After the override, the left margin moves ColumnX(1) to 19, and a row of 39 pixels gives RowY(1)
// = 40 and RowsHeight(2) = 78.
TEST_F(WinTest, CellGeometryFollowsTheMetrics) {
  EXPECT_EQ(ColumnX(1), 1);
  EXPECT_EQ(ColumnX(3), 19);
  EXPECT_EQ(RowY(2), 27);
  WinOverrideMetricsSet(2, 1, 1, 50);
  EXPECT_EQ(ColumnX(1), 19);
  EXPECT_EQ(RowY(1), 40);   // one row of 26 pixels at 150 %
  EXPECT_EQ(RowsHeight(2), 78);
  EXPECT_EQ(CellsWidth(3), 27);
  // Content of 26 x 8 cells: 28 columns with the margin and one cell, and
  // 10 rows at 150 % plus one plain cell.
  WinRect c = ContentSize(26, 8);
  EXPECT_EQ(c.Width(), 9 * 29);
  EXPECT_EQ(c.Height(), 26 * 10 * 150 / 100 + 26);
  // The defaults clear the left margin and restore 26 columns; the size override then replaces
  // columns and rows.
  WinMetricsDefaults();
  EXPECT_EQ(WinMetricsCurrent().left, 0);
  EXPECT_EQ(WinMetricsCurrent().cols, 26);
  WinOverrideSizeSet(40, 10);
  EXPECT_EQ(WinMetricsCurrent().cols, 40);
  EXPECT_EQ(WinMetricsCurrent().rows, 10);
}

TEST_F(WinTest, AWindowIsCentredFirstThenStackedModally) {
  const WinHandle a = Open(kWinKindScreen);
  ASSERT_NE(a, kNoWin);
  // 26 x 8 cells and a cell more each way.
  WinRect r = WindowRect(a);
  EXPECT_EQ(r.Width(), 27 * 9);
  EXPECT_EQ(r.Height(), 9 * 26);
  const WinRect area = AvailableArea();
  EXPECT_EQ(r.left, (area.Width() - r.Width()) / 2);
  EXPECT_EQ(r.top, (area.Height() - r.Height()) / 2);
  EXPECT_EQ(WinTop(), a);
  EXPECT_EQ(WinValue(a), kNoValue);

  // A second window is offset 100 by 60 from its owner, which stays disabled until it closes.
  // Closing it re-enables the owner and gives it the focus.
  const WinHandle b = Open(kWinKindDialog);
  ASSERT_NE(b, kNoWin);
  EXPECT_EQ(WindowRect(b).left, r.left + 100);
  EXPECT_EQ(WindowRect(b).top, r.top + 60);
  EXPECT_EQ(WindowOwner(b), a);
  EXPECT_FALSE(WindowIsEnabled(a));
  EXPECT_EQ(WinTop(), b);

  WinClose(b);
  EXPECT_EQ(WinTop(), a);
  EXPECT_TRUE(WindowIsEnabled(a));
  EXPECT_EQ(WindowFocus(), a);
  EXPECT_TRUE(WinStackCheck());
}

TEST_F(WinTest, AWindowWithinACellOfTheScreenFillsIt) {
  const WinRect area = AvailableArea();   // 80 x 25 cells of 9 x 26
  // 79 x 24 cells and one more each way give exactly the screen; 78 x 23
  // is within a cell of it.
  const WinHandle w = Open(kWinKindScreen, 78, 23);
  ASSERT_NE(w, kNoWin);
  EXPECT_EQ(WindowRect(w).Width(), area.Width());
  EXPECT_EQ(WindowRect(w).Height(), area.Height());
  EXPECT_EQ(WindowRect(w).left, 0);
  EXPECT_EQ(WindowRect(w).top, 0);
}

TEST_F(WinTest, ATallWindowIsCutToTheScreenWithAScrollBar) {
  const WinRect area = AvailableArea();
  const WinHandle w = Open(kWinKindScreen, 20, 40);
  ASSERT_NE(w, kNoWin);
  EXPECT_EQ(WindowRect(w).Height(), area.Height());
  // The width grows by 24 pixels beyond the 21 cells. Only the vertical scroll style is set.
  EXPECT_EQ(WindowRect(w).Width(), 21 * 9 + 24);
  EXPECT_EQ(WindowRect(w).top, 0);
  EXPECT_NE(WindowData(w)->style & kStyleVScroll, 0u);
  EXPECT_EQ(WindowData(w)->style & kStyleHScroll, 0u);
}

TEST_F(WinTest, AWindowBesideTheFocusedControlTakesAtMostWMaxRowRows) {
  const WinHandle a = Open(kWinKindScreen);
  const WinHandle e = WindowCreate(0, kClassEdit, u"", kStyleChild | kStyleVisible, 18, 27, 90, 26, a, 2001);
  WindowFocusSet(e);
  SysVarSet(kSysWMaxRow, 3);
  // The window opens right of the focused edit (18 + 90) at its top (27). WMaxRow of 3 cuts the 12
  // rows to 3, plus one cell: 4 * 26.
  const WinHandle b = WinCreate(kWinKindScreen, kWinBesideFocus, "L", 0, 10, 12, nullptr);
  ASSERT_NE(b, kNoWin);
  int32_t ox = 0, oy = 0;
  WindowClientOrigin(a, &ox, &oy);
  EXPECT_EQ(WindowRect(b).left, ox + 18 + 90);
  EXPECT_EQ(WindowRect(b).top, oy + 27);
  EXPECT_EQ(WindowRect(b).Height(), 4 * 26);   // three rows and a cell
}

// Kind 12 is refused without counting a window. Kind 11 is created with a maximized show state.
TEST_F(WinTest, KindsBeyondElevenAreRefused) {
  EXPECT_EQ(WinCreate(12, 0, "T", 0, kNoValue, kNoValue, nullptr), kNoWin);
  EXPECT_EQ(WinCount(), 0);
  EXPECT_NE(WinCreate(11, 0, "T", 0, kNoValue, kNoValue, nullptr), kNoWin);
  EXPECT_EQ(WinSlotOf(WinTop())->show, kShowStateMaximized);
}

TEST_F(WinTest, RunLoopWithAWindowReturnsWhenItClosesThoughOthersRemain) {
  const WinHandle a = Open(kWinKindScreen);
  const WinHandle b = Open(kWinKindScreen);
  // The screen window's close asks its handler; 8 closes the top window.
  g_close_answer = 8;
  MsgPost(b, kMsgClose, 0, 0);
  EXPECT_EQ(RunLoop(b), kOk);
  EXPECT_TRUE(Saw(kWinActClosing));
  EXPECT_FALSE(WindowExists(b));
  EXPECT_EQ(WinTop(), a);
  EXPECT_EQ(WinCount(), 1);
}

TEST_F(WinTest, ClosingTheLastWindowPostsQuitAndEndsTheRun) {
  const WinHandle m = Open(kWinKindMain);
  // Closing the only window posts the quit that ends the run.
  MsgPost(m, kMsgClose, 0, 0);
  EXPECT_EQ(RunLoop(), kOk);
  EXPECT_TRUE(Saw(kWinActCloseMain));
  EXPECT_EQ(WinCount(), 0);
  EXPECT_EQ(WinTop(), kNoWin);
}

TEST_F(WinTest, TheMainWindowStaysWhenItsHandlerAnswersZeroToClose) {
  const WinHandle m = Open(kWinKindMain);
  g_close_answer = 0;
  MsgSend(m, kMsgClose, 0, 0);
  EXPECT_TRUE(WindowExists(m));
  EXPECT_EQ(WinTop(), m);
}

TEST_F(WinTest, EscapeClosesTheWindowThatHasTheFocus) {
  const WinHandle m = Open(kWinKindMain);
  // Applying the show state focuses the window and raises the first-focus action. Escape then
  // closes it, and Press returns false on the quit message.
  WinShow(kNoValue);
  EXPECT_EQ(WindowFocus(), m);
  EXPECT_TRUE(Saw(kWinActFirstFocus));
  EXPECT_FALSE(Press(kKeyEscape));   // the quit message of the last window
  EXPECT_FALSE(WindowExists(m));
}

TEST_F(WinTest, CommandsBecomeActionsAndSetLastKey) {
  const WinHandle m = Open(kWinKindMain);
  SysVarSet(kSysLastKey, 0);
  // Identifier 1503 gives menu item 3 and sets the last key to 4. In screen windows 3100, 3008 and
  // user action 0x105 become the toolbar and user-message actions checked below.
  MsgSend(m, kMsgCommand, CommandParam(1503, kNotifyClicked), 0);
  EXPECT_TRUE(Saw(ActionCode(kWinActMenuItem, 3)));
  EXPECT_EQ(SysVarGet(kSysLastKey), 4);

  const WinHandle s = Open(kWinKindScreen);
  MsgSend(s, kMsgCommand, CommandParam(3100, kNotifyClicked), 0);
  MsgSend(s, kMsgCommand, CommandParam(3008, kNotifyClicked), 0);
  MsgSend(s, kMsgCommand, CommandParam(999, kNotifyClicked), 0);
  MsgSend(s, kMsgUserAction, 0x105, 0);
  EXPECT_TRUE(Saw(ActionCode(kWinActToolbar, kParamOk)));
  EXPECT_TRUE(Saw(ActionCode(kWinActToolbar, 8)));
  EXPECT_TRUE(Saw(ActionCode(kWinActUserMsg, 5)));
  // Identifier 999 is no command.
  for (uint16_t a : g_actions) EXPECT_NE(a, 0);
}

TEST_F(WinTest, ResultsWithBitEightCloseTheTopAndErrorsAreShown) {
  const WinHandle a = Open(kWinKindScreen);
  const WinHandle b = Open(kWinKindScreen);
  // Bit 8 closes the top window, and DispatchAction then returns 0 without showing a box.
  g_answer = 8 | 4;
  EXPECT_EQ(DispatchAction(b, kWinActHelp), 0);
  EXPECT_FALSE(WindowExists(b));
  EXPECT_EQ(WinTop(), a);
  EXPECT_TRUE(g_boxes.empty());

  g_answer = kErrFileNotFound;   // not below 128: no close, but shown
  EXPECT_EQ(DispatchAction(a, kWinActHelp), kErrFileNotFound);
  EXPECT_TRUE(WindowExists(a));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("Fichero no encontrado"), std::string::npos) << g_boxes[0];
}

TEST_F(WinTest, DefaultWindowActions) {
  // With only the default action handling, help answers kErrData and close-top closes w.
  // Installing a handler afterwards fails because no window is left.
  const WinHandle w = WinCreate(kWinKindScreen, 0, "T", 0, kNoValue, kNoValue, nullptr);
  EXPECT_EQ(ScreenActionWinDefault(kWinActHelp), kErrData);
  EXPECT_EQ(ScreenActionWinDefault(kWinActCloseTop), kOk);
  EXPECT_FALSE(WindowExists(w));
  EXPECT_EQ(ScreenActionSet(Recorder, nullptr, 0), kErrScreenStruct);   // no window
}

TEST_F(WinTest, LabelsReplaceAnOlderOneWithTheSameIdentifier) {
  const WinHandle w = Open(kWinKindScreen);
  const WinHandle first = LabelCreate(w, 2, 3, "Nombre:");
  ASSERT_NE(first, kNoWin);
  // The identifier is 4000 + row * 26 + column: 4000 + 52 + 3 = 4055. A second label at the same
  // cell takes that identifier and destroys the first.
  EXPECT_EQ(WindowId(first), 4000 + 2 * 26 + 3);
  const WinHandle second = LabelCreate(w, 2, 3, "Codigo:");
  EXPECT_FALSE(WindowExists(first));
  EXPECT_EQ(WindowChild(w, WindowId(second)), second);
  // Texts are set by identifier; an identifier with no control returns false.
  EXPECT_TRUE(ControlText(WindowId(second), "Cliente:"));
  EXPECT_EQ(L(WindowText(second)), "Cliente:");
  EXPECT_FALSE(ControlText(1, "x"));
}

TEST_F(WinTest, ScrollingMovesTheChildrenWithinTheRange) {
  const WinHandle w = Open(kWinKindScreen, 20, 40);
  const WinHandle label = LabelCreate(w, 1, 1, "A");
  const int32_t top = WindowRect(label).top;
  // A page moves 26 pixels, and the children move with it. A line moves 2, so 26 becomes 24. The
  // position never goes below 0.
  MsgSend(w, kMsgVScroll, kScrollPageDown, 0);
  EXPECT_EQ(ScrollPosGet(w, kBarVert), 26);
  EXPECT_EQ(WindowRect(label).top, top - 26);
  MsgSend(w, kMsgVScroll, kScrollLineUp, 0);
  EXPECT_EQ(ScrollPosGet(w, kBarVert), 24);
  MsgSend(w, kMsgVScroll, kScrollTop, 0);
  EXPECT_EQ(ScrollPosGet(w, kBarVert), 0);
  EXPECT_EQ(WindowRect(label).top, top);
  MsgSend(w, kMsgVScroll, kScrollLineUp, 0);
  EXPECT_EQ(ScrollPosGet(w, kBarVert), 0);
}

}  // namespace
}  // namespace gestor

namespace gestor {
namespace {

// Paints two lines split by '\r' in the middle of the window and leaves every other message to
// ScreenWindowProc.
intptr_t CentredProc(WinHandle win, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  if (msg == kMsgPaint) {
    PaintCentred(win, "Uno\rDos");
    return 0;
  }
  return ScreenWindowProc(win, msg, wparam, lparam);
}

class ShowTest : public WindowManagerTest {};

TEST_F(ShowTest, ShowTypesStoreOrApplyTheState) {
  // Visible from the start: the top of the stack is never a window nobody sees.
  const WinHandle w = WinCreate(kWinKindScreen, 0, "T", 0, kNoValue, kNoValue, nullptr);
  EXPECT_TRUE(WindowIsVisible(w));
  EXPECT_NE(WindowFocus(), w);
  // A show state given while a window is up is only stored. kNoValue applies it and gives the
  // focus. State 1 stores normal, and state 2 shows the window normally.
  WinShow(kShowStateMaximized);
  EXPECT_EQ(WinSlotOf(w)->show, kShowStateMaximized);
  EXPECT_FALSE(WindowData(w)->style & kStyleMaximized) << "only stored";
  WinShow(kNoValue);
  EXPECT_TRUE(WindowData(w)->style & kStyleMaximized);
  EXPECT_EQ(WindowFocus(), w);
  WinShow(1);
  EXPECT_EQ(WinSlotOf(w)->show, kShowStateNormal);
  WinShow(2);
  EXPECT_FALSE(WindowData(w)->style & kStyleMaximized) << "shown normally";
}

TEST_F(ShowTest, PaintCentredDrawsTheLinesInTheMiddle) {
  ScreenSizeSet(80, 25);
  const WinHandle w = WinCreate(kWinKindScreen, 0, "T", 0, 20, 5, CentredProc);
  WinShow(kNoValue);
  Grid grid;
  RenderScreen(&grid);
  const std::string text = GridText(grid);
  const size_t uno = text.find("Uno");
  const size_t dos = text.find("Dos");
  ASSERT_NE(uno, std::string::npos) << text;
  ASSERT_NE(dos, std::string::npos) << text;
  // One line below the other, in the same column, centred in the window.
  const size_t line = text.find('\n', uno) + 1;
  EXPECT_EQ(dos - line, uno - text.rfind('\n', uno) - 1);
  const WinRect r = WindowRect(w);
  const int32_t col = static_cast<int32_t>(uno - text.rfind('\n', uno) - 1);
  const int32_t mid = (r.left + r.right) / 2 / 9;
  EXPECT_LE(std::abs(col + 1 - mid), 1) << text;
}

}  // namespace
}  // namespace gestor
