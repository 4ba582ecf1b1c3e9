// The default application's main windows as a person sees them at 80x25,
// kept as expected screens under tests/e2e/golden and compared cell for
// cell. The run's date, which the status line and date fields show, is
// replaced by DD-MM-YYYY (or DD-MM-YY) on both sides.
//
// After an intended change of the picture, refresh the expected screens
// with `make golden` and review the difference before committing it.
#include <gtest/gtest.h>

#include <ctime>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(GESTOR_SOURCE_DIR) / "tests" / "e2e" / "golden";

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

// The dump with the dates of the days `when` falls on masked (captions are
// cut between words, so a date is whole or not there). A run gives the
// times it started and ended: a run across midnight shows either day.
std::string Masked(std::string dump, std::initializer_list<std::time_t> when) {
  for (const std::time_t t : when) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char day[16], shortDay[16];
    std::strftime(day, sizeof day, "%d-%m-%Y", &tm);
    std::strftime(shortDay, sizeof shortDay, "%d-%m-%y", &tm);
    ReplaceAll(&dump, day, "DD-MM-YYYY");
    ReplaceAll(&dump, shortDay, "DD-MM-YY");
  }
  return dump;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Row by row: the rows that differ, expected over actual, with a marker
// under the first column that differs.
std::string Difference(const std::string& want, const std::string& got) {
  const std::vector<std::string> a = Lines(want), b = Lines(got);
  std::ostringstream out;
  for (size_t i = 0; i < std::max(a.size(), b.size()); i++) {
    const std::string x = i < a.size() ? a[i] : "(none)";
    const std::string y = i < b.size() ? b[i] : "(none)";
    if (x == y) continue;
    size_t col = 0;
    while (col < x.size() && col < y.size() && x[col] == y[col]) col++;
    out << "row " << i << ", column " << col << ":\n"
        << "  expected |" << x << "|\n"
        << "  actual   |" << y << "|\n"
        << "            " << std::string(col, ' ') << "^\n";
  }
  return out.str();
}

// The first dump of a run (the final one, at exit, shows the empty screen).
std::string FirstDump(const std::string& screen) {
  const size_t end = screen.find("----\n");
  return end == std::string::npos ? "" : screen.substr(0, end + 5);
}

struct Golden {
  const char* name;  // the expected screen is tests/e2e/golden/<name>.txt
  const char* keys;  // the key script, with one dump
};

constexpr Golden kGoldens[] = {
    {"start_menu", "dump\n"},
    {"menu_clientes", "Enter\ndump\n"},
    {"menu_articulos", "Down\nEnter\ndump\n"},
    {"menu_pedidos", "Down\nDown\nEnter\ndump\n"},
    {"menu_utilidades", "Down\nDown\nDown\nEnter\ndump\n"},
    {"clientes_maintenance", "Enter\nEnter\ndump\n"},
    {"pedidos_document", "Down\nDown\nEnter\nEnter\ndump\n"},
    // The customers' list: its limits dialog.
    {"listado_clientes", "Enter\nDown\nEnter\ndump\n"},
    {"ayuda", "Down\nDown\nDown\nDown\nEnter\ndump\n"},
};

TEST(GoldenScreens, TheDefaultApplicationLooksAsExpected) {
  const bool update = std::getenv("GESTOR_GOLDEN_UPDATE") != nullptr;
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.name);
    GestorRun run;
    run.CopyKorma();
    const std::time_t started = std::time(nullptr);
    const RunResult r = run.Run({"/DPATH:'korma'"}, g.keys, {{"GESTOR_SIZE", "80x25"}});
    const std::string got = Masked(FirstDump(r.screen), {started, std::time(nullptr)});
    ASSERT_FALSE(got.empty()) << r.screen;
    const fs::path file = kGoldenDir / (std::string(g.name) + ".txt");
    if (update) {
      fs::create_directories(kGoldenDir);
      std::ofstream(file, std::ios::binary) << got;
      std::printf("written %s\n", file.c_str());
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "no expected screen " << file << "; make golden writes it";
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(want == got) << "the screen differs from " << file << "\n"
                             << Difference(want, got) << "whole screen now:\n"
                             << got << "(after an intended change: make golden)";
  }
}

TEST(GoldenScreens, ARunAcrossMidnightHasEitherDateMasked) {
  std::tm before{};
  before.tm_year = 2024 - 1900;
  before.tm_mon = 1;
  before.tm_mday = 28;
  before.tm_hour = 23;
  before.tm_min = 59;
  before.tm_sec = 59;
  before.tm_isdst = -1;
  const std::time_t started = std::mktime(&before);
  ASSERT_NE(started, static_cast<std::time_t>(-1));
  const std::string dump = "28-02-2024 29-02-2024\n28-02-24 29-02-24\n";
  EXPECT_EQ(Masked(dump, {started, started + 2}), "DD-MM-YYYY DD-MM-YYYY\nDD-MM-YY DD-MM-YY\n");
  EXPECT_EQ(Masked(dump, {started + 2}), "28-02-2024 DD-MM-YYYY\n28-02-24 DD-MM-YY\n");
}

TEST(GoldenScreens, TheDifferenceNamesRowAndColumn) {
  EXPECT_EQ(Difference("+--+\n|ab|\n", "+--+\n|aX|\n"),
            "row 1, column 2:\n"
            "  expected ||ab||\n"
            "  actual   ||aX||\n"
            "              ^\n");
}

}  // namespace
}  // namespace gestor::e2e
