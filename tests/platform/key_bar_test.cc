// The key bar: which hints a narrow row keeps, the row on the screen, the
// work area above it, and a click on a hint pressing its key.
#include "platform/key_bar.h"

#include "platform_fixture.h"

namespace gestor {
namespace {

KeyHint Hint(const char* name, const char* label, uint8_t rank, uint16_t key = kKeyF1) {
  KeyHint h;
  h.key = key;
  h.name = name;
  h.label = label;
  h.rank = rank;
  return h;
}

// The row as text, the hints at their columns.
std::string Row(const std::vector<KeyHint>& hints, int32_t width) {
  std::string row;
  for (const KeyBarItem& item : KeyBarFit(hints, width)) {
    row.resize(static_cast<size_t>(item.col), ' ');
    row += KeyHintText(hints[item.hint]);
  }
  return row;
}

TEST(KeyBarFit, ANarrowRowLeavesOutWholeHintsOfTheHighestRankFirst) {
  const std::vector<KeyHint> hints = {Hint("F1", "Ayuda", 3), Hint("F6", "Buscar", 1),
                                      Hint("F8", "Borrar", 1), Hint("AvPag", "Sig.", 2),
                                      Hint("Esc", "Salir", 0)};
  struct Case {
    int32_t width;
    const char* row;
  };
  const Case cases[] = {
      {80, "F1 Ayuda  F6 Buscar  F8 Borrar  AvPag Sig.  Esc Salir"},
      {53, "F1 Ayuda  F6 Buscar  F8 Borrar  AvPag Sig.  Esc Salir"},
      {52, "F6 Buscar  F8 Borrar  AvPag Sig.  Esc Salir"},     // help goes first
      {42, "F6 Buscar  F8 Borrar  Esc Salir"},
      {30, "F6 Buscar  Esc Salir"},     // of equal ranks the later goes
      {9, "Esc Salir"},
      {8, ""},                         // never a part of a hint
  };
  for (const Case& c : cases) EXPECT_EQ(Row(hints, c.width), c.row) << c.width;
  EXPECT_EQ(KeyHintText(Hint("Esc", "", 0)), "Esc") << "a key without a deed shows its name";
}

class KeyBar : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ScreenSizeSet(40, 8);
    KeyBarSourceAdd(Source);
  }

  // The screen as the display shows it: the windows, then the bar.
  std::string Shown() {
    Grid grid;
    RenderScreen(&grid);
    KeyBarDraw(&grid);
    return GridText(grid);
  }

  static inline WinHandle known = kNoWin;
  static bool Source(WinHandle active, std::vector<KeyHint>* hints) {
    if (active != known) return false;
    hints->push_back(Hint("F8", "Borrar", 1, kKeyF1 + 7));
    hints->push_back(Hint("Esc", "Salir", 0, kKeyEscape));
    return true;
  }
};

TEST_F(KeyBar, TheLastRowNamesTheKeysOfTheActiveWindowAndNoWindowCoversIt) {
  EXPECT_EQ(BottomBarRow(), -1) << "off until the application turns it on";
  KeyBarSet(true);
  EXPECT_EQ(BottomBarRow(), 7);
  EXPECT_EQ(WorkArea().bottom, 7 * CellHeight());
  known = TopWindow(u"Ficha", 0, 0, 20, 3);
  WindowShow(known, kShowMaximized);
  const WinHandle ok = Control(known, kClassButton, u"Ok", 0, 1, 0, 6, 3100);
  WindowFocusSet(ok);
  EXPECT_EQ(Shown(),
            "+= Ficha ==============================+\n"
            "| > Ok <                               |\n"
            "|                                      |\n"
            "|                                      |\n"
            "|                                      |\n"
            "|                                      |\n"
            "+--------------------------------------+\n"
            "F8 Borrar  Esc Salir\n"
            "----\n");
  // A window no source knows: Enter presses its focused button.
  known = kNoWin;
  EXPECT_EQ(Shown().substr(Shown().rfind("|\n") + 2), "+--------------------------------------+\n"
                                                      "Intro Ok\n"
                                                      "----\n");
  ScreenSizeSet(40, kBottomBarMinRows - 1);
  EXPECT_EQ(BottomBarRow(), -1) << "a screen too small keeps every row for windows";
}

TEST_F(KeyBar, AClickOnAHintPressesItsKey) {
  KeyBarSet(true);
  known = TopWindow(u"Ficha", 0, 0, 20, 3);
  WindowFocusSet(known);
  g_seen.clear();
  InputEvent click;
  click.kind = InputKind::kClick;
  click.row = 7;
  for (int16_t col : {3, 9, 14}) {   // "F8 Borrar", the gap, "Esc Salir"
    click.col = col;
    InputPush(click);
  }
  Pump();
  std::vector<uintptr_t> keys;
  for (const Seen& s : g_seen) {
    if (s.id == kMsgKeyDown) keys.push_back(s.wparam);
  }
  EXPECT_EQ(keys, (std::vector<uintptr_t>{kKeyF1 + 7, kKeyEscape}));
}

}  // namespace
}  // namespace gestor
