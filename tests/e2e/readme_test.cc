// The README's commands, run as a user types them: the binary's command
// lines are read from the README itself and given to a shell in the
// repository root, so the README cannot promise what the program does not do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kReadmeBinary[] = "./build/release/gestor";

// The README's command lines that start the built binary.
std::vector<std::string> ReadmeCommands() {
  std::ifstream in(fs::path(GESTOR_SOURCE_DIR) / "README.md");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kReadmeBinary, 0) == 0) out.push_back(line);
  }
  return out;
}

TEST(ReadmeE2E, EveryCommandReachesItsStartMenu) {
  const std::vector<std::string> commands = ReadmeCommands();
  ASSERT_GE(commands.size(), 3u);
  for (const std::string& command : commands) {
    // The built binary under test stands in for the release one; the rest
    // of the line, quoting included, is the shell's as written.
    const std::string line = GESTOR_BINARY + command.substr(sizeof kReadmeBinary - 1);
    GestorRun run;
    RunResult r = run.RunShell(line, GESTOR_SOURCE_DIR, "dump\n");
    const bool tutorial = command.find("TUTORIAL") != std::string::npos;
    EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.err << r.screen;
    EXPECT_EQ(r.err, "") << command;
    EXPECT_NE(r.screen.find(tutorial ? "Tutorial shop" : "Gestion Korma"), std::string::npos) << command << "\n" << r.screen;
    EXPECT_NE(r.screen.find(tutorial ? "VAT rate" : "Clientes"), std::string::npos) << command << "\n" << r.screen;
  }
}

TEST(ReadmeE2E, OptionsKeepTheirFormsInOneArgumentOrMany) {
  // The forms of the options, as a shell hands them over: one argument per
  // option, several options in one quoted argument, "=" for ":", quoted
  // values and lower-case names.
  const char* lines[] = {
      " /APNAME:TUTORIAL /DPATH:apps/tutorial /APSTART:TUMENU,1",
      " '/APNAME:TUTORIAL /DPATH:apps/tutorial /APSTART:TUMENU,1'",
      " /APNAME=TUTORIAL \"/DPATH='apps/tutorial'\" --apstart:tumenu,1",
      " -apname:tutorial /DPATH:\"$PWD/apps/tutorial\" /APSTART:TUMENU,1",
  };
  for (const char* args : lines) {
    GestorRun run;
    RunResult r = run.RunShell(std::string(GESTOR_BINARY) + args, GESTOR_SOURCE_DIR, "dump\n");
    EXPECT_EQ(r.exit_code, 0) << args << "\n" << r.err;
    EXPECT_NE(r.screen.find("VAT rate"), std::string::npos) << args << "\n" << r.screen;
  }
}

TEST(ReadmeE2E, TheKeysTableNamesWhatTheKeyBarShows) {
  // Each entry of the table's key-bar column, as the bar shows it in the
  // start menu or the customers' window of a wide terminal.
  std::ifstream in(fs::path(GESTOR_SOURCE_DIR) / "README.md");
  std::vector<std::string> shown;
  bool table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| Key | On the key bar |", 0) == 0) table = true;
    if (!table) continue;
    if (line.empty()) break;
    const size_t a = line.find('|', 1), b = line.find('|', a + 1);
    const std::string cell = line.substr(a + 1, b - a - 1);
    for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', cell.find('`', at + 1) + 1)) {
      shown.push_back(cell.substr(at + 1, cell.find('`', at + 1) - at - 1));
    }
  }
  ASSERT_GE(shown.size(), 8u);
  GestorRun run;
  run.CopyKorma();
  RunResult r = run.Run({"/DPATH:'korma'"}, "dump\nEnter\nEnter\ndump\n", {{"GESTOR_SIZE", "200x25"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Whole entries: two blanks (or the row's ends) on each side.
  std::string rows = "  ";
  for (char c : r.screen) rows += c == '\n' ? std::string("  \n  ") : std::string(1, c);
  for (const std::string& hint : shown) EXPECT_NE(rows.find("  " + hint + "  "), std::string::npos) << hint;
}

}  // namespace
}  // namespace gestor::e2e
