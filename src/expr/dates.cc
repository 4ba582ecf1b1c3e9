// Dates, times and file time stamps.
#include "expr/dates.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "expr/sys_vars.h"
#include "platform/files.h"
#include "runtime/env_slots.h"
#include "runtime/dyn_strings.h"
#include "runtime/local_lists.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "base/folders.h"

namespace gestor {

namespace {

namespace chrono = std::chrono;

// Bit of kSysAuxStat that makes an empty date read as eight blanks instead of today.
constexpr uint16_t kAuxEmptyDateBlank = 64;

// A system variable, or its default before the variable store exists.
int SysInt(uint16_t slot, int fallback) {
  // Until the integer list holds the slot, the fallback is returned, e.g. 2000 as the base year.
  return LocalCount(kListIntValues, kLocalCountItems) > slot ? SysVarGet(slot) : fallback;
}

// Date texts of the language: 'month,names...','template'; the catalogue's
// message until start-up has placed them in the environment.
StrSlice DateTexts() {
  StrSlice t = ListItem(DynGet(kDynEnv, kEnvFormats), 0, 2);
  return t.empty() ? Msg("0117") : t;
}

StrSlice MonthName(int month) {
  // The first item of the date texts is unquoted, and the month-th name is taken from it, so month
  // is 1-based.
  return ListItem(StrUnquote(ListItem(DateTexts(), ',', 1)), ',', static_cast<uint16_t>(month));
}

struct Ymd {
  int y = 0, m = 0, d = 0;
};

// A date value packs year, month and day as decimal digits. Split does not check them: 123456
// gives year 12, month 34, day 56, which Valid then rejects.
Ymd Split(int32_t value) { return Ymd{value / 10000, value / 100 % 100, value % 100}; }
int32_t Join(const Ymd& t) { return t.y * 10000 + t.m * 100 + t.d; }

bool Valid(const Ymd& t) {
  // MonthLength gives 0 for months outside 1 to 12, so the day check also rejects bad months.
  return t.y >= 0 && t.y <= 9999 && t.d >= 1 && t.d <= MonthLength(t.y, t.m);
}

// The day `days` days after the first of the month that lies `months`
// months after January of year 0: months and days beyond their ranges carry
// into the years and months around them. None beyond the years the calendar
// holds.
std::optional<chrono::sys_days> DayAt(int64_t months, int64_t days) {
  // Months count from January of year 0 and must stay within the chrono year range; the resulting
  // day is checked against that range too. E.g. months 13 with days 31 is February of year 1 plus
  // 31 days, which carries into March.
  constexpr int64_t kFirstMonth = int64_t{int{chrono::year::min()}} * 12;
  constexpr int64_t kEndMonth = (int64_t{int{chrono::year::max()}} + 1) * 12;
  if (months < kFirstMonth || months >= kEndMonth) return std::nullopt;
  const chrono::year_month month = chrono::year{0} / chrono::January + chrono::months{months};
  const chrono::sys_days day = chrono::sys_days{month / 1} + chrono::days{days};
  if (day < chrono::sys_days{chrono::year::min() / chrono::January / 1} ||
      day > chrono::sys_days{chrono::year::max() / chrono::December / chrono::last}) {
    return std::nullopt;
  }
  return day;
}

std::optional<chrono::sys_days> DayOf(const Ymd& t) {
  // Turns the 1-based month and day into offsets, so a day past the month's end carries forward
  // instead of failing.
  return DayAt(int64_t{t.y} * 12 + (t.m - 1), t.d - 1);
}

// The date value of a day, 0 for none.
int32_t ValueOf(std::optional<chrono::sys_days> day) {
  if (!day) return 0;
  const chrono::year_month_day ymd{*day};
  return Join(Ymd{int{ymd.year()}, static_cast<int>(unsigned{ymd.month()}),
                  static_cast<int>(unsigned{ymd.day()})});
}

// The 8-digit text of a valid date, or an invalid mark.
bool ReadStored(StrSlice text, Ymd* out) {
  // Needs exactly eight digits after trimming, so signs, inner blanks or separators fail.
  StrSlice t = StrTrimBlanks(text);
  if (t.len != 8) return false;
  for (uint16_t i = 0; i < 8; i++) {
    if (t.text[i] < '0' || t.text[i] > '9') return false;
  }
  *out = Split(StrToLong(t));
  return Valid(*out);
}

StrSlice PushDate(const Ymd& t) { return StrFormat(8, "%04d%02d%02d", t.y, t.m, t.d); }

// Only a two-digit year is windowed. Below kSysBkYear (default 80) it falls in the base century
// (default 2000), otherwise in the century before: 79 gives 2079 and 80 gives 1980. Years of other
// lengths are taken as written.
int ReadYear(StrSlice part) {
  StrSlice t = StrTrimBlanks(part);
  int y = StrToLong(t);
  if (t.len != 2) return y;
  const int base = SysInt(kSysBYear, 2000);
  return y < SysInt(kSysBkYear, 80) ? y + base : y + base - 100;
}

bool IsAllDigits(StrSlice t) {
  for (uint16_t i = 0; i < t.len; i++) {
    if (t.text[i] < '0' || t.text[i] > '9') return false;
  }
  return true;
}

// Replaces [D], [M] and [Y] in a date template.
StrSlice FillTemplate(StrSlice tmpl, const Ymd& t, StrSlice month) {
  std::string out;
  char num[16];
  for (uint16_t i = 0; i < tmpl.len; i++) {
    // Only the three-character keys [D], [M] and [Y] are replaced: the day as two digits, the
    // month as the given name and the year unpadded. Everything else is copied.
    if (tmpl.text[i] == '[' && i + 2 < tmpl.len && tmpl.text[i + 2] == ']') {
      char key = tmpl.text[i + 1];
      if (key == 'D' || key == 'M' || key == 'Y') {
        if (key == 'D') {
          std::snprintf(num, sizeof num, "%02d", t.d);
          out += num;
        } else if (key == 'M') {
          out.append(month.text, month.len);
        } else {
          std::snprintf(num, sizeof num, "%d", t.y);
          out += num;
        }
        // With the loop's increment, this moves past the closing bracket.
        i = static_cast<uint16_t>(i + 2);
        continue;
      }
    }
    out.push_back(tmpl.text[i]);
  }
  return StrCopy(StrOf(out));
}

}  // namespace

bool DayMonthOrder() {
  StrSlice lang = DynGet(kDynEnv, kEnvLanguage);
  // Day comes before month when no language is set, or when it is ES, FR or IT.
  return lang.empty() || ListPos("ES,FR,IT", lang, ',') != 0;
}

int MonthLength(int year, int month) {
  if (month < 1 || month > 12) return 0;
  const chrono::year_month_day_last last{chrono::year{year},
                                         chrono::month_day_last{chrono::month{static_cast<unsigned>(month)}}};
  return static_cast<int>(unsigned{last.day()});
}

int32_t DateToday() {
  const LocalStamp t = LocalNow();
  return t.year * 10000 + t.month * 100 + t.day;
}

int32_t TimeNow() {
  const LocalStamp t = LocalNow();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.ms;
}

int32_t FileStamp(StrSlice name, int which, bool want_time) {
  return FileTime(name, which, want_time ? 0 : 1);
}

// Without a separator, empty text gives blanks or today, six digits are read as day, month and
// two-digit year in that fixed order, and other lengths come back unchanged. With -, . or /, the
// first two parts are ordered by DayMonthOrder and the third is the year. A valid result is the
// eight-digit stored text.
StrSlice DateInput(StrSlice text) {
  if (!text.ok()) return text;
  StackFrame frame;
  StrSlice t = StrTrimBlanks(text);
  const uint16_t sep = StrFindAny(t, 0, "-./", true);
  Ymd d;
  if (sep == kNotFound) {
    if (t.len == 0) {
      if (SysInt(kSysAuxStat, 0) & kAuxEmptyDateBlank) return frame.Return(StrCopy("        "));
      return frame.Return(PushDate(Split(DateToday())));
    }
    if (t.len != 6) return frame.Return(StrCopy(t));
    // Six characters that are not all digits give an empty slice, unlike other lengths.
    if (!IsAllDigits(t)) return StrSlice();
    d.d = StrToInt(StrSub(t, 0, 2));
    d.m = StrToInt(StrSub(t, 2, 2));
    d.y = ReadYear(StrSub(t, 4, 2));
  } else {
    StrSlice first = StrSub(t, 0, sep);
    StrSlice rest = StrSub(t, static_cast<int16_t>(sep + 1));
    const uint16_t sep2 = StrFindAny(rest, 0, "-./", true);
    StrSlice second = StrSub(rest, 0, sep2 == kNotFound ? rest.len : sep2);
    StrSlice third = sep2 == kNotFound ? StrSlice() : StrSub(rest, static_cast<int16_t>(sep2 + 1));
    const uint16_t sep3 = StrFindAny(third, 0, "-./", true);
    if (sep3 != kNotFound) third = StrSub(third, 0, sep3);
    const int a = StrToLong(StrTrimBlanks(first));
    const int b = StrToLong(StrTrimBlanks(second));
    d.y = StrTrimBlanks(third).empty() ? 0 : ReadYear(third);
    d.d = DayMonthOrder() ? a : b;
    d.m = DayMonthOrder() ? b : a;
  }
  // Any zero part, or a day past the month's end such as day 31 in month 2, gives an empty slice.
  if (d.d == 0 || d.m == 0 || d.y == 0 || !Valid(d)) return StrSlice();
  return frame.Return(PushDate(d));
}

// Form 1 gives day, month and year as two digits each with hyphens, form 2 a four-digit year, form
// 3 the first three letters of the month name and the year, form 4 the language's template, and
// any other form the stored eight digits. Empty text means today unless the blank bit is set.
StrSlice DateFormat(StrSlice text, int form) {
  if (!text.ok()) return text;
  StackFrame frame;
  StrSlice t = StrTrimBlanks(text);
  Ymd d;
  bool valid;
  if (t.empty() && !(SysInt(kSysAuxStat, 0) & kAuxEmptyDateBlank)) {
    d = Split(DateToday());
    valid = true;
  } else {
    valid = ReadStored(t, &d);
  }
  if (!valid) {
    // An unreadable date gives blanks as wide as form 1 or 2, and an empty slice for other forms.
    if (form == 1) return frame.Return(StrCopy("        "));
    if (form == 2) return frame.Return(StrCopy("          "));
    return StrSlice();
  }
  const bool dmy = DayMonthOrder();
  const int first = dmy ? d.d : d.m;
  const int second = dmy ? d.m : d.d;
  switch (form) {
    case 1:
      return frame.Return(StrFormat(8, "%02d-%02d-%02d", first, second, d.y % 100));
    case 2:
      return frame.Return(StrFormat(10, "%02d-%02d-%04d", first, second, d.y));
    case 3:
      return frame.Return(FillTemplate("[M] [Y]", d, StrSub(MonthName(d.m), 0, 3)));
    case 4:
      return frame.Return(
          FillTemplate(StrUnquote(ListItem(DateTexts(), ',', 2)), d, MonthName(d.m)));
    default:
      return frame.Return(PushDate(d));
  }
}

int32_t DateValue(StrSlice text, int part) {
  const int32_t v = text.ok() ? StrToLong(StrTrimBlanks(text)) : 0;
  switch (part) {
    case kDateDay:
      return v % 100;
    case kDateMonth:
      return v / 100 % 100;
    case kDateYear:
      return v / 10000;
    default:
      return v;
  }
}

// An amount above kDateShiftMax is a second date, and the result is the text's date minus it, in
// days, whole months or years. Otherwise the date moves by amount units of part, and an amount of
// zero or the whole part returns the date unchanged.
int32_t DateShift(StrSlice text, int32_t amount, int part) {
  const Ymd a = Split(DateValue(text, kDateWhole));
  if (amount > kDateShiftMax) {
    const Ymd b = Split(amount);
    switch (part) {
      case kDateDay: {
        const auto from = DayOf(a), to = DayOf(b);
        // 0 when either date lies outside the calendar's years.
        return from && to ? static_cast<int32_t>((*from - *to).count()) : 0;
      }
      case kDateMonth:
        // Days are ignored; only years and months count.
        return (a.y - b.y) * 12 + (a.m - b.m);
      case kDateYear:
        return a.y - b.y;
      default:
        return 0;
    }
  }
  if (amount == 0 || part == kDateWhole) return Join(a);
  if (a.m < 1 || a.m > 12) return 0;
  // Days beyond the month's length carry into the following months.
  int64_t months = int64_t{a.y} * 12 + (a.m - 1);
  // E.g. day 31 of month 1 plus one month starts from February with 30 extra days, so the result
  // lands in March.
  int64_t days = a.d - 1;
  if (part == kDateDay) days += amount;
  if (part == kDateMonth) months += amount;
  if (part == kDateYear) months += int64_t{amount} * 12;
  return ValueOf(DayAt(months, days));
}

int32_t TimeParse(StrSlice text) {
  StrSlice t = StrTrimBlanks(text);
  // Empty or failed text reads as the current time.
  if (!t.ok() || t.empty()) return TimeNow();
  int32_t ms = 0;
  const uint16_t dot = StrFindChar(t, 0, '.', true);
  if (dot != kNotFound) {
    StrSlice frac = StrSub(t, static_cast<int16_t>(dot + 1));
    int scale = 100;
    // Up to three fraction digits weigh 100, 10 and 1 ms, so .5 gives 500.
    for (uint16_t i = 0; i < frac.len && i < 3 && frac.text[i] >= '0' && frac.text[i] <= '9'; i++) {
      ms += (frac.text[i] - '0') * scale;
      scale /= 10;
    }
    t = StrSub(t, 0, dot);
  }
  int32_t parts[3] = {0, 0, 0};
  const uint16_t n = ListCount(t, ':');
  for (uint16_t i = 0; i < 3 && i < n; i++) {
    // Colon items are taken from the right, so 5:30 is 5 minutes and 30 seconds, 330000 ms. Items
    // left of the third are ignored.
    parts[2 - i] = StrToLong(ListItem(t, ':', static_cast<uint16_t>(n - i)));
  }
  return parts[0] * 3600000 + parts[1] * 60000 + parts[2] * 1000 + ms;
}

StrSlice TimeFormat(int32_t ms, int bits) {
  // Hours do not wrap at 24. With colons, seconds and milliseconds all on, 3723004 gives
  // 01:02:03.004.
  if (ms < 0) ms = 0;
  const int h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, f = ms % 1000;
  const char* colon = (bits & kTimeColons) ? ":" : "";
  char buf[40];
  int n = std::snprintf(buf, sizeof buf, "%02d%s%02d", h, colon, m);
  if (bits & kTimeSeconds) n += std::snprintf(buf + n, sizeof buf - n, "%s%02d", colon, s);
  if (bits & kTimeMillis) std::snprintf(buf + n, sizeof buf - n, ".%03d", f);
  return StrCopy(StrOf(buf));
}

}  // namespace gestor
