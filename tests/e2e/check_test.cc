// The application checker, gestor --check: the shipped applications and
// the fixtures check clean; a fixture with one mistake of each kind gets
// exactly those findings, each at its file and line, and leaves the device
// as it found it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_gestor.h"

namespace gestor::e2e {
namespace {

namespace fs = std::filesystem;

// The exact whole standard output of a clean check: only the summary line and its newline, so any
// finding line printed before it makes the comparison fail.
constexpr char kClean[] = "0 errors, 0 warnings\n";

// One clean run: a label for failure messages and the arguments passed to the binary.
struct CleanCase {
  const char* name;
  std::vector<std::string> args;
};

TEST(CheckE2E, ShippedApplicationsAndFixturesCheckClean) {
  const std::string src = GESTOR_SOURCE_DIR;
  const std::vector<CleanCase> cases = {
      {"default application", {"--check"}},
      {"tutorial", {"--check", "/APNAME:TUTORIAL", "/DPATH:" + src + "/apps/tutorial"}},
      {"fields fixture", {"--check", "/DPATH:" + src + "/tests/apps/fields"}},
      {"loans fixture", {"--check", "/DPATH:" + src + "/tests/apps/loans"}},
      {"documents fixture", {"--check", "/DPATH:" + src + "/tests/apps/documents", "/RUN:'MantMovs NOTAS,1'"}},
  };
  // Each case gets its own GestorRun, so no state carries over between applications; the documents
  // fixture also passes a /RUN argument with a quoted screen and section.
  for (const CleanCase& c : cases) {
    GestorRun run;
    const RunResult r = run.Run(c.args);
    // On failure, the case name and both output streams are printed, so the unexpected findings
    // can be seen.
    EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, kClean) << c.name;
  }
}

// Every file under `root` with its bytes and its modification time.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  // Keyed by path relative to `root`, and std::map keeps keys sorted, so two snapshots are equal
  // only when the same entries exist in the same states, whatever order the directory walk took.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).string();
    // Folders are marked "folder", and other entries that are not regular files stay empty.
    // Regular files are recorded as write-time ticks and size, not contents, so a rewrite with the
    // same size is caught through its time.
    std::string state = entry.is_directory() ? "folder" : "";
    if (entry.is_regular_file()) {
      state = std::to_string(entry.last_write_time().time_since_epoch().count()) + ":" +
              std::to_string(entry.file_size());
    }
    files[rel] = state;
  }
  return files;
}

