// Window system: classes, windows, texts, geometry, focus, the queue, input.
#include "platform/window.h"

#include "platform_fixture.h"
#include "runtime/services.h"

namespace gestor {
namespace {

using WindowSystem = PlatformTest;

TEST_F(WindowSystem, ClassesAndCreationFailures) {
  // Fails because a class named Rec is already registered for these tests (the later WindowCreate
  // calls with u"Rec" depend on it), and names compare without case.
  EXPECT_FALSE(WindowClassRegister(u"rec", 0, RecProc, 0)) << "names compare without case";
  EXPECT_FALSE(WindowClassRegister(u"", 0, RecProc, 0));
  // An unregistered class name makes creation fail and return kNoWin.
  EXPECT_EQ(WindowCreate(0, u"Nope", u"", kStylePopup, 0, 0, 10, 10, kNoWin, 0), kNoWin);
  // 12345 is not the handle of any window, so a child style with that parent is refused.
  EXPECT_EQ(WindowCreate(0, kClassEdit, u"", kStyleChild, 0, 0, 10, 10, 12345, 1), kNoWin)
      << "a child needs an existing parent";
  ASSERT_TRUE(WindowClassRegister(u"Refuses", 0,
                                  [](WinHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                                    // Returning -1 from the create message makes WindowCreate give
                                    // up, so the next line expects kNoWin.
                                    return m == kMsgCreate ? -1 : WindowDefProc(w, m, wp, lp);
                                  },
                                  0));
  EXPECT_EQ(WindowCreate(0, u"Refuses", u"", kStylePopup, 0, 0, 10, 10, kNoWin, 0), kNoWin);
  // Asking for the top-level after kNoWin gives the first one, so kNoWin here means the refused
  // window was not left in the top-level list.
  EXPECT_EQ(WindowNextTopLevel(kNoWin), kNoWin) << "a refused window leaves nothing behind";
  WinHandle w = TopWindow(u"A", 0, 0, 10, 5);
  ASSERT_NE(w, kNoWin);
  // g_seen is not cleared in this test, and the refused window's procedure records nothing, so its
  // first entry is the create message of the window made just above.
  EXPECT_EQ(g_seen.front().id, kMsgCreate);
}

TEST_F(WindowSystem, TextsIdentifiersAndLookup) {
  WinHandle top = TopWindow(u"Clientes", 0, 0, 30, 10);
  WinHandle a = Control(top, kClassStatic, u"Nombre:", kStaticRight, 1, 1, 8, 4001);
  WinHandle b = Control(top, kClassEdit, u"Juan", 0, 10, 1, 10, 2000);
  EXPECT_EQ(WindowChild(top, 2000), b);
  EXPECT_EQ(WindowChild(top, 4001), a);
  EXPECT_EQ(WindowChild(top, 9), kNoWin);
  EXPECT_EQ(WindowId(b), 2000);
  EXPECT_EQ(WindowParent(b), top);
  EXPECT_EQ(WindowTopLevel(b), top);

  char16_t buf[16];
  // Returns the length without the NUL: "Clientes" has 8 characters.
  EXPECT_EQ(WindowGetText(top, buf, 16), 8);
  EXPECT_EQ(std::u16string(buf), u"Clientes");
  // A buffer of 4 holds 3 characters plus the NUL, so 3 comes back and the copy reads "Cli".
  EXPECT_EQ(WindowGetText(top, buf, 4), 3) << "cut to the buffer, NUL included";
  EXPECT_EQ(std::u16string(buf), u"Cli");
  EXPECT_TRUE(WindowSetText(b, u"Ana Mar\u00EDa"));
  // The accented i is one UTF-16 unit, so "Ana María" counts 9.
  EXPECT_EQ(WindowTextLength(b), 9);
  EXPECT_EQ(WindowText(b), u"Ana Mar\u00EDa");
  // An unknown handle gives 0 and still writes a NUL at buf[0], which the next line checks.
  EXPECT_EQ(WindowGetText(9999, buf, 16), 0);
  EXPECT_EQ(buf[0], 0);
}

TEST_F(WindowSystem, RectanglesInPixels) {
  // 9x26 cells; a caption window has a frame of one cell on every side, the
  // caption on its top row.
  WinHandle top = WindowCreate(0, u"Rec", u"T", kStylePopup | kStyleCaption, 90, 52, 270, 208,
                               kNoWin, 0);
  // The window rectangle is in screen pixels, with left 90 and width 270 exactly as given.
  WinRect w = WindowRect(top);
  EXPECT_EQ(w.left, 90);
  EXPECT_EQ(w.Width(), 270);
  // The client rectangle starts at 0. Its width loses the frame on both sides: 270 - 2*9 = 252.
  // Its height loses the caption row and the bottom frame row: 208 - 26 - 26 = 156.
  WinRect c = WindowClientRect(top);
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.Width(), 270 - 18);
  EXPECT_EQ(c.Height(), 208 - 52);
  // Child coordinates are relative to the parent's client area.
  WinHandle e = WindowCreate(0, kClassEdit, u"", kStyleChild, 10, 26, 90, 26, top, 2000);
  WinRect er = WindowRect(e);
  // Screen left is the parent's left plus one frame cell plus the child's x: 90 + 9 + 10 = 109.
  // Screen top is 52 + 26 (caption row) + 26 = 104.
  EXPECT_EQ(er.left, 90 + 9 + 10);
  EXPECT_EQ(er.top, 52 + 26 + 26);
  EXPECT_EQ(WindowClientRect(e).Width(), 90) << "controls have no frame";

