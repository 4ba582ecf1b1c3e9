// Keys to key codes, key codes to actions in both maps, and window commands
// to actions.
#include <gtest/gtest.h>

#include "platform/window.h"
#include "screens/key_map.h"

namespace gestor {
namespace {

// Each case maps a platform key with its Shift and Ctrl state to the one-byte key code.
TEST(KeyMap, PlatformKeysGiveTheirKeyCodes) {
  struct Case {
    uint16_t key;
    bool shift, ctrl;
    uint8_t code;
  } cases[] = {
      {kKeyEnter, false, false, 0},   {kKeyTab, false, false, 9},    {kKeyTab, true, false, 8},
      {kKeyTab, true, true, 9},       {kKeyEscape, false, false, 3}, {kKeyF1, false, false, 11},
      {kKeyF1 + 9, false, false, 20}, {kKeyF11, false, false, 21},   {kKeyUp, false, false, 22},
      {kKeyPageUp, false, false, 23}, {kKeyDown, false, false, 28},  {kKeyPageDown, false, false, 29},
      {kKeyEnd, false, true, 32},     {kKeyEnd, false, false, 4},    {kKeyLeft, false, false, 4},
      {kKeyRight, false, false, 4},   {'A', false, false, 4},        {0xEF, false, false, 6},
  };
  // Shift+Tab gives 8, but Shift+Ctrl+Tab gives 9, the same as plain Tab. F1 to F10 give codes 11
  // to 20 and F11 gives 21. End gives 32 with Ctrl and 4 without, as do arrows, letters and other
  // keys.
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCodeOf(c.key, c.shift, c.ctrl), c.code) << "key " << c.key;
  }
}

TEST(KeyMap, ActionsOfBothMaps) {
  // R builds the action for toolbar button k.
  constexpr auto R = [](uint8_t k) { return ActionCode(kWinActToolbar, k); };
  struct Case {
    int map;
    uint8_t code;
    uint16_t action;
  } cases[] = {
      {0, 0, 1},      {0, 9, 1},      {0, 8, 2},      {0, 3, 21},     {0, 11, 19},
      {0, 12, 20},    {0, 13, R(13)}, {1, 13, R(15)}, {0, 14, R(12)}, {1, 14, 0},
      {0, 15, R(17)}, {0, 16, R(7)},  {0, 17, R(14)}, {0, 18, R(10)}, {0, 19, R(9)},
      {0, 20, R(16)}, {0, 21, R(16)}, {1, 21, R(15)}, {0, 22, 32},    {0, 23, R(3)},
      {0, 28, 31},    {1, 29, R(5)},  {0, 32, 22},    {0, 4, 0},      {0, 6, 0},
      {0, 33, 0},     {2, 0, 0},      {-1, 9, 0},
  };
  // Maps 0 and 1 differ on some codes, for example 13 (R(13) against R(15)) and 14 (R(12) against
  // nothing). Map numbers outside 0 and 1, and codes with no entry, give 0.
  for (const Case& c : cases) {
    EXPECT_EQ(KeyAction(c.map, c.code), c.action) << "map " << c.map << " code " << int(c.code);
  }
}

TEST(KeyMap, WindowCommandsBecomeActions) {
  struct Case {
    uint16_t id;
    uint16_t action;
  } cases[] = {
      {1499, 0},
      {1500, 16},   // (1500 + 36) mod 256 = 0: item 0
      {1520, 16 + (20 << 8)},
      {1700, 15 + (0 << 8)},
      {1949, 15 + (((1949 + 92) % 256) << 8)},
      {1950, 0},
      {3000, 25},
      {3007, 25 + (7 << 8)},
      {3020, 25 + (20 << 8)},
      {3021, 0},
      {3100, 25 + (100 << 8)},
      {3101, 25 + (101 << 8)},
      {3650, static_cast<uint16_t>((3650u * 256 + 16760364u) % 65536)},
  };
  // From 1500, action 16 carries (id + 36) mod 256 in the high byte. From 1700 to 1949, action 15
  // carries (id + 92) mod 256. From 3000 to 3020 and from 3100, action 25 carries id − 3000. The
  // ids between these ranges give 0.
  for (const Case& c : cases) EXPECT_EQ(CommandAction(c.id), c.action) << "id " << c.id;
  // The main window maps 1502 to the same action that CommandAction gives for it.
  EXPECT_EQ(MainCommandAction(1502), 16 + (2 << 8));
}

}  // namespace
}  // namespace gestor
