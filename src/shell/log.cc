// The application's log file.
#include "shell/log.h"

#include <cstdio>

#include "base/environment.h"
#include "expr/dates.h"
#include "platform/files.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"

namespace gestor {

// The name falls back from `file` to the DynStrings slot, then to the first two characters of the
// application name plus "log.txt"; a write error or a failed close gives kErrWrite.
ErrCode LogWrite(StrSlice text, StrSlice file) {
  StackFrame frame;
  StrSlice name = file;
  if (name.len == 0) name = DynGet(kDynMessages, kDynSlotLogFile);
  if (name.len == 0) name = StrFormat(64, "%slog.txt", StrCString(StrSub(EnvGet(kEnvApName), 0, 2)));
  name = StrCopy(name);   // DynStrings may move while the incidents change
  FILE* f = PlatFileOpen(name, "ab");
  if (f == nullptr) return IncidentAdd(kErrFileNotFound, name, 1);
  const LocalStamp now = LocalNow();
  const StrSlice date = DateFormat(StrFormat(8, "%08d", static_cast<int>(DateToday())), 2);
  const StrSlice time = StrFormat(8, "%02d:%02d", now.hour, now.minute);
  std::fprintf(f, "*****************************\r\n Date:%s - Time:%s - User:%s\r\n", StrCString(date),
               StrCString(time), "0");
  // A text that is not ok() writes no bytes, so the frame is still written around an empty body.
  std::fwrite(text.text, 1, text.ok() ? text.len : 0, f);
  std::fputs("\r\n**********************\r\n\r\n", f);
  const bool failed = std::ferror(f) != 0;
  // fclose is evaluated before `failed`, so the file is closed even after a write error.
  return std::fclose(f) != 0 || failed ? kErrWrite : kOk;
}

}  // namespace gestor
