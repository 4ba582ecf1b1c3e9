// The default application's start menu in the real binary: shown at start,
// walked with the keyboard into a submenu, an item run through the main
// dispatcher, and the run ended by closing the windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

// Whether the button with this caption has the focus (shown as "> text <").
bool Focused(const std::string& text, const std::string& caption) {
  return std::regex_search(text, std::regex(">\\s*" + caption + "\\s*<"));
}

class KormaMenuE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.CopyKorma();
  }
  GestorRun run_;
};

TEST_F(KormaMenuE2E, StartMenuAndASubmenuWalkedWithTheKeyboard) {
  RunResult r = run_.Run({"/DPATH:'korma'"},
                         "dump\n"
                         "Down\nEnter\ndump\n"      // Articulos: its submenu
                         "Down\nEnter\ndump\n"      // Familias: MantMain FAMILIAS,5
                         "Esc\nEsc\ndump\n"         // the window and the submenu closed
                         "Esc\n");
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 4u) << r.screen;

  // The start menu: the application's status line as its title (as much
  // of it as the narrow window shows whole) and the top level of
  // KORMA-I.PMT, the first item focused.
  EXPECT_TRUE(Has(d[0], "+=  Gestion Korma ===")) << d[0];
  for (const char* item : {"Clientes", "Articulos", "Pedidos", "Utilidades", "Ayuda"}) {
    EXPECT_TRUE(Has(d[0], item)) << item << "\n" << d[0];
  }
  EXPECT_TRUE(Focused(d[0], "Clientes")) << d[0];
  EXPECT_FALSE(Has(d[0], "Familias"));

  // The submenu of "Articulos" over the start menu.
  EXPECT_TRUE(Has(d[1], "Familias")) << d[1];
  EXPECT_TRUE(Focused(d[1], "Fichero de art[a-z]*")) << d[1];
  EXPECT_FALSE(Has(d[1], "Utilidades")) << d[1];

  // "Familias" ran through the main dispatcher: the families' maintenance
  // window, titled from its screen, searching on its code.
  EXPECT_TRUE(Has(d[2], "+= Familias =")) << d[2];
  EXPECT_TRUE(Has(d[2], "Codigo:")) << d[2];
  EXPECT_TRUE(Has(d[2], "Busqueda")) << d[2];

  // Back in the start menu, "Articulos" still focused.
  EXPECT_TRUE(Focused(d[3], "Articulos")) << d[3];
  EXPECT_FALSE(Has(d[3], "Familias")) << d[3];
}

}  // namespace
}  // namespace gestor::e2e
