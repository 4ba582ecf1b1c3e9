// The host's arguments as the engine's command line.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace gestor {
namespace {

std::string Line(std::initializer_list<const char*> args) {
  std::string argv_store[8];
  char* argv[8];
  int argc = 0;
  for (const char* a : args) {
    argv_store[argc] = a;
    argv[argc] = argv_store[argc].data();
    argc++;
  }
  std::u16string wide = PlatCommandLine(argc, argv);
  std::string out;
  for (char16_t c : wide) out.push_back(static_cast<char>(c));
  return out;
}

TEST(CommandLineTest, ArgumentsWithBlanksKeepTheirBlanksInside) {
  struct {
    std::initializer_list<const char*> args;
    const char* want;
  } cases[] = {
      {{"gestor", "/APNAME:KM"}, "gestor /APNAME:KM"},
      {{"/opt/my apps/gestor"}, "\"/opt/my apps/gestor\""},
      // The engine's own quoting passed through by the shell is kept.
      {{"gestor", "/RUN:'Menu X,1'"}, "gestor /RUN:'Menu X,1'"},
      // An option's value with a blank is quoted, not the whole option.
      {{"gestor", "/RUN:Menu X,1"}, "gestor /RUN:'Menu X,1'"},
      {{"gestor", "--run=Perform X"}, "gestor --run='Perform X'"},
      {{"gestor", "plain word"}, "gestor \"plain word\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Line(c.args), c.want);
}

TEST(CommandLineTest, Utf8ArgumentsBecomeLatin1) {
  EXPECT_EQ(Line({"gestor", "/DPATH:Espa\xC3\xB1" "a"}), "gestor /DPATH:Espa\xF1" "a");
  EXPECT_EQ(Line({"gestor", "\xE2\x82\xAC"}), "gestor ?");        // outside Latin-1
  EXPECT_EQ(Line({"gestor", "a\xF1" "b"}), "gestor a\xF1" "b");   // not UTF-8: kept
}

}  // namespace
}  // namespace gestor
