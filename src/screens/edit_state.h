// The edit state of a record maintenance window: what the focus is on
// (document header, search on the key, editing, the document's lines or
// summary, nothing) and whether a new entry is being made. The state picks
// the window's status text and the buttons it enables, and decides what
// Escape does.
//
// States are 0..6 plus the bit kEditNew, which a recomputation keeps; 7 is
// never set. Every change goes through EditTransition, a table of
// (event -> rule) checked by EditStateValid.
#pragma once

#include <cstdint>

namespace gestor {

inline constexpr uint8_t kEditHeader = 0;    // document header data
inline constexpr uint8_t kEditDocType = 1;   // on the last field
inline constexpr uint8_t kEditSearch = 2;    // focus on a field of the current key
inline constexpr uint8_t kEditEdit = 3;      // focus on any other field
inline constexpr uint8_t kEditLines = 4;     // focus inside the line area
inline constexpr uint8_t kEditSummary = 5;   // focus after the line area
inline constexpr uint8_t kEditSaved = 6;     // no field has the focus
inline constexpr uint8_t kEditNew = 8;       // first field of a new entry
// Asked for by an action: recompute the state from the focus.
inline constexpr uint8_t kEditRecompute = 255;

enum class EditEvent : uint8_t {
  // Recomputations from the focused field (the new-entry bit survives).
  kFocusKey,          // a field of the current key
  kFocusOther,        // a field outside the key and the line area
  kFocusLines,        // a field inside the line area
  kFocusAfterLines,   // a field after the line area
  kFocusLast,         // the last field of the screen
  kFocusNone,         // no current field
  kFocusBeyond,       // a current field above the field count
  // Record work.
  kMoved,             // a move read a record
  kCleared,           // NEW cleared the record
  kStayed,            // a record step that did not move (save, refused move)
  kFound,             // the find dialog found a record
  // Escape, after any loss of changes was confirmed.
  kLeave,             // the screen has a begin field after its first one
  kLeaveAtBegin,      // no begin field, or it is the first field
};
inline constexpr int kEditEvents = 13;

// What the window does besides taking the new state.
enum class EditEffect : uint8_t { kNone, kClose };

struct EditStep {
  uint8_t state;
  EditEffect effect;
};

// The step for an event from a state.
// REQUIRES: EditStateValid(state).
[[nodiscard]] EditStep EditTransition(uint8_t state, EditEvent event);

// A state the handlers may hold: 0..6, each possibly with kEditNew, or
// kEditNew alone.
[[nodiscard]] bool EditStateValid(uint8_t state);

// The 1-based element of the status message (0027) a state shows.
[[nodiscard]] uint16_t EditStatusElement(uint8_t state);

}  // namespace gestor