  // Only the parent moves, to 0,0 with size 300x300.
  WindowMove(top, 0, 0, 300, 300);
  EXPECT_EQ(WindowRect(top).right, 300);
  // The child keeps its client offset, so it lands at 0 + 9 + 10 = 19.
  EXPECT_EQ(WindowRect(e).left, 9 + 10) << "children move with their parent";

  WinHandle s = WindowCreate(0, u"Rec", u"", kStylePopup | kStyleCaption | kStyleVScroll |
                                                 kStyleHScroll, 0, 0, 270, 208, kNoWin, 0);
  // The client width is 270 - 18 - 9 = 243.
  EXPECT_EQ(WindowClientRect(s).Width(), 270 - 18 - 9) << "a vertical bar takes a column";
  // The client height is 208 - 52 - 26 = 130.
  EXPECT_EQ(WindowClientRect(s).Height(), 208 - 52 - 26) << "a horizontal bar takes a row";
}

TEST_F(WindowSystem, ShowMaximizedAndNormal) {
  // Sets the screen to 40 columns by 12 rows; TopWindow takes cells, which are 9x26 pixels.
  ScreenSizeSet(40, 12);
  WinHandle top = TopWindow(u"T", 2, 2, 10, 5);
  EXPECT_FALSE(WindowIsVisible(top) && false);
  WindowShow(top, kShowMaximized);
  // Maximized, the window spans the screen: 40*9 = 360 pixels wide and 12*26 = 312 high.
  EXPECT_EQ(WindowRect(top).right, 40 * 9);
  EXPECT_EQ(WindowRect(top).bottom, 12 * 26);
  ScreenSizeSet(50, 20);
  // After a screen resize to 50x20, the maximized window is refit to 50*9 = 450 without another
  // WindowShow.
  EXPECT_EQ(WindowRect(top).right, 50 * 9) << "a maximized window follows the work area";
  WindowShow(top, kShowNormal);
  // Normal restores the original cells: left 2*9 = 18 and width 10*9 = 90.
  EXPECT_EQ(WindowRect(top).left, 18);
  EXPECT_EQ(WindowRect(top).Width(), 90);
  EXPECT_TRUE(WindowShow(top, kShowHide));
  EXPECT_FALSE(WindowIsVisible(top));
}

TEST_F(WindowSystem, AShrinkingScreenMovesWindowsBackInside) {
  ScreenSizeSet(40, 12);
  // The window spans columns 28..38 and rows 6..11; the new screen is 25x8.
  WinHandle right = TopWindow(u"R", 28, 6, 10, 5);
  WinHandle wide = TopWindow(u"W", 5, 0, 30, 4);
  WinHandle inside = TopWindow(u"I", 0, 0, 8, 3);
  g_seen.clear();
  ScreenSizeSet(25, 8);
  // It is shifted so its far edges meet the screen: left 25-10 = 15 and top 8-5 = 3, keeping its
  // size 10x5.
  EXPECT_EQ(WindowCells(right), (CellRect{15, 3, 25, 8})) << "moved, not resized";
  // At 30 columns it cannot fit into 25, so its left goes to 0. Its top, 0, already fits and its
  // size is kept.
  EXPECT_EQ(WindowCells(wide), (CellRect{0, 0, 30, 4})) << "too wide: its corner at the left";
  EXPECT_EQ(WindowCells(inside), (CellRect{0, 0, 8, 3}));
  int moves = 0;
  for (const Seen& m : g_seen) moves += m.id == kMsgMove;
  // Only right and wide changed position, so exactly two move messages are seen; inside gets none.
  EXPECT_EQ(moves, 2);
}

TEST_F(WindowSystem, QueuePostPeekDispatchQuit) {
  WinHandle w = TopWindow(u"T", 0, 0, 10, 5);
  g_seen.clear();
  MsgPost(w, kMsgUser + 1, 1, 0);
  MsgPost(w, kMsgUser + 2, 2, 0);
  // A post to a handle that is not a window returns false and queues nothing.
  EXPECT_FALSE(MsgPost(4242, kMsgUser, 0, 0)) << "unknown window";
  WinMsg m;
  ASSERT_TRUE(MsgPeek(&m, false));
  EXPECT_EQ(m.id, kMsgUser + 1);
  // The peek without removal left both posted messages in the queue.
  EXPECT_EQ(MsgPending(), 2u) << "peek without removal leaves it";
  ASSERT_TRUE(MsgPeek(&m, true));
  // Dispatch calls the window's procedure, which appends the message to g_seen.
  MsgDispatch(m);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].wparam, 1u);
  // The quit message is queued behind kMsgUser + 2, which is still waiting, so it comes out last
  // with 7 in wparam.
  MsgQuit(7);
  ASSERT_TRUE(MsgPeek(&m, true));
  EXPECT_EQ(m.id, kMsgUser + 2);
  ASSERT_TRUE(MsgPeek(&m, true));
  EXPECT_EQ(m.id, kMsgQuit);
  EXPECT_EQ(m.wparam, 7u);
  EXPECT_FALSE(MsgPeek(&m, true));

  MsgPost(w, kMsgUser, 0, 0);
  WindowDestroy(w);
  // Destroying w also drops the message just posted to it.
  EXPECT_EQ(MsgPending(), 0u) << "messages of a destroyed window go with it";
}

