// An installed copy: `cmake --install` into a temporary prefix, then the
// installed program started from another folder runs the default
// application from its share folder and writes nothing there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

size_t FilesUnder(const fs::path& dir) {
  size_t n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

TEST(InstallE2E, InstalledProgramRunsTheDefaultApplicationFromAnywhere) {
  GestorRun run;
  const fs::path prefix = fs::path(run.dir()) / "prefix";
  RunResult install = run.RunShell(std::string("'") + GESTOR_CMAKE + "' --install '" + GESTOR_BUILD_DIR +
                                       "' --prefix '" + prefix.string() + "'",
                                   run.dir());
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  for (const char* file : {"bin/gestor", "share/gestor/apps/korma/KMDICC.DAT", "share/gestor/apps/korma/KORMA-I.PMT",
                           "share/gestor/apps/tutorial/TUDICC.DAT", "share/man/man1/gestor.1",
                           "bin/gestor-web", "share/gestor/web/index.html", "share/gestor/web/app.js"}) {
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  }
  const size_t installed = FilesUnder(prefix);

  fs::create_directories(fs::path(run.dir()) / "elsewhere");
  RunResult r = run.RunShell("'" + (prefix / "bin" / "gestor").string() + "'", run.dir() + "/elsewhere", "dump\n");
  EXPECT_EQ(r.exit_code, 0) << r.err << r.screen;
  EXPECT_NE(r.screen.find("Gestion Korma"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Clientes"), std::string::npos) << r.screen;
  EXPECT_EQ(FilesUnder(prefix), installed);   // nothing written in the install folder

  RunResult help = run.RunShell("'" + (prefix / "bin" / "gestor").string() + "' --help", run.dir());
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: gestor"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace gestor::e2e
