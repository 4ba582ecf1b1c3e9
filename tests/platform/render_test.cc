// Renderer: window stacks drawn into character cells and compared as whole
// grids; the cell layout rule, the looks and the line pieces of frames.
#include "platform/render.h"

#include <functional>

#include "platform/controls.h"
#include "platform_fixture.h"

namespace gestor {
namespace {

// The scenes write pixel coordinates as multiples of these, so each expected column or row can be
// read straight off the grid: x = 6 * kCw + 3 = 57 pixels is column 6 plus a third of a cell.
constexpr int kCw = 9, kCh = 26;  // the window system's cell at start

class Render : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // Every test starts on a 40 x 10 screen. The scenes set their own size again after restarting
    // the window system.
    ScreenSizeSet(40, 10);
  }

 public:
  // A window in pixels, framed and captioned.
  WinHandle PixelWindow(const char16_t* caption, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The window is a top-level popup of class "Rec" with no owner and id 0, placed in pixels. The
    // grids in the other tests show TopWindow and Control taking cell units instead.
    return WindowCreate(0, u"Rec", caption, kStylePopup | kStyleCaption | kStyleVisible, x, y, w,
                        h, kNoWin, 0);
  }
  WinHandle PixelControl(WinHandle parent, const char16_t* cls, const char16_t* text,
                         uint32_t style, int32_t x, int32_t y, int32_t w, uint16_t id,
                         int32_t h = kCh) {
    // The height defaults to kCh pixels, so a control with no height given fills exactly one row.
    return WindowCreate(0, cls, text, kStyleChild | kStyleVisible | style, x, y, w, h, parent, id);
  }
  // An edit control holding `text` with a text limit, the caret at its end.
  WinHandle Field(WinHandle parent, const char16_t* text, uint32_t style, int32_t x, int32_t y,
                  int32_t w, uint16_t limit, uint16_t id) {
    WinHandle e = PixelControl(parent, kClassEdit, text, style, x, y, w, id);
    // The one-character-field scene relies on this limit: a limit of 1 still lets "NO" and "NON"
    // show whole.
    MsgSend(e, kEditLimitText, limit, 0);
    // The full-field scene depends on this caret position. With the caret after the last
    // character, a field that cannot grow keeps its last characters in view.
    MsgSend(e, kEditSetSel, 0xFFFF, -1);
    return e;
  }
};

// The labels are right-aligned in 8 cells, so "Nombre:" (7 characters) gets one leading space. The
// password shows 3 stars padded with underscores to its 10 cells. "12,50" is pushed to the right
// of its 7 cells. The focused button is drawn between '>' and '<', and the disabled one in
// parentheses.
TEST_F(Render, FormWithLabelsFieldsButtonsAndFocus) {
  // Top-level windows here are given in cells: columns 2..31 and rows 1..9, with the client area
  // starting at screen column 3 and row 2. The caption bar uses '=' because this is the active
  // window.
  WinHandle w = TopWindow(u"Clientes", 2, 1, 30, 9);
  Control(w, kClassStatic, u"Nombre:", kStaticRight, 0, 0, 8, 4001);
  Control(w, kClassEdit, u"Juan", 0, 9, 0, 10, 2000);
  Control(w, kClassStatic, u"Clave:", kStaticRight, 0, 1, 8, 4002);
  Control(w, kClassEdit, u"abc", kEditPassword, 9, 1, 10, 2001);
  Control(w, kClassEdit, u"12,50", kEditRight | kEditReadOnly, 20, 1, 7, 2002);
  WinHandle box = Control(w, kClassButton, u"Activo", kButtonAutoCheckBox, 0, 2, 12, 2003);
  // A check state of 1 shows as "[X]".
  MsgSend(box, kButtonSetCheck, 1, 0);
  WinHandle ok = Control(w, kClassButton, u"Ok", 0, 0, 4, 8, 3100);
  WinHandle no = Control(w, kClassButton, u"Salir", 0, 10, 4, 8, 3101);
  WindowEnable(no, false);
  WindowFocusSet(ok);
  // Screen() ends the grid with a "----" line, and rows past the last window come out as empty
  // lines.
  EXPECT_EQ(Screen(),
            "\n"
            "  += Clientes =================+\n"
            "  | Nombre: Juan______         |\n"
            "  |  Clave: ***_______   12,50 |\n"
            "  |[X] Activo                  |\n"
            "  |                            |\n"
            "  |>  Ok  <  (Salir )          |\n"
            "  |                            |\n"
            "  |                            |\n"
            "  +----------------------------+\n"
            "----\n");
}

