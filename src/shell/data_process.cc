// Data processes: limits dialog, range, template, device and record loop.
#include "shell/data_process.h"

#include <cctype>

#include "base/environment.h"
#include "base/folders.h"
#include "base/record_actions.h"
#include "base/sections.h"
#include "data/data_file.h"
#include "data/dictionary.h"
#include "data/index.h"
#include "data/relations.h"
#include "expr/bracket.h"
#include "expr/evaluator.h"
#include "expr/scr_stat.h"
#include "expr/variables.h"
#include "output/devices.h"
#include "output/report_engine.h"
#include "output/report_progress.h"
#include "proc/proc_loader.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/services.h"
#include "runtime/messages.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/accept_def.h"
#include "screens/accept_dialog.h"
#include "screens/maint_window.h"
#include "screens/params.h"
#include "screens/screen_def.h"

namespace gestor {

namespace {

constexpr uint16_t kUpStatNoRange = 4;     // _UPSTAT: no key range, start at the current record
constexpr uint16_t kAuxStatKeepTotals = 1; // _AUXSTAT: the accumulators are not cleared per record
constexpr uint16_t kAuxStatRunBits = 1 | 2 | 4;
constexpr StrSlice kPicturePattern = "pdf_%s.png";
constexpr char kPictureWildcard = '@';   // stands for any one character in a picture's name
constexpr StrSlice kContinueDefault = "(IER()<2&&KEY$()<='%s'+'z')";
constexpr StrSlice kDynamicPrefix = "    1";
constexpr uint16_t kFindGreater = 2;
constexpr uint16_t kIncludeDepth = 8;

// A parameter of `params`; empty when its value cannot be had. Pushed.
StrSlice Param(uint16_t n, StrSlice params) {
  StackFrame frame;
  const StrSlice value = ParamValue(n, kParamAll, params);
  return frame.Return(value.ok() ? StrCopy(value) : StrSlice());
}

// The current window parameter text, copied.
StrSlice CurrentParams() { return StrCopy(DynLast(kDynDefParams)); }

// Takes `n` lines off the line queue from index `first`.
void DropLines(uint16_t first, uint16_t n) {
  for (uint16_t k = 0; k < n; k++) IgnoreResult(DynDelete(kDynFileLines, first));
}

// What one pass prints: the template, the conditions and the key range.
struct RunSpec {
  StrSlice device;
  StrSlice name;        // the template file
  StrSlice docsets;
  StrSlice selection;   // condition of the records to print
  StrSlice last_key;
};

// "a&&b", each side in parentheses; a leading "1&&" of either side is
// dropped first, and an empty side leaves the other alone. Pushed.
StrSlice JoinAnd(StrSlice a, StrSlice b) {
  StackFrame frame;
  for (StrSlice* side : {&a, &b}) {
    if (side->len >= 3 && StrEq(StrSub(*side, 0, 3), "1&&")) *side = StrSub(*side, 3);
  }
  if (a.len == 0) return frame.Return(StrCopy(b));
  if (b.len == 0) return frame.Return(StrCopy(a));
  return frame.Return(StrConcat(StrConcat(StrWrap(a, '('), "&&"), StrWrap(b, '(')));
}

// The device line with the default device in front when it names
// none: PRN$, else the reports file (its name shown first). Pushed.
StrSlice DeviceSpec(StrSlice spec) {
  StackFrame frame;
  uint16_t cut = spec.len;
  ListWalker options(kDeviceOptions, ',');
  for (uint16_t i = ListCount(kDeviceOptions, ','); i > 0; i--) {
    const uint16_t at = StrFindText(spec, options.Next(), true);
    if (at < cut) cut = at;
  }
  if (StrTrimBlanks(StrSub(spec, 0, cut)).len != 0) return frame.Return(StrCopy(spec));
  StrSlice name;
  if (VarRead("PRN$") == kOk) name = StrTrimBlanks(StackTop());
  if (name.len == 0) {
    name = kDefaultReportFile;
    MsgBox(name, StrSlice(), kMsgInfo);
  }
  return frame.Return(StrJoin(name, " ", StrSub(spec, static_cast<int16_t>(cut))));
}

// AUXLOAD$: "file;number,..." sections joined to the current parameters
// and pushed on group 31 as one text.
ErrCode AuxLoad(StrSlice list) {
  StackFrame frame;
  StrSlice joined = CurrentParams();
  ListWalker walk(list, ',');
  for (uint16_t i = ListCount(list, ','); i > 0; i--) {
    const StrSlice item = walk.Next();
    const StrSlice file = StrTrimBlanks(ListItem(item, ';', 1));
    const auto number = static_cast<uint16_t>(ListItemInt(item, ';', 2));
    const uint16_t first = DynCount(kDynFileLines);
    const uint16_t n = SectionRead(file, number, number, kDynFileLines);
    if (n == kSectionFail) return ErrFail(kModScreens, kErrFileNotFound, file);
    for (uint16_t k = 0; k < n; k++) joined = StrJoin(joined, ":", StrCopy(DynGet(kDynFileLines, first + k)));
    DropLines(first, n);
  }
  return DynPush(kDynDefParams, joined);
}

// Appends the lines of `name` to group 8: directives run, every other line
// is a template line.
ErrCode AppendLines(StrSlice name, uint16_t depth) {
  StackFrame frame;
  const uint16_t first = DynCount(kDynFileLines);
  const uint16_t n = SectionRead(name, kLineWhole, 0, kDynFileLines);
  if (n == kSectionFail) return ErrFail(kModScreens, kErrFileNotFound, name);
  ErrCode rc = kOk;
  for (uint16_t k = 0; k < n && rc == kOk; k++) {
    StackFrame line_frame;
    const StrSlice line = StrCopy(DynGet(kDynFileLines, first + k));
    if (line.len > 5 && line.text[5] == ':') {
      const StrSlice rest = StrSub(line, 5);
      const uint16_t blank = StrFindChar(rest, 0, ' ', true);
      const StrSlice word = blank == kNotFound ? rest : StrSub(rest, 0, blank);
      const StrSlice arg = blank == kNotFound ? StrSlice() : ExprTextOrLiteral(StrTrimBlanks(StrSub(rest, static_cast<int16_t>(blank + 1))));
      if (!arg.ok()) {
        rc = StrErr(arg);
        break;
      }
      switch (ListPos(kTemplateDirectives, StrCase(word, 1), ',')) {
        case 1:
          rc = depth < kIncludeDepth ? AppendLines(arg, static_cast<uint16_t>(depth + 1)) : kErrLoop;
          break;
        case 2: {
          const uint16_t at = DynCount(kDynFileLines);
          const uint16_t m = SectionRead(arg, kLineWhole, 0, kDynFileLines);
          if (m == kSectionFail) {
            rc = ErrFail(kModScreens, kErrFileNotFound, arg);
            break;
          }
          for (uint16_t j = 0; j < m && rc == kOk; j++) {
            StackFrame dyn;
            rc = DynPush(kDynProcTables, StrConcat(kDynamicPrefix, StrCopy(DynGet(kDynFileLines, at + j))));
          }
          DropLines(at, m);
          break;
        }
        default: break;   // an unknown directive is left out
      }
    } else {
      rc = DynPush(kDynProcTables, line);
    }
  }
  DropLines(first, n);
  return rc;
}

// The record loop of one run. `file` is the current file (0: none).
// *printed counts the records printed (a run without a file counts one).
ErrCode RecordLoop(const RunSpec& run, uint8_t file, DeviceCtl* dev, uint16_t first_line, uint32_t* printed) {
  StackFrame frame;
  ReportState st;
  st.device = dev;
  st.first = first_line;
  st.last = DynCount(kDynProcTables);
  st.break_key = run.last_key;
  // The records a detail line walks are found with the run's selection (the
  // limits, COND$ and the caller's condition), as the first one was; the
  // print condition is asked once per turn of the loop below.
  st.process_condition = run.selection;
  const StrSlice params = CurrentParams();
  st.progress_mode = Param(kParProgMode, params);
  StrSlice cont = StrTrimBlanks(ListItem(run.docsets, ',', kDocContinue));
  if (cont.len == 0 && file != 0 && (FileOpenMode(file) & kOpenNoIndex) == 0) {
    cont = StrReplace(kContinueDefault, "%s", run.last_key, true);
  }
  const StrSlice print = StrTrimBlanks(ListItem(run.docsets, ',', kDocPrint));
  *printed = 0;
  ProgressBegin();
  ErrCode rc = kOk;
  for (bool first = true;; first = false) {
    StackFrame pass;
    if (!first) {
      if (cont.len == 0) break;   // without a continue condition only the first record prints
      const ErrCode go_on = ExprTruth(cont);
      if (IsError(go_on)) {
        rc = go_on;
        break;
      }
      if (go_on != 1) break;
    }
    const ErrCode printable = ExprTruth(print);
    if (IsError(printable)) {
      rc = printable;
      break;
    }
    const uint32_t record = file != 0 ? FileRecordNumber(file) : 0;
    if (printable == 1) {
      ++*printed;
      if (!SysVarTest(kSysAuxStat, kAuxStatKeepTotals)) IgnoreResult(ExprRun("_#('CLS')"));
      const int copies = ParamNumberIn(kParCounter, kParamAll, params);
      for (int copy = 0; copy <= copies && rc == kOk; copy++) {
        if (copy > 0 && file != 0) rc = ReadRecord(file, record, 3);
        if (rc == kOk) rc = ReportRun(&st);
      }
      if (rc != kOk) break;
    }
    if (file == 0) break;
    // On to the next record of the selection inside the range. A detail
    // walk leaves the file on the first record it did not print; a record
    // printed alone is moved past.
    if (LastStatus(file) > kStatusBefore) break;
    uint16_t r = kWalkInside;
    if (FileRecordNumber(file) == record) r = LocateMove(file, kActNext, run.last_key);
    if (r == kWalkInside) r = FileLocate(file, kActNext, run.selection, run.last_key, LocateEach{}, nullptr);
    if (r >= kErrCancelled && r != kWalkOutside) {
      rc = r;
      break;
    }
    if (r != kWalkInside) break;
  }
  ProgressEnd();
  return rc;
}

// Whether a picture's name part matches the document's name: the same
// length, letters in any case, the wildcard for any one character.
bool PictureNameMatches(StrSlice picture, StrSlice doc) {
  if (picture.len != doc.len) return false;
  for (uint16_t i = 0; i < doc.len; i++) {
    const auto a = static_cast<unsigned char>(picture.text[i]);
    const auto b = static_cast<unsigned char>(doc.text[i]);
    if (a != kPictureWildcard && std::toupper(a) != std::toupper(b)) return false;
  }
  return true;
}

// The picture a PDF of the document shows at its head, in the data
// folders: "pdf_<database>_<doc>.png", else "pdf_<doc>.png", else a
// "pdf_*.png" whose name matches the document's with wildcards. Empty when
// there is none. Pushed.
StrSlice PictureFind(StrSlice template_name) {
  StackFrame frame;
  const StrSlice doc = PathPart(template_name, kPartName);
  if (doc.len == 0) return frame.Return(StrSlice());
  const StrSlice folders = FolderGet(kFolderDefault);
  const StrSlice database = StrTrimBlanks(StrUnquote(ListItem(EnvGet(kEnvDatabase), ',', 2)));
  if (database.len != 0) {
    const StrSlice found = FolderSearch(folders, StrReplace(kPicturePattern, "%s", StrJoin(database, "_", doc), true));
    if (found.len != 0) return frame.Return(found);
  }
  const StrSlice found = FolderSearch(folders, StrReplace(kPicturePattern, "%s", doc, true));
  if (found.len != 0) return frame.Return(found);
  const uint16_t stem = StrFindChar(kPicturePattern, 0, '%', true);
  const StrSlice prefix = StrSub(kPicturePattern, 0, stem);
  const StrSlice suffix = StrSub(kPicturePattern, static_cast<int16_t>(stem + 2));
  ListWalker walk(folders, ',');
  for (uint16_t i = ListCount(folders, ','); i > 0; i--) {
    const StrSlice folder = StrTrimBlanks(walk.Next());
    StrSlice names;
    if (FilesMatch(PathJoin(folder, StrReplace(kPicturePattern, "%s", "*", true)), &names) != kOk) continue;
    for (uint16_t k = 1, n = ListCount(names, '\0'); k <= n; k++) {
      const StrSlice name = ListItem(names, '\0', k);
      if (name.len < prefix.len + suffix.len) continue;
      const StrSlice middle = StrSub(name, static_cast<int16_t>(prefix.len),
                                     static_cast<uint16_t>(name.len - prefix.len - suffix.len));
      if (PictureNameMatches(middle, doc)) return frame.Return(PathJoin(folder, name));
    }
  }
  return frame.Return(StrSlice());
}

// After a print: where it went and its pages, in a box (the status line
// of a menu window is too narrow to show a file's name).
void PrintedNotice(StrSlice target, uint32_t pages) {
  StackFrame frame;
  const StrSlice count = StrFormat(12, "%lu", static_cast<unsigned long>(pages));
  MsgBox(MsgFill(Msg("0150"), {target, count}, static_cast<uint16_t>(target.len + count.len + 80)), StrSlice(),
         kMsgInfo);
}

// The report run proper.
ErrCode ProcessRun(const RunSpec& run) {
  StackFrame frame;
  const StrSlice spec = DeviceSpec(run.device);
  const uint16_t params = DynCount(kDynDefParams);
  const StrSlice aux_load = Param(kParAuxLoad, CurrentParams());
  ErrCode rc = aux_load.len != 0 ? AuxLoad(aux_load) : kOk;
  if (rc == kOk) rc = AccumEnsure();
  const int16_t aux = SysVarGet(kSysAux);
  SysVarSet(kSysAux, 0);
  if (rc == kOk && run.name.len == 0) rc = ErrFail(kModScreens, kErrFileNotFound, Msg("0010"));
  if (rc == kOk) {
    const StrSlice start = StrTrimBlanks(ListItem(run.docsets, ',', kDocStart));
    const ErrCode truth = ExprTruth(start);
    if (truth >= kErrCancelled) rc = truth;
    else if (truth != 1) rc = kErrNoData;
  }
  // The template is loaded and checked before the device opens: opening a
  // file device empties the print file, and a template that cannot load
  // (missing, including itself) must leave the last print as it was.
  const uint16_t first_line = DynCount(kDynProcTables);
  if (rc == kOk) rc = AppendLines(run.name, 0);
  if (rc == kOk) rc = DynSet(kDynMessages, kDynSlotPdfPicture, PictureFind(run.name));
  if (rc == kOk) {
    DeviceCtl dev;
    uint32_t printed = 0;
    rc = DeviceOpen(spec, &dev, PathPart(run.name, kPartName | kPartExt));
    if (rc == kOk) rc = RecordLoop(run, ResolveDataFile(0), &dev, first_line, &printed);
    if (rc == kOk && printed == 0) {
      // Not one record to print: no empty file or job, and the clerk is told.
      rc = DeviceDiscard(&dev);
      if (rc == kOk) MsgBox(ErrName(kErrNoData), StrSlice(), kMsgInfo);
    } else {
      const ErrCode finished = dev.status == kOk ? DeviceFinish(&dev) : kOk;
      const StrSlice target = dev.status == kOk ? DeviceTarget(dev) : StrSlice();
      const uint32_t pages = DevicePages(dev);
      const ErrCode closed = DeviceClose(&dev);
      if (rc == kOk) rc = CodeOr(finished, closed == kOk ? kOk : closed);
      if (rc == kOk) PrintedNotice(target, pages);
    }
  }
  IgnoreResult(DynSet(kDynMessages, kDynSlotPdfPicture, StrSlice()));   // emptying a slot
  IgnoreResult(DynTruncate(kDynProcTables, first_line));   // back to the mark taken above
  SysVarSet(kSysAux, aux);
  SysVarSetBits(kSysAuxStat, kAuxStatRunBits, false);
  IgnoreResult(DynTruncate(kDynDefParams, params));
  return rc;
}

// One dialog and one print run.
ErrCode ProcessPass(StrSlice device, StrSlice name, StrSlice docsets, StrSlice condition, uint16_t flags,
                    StrSlice acbound) {
  StackFrame frame;
  const StrSlice params = CurrentParams();
  StrSlice values, dialog_condition;
  if (acbound.len != 0 && (flags & kProcessNoDialog) == 0) {
    const AcceptResult answer = AcceptAsk(Msg("0081"), acbound);
    if (answer.status != kOk) return answer.status;
    values = answer.values;
    dialog_condition = answer.condition;
  }
  RunSpec run{device, name, docsets, StrSlice(), StrSlice()};
  const bool ranged = !SysVarTest(kSysUpStat, kUpStatNoRange);
  if (ranged) {
    const StrSlice caller = JoinAnd(JoinAnd(dialog_condition, Param(kParCond, params)), condition);
    run.selection = JoinAnd(StrTrimBlanks(ListItem(docsets, ',', kDocSelect)), caller);
  } else {
    run.selection = JoinAnd(StrTrimBlanks(ListItem(docsets, ',', kDocSelect)), condition);
  }
  const uint8_t file = ResolveDataFile(0);
  uint16_t status = kStatusFound;
  if (ranged && file != 0) {
    const StrSlice limits = Param(kParLimits, params);
    auto bound = [&](uint16_t n) {
      const StrSlice limit = StrTrimBlanks(ListItem(limits, ',', n));
      if (limits.len != 0) return ExprText(limit);
      return StrTrimBlanks(StrUnquote(StrTrimBlanks(ListItem(values, ',', n))));
    };
    const StrSlice first_key = bound(1);
    if (!first_key.ok()) return StrErr(first_key);
    int16_t key = ParamNumberIn(kParIndex, kParamAll, params);
    SelectKey(file, static_cast<uint16_t>(key > 0 ? key : 1));
    status = FileFind(file, CurrentKey(file), first_key, kFindGreater);
    if (status <= kStatusBefore) {
      run.last_key = bound(2);
      if (!run.last_key.ok()) return StrErr(run.last_key);
      status = FileLocate(file, kActNext, run.selection, run.last_key, LocateEach{}, nullptr);
    }
  }
  if (status < kStatusEnd) return ProcessRun(run);
  if (status == kErrUndefWarning) return kOk;
  if (status > kErrIncidents) return status;
  MsgBox(ErrName(kErrNoData), StrSlice(), kMsgInfo);
  return kOk;
}

ErrCode ProcessWindowService(uint16_t flags) { return DataProcessWindow(flags); }

// The print of a record window: the records whose key `key` starts with
// `key_text`, with the window's document and settings. The window's own
// parameters (device, COND$, COUNTER$ ...) are the process's, with the key
// range added.
ErrCode MaintPrint(uint8_t file, uint16_t key, StrSlice key_text, StrSlice doc, StrSlice docsets) {
  StackFrame frame;
  SetCurrentFile(file);
  if (StrFindAny(key_text, 0, "'\"", true) != kNotFound) return ErrFail(kModScreens, kErrData, key_text);
  const StrSlice limits =
      StrFormat(static_cast<uint16_t>(2 * key_text.len + 40), ":LIMITS$=\"'%s','%s'\":INDEX%%=\"%u\"",
                StrCString(key_text), StrCString(key_text), static_cast<unsigned>(key));
  const uint16_t depth = DynCount(kDynDefParams);
  StrSlice params = StrCopy(ScreenDefParams());
  if (params.len == 0) params = CurrentParams();
  // The print asks for no limits: the condition another dialog left behind
  // (a find in a record window, the limits of a list) is not this print's
  // and would drop its lines or fail on fields of another file. It is put
  // back afterwards for whatever runs next.
  const StrSlice left = StrCopy(DynGet(kDynMessages, kDynSlotAcceptCondition));
  ErrCode rc = DynSet(kDynMessages, kDynSlotAcceptCondition, StrSlice());
  if (rc == kOk) rc = DynPush(kDynDefParams, StrConcat(params, limits));
  if (rc == kOk) rc = DataProcess(Param(kParDevice, params), doc, docsets, StrSlice(), StrSlice(), kProcessNoDialog);
  IgnoreResult(DynTruncate(kDynDefParams, depth));
  const ErrCode restored = DynSet(kDynMessages, kDynSlotAcceptCondition, left);
  return rc != kOk ? rc : restored;
}

}  // namespace

ErrCode TemplateLoad(StrSlice name) { return AppendLines(name, 0); }

ErrCode DataProcess(StrSlice device, StrSlice docname, StrSlice docsets, StrSlice open, StrSlice condition,
                    uint16_t flags) {
  StackFrame frame;
  const bool scr8 = SysVarTest(kSysScrStat, kScrRunOption);
  uint16_t slot = kProcNoSlot;
  if (ListCount(docname, ';') >= 2) {
    const ErrCode loaded = ProcLoad(StrTrimBlanks(ListItem(docname, ';', 2)), &slot);
    if (loaded != kOk) return loaded;
  }
  const StrSlice name = StrTrimBlanks(ListItem(docname, ';', 1));
  ErrCode rc = kOk;
  if (open.len != 0) {
    rc = OpenFileSet(open);
    if (rc == kStatusEnd) rc = kErrNoData;
  }
  if (rc == kOk) {
    StrSlice acbound;
    do {
      StackFrame pass;
      SysVarSetBits(kSysScrStat, kScrRunOption, scr8);
      acbound = BracketExpand(Param(kParAcBound, CurrentParams()), 0);
      if (!acbound.ok()) {
        rc = StrErr(acbound);
        break;
      }
      rc = ProcessPass(device, name, docsets, condition, flags, acbound);
    } while (rc <= kStatusEnd && acbound.len != 0 && (flags & kProcessNoDialog) == 0);
  }
  if (open.len != 0) {
    const ErrCode restored = OpenFileSet("RESTORE");
    if (rc == kOk) rc = restored;
  }
  if (slot != kProcNoSlot) IgnoreResult(ProcUnload(slot));
  return rc;
}

ErrCode DataProcessWindow(uint16_t flags) {
  StackFrame frame;
  const StrSlice params = CurrentParams();
  return DataProcess(Param(kParDevice, params), Param(kParDocName, params), Param(kParDocSets, params),
                     Param(kParOpen, params), StrSlice(), flags);
}

void DataProcessRegister(bool connect) {
  HookRegister<kHookDataProcess>(connect ? ProcessWindowService : nullptr);
  ServiceRegister<kSvcMaintPrint>(connect ? MaintPrint : nullptr);
}

}  // namespace gestor
