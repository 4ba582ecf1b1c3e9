// The edit-state machine of record maintenance windows.
#include "screens/edit_state.h"

#include <cassert>

namespace gestor {

namespace {

// How an event changes a state.
enum class Rule : uint8_t {
  kSetKeepNew,   // the rule's state, with the state's new-entry bit
  kOnlyNew,      // the state's new-entry bit alone
  kSet,          // the rule's state
  kLeave,        // Escape: see LeaveStep
};

struct Transition {
  EditEvent event;
  Rule rule;
  uint8_t to;
  bool begin_field;   // kLeave: the screen has a begin field of its own
};

constexpr Transition kTable[kEditEvents] = {
    {EditEvent::kFocusKey, Rule::kSetKeepNew, kEditSearch, false},
    {EditEvent::kFocusOther, Rule::kSetKeepNew, kEditEdit, false},
    {EditEvent::kFocusLines, Rule::kSetKeepNew, kEditLines, false},
    {EditEvent::kFocusAfterLines, Rule::kSetKeepNew, kEditSummary, false},
    {EditEvent::kFocusLast, Rule::kSetKeepNew, kEditDocType, false},
    {EditEvent::kFocusNone, Rule::kSetKeepNew, kEditSaved, false},
    {EditEvent::kFocusBeyond, Rule::kOnlyNew, 0, false},
    {EditEvent::kMoved, Rule::kSet, kEditEdit, false},
    {EditEvent::kCleared, Rule::kSet, kEditNew, false},
    {EditEvent::kStayed, Rule::kSet, kEditSearch, false},
    {EditEvent::kFound, Rule::kSet, kEditEdit, false},
    {EditEvent::kLeave, Rule::kLeave, 0, true},
    {EditEvent::kLeaveAtBegin, Rule::kLeave, 0, false},
};

constexpr bool TableInOrder() {
  for (int i = 0; i < kEditEvents; ++i) {
    if (static_cast<int>(kTable[i].event) != i) return false;
  }
  return true;
}
static_assert(TableInOrder(), "the transition table is indexed by event");

// Escape: the header and the last field close the window, and so does the
// search state unless the screen begins its editing after the first field;
// search goes back to the header, everything else back to search.
EditStep LeaveStep(uint8_t state, bool begin_field) {
  if (state <= kEditDocType || (state == kEditSearch && !begin_field)) {
    return {state, EditEffect::kClose};
  }
  return {state == kEditSearch ? kEditHeader : kEditSearch, EditEffect::kNone};
}

}  // namespace

bool EditStateValid(uint8_t state) {
  return (state & static_cast<uint8_t>(~kEditNew)) <= kEditSaved;
}

EditStep EditTransition(uint8_t state, EditEvent event) {
  assert(EditStateValid(state));
  const Transition& t = kTable[static_cast<int>(event)];
  EditStep step{state, EditEffect::kNone};
  switch (t.rule) {
    case Rule::kSetKeepNew: step.state = static_cast<uint8_t>(t.to | (state & kEditNew)); break;
    case Rule::kOnlyNew: step.state = static_cast<uint8_t>(state & kEditNew); break;
    case Rule::kSet: step.state = t.to; break;
    case Rule::kLeave: step = LeaveStep(state, t.begin_field); break;
  }
  assert(EditStateValid(step.state));
  return step;
}

uint16_t EditStatusElement(uint8_t state) {
  return static_cast<uint16_t>((state < kEditNew ? state : kEditNew) + 1);
}

}  // namespace gestor