// The geometry rule, case by case: each scene on its own small screen.
struct Scene {
  // The name is used as the scoped trace label, so a failing comparison says which scene broke.
  const char* name;
  // The screen size applied for this scene alone, after the window system is restarted.
  int32_t cols, rows;
  // Builds the scene's windows through the fixture helpers, on the fresh window system.
  std::function<void(Render*)> build;
  // The whole expected Screen() text, closing "----" line included.
  const char* want;
};

TEST_F(Render, ScenesOfTheGeometryRule) {
  const Scene scenes[] = {
      {"a window a third of a cell past the right and bottom edges keeps its frame", 16, 5,
       [](Render* t) {
         // x = 57 and y = 60 round to column 6 and row 2. The right edge 57 + 90 = 147 rounds to
         // 16 and the bottom 60 + 78 = 138 rounds to 5. The frame therefore ends exactly on the 16
         // x 5 screen instead of losing its right and bottom lines.
         t->PixelWindow(u"Fin", 6 * kCw + 3, 2 * kCh + 8, 10 * kCw,
                                                   3 * kCh);
       },
       "\n"
       "\n"
       "      += Fin ==+\n"
       "      |        |\n"
       "      +--------+\n"
       "----\n"},
      {"a window filling the screen", 12, 4,
       [](Render* t) { t->PixelWindow(u"Todo", 0, 0, 12 * kCw, 4 * kCh); },
       "+= Todo ===+\n"
       "|          |\n"
       "|          |\n"
       "+----------+\n"
       "----\n"},
      {"controls count from the client area: a label at the engine's column 1 and its field "
       "right after it, in a window four pixels off the cells",
       18, 3,
       [](Render* s) {
         // x = 22 pixels rounds to column 2, so the frame starts there and the client area at
         // column 3. The children below are placed from that client area, and the extra 4 pixels
         // do not shift them.
         WinHandle w = s->PixelWindow(u"C", 2 * kCw + 4, 0, 14 * kCw, 3 * kCh);
         s->PixelControl(w, kClassStatic, u"Nota:", kStaticRight, 1, 1, 5 * kCw, 4000);
         // With integer division kCw / 4 is 2, so x = 45 + 1 - 2 = 44 pixels, which is 4.89 cells
         // and rounds to client column 5, just after "Nota:".
         s->PixelControl(w, kClassEdit, u"hola", 0, 5 * kCw + 1 - kCw / 4, 1, 5 * kCw, 2000);
       },
       "  += C ========+\n"
       "  |Nota:hola_  |\n"
       "  +------------+\n"
       "----\n"},
      {"a field that would start on its label's last character starts after it", 18, 3,
       [](Render* s) {
         WinHandle w = s->PixelWindow(u"C", 0, 0, 14 * kCw, 3 * kCh);
         s->PixelControl(w, kClassStatic, u"Nota:", kStaticRight, 1, 1, 5 * kCw, 4000);
         // x = 37 pixels rounds to client column 4, which is the label's ':'. The expected grid
         // still shows the field from column 5.
         s->PixelControl(w, kClassEdit, u"hola", 0, 4 * kCw + 1, 1, 5 * kCw, 2000);
       },
       "+= C ========+\n"
       "|Nota:hola_  |\n"
       "+------------+\n"
       "----\n"},
      {"a full field shows its whole text, unless a control stands where it would grow", 18, 4,
       [](Render* s) {
         // The window is 16 cells wide with a 14-cell client area. The button at x = 81, y = 26
         // sits at client column 9 of row 1 and takes 4 cells.
         WinHandle w = s->PixelWindow(u"C", 0, 0, 16 * kCw, 4 * kCh);
         // Ten characters in a field narrowed to nine cells and a bit; the
         // caret after the last one.
         s->PixelControl(w, kClassButton, u"Ok", 0, 9 * kCw, kCh, 4 * kCw, 3100);
         // The width 90 - 8 = 82 pixels rounds to 9 cells. On row 0 nothing stands to the right,
         // so all ten letters show.
         s->Field(w, u"abcdefghij", 0, 0, 0, 10 * kCw - 8, 10, 2000);
         // On row 1 the button at column 9 stops any growth. The field keeps its 9 cells and shows
         // the last eight letters plus the caret: "cdefghij_".
         s->Field(w, u"abcdefghij", 0, 0, kCh, 10 * kCw - 8, 10, 2001);
       },
       "+= C ==========+\n"
       "|abcdefghij    |\n"
       "|cdefghij_[Ok] |\n"
       "+--------------+\n"
       "----\n"},
      {"yes/no words of one-character fields are shown whole", 12, 4,
       [](Render* s) {
         WinHandle w = s->PixelWindow(u"C", 0, 0, 10 * kCw, 4 * kCh);
         // The field is 15 pixels wide, under two cells, with a limit of 1. The grid still shows
         // "NO" in full from the field's column.
         s->Field(w, u"NO", kEditRight, 1, 0, 15, 1, 2000);
         s->Field(w, u"NON", kEditRight, 1, kCh, 15, 1, 2001);
       },
       "+= C ====+\n"
       "|NO      |\n"
       "|NON     |\n"
       "+--------+\n"
       "----\n"},
      {"five buttons at steps of 1.4 cells are spaced evenly and keep their centre", 12, 9,
       [](Render* s) {
         WinHandle w = s->PixelWindow(u"M", 0, 0, 10 * kCw, 9 * kCh);
         const char16_t* items[] = {u"A", u"B", u"C", u"D", u"E"};
         for (int i = 0; i < 5; i++) {
           // The tops are 4, 40, 76, 112 and 148 pixels, steps of 36 (about 1.4 cells). Rounding
           // each one on its own would give client rows 0, 2, 3, 4 and 6. The grid shows rows 1 to
           // 5 instead, one apart, with "C" on row 3 as its own rounding gives.
           s->PixelControl(w, kClassButton, items[i], 0, kCw, 4 + i * 36, 5 * kCw,
                           static_cast<uint16_t>(1500 + i), 28);
         }
       },
       "+= M ====+\n"
       "|        |\n"
       "| [ A ]  |\n"
       "| [ B ]  |\n"
       "| [ C ]  |\n"
       "| [ D ]  |\n"
       "| [ E ]  |\n"
       "|        |\n"
       "+--------+\n"
       "----\n"},
      {"steps of 1.6 cells take 2 cells when the column fits, else 1", 24, 8,
       [](Render* s) {
         // Window A is inactive, because B is created after it, so A's caption bar uses '-' while
         // B's uses '='.
         WinHandle fits = s->PixelWindow(u"A", 0, 0, 8 * kCw, 8 * kCh);
         WinHandle tight = s->PixelWindow(u"B", 10 * kCw, 0, 8 * kCw, 8 * kCh);
         for (int i = 0; i < 3; i++) {
           // Three buttons 42 pixels apart (about 1.6 cells) land on client rows 0, 2 and 4 of the
           // 6-row client area.
           s->PixelControl(fits, kClassButton, u"x", 0, kCw, i * 42, 3 * kCw,
                           static_cast<uint16_t>(1500 + i), 26);
         }
         for (int i = 0; i < 5; i++) {
           // Five buttons at 2-row steps would need rows 0 to 8, more than the 6 client rows. They
           // are drawn one row apart instead, on rows 1 to 5.
           s->PixelControl(tight, kClassButton, u"y", 0, kCw, i * 42, 3 * kCw,
                           static_cast<uint16_t>(1500 + i), 26);
         }
       },
       "+- A --+  += B ==+\n"
       "| [x]  |  |      |\n"
       "|      |  | [y]  |\n"
       "| [x]  |  | [y]  |\n"
       "|      |  | [y]  |\n"
       "| [x]  |  | [y]  |\n"
       "|      |  | [y]  |\n"
       "+------+  +------+\n"
       "----\n"},
      {"a status line wider than its frame ends after its last whole field; a caption whose "
       "first word does not fit is cut",
       30, 6,
       [](Render* s) {
         // The caption is split into fields at '|'. In a 27-cell frame only " Gestion Korma " fits
         // whole, so the bar ends after it and the rest is drawn as frame line.
         s->PixelWindow(u" Gestion Korma  |  16-12-26  |   korma |    ", 0, 0, 27 * kCw, 3 * kCh);
         // "Mantenimiento" has 13 characters, and a 10-cell window has room for "Mante" only.
         s->PixelWindow(u"Mantenimiento", 0, 3 * kCh, 10 * kCw, 3 * kCh);
       },
       "+-  Gestion Korma --------+\n"
       "|                         |\n"
       "+-------------------------+\n"
       "+= Mante=+\n"
       "|        |\n"
       "+--------+\n"
       "----\n"},
      {"a row of buttons at steps of 3.3 cells", 18, 3,
       [](Render* s) {
         WinHandle w = s->PixelWindow(u"T", 0, 0, 14 * kCw, 3 * kCh);
         const char16_t* names[] = {u"Nu", u"Ab", u"Si"};
         for (int i = 0; i < 3; i++) {
           // The lefts are 10, 40 and 70 pixels, which round on their own to 1, 4 and 8. The grid
           // shows the buttons at client columns 2, 5 and 8, three apart. Each one shows only its
           // opening bracket and its name before the next one begins.
           s->PixelControl(w, kClassButton, names[i], 0, 10 + i * 30, 2, 28,
                           static_cast<uint16_t>(3000 + i));
         }
       },
       "+= T ========+\n"
       "|  [Nu[Ab[Si |\n"
       "+------------+\n"
       "----\n"},
  };
  for (const Scene& s : scenes) {
    // Any failure inside this iteration is reported with the scene's name.
    SCOPED_TRACE(s.name);
    // Restarting the window system keeps windows, focus and the active window from the previous
    // scene out of this one.
    WindowSystemDone();
    WindowSystemInit();
    // "Rec" is registered again after the restart because PixelWindow creates windows of that
    // class.
    ASSERT_TRUE(WindowClassRegister(u"Rec", 0, RecProc, 0));
    ScreenSizeSet(s.cols, s.rows);
    s.build(this);
    EXPECT_EQ(Screen(), s.want);
  }
}

