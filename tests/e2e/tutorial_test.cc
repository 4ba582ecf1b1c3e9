// The application author's guide and its worked example: every tutorial
// file the guide shows is shown as it is, and the tutorial runs headless
// through the steps the guide describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The command line of the guide's runs: the tutorial from the source tree,
// then `more` (the start menu or the action to run).
std::vector<std::string> TutorialArgs(const std::string& more) {
  return {"/APNAME:TUTORIAL", "/DPATH:" + std::string(GESTOR_SOURCE_DIR) + "/apps/tutorial", more};
}

// A file as the guide shows it: lines end in LF, and the control bytes that
// print templates use as markers are written in caret notation (0x19 as
// "^Y"), the way `cat -v` shows them.
std::string AsShown(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\r') continue;
    if (c > 0 && c < ' ' && c != '\n' && c != '\t') {
      shown += '^';
      shown += static_cast<char>(c + '@');
    } else {
      shown += c;
    }
  }
  return shown;
}

// The guide's code blocks that follow a "<!-- file: PATH -->" line, by PATH.
std::map<std::string, std::string> GuideFiles() {
  std::istringstream guide(Slurp(fs::path(GESTOR_SOURCE_DIR) / "docs" / "GUIDE.md"));
  std::map<std::string, std::string> files;
  const std::string mark = "<!-- file: ";
  for (std::string line; std::getline(guide, line);) {
    if (line.rfind(mark, 0) != 0) continue;
    const std::string path = line.substr(mark.size(), line.find(" -->") - mark.size());
    std::string fence;
    std::getline(guide, fence);
    std::string body;
    for (std::string l; std::getline(guide, l) && l.rfind("```", 0) != 0;) body += l + "\n";
    files[path] = body;
  }
  return files;
}

TEST(TutorialE2E, GuideShowsEveryTutorialFileAsItIs) {
  const std::map<std::string, std::string> shown = GuideFiles();
  const fs::path apps = fs::path(GESTOR_SOURCE_DIR) / "apps" / "tutorial";
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(apps)) {
    if (!entry.is_regular_file()) continue;
    files++;
    const std::string rel = "apps/tutorial/" + fs::relative(entry.path(), apps).string();
    const auto it = shown.find(rel);
    ASSERT_NE(it, shown.end()) << rel << " is not shown in the guide";
    EXPECT_EQ(it->second, AsShown(Slurp(entry.path()))) << rel;
  }
  EXPECT_EQ(files, shown.size());   // and the guide shows no file that is not there
}

// The dump's line holding `label`, from the label on (empty when none).
std::string After(const std::string& dump, const std::string& label) {
  const size_t at = dump.find(label);
  if (at == std::string::npos) return "";
  return dump.substr(at, dump.find('\n', at) - at);
}

