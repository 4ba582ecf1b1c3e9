// The window stack (see the header).
#include "screens/window_stack.h"

#include <cassert>

namespace gestor {

namespace {

struct StackState {
  // 65535 marks a stack never used since the last reset.
  uint16_t count = kNoValue;
  // Slot numbers from bottom to top; slots never move, so reordering keeps slot pointers valid.
  uint16_t order[kWinMax] = {};
  WinSlot slots[kWinMax];
};

StackState g_stack;

void FirstUse() {
  // Clears and empties the stack on the first use after a reset.
  if (g_stack.count != kNoValue) return;
  g_stack = StackState();
  g_stack.count = 0;
}

int SlotIndex(WinHandle win) {
  if (win == kNoWin) return -1;
  // Linear search over all 32 slots; kNoWin returns -1 before it, so free slots are never matched.
  for (int i = 0; i < kWinMax; i++) {
    if (g_stack.slots[i].win == win) return i;
  }
  return -1;
}

}  // namespace

void WinStackReset() { g_stack = StackState(); }

WinHandle WinTop() {
  FirstUse();
  if (g_stack.count == 0) return kNoWin;
  // The top is the last entry of the order.
  return g_stack.slots[g_stack.order[g_stack.count - 1]].win;
}

uint16_t WinCount() {
  FirstUse();
  return g_stack.count;
}

WinHandle WinPush(WinHandle win, uint16_t value) {
  FirstUse();
  int slot = SlotIndex(win);
  if (slot >= 0) {
    // Already registered: raise its slot number to the top of the order.
    uint16_t at = 0;
    while (g_stack.order[at] != slot) at++;
    // Entries above it shift down one: order [3, 0, 5] with slot 0 pushed becomes [3, 5, 0].
    for (; at + 1 < g_stack.count; at++) g_stack.order[at] = g_stack.order[at + 1];
    g_stack.order[g_stack.count - 1] = static_cast<uint16_t>(slot);
    g_stack.slots[slot].value = value;
    assert(WinStackCheck());
    return win;
  }
  for (int i = 0; i < kWinMax; i++) {
    if (g_stack.slots[i].win != kNoWin) continue;
    // A free slot gets fresh state, so no handler or focus of a former window survives.
    g_stack.slots[i] = WinSlot();
    g_stack.slots[i].win = win;
    g_stack.slots[i].value = value;
    g_stack.order[g_stack.count++] = static_cast<uint16_t>(i);
    assert(WinStackCheck());
    return win;
  }
  // All 32 slots taken: the window is not registered.
  return kNoWin;
}

int WinPop(WinHandle win) {
  FirstUse();
  int slot = SlotIndex(win);
  if (slot >= 0) g_stack.slots[slot] = WinSlot();
  if (g_stack.count > 0) {
    // The slot popped may lie below the top when windows close out of
    // order; the order then loses that entry rather than the top one.
    uint16_t at = g_stack.count - 1;
    if (slot >= 0) {
      for (uint16_t i = 0; i < g_stack.count; i++) {
        // The popped slot leaves the order wherever it sits: popping slot 0 from [3, 0, 5] gives
        // [3, 5].
        if (g_stack.order[i] == slot) at = i;
      }
    } else {
      // An unregistered window removes the top entry and clears its slot instead.
      g_stack.slots[g_stack.order[at]] = WinSlot();
    }
    for (; at + 1 < g_stack.count; at++) g_stack.order[at] = g_stack.order[at + 1];
    g_stack.count--;
  }
  assert(WinStackCheck());
  // 1 when the stack is now empty, with no window to enable.
  if (g_stack.count == 0) return 1;
  WinHandle below = WinTop();
  WindowEnable(below, true);
  WinSlot* s = WinSlotOf(below);
  // The window below is enabled and takes the focus back, at its saved control when that still
  // exists.
  WinHandle target = s != nullptr && WindowExists(s->focus_child) ? s->focus_child : below;
  WindowFocusSet(target);
  return 0;
}

uint16_t WinValue(WinHandle win) {
  FirstUse();
  int slot = SlotIndex(win);
  return slot >= 0 ? g_stack.slots[slot].value : kNoValue;
}

WinSlot* WinSlotOf(WinHandle win) {
  FirstUse();
  int slot = SlotIndex(win);
  return slot >= 0 ? &g_stack.slots[slot] : nullptr;
}

WinHandle WinBelow(WinHandle win) {
  FirstUse();
  // Starts at the second entry, so the bottom window has nothing below it.
  for (uint16_t i = 1; i < g_stack.count; i++) {
    if (g_stack.slots[g_stack.order[i]].win == win) return g_stack.slots[g_stack.order[i - 1]].win;
  }
  return kNoWin;
}

bool WinStackCheck() {
  if (g_stack.count == kNoValue) return true;
  if (g_stack.count > kWinMax) return false;
  bool seen[kWinMax] = {};
  for (uint16_t i = 0; i < g_stack.count; i++) {
    uint16_t s = g_stack.order[i];
    // Each order entry must be in range, distinct and name a slot with a window.
    if (s >= kWinMax || seen[s] || g_stack.slots[s].win == kNoWin) return false;
    seen[s] = true;
  }
  for (int i = 0; i < kWinMax; i++) {
    // A slot holding a window outside the order also fails.
    if (!seen[i] && g_stack.slots[i].win != kNoWin) return false;
  }
  return g_stack.count == 0 || WindowIsVisible(g_stack.slots[g_stack.order[g_stack.count - 1]].win);
}

}  // namespace gestor
