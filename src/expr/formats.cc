// Field types, masks and number formats.
#include "expr/formats.h"

#include <cassert>
#include <algorithm>
#include <cstring>
#include <string>

#include "expr/dates.h"
#include "runtime/dyn_strings.h"
#include "runtime/str_stack.h"

namespace gestor {

namespace {

// Used until the start-up places the language's parameters in slot 0.
constexpr char kDefaultMaskParams[] = ".,'0123456789.-D',' NY','  ,NO,YES'";
// Fills the whole number part of a shown value that no narrowed mask can hold.
constexpr char kOverflowMarker = '*';

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsDigitPos(char c) { return c == '#' || c == '0'; }
// 'N' or any type character up to '@', which takes in the digit types '1' to '9'.
inline bool IsNumberType(char type) { return type == 'N' || type <= '@'; }

// A text longer than kMaxTextLen is refused with kErrStringTooLong instead of being copied.
StrSlice Push(const std::string& s) {
  if (s.size() > kMaxTextLen) return StrSlice::Err(kErrStringTooLong);
  return StrCopy(StrOf(s));
}

// A decimal number as digit strings. `in` holds the integer digits without
// leading zeros (at least one digit when the number has any digit at all).
struct Decimal {
  bool neg = false;
  bool any = false;  // the text held a digit
  std::string in;
  std::string frac;
};

// Reads a number text: blanks and commas between digits are ignored, "."
// starts the decimals, "D" followed by digits shifts the point right.
Decimal ParseDecimal(StrSlice value) {
  // Every character other than a digit, '.' or 'D' is skipped, not a stop. Example: "1.25D1" reads
  // in "1", frac "25", then the shift of 1 moves one decimal over: 12.5; "7D3" becomes 7000.
  Decimal d;
  StrSlice t = StrTrimBlanks(value);
  uint16_t i = 0;
  if (i < t.len && (t.text[i] == '-' || t.text[i] == '+')) d.neg = t.text[i++] == '-';
  bool in_frac = false;
  int shift = 0;
  for (; i < t.len; i++) {
    char c = t.text[i];
    if (IsDigit(c)) {
      (in_frac ? d.frac : d.in).push_back(c);
      d.any = true;
    } else if (c == '.') {
      in_frac = true;
    } else if (c == 'D') {
      shift = StrToInt(StrSub(t, static_cast<int16_t>(i + 1)));
      break;
    }
  }
  // A shift of 64 or more, like one of zero or below, moves nothing.
  for (; shift > 0 && shift < 64; shift--) {
    d.in.push_back(d.frac.empty() ? '0' : d.frac[0]);
    if (!d.frac.empty()) d.frac.erase(0, 1);
  }
  // Leading zeros go but one digit stays: "007" becomes "7", "000" becomes "0"; ".5" gets the
  // integer part "0".
  size_t z = 0;
  while (z + 1 < d.in.size() && d.in[z] == '0') z++;
  d.in.erase(0, z);
  if (d.in.empty() && d.any) d.in = "0";
  return d;
}

bool IsZero(const Decimal& d) {
  return d.in.find_first_not_of('0') == std::string::npos &&
         d.frac.find_first_not_of('0') == std::string::npos;
}

// Rounds half away from zero to exactly `decimals` decimals (padding with
// zeros); the integer part may gain a digit.
Decimal RoundTo(Decimal d, int decimals) {
  if (static_cast<int>(d.frac.size()) <= decimals) {
    d.frac.append(decimals - d.frac.size(), '0');
  } else {
    bool up = d.frac[decimals] >= '5';
    d.frac.resize(decimals);
    if (up) {
      std::string all = d.in + d.frac;
      int k = static_cast<int>(all.size()) - 1;
      while (k >= 0 && all[k] == '9') all[k--] = '0';
      if (k >= 0) {
        all[k]++;
      } else {
        all.insert(all.begin(), '1');
      }
      d.in = all.substr(0, all.size() - decimals);
      d.frac = all.substr(all.size() - decimals);
      if (d.in.size() > 1 && d.in[0] == '0') d.in.erase(0, 1);
    }
  }
  // A value rounded to zero loses its sign, so -0.004 at 2 decimals is not shown negative.
  if (IsZero(d)) d.neg = false;
  return d;
}

// Places the number in the active part of a mask. False when the integer
// digits (and the sign) do not fit.
bool PlaceNumber(const std::string& pat, const Decimal& value, char dec, char thou,
                 std::string* out) {
  const size_t n = pat.size();
  size_t point = pat.find('.');
  size_t int_end = point == std::string::npos ? n : point;
  int decimals = 0;
  for (size_t i = int_end; i < n; i++) decimals += IsDigitPos(pat[i]) ? 1 : 0;
  Decimal r = RoundTo(value, decimals);

  out->assign(n, ' ');
  size_t k = 0;
  for (size_t i = int_end; i < n; i++) {
    char c = pat[i];
    if (IsDigitPos(c)) {
      (*out)[i] = r.frac[k++];
    } else if (c == '.') {
      (*out)[i] = i == point ? dec : c;
    } else {
      (*out)[i] = c == ',' ? thou : c;
    }
  }

  int j = static_cast<int>(r.in.size()) - 1;
  int leftmost = -1;
  for (int i = static_cast<int>(int_end) - 1; i >= 0; i--) {
    char c = pat[i];
    if (IsDigitPos(c)) {
      if (j >= 0) {
        (*out)[i] = r.in[j--];
        leftmost = i;
      } else {
        (*out)[i] = c == '#' ? ' ' : '0';
      }
    } else {
      (*out)[i] = c == ',' ? thou : c;
    }
  }
  // Integer digits left over mean the value does not fit.
  if (j >= 0) return false;
  // Separators after blank positions go blank too.
  for (size_t i = 1; i < int_end; i++) {
    if ((pat[i] == ',' || pat[i] == '.') && pat[i - 1] == '#' && (*out)[i - 1] == ' ' &&
        static_cast<int>(i) < leftmost) {
      (*out)[i] = ' ';
    }
  }
  if (r.neg) {
    // A negative value whose leftmost digit takes the first position has no room for the sign.
    if (leftmost <= 0) return false;
    // Just left of the leftmost digit; over leading "0" fill when there is
    // no blank there.
    int s = leftmost - 1;
    // When the place left of the digit holds '0' fill or a separator, the sign goes over the first
    // non-blank position: -5 in "000" gives "-05".
    if ((*out)[s] != ' ') {
      s = 0;
      while ((*out)[s] == ' ') s++;
    }
    (*out)[s] = '-';
  }
  return true;
}

// Gives up the first decimal position: the point moves right one digit
// position; with the last decimal the point itself becomes a digit position.
bool GiveUpDecimal(std::string* pat) {
  size_t point = pat->find('.');
  if (point == std::string::npos) return false;
  size_t next = pat->find_first_of("#0", point + 1);
  if (next == std::string::npos) {
    (*pat)[point] = '#';
    return true;
  }
  (*pat)[point] = (*pat)[next];
  if (pat->find_first_of("#0", next + 1) != std::string::npos) (*pat)[next] = '.';
  return true;
}

// The number written plainly, rounded to the decimals of the mask.
std::string PlainNumber(const std::string& pat, const Decimal& value) {
  size_t point = pat.find('.');
  int decimals = 0;
  for (size_t i = point == std::string::npos ? pat.size() : point; i < pat.size(); i++) {
    decimals += IsDigitPos(pat[i]) ? 1 : 0;
  }
  Decimal r = RoundTo(value, decimals);
  return (r.neg ? "-" : "") + r.in + (decimals > 0 ? "." + r.frac : "");
}

// Text before the first and after the last digit position is kept around the placed number. When
// the number does not fit, the separators become digit positions and then decimals are given up
// one at a time: 1234567 in "##,##0.0" ends in "#####000", giving " 1234567".
StrSlice NumberMask(StrSlice mask, StrSlice value, bool stored) {
  const std::string m = mask.str();
  const size_t first = m.find_first_of("#0");
  if (first == std::string::npos) return StrCopy(mask);
  const size_t last = m.find_last_of("#0");
  const std::string pat_in = m.substr(first, last - first + 1);
  std::string pat = pat_in;

  MaskParams p = MaskParamsGet();
  // A stored value always uses '.' and ',', whatever the parameters say.
  const char dec = stored ? '.' : p.dec;
  const char thou = stored ? ',' : p.thou;
  Decimal v = ParseDecimal(value);

  std::string placed;
  // A value without any digit blanks the whole number part.
  if (!v.any) {
    placed.assign(pat.size(), ' ');
  } else if (!PlaceNumber(pat, v, dec, thou, &placed)) {
    for (char& c : pat) {
      if (c == ',') c = '#';
    }
    bool fits = PlaceNumber(pat, v, dec, thou, &placed);
    while (!fits && GiveUpDecimal(&pat)) fits = PlaceNumber(pat, v, dec, thou, &placed);
    // A stored value must not lose digits: it goes out whole, so that
    // fitting it to its width reports the overflow. Shown values get the
    // marker.
    if (!fits && stored) return Push(PlainNumber(pat_in, v));
    if (!fits) placed.assign(pat.size(), kOverflowMarker);
  }
  return Push(m.substr(0, first) + placed + m.substr(last + 1));
}

// '\' and '?' take the next value character, blank past its end; every other mask character, '#'
// and '0' too, is copied. When the first field character is '?' or '0', each '?' takes the value
// character at its own output position instead.
StrSlice TextMask(StrSlice mask, StrSlice value) {
  const uint16_t first = StrFindAny(mask, 0, "\\?#0", true);
  const bool same_pos = first != kNotFound && (mask.text[first] == '?' || mask.text[first] == '0');
  std::string out;
  out.reserve(mask.len);
  uint16_t taken = 0;
  auto next = [&]() { return taken < value.len ? value.text[taken++] : ' '; };
  for (uint16_t i = 0; i < mask.len; i++) {
    char c = mask.text[i];
    if (c == '\\') {
      // A backslash, blanks and a backslash make one field.
      uint16_t j = static_cast<uint16_t>(i + 1);
      while (j < mask.len && mask.text[j] == ' ') j++;
      uint16_t width = 1;
      // Example: a backslash, two blanks and a backslash take four value characters; a backslash
      // without a closing one takes one, and the blanks after it are copied as they are.
      if (j > i + 1 && j < mask.len && mask.text[j] == '\\') {
        width = static_cast<uint16_t>(j - i + 1);
        i = j;
      }
      for (uint16_t k = 0; k < width; k++) out.push_back(next());
    } else if (c == '?') {
      out.push_back(same_pos ? (out.size() < value.len ? value.text[out.size()] : ' ') : next());
    } else {
      out.push_back(c);
    }
  }
  return Push(out);
}

}  // namespace

// Character 0 is the decimal point, character 1 the thousands separator; after them come three
// comma-separated quoted items: the characters accepted in numbers, the logical input letters and
// the logical words. A text under 3 characters falls back to the built-in default.
MaskParams MaskParamsGet() {
  StrSlice t = ListItem(DynGet(kDynEnv, kEnvFormats), 0, 1);
  if (t.len < 3) t = StrSlice(kDefaultMaskParams);
  StrSlice items = StrSub(t, 2);
  MaskParams p;
  p.dec = t.text[0];
  p.thou = t.text[1];
  p.numeric = StrUnquote(ListItem(items, ',', 1));
  p.logical_in = StrUnquote(ListItem(items, ',', 2));
  p.logical_words = StrUnquote(ListItem(items, ',', 3));
  return p;
}

// A width of 0 or less pushes nothing. For a digit type the point sits that many places from the
// right: type '2' and width 6 give "###.##"; with no room left of it there is no point. Other
// types push an empty text.
StrSlice DefaultMask(char type, int16_t width, bool stored) {
  if (width <= 0) return StrSlice();
  std::string m;
  if (type == 'A' || type == 'B' || type == 'D' || type == 'L') {
    m.assign(width, '\\');
  } else if (type == 'N') {
    m.assign(width, '#');
  } else if (type >= '1' && type <= '9') {
    m.assign(width, '#');
    int at = width - (type - '0') - 1;
    if (at >= 0) m[at] = stored ? '.' : MaskParamsGet().dec;
  }
  return Push(m);
}

// Errors in either argument pass through. Stored mode always uses the number mask; otherwise it
// needs a first field character '#' or '0' and a value made only of digits, '.', '-', ',', 'D' and
// blanks (an empty value counts). Failing that, a '\' or '?' anywhere selects the text mask, and
// with neither the mask itself is copied.
StrSlice ApplyMask(StrSlice mask, StrSlice value, uint8_t mode) {
  if (!mask.ok()) return mask;
  if (!value.ok()) return value;
  StackFrame frame;
  const uint16_t first = StrFindAny(mask, 0, "\\?#0", true);
  if (first == kNotFound) return frame.Return(StrCopy(mask));
  const char c = mask.text[first];
  bool numeric = true;
  for (uint16_t i = 0; i < value.len && numeric; i++) {
    // strchr also matches the terminating NUL, so a NUL byte is excluded by hand.
    numeric = std::strchr(".-1234567890,D ", value.text[i]) != nullptr && value.text[i] != 0;
  }
  if (mode == kMaskStored || ((c == '#' || c == '0') && numeric)) {
    return frame.Return(NumberMask(mask, value, mode == kMaskStored));
  }
  if (c == '\\' || c == '?' || StrFindAny(mask, 0, "\\?", true) != kNotFound) {
    return frame.Return(TextMask(mask, value));
  }
  return frame.Return(StrCopy(mask));
}

// Accepts '.' and the characters of the numeric parameter item, maps the decimal point to '.', and
// keeps at most 20. A '-' does not end the leading zeros: "-007" gives "-7", while "0.5" keeps its
// zero since no digit follows it.
StrSlice NumberInputClean(StrSlice text) {
  if (!text.ok()) return text;
  StrSlice t = StrTrimBlanks(text);
  MaskParams p = MaskParamsGet();
  auto accepted = [&](char c) {
    return c == '.' || (c != 0 && std::memchr(p.numeric.text, c, p.numeric.len) != nullptr);
  };
  std::string out;
  bool started = false;  // a non-zero digit (or the point) has been kept
  for (uint16_t i = 0; i < t.len && out.size() < 20; i++) {
    char c = t.text[i];
    if (!accepted(c)) break;
    if (c == '-' && !out.empty()) break;
    if (c == p.dec) c = '.';
    if (c == '0' && !started) {
      bool digit_follows = i + 1 < t.len && IsDigit(t.text[i + 1]);
      if (digit_follows) continue;
    }
    if (c != '-' && c != '0') started = true;
    out.push_back(c);
  }
  return Push(out);
}

// Type 'V' or a negative width gives a copy; text types are cut or padded on the right. Numbers
// are right-aligned; an integer part wider than the width gives kErrDataOutBound.
StrSlice FitToWidth(char type, StrSlice text, int16_t width) {
  if (!text.ok() || width < 0 || type == 'V') return text.ok() ? StrCopy(text) : text;
  StackFrame frame;
  std::string out;
  if (type == 'A' || type == 'B' || type == 'C' || type == 'P' || type == 'T') {
    out = text.str();
    out.resize(width, ' ');
    return frame.Return(Push(out));
  }
  if ((type == 'D' || type == 'F') && width == 6 && text.len == 8) {
    return frame.Return(StrCopy(StrSub(text, 2)));
  }
  StrSlice t = StrTrimBlanks(text);
  if (t.len <= width) {
    out.assign(width - t.len, ' ');
    out.append(t.text, t.len);
    return frame.Return(Push(out));
  }
  uint16_t point = StrFindChar(t, 0, '.', true);
  uint16_t int_len = point == kNotFound ? t.len : point;
  if (int_len > width) return StrSlice::Err(kErrDataOutBound);
  Decimal d = ParseDecimal(t);
  // Decimals are given up one by one; with the integer digits filling the
  // width the value is rounded to a whole number.
  for (int decimals = std::max(0, width - int_len - 1); decimals >= 0; decimals--) {
    Decimal r = RoundTo(d, decimals);
    std::string s = (r.neg ? "-" : "") + r.in;
    if (decimals > 0) s += "." + r.frac;
    if (s.size() <= static_cast<size_t>(width)) {
      out.assign(width - s.size(), ' ');
      return frame.Return(Push(out + s));
    }
  }
  return StrSlice::Err(kErrDataOutBound);
}

// B and C keep only digits and blanks at the width; a C value with any digit has its blanks turned
// to zeros: "12 3" in width 5 gives "12030".
StrSlice InputToStored(char type, StrSlice text, int16_t width) {
  if (!text.ok()) return text;
  StackFrame frame;
  StrSlice r;
  if (type == 'B' || type == 'C') {
    std::string keep;
    for (uint16_t i = 0; i < text.len; i++) {
      if (IsDigit(text.text[i]) || text.text[i] == ' ') keep.push_back(text.text[i]);
    }
    if (width >= 0) keep.resize(width, ' ');
    if (type == 'C' && keep.find_first_not_of(' ') != std::string::npos) {
      for (char& c : keep) {
        if (c == ' ') c = '0';
      }
    }
    return frame.Return(Push(keep));
  }
  if (type == 'D' || type == 'F') {
    r = DateInput(text);
  } else if (type == 'L') {
    MaskParams p = MaskParamsGet();
    char c = text.len > 0 ? text.text[0] : ' ';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const void* hit = c == 0 ? nullptr : std::memchr(p.logical_in.text, c, p.logical_in.len);
    long pos = hit == nullptr ? 0 : static_cast<const char*>(hit) - p.logical_in.text;
    // The letter's position in the logical input item picks ' ', '0' or '1'; an unknown letter or
    // one past the third position picks ' '.
    r = StrChar(" 01"[pos > 2 ? 0 : pos]);
  } else if (IsNumberType(type)) {
    r = NumberInputClean(text);
    // Without a width the number keeps its own length, rounded for digits.
    int16_t w = width >= 0 ? width : static_cast<int16_t>(r.len + 12);
    StrSlice mask = DefaultMask(type, w, true);
    if (r.ok() && mask.ok() && mask.len > 0) r = ApplyMask(mask, r, kMaskStored);
    if (width < 0) r = StrTrimBlanks(r);
  } else {
    r = text;
  }
  if (width >= 0) r = FitToWidth(type, r, width);
  return frame.Return(r);
}

bool InputAccepted(char type, StrSlice text, int16_t width) {
  if (!text.ok()) return false;
  StackFrame frame;
  const StrSlice t = StrTrimBlanks(text);
  // Blank input is accepted for every type; types other than B, C, D, F, L and the number types
  // accept anything.
  if (t.len == 0) return true;
  if (type == 'B' || type == 'C') {
    for (uint16_t i = 0; i < t.len; i++) {
      if (!IsDigit(t.text[i]) && t.text[i] != ' ') return false;
    }
    return true;
  }
  if (type == 'D' || type == 'F') {
    // A stored date typed as it is (YYYYMMDD) passes DateInput unchecked:
    // the value must still be a date.
    const StrSlice stored = DateInput(t);
    return stored.ok() && stored.len == 8 && DateFormat(stored, 0).len == 8;
  }
  const MaskParams p = MaskParamsGet();
  if (type == 'L') {
    char c = t.text[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return std::memchr(p.logical_in.text, c, p.logical_in.len) != nullptr;
  }
  if (!IsNumberType(type)) return true;
  // Every character is one the clean keeps: digits, one decimal point,
  // a sign in front; and the integer part fits the width.
  bool digit = false;
  bool point = false;
  for (uint16_t i = 0; i < t.len; i++) {
    const char c = t.text[i];
    if (IsDigit(c)) {
      digit = true;
    } else if (c == '-') {
      if (i != 0) return false;
    } else if (c == p.dec || c == '.') {
      if (point) return false;
      point = true;
    } else {
      return false;
    }
  }
  // A number needs at least one digit, and converting it to the stored form must succeed, which
  // fails when its integer part exceeds the width.
  return digit && InputToStored(type, t, width).ok();
}

StrSlice StoredToShown(char type, StrSlice text, int16_t width) {
  if (!text.ok()) return text;
  StackFrame frame;
  if (type == 'D' || type == 'F') {
    // Only widths 8 and 10 are formatted as dates; other widths, and an empty F value, give blanks
    // of the width.
    if ((width != 8 && width != 10) || (type == 'F' && StrTrimBlanks(text).empty())) {
      std::string blanks(width > 0 ? width : 0, ' ');
      return frame.Return(Push(blanks));
    }
    return frame.Return(DateFormat(StrTrimBlanks(text), width == 8 ? 1 : 2));
  }
  if (type == 'L') {
    MaskParams p = MaskParamsGet();
    const void* hit = text.len > 0 && text.text[0] != 0 ? std::memchr(" 01", text.text[0], 3)
                                                        : nullptr;
    // ' ', '0' and '1' choose logical words 1, 2 and 3; any other content chooses word 2.
    uint16_t n = hit == nullptr ? 2 : static_cast<uint16_t>(static_cast<const char*>(hit) - " 01" + 1);
    // Padded to the width; a word longer than the width is not cut.
    StrSlice word = ListItem(p.logical_words, ',', n);
    int16_t keep = static_cast<int16_t>(StrTrimBlanks(word, kTrimRight).len);
    return frame.Return(FitToWidth('A', word, width > keep ? width : keep));
  }
  if (IsNumberType(type)) {
    StrSlice mask = DefaultMask(type, width, true);
    // Without a positive width there is no mask and the trimmed text is copied.
    if (!mask.ok() || mask.len == 0) return frame.Return(StrCopy(StrTrimBlanks(text)));
    return frame.Return(ApplyMask(mask, StrTrimBlanks(text), kMaskShown));
  }
  if (width < 0 || width == text.len) return frame.Return(StrCopy(text));
  return frame.Return(FitToWidth(type, text, width));
}

StrSlice ColumnFormat(char type, StrSlice text, int16_t width) {
  if (type > '9') return FitToWidth(type, text, width);
  static constexpr char kTypes[] = "123456789ABCDFLNTV";
  constexpr int kCount = sizeof(kTypes) - 1;
  // Types up to '9' are mapped into the type list by their distance from '1' modulo 18: '1' to '9'
  // keep their value, '0' becomes 'V' and '@' becomes 'L'.
  int at = (static_cast<uint8_t>(type) - '1') % kCount;
  if (at < 0) at += kCount;
  const char t = kTypes[at];
  if (!IsNumberType(t)) return FitToWidth(t, text, width);
  StackFrame frame;
  StrSlice mask = DefaultMask(t, width, true);
  if (!mask.ok()) return mask;
  return frame.Return(ApplyMask(mask, text, kMaskStored));
}

// Only masks starting with '\', '#' or '0' that have ",." after their first digit position,
// followed by digits n, are rewritten. The decimals are item n + 1 of the mask parameters, or n
// itself when there are none, and are held between 0 and the region width minus one.
StrSlice ReportMaskRewrite(StrSlice mask) {
  if (!mask.ok() || mask.len == 0 || std::strchr("\\#0", mask.text[0]) == nullptr ||
      mask.text[0] == 0) {
    return mask;
  }
  const uint16_t marker = StrFindText(mask, ",.", true);
  const uint16_t start = StrFindAny(mask, 0, "#0", true);
  if (marker == kNotFound || marker == 0 || start >= marker) return mask;
  uint16_t end = static_cast<uint16_t>(marker + 2);
  while (end < mask.len && IsDigit(mask.text[end])) end++;
  if (end == marker + 2) return mask;

  StackFrame frame;
  int n = StrToInt(StrSub(mask, static_cast<int16_t>(marker + 2),
                          static_cast<uint16_t>(end - marker - 2)));
  StrSlice parms = DynGet(kDynEnv, kEnvMaskParms);
  int decimals = parms.empty() ? n : StrToInt(ListItem(parms, ',', static_cast<uint16_t>(n + 1)));
  const int len = end - start;
  if (decimals < 0) decimals = 0;
  if (decimals > len - 1) decimals = len - 1;
  const char fill = mask.text[marker - 1];

  // The region keeps its width, filled with the character before ",.". Example: "#######,.2" with
  // no parameters gives "###,###.##".
  std::string region(len, fill);
  int at = len - decimals;
  if (decimals > 0) region[--at] = '.';
  int count = 0;
  for (int i = at - 1; i >= 0; i--) {
    if (count == 3 && i > 0) {
      region[i] = ',';
      count = 0;
    } else {
      count++;
    }
  }
  std::string out = mask.str();
  out.replace(start, len, region);
  return frame.Return(Push(out));
}

}  // namespace gestor
