// Environment slots, command-line normalisation, options and %NAME% expansion.
#include "base/environment.h"

#include <string>

#include "runtime/dyn_strings.h"
#include "test_support.h"

namespace gestor {
namespace {

using EnvironmentTest = RuntimeTest;

// Environment slots are numbered entries of the kDynEnv DynStrings group. kEnvApDesc is slot 3, as
// the name table below also shows.
TEST_F(EnvironmentTest, SlotsLiveInGroupZero) {
  EXPECT_EQ(Show(EnvGet(kEnvApDesc)), "");
  ASSERT_EQ(EnvSet(kEnvApDesc, "Gestion Korma"), kOk);
  EXPECT_EQ(Show(DynGet(kDynEnv, 3)), "Gestion Korma");
  // With its last argument false, EnvSetDefault leaves a non-empty slot alone but fills an empty
  // one (the language case). With true it overwrites.
  EXPECT_EQ(EnvSetDefault(kEnvApDesc, "Otra", false), kOk);
  EXPECT_EQ(Show(EnvGet(kEnvApDesc)), "Gestion Korma");
  EXPECT_EQ(EnvSetDefault(kEnvApDesc, "Otra", true), kOk);
  EXPECT_EQ(Show(EnvGet(kEnvApDesc)), "Otra");
  EXPECT_EQ(EnvSetDefault(kEnvLanguage, "ES", false), kOk);
  EXPECT_EQ(Show(EnvGet(kEnvLanguage)), "ES");
  // A slice that already carries an error is not stored: its code comes back as EnvSet's result.
  EXPECT_EQ(EnvSet(kEnvApDesc, StrSlice::Err(kErrStrOutBound)), kErrStrOutBound);

  // Names match only in lower case: "APNAME" gives -1. "docpath" and "docroot" both give slot 5.
  // Unknown names such as "datem" give -1.
  struct { const char* name; int slot; } names[] = {
      {"envron", 0}, {"cmdline", 1}, {"apname", 2}, {"apdesc", 3}, {"langmodule", 4},
      {"docpath", 5}, {"docroot", 5}, {"helppath", 7}, {"funclist", 8}, {"butlabels", 9},
      {"maskparms", 10}, {"APNAME", -1}, {"datem", -1}};
  for (const auto& n : names) EXPECT_EQ(EnvSlotOfName(StrOf(n.name)), n.slot) << n.name;
}

// The first two 30000-byte values are stored. The third no longer fits beside them, so it fails
// with kErrStrOutBound and its slot stays empty rather than holding a cut value.
TEST_F(EnvironmentTest, FullDynStringsIsReported) {
  std::string big(30000, 'x');
  ASSERT_EQ(EnvSet(kEnvFuncList, StrOf(big)), kOk);
  ASSERT_EQ(EnvSet(kEnvButLabels, StrOf(big)), kOk);
  EXPECT_EQ(EnvSet(kEnvMaskParms, StrOf(big)), kErrStrOutBound);
  EXPECT_EQ(Show(EnvGet(kEnvMaskParms)), "");
}

// Outside quotes, leading blanks go and runs of blanks shrink to one, while blanks inside a quoted
// value stay. After the first word, "-" and "--" before a word become "/". The first word itself
// is kept as written, as "-APNAME:abc" shows.
TEST_F(EnvironmentTest, CommandLineIsNormalised) {
  struct Case { const char16_t* line; const char* stored; };
  const Case cases[] = {
      {u"  /APNAME:korma-i   /RUN='Menu X,1'", "/APNAME:korma-i /RUN='Menu X,1'"},
      {u"x --apname:abc", "x /apname:abc"},
      {u"-APNAME:abc", "-APNAME:abc"},
      {u"prog   /RUN='a    b'  -x", "prog /RUN='a    b' /x"},
      {u"a     b", "a b"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(CmdLineStore(c.line), kOk);
    EXPECT_EQ(Show(EnvGet(kEnvCmdLine)), c.stored);
  }
}

// Values come back upper-cased, except quoted ones, which lose their quotes and keep their case
// ("Menu X,1"). A name preceded by a letter is no match, and an option inside a quoted value is
// not seen.
TEST_F(EnvironmentTest, OptionValues) {
  struct Case { const char16_t* line; uint16_t option; const char* value; };
  const Case cases[] = {
      {u"  /APNAME:korma-i   /RUN='Menu X,1'", kOptApName, "KORMA-I"},
      {u"  /APNAME:korma-i   /RUN='Menu X,1'", kOptRun, "Menu X,1"},
      {u"x --apname:abc", kOptApName, "ABC"},
      {u"-APNAME:abc", kOptApName, ""},
      {u"APNAME=abc", kOptApName, "ABC"},
      {u"p /APNAME=x /APNAME:y", kOptApName, "Y"},          // ":" is looked for first
      {u"p /XAPNAME:x", kOptApName, ""},                    // preceded by a letter
      {u"p /DPATH:'Z:\\home\\me' /MODE:prntofile", kOptDPath, "Z:\\home\\me"},
      {u"p /DPATH:'Z:\\home\\me' /MODE:prntofile", kOptMode, "PRNTOFILE"},
      {u"p /trace:3&/run:x", kOptTrace, "3"},
      {u"p /HELP:", kOptHelp, "YES"},
      {u"p /?:", kOptHelp, "YES"},
      {u"p /help:no", kOptHelp, "NO"},
      {u"p /RUN:x", kOptHelp, ""},
      {u"p /RUN:", kOptRun, ""},
      // A "/" or ":" inside a value ends it only where another option starts.
      {u"p /APNAME:XX /DPATH:apps/xx", kOptDPath, "APPS/XX"},
      {u"p /DPATH:/home/me/app /APNAME:tu", kOptApName, "TU"},
      {u"p /DPATH:Z:\\home/APNAME:tu", kOptDPath, "Z:\\HOME"},
      {u"p /trace:3/run:x", kOptRun, "X"},
      {u"p /trace:3:run:x", kOptTrace, "3"},
      {u"p /RUN:'x /APNAME:y'", kOptApName, ""},   // inside a quoted value
      // The help option written bare, as "/?", "--help" and "-?" are.
      {u"p /?", kOptHelp, "YES"},
      {u"p /help /APNAME:x", kOptHelp, "YES"},
      {u"p /helpme", kOptHelp, ""},
      {u"p /RUN", kOptRun, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(CmdLineStore(c.line), kOk);
    // The mark lets each case check how many slices OptValue leaves on the string stack, and lets
    // it release them before the next case.
    const uint16_t mark = StackMark();
    EXPECT_EQ(Show(OptValue(c.option)), c.value) << Show(EnvGet(kEnvCmdLine)) << " option " << c.option;
    EXPECT_LE(StackMark(), mark + 1);   // at most the one result is left
    StackRelease(mark);
  }
  EXPECT_EQ(Show(OptName(kOptTrace)), "TRACE");
  // OptName lists every spelling of an option, separated by ";". Number 0, and any number past
  // kOptJson (the last option), give "".
  EXPECT_EQ(Show(OptName(kOptHelp)), "?;HELP");
  EXPECT_EQ(Show(OptName(0)), "");
  EXPECT_EQ(Show(OptName(kOptJson)), "JSON");
  EXPECT_EQ(Show(OptName(kOptJson + 1)), "");
  EXPECT_EQ(Show(OptValue(0)), "");
  EXPECT_EQ(Show(OptValue(kOptJson + 1)), "");

  ASSERT_EQ(CmdLineStore(u"p /mode:prntofile"), kOk);
  // OptIn gives the 1-based position of the option's value in the comma list: PRNTOFILE is the
  // second element, so 2. It gives 0 when the value is absent.
  EXPECT_EQ(OptIn(kOptMode, "ADMIN,PRNTOFILE"), 2);
  EXPECT_EQ(OptIn(kOptRun, "ADMIN,PRNTOFILE"), 0);
  EXPECT_EQ(OptIn(kOptRun, ",X"), 0);   // absent is never an empty element
}

// OptText differs from OptValue in keeping the value's case. Quotes are still removed, and an
// absent option gives "".
TEST_F(EnvironmentTest, OptionTextKeepsCaseAndHelpIsAsked) {
  ASSERT_EQ(CmdLineStore(u"p /APNAME:XX /DPATH:'apps/My App'"), kOk);
  EXPECT_EQ(Show(OptText(kOptDPath)), "apps/My App");
  ASSERT_EQ(CmdLineStore(u"p /DPATH:/home/Me/app"), kOk);
  EXPECT_EQ(Show(OptText(kOptDPath)), "/home/Me/app");
  EXPECT_EQ(Show(OptText(kOptRun)), "");

  // OptHelpAsked reads a plain line without CmdLineStore. Among these cases, only the value "no"
  // or a "/?" inside a quoted value leaves help unasked.
  struct { const char* line; bool asked; } help[] = {
      {"gestor /?", true}, {"gestor /help", true}, {"gestor /HELP:si", true},
      {"gestor /APNAME:x /?", true}, {"gestor /HELP:no", false}, {"gestor /RUN:'/?'", false},
      {"gestor /x", false}, {"gestor", false},
  };
  for (const auto& h : help) EXPECT_EQ(OptHelpAsked(h.line), h.asked) << h.line;

  // The checker's switches are read the same way, each on its own.
  struct { const char* line; bool check; bool json; } switches[] = {
      {"gestor /check", true, false}, {"gestor /CHECK /json", true, true},
      {"gestor /check:no /json:si", false, true}, {"gestor /RUN:'/check'", false, false},
      {"gestor /checkup", false, false}, {"gestor /?", false, false},
  };
  // OptSwitchAsked judges each switch on its own: "/check:no" turns off only check, while json is
  // still asked. Option number 0 is never asked.
  for (const auto& s : switches) {
    EXPECT_EQ(OptSwitchAsked(s.line, kOptCheck), s.check) << s.line;
    EXPECT_EQ(OptSwitchAsked(s.line, kOptJson), s.json) << s.line;
    EXPECT_FALSE(OptSwitchAsked(s.line, 0)) << s.line;
  }

  // A word starts an option only when a known name follows the prefix and then ends or meets ":"
  // or "=". That is why "/usr/bin", "/RUNX:1" and "/HELPME" do not.
  struct { const char* word; bool starts; } words[] = {
      {"/APNAME:x", true}, {"--help", true}, {"-?", true}, {"/dpath=a b", true},
      {"/usr/bin", false}, {"CLIENTES,1", false}, {"/RUNX:1", false}, {"/HELPME", false},
  };
  for (const auto& w : words) EXPECT_EQ(OptStartsWord(w.word), w.starts) << w.word;
}

// AppIdentify takes the first comma element of /apname, upper-cased ("AB01"). Without the option
// it takes the default name. An empty default description leaves the stored one, and an empty
// language becomes "ES". The trace level is 5 with /trace:4 and 1 without it.
TEST_F(EnvironmentTest, StartUpIdentification) {
  ASSERT_EQ(CmdLineStore(u"p /apname:ab01,x /trace:4"), kOk);
  EXPECT_EQ(TraceLevel(), 5);
  ASSERT_EQ(AppIdentify("KM0001", "Gestion Korma"), kOk);
  EXPECT_EQ(Show(EnvGet(kEnvApName)), "AB01");
  EXPECT_EQ(Show(EnvGet(kEnvApDesc)), "Gestion Korma");
  EXPECT_EQ(Show(EnvGet(kEnvLanguage)), "ES");
  ASSERT_EQ(CmdLineStore(u"p"), kOk);
  EXPECT_EQ(TraceLevel(), 1);
  ASSERT_EQ(EnvSet(kEnvLanguage, "EN"), kOk);
  ASSERT_EQ(AppIdentify("KM0001", ""), kOk);
  EXPECT_EQ(Show(EnvGet(kEnvApName)), "KM0001");
  EXPECT_EQ(Show(EnvGet(kEnvApDesc)), "Gestion Korma");
  EXPECT_EQ(Show(EnvGet(kEnvLanguage)), "EN");
}

// %APNAME% gives only the name's first two letters ("KM0001" to "KM"), and unknown names vanish.
// In the database value, " srv " comes out as "srv", "'Ventas'" as "Ventas", and "user" and "pw"
// upper-cased.
TEST_F(EnvironmentTest, ExpandsEnvironmentReferences) {
  ASSERT_EQ(CmdLineStore(u"p /RUN:x"), kOk);
  ASSERT_EQ(EnvSet(kEnvApName, "KM0001"), kOk);
  ASSERT_EQ(EnvSet(kEnvApDesc, "Korma"), kOk);
  ASSERT_EQ(EnvSet(kEnvLanguage, "ES"), kOk);
  ASSERT_EQ(EnvSet(kEnvDataFolders, "\\My Documents"), kOk);
  ASSERT_EQ(EnvSet(kEnvDocsFolder, "\\Docs"), kOk);
  ASSERT_EQ(EnvSet(kEnvHelpFolder, "\\Help"), kOk);
  // Elements are normalised: trimmed ones and quoted ones keep their case.
  ASSERT_EQ(EnvSet(kEnvDatabase, " srv , 'Ventas',user,pw"), kOk);
  struct Case { const char* text; const char* expanded; };
  const Case cases[] = {
      {"%APNAME%CLCUSR.DAT", "KMCLCUSR.DAT"},
      {"%FOO%x", "x"},
      {"[%APDESCRIP%|%LANGMODULE%|%COMMANDLINE%]", "[Korma|ES|p /RUN:x]"},
      {"%DOCPATH%;%DATAPATH%;%HELPPATH%", "\\My Documents;\\Docs;\\Help"},
      {"%DATABASE_HOST%/%DATABASE_DBNAME%/%DATABASE_USER%/%DATABASE_PASSW%", "srv/Ventas/USER/PW"},
      {"%APNAME%-%APNAME%", "KM-KM"},
      {"apname", "apname"},
      {"%apname%x", "x"},                       // names are exact
      {"'%APNAME%'", "'%APNAME%'"},             // only quoted: stays
      {"'%APNAME%' %APNAME%", "'%APNAME%' KM"},
      {"100%", "100%"},
      {"'50%' %APNAME%", "'50%' KM"},          // a quoted "%" opens no pair
  };
  for (const Case& c : cases) {
    const uint16_t mark = StackMark();
    EXPECT_EQ(Show(EnvExpand(StrOf(c.text))), c.expanded) << c.text;
    // Unlike OptValue, EnvExpand leaves exactly one slice on the string stack.
    EXPECT_EQ(StackMark(), mark + 1);   // just the one result is left
    StackRelease(mark);
  }
  // A value naming itself ends the expansion instead of looping.
  ASSERT_EQ(EnvSet(kEnvApDesc, "%APDESCRIP%"), kOk);
  // "<%APDESCRIP%>" expands to the value "%APDESCRIP%" once. The reference that this leaves behind
  // is not expanded again.
  EXPECT_EQ(Show(EnvExpand("<%APDESCRIP%>")), "<%APDESCRIP%>");
}

// The password goes into no DynStrings slot: the stored command line holds
// a mask in its place, and only the option asked for by name gives it.
TEST_F(EnvironmentTest, PasswordIsKeptOutOfTheCommandLine) {
  struct Case {
    const char16_t* line;
    const char* stored;
    const char* value;    // OptValue
    const char* secret;   // as ENVRON$ gives it
  };
  // Any non-empty password becomes exactly five asterisks, whatever its length, and an empty one
  // stays empty. OptValue upper-cases the password ("ABC"), while CmdLineSecret keeps its case.
  // With two occurrences the ":" form wins, as it does for APNAME. "/PASSWORD" is a different
  // name.
  const Case cases[] = {
      {u"p /PASSW:abc /RUN:x", "p /PASSW:***** /RUN:x", "ABC", "abc"},
      {u"p -passw:'Se cret'", "p /passw:*****", "Se cret", "Se cret"},
      {u"p /PASSW=a&PASSW:b", "p /PASSW=*****&PASSW:*****", "B", "b"},
      {u"p /PASSW: /USER:u", "p /PASSW: /USER:u", "", ""},
      {u"p /PASSWORD:x", "p /PASSWORD:x", "", ""},
  };
  for (const Case& c : cases) {
    StackFrame frame;
    ASSERT_EQ(CmdLineStore(c.line), kOk);
    EXPECT_EQ(Show(EnvGet(kEnvCmdLine)), c.stored) << c.stored;
    EXPECT_EQ(Show(OptValue(kOptPassw)), c.value) << c.stored;
    EXPECT_EQ(Show(CmdLineSecret()), c.secret) << c.stored;
  }
  // The secret name matches only in lower case.
  EXPECT_TRUE(IsSecretOption("passw"));
  EXPECT_FALSE(IsSecretOption("Passw"));
}

// Hostile values end the expansion at once instead of growing it to the
// longest text a slice can hold.
TEST_F(EnvironmentTest, SelfReferencesStopGrowing) {
  // The command line holds its own reference. Expanding it puts the value in once and leaves the
  // inner %COMMANDLINE% as text.
  ASSERT_EQ(CmdLineStore(u"p /RUN:'a' x%COMMANDLINE%"), kOk);
  EXPECT_EQ(Show(EnvExpand("<%COMMANDLINE%>")), "<p /RUN:'a' x%COMMANDLINE%>");
  // A cycle through two names stops after a bounded number of passes.
  ASSERT_EQ(CmdLineStore(u"p %APDESCRIP%"), kOk);
  ASSERT_EQ(EnvSet(kEnvApDesc, "d%COMMANDLINE%"), kOk);
  StackFrame frame;
  // The command line "p %APDESCRIP%" and the description "d%COMMANDLINE%" refer to each other.
  // Each pass adds "p d", so the text grows as "p dp dp ..." until kExpandMaxPasses stops it.
  const StrSlice cycled = EnvExpand("%COMMANDLINE%");
  ASSERT_TRUE(cycled.ok());
  // The bound is loose: each pass adds only three characters, well under 20.
  EXPECT_LT(cycled.len, 20 * kExpandMaxPasses);
  EXPECT_EQ(Show(StrSub(cycled, 0, 8)), "p dp dp ");
}

}  // namespace
}  // namespace gestor
