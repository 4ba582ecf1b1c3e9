// The default application's "Utilidades" and "Ayuda" menus in the real
// binary: the About box, the help pages in the viewer (and the box when
// there are none), the help texts of a window's fields, and the
// maintenance utilities backing up and restoring the data files.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

// Menu keys: two items of the start menu's "Utilidades" submenu, and
// "Ayuda".
constexpr char kAbout[] = "Down\nDown\nDown\nEnter\nDown\nDown\nDown\nEnter\n";
constexpr char kReorg[] = "Down\nDown\nDown\nEnter\nEnter\n";
constexpr char kHelp[] = "Down\nDown\nDown\nDown\nEnter\n";

class KormaHelpE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.CopyKorma();
  }
  RunResult Run(const std::string& keys) { return run_.Run({"/DPATH:'korma'"}, keys); }
  std::string Data(const std::string& name) const { return run_.root() + "/My Documents/" + name; }
  std::string Backup(const std::string& name) const { return run_.root() + "/Backup/Velko/Backups/" + name; }

  GestorRun run_;
};

TEST_F(KormaHelpE2E, AboutShowsTheApplicationAndTheVersion) {
  RunResult r = Run(std::string(kAbout) + "dump\n");
  EXPECT_EQ(r.exit_code, 0);
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_FALSE(d.empty()) << r.screen;
  for (const char* text : {"Acerca de", "Gestion Korma", "Version 2.20 (0,", "Carpeta Def: korma"}) {
    EXPECT_TRUE(Has(d[0], text)) << text << "\n" << d[0];
  }
}

TEST_F(KormaHelpE2E, HelpWithoutAnIndexPageSaysSo) {
  fs::remove(fs::path(run_.dir()) / "korma" / "KMindex.html");
  RunResult r = Run(std::string(kHelp) + "dump\n");
  EXPECT_EQ(r.exit_code, 0);
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_FALSE(d.empty()) << r.screen;
  EXPECT_TRUE(Has(d[0], "Pagina de Ayuda no definida")) << d[0];
}

TEST_F(KormaHelpE2E, TheHelpViewerShowsTheIndexAndFollowsALink) {
  RunResult r = Run(std::string(kHelp) + "dump\nTab\ndump\nEnter\ndump\nBackspace\ndump\nEsc\ndump\n");
  EXPECT_EQ(r.exit_code, 0);
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 5u) << r.screen;
  // The index page: its title as caption, its first heading underlined, its
  // links in brackets.
  EXPECT_TRUE(Has(d[0], "= Ayuda de Gestion Korma =")) << d[0];
  EXPECT_TRUE(Has(d[0], "| Gestion Korma ")) << d[0];
  EXPECT_TRUE(Has(d[0], "| =============")) << d[0];
  EXPECT_TRUE(Has(d[0], "* [Clientes]: la ficha")) << d[0];
  // Tab chooses the first link, Enter follows it.
  EXPECT_TRUE(Has(d[1], "* >Clientes<: la ficha")) << d[1];
  EXPECT_TRUE(Has(d[2], "= Clientes =")) << d[2];
  EXPECT_TRUE(Has(d[2], "La ficha de clientes guarda")) << d[2];
  // Backspace goes back; Escape closes the viewer over the menu.
  EXPECT_TRUE(Has(d[3], "* >Clientes<: la ficha")) << d[3];
  EXPECT_FALSE(Has(d[4], "Ayuda de Gestion Korma")) << d[4];
  EXPECT_TRUE(Has(d[4], "Utilidades")) << d[4];
}

TEST_F(KormaHelpE2E, F1InAWindowShowsTheFieldsHelpText) {
  // The customers' window: F1 on the code, then on the name.
  RunResult r = Run("Enter\nEnter\nF1\ndump\nEnter\nTab\nF1\ndump\n");
  EXPECT_EQ(r.exit_code, 0);
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 2u) << r.screen;
  EXPECT_TRUE(Has(d[0], "= Codigo =")) << d[0];
  EXPECT_TRUE(Has(d[0], "Seis cifras que identifican al cliente.")) << d[0];
  EXPECT_TRUE(Has(d[1], "= Nombre =")) << d[1];
  EXPECT_TRUE(Has(d[1], "Nombre o razon social del cliente.")) << d[1];
}

TEST_F(KormaHelpE2E, ReorgWithBackupThenRestore) {
  // A first run: UnLock, Reorg. and Backup come ticked (no backup yet).
  RunResult r = Run(std::string(kReorg) + "dump\nEnter\ndump\n");
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 2u) << r.screen;
  EXPECT_TRUE(Has(d[0], "Reorg. Options")) << d[0];
  EXPECT_TRUE(Has(d[0], "Backup:[X]")) << d[0];
  EXPECT_TRUE(Has(d[0], "Restore:[ ]")) << d[0];
  EXPECT_TRUE(Has(d[1], "Proceso Completado Satisfactoriamente")) << d[1];
  for (const char* name : {"clientes.FD", "articulos.FD", "pedidos.FD", "linped.FD", "familias.FD"}) {
    EXPECT_TRUE(fs::exists(Backup(name))) << name;
  }

  // The data spoilt, then Restore chosen: Backup is no longer ticked (done
  // today); the arrow keys reach Restore. Before anything is replaced the
  // backup's date is shown and the user is asked: No leaves the data as
  // they are, Yes puts the backup back.
  const std::string kept = run_.ReadFile("root/Backup/Velko/Backups/clientes.FD");
  std::string spoilt = kept;
  spoilt.replace(spoilt.find("Lopez"), 5, "Perez");
  run_.WriteFile("root/My Documents/clientes.FD", spoilt);
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%d-%m-%Y", std::localtime(&now));
  struct Case {
    const char* answer;
    bool restored;
  } cases[] = {{"type N\n", false}, {"type S\n", true}};
  for (const Case& c : cases) {
    r = Run(std::string(kReorg) + "dump\nSpace\nDown\nSpace\nDown\nDown\nSpace\ndump\nEnter\ndump\n" + c.answer +
            "dump\n");
    EXPECT_EQ(r.exit_code, 0);
    d = Dumps(r.screen);
    ASSERT_GE(d.size(), 4u) << r.screen;
    EXPECT_TRUE(Has(d[0], "Backup:[ ]")) << d[0];
    EXPECT_TRUE(Has(d[1], "Restore:>X<")) << d[1];   // ticked and focused
    EXPECT_TRUE(Has(d[2], "copia de seguridad del")) << d[2];
    EXPECT_TRUE(Has(d[2], today)) << d[2];
    EXPECT_EQ(Has(d[3], "Proceso Completado Satisfactoriamente"), c.restored) << d[3];
    EXPECT_EQ(run_.ReadFile("root/My Documents/clientes.FD"), c.restored ? kept : spoilt) << c.answer;
  }
}

TEST_F(KormaHelpE2E, RestoreWithoutABackupChangesNothing) {
  ASSERT_EQ(Run("").exit_code, 0);   // the sample data written
  const std::string before = run_.ReadFile("root/My Documents/clientes.FD");
  const RunResult r = Run(std::string(kReorg) + "Space\nDown\nSpace\nDown\nSpace\nDown\nSpace\nEnter\ndump\n");
  EXPECT_EQ(r.exit_code, 0);
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_FALSE(d.empty()) << r.screen;
  EXPECT_TRUE(Has(d[0], "No hay datos")) << d[0];
  EXPECT_EQ(run_.ReadFile("root/My Documents/clientes.FD"), before);
}

}  // namespace
}  // namespace gestor::e2e
