// The real binary: start-up failures, exit codes and headless runs that
// never wait for input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

TEST(StartupE2E, BareBinaryStartsTheDefaultApplication) {
  GestorRun run;
  // Found beside the program: no option names its folder.
  RunResult r = run.Run({}, "dump\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.screen.find("Gestion Korma"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Clientes"), std::string::npos) << r.screen;
  EXPECT_EQ(r.err, "");
}

TEST(StartupE2E, MissingApplicationFailsWithItsCodeAndSaysWhere) {
  GestorRun run;
  // The box is a window of the display: the dump shows it while it is up.
  RunResult r = run.Run({"/APNAME:ZZ01"}, "dump\n");
  EXPECT_EQ(r.exit_code, 164);
  // The error box was shown (and answered) before the program ended.
  EXPECT_NE(r.screen.find("Fichero no encontrado"), std::string::npos) << r.screen;
  // One line on stderr names the file and the host folders it was looked for in.
  EXPECT_NE(r.err.find("application ZZ01 not found: no ZZDICC.DAT in " + run.dir() + ", "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(run.root() + "/Backup/Velko/APPS"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Z:"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\\'), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(StartupE2E, HelpPrintsTheUsageWithoutADisplay) {
  for (const char* ask : {"--help", "-?", "/?", "/HELP"}) {
    GestorRun run;
    RunResult r = run.Run({ask}, "dump\n");
    EXPECT_EQ(r.exit_code, 0) << ask;
    EXPECT_EQ(r.out.rfind("Usage: gestor", 0), 0u) << ask << "\n" << r.out;
    for (const char* part : {"/APNAME", "/DPATH", "GESTOR_ROOT", "Exit status"}) {
      EXPECT_NE(r.out.find(part), std::string::npos) << ask << " " << part;
    }
    EXPECT_EQ(r.screen, "") << ask;   // nothing was shown
  }
}

TEST(StartupE2E, LanguageFileReplacesNumberedMessages) {
  GestorRun run;
  // The first language file found beside the program's working folder wins;
  // numbers it does not hold keep their built-in texts.
  run.WriteFile("VK_LANG_EN.MSJ",
                "* messages in English\r\n"
                "0009 Failure: \r\n"
                "0013 Fatal error\r\n");
  RunResult r = run.Run({"/APNAME:ZZ"}, "dump\n");   // the box, dumped while it is up
  EXPECT_EQ(r.exit_code, 164);
  EXPECT_NE(r.screen.find("Fatal error"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Failure: Fichero no encontrado"), std::string::npos) << r.screen;
  EXPECT_EQ(r.screen.find("Alerta de Mensaje Fatal"), std::string::npos) << r.screen;
}

TEST(StartupE2E, RunOptionWithABlankRunsItsAction) {
  GestorRun run;
  run.CopyApp("../../apps/korma", "korma");
  // The action's own verb is not available: its error box proves it ran
  // instead of the start menu.
  RunResult r = run.Run({"/DPATH:'korma'", "/RUN:'Perform X'"}, "dump\n");
  EXPECT_EQ(r.exit_code, 163);
  EXPECT_NE(r.screen.find("Proceso no definido"), std::string::npos) << r.screen;
}

TEST(StartupE2E, FailingSettingsFileIsReportedOnItsOwn) {
  GestorRun run;
  run.CopyApp("../../apps/korma", "korma");
  // Found only through /DPATH: the first search's miss is no error.
  run.WriteFile("korma/KMCLCUSR.DAT", "A#=(1+\r\n");
  RunResult r = run.Run({"/DPATH:'korma'"}, "dump\n");
  EXPECT_EQ(r.exit_code, 129);
  EXPECT_EQ(r.screen.find("KMDICC.DAT"), std::string::npos) << r.screen;
}

TEST(StartupE2E, AnOptionWrittenAlmostRightIsNamedOnStderr) {
  GestorRun run;
  run.CopyApp("../../apps/korma", "korma");
  // The slip is said and the run goes on without it: the default
  // application opens, since /APNAM names nothing.
  RunResult r = run.Run({"/DPATH:'korma'", "/APNAM:TUTORIAL", "/TRASE:1", "-apstrat:X,1", "/ZZZ:1"}, "dump\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.screen.find("Gestion Korma"), std::string::npos) << r.screen;
  EXPECT_EQ(r.err,
            "gestor: unknown option /APNAM (did you mean /APNAME?)\n"
            "gestor: unknown option /TRASE (did you mean /TRACE?)\n"
            "gestor: unknown option /apstrat (did you mean /APSTART?)\n"
            "gestor: unknown option /ZZZ (gestor --help lists the options)\n");
}

TEST(StartupE2E, AStartMenuThatIsNotThereEndsTheRunSayingSo) {
  GestorRun run;
  run.CopyApp("../../apps/korma", "korma");
  RunResult r = run.Run({"/DPATH:'korma'", "/APSTART:NOPE,1"}, "dump\n");
  EXPECT_EQ(r.exit_code, 164);
  EXPECT_EQ(r.err, "gestor: start menu NOPE not found: no NOPE.PMT in " + run.dir() + "/korma (/APSTART:menu,1)\n");
  EXPECT_EQ(r.screen.find("+="), std::string::npos) << "no empty frame\n" << r.screen;
  // The menu that is there opens as before.
  r = run.Run({"/DPATH:'korma'", "/APSTART:KORMA-I,1"}, "dump\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.screen.find("Clientes"), std::string::npos) << r.screen;
}

}  // namespace
}  // namespace gestor::e2e
