// Key codes, the two key maps and the window commands: how keys, buttons
// and menu commands become 16-bit action codes (low byte the action, high
// byte a parameter).
#pragma once

#include <cstdint>

namespace gestor {

// Key codes (the value of _LASTKEY).
inline constexpr uint8_t kKeyCodeEnter = 0;
inline constexpr uint8_t kKeyCodeEscape = 3;
inline constexpr uint8_t kKeyCodeOther = 4;    // not an action: the key goes to the control
inline constexpr uint8_t kKeyCodeEF = 6;
inline constexpr uint8_t kKeyCodeBackTab = 8;
inline constexpr uint8_t kKeyCodeTab = 9;
inline constexpr uint8_t kKeyCodeF1 = 11;      // F1..F10 are 11..20, F11 is 21
inline constexpr uint8_t kKeyCodeUp = 22;
inline constexpr uint8_t kKeyCodePageUp = 23;
inline constexpr uint8_t kKeyCodeDown = 28;
inline constexpr uint8_t kKeyCodePageDown = 29;
inline constexpr uint8_t kKeyCodeCtrlEnd = 32;
inline constexpr uint8_t kKeyMapSize = 33;

// Actions.
inline constexpr uint8_t kWinActNextField = 1;
inline constexpr uint8_t kWinActPrevField = 2;
inline constexpr uint8_t kWinActCommand15 = 15;
inline constexpr uint8_t kWinActMenuItem = 16;
inline constexpr uint8_t kWinActCloseMain = 17;
inline constexpr uint8_t kWinActNotify = 18;
inline constexpr uint8_t kWinActHelp = 19;
inline constexpr uint8_t kWinActUndoField = 20;
inline constexpr uint8_t kWinActCancel = 21;
inline constexpr uint8_t kWinActAfterBlock = 22;
inline constexpr uint8_t kWinActUserMsg = 23;
inline constexpr uint8_t kWinActTextCaptured = 24;
inline constexpr uint8_t kWinActToolbar = 25;
inline constexpr uint8_t kWinActClosing = 28;
inline constexpr uint8_t kWinActCloseTop = 29;
inline constexpr uint8_t kWinActAlarm = 30;
inline constexpr uint8_t kWinActNextField2 = 31;
inline constexpr uint8_t kWinActPrevField2 = 32;
inline constexpr uint8_t kWinActFieldFocused = 38;
inline constexpr uint8_t kWinActWinFocused = 91;
inline constexpr uint8_t kWinActFocusLost = 92;
inline constexpr uint8_t kWinActDialogNotify = 94;
inline constexpr uint8_t kWinActFirstFocus = 95;

inline constexpr uint16_t ActionCode(uint8_t action, uint8_t param) {
  return static_cast<uint16_t>(action | (param << 8));
}
inline constexpr uint8_t ActionOf(uint16_t code) { return static_cast<uint8_t>(code & 0xFF); }
inline constexpr uint8_t ActionParam(uint16_t code) { return static_cast<uint8_t>(code >> 8); }

// The 18 record actions; toolbar and menu commands carry a 1-based position
// in this list as the parameter of action 25.
inline constexpr char kRecordActions[] =
    "NEW,TOP,PRV,RLD,NXT,BOT,FND,SVE,INS,DEL,LST,NLS,BLS,IMP,MDE,DDE,PRN,TSL";
inline constexpr uint8_t kParamOk = 100;
inline constexpr uint8_t kParamIndex = 101;

// The key code of a platform key with the Shift and Ctrl states.
uint8_t KeyCodeOf(uint16_t key, bool shift, bool ctrl);
// The action of a key code in map `keymap` (the value of _KEYMAP); 0 for
// none, for a code outside the map and for a map other than 0 and 1.
uint16_t KeyAction(int keymap, uint8_t key_code);
// The action of a window command identifier; 0 for none.
uint16_t CommandAction(uint16_t id);
// The action of a command of the application's main window.
inline uint16_t MainCommandAction(uint16_t id) {
  return static_cast<uint16_t>((((id + 36) % 256) << 8) | kWinActMenuItem);
}

}  // namespace gestor
