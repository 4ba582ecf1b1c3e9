// Text work of the built-in functions.
#include "expr/text_funcs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/environment.h"
#include "expr/formats.h"
#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

StrSlice TextChange(StrSlice subject, StrSlice mode, StrSlice third, StrSlice fourth,
                    uint16_t nargs, bool fourth_plain) {
  if (!subject.ok()) return subject;
  // ListPos gives the 1-based place of `mode` in the word list, and 0 when it is none of them, so
  // any other mode is taken as a pattern to replace.
  switch (ListPos("UCASE,LCASE,CLEAN,FILTER", mode, ',')) {
    case 1:
      return StrCase(subject, 1);
    case 2:
      return StrCase(subject, 2);
    case 3:
      return StrSqueeze(subject, ' ', false);
    case 4:
      // FILTER with a fourth argument passes both `third` and `fourth` to StrReplaceEach; with two
      // or three arguments only `third` goes to StrKeep.
      return nargs >= 4 ? StrReplaceEach(subject, third, fourth) : StrKeep(subject, third);
    default:
      return StrReplace(subject, mode, third, fourth_plain);
  }
}

StrSlice TextMid(StrSlice text, int32_t start, int32_t length) {
  if (!text.ok()) return text;
  int32_t from;
  // A negative start counts back from the end: with length 10, start -3 gives from 7 (the last
  // three bytes), and start -20 clamps to 0.
  if (start < 0) {
    from = text.len + start;
    if (from < 0) from = 0;
  } else {
    from = start == 0 ? 0 : start - 1;
  }
  // A start past the end gives an empty view at the text's end, not an error.
  if (from >= text.len) return StrSlice(text.text + text.len, 0);
  int32_t avail = text.len - from;
  // The length is clipped to what is left: "ABCDE" with start 2 and length 10 gives from 1, avail
  // 4 and the view "BCDE".
  int32_t n = length < 0 || length > avail ? avail : length;
  return StrSlice(text.text + from, static_cast<uint16_t>(n));
}

StrSlice TextTrimMode(StrSlice text, StrSlice mode) {
  if (!text.ok()) return text;
  switch (ListPos("LEFTTRIM,RIGHTRIM,BOTHTRIM,FIT", mode, ',')) {
    case 1:
      return StrCopy(StrTrimBlanks(text, kTrimLeft));
    case 2:
      return StrCopy(StrTrimBlanks(text, kTrimRight));
    case 3:
      return StrCopy(StrTrimBlanks(text, kTrimBoth));
    case 4: {
      StrSlice t = StrTrim(text, " \t", kTrimBoth);
      StrSlice inner = StrUnquote(t);
      // Blanks and tabs are trimmed; a quoted text gives its inside as it stands, while an
      // unquoted one (same length after StrUnquote) is upper-cased as in UCASE.
      return inner.len == t.len ? StrCase(t, 1) : StrCopy(inner);
    }
    default:
      return StrSlice::Err(kErrSyntax);
  }
}

StrSlice EnvironValue(StrSlice key, int32_t slot) {
  // Slots 2 and above give their whole text; only slots 0 and 1 are searched for a key.
  if (slot >= 2) return StrCopy(DynGet(kDynEnv, static_cast<uint16_t>(slot)));
  // The command line keeps only a mask for the password; asked by name, the
  // option still gives it.
  if (slot == 1 && IsSecretOption(key)) return StrCopy(CmdLineSecret());
  StrSlice value;
  StackFrame frame;
  // Any KeyCopy failure gives the empty text, the same as an absent key, never an error slice.
  if (KeyCopy(DynGet(kDynEnv, slot == 1 ? 1 : 0), key, &value) != kOk) return StrSlice();
  return frame.Return(value);
}

StrSlice ExpandTemplate(StrSlice tmpl, const StrSlice* sources, uint16_t count) {
  if (!tmpl.ok()) return tmpl;
  StackFrame frame;
  StrSlice cur = tmpl;
  for (uint16_t i = 0; i < count && cur.ok(); i++) {
    char marker[12];
    // Markers "$1_" up to "$count_" are replaced in turn, each on the previous result, so a source
    // that holds a later marker has it replaced too; the loop stops at the first error.
    std::snprintf(marker, sizeof marker, "$%u_", static_cast<unsigned>(i + 1));
    cur = StrReplace(cur, StrOf(marker), sources[i], true);
  }
  return frame.Return(cur);
}

StrSlice NumberUnmask(StrSlice text) {
  if (!text.ok()) return text;
  const MaskParams p = MaskParamsGet();
  // Shown values carry the locale's decimal separator; without it "." is
  // the decimal point of a stored value.
  const char dec = p.dec != '.' && StrFindChar(text, 0, p.dec, true) != kNotFound ? p.dec : '.';
  std::string out;
  for (uint16_t i = 0; i < text.len; i++) {
    const char c = text.text[i];
    if (c >= '0' && c <= '9') {
      out.push_back(c);
    } else if (c == dec) {
      out.push_back('.');
    } else if (c == '-' && out.empty()) {
      out.push_back(c);
    }
  }
  return StrCopy(StrOf(out));
}

}  // namespace gestor
