// What the screens and field editing supply to the window manager. Each
// entry is registered by the module that owns the work (screen definitions
// and field editing); an entry left null gives the behaviour written beside
// it, so windows without screens (menus, message boxes) work on their own.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/err_codes.h"

namespace gestor {

struct ScreenSeams {
  // Makes the screen instance shown in a window current (`ScreenSelect`).
  // Null: nothing to select.
  void (*select)(uint16_t instance) = nullptr;
  // Whether the current instance refuses new handlers (its flags have bit
  // 128). Null: never.
  bool (*handlers_locked)() = nullptr;
  // The default actions of a screen window without an installed handler,
  // after ScreenActionWinDefault gave 163. Null: 163.
  ErrCode (*default_action)(uint16_t action) = nullptr;
  // A field control got the focus: the alarm check of the current field and
  // the move to field n; gives 126 when the alarm stops the move. Null: 0.
  ErrCode (*field_focus)(uint16_t field) = nullptr;
  // Stores a field control's text into its field. Null: nothing.
  void (*field_store)(uint16_t field, WinHandle control) = nullptr;
  // Enters a control's attribute value in the current screen's attribute
  // table; false when the table did not take it. Null: false.
  bool (*attr_set)(uint16_t id, uint16_t value) = nullptr;
  // Moves the current field to the first editable field and focuses it.
  // Null: nothing.
  void (*first_field)() = nullptr;
};

// The registered seams (all null until set); reset by WinManagerReset.
ScreenSeams& ScreenSeamsGet();

}  // namespace gestor