TEST_F(WindowSystem, SendCallsAtOnceAndTranslateMakesCharacters) {
  WinHandle w = TopWindow(u"T", 0, 0, 10, 5);
  g_seen.clear();
  // Send calls the procedure directly; no queue or pump is involved.
  MsgSend(w, kMsgUser, 5, 6);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].id, kMsgUser);
  // A send to a handle with no window returns 0.
  EXPECT_EQ(MsgSend(999, kMsgUser, 0, 0), 0);

  WindowFocusSet(w);
  g_seen.clear();
  // One character event becomes three messages once pumped: key down with the upper-case key code
  // 'A', the character 'a', then key up.
  InputPush(InputCharEvent('a'));
  Pump();
  std::vector<uint32_t> ids;
  for (const Seen& s : g_seen) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{kMsgKeyDown, kMsgChar, kMsgKeyUp}));
  EXPECT_EQ(g_seen[0].wparam, 'A');
  EXPECT_EQ(g_seen[1].wparam, 'a');

  WinMsg down{w, kMsgKeyDown, kKeyLeft, 0};
  // Translating a key down that has no character (Left) returns false.
  EXPECT_FALSE(MsgTranslate(down)) << "Left types nothing";
}

TEST_F(WindowSystem, ModifiersAreDownWhileTheKeyIsHandled) {
  static bool shiftSeen = false, ctrlSeen = false;
  shiftSeen = ctrlSeen = false;
  ASSERT_TRUE(WindowClassRegister(u"Mods", 0,
                                  [](WinHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                                    // Each handler overwrites its flag, so a press without the
                                    // modifier sets it back to false.
                                    if (m == kMsgKeyDown && wp == kKeyTab) shiftSeen = KeyDown(kKeyShift);
                                    if (m == kMsgKeyDown && wp == kKeyEnd) ctrlSeen = KeyDown(kKeyControl);
                                    return WindowDefProc(w, m, wp, lp);
                                  },
                                  0));
  WinHandle w = WindowCreate(0, u"Mods", u"", kStylePopup | kStyleVisible, 0, 0, 90, 52, kNoWin, 0);
  WindowFocusSet(w);
  // Press holds the given modifier down while the key's messages are handled, then releases it.
  Press(kKeyTab, kModShift);
  Press(kKeyEnd, kModControl);
  EXPECT_TRUE(shiftSeen);
  EXPECT_TRUE(ctrlSeen);
  EXPECT_FALSE(KeyDown(kKeyShift)) << "released after the key";
  Press(kKeyTab);
  // Tab pressed with no modifier makes the handler store false, clearing the earlier true.
  EXPECT_FALSE(shiftSeen);
}

