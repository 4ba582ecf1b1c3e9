// Action texts.
#include "screens/actions.h"

#include "expr/bracket.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

// The text's brackets are expanded first, inside quotes too, and a failed expansion comes back as
// its error status with empty arguments.
ParsedAction ActionParse(StrSlice text) {
  StackFrame frame;
  text = BracketExpand(text, kBracketInQuotes);
  if (!text.ok()) return ParsedAction{StrErr(text), frame.Return(StrSlice())};
  // A single blank anywhere makes the whole text blank-separated, so "Report a,b" takes "Report"
  // as its verb while "Menu,x" takes "Menu".
  const char sep = StrFindChar(text, 0, ' ', false) != kNotFound ? ' ' : ',';
  const uint16_t number = ListPos(kActionList, ListItem(text, sep, 1), ',');
  if (number == 0) return ParsedAction{kErrData, frame.Return(StrSlice())};
  // The status half is 0 here, so the code is the number alone: "Report" (position 11) gives 11 <<
  // 16 = 0xB0000.
  return ParsedAction{static_cast<uint32_t>(number) << 16, frame.Return(ListSetItem(text, StrSlice(), sep, -1))};
}

ErrCode ActionRun(StrSlice text) {
  StackFrame frame;
  ParsedAction action = ActionParse(text);
  const auto handler = ServiceFind<kSvcAction>();
  if (handler == nullptr) return kErrInternal;
  return handler(action.code, action.args);
}

}  // namespace gestor
