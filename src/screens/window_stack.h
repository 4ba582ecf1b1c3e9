// The window stack: every window of the system is a top-level pop-up pushed
// here when created and popped when destroyed; the newest is modal over the
// others and is the parent of every new window and control.
//
// At most 32 windows. Each slot holds the window, the screen instance shown
// in it (65535 none), its show state and the action handlers installed on
// it. The count is 65535 until first use; first use clears the stack.
// Invariant (WinStackCheck): count <= 32; the order holds `count` distinct
// slot numbers, each of a slot with a window; no other slot holds one; the
// top window is visible (a window nobody can see must not take the keys).
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/err_codes.h"

namespace gestor {

inline constexpr uint16_t kWinMax = 32;
inline constexpr uint16_t kNoValue = 65535;

// Show states.
inline constexpr uint16_t kShowStateNormal = 0;
inline constexpr uint16_t kShowStateMaximized = 4;

// An action handler takes an action code (low byte the action, high byte a
// parameter) and the data given when it was installed; it gives a result
// code. The after-action handler takes the edit state, the key map and the
// action and gives the next action (65535 none).
using WinActionFn = ErrCode (*)(uint16_t action, intptr_t data);
using WinAfterActionFn = uint16_t (*)(uint8_t state, uint8_t keymap, uint16_t action);
// A window's confirm service decides what confirming (action 25) or
// cancelling its screen gives (a screen run with a process runs the process
// on confirm); without one the window closes with the plain results.
using WinConfirmFn = ErrCode (*)(uint16_t action);

struct WinSlot {
  WinHandle win = kNoWin;
  uint16_t value = kNoValue;        // screen instance shown in the window
  uint16_t show = kShowStateNormal;
  WinActionFn action = nullptr;
  WinAfterActionFn after = nullptr;
  intptr_t data = 0;
  WinConfirmFn confirm = nullptr;
  WinHandle focus_child = kNoWin;   // control to give the focus back to
  bool focused_once = false;        // 95 on the first focus, 91 afterwards
};

// Clears the stack (count 65535 again: the next use starts empty).
void WinStackReset();

// The top window, or kNoWin.
WinHandle WinTop();
// Number of windows on the stack.
uint16_t WinCount();
// Registers `win` on top, or moves it there when registered (setting its
// value). Gives the window, or kNoWin when all 32 slots are taken.
WinHandle WinPush(WinHandle win, uint16_t value);
// Removes the top entry (clearing w's slot when found); enables and focuses
// the window below. Gives 1 when the stack became empty.
int WinPop(WinHandle win);
// The screen instance of a window, 65535 when not registered.
uint16_t WinValue(WinHandle win);
// The slot of a window, or null when not registered. Valid until the next
// push or pop.
WinSlot* WinSlotOf(WinHandle win);
// The window below `win` on the stack, or kNoWin.
WinHandle WinBelow(WinHandle win);

bool WinStackCheck();

}  // namespace gestor