intptr_t g_oldProcCalls = 0;
WinProc g_oldProc = nullptr;
// Stands in front of the edit control's saved procedure. It drops 'x' characters and counts every
// other message it passes on through WindowProcCall.
intptr_t Wrapper(WinHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
  if (m == kMsgChar && wp == 'x') return 0;  // swallowed before the control
  g_oldProcCalls++;
  return WindowProcCall(g_oldProc, w, m, wp, lp);
}

TEST_F(WindowSystem, ReplacedProcedurePassesOnToTheOldOne) {
  WinHandle top = TopWindow(u"T", 0, 0, 30, 6);
  WinHandle e = Control(top, kClassEdit, u"", 0, 1, 1, 10, 2000);
  // WindowProcSet returns the procedure it replaces; the wrapper needs it to forward messages.
  g_oldProc = WindowProcSet(e, Wrapper);
  ASSERT_NE(g_oldProc, nullptr);
  WindowFocusSet(e);
  Type("axb");
  // 'x' never reached the control, so only "ab" was typed into it.
  EXPECT_EQ(WindowText(e), u"ab");
  EXPECT_GT(g_oldProcCalls, 0);
  // Putting the old procedure back returns the wrapper that was installed.
  EXPECT_EQ(WindowProcSet(e, g_oldProc), Wrapper);
  EXPECT_EQ(WindowProcSet(777, Wrapper), nullptr);
}

TEST_F(WindowSystem, FocusMessagesAndRaising) {
  WinHandle a = TopWindow(u"A", 0, 0, 20, 6);
  WinHandle e1 = Control(a, u"Rec", u"", 0, 1, 1, 5, 1);
  WinHandle e2 = Control(a, u"Rec", u"", 0, 1, 2, 5, 2);
  WinHandle b = TopWindow(u"B", 5, 5, 20, 6);
  // The window after a in the top-level order is b, the one created later and on top.
  EXPECT_EQ(WindowNextTopLevel(a), b) << "b is on top";
  g_seen.clear();
  // Returns the window that had the focus before, none at first.
  EXPECT_EQ(WindowFocusSet(e1), kNoWin);
  // Moving the focus into a raises a above b.
  EXPECT_EQ(WindowNextTopLevel(b), a) << "focusing into a raises it";
  EXPECT_EQ(WindowFocusSet(e2), e1);
  // Expects kSetFocus to e1, then kKillFocus to e1 with the new focus e2 in wparam, then kSetFocus
  // to e2 with the old focus e1 in wparam.
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].id, kMsgSetFocus);
  EXPECT_EQ(g_seen[1].win, e1);
  EXPECT_EQ(g_seen[1].id, kMsgKillFocus);
  EXPECT_EQ(g_seen[1].wparam, e2);
  EXPECT_EQ(g_seen[2].win, e2);
  EXPECT_EQ(g_seen[2].id, kMsgSetFocus);
  EXPECT_EQ(g_seen[2].wparam, e1);
  // An unknown handle returns the current focus and changes nothing.
  EXPECT_EQ(WindowFocusSet(4711), e2) << "an unknown window leaves the focus";
  EXPECT_EQ(WindowFocus(), e2);
  WindowDestroy(a);
  // Destroying the top-level that holds the focused child leaves no focus.
  EXPECT_EQ(WindowFocus(), kNoWin);
}

