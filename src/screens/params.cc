// Window parameter texts, definition-file sections and the process window.
#include "screens/params.h"

#include <cassert>
#include <memory>
#include <string_view>
#include <type_traits>

#include "base/streams.h"
#include "expr/builtins.h"
#include "expr/evaluator.h"
#include "expr/fixed_num.h"
#include "expr/variables.h"
#include "runtime/dyn_strings.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/screen_def.h"
#include "screens/screen_load.h"
#include "base/environment.h"
#include "base/folders.h"

namespace gestor {

namespace {

// The seven name lists, from the highest base down; a number picks the first
// list whose base is not above it.
struct ParamList {
  uint16_t base;
  const char* names;
};
// Names are numbered from their list's base plus one: ACCEPT_PRC% is 101, WINNAME$ 102, DEVICE$
// 91.
constexpr ParamList kParamLists[] = {
    {100, "ACCEPT_PRC%,WINNAME$,PROG_MODE$,PARM_FILE$,PARM_FILE_WRITE$,SOURCEFILE%,IMP_MODE%,"
          "RD_EXP$,WR_EXP$,EOT_EXP$,RD_COND$,TARGET$,LOAD_IMPORT$,MNU_IMPORT$,AUTO_IMPORT$,"
          "STRUCT$"},
    {90, "DEVICE$,DOCNAME$,ACBOUND$,INDEX%,LIMITS$,AUXLOAD$,RESET$,STEPS$,PRCNAME$"},
    {70, "ATEND$,BRKEND$,BREAK$,COND$,MAXLINE%,LINESTEP%,TOTALBASE%,CONTINUE%,EXTRASTEP%,"
         "TITLE$,WD"},
    {50, "FD$,ALARM$,ASSIGN$,LNASSIGN$,FILEDEF$,PERFORM$,UPDFIELDS$,WIDTHS$,TYPES$,WINDOWS$,"
         "CLEAR$,ON_CONFIRM$,ON_CANCEL$,USR_COND$,IK$(1),IK$(2),IK$(3)"},
    {30, "NUMCAB$,WRITECAB0$,WRITECABS$,WRITELINS$,FITCLC$,FTCLC$,READCABS$,READLINS$,LNINS$,"
         "LNDEL$,ALARMLINS$,BOUNDS$,DOCTYPETXT$,MODE$,FASTFIND$,FLDUPDATE$,BEGINFLD%,MAXLIN%"},
    {10, "SCREENSIZE$,SET$,OPEN$,EDIT$,NOEDIT$,WRITE$,DOC$,DOCSETS$,HELP$,SAVED$,HIDDEN$,"
         "RELOPT%,UNICNDX%,AUTONDX%,KEYMAP%,SCANDEF$,SCANWIN$,SCANSET$,VOIDMODE%"},
    {0, "MODULES$,MENU$,CALLER$,SUBMENU$,LOAD$,EXEC$,COUNTER$,MAX_IDS_ATTR%,STATMSG$"},
};

// Every name by its number, cut from the lists when the program is built,
// so that a lookup walks no list. A number no list reaches has no name.
constexpr uint16_t kParamNumbers = kParStruct + 1;
struct ParamNameTable {
  std::string_view names[kParamNumbers] = {};
};

// Runs at compile time, splitting each list on commas. A number no list reaches keeps an empty
// view whose data is null.
constexpr ParamNameTable MakeParamNames() {
  ParamNameTable t;
  for (const ParamList& list : kParamLists) {
    std::string_view rest = list.names;
    for (uint16_t n = static_cast<uint16_t>(list.base + 1); !rest.empty(); n++) {
      const size_t comma = rest.find(',');
      t.names[n] = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return t;
}
constexpr ParamNameTable kParamNames = MakeParamNames();
// Checks at build time that the table lines up with the named constants at both ends.
static_assert(kParamNames.names[kParStruct] == "STRUCT$" && kParamNames.names[kParStatMsg] == "STATMSG$");


bool HasChar(StrSlice s, char c) { return StrFindChar(s, 0, c, true) != kNotFound; }

// The built-in dialog runner: the dialog module is not part of this build.
ErrCode AcceptMissing(StrSlice, StrSlice, AcceptAnswer*) {
  // Used when no dialog service is registered: the error is noted and an incident named "Accept"
  // is recorded.
  ErrNote(1, kModScreens, kErrFeatureRemoved, 0);
  return IncidentAdd(kErrFeatureRemoved, "Accept", 1);
}

// Records a missing parameter as error 163 with its name as incident.
ErrCode ParamMissing(uint16_t n) {
  ErrNote(1, kModScreens, kErrData, 0);
  return IncidentAdd(kErrData, ParamBaseName(n), 1);
}

// Lets a process kind be passed straight to HookProcess as its hook entry.
static_assert(kProcProcedure == kHookProcRun && kProcParmFile == kHookProcessFirst &&
                  kProcSteps == kHookProcessLast,
              "process kinds are the hook entries of their services");

}  // namespace

// --- Names and values ------------------------------------------------------------

TextLoc KeyLocate(StrSlice text, StrSlice name) {
  TextLoc loc;
  // An invalid text or name, or an empty name, gives a location that is not found.
  if (!text.ok() || !name.ok() || name.len == 0) return loc;
  const KeyHit hit = KeyFind(text, name, false);
  if (hit.pos == kNotFound) return loc;
  StrSlice value(text.text + hit.pos, hit.len);
  // Names without '%' hold text and are unquoted; '%' values stay raw. LocOf needs the result to
  // be a view inside `text`.
  if (!HasChar(name, '%')) value = StrUnquote(value);
  return LocOf(text, value);
}

TextLoc ParamLocate(uint16_t n, StrSlice text) {
  StackFrame frame;
  const StrSlice name = ParamName(n);
  TextLoc loc = KeyLocate(text, name);
  // With an auxiliary prefix active, a parameter missing under its prefixed name, such as
  // "P.SET$", is looked up again under its bare name.
  if (!loc.found() && SysVarGet(kSysAux) != 0) {
    const StrSlice bare = ParamBaseName(n);
    if (bare.len != name.len) loc = KeyLocate(text, bare);
  }
  return loc;
}

StrSlice TextAt(StrSlice text, TextLoc loc) {
  // An empty slice is returned for a missing or empty location, or one reaching past the end of
  // the text.
  if (!loc.found() || loc.len == 0 || !text.ok() || loc.start + loc.len > text.len) return StrSlice();
  return StrSlice(text.text + loc.start, loc.len);
}

TextLoc LocOf(StrSlice text, StrSlice view) {
  // Offsets are stored as uint16_t, so the view must lie inside the text.
  assert(view.text >= text.text && view.text + view.len <= text.text + text.len);
  return TextLoc{static_cast<uint16_t>(view.text - text.text), view.len};
}

StrSlice ParamBaseName(uint16_t n) {
  if (n >= kParamNumbers) return StrSlice();
  const std::string_view name = kParamNames.names[n];
  // Unreached table entries have null data; they are given as "" so the slice has text with length
  // 0.
  return StrSlice(name.data() == nullptr ? "" : name.data(), static_cast<uint16_t>(name.size()));
}

StrSlice ParamName(uint16_t n) {
  const StrSlice name = ParamBaseName(n);
  const int16_t aux = SysVarGet(kSysAux);
  // _AUX picks a 1-based element of the comma list of prefixes. With _AUX 2 and prefixes "A,B",
  // SET$ becomes "B.SET$"; a blank element means no prefix.
  if (aux <= 0 || name.len == 0) return name;
  const StrSlice prefix =
      StrTrimBlanks(ListItem(DynGet(kDynMessages, kDynSlotAuxPrefixes), ',', static_cast<uint16_t>(aux)));
  if (prefix.len == 0) return name;
  StackFrame frame;
  return frame.Return(StrConcat(StrConcat(prefix, "."), name));
}

StrSlice ParamValue(uint16_t n, uint16_t element, StrSlice text) {
  // An invalid text is passed back as it is.
  if (!text.ok()) return text;
  const TextLoc loc = ParamLocate(n, text);
  if (loc.found()) {
    const StrSlice value = TextAt(text, loc);
    // kParamAll or 0xFFFF gives the whole value, any other element that item of its comma list.
    if (element != kParamAll && element != 0xFFFF) return ListItem(value, ',', element);
    return value;
  }
  StackFrame frame;
  const StrSlice name = ParamName(n);
  if (!name.ok()) return frame.Return(name);
  // When the parameter is absent, its name without '%' is evaluated as an expression, and the
  // element is not applied. Subscripted names such as IK$(1) and unnamed numbers give an empty
  // value.
  if (name.len == 0 || HasChar(name, '(')) return StrSlice();
  StrSlice plain = StrReplace(name, "%", "", true);
  if (!plain.ok()) return frame.Return(plain);
  return frame.Return(ExprText(plain));
}

int16_t ParamInt(StrSlice value) {
  // An empty or invalid value, or a failed evaluation, gives 0.
  if (!value.ok() || value.len == 0) return 0;
  StackFrame frame;
  const EvalResult r = ExprEval(value);
  if (r.IsText()) return StrToInt(StackTop());
  if (r.code != kOk) return 0;
  // A number result is a fixed-point value divided by the precision scale, then cut to int16_t.
  return static_cast<int16_t>(FixedDiv(FixedOf(StackTop()), PrecisScale()));
}

int16_t ParamNumberIn(uint16_t n, uint16_t element, StrSlice text) {
  StackFrame frame;
  return ParamInt(ParamValue(n, element, text));
}

int16_t ParamNumber(uint16_t n, uint16_t element) {
  StackFrame frame;
  // A copy: evaluating may change DynStrings under a view.
  return ParamNumberIn(n, element, StrCopy(DynLast(kDynDefParams)));
}

// Reads from the parameters of the current screen definition instead of the parameter stack.
StrSlice ParamCurrent(uint16_t n, uint16_t element) {
  return ParamValue(n, element, ScreenDefParams());
}

// --- Process window -------------------------------------------------------------------

uint8_t ProcessKindOf(StrSlice params) {
  StackFrame frame;
  // A nonzero ACCEPT_PRC% decides alone. Otherwise the first of STEPS$, PRCNAME$, DOCNAME$ and
  // PARM_FILE$ with a value decides, in that order.
  const int16_t prc = ParamInt(ParamValue(kParAcceptPrc, kParamAll, params));
  if (prc != 0) return static_cast<uint8_t>(prc);
  constexpr struct {
    uint16_t param;
    uint8_t kind;
  } kByParam[] = {{kParSteps, kProcSteps},
                  {kParPrcName, kProcPrcName},
                  {kParDocName, kProcDocument},
                  {kParParmFile, kProcParmFile}};
  for (const auto& p : kByParam) {
    const StrSlice v = ParamValue(p.param, kParamAll, params);
    if (v.ok() && v.len != 0) return p.kind;
  }
  return kProcNone;
}

ErrCode ProcessWindow(StrSlice call, uint8_t kind) {
  StackFrame frame;
  const ScreenCall screen = ScreenCallParse(call);
  // From here on the parameter stack is truncated back to this depth on every path that passes the
  // load.
  const uint16_t depth = DynCount(kDynDefParams);
  ErrCode rc = SectionParams(DefFileName(screen.base, kDefParams), kLineParams, screen.number);
  // A definition without a parameter section still runs with empty parameters, so the missing
  // ACBOUND$ is reported as error 163.
  if (rc == kSectionFail) rc = DynPush(kDynDefParams, StrSlice());
  if (rc != kOk) return rc;
  // A copy, since the dialog and the evaluation may change the parameter stack.
  const StrSlice params = StrCopy(DynLast(kDynDefParams));
  const StrSlice definition = ParamValue(kParAcBound, kParamAll, params);
  if (!definition.ok() || definition.len == 0) {
    rc = ParamMissing(kParAcBound);
  } else {
    const StrSlice caption = ParamValue(kParWinName, kParamAll, params);
    AcceptAnswer answer;
    const auto accept = ServiceFind<kSvcAcceptRun>();
    const auto run = accept != nullptr ? accept : AcceptMissing;
    rc = run(definition, caption.ok() ? caption : StrSlice(), &answer);
    if (rc == kOk && answer.has_values) {
      // Without a kind from the caller, ACCEPT_PRC% of the parameters just pushed chooses the
      // process.
      const uint8_t which = kind == kProcNone ? static_cast<uint8_t>(ParamNumber(kParAcceptPrc, kParamAll)) : kind;
      if (which == 0) {
        rc = ParamMissing(kParAcceptPrc);
      } else if (const ProcessService service = HookProcess(which)) {
        rc = service(answer.values, answer.condition, 0);
      }
    }
  }
  IgnoreResult(DynTruncate(kDynDefParams, depth));
  return rc;
}

}  // namespace gestor
