// Stand-ins for services of modules not connected to the expression
// language yet (see the header).
#include "expr/expr_links.h"

#include "runtime/str_stack.h"

namespace gestor::link {

StrSlice NumberInputClean(StrSlice text) {
  StrSlice t = StrTrimBlanks(text);
  char out[24];
  uint16_t n = 0;
  for (uint16_t i = 0; i < t.len && n < 20; i++) {
    char c = t.text[i];
    bool digit = c >= '0' && c <= '9';
    if (!digit && c != '.' && c != '-' && c != 'D') break;
    if (c == '-' && n != 0) break;
    // Leading zeros go, unless the zero is last or ends the integer part.
    bool leading = n == 0 || (n == 1 && out[0] == '-');
    if (c == '0' && leading && i + 1 < t.len && t.text[i + 1] != '.') continue;
    out[n++] = c;
  }
  return StrCopy(StrSlice(out, n));
}

}  // namespace gestor::link
