// Dates and times: the stored date YYYYMMDD and its value
// year * 10000 + month * 100 + day, input in the language's order with a
// century window for two-digit years, the output forms, date arithmetic,
// times of day in milliseconds and file time stamps.
//
// The language (environment slot 4) decides the order of day and month:
// "ES", "FR" and "IT" (and an empty slot, the default language) read and
// write day-month-year, the others month-day-year. Month names and the long
// template come from the second NUL-separated element of environment slot 0.
// Results that are texts are pushed on StrStack.
#pragma once

#include <cstdint>

#include "runtime/str_slice.h"

namespace gestor {

// Parts of a date (DateValue, DateShift).
inline constexpr int kDateDay = 1;
inline constexpr int kDateMonth = 2;
inline constexpr int kDateYear = 4;
inline constexpr int kDateWhole = 15;

// Amounts of DateShift above this are a second date value.
inline constexpr int32_t kDateShiftMax = 10000;

// True when the current language writes the day before the month.
bool DayMonthOrder();

// Days in the month (Gregorian leap years); 0 for a month outside 1..12.
int MonthLength(int year, int month);

// YYYYMMDD from a typed date, the empty text when invalid; a text without
// separators other than six characters passes unchecked; an empty text
// gives today (8 blanks when _AUXSTAT bit 64 is set).
StrSlice DateInput(StrSlice text);

// Form 0 the date, 1 "dd-mm-yy", 2 "dd-mm-yyyy" (month first in
// month-day-year languages), 3 "Mon yyyy", 4 the long template. Invalid:
// 8 blanks (form 1), 10 blanks (form 2), else empty.
StrSlice DateFormat(StrSlice text, int form);

// Day, month, year or the whole value of a YYYYMMDD text.
int32_t DateValue(StrSlice text, int part);

// The date moved by `amount` days, months or years (kDateWhole: unmoved),
// as a date value; when `amount` is above kDateShiftMax it is a second date
// value and the result is the difference in days, months or years.
int32_t DateShift(StrSlice text, int32_t amount, int part);

// Milliseconds of "[[h:]m:]s[.fff]"; the empty text gives the current time.
int32_t TimeParse(StrSlice text);

inline constexpr int kTimeColons = 1;
inline constexpr int kTimeSeconds = 2;
inline constexpr int kTimeMillis = 4;
// HHMM with the option bits above.
StrSlice TimeFormat(int32_t ms, int bits);

inline constexpr int kStampCreated = 0;
inline constexpr int kStampAccessed = 1;
inline constexpr int kStampWritten = 2;
// The date value (want_time false) or the time of day in milliseconds of a
// file's time (device path); 0 when the file is not found.
int32_t FileStamp(StrSlice name, int which, bool want_time);

// Today's date value and the current time of day in milliseconds.
int32_t DateToday();
int32_t TimeNow();

}  // namespace gestor
