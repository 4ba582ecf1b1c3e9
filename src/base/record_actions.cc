// Record action words.
#include "base/record_actions.h"

#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

namespace {

// Indexed by a word's 1-based position in kActionWords, so its order must follow that list.
constexpr uint16_t kActionCodes[] = {
    kActNew, kActTop, kActPrevious, kActReload, kActNext, kActBottom, kActFind, kActSave, kActInsert,
    kActDelete, 0x0042, kActNone, 0x0046, kActNone, kActNone, kActNone, kActNone, kActNone};
constexpr StrSlice kActionAliases = "NEXT=NXT:PREVIOUS=PRV:BOTTOM=BOT";

}  // namespace

uint16_t RecordActionCode(StrSlice word) {
  StackFrame frame;
  StrSlice up = StrCase(StrTrimBlanks(word, kTrimBoth), 1);
  if (!up.ok()) return 0xFFFF;
  // An alias is a NAME=VALUE entry of the alias list.
  ListWalker walk(kActionAliases, ':');
  for (uint16_t i = ListCount(kActionAliases, ':'); i > 0; i--) {
    StrSlice entry = walk.Next();
    // An entry's first part is the word matched and its second the word looked up instead: NEXT is
    // looked up as NXT.
    if (StrEq(ListItem(entry, '=', 1), up)) up = ListItem(entry, '=', 2);
  }
  uint16_t pos = ListPos(kActionWords, up, ',');
  // 0xFFFF marks a word not in the list, as it does a failed case conversion.
  return pos == 0 ? 0xFFFF : kActionCodes[pos - 1];
}

}  // namespace gestor
