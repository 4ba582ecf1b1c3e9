// The font table, the font file and the character cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "wm_fixture.h"
#include "runtime/env_slots.h"
#include "base/environment.h"
#include "screens/fonts.h"

namespace gestor {
namespace {

namespace fs = std::filesystem;

// The window manager's fixture: the font table holds the start-up font.
using FontTest = WindowManagerTest;

// FontsReset empties the table, so the first FontAdd returns index 1. A weight of 1 becomes 700, a
// weight of 0 becomes 400, and any other weight, such as 550, is stored as given.
TEST_F(FontTest, TheTableHoldsSixFontsAndLongFacesStayEmpty) {
  FontsReset();
  EXPECT_EQ(FontAdd(26, 9, 1, "System"), 1);
  EXPECT_EQ(FontGet(1)->weight, 700);
  EXPECT_STREQ(FontGet(1)->face, "System");
  // A face name this long is stored as an empty string, but the font is still added.
  EXPECT_EQ(FontAdd(20, 8, 0, "VeryLongTypefaceNameOverThirtyTwoChars"), 2);
  EXPECT_EQ(FontGet(2)->weight, 400);
  EXPECT_STREQ(FontGet(2)->face, "");
  EXPECT_EQ(FontAdd(20, 8, 550, "A"), 3);
  EXPECT_EQ(FontGet(3)->weight, 550);
  // 65535 takes the platform's default metrics plus 5 and 3.
  EXPECT_EQ(FontAdd(kFontDefault, kFontDefault, 0, "B"), 4);
  EXPECT_EQ(FontGet(4)->height, 21 + 5);
  EXPECT_EQ(FontGet(4)->width, 6 + 3);
  EXPECT_EQ(FontAdd(10, 5, 0, "C"), 5);
  EXPECT_EQ(FontAdd(11, 6, 0, "D"), 6);
  // The seventh FontAdd returns 0 and leaves the table unchanged, so six fonts is the limit.
  EXPECT_EQ(FontAdd(12, 7, 0, "E"), 0);
  EXPECT_EQ(FontCount(), 6);
  EXPECT_STREQ(FontGet(6)->face, "D");
}

TEST_F(FontTest, CellSizeIsTheCurrentFontsOrThePlatformDefault) {
  FontsReset();
  // With the table empty, the cell is the platform default of 9 by 26, the same values the first
  // test derives from the default metrics.
  EXPECT_EQ(CellSize().width, 9);
  EXPECT_EQ(CellSize().height, 26);
  FontAdd(20, 8, 0, "A");
  // The font added last becomes the current font and sets the cell size.
  EXPECT_EQ(CellSize().width, 8);
  EXPECT_EQ(CellSize().height, 20);
  FontAdd(0, 12, 0, "B");   // height 0: the default cell
  EXPECT_EQ(CellSize().width, 9);
  EXPECT_EQ(CellSize().height, 26);
}

// The start-up font is the current one.
TEST_F(FontTest, WindowFontFromTheCurrentFont) {
  const WinHandle w = WinCreate(kWinKindScreen, 0, "T", 0, kNoValue, kNoValue, nullptr);
  ASSERT_NE(w, kNoWin);
  EXPECT_EQ(WindowFontSet(w, kFontCurrent), kOk);
  TextMetrics tm{};
  ASSERT_TRUE(FontMetrics(WindowFont(w), &tm));
  // The platform font reports 21 and 6, the table's 26 and 9 less the 5 and 3 that default metrics
  // gain.
  EXPECT_EQ(tm.height, 21);
  EXPECT_EQ(tm.aveCharWidth, 6);   // 9 less the larger of 3 and 9 / 48
  EXPECT_EQ(tm.weight, 700);
  // kFontSystem selects the stock font, while a plain table index such as 1 is refused with
  // kErrData.
  EXPECT_EQ(WindowFontSet(w, kFontSystem), kOk);
  EXPECT_EQ(WindowFont(w), FontStock());
  EXPECT_EQ(WindowFontSet(w, 1), kErrData);
}

TEST_F(FontTest, TheFontFileAddsItsFirstLine) {
  const std::string dir =
      (fs::temp_directory_path() / ("gestor-fonts-" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  // FontsLoad searches the data folders for VKFONT.PPN.
  ASSERT_EQ(EnvSet(kEnvDataFolders, StrOf("Z:" + dir)), kOk);
  EXPECT_EQ(FontsLoad(), kOk);   // no file: nothing added
  EXPECT_EQ(FontCount(), 1);
  // Only the first line is read, as semicolon-separated height, width, weight text and face. The
  // face is trimmed of blanks and cut at the colon.
  std::ofstream(dir + "/VKFONT.PPN") << "20;8;Negrita Bold; Courier New :12;7\r\n30;9;;X\r\n";
  EXPECT_EQ(FontsLoad(), kOk);
  ASSERT_EQ(FontCount(), 2);
  EXPECT_EQ(FontGet(2)->height, 20);
  EXPECT_EQ(FontGet(2)->width, 8);
  EXPECT_EQ(FontGet(2)->weight, 700);
  EXPECT_STREQ(FontGet(2)->face, "Courier New");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace gestor
