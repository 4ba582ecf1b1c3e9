// The real binary evaluates the application's settings file at start-up:
// values computed with built-in functions and written out with WRITE.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

// The password option reaches the application only when it asks for it by
// name: the command line it keeps, the screen dumps, the procedure trace,
// the error texts and the files the run leaves hold a mask instead.
TEST(SettingsE2E, PasswordOptionLeavesNoTrace) {
  GestorRun run;
  run.CopyApp("../../apps/korma", "korma");
  run.WriteFile("korma/KMCLCUSR.DAT",
                "WRITE('\\cmd.txt';-3;_$(0;1)+'|'+_$(0;.cmdline)+'|'+ENVRON$('PASSW';1))\r\n"
                "X$=EXEC$('GO';'P.PRC')\r\n");
  // The failing open puts the command line into the error text.
  run.WriteFile("korma/P.PRC",
                "DEF_FN GO\r\nC$=_$(0;1)\r\nWRITE('\\proc.txt';-3;C$)\r\nS=FILESEL('\\none\\'+C$;8)\r\n");
  const std::string secret = "Zq7secretWord";
  RunResult r = run.Run({"/DPATH:'korma'", "/TRACE:9", "/passw:" + secret}, "dump\n");
  EXPECT_EQ(r.exit_code, 164);
  const std::string cmd = run.ReadFile("root/cmd.txt");
  EXPECT_NE(cmd.find("/passw:*****"), std::string::npos) << cmd;
  EXPECT_EQ(cmd.substr(cmd.rfind('|') + 1), secret);   // asked for by name
  EXPECT_NE(run.ReadFile("root/proc.txt").find("/passw:*****"), std::string::npos);
  EXPECT_NE(r.screen.find("/passw:*****"), std::string::npos) << r.screen;
  EXPECT_EQ(r.screen.find(secret), std::string::npos) << r.screen;
  // Nothing else the run wrote holds it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(run.dir())) {
    if (!entry.is_regular_file() || entry.path().filename() == "cmd.txt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace gestor::e2e
