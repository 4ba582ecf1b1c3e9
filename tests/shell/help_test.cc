// Help: where help files are found, the sections of help text files, the
// About text, and what the "Help" action shows for each kind of argument.
#include <gtest/gtest.h>

#include <string>

#include "expr/variables.h"
#include "runtime/hooks.h"
#include "runtime/str_stack.h"
#include "shell/help.h"
#include "shell/shell_fixture.h"

namespace gestor {
namespace {

// Builds on ShellTest, which supplies the root_ folder, Write and the g_shown list of boxes used
// below.
class HelpTest : public ShellTest {
 protected:
  // The found path is copied into a std::string before the frame goes out of scope at the return.
  std::string Find(const char* name) {
    StackFrame frame;
    return HelpFind(StrOf(name)).str();
  }
};

TEST_F(HelpTest, HelpFilesAreFoundInTheDataFoldersThenTheHelpFolderThenInTheLanguage) {
  struct Case {
    const char* name;
    std::vector<std::string> files;   // host-relative
    const char* language;
    std::string expect;
  };
  // Paths are written host-relative, and results come back with backslashes and a leading
  // backslash; a name found nowhere gives "".
  const Case cases[] = {
      {"A.HLP", {"app/A.HLP", "app/Help/A.HLP"}, "", "\\app\\A.HLP"},
      {"A.HLP", {"app/Help/A.HLP"}, "", "\\app\\Help\\A.HLP"},
      // The language form only when the plain name is nowhere.
      {"A.HLP", {"app/Help/A_en.HLP"}, "EN", "\\app\\Help\\A_en.HLP"},
      {"A.HLP", {"app/Help/A_en.HLP", "app/Help/A.HLP"}, "EN", "\\app\\Help\\A.HLP"},
      // No name: the application's help file.
      {"", {"app/KMHELP.HLP"}, "", "\\app\\KMHELP.HLP"},
      {"A.HLP", {"app/B.HLP"}, "", ""},
  };
  for (const Case& c : cases) {
    // Removing the app folder first keeps files of one row from being found in the next.
    RemoveTempDir(root_ + "/app");
    for (const std::string& f : c.files) Write(f, "01 x\r\n");
    ASSERT_EQ(EnvSet(kEnvLanguage, StrOf(c.language)), kOk);
    // front() names the case in the message; every row lists at least one file.
    EXPECT_EQ(Find(c.name), c.expect) << c.name << " with " << c.files.front();
  }
}

TEST_F(HelpTest, AHelpTextBoxShowsTheSectionsLinesFirstAsCaption) {
  // Each line starts with its section number; a section's first line is its caption and its other
  // lines are joined with CRLF, even when lines of other sections come between, as "Linea uno" and
  // "Linea dos" show; section 2, with a caption alone, gives empty text.
  Write("app/KMCLI.HLP",
        "01 Titulo\r\n01 Linea uno\r\n02 Otra\r\n 3 Tres\r\n03 y su texto\r\n01 Linea dos\r\n");
  // The "0015 no" line must not end up in section 150's text.
  Write("app/KMLARGO.HLP", "0150 Largo\r\n0150 texto largo\r\n0015 no\r\n");
  struct Case {
    const char* args;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {"KMCLI.HLP,1", "Titulo", "Linea uno\r\nLinea dos"},
      {"KMCLI.HLP,2", "Otra", ""},
      {"KMCLI.HLP,3", "Tres", "y su texto"},   // blanks in the number count as zeros
      {"KMLARGO.HLP,150", "Largo", "texto largo"},   // four-character numbers above 100
  };
  for (const Case& c : cases) {
    g_shown.clear();
    StackFrame frame;
    ASSERT_EQ(HelpTextBox(StrOf(c.args)), kOk) << c.args;
    ASSERT_EQ(g_shown.size(), 1u) << c.args;
    EXPECT_EQ(g_shown[0].caption, c.caption) << c.args;
    EXPECT_EQ(g_shown[0].text, c.text) << c.args;
  }
}

TEST_F(HelpTest, AMissingSectionOrFileGives164WithThePageInTheIncidents) {
  Write("app/KMCLI.HLP", "01 Titulo\r\n");
  // A missing section and a missing file both fail the same way and put the argument text,
  // unchanged, in the incidents; neither shows a box.
  for (const char* args : {"KMCLI.HLP,7", "NADA.HLP,1"}) {
    IncidentClear();
    StackFrame frame;
    EXPECT_EQ(HelpTextBox(StrOf(args)), kErrFileNotFound) << args;
    EXPECT_EQ(IncidentText().str(), args);
  }
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(HelpTest, TheAboutTextFillsMessage0076) {
  // The expected text gives the executable without its quotes and the /DPATH folder as "\app".
  ASSERT_EQ(EnvSet(kEnvCmdLine, "'Z:\\usr\\bin\\gestor' /DPATH:'app'"), kOk);
  ASSERT_EQ(EnvSet(kEnvLanguage, "ES"), kOk);
  SysVarSet(kSysPrecis, 2);
  StackFrame frame;
  EXPECT_EQ(AboutText().str(),
            "Motor de aplicaciones gestor (c) 2017\r\n\r\n"
            "Gestion Korma\r\n\r\n"
            "Versi\xF3n 2.20 (0,ES,2,1500)\r\n\r\n"
            "Ejecutable: Z:\\usr\\bin\\gestor\r\n"
            "Carpeta Def: \\app\r\n"
            "Carpeta Comun: \\My Documents");
}

TEST_F(HelpTest, TheHelpActionShowsAboutTextsOrTheMissingPageBox) {
  Write("app/KMCLI.HLP", "01 Codigo\r\n01 El codigo del cliente\r\n");
  struct Case {
    const char* args;
    std::string caption;
    std::string text;   // its start
  };
  // Every row returns kOk: "About" gives the About text, a present section shows its own box, and
  // anything else shows the missing-page box, with the argument on a second line when one was
  // given.
  const Case cases[] = {
      {"About", "Acerca de", "Motor de aplicaciones"},
      {"KMCLI.HLP,1", "Codigo", "El codigo del cliente"},
      {"", "P\xE1ginas de Ayuda", "Pagina de Ayuda no definida"},   // no index page
      {"KMCLI.HLP,4", "P\xE1ginas de Ayuda", "Pagina de Ayuda no definida\r\nKMCLI.HLP,4"},
      {"otra.html", "P\xE1ginas de Ayuda", "Pagina de Ayuda no definida\r\notra.html"},
  };
  for (const Case& c : cases) {
    g_shown.clear();
    StackFrame frame;
    EXPECT_EQ(HelpAction(StrOf(c.args)), kOk) << c.args;
    ASSERT_EQ(g_shown.size(), 1u) << c.args;
    EXPECT_EQ(g_shown[0].caption, c.caption) << c.args;
    // Only the start of each text is compared, since the About text and the box texts run on.
    EXPECT_EQ(g_shown[0].text.substr(0, c.text.size()), c.text) << c.args;
  }
}

TEST_F(HelpTest, AnIndexPageOpensTheViewerInsteadOfTheBox) {
  // Without a display the viewer closes at once; no box says the page is
  // missing.
  for (const char* page : {"app/Help/KMindex.html", "app/index.html"}) {
    // Each index location is tried alone, so either one is enough to open the viewer.
    RemoveTempDir(root_ + "/app");
    Write(page, "<h1>Indice</h1>");
    g_shown.clear();
    StackFrame frame;
    EXPECT_EQ(HelpAction(StrSlice()), kOk);
    EXPECT_TRUE(g_shown.empty()) << page << ": " << (g_shown.empty() ? "" : g_shown[0].text);
  }
}

TEST_F(HelpTest, F1InAScreenReachesTheHelpTextsThroughTheHook) {
  // Connecting registers the help service under kHookHelp; it takes the same "file,section"
  // argument as the Help action, shows the section's box, and gives kErrFileNotFound for a section
  // that is not there.
  HelpConnect(true);
  const HelpService help = HookFind<kHookHelp>();
  ASSERT_NE(help, nullptr);
  Write("app/KMART.HLP", "02 Descripcion\r\n02 Nombre del articulo\r\n");
  StackFrame frame;
  EXPECT_EQ(help(StrSlice("KMART.HLP,2")), kOk);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].caption, "Descripcion");
  EXPECT_EQ(help(StrSlice("KMART.HLP,3")), kErrFileNotFound);
}

}  // namespace
}  // namespace gestor
