// A procedure run at start-up: the application's settings file calls a
// procedure through EXEC$; the procedure loops, branches and writes a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

TEST(ProcedureE2E, SettingsFileRunsAProcedureThatWritesAFile) {
  GestorRun run;
  run.CopyKorma();
  // The loop turns three times: turns 1 and 3 append the number through ' [I]', turn 2 takes GOSUB
  // TWO and appends ' two', giving "Items: 1 two 3"; the quoted 'done' is what EXEC$ hands back.
  run.WriteFile("korma/KMTEST.PRC",
                "; builds the report file\r\n"
                "DEF_FN MAKE\r\n"
                "T$='Items:'\r\n"
                "I=0\r\n"
                "DO_WHILE I<3\r\n"
                "  I=I+1\r\n"
                "  IF I==2\r\n"
                "    GOSUB TWO\r\n"
                "  ELSE\r\n"
                "    T$=T$+' [I]'\r\n"
                "  ENDIF\r\n"
                "LOOP\r\n"
                "WRITE('\\out.txt';-3;T$)\r\n"
                "'done'\r\n"
                "END\r\n"
                ":TWO\r\n"
                "T$=T$+' two'\r\n"
                "RETURN\r\n");
  // The settings file, read at start-up, calls MAKE in KMTEST.PRC and writes its result to
  // result.txt.
  run.WriteFile("korma/KMCLCUSR.DAT",
                "R$=EXEC$('MAKE';'KMTEST.PRC')\r\n"
                "WRITE('\\result.txt';-3;R$)\r\n");
  // Esc alone closes the start menu, ending the run after start-up.
  RunResult r = run.Run({"/DPATH:'korma'"}, "Esc\n");
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  // A path starting with a backslash, such as '\out.txt', lands under root.
  EXPECT_EQ(run.ReadFile("root/out.txt"), "Items: 1 two 3") << r.screen;
  EXPECT_EQ(run.ReadFile("root/result.txt"), "done") << r.screen;
}

}  // namespace
}  // namespace gestor::e2e
