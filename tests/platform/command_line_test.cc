// The host's arguments as the engine's command line.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace gestor {
namespace {

// The engine's test of an option start, reduced to its shape: a slash and a
// NAME: (the real one knows the option table).
bool StartsOption(std::string_view word) {
  const size_t colon = word.find(':');
  return word.size() > 1 && word[0] == '/' && colon != std::string_view::npos && colon < word.find(' ');
}

std::string Line(std::initializer_list<const char*> args) {
  std::string argv_store[8];
  char* argv[8];
  int argc = 0;
  for (const char* a : args) {
    argv_store[argc] = a;
    argv[argc] = argv_store[argc].data();
    argc++;
  }
  std::u16string wide = PlatCommandLine(argc, argv, StartsOption);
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
      // Several options in one argument stay several options; a blank that
      // no option follows stays inside the value before it.
      {{"gestor", "/APNAME:XX /DPATH:apps/xx"}, "gestor /APNAME:XX /DPATH:apps/xx"},
      {{"gestor", "/RUN:MantMain CLIENTES,1 /TRACE:8"}, "gestor /RUN:'MantMain CLIENTES,1' /TRACE:8"},
      {{"gestor", "word /APNAME:XX"}, "gestor word /APNAME:XX"},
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
