// Action texts.
#include "screens/actions.h"

#include "expr/bracket.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

namespace {

struct ActionState {
  ActionHandler handler = nullptr;
};
ActionState g_actions;

}  // namespace

void ActionHandlerSet(ActionHandler handler) { g_actions.handler = handler; }

ParsedAction ActionParse(StrSlice text) {
  StackFrame frame;
  text = BracketExpand(text, kBracketInQuotes);
  if (!text.ok()) return ParsedAction{StrErr(text), frame.Return(StrSlice())};
  const char sep = StrFindChar(text, 0, ' ', false) != kNotFound ? ' ' : ',';
  const uint16_t number = ListPos(kActionList, ListItem(text, sep, 1), ',');
  if (number == 0) return ParsedAction{kErrData, frame.Return(StrSlice())};
  return ParsedAction{static_cast<uint32_t>(number) << 16, frame.Return(ListSetItem(text, StrSlice(), sep, -1))};
}

ErrCode ActionRun(StrSlice text) {
  StackFrame frame;
  ParsedAction action = ActionParse(text);
  if (g_actions.handler == nullptr) return kErrInternal;
  return g_actions.handler(action.code, action.args);
}

}  // namespace gestor
