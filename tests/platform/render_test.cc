// Renderer: window stacks drawn into character cells, compared as text.
#include "platform/render.h"

#include "platform_fixture.h"

namespace gestor {
namespace {

class Render : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ScreenSizeSet(40, 10);
  }
};

TEST_F(Render, FormWithLabelsFieldsButtonsAndFocus) {
  WinHandle w = TopWindow(u"Clientes", 2, 1, 28, 7);
  Control(w, kClassStatic, u"Nombre:", kStaticRight, 0, 0, 8, 4001);
  Control(w, kClassEdit, u"Juan", 0, 9, 0, 10, 2000);
  Control(w, kClassStatic, u"Clave:", kStaticRight, 0, 1, 8, 4002);
  Control(w, kClassEdit, u"abc", kEditPassword, 9, 1, 10, 2001);
  Control(w, kClassEdit, u"12,50", kEditRight | kEditReadOnly, 20, 1, 7, 2002);
  WinHandle box = Control(w, kClassButton, u"Activo", kButtonAutoCheckBox, 0, 2, 12, 2003);
  MsgSend(box, kButtonSetCheck, 1, 0);
  WinHandle ok = Control(w, kClassButton, u"Ok", 0, 0, 4, 8, 3100);
  WinHandle no = Control(w, kClassButton, u"Salir", 0, 10, 4, 8, 3101);
  WindowEnable(no, false);
  WindowFocusSet(ok);
  EXPECT_EQ(Screen(),
            "\n"
            " += Clientes =================+\n"
            " | Nombre: Juan______         |\n"
            " |  Clave: ***_______   12,50 |\n"
            " |[X] Activo                  |\n"
            " |                            |\n"
            " |>  Ok  <  (Salir )          |\n"
            " |                            |\n"
            " +----------------------------+\n"
            "\n"
            "----\n");
}

TEST_F(Render, FocusedEditShowsTheCaretAndFocusedCheckBoxIsMarked) {
  WinHandle w = TopWindow(u"T", 1, 0, 18, 4);
  WinHandle e = Control(w, kClassEdit, u"", 0, 0, 0, 6, 2000);
  WinHandle c = Control(w, kClassButton, u"Si", kButtonAutoCheckBox, 0, 1, 8, 2001);
  WindowFocusSet(e);
  Type("ab");
  Grid g;
  RenderScreen(&g);
  EXPECT_EQ(g.cursorRow, 1);
  EXPECT_EQ(g.cursorCol, 1 + 2);
  EXPECT_TRUE(g.Attr(1, 1) & kAttrUnderline);
  WindowFocusSet(c);
  RenderScreen(&g);
  EXPECT_EQ(g.cursorCol, -1) << "no caret without a focused edit";
  std::string s = GridText(g);
  EXPECT_NE(s.find("|ab____"), std::string::npos) << s;
  EXPECT_NE(s.find("|> < Si"), std::string::npos) << s;
  EXPECT_TRUE(g.Attr(1, 2) & kAttrReverse);
}

TEST_F(Render, ScrolledEditAndClippedChildren) {
  WinHandle w = TopWindow(u"T", 1, 0, 10, 3);  // client 10 x 2 cells
  WinHandle e = Control(w, kClassEdit, u"", 0, 0, 0, 5, 2000);
  Control(w, kClassStatic, u"0123456789ABCDEF", 0, 4, 1, 16, 4000);
  WindowFocusSet(e);
  Type("abcdefgh");
  EXPECT_EQ(Screen(),
            "+= T ======+\n"
            "|efgh_     |\n"
            "|    012345|\n"
            "+----------+\n"
            "\n\n\n\n\n\n"
            "----\n");
  // Children scrolled up out of the client area are not drawn over the frame.
  WindowScrollChildren(w, 0, -CellHeight());
  EXPECT_EQ(Screen().substr(0, 39),
            "+= T ======+\n"
            "|    012345|\n"
            "|          |\n");
}

