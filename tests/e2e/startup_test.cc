// The real binary: start-up failures, exit codes and headless runs that
// never wait for input.
#include <gtest/gtest.h>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

TEST(StartupE2E, MissingDictionaryFailsInitialisationWithItsCode) {
  GestorRun run;
  RunResult r = run.Run({});
  EXPECT_EQ(r.exit_code, 164);
  // The error box was shown (and answered) before the program ended.
  EXPECT_NE(r.screen.find("Fichero no encontrado"), std::string::npos) << r.screen;
}

}  // namespace
}  // namespace gestor::e2e
