// The "Report" action.
#include "shell/report_action.h"

#include "base/sections.h"
#include "expr/bracket.h"
#include "expr/evaluator.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/params.h"
#include "shell/app.h"
#include "shell/data_process.h"

namespace gestor {

namespace {

constexpr StrSlice kParamExtension = "PPN";
constexpr StrSlice kFileParam = "FILE";
constexpr uint8_t kKindFromScreen = 255;

bool NamesParamFile(StrSlice name) {
  StackFrame frame;
  const uint16_t dot = StrFindLast(name, '.', true);
  return dot != kNotFound && StrEq(StrCase(StrSub(name, static_cast<int16_t>(dot + 1)), 1), kParamExtension);
}

// Runs the data process of the parameter text on top of group 31 and takes
// the text off again.
ErrCode RunPushed(uint16_t depth) {
  StackFrame frame;
  ErrCode rc = kOk;
  const StrSlice set = BracketExpand(ParamValue(kParSet, kParamAll, StrCopy(DynLast(kDynDefParams))), 0);
  if (!set.ok()) rc = StrErr(set);
  if (rc == kOk && set.len != 0) rc = ExprRun(set);
  if (rc == kOk) rc = DataProcessWindow(0);
  IgnoreResult(DynTruncate(kDynDefParams, depth));
  return rc;
}

}  // namespace

ErrCode ReportAction(StrSlice args) {
  StackFrame frame;
  const uint16_t count = ListCount(args, ',');
  const uint16_t depth = DynCount(kDynDefParams);
  const StrSlice file = StrTrimBlanks(ListItem(ListItem(args, ',', 1), ';', 1));
  if (count == 2 && NamesParamFile(file)) {
    const ErrCode rc = SectionParams(file, kLineParams, static_cast<uint16_t>(ListItemInt(args, ',', 2)));
    if (rc == kSectionFail) return ErrFail(kModScreens, kErrFileNotFound, file);
    if (rc != kOk) return rc;
    return RunPushed(depth);
  }
  if (count >= kReportScreenArgs) return ScreenRun(args, kReportScreenFlags, kKindFromScreen);
  if (ListItemInt(args, ',', 2) != 0) return ErrFail(kModScreens, kErrSyntax, args);
  // The arguments are the parameters themselves, NAME=value separated by
  // ":" as in a parameter section; FILE opens the file unless OPEN$ is given.
  StrSlice params = args;
  const StrSlice open = KeyValue(args, kFileParam, kKeyUnquote);
  if (open.len != 0 && !KeyLocate(params, "OPEN$").found()) {
    params = StrJoin(params, ":", StrConcat(StrConcat("OPEN$=\"", open), "\""));
  }
  const ErrCode rc = DynPush(kDynDefParams, params);
  if (rc != kOk) return rc;
  return RunPushed(depth);
}

}  // namespace gestor