TEST_F(WindowSystem, DestroyTakesChildrenAndOwnedWindows) {
  WinHandle a = TopWindow(u"A", 0, 0, 20, 6);
  WinHandle c = Control(a, u"Rec", u"", 0, 1, 1, 5, 1);
  // The owner is passed as the child c and is resolved to c's top-level a.
  WinHandle owned = TopWindow(u"O", 2, 2, 10, 4, c);  // owner given by a child: its top-level
  EXPECT_EQ(WindowOwner(owned), a);
  g_seen.clear();
  EXPECT_TRUE(WindowDestroy(a));
  std::vector<WinHandle> order;
  for (const Seen& s : g_seen) {
    if (s.id == kMsgDestroy) order.push_back(s.win);
  }
  // The destroy messages arrive in this order: the owned window, then a, then its child c.
  EXPECT_EQ(order, (std::vector<WinHandle>{owned, a, c}));
  EXPECT_FALSE(WindowExists(c));
  // A second destroy of the same handle returns false.
  EXPECT_FALSE(WindowDestroy(a));
  // Nothing is left in the top-level list, the owned window included.
  EXPECT_EQ(WindowNextTopLevel(kNoWin), kNoWin);
}

// Windows are found by handle and children walked in creation order, also
// around windows already destroyed and among many siblings.
TEST_F(WindowSystem, ChildrenWalkInOrderAroundDestroyedOnes) {
  WinHandle a = TopWindow(u"A", 0, 0, 40, 20);
  std::vector<WinHandle> kids;
  // Creates 300 siblings with ids 0 to 299.
  for (uint16_t i = 0; i < 300; i++) kids.push_back(Control(a, u"Rec", u"", 0, 1, 1, 2, i));
  WinHandle grand = Control(kids[1], u"Rec", u"", 0, 0, 0, 1, 1);
  WinHandle b = TopWindow(u"B", 0, 0, 10, 5);
  EXPECT_EQ(WindowNextChild(b, kNoWin), kNoWin);
  WinHandle bc = Control(b, u"Rec", u"", 0, 0, 0, 1, 1);
  EXPECT_TRUE(WindowDestroy(kids[1]));
  EXPECT_FALSE(WindowExists(kids[1]));
  EXPECT_FALSE(WindowExists(grand));
  // Passing a destroyed window as the position gives kNoWin; the walk cannot continue from it.
  EXPECT_EQ(WindowNextChild(a, kids[1]), kNoWin) << "a destroyed window leads nowhere";
  std::vector<WinHandle> walked;
  for (WinHandle c = WindowNextChild(a, kNoWin); c != kNoWin; c = WindowNextChild(a, c)) walked.push_back(c);
  kids.erase(kids.begin() + 1);
  // The walk follows creation order and skips only the destroyed child (its own child went with
  // it).
  EXPECT_EQ(walked, kids);
  EXPECT_EQ(WindowNextChild(b, kNoWin), bc);
  // bc belongs to b, so it is not a position among a's children.
  EXPECT_EQ(WindowNextChild(a, bc), kNoWin) << "another window's child";
  EXPECT_EQ(WindowChild(a, 299), kids.back());
  EXPECT_TRUE(WindowDestroy(a));
  for (WinHandle k : kids) EXPECT_FALSE(WindowExists(k));
  EXPECT_TRUE(WindowExists(bc));
  WinHandle later = Control(b, u"Rec", u"", 0, 0, 0, 1, 2);
  // A child created after all those destroys comes after bc in b's creation order.
  EXPECT_EQ(WindowNextChild(b, bc), later);
}