TEST_F(Render, ClicksReachTheButtonDrawnUnderThem) {
  WinHandle w = PixelWindow(u"M", 0, 0, 10 * kCw, 9 * kCh);
  std::vector<WinHandle> buttons;
  for (int i = 0; i < 5; i++) {
    buttons.push_back(PixelControl(w, kClassButton, u"b", 0, kCw, 4 + i * 36, 5 * kCw,
                                   static_cast<uint16_t>(1500 + i), 28));
  }
  // The fourth button is drawn on row 5; in pixels row 5 is the third one's.
  ASSERT_EQ(WindowCells(buttons[3]), (CellRect{2, 5, 7, 6}));
  // A click at screen cell (3, 5) is queued as input, and Pump delivers it.
  InputEvent ev;
  ev.kind = InputKind::kClick;
  ev.col = 3;
  ev.row = 5;
  InputPush(ev);
  Pump();
  // Commands come as "id/code": 1503 is the fourth button, 1500 + 3.
  EXPECT_EQ(Commands(), std::vector<std::string>{"1503/0"});
}

TEST_F(Render, FocusedEditShowsTheCaretAndFocusedCheckBoxIsMarked) {
  // The client area starts at screen column 2, row 1, so the edit's first cell is (2, 1).
  WinHandle w = TopWindow(u"T", 1, 0, 18, 4);
  WinHandle e = Control(w, kClassEdit, u"", 0, 0, 0, 6, 2000);
  WinHandle c = Control(w, kClassButton, u"Si", kButtonAutoCheckBox, 0, 1, 8, 2001);
  WindowFocusSet(e);
  Type("ab");
  Grid g;
  RenderScreen(&g);
  EXPECT_EQ(g.cursorRow, 1);
  // Two typed characters put the caret two cells past the field's start: 2 + 2 = 4.
  EXPECT_EQ(g.cursorCol, 2 + 2);
  EXPECT_EQ(g.Look(2, 1), CellLook::kFieldFocused);
  WindowFocusSet(c);
  RenderScreen(&g);
  // Once the focus is on the check box, no edit has it, so the grid reports no cursor column.
  EXPECT_EQ(g.cursorCol, -1) << "no caret without a focused edit";
  EXPECT_EQ(g.Look(2, 1), CellLook::kField);
  std::string s = GridText(g);
  EXPECT_NE(s.find("|ab____"), std::string::npos) << s;
  // The focused check box is marked with '>' and '<' around its box.
  EXPECT_NE(s.find("|> < Si"), std::string::npos) << s;
  EXPECT_EQ(g.Look(2, 2), CellLook::kButtonFocused);
}

