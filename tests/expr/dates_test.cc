// Dates and times.
#include "expr/dates.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "expr/formats.h"
#include "format_fixture.h"
#include "platform/files.h"

namespace gestor {
namespace {

// Renders DateToday() as decimal text, so it compares directly with the eight-digit YYYYMMDD
// strings the date functions push.
std::string TodayText() { return std::to_string(DateToday()); }

TEST_F(FormatTest, DateInputDayMonthYear) {
  // Spanish() sets day-before-month input. An empty expected string means the input is refused.
  // "31-02-2020" fails because February 2020 has 29 days. "29/02/1900" fails because 1900 is not a
  // leap year, while 2000 is. "1/2/123" keeps 123 as the year and pads it to 01230201. Blanks
  // around the input are ignored.
  Spanish();
  const char* cases[][2] = {
      {"010203", "20030201"},   {"1/2/85", "19850201"},   {"1/2/79", "20790201"},
      {"1-2-00", "20000201"},   {"31-02-2020", ""},       {"29-02-2024", "20240229"},
      {"29.02.2023", ""},       {"29/02/1900", ""},       {"29/02/2000", "20000229"},
      {"31/4/2024", ""},        {"30/4/2024", "20240430"}, {"1/13/2024", ""},
      {"0/1/2024", ""},         {"1/2", ""},               {"20240115", "20240115"},
      {"0102ab", ""},           {" 5/6/2024 ", "20240605"}, {"1/2/123", "01230201"},
  };
  // The failing input is streamed so a broken case names itself.
  for (auto& c : cases) EXPECT_EQ(Show(DateInput(StrOf(c[0]))), c[1]) << c[0];
}

TEST_F(FormatTest, DateInputMonthDayYear) {
  // English() sets month-before-day input, so "2/1/85" is 1 February and "29-02-2024" has no month
  // 29.
  English();
  EXPECT_FALSE(DayMonthOrder());
  EXPECT_EQ(Show(DateInput("2/1/85")), "19850201");
  EXPECT_EQ(Show(DateInput("02-29-2024")), "20240229");
  EXPECT_EQ(Show(DateInput("29-02-2024")), "");
  EXPECT_EQ(Show(DateInput("010203")), "20030201");  // six digits: day first everywhere
}

// These two variables set the window for two-digit years. With base 1900 and break 50, year 49
// becomes 1949 (the base century), and year 50 becomes 1850 (the century before).
TEST_F(FormatTest, DateInputCenturyWindowFollowsSystemVariables) {
  SysVarSet(kSysBYear, 1900);
  SysVarSet(kSysBkYear, 50);
  EXPECT_EQ(Show(DateInput("1/2/49")), "19490201");
  EXPECT_EQ(Show(DateInput("1/2/50")), "18500201");
}

TEST_F(FormatTest, EmptyDateIsTodayUnlessAuxStatBit64) {
  // With the default settings, empty date input stands for today. This holds in DateInput, in
  // DateFormat and for a blank stored date of type D, which is shown in form 1. A blank type F
  // stays blank.
  EXPECT_EQ(Show(DateInput("")), TodayText());
  EXPECT_EQ(Show(DateFormat("", 0)), TodayText());
  EXPECT_EQ(Show(StoredToShown('D', "        ", 8)), Show(DateFormat(StrOf(TodayText()), 1)));
  EXPECT_EQ(Show(StoredToShown('F', "        ", 8)), "        ");
  // Bit 64 of kSysAuxStat turns the today default off. Blanks then stay blank, padded to the
  // form's width: eight for input and ten for form 2.
  SysVarSet(kSysAuxStat, 64);
  EXPECT_EQ(Show(DateInput("")), "        ");
  EXPECT_EQ(Show(StoredToShown('D', "        ", 8)), "        ");
  EXPECT_EQ(Show(DateFormat("", 2)), "          ");
}

TEST_F(FormatTest, DateFormatForms) {
  // Form 0 is the raw value, 1 uses a two-digit year, 2 a four-digit year, 3 a month abbreviation
  // and the year, and 4 the language's long template. Day and month order follow the language.
  Spanish();
  const char* es[] = {"20240305", "05-03-24", "05-03-2024", "Mar 2024", "05 de Marzo de 2024"};
  for (int form = 0; form <= 4; form++) EXPECT_EQ(Show(DateFormat("20240305", form)), es[form]);
  English();
  const char* en[] = {"20240305", "03-05-24", "03-05-2024", "Mar 2024", "March 05, 2024"};
  for (int form = 0; form <= 4; form++) EXPECT_EQ(Show(DateFormat("20240305", form)), en[form]);
  // 30 February is not a date. Forms 1 and 2 give blanks of their width, and form 3 gives an empty
  // text.
  EXPECT_EQ(Show(DateFormat("20240230", 1)), "        ");
  EXPECT_EQ(Show(DateFormat("20240230", 2)), "          ");
  EXPECT_EQ(Show(DateFormat("20240230", 3)), "");
  // StoredToShown picks the form by width. Width 10 gives form 2. Width 7 fits no form, so it
  // gives seven blanks.
  EXPECT_EQ(Show(StoredToShown('D', "20240305", 10)), "03-05-2024");
  EXPECT_EQ(Show(StoredToShown('D', "20240305", 7)), "       ");
}

TEST_F(FormatTest, DateTextsFromCatalogueBeforeStartUp) {
  // No language is set in this test, yet form 4 still yields the Spanish month name and template.
  EXPECT_EQ(Show(DateFormat("20241201", 4)), "01 de Diciembre de 2024");
}

TEST_F(FormatTest, DateValueParts) {
  // DateValue picks one part out of a YYYYMMDD text; kDateWhole gives the whole text as an
  // integer.
  EXPECT_EQ(DateValue("20240305", kDateDay), 5);
  EXPECT_EQ(DateValue("20240305", kDateMonth), 3);
  EXPECT_EQ(DateValue("20240305", kDateYear), 2024);
  EXPECT_EQ(DateValue("20240305", kDateWhole), 20240305);
}

// DateShift(date, amount, part) gives `want`.
struct ShiftCase {
  const char* date;
  // The count of units to move by. In the cases here, an amount that is itself a YYYYMMDD date
  // instead asks for date minus amount, counted in units of part.
  int32_t amount;
  // kDateDay, kDateMonth, kDateYear or kDateWhole.
  int part;
  int32_t want;
};
void ExpectShift(const ShiftCase& c) {
  // All three inputs are streamed so a failing row can be told apart.
  EXPECT_EQ(DateShift(StrOf(c.date), c.amount, c.part), c.want) << c.date << " " << c.amount << " " << c.part;
}

TEST_F(FormatTest, DateShiftMovesAndMeasures) {
  // Overflowing days carry forward. 31 January plus one month is "31 February", which is 2 days
  // past 29 February 2024, giving 20240302. 29 February 2024 plus a year gives 20250301.
  // kDateWhole leaves the date as it is and measures 0. The month difference from 20231115 to
  // 20240315 is 4.
  const ShiftCase cases[] = {
      {"20240115", 0, kDateWhole, 20240115},  {"20240115", 5, kDateWhole, 20240115},
      {"20241231", 1, kDateDay, 20250101},    {"20240228", 1, kDateDay, 20240229},
      {"20240301", -1, kDateDay, 20240229},   {"20240131", 1, kDateMonth, 20240302},
      {"20241115", 3, kDateMonth, 20250215},  {"20240229", 1, kDateYear, 20250301},
      {"20240115", 10000, kDateDay, 20510602},
      {"20250101", 20240101, kDateDay, 366},  {"20240101", 20250101, kDateDay, -366},
      {"20240315", 20231115, kDateMonth, 4},  {"20240315", 20231115, kDateYear, 1},
      {"20240315", 20231115, kDateWhole, 0},
  };
  for (const ShiftCase& c : cases) ExpectShift(c);
}

// Leap years (2024, 2000, 2400 but not 1900 or 2100), month ends and the
// carry of months and days across them.
TEST_F(FormatTest, DateShiftAcrossLeapAndCenturyYears) {
  // 19000131 plus one month gives 19000303, because February 1900 has 28 days. From 1900 to 2000
  // there are 36524 days (24 leap years). A 400-year span has 146097 days.
  const ShiftCase cases[] = {
      {"19000228", 1, kDateDay, 19000301},    {"20000228", 1, kDateDay, 20000229},
      {"21000228", 1, kDateDay, 21000301},    {"24000228", 1, kDateDay, 24000229},
      {"19991231", 1, kDateDay, 20000101},    {"20000101", -1, kDateDay, 19991231},
      {"20240301", -366, kDateDay, 20230301}, {"20230301", -365, kDateDay, 20220301},
      {"19000131", 1, kDateMonth, 19000303},  {"20000131", 1, kDateMonth, 20000302},
      {"20230131", 1, kDateMonth, 20230303},  {"20240430", 1, kDateMonth, 20240530},
      {"20241231", 2, kDateMonth, 20250303},
      {"20000229", 100, kDateYear, 21000301}, {"20000229", 400, kDateYear, 24000229},
      {"19000301", 19000228, kDateDay, 1},    {"20000301", 20000228, kDateDay, 2},
      {"21000301", 21000228, kDateDay, 1},    {"24000301", 24000228, kDateDay, 2},
      {"20000101", 19000101, kDateDay, 36524}, {"24000101", 20000101, kDateDay, 146097},
      // A month beyond 12 (or 0) in an unchecked value carries into the
      // year after (before).
      {"20241301", 20250101, kDateDay, 0},    {"20240001", 20231201, kDateDay, 0},
  };
  for (const ShiftCase& c : cases) ExpectShift(c);
  // Each row is {year, month, expected length}. A month outside 1..12 has length 0, and year 0
  // counts as a leap year.
  const int lengths[][3] = {{1900, 2, 28}, {2000, 2, 29}, {2023, 2, 28}, {2024, 2, 29},
                            {2100, 2, 28}, {2400, 2, 29}, {0, 2, 29},     {2024, 4, 30},
                            {2024, 12, 31}, {2024, 0, 0},  {2024, 13, 0}};
  for (const auto& l : lengths) EXPECT_EQ(MonthLength(l[0], l[1]), l[2]) << l[0] << "-" << l[1];
}

TEST_F(FormatTest, TimeParseAndFormat) {
  // The argument is milliseconds since midnight: 45296789 = 12×3600000 + 34×60000 + 56×1000 + 789.
  // Forms 0 to 3 choose hh/mm/ss with or without colons, and form 7 adds the milliseconds.
  EXPECT_EQ(Show(TimeFormat(45296789, 0)), "1234");
  EXPECT_EQ(Show(TimeFormat(45296789, 1)), "12:34");
  EXPECT_EQ(Show(TimeFormat(45296789, 2)), "123456");
  EXPECT_EQ(Show(TimeFormat(45296789, 3)), "12:34:56");
  EXPECT_EQ(Show(TimeFormat(45296789, 7)), "12:34:56.789");
  // The last field is seconds and earlier fields are minutes, then hours. "1:02" is 62 s. A
  // fraction is a part of a second: ".5" is 500 ms.
  EXPECT_EQ(TimeParse("1:02"), 62000);
  EXPECT_EQ(TimeParse("5"), 5000);
  EXPECT_EQ(TimeParse("12:34:56.789"), 45296789);
  EXPECT_EQ(TimeParse("1:00:00.5"), 3600500);
  // Empty text gives the current time, so only its range within one day is checked.
  int32_t now = TimeParse("");
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 24 * 3600000);
}

TEST_F(FormatTest, FileStampOfAFileUnderTheDeviceRoot) {
  // The test runs under its own device root so the backslash paths below resolve inside a
  // throwaway folder.
  const std::string root = MakeTempDir("stamp");
  ASSERT_FALSE(root.empty());
  FilesInit(root.c_str());
  FILE* f = PlatFileOpen("\\stamp.txt", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("x", f);
  std::fclose(f);
  // "\\STAMP.TXT" finds the file written as "\\stamp.txt". With false the result is the write date
  // in DateToday's form; with true it is the write time in milliseconds.
  EXPECT_EQ(FileStamp("\\STAMP.TXT", kStampWritten, false), DateToday());
  int32_t t = FileStamp("\\stamp.txt", kStampWritten, true);
  EXPECT_LE(t, TimeNow());
  EXPECT_GT(t, TimeNow() - 60000);
  // A file that does not exist gives 0 rather than an error.
  EXPECT_EQ(FileStamp("\\missing.txt", kStampWritten, false), 0);
  EXPECT_TRUE(PlatFileDelete("\\stamp.txt"));
  // FilesDone comes before the folder is removed.
  FilesDone();
  // The device root holds the documents folder FilesInit made: all goes.
  RemoveTempDir(root);
  EXPECT_FALSE(std::filesystem::exists(root)) << root;
}

}  // namespace
}  // namespace gestor
