// The button bars of screen windows: the "Ok" button, the toolbar of
// record actions, the status row (index button and two status boxes) and
// the enabling of toolbar buttons by edit state.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "screens/control_ids.h"

namespace gestor {

inline constexpr uint32_t kBarButtonStyle = 0x50010000;

// Status row flags.
inline constexpr uint8_t kStatusIndex = 16;
inline constexpr uint8_t kStatusBox1 = 32;
inline constexpr uint8_t kStatusBox2 = 64;

// Adds the "Ok" button at the bottom right unless the window has one.
WinHandle OkButton(WinHandle win);
// The action list of a toolbar kind (1, 2 or 4), empty for others.
StrSlice ToolbarActions(uint8_t kind);
// The captions of a toolbar kind: environment slot 9 when set, else the
// kind's message (the short signs on screens of 30 columns or fewer).
StrSlice ToolbarCaptions(uint8_t kind);
// Creates the toolbar of the top window: every button of the kind, or only
// those of the comma list `allowed` (button numbers), in consecutive slots.
// Gives the number of buttons made.
uint16_t Toolbar(uint8_t kind, StrSlice allowed);
// Creates the status row of the top window.
void StatusBar(uint8_t flags);

// What the kind-2 masks depend on besides the edit state.
struct ToolbarFacts {
  bool no_fastfind = false;   // FASTFIND$ empty
  bool no_import = false;     // LOAD_IMPORT$ empty
  bool no_doc = false;        // DOC$ empty
  bool no_record = false;     // the current file's last status is 2
};
// The mask of button i (1-based) of a kind: bit (1 << state) set disables
// the button; 0 leaves it as it is.
uint16_t ButtonMask(uint8_t kind, uint16_t i, const ToolbarFacts& facts);
// Enables and disables the toolbar buttons of the top window for an edit
// state; kinds other than 1, 2 and 4 change nothing.
void ButtonsEnable(uint8_t state, uint8_t kind, const ToolbarFacts& facts = ToolbarFacts());

}  // namespace gestor
