// Stand-ins for runtime services not connected yet (see the header).
#include "shell/files_seams.h"

#include <string>

#include "platform/files.h"
#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"

namespace gestor::fseam {

namespace {

inline StrSlice Tail(StrSlice s, uint16_t from) {
  return StrSlice(s.text + from, static_cast<uint16_t>(s.len - from));
}

bool IsKeyDelimiter(char c) { return c == ':' || c == ' ' || c == '&' || c == '/' || c == '\0'; }

// Position of `pattern` at or after `from` (kNotFound when absent).
uint16_t FindFrom(StrSlice text, uint16_t from, StrSlice pattern, bool plain) {
  if (from > text.len) return kNotFound;
  uint16_t p = StrFindText(Tail(text, from), pattern, plain);
  return p == kNotFound ? kNotFound : static_cast<uint16_t>(from + p);
}

}  // namespace

KeySpan KeyFind(StrSlice text, StrSlice key) {
  if (!text.ok() || !key.ok() || key.len == 0) return KeySpan{kNotFound, kNotFound};
  const uint16_t mark = StackMark();
  for (char sep : {':', '='}) {
    StrSlice pattern = StrConcat(key, StrSlice(&sep, 1));
    if (!pattern.ok()) break;
    for (uint16_t p = FindFrom(text, 0, pattern, false); p != kNotFound;
         p = FindFrom(text, static_cast<uint16_t>(p + 1), pattern, false)) {
      if (p != 0 && !IsKeyDelimiter(text.text[p - 1])) continue;
      const uint16_t start = static_cast<uint16_t>(p + pattern.len);
      uint16_t end = StrFindAny(text, start, ": &/", false);
      if (end == kNotFound) end = text.len;
      StackRelease(mark);
      return KeySpan{start, static_cast<uint16_t>(end - start)};
    }
    StackRelease(mark);
  }
  return KeySpan{kNotFound, kNotFound};
}

StrSlice KeyValue(StrSlice text, StrSlice key, int form) {
  const KeySpan at = KeyFind(text, key);
  if (at.pos == kNotFound) return StrSlice();
  StrSlice value(text.text + at.pos, at.len);
  return form == 3 ? StrToken(value) : StrUnquote(value);
}

StrSlice StrReplace(StrSlice text, StrSlice pattern, StrSlice replacement, bool plain) {
  if (!text.ok()) return text;
  if (!pattern.ok()) return pattern;
  if (!replacement.ok()) return replacement;
  if (pattern.len == 1 && (pattern.text[0] == '\'' || pattern.text[0] == '"')) plain = true;
  std::string out;
  uint16_t from = 0;
  for (uint16_t p = FindFrom(text, 0, pattern, plain); p != kNotFound;
       p = FindFrom(text, from, pattern, plain)) {
    out.append(text.text + from, p - from);
    out.append(replacement.text, replacement.len);
    from = static_cast<uint16_t>(p + pattern.len);
    if (from >= text.len) break;
  }
  if (from < text.len) out.append(text.text + from, text.len - from);
  if (out.size() > kMaxTextLen) return StrSlice::Err(kErrStrOutBound);
  return StrCopy(StrSlice(out.data(), static_cast<uint16_t>(out.size())));
}

ErrCode IncidentAdd(ErrCode code, StrSlice text, int append) {
  const uint16_t mark = StackMark();
  StrSlice now = text;
  if (append != 0) {
    StrSlice cur = StrCopy(DynGet(kDynMessages, kDynSlotIncidents));
    while (cur.ok() && cur.len > 1024) {
      uint16_t cr = StrFindLast(cur, '\r', true);
      if (cr == kNotFound) break;
      cur = StrSub(cur, 0, cr);
    }
    now = StrJoin(cur, "\r\n", text);
  }
  DynSet(kDynMessages, kDynSlotIncidents, now);
  StackRelease(mark);
  return code;
}

StrSlice DateTodayForm2() {
  const LocalStamp t = LocalNow();
  const bool day_first = ListPos("ES,FR,IT", StrOr(DynGet(kDynEnv, 4), "ES"), ',') != 0;
  return StrFormat(16, "%02d-%02d-%04d", day_first ? t.day : t.month, day_first ? t.month : t.day,
                   t.year);
}

}  // namespace gestor::fseam
