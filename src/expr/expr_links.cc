// Stand-ins for services of modules not connected to the expression
// language yet (see the header).
#include "expr/expr_links.h"

#include <cstring>

#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"

namespace gestor::link {

namespace {

// While the stored incidents text is longer than this, its text from the last carriage return on
// is cut off, one line per round, before the new line is appended; a longer text with no carriage
// return left stays as it is.
constexpr uint16_t kIncidentsKeep = 1024;
// A key match counts only at the start of the text or right after one of these four characters,
// and the value runs up to the next of them or to the end.
constexpr char kKeyEnds[] = ": &/";

struct LinkState {
  // Receives each MsgBox text; while it is null the text is dropped.
  void (*observer)(StrSlice) = nullptr;
};
LinkState g_link;

bool IsKeyEnd(char c) { return std::memchr(kKeyEnds, c, 4) != nullptr; }

// Value after the first acceptable `key` + `suffix`, or not found.
StrSlice KeyFindWith(StrSlice text, StrSlice key, char suffix) {
  // The pattern lives on StrStack only for this search; the value returned is a view into `text`,
  // not into the frame.
  StackFrame frame;
  StrSlice pattern = StrConcat(key, StrChar(suffix));
  if (!pattern.ok()) return StrSlice::Err(kErrNothing);
  uint16_t from = 0;
  while (from < text.len) {
    StrSlice rest(text.text + from, static_cast<uint16_t>(text.len - from));
    uint16_t p = StrFindText(rest, pattern, false);
    if (p == kNotFound) break;
    p = static_cast<uint16_t>(p + from);
    // Example: in "XAB:1 AB:2" with key AB the hit after 'X' is rejected, the search resumes one
    // byte further on and the hit after the blank gives "2".
    if (p == 0 || IsKeyEnd(text.text[p - 1])) {
      uint16_t start = static_cast<uint16_t>(p + pattern.len);
      uint16_t end = StrFindAny(text, start, StrSlice(kKeyEnds), false);
      if (end == kNotFound) end = text.len;
      return StrSlice(text.text + start, static_cast<uint16_t>(end - start));
    }
    from = static_cast<uint16_t>(p + 1);
  }
  return StrSlice::Err(kErrNothing);
}

}  // namespace

ErrCode IncidentAdd(ErrCode code, StrSlice text) {
  StackFrame frame;
  StrSlice cur = StrCopy(DynGet(kDynMessages, kDynSlotIncidents));
  if (!cur.ok()) return code;
  while (cur.len > kIncidentsKeep) {
    uint16_t cr = StrFindLast(cur, '\r', true);
    if (cr == kNotFound) break;
    cur.len = cr;
  }
  // The first line stands alone, later ones follow a CR LF; a failed copy or join leaves the slot
  // unchanged and still gives back `code`.
  StrSlice joined = cur.len == 0 ? text : StrConcat(StrConcat(cur, "\r\n"), text);
  if (joined.ok()) DynSet(kDynMessages, kDynSlotIncidents, joined);
  return code;
}

void MsgBox(StrSlice text) {
  if (g_link.observer != nullptr) g_link.observer(text);
}

void MsgBoxObserve(void (*observer)(StrSlice text)) { g_link.observer = observer; }

StrSlice EnvGet(uint16_t slot) { return DynGet(kDynEnv, slot); }

StrSlice KeyFind(StrSlice text, StrSlice key) {
  if (!text.ok() || !key.ok() || key.len == 0) return StrSlice::Err(kErrNothing);
  StrSlice v = KeyFindWith(text, key, ':');
  return v.ok() ? v : KeyFindWith(text, key, '=');
}

// Keeps at most 20 characters, stopping at the first one that is not a digit, '.', '-' or 'D', and
// at a '-' that is not first.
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
    // Example: "007.5x" drops both zeros, keeps "7.5" and stops at 'x'; "0.5" and a lone "0" keep
    // their zero; "-05" gives "-5".
    if (c == '0' && leading && i + 1 < t.len && t.text[i + 1] != '.') continue;
    out[n++] = c;
  }
  return StrCopy(StrSlice(out, n));
}

}  // namespace gestor::link
