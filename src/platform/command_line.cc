// Command line of the host process in the platform's 16-bit form.
#include "platform/command_line.h"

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

// One option (or a word that is none) of an argument that holds a blank:
// an option's value with a blank is quoted, a plain word with one is
// enclosed whole in double quotes.
void AppendPiece(std::u16string* line, std::u16string_view piece) {
  const size_t blank = piece.find(u' ');
  if (blank == std::u16string_view::npos) {
    line->append(piece);
    return;
  }
  const bool option = piece[0] == u'/' || piece[0] == u'-';
  const size_t sep = option ? piece.find_first_of(u":=") : std::u16string_view::npos;
  if (sep != std::u16string_view::npos && sep < blank) {
    line->append(piece.substr(0, sep + 1));
    line->push_back(u'\'');
    line->append(piece.substr(sep + 1));
    line->push_back(u'\'');
    return;
  }
  line->push_back(u'"');
  line->append(piece);
  line->push_back(u'"');
}

// A blank starts a new piece only where an option follows it, so that
// "/APNAME:XX /DPATH:apps/xx" in one argument stays two options while the
// blank of "/RUN:MantMain CLIENTES,1" stays inside the value.
void AppendArgument(std::u16string* line, const char* arg, OptionStartTest starts_option) {
  std::u16string text;
  AppendUtf8AsLatin1(&text, arg);
  const bool blank = text.find(u' ') != std::u16string::npos;
  const bool quoted = text.find_first_of(u"'\"") != std::u16string::npos;
  if (!blank || quoted) {
    line->append(text);
    return;
  }
  const std::string narrow(text.begin(), text.end());   // Latin-1: one byte each
  size_t from = 0;
  for (size_t at = narrow.find(' '); at != std::string::npos; at = narrow.find(' ', at + 1)) {
    if (!starts_option(std::string_view(narrow).substr(at + 1))) continue;
    AppendPiece(line, std::u16string_view(text).substr(from, at - from));
    line->push_back(u' ');
    from = at + 1;
  }
  AppendPiece(line, std::u16string_view(text).substr(from));
}

}  // namespace

std::u16string PlatCommandLine(int argc, char** argv, OptionStartTest starts_option) {
  std::u16string line;
  for (int i = 0; i < argc; i++) {
    if (i > 0) line.push_back(u' ');
    AppendArgument(&line, argv[i], starts_option);
  }
  return line;
}

}  // namespace gestor
