// Unknown command-line options and the known option each comes nearest to.
#include "base/option_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gestor {
namespace {

std::string Found(std::string_view line) {
  std::string out;
  for (const UnknownOption& o : OptionsUnknown(line)) out += o.name + ">" + o.near + ";";
  return out;
}

TEST(OptionCheckTest, UnknownNamesAndTheirNearOptions) {
  struct Case { const char* line; const char* found; };
  const Case cases[] = {
      // Known spellings: as in the table or all in lower case.
      {"/bin/gestor /APNAME:X /apname:x /DPATH:apps/xx /TRACE:3/RUN:x /? /HELP", ""},
      // The program's path is no option, even when it starts with "/".
      {"/APNAM", ""},
      // One letter off, two letters off, swapped letters, other case.
      {"g /APNAM:TUTORIAL", "APNAM>APNAME;"},
      {"g /DATABSE:x /PASWD:y", "DATABSE>DATABASE;PASWD>PASSW;"},
      {"g /APSTRAT:M,1 /ApName:x", "APSTRAT>APSTART;ApName>APNAME;"},
      // Short names take one edit only; "?" is near to nothing.
      {"g /USR:a /UZZR:b /X", "USR>USER;UZZR>;X>;"},
      // Quoted sections and words not at a blank are values, not options.
      {"g /RUN:'Menu /APNAM,1' /DPATH:a/APNAM x/APNAM", ""},
      {"g /ZZZ=1 /FILEX", "ZZZ>;FILEX>FILE;"},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.line), c.found) << c.line;
}

TEST(OptionCheckTest, TheNoteNamesTheNearOptionOrTheHelp) {
  EXPECT_EQ(UnknownOptionNote(UnknownOption{"APNAM", "APNAME"}),
            "gestor: unknown option /APNAM (did you mean /APNAME?)");
  EXPECT_EQ(UnknownOptionNote(UnknownOption{"ZZZ", ""}),
            "gestor: unknown option /ZZZ (gestor --help lists the options)");
}

}  // namespace
}  // namespace gestor