TEST_F(Render, ScrolledEditAndClippedChildren) {
  // A 12 x 4 window has one frame cell on each side.
  WinHandle w = TopWindow(u"T", 0, 0, 12, 4);  // client 10 x 2 cells
  WinHandle e = Control(w, kClassEdit, u"", 0, 0, 0, 5, 2000);
  Control(w, kClassStatic, u"0123456789ABCDEF", 0, 4, 1, 16, 4000);
  WindowFocusSet(e);
  // Eight characters in a 5-cell field scroll the view: it keeps the last four and the caret
  // ("efgh_"). The static label at client column 4 is cut to the 6 cells left ("012345").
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
  // Each of the three rows is 12 characters plus a newline, so 39 characters cover them. The edit
  // has moved above the client area and is not drawn, the label is on row 0, and row 1 is left
  // blank.
  EXPECT_EQ(Screen().substr(0, 39),
            "+= T ======+\n"
            "|    012345|\n"
            "|          |\n");
}

TEST_F(Render, StackBottomToTopAndTheActiveFrame) {
  WinHandle a = TopWindow(u"Menu", 0, 0, 20, 5);
  Control(a, kClassStatic, u"abajo abajo abajo", 0, 0, 1, 18, 4000);
  // "Caja" is owned by "Menu" and drawn after it. Its frame covers the label from column 6 onward,
  // and its bottom line lies on Menu's bottom frame row.
  TopWindow(u"Caja", 6, 2, 12, 3, a);
  // Each row is 20 characters plus a newline, and five rows are compared.
  EXPECT_EQ(Screen().substr(0, 21 * 5),
            "+- Menu -----------+\n"
            "|                  |\n"
            "|abajo+= Caja ===+ |\n"
            "|     |          | |\n"
            "+-----+----------+-+\n");
}

