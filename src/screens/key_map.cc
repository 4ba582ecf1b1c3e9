// Key codes, key maps and window commands (see the header).
#include "screens/key_map.h"

#include "platform/window.h"
#include "screens/control_ids.h"

namespace gestor {

namespace {

// Rec(k) builds a toolbar action (25) whose parameter is position k in kRecordActions; for
// example, Rec(13) is 25 | 13 << 8 = 3353.
constexpr uint16_t Rec(uint8_t k) { return ActionCode(kWinActToolbar, k); }

// Indexed by key code; map 0 then map 1.
constexpr uint16_t kKeyMaps[2][kKeyMapSize] = {
    {1, 0, 0, 21, 0, 0, 0, 0, 2, 1, 0, 19, 20, Rec(13), Rec(12), Rec(17), Rec(7), Rec(14),
     Rec(10), Rec(9), Rec(16), Rec(16), 32, Rec(3), 0, 0, 0, 0, 31, Rec(5), 0, 0, 22},
    {1, 0, 0, 21, 0, 0, 0, 0, 2, 1, 0, 19, 20, Rec(15), 0, Rec(17), Rec(7), Rec(14),
     Rec(10), Rec(9), Rec(16), Rec(15), 32, Rec(3), 0, 0, 0, 0, 31, Rec(5), 0, 0, 22},
};

}  // namespace

uint8_t KeyCodeOf(uint16_t key, bool shift, bool ctrl) {
  // F1..F11 map in order onto codes 11..21; for example, F3 gives 11 + 2 = 13.
  if (key >= kKeyF1 && key <= kKeyF11) return static_cast<uint8_t>(kKeyCodeF1 + key - kKeyF1);
  switch (key) {
    case kKeyEnter: return kKeyCodeEnter;
    // Only Shift without Ctrl makes Tab a back-tab (8); Ctrl+Shift+Tab stays 9.
    case kKeyTab: return shift && !ctrl ? kKeyCodeBackTab : kKeyCodeTab;
    case kKeyEscape: return kKeyCodeEscape;
    case kKeyUp: return kKeyCodeUp;
    case kKeyPageUp: return kKeyCodePageUp;
    case kKeyDown: return kKeyCodeDown;
    case kKeyPageDown: return kKeyCodePageDown;
    // End is an action only as Ctrl+End (32, the last map index); any other End goes to the
    // control.
    case kKeyEnd: return ctrl && !shift ? kKeyCodeCtrlEnd : kKeyCodeOther;
    case 0xEF: return kKeyCodeEF;
    default: return kKeyCodeOther;
  }
}

uint16_t KeyAction(int keymap, uint8_t key_code) {
  if (keymap < 0 || keymap > 1 || key_code >= kKeyMapSize) return 0;
  return kKeyMaps[keymap][key_code];
}

uint16_t CommandAction(uint16_t id) {
  // For example, id 1500 gives ((1536 % 256) << 8) + 16 = 16 (action 16, parameter 0), and id 1719
  // gives (19 << 8) + 15 = 4879.
  if (id >= 1500 && id <= 1699) return static_cast<uint16_t>((((id + 36) % 256) << 8) + 16);
  if (id >= 1700 && id <= 1949) return static_cast<uint16_t>((((id + 92) % 256) << 8) + 15);
  if (id >= 3000 && id <= 3020) return static_cast<uint16_t>(((id - 3000) << 8) + kWinActToolbar);
  if (id == kIdOkButton) return ActionCode(kWinActToolbar, kParamOk);
  if (id == 3101) return ActionCode(kWinActToolbar, kParamIndex);
  // The low byte always comes out 44, and the parameter is (id + 190) % 256; for example, 3650
  // gives parameter 0. Ids from 3021 to 3649, other than the two above, give 0.
  if (id >= 3650) return static_cast<uint16_t>((static_cast<uint32_t>(id) * 256 + 16760364) % 65536);
  return 0;
}

}  // namespace gestor
