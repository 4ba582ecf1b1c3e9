// The real binary in a real terminal: tmux runs gestor on the default
// application, keys go in with send-keys and capture-pane shows what a
// person sees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class TerminalE2E : public ::testing::Test {
 protected:
  static constexpr int kPatienceSteps = 300;   // of 100 ms
  void SetUp() override {
    session_ = "gestor-e2e-" + std::to_string(getpid());
    run_.CopyKorma();
    run_.CopyApp("fields", "fields");
  }
  void TearDown() override { Shell("tmux kill-session -t " + session_ + " 2>/dev/null"); }

  // Runs gestor on the application in `folder` (korma, or the fixture
  // "fields" with its menu of one screen).
  void Start(const std::string& folder = "korma") {
    const std::string cmd = "cd " + run_.dir() + " && env -u GESTOR_DISPLAY TERM=xterm GESTOR_ROOT=" +
                            run_.root() + " " + GESTOR_BINARY + " \"/DPATH:'" + folder +
                            "'\"; echo EXIT:$? > " + run_.dir() + "/exit.txt; sleep 5";
    Shell("tmux new-session -d -s " + session_ + " -x 80 -y 25 '" + Escape(cmd) + "'");
  }
  // Single quotes inside a single-quoted shell word.
  static std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
  }
  std::string Screen() { return Shell("tmux capture-pane -p -t " + session_); }
  void Keys(const std::string& keys) { Shell("tmux send-keys -t " + session_ + " " + keys); }

  // The screen once it shows (or stops showing) `text`; gives up after
  // kPatienceSteps polls so a broken run fails instead of hanging the suite (a loaded
  // machine can take seconds to start the binary).
  std::string WaitFor(const std::string& text, bool present = true) {
    std::string s;
    for (int i = 0; i < kPatienceSteps; i++) {
      s = Screen();
      if ((s.find(text) != std::string::npos) == present) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return s;
  }
  std::string ExitLine() {
    for (int i = 0; i < kPatienceSteps; i++) {
      std::string e = run_.ReadFile("exit.txt");
      if (!e.empty()) return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
  }

  GestorRun run_;
  std::string session_;
};

TEST_F(TerminalE2E, CustomerFoundAndCorrectedAsAPersonDoesIt) {
  ASSERT_FALSE(Shell("command -v tmux").empty()) << "tmux is needed (make deps installs it)";
  Start();
  std::string s = WaitFor("Gestion Korma");
  ASSERT_NE(s.find("Clientes"), std::string::npos) << s;

  // Into "Clientes", then its first item: the customers' maintenance window,
  // whole on the 80x25 terminal, searching on the code.
  Keys("Enter");
  s = WaitFor("Fichero de clientes");
  Keys("Enter");
  s = WaitFor("Busqueda");
  ASSERT_NE(s.find("Codigo:"), std::string::npos) << s;
  EXPECT_NE(s.find("[Borrar"), std::string::npos) << s;

  // A code and Enter show the customer; the focus moves on to the name.
  Keys("000003 Enter");
  s = WaitFor("Talleres Moncayo");
  ASSERT_NE(s.find("Talleres Moncayo"), std::string::npos) << s;
  EXPECT_NE(s.find("Edicion"), std::string::npos) << s;

  // A new name over the old one (the field's text is selected when it gets
  // the focus), then Ctrl+End saves the record.
  Keys("'Talleres Moncayo SA' C-End");
  s = WaitFor("Busqueda");
  Keys("Escape");
  WaitFor("Codigo:", false);
  Keys("Escape");
  WaitFor("Fichero de clientes", false);
  Keys("Escape");
  EXPECT_EQ(ExitLine(), "EXIT:0\n");
  EXPECT_NE(run_.ReadFile("root/My Documents/clientes.FD").find("Talleres Moncayo SA"), std::string::npos);
}

TEST_F(TerminalE2E, CtrlCAsksARunningOperationThenEndsTheRun) {
  ASSERT_FALSE(Shell("command -v tmux").empty()) << "tmux is needed (make deps installs it)";
  run_.WriteFile("korma/KMCLCUSR.DAT", "X#=FN#ACUM(1;1)\r\n");   // a loop that never ends
  Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Keys("C-c");
  std::string s = WaitFor("Detener la operacion en curso?");
  ASSERT_NE(s.find("Detener"), std::string::npos) << s;
  Keys("Right Enter");   // No: the loop goes on, the question leaves the screen
  s = WaitFor("Detener", false);
  EXPECT_EQ(s.find("Detener"), std::string::npos) << s;
  EXPECT_EQ(run_.ReadFile("exit.txt"), "");
  Keys("C-c");
  WaitFor("Detener");
  Keys("Enter");         // Yes: the loop stops and the application starts
  s = WaitFor("Gestion Korma");
  ASSERT_NE(s.find("Clientes"), std::string::npos) << s;
  Keys("C-c");           // outside a long operation: the run ends in order
  EXPECT_EQ(ExitLine(), "EXIT:130\n");
}

TEST_F(TerminalE2E, AScreenOpenedFromAMenuItemTakesTheKeysAndEscapeClosesIt) {
  ASSERT_FALSE(Shell("command -v tmux").empty()) << "tmux is needed (make deps installs it)";
  Start("fields");
  std::string s = WaitFor("Calcular");
  ASSERT_NE(s.find("Salir"), std::string::npos) << s;

  // The item's AcceptRun opens the screen over the menu, labels and all,
  // with the focus in its first field.
  Keys("Enter");
  s = WaitFor("Cantidad:");
  ASSERT_NE(s.find("Cantidad:"), std::string::npos) << s;
  EXPECT_NE(s.find("Precio:"), std::string::npos) << s;
  const std::string opened = s;

  // What is typed lands in the fields and the total follows.
  Keys("3 Tab 4 Tab");
  s = WaitFor("12");
  EXPECT_NE(s.find("Cantidad:   3"), std::string::npos) << s;
  EXPECT_NE(s.find("Total:        12"), std::string::npos) << s;

  // Escape closes the screen: the menu is back and takes the keys again.
  Keys("Escape");
  s = WaitFor("Cantidad:", false);
  EXPECT_EQ(s.find("Cantidad:"), std::string::npos) << s;
  EXPECT_NE(s.find("Calcular"), std::string::npos) << s;

  // Opened again, the screen is where and as it was the first time.
  Keys("Enter");
  s = WaitFor("Cantidad:");
  EXPECT_EQ(s, opened);
  Keys("Escape");
  WaitFor("Cantidad:", false);
  Keys("Escape");
  EXPECT_EQ(ExitLine(), "EXIT:0\n");
}

// The rows of a captured pane above the key bar, each moved `dx` columns
// right, `dy` rows down.
std::vector<std::string> PaneRows(const std::string& pane, size_t dx = 0, size_t dy = 0) {
  std::vector<std::string> rows(dy);
  size_t from = 0;
  for (size_t end; (end = pane.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string row = pane.substr(from, end - from);
    rows.push_back(row.empty() ? row : std::string(dx, ' ') + row);
  }
  if (!rows.empty()) rows.pop_back();   // the key bar
  return rows;
}

TEST_F(TerminalE2E, AResizeKeepsTheMenuCentredAndATinyTerminalSaysSo) {
  ASSERT_FALSE(Shell("command -v tmux").empty()) << "tmux is needed (make deps installs it)";
  Start();
  const std::string at80 = WaitFor("Gestion Korma");
  ASSERT_NE(at80.find("Clientes"), std::string::npos) << at80;
  const std::vector<std::string> rows80 = PaneRows(at80);
  ASSERT_EQ(rows80.size(), 24u) << at80;
  const auto resize = [&](int cols, int rows) {
    Shell("tmux resize-window -t " + session_ + " -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  };

  // 50x12: the menu fits and stands in the middle, whole.
  resize(50, 12);
  std::string s = WaitFor(at80, false);
  s = WaitFor("Gestion Korma");
  std::vector<std::string> rows = PaneRows(s);
  ASSERT_EQ(rows.size(), 11u) << s;
  EXPECT_NE(rows[0].find("Gestion Korma"), std::string::npos) << s;
  const int left = static_cast<int>(rows[0].find_first_not_of(' '));
  int width = 0;   // in characters: the frame's are several bytes
  for (char c : rows[0]) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  const int right = 50 - width;
  EXPECT_LE(std::abs(left - right), 1) << s;

  // 120x40: the picture of 80x25, 20 columns right and 7 rows down (the
  // rows below it blank).
  resize(120, 40);
  std::vector<std::string> want = PaneRows(at80, 20, 7);
  want.resize(39);
  for (int i = 0; i < kPatienceSteps && PaneRows(s = Screen()) != want; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(PaneRows(s), want) << s;

  // Too small: one line says so, and the keys wait for a usable size.
  resize(25, 6);
  s = WaitFor("30x8");
  EXPECT_EQ(s.find("Gestion Korma"), std::string::npos) << s;
  Keys("Enter");
  resize(80, 25);
  s = WaitFor("Gestion Korma");
  EXPECT_EQ(PaneRows(s), rows80) << s;   // the Enter chose nothing
  Keys("Escape");
  EXPECT_EQ(ExitLine(), "EXIT:0\n");
}

// The row of a captured pane (with its colours, capture-pane -e) that
// holds `label`.
std::string RowWith(const std::string& pane, const std::string& label) {
  const size_t at = pane.find(label);
  if (at == std::string::npos) return "";
  const size_t start = pane.rfind('\n', at) + 1;
  return pane.substr(start, pane.find('\n', at) - start);
}

TEST_F(TerminalE2E, EmptyFieldsShowAndTheFocusedFieldIsMarkedAfterEscape) {
  ASSERT_FALSE(Shell("command -v tmux").empty()) << "tmux is needed (make deps installs it)";
  Start();
  WaitFor("Gestion Korma");
  Keys("Enter");
  WaitFor("Fichero de clientes");
  Keys("Enter");
  WaitFor("Busqueda");
  // Searching: the fields that take no input now are blank, yet their
  // extent shows (underlined), not blanks on the window's own colours.
  const std::string underline = "\x1b[4m";
  std::string s = Shell("tmux capture-pane -e -p -t " + session_);
  EXPECT_NE(RowWith(s, "Nombre:").find(underline, RowWith(s, "Nombre:").find("Nombre:")), std::string::npos) << s;

  // A customer found, then Escape: back on the code, its text selected,
  // and the field marked as the focus (its own colours, not those of a
  // field that takes no input).
  Keys("000003 Enter");
  WaitFor("Talleres Moncayo");
  Keys("Escape");
  WaitFor("Busqueda");
  s = Shell("tmux capture-pane -e -p -t " + session_);
  const std::string code = RowWith(s, "Codigo:");
  const size_t value = code.find("000003");
  ASSERT_NE(value, std::string::npos) << s;
  const std::string before = code.substr(code.find("Codigo:"), value - code.find("Codigo:"));
  EXPECT_NE(before.find("\x1b[43m"), std::string::npos) << "the selection's yellow\n" << before;
  Keys("Escape");
  WaitFor("Codigo:", false);
  Keys("Escape");
  WaitFor("Fichero de clientes", false);
  Keys("Escape");
  EXPECT_EQ(ExitLine(), "EXIT:0\n");
}

}  // namespace
}  // namespace gestor::e2e
