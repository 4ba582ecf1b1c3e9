// What the screen tells a clerk in the real binary: the key bar on the last
// row, generated for the window in front, and how it gives way on a narrow
// terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

// The last row of a dump (the key bar).
std::string LastRow(const std::string& dump) {
  std::string text = dump.substr(0, dump.rfind("----\n"));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// The rows of a dump above the key bar.
std::vector<std::string> WindowRows(const std::string& dump) {
  std::vector<std::string> rows;
  size_t from = 0;
  for (size_t end; (end = dump.find('\n', from)) != std::string::npos && dump.compare(from, 4, "----") != 0; from = end + 1) {
    rows.push_back(dump.substr(from, end - from));
  }
  if (!rows.empty()) rows.pop_back();
  return rows;
}

// The rows moved `dx` columns right and `dy` rows down on a screen of `rows` rows.
std::vector<std::string> Moved(const std::vector<std::string>& picture, size_t dx, size_t dy, size_t rows) {
  std::vector<std::string> out(dy);
  for (const std::string& row : picture) out.push_back(row.empty() ? row : std::string(dx, ' ') + row);
  out.resize(rows);
  return out;
}

class PictureE2E : public ::testing::Test {
 protected:
  void SetUp() override { run_.CopyKorma(); }
  std::vector<std::string> Run(const std::string& keys, const std::string& size = "80x25") {
    const RunResult r = run_.Run({"/DPATH:'korma'"}, keys, {{"GESTOR_SIZE", size}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Dumps(r.screen);
  }
  GestorRun run_;
};

TEST_F(PictureE2E, TheKeyBarNamesTheKeysOfTheWindowInFront) {
  const std::vector<std::string> d = Run(
      "dump\n"
      "Enter\nEnter\ndump\n"        // Clientes: the customers' window
      "F6\ndump\n"                  // F6 as the bar says: the find dialog
      "Esc\nEsc\nEsc\n"
      "Down\nDown\nDown\nDown\nEnter\ndump\n");   // the help viewer
  ASSERT_GE(d.size(), 4u);
  EXPECT_EQ(LastRow(d[0]), "Intro Elegir  F1 Ayuda  Esc Salir");
  EXPECT_EQ(LastRow(d[1]), "F6 Buscar  F8 Borrar  May+Tab Botones  RePag Ant.  Ctrl+Fin Grabar  Esc Salir");
  EXPECT_NE(d[2].find("Seleccion de Campos"), std::string::npos) << d[2];
  EXPECT_EQ(LastRow(d[2]), "F1 Ayuda  F2 Deshacer  Ctrl+Fin Ok  Esc Cancelar");
  EXPECT_EQ(LastRow(d[3]), "Tab enlace  Intro seguir  Retroceso volver  AvPag/RePag pagina  Esc cerrar");
}

TEST_F(PictureE2E, ANarrowTerminalDropsWholeHintsOfLowPriority) {
  const std::vector<std::string> d = Run("Enter\nEnter\ndump\n", "50x25");
  ASSERT_GE(d.size(), 1u);
  // Help and undo go first, then the way to the buttons and paging;
  // saving, finding, deleting and leaving stay, each whole.
  EXPECT_EQ(LastRow(d[0]), "F6 Buscar  F8 Borrar  Ctrl+Fin Grabar  Esc Salir");
}

TEST_F(PictureE2E, ShiftTabFromTheFirstFieldReachesTheToolbar) {
  const std::vector<std::string> d = Run(
      "Enter\nEnter\n"
      "Shift+Tab\ndump\n"          // the last enabled button
      "Left\nLeft\ndump\n"        // past Grabar to Buscar
      "Right\nRight\nRight\ndump\n"   // past the end: back to the field
      "Shift+Tab\nLeft\nLeft\nEnter\ndump\n");   // Enter presses Buscar
  ASSERT_GE(d.size(), 4u);
  EXPECT_NE(d[0].find("[Grabar]>Borrar<"), std::string::npos) << d[0];
  EXPECT_EQ(LastRow(d[0]).rfind("Intro Borrar  ", 0), 0u) << LastRow(d[0]);
  EXPECT_NE(d[1].find(">Buscar<[Grabar]"), std::string::npos) << d[1];
  EXPECT_EQ(d[2].find('>'), std::string::npos) << "no button keeps the focus\n" << d[2];
  EXPECT_NE(LastRow(d[2]).find("May+Tab Botones"), std::string::npos) << LastRow(d[2]);
  EXPECT_NE(d[3].find("Seleccion de Campos"), std::string::npos) << d[3];
}

TEST_F(PictureE2E, CaptionsShowWholeAt80x25) {
  const std::vector<std::string> d = Run(
      "Down\nEnter\ndump\nEsc\n"            // Articulos: its submenu
      "Up\nEnter\nEnter\ndump\nEsc\nEsc\n"   // Clientes: the customers' window
      "Enter\nDown\nEnter\ndump\n");          // the customers' list: its limits
  ASSERT_GE(d.size(), 3u);
  // Menu items: the window widens its buttons to the longest item.
  for (const char* item : {"Fichero de articulos", "Listado de articulos", "Bajo minimo de stock"}) {
    EXPECT_NE(d[0].find(item), std::string::npos) << item << "\n" << d[0];
  }
  // The toolbar: the window widens until every caption has its brackets.
  EXPECT_NE(d[1].find("[Nuevo ][Inic. ][ Ant. ][ Sig. ][ Ult. ][Buscar][Grabar][Borrar]"), std::string::npos)
      << d[1];
  // A dialog sized to its fields widens to its title.
  EXPECT_NE(d[2].find("= Captura de Limites de Informe ="), std::string::npos) << d[2];
}

TEST_F(PictureE2E, AResizedTerminalKeepsTheLayoutCentred) {
  const std::vector<std::string> d = Run(
      "Enter\nEnter\ndump\n"          // the customers' window over two menus
      "size 50x12\ndump\n"
      "size 120x40\ndump\n"
      "size 80x25\ndump\n");
  ASSERT_GE(d.size(), 4u);
  const std::vector<std::string> start = WindowRows(d[0]);
  ASSERT_EQ(start.size(), 24u);
  // Larger: the whole layout moves by half the growth, as if it had
  // started there: 20 columns right, 7 rows down (39 rows above the bar).
  EXPECT_EQ(WindowRows(d[2]), Moved(start, 20, 7, 39)) << d[2];
  // Smaller and back: the picture it had.
  EXPECT_EQ(d[3], d[0]);
  // On 50x12 the window that does not fit shows its top left corner.
  EXPECT_EQ(WindowRows(d[1])[0].rfind("+= Clientes =", 0), 0u) << d[1];
}

TEST_F(PictureE2E, BelowTheUsableSizeOneLineSaysSoAndKeysWait) {
  const std::vector<std::string> d = Run(
      "dump\n"
      "size 40x7\ndump\n"
      "Enter\n"                         // nobody sees the menu: dropped
      "size 20x6\ndump\n"
      "size 80x25\ndump\n");
  ASSERT_GE(d.size(), 4u);
  EXPECT_EQ(d[1], "\n\n\nPantalla demasiado peque\xC3\xB1" "a: m\xC3\xADnimo 30x8\n\n\n\n");
  EXPECT_EQ(d[2], "\n\n\n    m\xC3\xADnimo 30x8\n\n\n");
  EXPECT_EQ(d[3], d[0]);   // the Enter chose nothing
}

}  // namespace
}  // namespace gestor::e2e
