// Built-in functions over files, streams, settings files and procedures.
#include <cstring>

#include "base/folders.h"
#include "base/streams.h"
#include "expr/builtin_args.h"
#include "expr/builtins.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/functions.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"

namespace gestor {

namespace {

// True when the last "." comes after the last backslash. So "proc\a.b" has an extension, while
// "dir.x\proc" has none because that dot belongs to a folder name.
bool HasExtension(StrSlice name) {
  const uint16_t dot = StrFindLast(name, '.', true);
  const uint16_t slash = StrFindLast(name, '\\', true);
  return dot != kNotFound && (slash == kNotFound || dot > slash);
}

ErrCode FnExec(const FuncCall& call) {
  Args a;
  StrSlice name, file;
  ErrCode rc = TakeArgs(call, 1, 2, &a);
  if (rc == kOk) rc = a.Text(0, StrSlice(), &name);
  if (rc == kOk) rc = a.Text(1, StrSlice(), &file);
  if (rc != kOk) return rc;
  // A name with an extension and no second argument is an expression file, run directly with 0 as
  // its result. Every other call goes to the procedure runner.
  if (HasExtension(name) && file.empty()) {
    rc = ExprFileRun(name);
    return IsError(rc) ? rc : StackPush(0);
  }
  // The runner belongs to a higher layer and is reached through hook entry 1. Without it, the call
  // records kErrFeatureRemoved naming EXEC$().
  const ProcRunner run = HookFind<kHookProcRun>();
  if (run == nullptr) return IncidentAdd(kErrFeatureRemoved, "EXEC$()", 1);
  // Counting the return-value group before the run shows whether the procedure pushed a value.
  // Only a new entry is popped as the result; otherwise the result is 0.
  const uint16_t before = DynCount(kDynReturnValue);
  rc = run(name, file, kProcReturnValue);
  if (IsError(rc)) return rc;
  if (DynCount(kDynReturnValue) > before) return PushText(DynPopCopy(kDynReturnValue));
  return StackPush(0);
}

// WRITE with position -2: the settings file rewritten with the new entries
// first and the old entries not written again, then evaluated.
ErrCode SettingsWrite(StrSlice name, StrSlice entries) {
  StackFrame frame;
  // Line breaks of a file written by hand separate entries too.
  StrSlice old = FileReadJoined(name, ";");
  if (!old.ok()) old = StrSlice();
  StrSlice out, written;
  // New entries are comma-separated "VAR=expr" or a bare "VAR", which evaluates its own name. For
  // example, "A=1+1, B" produces "A=2;B=" followed by B's current value.
  const uint16_t count = entries.empty() ? 0 : ListCount(entries, ',');
  for (uint16_t i = 1; i <= count; i++) {
    StrSlice entry = StrTrimBlanks(ListItem(entries, ',', i));
    const uint16_t eq = StrFindChar(entry, 0, '=', false);
    StrSlice var = StrTrimBlanks(eq == kNotFound ? entry : StrSub(entry, 0, eq));
    StrSlice expr = eq == kNotFound ? var : StrSub(entry, static_cast<int16_t>(eq + 1));
    if (var.empty()) continue;
    StrSlice value;
    const EvalResult r = ExprEval(expr);
    if (IsError(r.code)) return r.code;
    // Texts are quoted with single quotes and numbers are written at _PRECIS decimals, so every
    // entry stays an assignment the evaluator can run.
    if (r.IsText()) {
      value = StrQuote(StackTop(), '\'');
    } else {
      value = FixedToText(FixedOf(StackTop()), SysVarGet(kSysPrecis));
    }
    out = StrJoin(out, ";", StrConcat(StrConcat(var, "="), value));
    // `written` collects the names already stored, so the loop below drops any old entry with the
    // same name.
    written = StrJoin(written, ",", var);
    if (!out.ok()) return StrErr(out);
  }
  const uint16_t olds = old.empty() ? 0 : ListCount(old, ';');
  for (uint16_t i = 1; i <= olds; i++) {
    StrSlice entry = StrTrimBlanks(ListItem(old, ';', i));
    const uint16_t eq = StrFindChar(entry, 0, '=', false);
    StrSlice var = StrTrimBlanks(eq == kNotFound ? entry : StrSub(entry, 0, eq));
    // An old entry survives only if its name is neither among the new entries nor among earlier
    // old ones. For example, old "A=1;C=3" with new "A=5" gives "A=5;C=3".
    if (entry.empty() || ListPos(written, var, ',') != 0) continue;
    out = StrJoin(out, ";", entry);
    written = StrJoin(written, ",", var);
    if (!out.ok()) return StrErr(out);
  }
  IgnoreResult(DeleteFile(name));
  ErrCode rc = WriteFileText(name, kWriteReplace, out);
  if (rc != kOk) return rc;
  // The merged text is evaluated after it is written, so the new values also take effect in this
  // run.
  return ExprRun(out);
}

ErrCode FnRead(const FuncCall& call) {
  Args a;
  int32_t position = 0, count = -1;
  ErrCode rc = TakeArgs(call, 1, 3, &a);
  if (rc == kOk) rc = a.Long(1, 0, &position);
  if (rc == kOk) rc = a.Int(2, -1, &count);
  if (rc != kOk) return rc;
  // A text first argument names a file: reading starts at `position` (a negative one counts as 0)
  // and takes `count` bytes, or up to 0xFFFF. A failed read pushes 0.
  if (a.IsText(0)) {
    StrSlice text = ReadFileText(FileExpand(a.a[0].text), static_cast<uint32_t>(position < 0 ? 0 : position),
                                 count < 0 ? 0xFFFF : static_cast<uint16_t>(count));
    return text.ok() ? PushText(text) : StackPush(0);
  }
  int32_t slot = 0;
  rc = a.Int(0, 0, &slot);
  if (rc != kOk) return rc;
  // A count of 0 only tests for the end: it pushes the single byte "\x1A" at the end of the
  // stream, otherwise 0.
  if (count == 0) return StreamAtEnd(static_cast<uint16_t>(slot)) ? StackPushCopy("\x1A") : StackPush(0);
  StackArea area = StackFreeArea();
  // A count of -1 reads one line. An explicit count must fit in StrStack's free area, or the call
  // fails with kErrOutOfMemory.
  const uint16_t want = count < 0 ? kStreamLine : static_cast<uint16_t>(count);
  if (want != kStreamLine && want > area.len) return kErrOutOfMemory;
  const uint16_t got = StreamRead(static_cast<uint16_t>(slot),
                                  position < 0 ? kStreamHere : static_cast<uint32_t>(position), want,
                                  area.text, area.len);
  if (got == kStreamFail) return StackPush(0);
  // The bytes were read where the next entry starts.
  rc = StackPush(got, kNoFill);
  // The new entry may begin elsewhere than the free area the bytes were read into, so they are
  // moved there. When the two coincide, no copy is made.
  if (rc == kOk && StackTopData() != area.text) std::memmove(StackTopData(), area.text, got);
  return rc;
}

ErrCode FnWrite(const FuncCall& call) {
  Args a;
  int32_t position = 0;
  StrSlice data;
  ErrCode rc = TakeArgs(call, 3, 3, &a);
  if (rc == kOk) rc = a.Long(1, 0, &position);
  if (rc == kOk) rc = a.TextOrNum(2, StrSlice(), &data);
  if (rc != kOk) return rc;
  // A numeric first argument is a stream slot, and a negative position appends. A failed write
  // returns kErrFileIo; success pushes 0.
  if (!a.IsText(0)) {
    int32_t slot = 0;
    rc = a.Int(0, 0, &slot);
    if (rc != kOk) return rc;
    const uint16_t n = StreamWrite(static_cast<uint16_t>(slot),
                                   position < 0 ? kStreamEnd : static_cast<uint32_t>(position), data);
    return PushStatus(n == kStreamFail ? kErrFileIo : kOk);
  }
  StrSlice name = FileExpand(a.a[0].text);
  if (!name.ok()) return StrErr(name);
  // Position -2 rewrites a settings file and -3 replaces the file's contents. Other negative
  // positions append, and the rest write at that offset.
  if (position == -2) return PushStatus(SettingsWrite(name, data));
  const int64_t at = position == -3 ? kWriteReplace : position < 0 ? int64_t{kStreamEnd} : position;
  return PushStatus(WriteFileText(name, at, data));
}


}  // namespace

ErrCode ExprFileRun(StrSlice name) {
  StackFrame frame;
  StrSlice path = FolderSearchData(name);
  // A file not found in the data folders records kErrFileNotFound naming it. Joining the lines
  // with ";" turns each line into one statement.
  if (path.empty()) return IncidentAdd(kErrFileNotFound, name, 1);
  StrSlice text = FileReadJoined(path, ";");
  if (!text.ok()) return StrErr(text);
  return ExprRun(text);
}


void BuiltinsFilesOpen() {
  static constexpr BuiltinEntry kEntries[] = {
      {kFuncExec, FnExec},
      {kFuncRead, FnRead},
      {kFuncWrite, FnWrite},
  };
  BuiltinsRegister(kEntries);
}

}  // namespace gestor
