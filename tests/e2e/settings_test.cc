// The real binary evaluates the application's settings file at start-up:
// values computed with built-in functions and written out with WRITE.
#include <gtest/gtest.h>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

TEST(SettingsE2E, SettingsFileComputesWithBuiltInsAndWritesFiles) {
  GestorRun run;
  run.CopyApp("../../apps/korma", "korma");
  run.WriteFile("korma/KMCLCUSR.DAT",
                "N$=FN$PARM('uno,dos,tres';2);U$=FN$CHNG('abc';'UCASE')\r\n"
                "D$=FN$MIDS('abcdef';2;3);S#=FN#ACUM(I;I;1;4)\r\n"
                "WRITE('\\out.txt';-3;N$+'|'+U$+'|'+D$)\r\n"
                "WRITE('\\sum.txt';-3;S#)\r\n");
  // The fixed settings file runs after the user's and sees its variables.
  run.WriteFile("korma/KMCLCFIX.DAT", "WRITE('\\fix.txt';-3;FN$CHNG(N$;'UCASE'))\r\n");
  // An action that does nothing ends the run right after the settings.
  RunResult r = run.Run({"/DPATH:'korma'", "/RUN:'PrcExec X'"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(run.ReadFile("root/out.txt"), "dos|ABC|bcd");
  EXPECT_EQ(run.ReadFile("root/sum.txt"), "10");
  EXPECT_EQ(run.ReadFile("root/fix.txt"), "DOS");
}

}  // namespace
}  // namespace gestor::e2e