TEST(CheckE2E, EveryKindOfMistakeIsFoundAtItsFileAndLine) {
  GestorRun run;
  run.CopyApp("mistakes", "mistakes");
  // Data files where the application keeps them: the checker opens none.
  run.WriteFile("root/My Documents/items.FD", "000001Ink                           0000000150");
  run.WriteFile("root/My Documents/items.DIR", "index");
  // The snapshot is taken after the data files are written and before the run. A file the check
  // creates, removes, rewrites or resizes under the root then makes the final comparison fail.
  const std::map<std::string, std::string> before = Snapshot(run.root());

  const RunResult r = run.Run({"--check", "/DPATH:mistakes"});
  // Exit code 1 means there were findings. The whole output is compared exactly, so the order, the
  // count and the wording of every line matter, as does the bracketed code that only errors carry.
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.out,
            "mistakes/BIG.PAN:81: error: more than 80 fields on one screen [168]\n"
            "mistakes/ITEMS.PAN:7: warning: screen 2 of ITEMS.PAN is never opened\n"
            "mistakes/ITEMS.PPN:2: error: the expression does not parse: (_PRICE#*2 [129]\n"
            "mistakes/ITEMS.PPN:3: error: \"COST{ITEMS}\" is not a field of the dictionary [147]\n"
            "mistakes/ITEMS.PPN:4: error: procedure file KMNONE.PRC not found [164]\n"
            "mistakes/ITEMS.PPN:4: error: procedure file KMGOOD.PRC has no entry DEF_FN RATE [163]\n"
            "mistakes/ITEMS.PPN:5: error: screen PHANTOM,1 is not defined: no section 1 in PHANTOM.PPN or .PAN [164]\n"
            "mistakes/ITEMS.PPN:6: error: UPDFIELDS$ names _TOTAL#, which is no field of this screen (FD$) [163]\n"
            "mistakes/KMDICC.DAT:12: error: key or relation line of a file that is not declared [151]\n"
            "mistakes/KMITEMS.INF:2: warning: the line is 44 characters wide, wider than the device's /WD=40: it wraps\n"
            "mistakes/KMOLD.INF:1: warning: print template KMOLD.INF is never printed\n"
            "mistakes/KMREP.PPN:1: warning: INDEX% 3 of items has no index line in the dictionary (it has 1)\n"
            "mistakes/KMREP.PPN:2: warning: the report reads history, which no window of the application writes\n"
            "mistakes/KMREP.PPN:3: error: print template KMNOPE.INF not found [164]\n"
            "mistakes/KMTAX.PRC:4: error: no label :DONE to jump to [147]\n"
            "mistakes/KORMA-I.PMT:5: error: screen GHOST,1 is not defined: no section 1 in GHOST.PPN or .PAN [164]\n"
            "mistakes/KORMA-I.PMT:10: error: report parameter file KMOLD.PPN not found [164]\n"
            "mistakes/KORMA-I.PMT:11: error: unknown action \"Frobnicate all\" [163]\n"
            "mistakes/LOANS.PAN:4: warning: the date field is 6 wide, narrower than its mask (8)\n"
            "mistakes/LOANS.PAN:6: warning: the field ends at column 39, past the window's 30 columns\n"
            "mistakes/LOANS.PPN:2: error: RATE# is not a field of the dictionary nor a variable set anywhere [157]\n"
            "14 errors, 7 warnings\n");
  EXPECT_EQ(Snapshot(run.root()), before);
}

// LOANS.PPN is overwritten with CRLF lines holding the Latin-1 byte 0xE9, so the JSON output has
// to carry a converted text.
TEST(CheckE2E, JsonGivesEveryFindingForEditors) {
  GestorRun run;
  run.CopyApp("mistakes", "mistakes");
  // A label with an accent, as a Spanish application writes it (Latin-1).
  run.WriteFile("mistakes/LOANS.PPN",
                "01 SCREENSIZE$=\"30,3\":FD$=\"_CODE$,_DAY$,_NOTE$\":FILEDEF$=\",,,2\"\r\n"
                "01 ASSIGN$=\",,('Pr\xE9stamo'\"\r\n");
  const RunResult r = run.Run({"--check", "--json", "/DPATH:mistakes"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // Has is a substring check, so each object is matched on its own, whatever order the findings
  // come out in. The quotes inside the message must arrive escaped as \".
  EXPECT_TRUE(Has(r.out, "{\"file\":\"mistakes/KMTAX.PRC\",\"line\":4,\"severity\":\"error\",\"code\":147,"
                         "\"message\":\"no label :DONE to jump to\"}"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "{\"file\":\"mistakes/KORMA-I.PMT\",\"line\":11,\"severity\":\"error\",\"code\":163,"
                         "\"message\":\"unknown action \\\"Frobnicate all\\\"\"}"))
      << r.out;
  // Texts reach the editor as UTF-8.
  EXPECT_TRUE(Has(r.out, "Pr\xC3\xA9stamo")) << r.out;
  // The counts match the text mode's 14 errors and 7 warnings for the same fixture, even though
  // LOANS.PPN was replaced.
  EXPECT_TRUE(Has(r.out, "\"errors\":14,\"warnings\":7}\n")) << r.out;
}

TEST(CheckE2E, AnApplicationThatIsNotThereIsOneError) {
  GestorRun run;
  const RunResult r = run.Run({"--check", "/APNAME:ZZ0001", "/DPATH:nowhere"});
  EXPECT_EQ(r.exit_code, 1);
  // The finding carries a file name but no line number, and the summary says "1 error", in the
  // singular.
  EXPECT_EQ(r.out, "ZZDICC.DAT: error: the dictionary is not found (name its folder with /DPATH:folder) [164]\n"
                   "1 error, 0 warnings\n");
}

}  // namespace
}  // namespace gestor::e2e