TEST_F(Render, StackBottomToTopAndTheActiveFrame) {
  WinHandle a = TopWindow(u"Menu", 1, 0, 18, 5);
  Control(a, kClassStatic, u"abajo abajo abajo", 0, 0, 1, 18, 4000);
  WinHandle b = TopWindow(u"Caja", 7, 2, 10, 2, a);
  (void)b;
  EXPECT_EQ(Screen().substr(0, 21 * 5),
            "+- Menu -----------+\n"
            "|                  |\n"
            "|abajo+= Caja ===+ |\n"
            "|     |          | |\n"
            "|     +----------+ |\n");
}

TEST_F(Render, MaximizedWindowCaptionTextAndScrollBar) {
  WinHandle w = WindowCreate(0, u"Rec", u"Gesti\u00F3n Korma",
                             kStylePopup | kStyleCaption | kStyleVScroll, 0, 0, 90, 90, kNoWin, 0);
  ScrollRangeSet(w, kBarVert, 0, 10);
  ScrollPosSet(w, kBarVert, 10);
  WindowShow(w, kShowMaximized);
  std::string s = Screen();
  EXPECT_EQ(s.substr(0, s.find('\n')), "= Gesti\xC3\xB3n Korma ========================")
      << "Latin-1 becomes UTF-8 only in the text; the border lines are off the screen";
  // Last column: arrow, track, thumb at the bottom of the range, arrow.
  Grid g;
  RenderScreen(&g);
  EXPECT_EQ(g.Char(39, 1), '^');
  EXPECT_EQ(g.Char(39, 2), '.');
  EXPECT_EQ(g.Char(39, 7), '.');
  EXPECT_EQ(g.Char(39, 8), '#');
  EXPECT_EQ(g.Char(39, 9), 'v');
  EXPECT_EQ(g.Char(38, 4), ' ');
}

TEST_F(Render, WindowProceduresPaintTheirClientArea) {
  ASSERT_TRUE(WindowClassRegister(
      u"Painted", 0,
      [](WinHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        if (m == kMsgPaint) {
          PaintCtx ctx = PaintBegin(w);
          WinRect rc = WindowClientRect(w);
          PaintFill(ctx, rc, kBrushGrey);
          PaintText(ctx, u"Hola\r\nmundo entero y m\u00E1s", rc, kDrawCenter | kDrawVCenter);
          PaintEnd(ctx);
          return 0;
        }
        return WindowDefProc(w, m, wp, lp);
      },
      0));
  WindowCreate(0, u"Painted", u"P", kStylePopup | kStyleCaption | kStyleVisible, 9, 0, 12 * 9,
               5 * 26, kNoWin, 0);
  // Centred lines wider than the area lose both ends.
  EXPECT_EQ(Screen().substr(0, 15 * 6),
            "+= P ========+\n"
            "|            |\n"
            "|    Hola    |\n"
            "|do entero y |\n"
            "|            |\n"
            "+------------+\n");
  PaintCtx outside = PaintBegin(kNoWin);
  EXPECT_FALSE(outside.active) << "painting outside a render draws nothing";
  EXPECT_TRUE(ScreenDirty());
}

TEST_F(Render, CellEdgesRoundToTheNearestCell) {
  // A control placed a quarter cell left of a column still starts on it.
  EXPECT_EQ(CellEdge(9 * 5 + 1 - 2, 9), 5);
  EXPECT_EQ(CellEdge(9 * 5 + 1 + 90 - 2, 9), 15);
  EXPECT_EQ(CellEdge(-30, 9), -3);
  WinHandle w = TopWindow(u"T", 1, 0, 18, 3);
  WindowCreate(0, kClassEdit, u"xy", kStyleChild | kStyleVisible, 9 * 2 + 1 - 2, 0, 90, 26, w, 1);
  EXPECT_EQ(Screen().substr(21, 20), "|  xy________      |");
}

TEST_F(Render, GridTextConvertsAndTrims) {
  Grid g;
  g.Resize(6, 2);
  g.Put(0, 0, 0xD1, 0);
  g.Put(1, 0, 'o', 0);
  g.Put(4, 1, 'z', 0);
  EXPECT_EQ(GridText(g), "\xC3\x91o\n    z\n----\n");
  EXPECT_EQ(Latin1ToUtf8("a\xFF"), "a\xC3\xBF");
  EXPECT_EQ(NarrowText(u"a\u20ACb"), "a?b");
}

}  // namespace
}  // namespace gestor