TEST_F(Render, LooksAndLinePiecesTellWhatEachCellIs) {
  WinHandle below = TopWindow(u"Abajo", 0, 0, 20, 6);
  WinHandle b = Control(below, kClassButton, u"b", 0, 0, 0, 4, 3000);
  // Disabling "Abajo" makes it the waiting window: its frame stays single-lined and its button
  // takes the disabled look.
  WindowEnable(below, false);
  WinHandle top = TopWindow(u"Arriba", 2, 1, 16, 5, below);
  // "Arriba" starts at column 2, row 1, so its client cell (0, 0) is screen cell (3, 2).
  WinHandle f = Control(top, kClassEdit, u"x", 0, 0, 0, 4, 2000);
  Control(top, kClassEdit, u"y", kEditReadOnly, 0, 1, 4, 2001);
  Control(top, kClassButton, u"Ok", 0, 6, 0, 4, 3100);
  // An edit that is disabled at creation; it sits at client (6, 1), which is screen (9, 3).
  WindowEnable(Control(top, kClassEdit, u"", 0, 6, 1, 2, 2002), false);
  WindowFocusSet(f);
  (void)b;
  Grid g;
  RenderScreen(&g);
  struct Want {
    int32_t col, row;
    CellLook look;
    // The line bits of a frame cell, where lines leave it and whether they are double; 0 for cells
    // that are not frame.
    uint8_t piece;
  };
  const Want wants[] = {
      {0, 0, CellLook::kFrame, kLineDown | kLineRight},               // corner of the waiting window
      {0, 1, CellLook::kFrame, kLineUp | kLineDown},
      {1, 1, CellLook::kDisabled, 0},                                  // its button
      {2, 1, CellLook::kFrameActive, kLineDown | kLineRight | kLineDouble},
      {3, 1, CellLook::kFrameActive, kLineLeft | kLineRight | kLineDouble},
      {5, 1, CellLook::kCaptionActive, 0},                             // "Arriba"
      {17, 5, CellLook::kFrameActive, kLineUp | kLineLeft | kLineDouble},
      {3, 2, CellLook::kFieldFocused, 0},
      {3, 3, CellLook::kFieldReadOnly, 0},
      {9, 3, CellLook::kFieldDisabled, 0},                             // a field that takes no input now
      {9, 2, CellLook::kButton, 0},
      {12, 3, CellLook::kWindow, 0},
      {30, 8, CellLook::kScreen, 0},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(testing::Message() << "cell " << w.col << "," << w.row);
    EXPECT_EQ(g.Look(w.col, w.row), w.look);
    EXPECT_EQ(g.Piece(w.col, w.row), w.piece);
  }
  EXPECT_EQ(g.Look(3, 0), CellLook::kCaption) << "\"Abajo\" is not the active window's caption";
  // Beside the look and the line bits, the grid keeps the plain character, so text output still
  // draws the frame.
  EXPECT_EQ(g.Char(3, 1), '=') << "the plain form stays in the grid";
}

