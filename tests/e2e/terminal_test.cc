// The real binary in a real terminal: tmux runs gestor on the default
// application, keys go in with send-keys and capture-pane shows what a
// person sees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace gestor::e2e