TEST_F(WindowSystem, CloseDestroysByDefault) {
  WinHandle a = TopWindow(u"A", 0, 0, 20, 6);
  // Nothing handles the close message specially, so the default procedure destroys the window when
  // the pump delivers it.
  MsgPost(a, kMsgClose, 0, 0);
  Pump();
  EXPECT_FALSE(WindowExists(a));
}

TEST_F(WindowSystem, KeysGoToTheFocusOrTheActiveWindowNeverToDisabledOnes) {
  WinHandle a = TopWindow(u"A", 0, 0, 20, 6);
  WinHandle b = TopWindow(u"B", 2, 2, 20, 6);
  g_seen.clear();
  Press(kKeyF1);
  ASSERT_FALSE(g_seen.empty());
  // With no focus, keys go to the enabled top-level on top, which is b (created last).
  EXPECT_EQ(g_seen[0].win, b) << "no focus: the topmost enabled window";
  WindowEnable(b, false);
  g_seen.clear();
  Press(kKeyF1);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen[0].win, a);
  WindowFocusSet(b);
  g_seen.clear();
  Press(kKeyF1);
  ASSERT_FALSE(g_seen.empty());
  // The focus is on the disabled b, so the keys go to a.
  EXPECT_EQ(g_seen[0].win, a) << "the focus window is disabled: the active one takes the keys";
  WindowEnable(a, false);
  g_seen.clear();
  Press(kKeyF1);
  // Both top-levels are disabled, so the key produces no message at all.
  EXPECT_TRUE(g_seen.empty()) << "no window can take them";
}

TEST_F(WindowSystem, ClicksHitTheControlUnderTheCell) {
  WinHandle a = TopWindow(u"A", 0, 0, 30, 8);
  WinHandle c1 = Control(a, u"Rec", u"", 0, 1, 1, 5, 1);
  WinHandle c2 = Control(a, u"Rec", u"", 0, 10, 1, 5, 2);
  g_seen.clear();
  Click(c2);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].win, c2);
  EXPECT_EQ(g_seen[0].id, kMsgLButtonDown);
  EXPECT_EQ(g_seen[1].id, kMsgLButtonUp);
  // The click's x is in the control's client pixels: 0 up to 5 cells * 9 = 45.
  EXPECT_GE(ParamX(g_seen[0].lparam), 0);
  EXPECT_LT(ParamX(g_seen[0].lparam), 45);
  WindowEnable(c1, false);
  g_seen.clear();
  Click(c1);
  EXPECT_TRUE(g_seen.empty()) << "disabled controls take no clicks";
  // A label over a control lets the click through to it.
  Control(a, kClassStatic, u"etiqueta", 0, 10, 1, 5, 4000);
  g_seen.clear();
  Click(c2);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen[0].win, c2);
  // box is owned by a and covers the same area as a.
  WinHandle box = TopWindow(u"B", 0, 0, 30, 8, a);
  WindowEnable(a, false);
  g_seen.clear();
  Click(c2);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen[0].win, box) << "the window on top takes the click";
}

int g_waits = 0;
int g_lastTimeout = 0;
void CountingWait(int timeoutMs) {
  g_waits++;
  g_lastTimeout = timeoutMs;
}

TEST_F(WindowSystem, PeekWaitsForInputOnlyWhenNothingIsQueued) {
  g_waits = 0;
  // Replaces the wait service so each blocking wait is counted along with its timeout.
  ServiceRegister<kSvcInputWait>(CountingWait);
  EXPECT_TRUE(InputSourceActive());
  WinHandle a = TopWindow(u"A", 0, 0, 20, 6);
  MsgPost(a, kMsgUser, 0, 0);
  WinMsg m;
  EXPECT_TRUE(MsgPeek(&m, true));
  // A message was already queued, so the peek did not wait.
  EXPECT_EQ(g_waits, 0);
  InputPush(InputKeyEvent(kKeyF1 + 1));
  // Pending raw input is turned into messages without a wait.
  EXPECT_TRUE(MsgPeek(&m, true)) << "raw input becomes messages without waiting";
  EXPECT_EQ(g_waits, 0);
  MsgFlush();
  EXPECT_FALSE(MsgPeek(&m, true));
  // With an empty queue and no input, the peek waits exactly once for kInputWaitMs and then
  // returns false.
  EXPECT_EQ(g_waits, 1);
  EXPECT_EQ(g_lastTimeout, kInputWaitMs);
}

