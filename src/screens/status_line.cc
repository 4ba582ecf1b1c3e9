// The status line.
#include "screens/status_line.h"

#include <string>

#include "base/environment.h"
#include "base/folders.h"
#include "expr/dates.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

namespace {

// The footer is held as a std::string so it stays after the stack frame of the caller that set it
// is released.
struct StatusState {
  std::string footer;
};
StatusState g_status;

}  // namespace

// Replacing the whole state empties the footer.
void StatusLineReset() { g_status = StatusState(); }

void StatusFooterSet(StrSlice text) { g_status.footer = text.str(); }

StrSlice StatusLine(StrSlice text) {
  StackFrame frame;
  // Today's date number, zero-padded to eight digits, is formatted with style 1.
  StrSlice date = DateFormat(StrFormat(12, "%08ld", static_cast<long>(DateToday())), 1);
  // The database is the second comma element of the database environment value, unquoted.
  StrSlice database = StrUnquote(ListItem(EnvGet(kEnvDatabase), ',', 2));
  StrSlice folder = PathPart(EnvGet(kEnvDataFolders), kPartName);
  // StrOr gives the application description when `text` is empty.
  StrSlice line = StrConcat(" ", StrOr(text, EnvGet(kEnvApDesc)));
  line = StrConcat(line, "  |  ");
  line = StrConcat(line, date);
  line = StrConcat(line, "  |  ");
  line = StrConcat(line, database);
  line = StrConcat(line, " ");
  line = StrConcat(line, folder);
  line = StrConcat(line, " |  ");
  line = StrConcat(line, StrOf(g_status.footer));
  // The text is returned through frame.Return so it stays valid after the frame is released.
  return frame.Return(StrConcat(line, "  "));
}

}  // namespace gestor
