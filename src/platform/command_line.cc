// Command line of the host process in the platform's 16-bit form.
#include "platform/command_line.h"

#include <cstring>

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

}  // namespace

std::u16string PlatCommandLine(int argc, char** argv) {
  std::u16string line;
  for (int i = 0; i < argc; i++) {
    if (i > 0) line.push_back(u' ');
    const bool quote = std::strchr(argv[i], ' ') != nullptr;
    if (quote) line.push_back(u'"');
    AppendUtf8AsLatin1(&line, argv[i]);
    if (quote) line.push_back(u'"');
  }
  return line;
}

}  // namespace gestor