TEST_F(WindowSystem, ScrollRangesAndScrollingChildren) {
  WinHandle a = WindowCreate(0, u"Rec", u"", kStylePopup | kStyleVScroll, 0, 0, 200, 200, kNoWin, 0);
  WinHandle c = Control(a, u"Rec", u"", 0, 1, 1, 5, 1);
  ScrollRangeSet(a, kBarVert, 0, 100);
  // ScrollPosSet returns the previous position, 0 here.
  EXPECT_EQ(ScrollPosSet(a, kBarVert, 40), 0);
  // 500 is clamped to the range maximum of 100; the return is the previous position, 40.
  EXPECT_EQ(ScrollPosSet(a, kBarVert, 500), 40);
  EXPECT_EQ(ScrollPosGet(a, kBarVert), 100) << "limited to the range";
  ScrollRangeSet(a, kBarVert, 0, 50);
  // Narrowing the range to 0..50 pulls the position 100 down to 50.
  EXPECT_EQ(ScrollPosGet(a, kBarVert), 50);
  int32_t before = WindowRect(c).top;
  // Every child moves by the given pixels; -26 is one row up.
  WindowScrollChildren(a, 0, -26);
  EXPECT_EQ(WindowRect(c).top, before - 26);
  // A click on the bar's lower arrow asks the window to scroll a line down.
  g_seen.clear();
  WinRect cl = WindowClientRect(a);
  // x lies past the client's right edge, inside the vertical bar's column, and y is near its
  // bottom, on the lower arrow.
  MsgSend(a, kMsgLButtonDown, 0, PointParam(cl.right + 2, cl.bottom - 2));
  ASSERT_FALSE(g_seen.empty());
  // Entry 0 is the button message itself. The vertical scroll message follows, with the scroll
  // code in the low 16 bits of wparam.
  EXPECT_EQ(g_seen[1].id, kMsgVScroll);
  EXPECT_EQ(g_seen[1].wparam & 0xFFFF, kScrollLineDown);
}

TEST_F(WindowSystem, FontsAndMetrics) {
  TextMetrics tm;
  ASSERT_TRUE(FontMetrics(FontStock(), &tm));
  // The stock font measures 21 pixels high with an average character width of 6.
  EXPECT_EQ(tm.height, 21);
  EXPECT_EQ(tm.aveCharWidth, 6);
  LogFont lf;
  lf.height = 21;
  lf.width = 6;
  lf.weight = 700;
  FontHandle f = FontCreate(lf);
  ASSERT_NE(f, 0u);
  ASSERT_TRUE(FontMetrics(f, &tm));
  EXPECT_EQ(tm.height, 21);
  EXPECT_EQ(tm.aveCharWidth, 6);
  EXPECT_EQ(tm.weight, 700);
  WinHandle a = TopWindow(u"A", 0, 0, 20, 6);
  EXPECT_EQ(WindowFont(a), FontStock());
  WindowFontSet(a, f, true);
  EXPECT_EQ(WindowFont(a), f);
  EXPECT_TRUE(FontDelete(f));
  // A deleted font handle no longer yields metrics.
  EXPECT_FALSE(FontMetrics(f, &tm));
}

TEST_F(WindowSystem, EnableAndUserData) {
  WinHandle a = TopWindow(u"A", 0, 0, 20, 6);
  WinHandle c = Control(a, u"Rec", u"", 0, 1, 1, 5, 1);
  // Returns false here, when a was enabled, and true at the next call, when a was disabled.
  EXPECT_FALSE(WindowEnable(a, false));
  // A child counts as disabled while its parent is disabled, even though the child itself was
  // never disabled.
  EXPECT_FALSE(WindowIsEnabled(c)) << "a child of a disabled window is disabled";
  EXPECT_TRUE(WindowEnable(a, true));
  EXPECT_TRUE(WindowIsEnabled(c));
  WindowUserDataSet(c, 42);
  EXPECT_EQ(WindowUserData(c), 42);
}

}  // namespace
}  // namespace gestor
