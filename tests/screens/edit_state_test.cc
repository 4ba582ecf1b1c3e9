// The edit-state machine of maintenance windows: every transition of the
// table from every state the handlers may hold.
#include "screens/edit_state.h"

#include <gtest/gtest.h>

namespace gestor {
namespace {

constexpr uint8_t N = kEditNew;
constexpr EditEffect kStay = EditEffect::kNone;
constexpr EditEffect kClose = EditEffect::kClose;

struct Case {
  uint8_t from;
  EditEvent event;
  uint8_t to;
  EditEffect effect;
};

TEST(EditStateTest, TransitionTable) {
  const Case cases[] = {
      // The focus decides the state; a new entry stays new.
      {kEditSaved, EditEvent::kFocusKey, kEditSearch, kStay},
      {kEditSearch, EditEvent::kFocusOther, kEditEdit, kStay},
      {kEditEdit, EditEvent::kFocusKey, kEditSearch, kStay},
      {kEditHeader, EditEvent::kFocusLines, kEditLines, kStay},
      {kEditLines, EditEvent::kFocusAfterLines, kEditSummary, kStay},
      {kEditHeader, EditEvent::kFocusLast, kEditDocType, kStay},
      {kEditEdit, EditEvent::kFocusNone, kEditSaved, kStay},
      {N, EditEvent::kFocusKey, N | kEditSearch, kStay},
      {N | kEditSearch, EditEvent::kFocusOther, N | kEditEdit, kStay},
      {N | kEditEdit, EditEvent::kFocusBeyond, N, kStay},
      {kEditEdit, EditEvent::kFocusBeyond, kEditHeader, kStay},
      // Record work sets the state outright.
      {kEditSearch, EditEvent::kMoved, kEditEdit, kStay},
      {N | kEditSearch, EditEvent::kMoved, kEditEdit, kStay},
      {kEditEdit, EditEvent::kCleared, N, kStay},
      {N | kEditEdit, EditEvent::kStayed, kEditSearch, kStay},
      {kEditSearch, EditEvent::kFound, kEditEdit, kStay},
      // Escape: editing back to searching, searching back to the header or
      // closed, the header and the type field closed.
      {kEditEdit, EditEvent::kLeave, kEditSearch, kStay},
      {kEditLines, EditEvent::kLeaveAtBegin, kEditSearch, kStay},
      {N, EditEvent::kLeaveAtBegin, kEditSearch, kStay},
      {N | kEditEdit, EditEvent::kLeave, kEditSearch, kStay},
      {kEditSearch, EditEvent::kLeave, kEditHeader, kStay},
      {kEditSearch, EditEvent::kLeaveAtBegin, kEditSearch, kClose},
      {kEditHeader, EditEvent::kLeave, kEditHeader, kClose},
      {kEditDocType, EditEvent::kLeaveAtBegin, kEditDocType, kClose},
  };
  for (const Case& c : cases) {
    const EditStep step = EditTransition(c.from, c.event);
    EXPECT_EQ(step.state, c.to) << "from " << int(c.from) << " event " << int(c.event);
    EXPECT_EQ(step.effect, c.effect) << "from " << int(c.from) << " event " << int(c.event);
  }
}

TEST(EditStateTest, EveryTransitionKeepsTheInvariant) {
  for (int s = 0; s < 256; ++s) {
    const auto state = static_cast<uint8_t>(s);
    if (!EditStateValid(state)) continue;
    for (int e = 0; e < kEditEvents; ++e) {
      EXPECT_TRUE(EditStateValid(EditTransition(state, static_cast<EditEvent>(e)).state)) << s << "/" << e;
    }
  }
  // 7 is never held; neither is anything past the new-entry bit.
  EXPECT_FALSE(EditStateValid(7));
  EXPECT_FALSE(EditStateValid(N | 7));
  EXPECT_FALSE(EditStateValid(16));
  EXPECT_FALSE(EditStateValid(kEditRecompute));
}

TEST(EditStateTest, StatusElementStopsAtTheNewEntryText) {
  EXPECT_EQ(EditStatusElement(kEditHeader), 1);
  EXPECT_EQ(EditStatusElement(kEditSearch), 3);
  EXPECT_EQ(EditStatusElement(kEditSaved), 7);
  EXPECT_EQ(EditStatusElement(N), 9);
  EXPECT_EQ(EditStatusElement(N | kEditEdit), 9);
}

}  // namespace
}  // namespace gestor