TEST_F(Render, MaximizedWindowCaptionTextAndScrollBar) {
  WinHandle w = WindowCreate(0, u"Rec", u"Gesti\u00F3n Korma",
                             kStylePopup | kStyleCaption | kStyleVScroll, 0, 0, 90, 90, kNoWin, 0);
  ScrollRangeSet(w, kBarVert, 0, 10);
  // A position equal to the top of the range puts the thumb at the end of the track.
  ScrollPosSet(w, kBarVert, 10);
  // Maximized, the window fills the whole 40-column screen, so the caption line is 40 characters
  // wide.
  WindowShow(w, kShowMaximized);
  std::string s = Screen();
  EXPECT_EQ(s.substr(0, s.find('\n')), "+= Gesti\xC3\xB3n Korma ======================+")
      << "Latin-1 becomes UTF-8 only in the text; the frame is on the screen";
  // Inside the frame's last column: arrow, track, thumb at the bottom of the
  // range, arrow.
  Grid g;
  RenderScreen(&g);
  // Column 38 is just inside the right frame. Rows 1 to 8 of the client hold the up arrow, track
  // rows 2 to 6, the thumb on row 7 and the down arrow on row 8.
  EXPECT_EQ(g.Char(38, 1), '^');
  EXPECT_EQ(g.Char(38, 2), '.');
  EXPECT_EQ(g.Char(38, 6), '.');
  EXPECT_EQ(g.Char(38, 7), '#');
  EXPECT_EQ(g.Char(38, 8), 'v');
  EXPECT_EQ(g.Char(39, 4), '|');
}