TEST(TutorialE2E, RunsThroughTheGuideSteps) {
  GestorRun run;
  RunResult r = run.Run(TutorialArgs("/APSTART:TUMENU,1"),
                        "dump\n"                           // 1 the start menu
                        "Enter\ndump\n"                    // 2 Sales: its submenu
                        "Enter\ntype 0\nTab\ndump\n"       // 3 the quantity's alarm
                        "Enter\nBackspace\ntype 12\nTab\ntype 2.50\nTab\ndump\n"   // 4 computed
                        "Tab\nEsc\n"                       // confirmed; the submenu closed
                        "Down\nEnter\ndump\n"              // 5 the VAT dialog
                        "Backspace\nBackspace\ntype 10\nEnter\n"
                        "Up\nEnter\nEnter\ntype 1\nTab\ntype 4\nTab\ndump\nTab\nEsc\n"   // 6 with 10 %
                        "Down\nDown\nEnter\ndump\n"        // 7 the groups' maintenance
                        "type FRU\nEnter\ntype Fruit\nCtrl+End\nEsc\n");   // a new group saved
  EXPECT_EQ(r.exit_code, 0) << r.err << r.screen;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 7u) << r.screen;

  // The settings file named the application; the menu file gave its entries.
  EXPECT_TRUE(Has(d[0], "Tutorial shop")) << d[0];
  EXPECT_TRUE(Has(d[0], "Sales")) << d[0];
  EXPECT_TRUE(Has(d[0], "VAT rate")) << d[0];
  EXPECT_TRUE(Has(d[0], "Groups")) << d[0];
  EXPECT_TRUE(Has(d[0], "Items")) << d[0];
  EXPECT_TRUE(Has(d[0], "Stock list")) << d[0];
  EXPECT_TRUE(Has(d[1], "> Price calculator")) << d[1];
  // The alarm holds the quantity with its own message.
  EXPECT_TRUE(Has(d[2], "Type a quantity above 0")) << d[2];
  // The screen's labels and the computed fields: VAT from the settings file.
  for (const auto& [label, value] : {std::pair{"Quantity:", "12"}, {"Price:", "2,50"}, {"VAT %:", "21"},
                                     {"Total:", "36,30"}}) {
    EXPECT_TRUE(Has(After(d[3], label), value)) << label << "\n" << d[3];
  }
  // The Accept dialog with its caption and the current rate as its default.
  EXPECT_TRUE(Has(d[4], "VAT rate")) << d[4];
  EXPECT_TRUE(Has(After(d[4], "VAT %:"), "21")) << d[4];
  // The answer went to VAT#, which the next calculation uses.
  EXPECT_TRUE(Has(After(d[5], "VAT %:"), "10")) << d[5];
  EXPECT_TRUE(Has(After(d[5], "Total:"), "4,40")) << d[5];

  // The maintenance window of GROUPS, titled from its screen, searching on
  // its code.
  for (const char* text : {"+= Groups =", "Code:", "Name:", "Busqueda"}) {
    EXPECT_TRUE(Has(d[6], text)) << text << "\n" << d[6];
  }
  EXPECT_EQ(run.ReadFile("root/My Documents/groups.FD").substr(0, 34), "FRU Fruit                         ");

  // The procedure logged each sale with a total, the bulk one marked.
  EXPECT_EQ(run.ReadFile("root/sales.txt"),
            "12 x 2.5 + 21% VAT = 36.3 (bulk)\n"
            "1 x 4 + 10% VAT = 4.4\n");
}

// The guide's way of testing an application: a key script, a dump, and the
// dump compared with the expected screen kept beside the application.
TEST(TutorialE2E, KeyScriptGivesTheExpectedScreen) {
  const fs::path tests = fs::path(GESTOR_SOURCE_DIR) / "apps" / "tutorial" / "test";
  GestorRun run;
  RunResult r = run.Run(TutorialArgs("/RUN:'AcceptRun,TUTOR,1,40,8,0,0,0'"),
                        Slurp(tests / "price.keys"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.screen, Slurp(tests / "price.expected"));
}

// The guide's report: the key script enters three items and prints the stock
// list of the first two; the printed file is compared whole, page padding and
// line ends included.
TEST(TutorialE2E, StockListPrintsTheExpectedFile) {
  const fs::path tests = fs::path(GESTOR_SOURCE_DIR) / "apps" / "tutorial" / "test";
  GestorRun run;
  RunResult r = run.Run(TutorialArgs("/APSTART:TUMENU,1"),
                        Slurp(tests / "stock.keys"));
  EXPECT_EQ(r.exit_code, 0) << r.err << r.screen;
  EXPECT_EQ(run.ReadFile("root/stock.txt"), Slurp(tests / "stock.expected"));
}

// A screen opened from a menu item, closed with Escape and opened again
// comes back where it was, and the windows opened after it are shaped by
// their own sizes, not by the screen that was closed.
TEST(TutorialE2E, AScreenOpenedAgainLooksTheSameAndLeavesNothingBehind) {
  GestorRun run;
  RunResult r = run.Run(TutorialArgs("/APSTART:TUMENU,1"),
                        "Enter\ndump\n"              // the "Sales" menu
                        "Enter\ntype 3\ndump\n"      // its price calculator, a quantity typed
                        "Esc\nEsc\n"                 // closed, and the menu too
                        "Enter\ndump\n"              // the menu again
                        "Enter\ntype 3\ndump\n");    // and the calculator again
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> d = Dumps(r.screen);
  ASSERT_GE(d.size(), 4u) << r.screen;
  EXPECT_TRUE(Has(d[1], "Quantity:")) << d[1];
  EXPECT_EQ(d[2], d[0]);
  EXPECT_EQ(d[3], d[1]);
}

}  // namespace
}  // namespace gestor::e2e
