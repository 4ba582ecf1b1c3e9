// A small library-desk application (tests/apps/loans) in the real binary:
// a member file, and the loans as documents (a header per member, a line
// per book).
//
// Relational update: every slot of a file's update lines writes its name to
// one file, so the file shows which slots a save ran, in order. The member
// file has two slots; the loans document file has three: its header record
// runs slots 0 and 1, its line records slots 0 and 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

// A new member saved with Ctrl+End.
constexpr char kNewMember[] = "type 000001\nEnter\ntype Ana\nCtrl+End\nEsc\nEsc\n";
// A loan for member 000001 of two books, written from the summary.
constexpr char kNewLoan[] = "type 000001\nEnter\ntype B1\nTab\ntype B2\nTab\nPgDn\nEnter\nEsc\n";
// The summary screen of the loans, with and without a selection of its own.
constexpr char kSummary[] =
    "03 SCREENSIZE$=\"40,3\":FD$=\"_N#\":FILEDEF$=\",2\":ASSIGN$=\"_LLST\":WRITECAB0$=\"BOOK{2}=''\"";

TEST(LibraryE2E, ASaveRunsEachSelectedSlotOnce) {
  const std::string loan = "L0-0 L1-0 L0-1 L2-1 L0-2 L2-2 ";
  struct Case {
    const char* name;
    const char* action;
    const char* keys;
    std::string selection;   // RELOPT% of the loans' summary screen
    std::string want;
  } cases[] = {
      {"two slots", "MantMain MEMBERS,1", kNewMember, "", "slot0 slot1 "},
      {"document", "MantMovs LOANS,1", kNewLoan, "", loan},
      {"quoted selection", "MantMovs LOANS,1", kNewLoan, ":RELOPT%=\"1+(N_LINE{loans}>0)\"", loan},
      {"plain selection", "MantMovs LOANS,1", kNewLoan, ":RELOPT%=1+(N_LINE{loans}>0)", loan},
      {"slot 0 alone", "MantMovs LOANS,1", kNewLoan, ":RELOPT%=0", "L0-0 L0-1 L0-2 "},
  };
  for (const Case& c : cases) {
    GestorRun run;
    run.CopyApp("loans", "loans");
    const std::string screens = run.ReadFile("loans/LOANS.PPN");
    run.WriteFile("loans/LOANS.PPN", screens.substr(0, screens.find("03 ")) + kSummary + c.selection + "\r\n");
    const RunResult r = run.Run({"/DPATH:'loans'", std::string("/RUN:'") + c.action + "'"}, c.keys);
    EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << r.screen;
    EXPECT_EQ(run.ReadFile("root/rup.txt"), c.want) << c.name;
  }
}

TEST(LibraryE2E, AWindowWhoseDataFolderIsMissingNamesTheFile) {
  // The files' folder is not there: the window does not open, a box names
  // the file it could not open, and the run ends with that error.
  struct Case {
    const char* action;
    const char* missing;
  } cases[] = {{"MantMain MEMBERS,1", "\\nodata\\members.FD"}, {"MantMovs LOANS,1", "\\nodata\\loans.FD"}};
  for (const auto& [action, missing] : cases) {
    GestorRun run;
    run.CopyApp("loans", "loans");
    std::string dictionary = run.ReadFile("loans/KMDICC.DAT");
    for (const char* file : {"02**01LOANS", "03**01MEMBERS"}) {
      dictionary.replace(dictionary.find(file), 4, std::string(file, 2) + "*\\nodata*");
    }
    run.WriteFile("loans/KMDICC.DAT", dictionary);
    const RunResult r = run.Run({"/DPATH:'loans'", std::string("/RUN:'") + action + "'"}, "dump\n");
    EXPECT_EQ(r.exit_code, 164) << action;
    const std::vector<std::string> d = Dumps(r.screen);
    ASSERT_FALSE(d.empty()) << action;
    EXPECT_TRUE(Has(d[0], "Fichero no encontrado")) << action << "\n" << d[0];
    EXPECT_TRUE(Has(d[0], missing)) << action << "\n" << d[0];
  }
}

}  // namespace
}  // namespace gestor::e2e