TEST_F(Render, WindowProceduresPaintTheirClientArea) {
  ASSERT_TRUE(WindowClassRegister(
      u"Painted", 0,
      [](WinHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        if (m == kMsgPaint) {
          PaintCtx ctx = PaintBegin(w);
          WinRect rc = WindowClientRect(w);
          PaintFill(ctx, rc, kBrushGrey);
          // "\r\n" splits the text into two lines, centred together in the 4 client rows: they
          // land on client rows 1 and 2.
          PaintText(ctx, u"Hola\r\nmundo entero y m\u00E1s", rc, kDrawCenter | kDrawVCenter);
          PaintEnd(ctx);
          return 0;
        }
        return WindowDefProc(w, m, wp, lp);
      },
      0));
  // A 14 x 6-cell window leaves a client area of 12 x 4 cells.
  WindowCreate(0, u"Painted", u"P", kStylePopup | kStyleCaption | kStyleVisible, 0, 0, 14 * kCw,
               6 * kCh, kNoWin, 0);
  // Centred lines wider than the area lose both ends.
  EXPECT_EQ(Screen().substr(0, 15 * 6),
            "+= P ========+\n"
            "|            |\n"
            "|    Hola    |\n"
            "|do entero y |\n"
            "|            |\n"
            "+------------+\n");
  Grid g;
  RenderScreen(&g);
  // The grey brush fill shows as the shade look.
  EXPECT_EQ(g.Look(1, 1), CellLook::kShade);
  PaintCtx outside = PaintBegin(kNoWin);
  EXPECT_FALSE(outside.active) << "painting outside a render draws nothing";
  EXPECT_TRUE(ScreenDirty());
}

TEST_F(Render, CellEdgesRoundToTheNearestCell) {
  // 44 pixels is 4.89 cells and 49 pixels is 5.44; both round to 5.
  EXPECT_EQ(CellEdge(9 * 5 + 1 - 2, 9), 5);
  EXPECT_EQ(CellEdge(9 * 5 + 4, 9), 5);
  // 50 pixels is 5.56 cells, past the half of a 9-pixel cell, so it rounds up to 6.
  EXPECT_EQ(CellEdge(9 * 5 + 5, 9), 6) << "halves go up";
  // Negative pixels round the same way: -30 is -3.33 cells and gives -3.
  EXPECT_EQ(CellEdge(-30, 9), -3);
}

TEST_F(Render, GridTextConvertsAndTrims) {
  Grid g;
  g.Resize(6, 2);
  // Cells hold Latin-1 bytes, and GridText writes 0xD1 as the two UTF-8 bytes C3 91.
  g.Put(0, 0, 0xD1, CellLook::kWindow);
  g.Put(1, 0, 'o', CellLook::kWindow);
  g.Put(4, 1, 'z', CellLook::kWindow);
  // Cells never written are trimmed at the end of a row, while the gap before 'z' stays as four
  // spaces. The "----" line closes the text.
  EXPECT_EQ(GridText(g), "\xC3\x91o\n    z\n----\n");
  EXPECT_EQ(Latin1ToUtf8("a\xFF"), "a\xC3\xBF");
  // A character with no Latin-1 form becomes '?'.
  EXPECT_EQ(NarrowText(u"a\u20ACb"), "a?b");
}

}  // namespace
}  // namespace gestor
