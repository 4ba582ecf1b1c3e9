// Command line of the host process in the platform's 16-bit form.
#include "platform/command_line.h"

#include <cstring>
#include <string>

namespace gestor {

namespace {

void AppendUtf8AsLatin1(std::u16string* out, const char* s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p != 0) {
    unsigned char c = *p;
    if (c < 0x80) {
      out->push_back(c);
      p++;
      continue;
    }
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    bool valid = extra > 0;
    for (int i = 1; valid && i <= extra; i++) valid = (p[i] & 0xC0) == 0x80;
    if (!valid) {   // not UTF-8: the byte is already Latin-1
      out->push_back(c);
      p++;
      continue;
    }
    char32_t cp = c & (0x3F >> extra);
    for (int i = 1; i <= extra; i++) cp = (cp << 6) | (p[i] & 0x3F);
    out->push_back(cp <= 0xFF ? static_cast<char16_t>(cp) : u'?');
    p += extra + 1;
  }
}

// An argument with a blank is quoted so the blank stays inside it. One that
// already carries quotes is taken as written (the shell passed the engine's
// own quoting through, as in /RUN:'Menu X,1'). For an option /NAME:value or
// /NAME=value the value is quoted, since option values end at a blank
// outside quotes; anything else is enclosed whole in double quotes.
void AppendArgument(std::u16string* line, const char* arg) {
  const bool blank = std::strchr(arg, ' ') != nullptr;
  const bool quoted = std::strpbrk(arg, "'\"") != nullptr;
  if (!blank || quoted) {
    AppendUtf8AsLatin1(line, arg);
    return;
  }
  const char* sep = (arg[0] == '/' || arg[0] == '-') ? std::strpbrk(arg, ":=") : nullptr;
  if (sep != nullptr && std::strchr(arg, ' ') > sep) {
    const std::string name(arg, static_cast<size_t>(sep - arg + 1));
    AppendUtf8AsLatin1(line, name.c_str());
    line->push_back(u'\'');
    AppendUtf8AsLatin1(line, sep + 1);
    line->push_back(u'\'');
    return;
  }
  line->push_back(u'"');
  AppendUtf8AsLatin1(line, arg);
  line->push_back(u'"');
}

}  // namespace

std::u16string PlatCommandLine(int argc, char** argv) {
  std::u16string line;
  for (int i = 0; i < argc; i++) {
    if (i > 0) line.push_back(u' ');
    AppendArgument(&line, argv[i]);
  }
  return line;
}

}  // namespace gestor
