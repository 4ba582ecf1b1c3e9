// The application checker (see the header). It walks the application the
// way a clerk could: from the start menu to every screen, process,
// procedure and template the menus and windows name, reading each file
// with the loader or parser the engine itself uses. The loaders report what
// they refuse through the findings collector; the walk adds what only the
// whole application shows (names never set, files never written, screens
// and templates never reached).
#include "shell/app_check.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/environment.h"
#include "base/folders.h"
#include "base/sections.h"
#include "data/data.h"
#include "data/dictionary.h"
#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/sys_vars.h"
#include "expr/variables.h"
#include "output/report_engine.h"
#include "platform/files.h"
#include "platform/render.h"
#include "proc/proc_loader.h"
#include "runtime/dyn_strings.h"
#include "runtime/env_slots.h"
#include "runtime/errors.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/accept_def.h"
#include "screens/actions.h"
#include "screens/params.h"
#include "screens/screen_def.h"
#include "screens/screen_load.h"

namespace gestor {

namespace {

// Definition-file kind of menus (PMT) and the template extension.
constexpr uint16_t kKindMenu = 9;
constexpr char kTemplateExt[] = ".INF";
// The folder of data files whose dictionary line names none.
constexpr StrSlice kDefaultDataFolder = "\\My Documents";
// A shown date needs 8 cells ("DD/MM/YY") or 10.
constexpr int16_t kShortDateCells = 8;
// The screens of a document: header, lines and summary.
constexpr uint16_t kDocumentScreens = 3;
// WINDOWS$ entries the engine answers itself.
constexpr StrSlice kBuiltInWindows = "Calculator,Add_Applet";
// A directive line of a template: ":" at this column.
constexpr size_t kTemplateDirectiveAt = 5;
constexpr StrSlice kIncludeDirective = ":INCLUDE";

struct Site {
  std::string file;
  uint32_t line = 0;
};

// How the checker reads a window parameter.
enum class ParamUse : uint8_t {
  kExprs,        // a comma list of expressions (each may be a ";" list)
  kFieldNames,   // a comma list of ";" lists of names of the screen's fields
  kOpen,         // OPEN$: "FILE;mode,..."
  kTemplate,     // DOCNAME$, DOC$: "TEMPLATE[;PROCEDURE]"
  kDevice,       // DEVICE$: its /WD is the width templates must fit
  kAccept,       // ACBOUND$: an Accept definition
  kWindows,      // WINDOWS$: per field a ";" list of window calls
  kHelp,         // HELP$: the help file
  kProcedure,    // PRCNAME$: a procedure file
  kFileDef,      // FILEDEF$: file numbers, the last one the main file
  kFields,       // FD$: the names of the screen's fields
};

struct ParamRule {
  uint16_t number;
  ParamUse use;
};

constexpr ParamRule kParamRules[] = {
    {kParFd, ParamUse::kFields},
    {kParScreenSize, ParamUse::kExprs},  {kParSet, ParamUse::kExprs},
    {kParOpen, ParamUse::kOpen},         {kParEdit, ParamUse::kFieldNames},
    {kParNoEdit, ParamUse::kFieldNames}, {kParDoc, ParamUse::kTemplate},
    {kParDocSets, ParamUse::kExprs},     {kParHelp, ParamUse::kHelp},
    {kParSaved, ParamUse::kExprs},       {kParRelOpt, ParamUse::kExprs},
    {kParUnicNdx, ParamUse::kExprs},     {kParAutoNdx, ParamUse::kExprs},
    {kParWriteCab0, ParamUse::kExprs},   {kParWriteCabs, ParamUse::kExprs},
    {kParWriteLins, ParamUse::kExprs},   {kParFitClc, ParamUse::kExprs},
    {kParReadCabs, ParamUse::kExprs},    {kParReadLins, ParamUse::kExprs},
    {kParAlarmLins, ParamUse::kExprs},   {kParBounds, ParamUse::kFieldNames},
    {kParMaxLin, ParamUse::kExprs},      {kParAlarm, ParamUse::kExprs},
    {kParAssign, ParamUse::kExprs},      {kParLnAssign, ParamUse::kExprs},
    {kParFileDef, ParamUse::kFileDef},   {kParPerform, ParamUse::kExprs},
    {kParUpdFields, ParamUse::kFieldNames}, {kParWindows, ParamUse::kWindows},
    {kParOnConfirm, ParamUse::kExprs},   {kParOnCancel, ParamUse::kExprs},
    {kParCond, ParamUse::kExprs},        {kParDevice, ParamUse::kDevice},
    {kParDocName, ParamUse::kTemplate},  {kParAcBound, ParamUse::kAccept},
    {kParIndex, ParamUse::kExprs},       {kParPrcName, ParamUse::kProcedure},
};

// How a window is opened: what it needs of its definition files.
enum class WindowKind : uint8_t {
  kProcess,       // a process window: the PPN section and its dialog
  kScreen,        // a screen of its own (fields from the PAN section)
  kMaintenance,   // a record maintenance window: it writes its main file
};

struct ProcUse {
  std::string file;
  std::string entry;   // empty: the file alone
  Site at;
};

struct FileRead {
  uint8_t file = 0;
  Site at;
};

// One numbered line of a definition file under a line kind.
struct NumberedLine {
  uint32_t number = 0;   // 1-based line of the file
  int16_t key = 0;
  std::string text;
};

struct CheckState {
  CheckReport report;
  std::set<std::string> given;             // findings already reported
  std::map<std::string, Site> reads;       // variable -> where first read
  std::set<std::string> assigned;          // variables set somewhere
  std::set<std::string> walked;            // menus, screens, templates, procedures done
  std::set<std::string> used_sections;     // "NAME.EXT#n" sections reached
  std::set<std::string> used_templates;    // "NAME.INF" reached
  std::vector<ProcUse> procs;
  std::set<uint8_t> written;               // files some window or expression writes
  std::vector<FileRead> report_reads;      // the files reports read
  // Each file is found and read once: many screens share a file.
  std::map<std::string, std::string> located;                 // name -> path
  std::map<std::string, std::vector<NumberedLine>> read;      // kind, path -> every line
};

CheckState* g_check = nullptr;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text, const char* set = " \t\r") {
  const size_t from = text.find_first_not_of(set);
  if (from == std::string::npos) return std::string();
  return text.substr(from, text.find_last_not_of(set) - from + 1);
}

// The file name of a path without its folders, upper-cased.
std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  return Upper(cut == std::string::npos ? path : path.substr(cut + 1));
}

// A device path as the host's own, relative to the current folder when it
// lies inside it, so that an editor opens it; a bare name stays as it is.
std::string HostName(const std::string& file) {
  if (file.find('\\') == std::string::npos) return file;
  const std::string host = FileHostPath(StrOf(file));
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string() + "/";
  return !ec && host.compare(0, here.size(), here) == 0 ? host.substr(here.size()) : host;
}

void Sink(const Finding& given) {
  CheckState& c = *g_check;
  Finding f = given;
  f.file = HostName(f.file);
  if (!c.given.insert(f.file + "\n" + std::to_string(f.line) + "\n" + f.text).second) return;
  c.report.findings.push_back(f);
  (f.level == FindingLevel::kError ? c.report.errors : c.report.warnings)++;
}

void Error(const Site& at, ErrCode code, const std::string& text) {
  FindingReport(FindingLevel::kError, StrOf(at.file), at.line, code, StrOf(text));
}

void Warning(const Site& at, const std::string& text) {
  FindingReport(FindingLevel::kWarning, StrOf(at.file), at.line, kOk, StrOf(text));
}

// Where the engine finds a definition file: the name itself, then each
// data folder. Empty when it finds none.
std::string Locate(const std::string& name) {
  const auto known = g_check->located.find(name);
  if (known != g_check->located.end()) return known->second;
  StackFrame frame;
  return g_check->located[name] = FolderSearch(EnvGet(kEnvDataFolders), StrOf(name)).str();
}

// The lines of `path` under line kind `kind` whose key is `key` (every
// line when `key` is negative), read by the section reader; a line it
// cannot read ends them and is reported by the reader.
std::vector<NumberedLine> ReadLines(const std::string& path, uint16_t kind, int key) {
  const std::string cached = std::to_string(kind) + "\n" + path;
  auto file = g_check->read.find(cached);
  if (file == g_check->read.end()) {
    std::vector<NumberedLine> every;
    StackFrame frame;
    IgnoreResult(SectionWalk(StrOf(path), kind, [&](uint32_t number, const SectionLine& line) -> ErrCode {
      std::string text = line.text.str();
      if (!text.empty() && text.back() == '\r') text.pop_back();
      every.push_back({number, line.key, text});
      return kOk;
    }));
    file = g_check->read.emplace(cached, std::move(every)).first;
  }
  if (key < 0) return file->second;
  std::vector<NumberedLine> out;
  for (const NumberedLine& line : file->second) {
    if (line.key == key) out.push_back(line);
  }
  return out;
}

// --- Expressions ---------------------------------------------------------------

bool IsEngineName(StrSlice name) { return name.len > 0 && name.text[0] == '_'; }

std::string Unquoted(const std::string& text) {
  const std::string t = Trim(text, " ");
  if (t.size() >= 2 && (t[0] == '\'' || t[0] == '"') && t.back() == t[0]) return t.substr(1, t.size() - 2);
  return t;
}

// A call of EXEC$ with a literal entry and file names the procedure it runs.
void NoteExecCall(const Site& at, StrSlice args) {
  StackFrame frame;
  if (ListCount(args, ';') < 2) return;
  const std::string entry = ListItem(args, ';', 1).str();
  const std::string file = ListItem(args, ';', 2).str();
  if (Unquoted(entry) == Trim(entry, " ") || Unquoted(file) == Trim(file, " ")) return;   // not literals
  g_check->procs.push_back({Unquoted(file), Unquoted(entry), at});
}

// Walks the operands of a prepared expression text: what does not parse,
// field references the dictionary does not know, the variables read and
// set. With `lenient` every variable counts as set (the arguments of a
// procedure command, which may receive values) and nothing is reported.
void WalkOperands(const Site& at, ParseState st, bool lenient) {
  while (!st.AtEnd()) {
    ExprToken(&st);
    StackFrame frame;
    const StrSlice tok = st.Token();
    const bool assigns = st.op == kOpAssign;
    // NAME{} is a field of the current file, which only a window knows.
    const bool current = tok.len >= 2 && StrEq(StrSub(tok, static_cast<int16_t>(tok.len - 2)), "{}");
    if (IsError(st.status) && !(current && SysVarGet(kSysCurFil) == 0)) {
      if (lenient) return;
      if (st.kind == kOpdNumField || st.kind == kOpdTextField) {
        Error(at, st.status, "\"" + tok.str() + "\" is not a field of the dictionary");
      } else {
        Error(at, st.status, "the expression does not parse at \"" + tok.str() + "\"");
        return;
      }
    }
    switch (st.kind) {
      case kOpdNumField:
      case kOpdTextField: {
        const FieldDef f = ParseFieldRef(tok);
        if (f.status == kOk && assigns) g_check->written.insert(f.file);
        if (f.status == kOk && lenient) g_check->written.insert(f.file);
        break;
      }
      case kOpdIntVar:
      case kOpdTextVar:
      case kOpdNumVar:
        if (IsEngineName(tok)) break;
        if (assigns || lenient) {
          g_check->assigned.insert(tok.str());
        } else {
          g_check->reads.emplace(tok.str(), at);
        }
        break;
      case kOpdGroup:
        WalkOperands(at, ExprArgsState(st), lenient);
        break;
      case kOpdArray: {
        const std::string name = tok.str() + "(";
        if (!IsEngineName(tok)) {
          if (assigns || lenient) {
            g_check->assigned.insert(name);
          } else {
            g_check->reads.emplace(name, at);
          }
        }
        WalkOperands(at, ExprArgsState(st), lenient);
        break;
      }
      default:
        if (st.kind >= kOpdCall && st.kind < kOpdGroup) {
          if (StrEq(StrCase(tok, 1), "EXEC$")) NoteExecCall(at, st.Args());
          WalkOperands(at, ExprArgsState(st), lenient);
        }
        break;
    }
    if (st.op == kOpNone && st.sep == 0 && !st.AtEnd()) {
      if (!lenient) Error(at, kErrSyntax, "unknown operator after \"" + tok.str() + "\"");
      return;
    }
  }
}

void CheckExpr(const Site& at, const std::string& text, bool lenient = false) {
  if (Trim(text).empty()) return;
  StackFrame frame;
  const StrSlice prepared = ExprPrepare(StrOf(text));
  if (!prepared.ok()) {
    if (!lenient) Error(at, StrErr(prepared), "the expression does not parse: " + text);
    return;
  }
  WalkOperands(at, ExprStateOver(prepared), lenient);
}

// Each comma element of `list` as an expression.
void CheckExprList(const Site& at, StrSlice list) {
  StackFrame frame;
  ListWalker walk(list, ',');
  for (uint16_t i = ListCount(list, ','); i > 0; i--) CheckExpr(at, walk.Next().str());
}

// --- Accept definitions ------------------------------------------------------------

void NoteTarget(const Site& at, StrSlice target) {
  StackFrame frame;
  const StrSlice name = StrTrimBlanks(target);
  if (name.len == 0 || IsEngineName(name)) return;
  if (StrFindChar(name, 0, '{', true) != kNotFound) {
    const FieldDef f = ParseFieldRef(name);
    if (f.status != kOk) Error(at, f.status, "\"" + name.str() + "\" is not a field of the dictionary");
    return;
  }
  g_check->assigned.insert(name.str());
}

void CheckAccept(const Site& at, StrSlice spec) {
  StackFrame frame;
  const AcceptDef def = AcceptDefSplit(spec);
  const uint16_t n = ListCount(def.fields, ',');
  ListWalker walk(def.fields, ',');
  for (uint16_t i = 1; i <= n; i++) {
    StackFrame each;
    const StrSlice text = walk.Next();
    const AcceptField f = AcceptFieldParse(text, i);
    if (f.status != kOk) {
      Error(at, f.status, "Accept field " + std::to_string(i) + " cannot be built: " + text.str());
      continue;
    }
    NoteTarget(at, f.target);
    NoteTarget(at, f.target2);
    CheckExpr(at, f.default_value.str());
  }
}

// --- Procedures ------------------------------------------------------------------

bool IsConditionOpcode(uint16_t op) {
  return op == kOpExpr || op == kOpIf || op == kOpIfTrue || op == kOpIfFalse || op == kOpDoWhile ||
         op == kOpDoUntil || op == kOpLoopWhile || op == kOpLoopUntil;
}

void CheckStatement(const Site& at, uint16_t opcode, const std::string& text) {
  if (IsConditionOpcode(opcode)) {
    CheckExpr(at, text);
  } else if (opcode == kOpLocalVars) {
    StackFrame frame;
    const StrSlice names = StrOf(text);
    ListWalker walk(names, ',');
    for (uint16_t i = ListCount(names, ','); i > 0; i--) NoteTarget(at, walk.Next());
  } else if (opcode >= kOpFirstCommand) {
    // A command's arguments are its own; the names in them may be set by it.
    CheckExpr(at, text, true);
  }
}

// One procedure file and the entries its callers name; its statements are
// checked the first time only.
void CheckProcedure(const std::string& path, const std::vector<ProcUse>& uses, bool first_time) {
  StackFrame frame;
  uint16_t slot = kProcNoSlot;
  const size_t before = g_check->report.findings.size();
  const ErrCode rc = ProcLoad(StrOf(path), &slot);
  if (rc != kOk) {
    if (first_time && g_check->report.findings.size() == before) {
      Error({path, 0}, rc, "the procedure cannot be loaded");
    }
    return;
  }
  const Procedure* proc = ProcAt(slot);
  for (const ProcUse& use : uses) {
    if (!use.entry.empty() && ProcEntryStart(*proc, StrOf(use.entry)) == kProcNoSlot) {
      Error(use.at, kErrData, "procedure file " + use.file + " has no entry DEF_FN " + use.entry);
    }
  }
  // Statements keep their order: each is found on the next line that ends
  // with its text.
  const std::vector<NumberedLine> lines = first_time ? ReadLines(path, kLineWhole, -1) : std::vector<NumberedLine>();
  size_t next = 0;
  for (uint16_t i = 0; first_time && i < proc->count; i++) {
    StackFrame each;
    const std::string text = ProcText(*proc, i).str();
    Site at{path, 0};
    for (size_t k = next; k < lines.size(); k++) {
      const std::string line = Trim(lines[k].text);
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) {
        at.line = lines[k].number;
        next = k + 1;
        break;
      }
    }
    CheckStatement(at, proc->statements[i].opcode, text);
  }
  IgnoreResult(ProcUnload(slot));
}

// Every procedure file named on the way, by where the engine finds it, in
// rounds: the statements of one may name others.
void CheckProcedures() {
  std::set<std::string> loaded;
  size_t done = 0;
  while (done < g_check->procs.size()) {
    std::map<std::string, std::vector<ProcUse>> by_path;
    for (const size_t end = g_check->procs.size(); done < end; done++) {
      const ProcUse use = g_check->procs[done];
      const std::string path = Locate(use.file);
      if (path.empty()) {
        Error(use.at, kErrFileNotFound, "procedure file " + use.file + " not found");
      } else {
        by_path[path].push_back(use);
      }
    }
    for (const auto& [path, uses] : by_path) CheckProcedure(path, uses, loaded.insert(path).second);
  }
}

// --- Templates -------------------------------------------------------------------

void CheckTemplate(const Site& at, const std::string& name, int32_t device_width) {
  const std::string path = Locate(name);
  if (path.empty()) {
    Error(at, kErrFileNotFound, "print template " + name + " not found");
    return;
  }
  g_check->used_templates.insert(BaseName(path));
  if (!g_check->walked.insert("INF\n" + Upper(path) + "\n" + std::to_string(device_width)).second) return;
  for (const NumberedLine& line : ReadLines(path, kLineWhole, -1)) {
    StackFrame frame;
    const Site here{path, line.number};
    if (line.text.size() > kTemplateDirectiveAt && line.text[kTemplateDirectiveAt] == ':') {
      const std::string rest = line.text.substr(kTemplateDirectiveAt);
      const size_t blank = rest.find(' ');
      if (Upper(rest.substr(0, blank)) == kIncludeDirective.view() && blank != std::string::npos) {
        const std::string arg = Trim(rest.substr(blank + 1), " ");
        if (Unquoted(arg) != arg) CheckTemplate(here, Unquoted(arg), device_width);
      }
      continue;
    }
    const ReportLine rl = ReportLineParse(StrOf(line.text));
    CheckExpr(here, rl.condition.str());
    CheckExprList(here, rl.exprs);
    for (uint16_t option : {kOptCond, kOptBreak, kOptAtEnd, kOptBrkEnd}) {
      CheckExpr(here, KeyValue(rl.options, ListItem(kReportOptions, ',', option), kKeyUnquote).str());
    }
    const StrSlice wd = KeyValue(rl.options, ListItem(kReportOptions, ',', kOptWd), kKeyUnquote);
    const int32_t width = wd.len != 0 ? StrToInt(wd) : device_width;
    const int32_t wide = (rl.column > 0 ? rl.column - 1 : 0) + rl.layout.len;
    if (width > 0 && wide > width) {
      Warning(here, "the line is " + std::to_string(wide) + " characters wide, wider than the device's /WD=" +
                        std::to_string(width) + ": it wraps");
    }
  }
}

// --- Windows ---------------------------------------------------------------------

void CheckAction(const Site& at, const std::string& text, bool in_window);

struct ParamFound {
  std::string value;
  Site at;
};

// The parameters of a section, by number, with the line that sets each.
std::map<uint16_t, ParamFound> SectionParamsOf(const std::string& path, const std::vector<NumberedLine>& lines) {
  std::map<uint16_t, ParamFound> out;
  for (const NumberedLine& line : lines) {
    StackFrame frame;
    const StrSlice text = StrOf(line.text);
    for (const ParamRule& rule : kParamRules) {
      const TextLoc loc = ParamLocate(rule.number, text);
      if (loc.found() && out.count(rule.number) == 0) {
        out[rule.number] = ParamFound{TextAt(text, loc).str(), Site{path, line.number}};
      }
    }
  }
  return out;
}

// The names of the screen's fields (FD$).
std::vector<std::string> FieldNames(const std::map<uint16_t, ParamFound>& params) {
  std::vector<std::string> names;
  const auto fd = params.find(kParFd);
  if (fd == params.end()) return names;
  StackFrame frame;
  const StrSlice list = StrOf(fd->second.value);
  ListWalker walk(list, ',');
  for (uint16_t i = ListCount(list, ','); i > 0; i--) names.push_back(Unquoted(walk.Next().str()));
  return names;
}

void CheckFieldNames(const ParamFound& p, const std::vector<std::string>& names, StrSlice param) {
  StackFrame frame;
  const StrSlice list = StrOf(p.value);
  ListWalker walk(list, ',');
  for (uint16_t i = ListCount(list, ','); i > 0; i--) {
    StackFrame each;
    const StrSlice element = walk.Next();
    ListWalker names_walk(element, ';');
    for (uint16_t k = ListCount(element, ';'); k > 0; k--) {
      const std::string name = Unquoted(names_walk.Next().str());
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
        Error(p.at, kErrData, param.str() + " names " + name + ", which is no field of this screen (FD$)");
      }
    }
  }
}

void CheckFileDef(const ParamFound& p, size_t field_count, WindowKind kind) {
  StackFrame frame;
  const StrSlice list = StrOf(p.value);
  const uint16_t n = ListCount(list, ',');
  ListWalker walk(list, ',');
  for (uint16_t i = 1; i <= n; i++) {
    const std::string element = Trim(walk.Next().str(), " ");
    if (element.empty()) continue;
    const int32_t file = StrToInt(StrOf(element));
    if (file < 1 || file > FileCount()) {
      Error(p.at, kErrBadFileNumber, "FILEDEF$ names file " + element + ", which the dictionary does not hold");
    } else if (i > field_count && kind == WindowKind::kMaintenance) {
      g_check->written.insert(static_cast<uint8_t>(file));
    }
  }
}

// OPEN$ files; gives the first.
uint8_t CheckOpen(const ParamFound& p) {
  StackFrame frame;
  const StrSlice list = StrOf(p.value);
  uint8_t first = 0;
  ListWalker walk(list, ',');
  for (uint16_t i = ListCount(list, ','); i > 0; i--) {
    StackFrame each;
    const StrSlice name = StrTrimBlanks(ListItem(walk.Next(), ';', 1));
    if (name.len == 0) continue;
    const uint8_t file = FileNumber(name);
    if (file == 0) {
      Error(p.at, kErrBadFileNumber, "OPEN$ names " + name.str() + ", which is no file of the dictionary");
    } else if (first == 0) {
      first = file;
    }
  }
  return first;
}

int32_t DeviceWidth(const std::map<uint16_t, ParamFound>& params) {
  const auto device = params.find(kParDevice);
  if (device == params.end()) return 0;
  StackFrame frame;
  const StrSlice wd = KeyValue(StrOf(device->second.value), "WD", kKeyUnquote);
  return wd.len == 0 ? 0 : StrToInt(wd);
}

void CheckKeyNumber(const ParamFound& p, uint8_t file) {
  StackFrame frame;
  const std::string unquoted = Unquoted(p.value);
  const StrSlice value = StrTrimBlanks(StrOf(unquoted));
  if (file == 0 || value.len == 0 || StrFindAny(value, 0, "+-*/()_#$", true) != kNotFound) return;
  const int32_t key = StrToInt(value);
  if (key > KeyCount(file)) {
    Warning(p.at, "INDEX% " + std::to_string(key) + " of " + FileName(file).str() + " has no index line in the dictionary (it has " +
                      std::to_string(KeyCount(file)) + ")");
  }
}

// The main file of a window: the FILEDEF$ element after its fields, else
// the first file of OPEN$; 0 when it names none the dictionary holds.
uint8_t MainFileOf(const std::map<uint16_t, ParamFound>& params, size_t field_count, uint8_t opened) {
  const auto def = params.find(kParFileDef);
  if (def == params.end()) return opened;
  StackFrame frame;
  const int16_t file = ListItemInt(StrOf(def->second.value), ',', static_cast<uint16_t>(field_count + 1));
  return file >= 1 && file <= FileCount() ? static_cast<uint8_t>(file) : opened;
}

// The window parameters of one section: each by its use. Field references
// without a file (NAME{}) are to the window's main file.
void CheckParams(const std::map<uint16_t, ParamFound>& params, const std::vector<std::string>& names,
                 WindowKind kind) {
  uint8_t opened = 0;
  const auto open = params.find(kParOpen);
  if (open != params.end()) opened = CheckOpen(open->second);
  const uint8_t main_file = MainFileOf(params, names.size(), opened);
  const int32_t width = DeviceWidth(params);
  bool prints = false;
  for (const auto& [number, p] : params) {
    StackFrame frame;
    // A window that one of the parameters opens has its own main file.
    SysVarSet(kSysCurFil, main_file);
    const StrSlice value = StrOf(p.value);
    switch (std::find_if(std::begin(kParamRules), std::end(kParamRules),
                         [n = number](const ParamRule& r) { return r.number == n; })->use) {
      case ParamUse::kExprs:
        CheckExprList(p.at, value);
        break;
      case ParamUse::kFieldNames:
        CheckFieldNames(p, names, ParamBaseName(number));
        break;
      case ParamUse::kTemplate: {
        const std::string doc = Trim(ListItem(value, ';', 1).str(), " ");
        const std::string proc = Trim(ListItem(value, ';', 2).str(), " ");
        if (!doc.empty()) CheckTemplate(p.at, doc, width);
        if (!proc.empty()) g_check->procs.push_back({proc, std::string(), p.at});
        prints = prints || (number == kParDocName && !doc.empty());
        break;
      }
      case ParamUse::kAccept:
        CheckAccept(p.at, value);
        break;
      case ParamUse::kWindows: {
        ListWalker walk(value, ',');
        for (uint16_t i = ListCount(value, ','); i > 0; i--) {
          StackFrame each;
          const std::string unquoted = Unquoted(walk.Next().str());
          const StrSlice element = StrTrimBlanks(StrOf(unquoted));
          ListWalker entries(element, ';');
          for (uint16_t k = ListCount(element, ';'); k > 0; k--) {
            const std::string entry = Trim(entries.Next().str(), " ");
            if (!entry.empty()) CheckAction(p.at, entry, true);
          }
        }
        break;
      }
      case ParamUse::kHelp: {
        const std::string file = Trim(ListItem(value, ',', 1).str(), " ");
        StackFrame find;
        const StrSlice folders = StrJoin(EnvGet(kEnvHelpFolder), ",", EnvGet(kEnvDataFolders));
        if (!file.empty() && FolderSearch(folders, StrOf(file)).len == 0) {
          Error(p.at, kErrFileNotFound, "help file " + file + " not found");
        }
        break;
      }
      case ParamUse::kProcedure:
        if (!Trim(p.value).empty()) g_check->procs.push_back({Trim(p.value, " "), std::string(), p.at});
        break;
      case ParamUse::kFileDef:
        CheckFileDef(p, names.size(), kind);
        break;
      case ParamUse::kOpen:
      case ParamUse::kDevice:
      case ParamUse::kFields:
        break;
    }
  }
  const auto index = params.find(kParIndex);
  if (index != params.end()) CheckKeyNumber(index->second, opened);
  if (prints && opened != 0 && open != params.end()) g_check->report_reads.push_back({opened, open->second.at});
}

// The field and label lines of a screen section.
void CheckPanel(const std::string& path, const std::vector<NumberedLine>& lines, int32_t columns) {
  uint16_t fields = 0;
  for (const NumberedLine& text : lines) {
    StackFrame frame;
    const Site at{path, text.number};
    const ScreenLine line = ScreenLineParse(StrOf(text.text));
    if (line.kind != '1') continue;
    const ScreenField& f = line.field;
    if (f.status != kOk) {
      Error(at, f.status, "the field cannot be defined");
      continue;
    }
    if (++fields == kMaxScreenFields + 1) {
      Error(at, kErrDataOutBound, "more than " + std::to_string(kMaxScreenFields) + " fields on one screen");
    }
    if (f.file != 0 && f.file > FileCount()) {
      Error(at, kErrFileOutBound, "the field is bound to file " + std::to_string(f.file) + ", which the dictionary does not hold");
    } else if (f.file != 0 && (f.file_field == 0 || f.file_field > FieldCount(f.file))) {
      Error(at, kErrDataOutBound, "the field is bound to field " + std::to_string(f.file_field) + " of " +
                                      FileName(f.file).str() + ", which has " + std::to_string(FieldCount(f.file)));
    }
    const int32_t right = f.column + f.shown_width - 1;
    if (columns > 0 && right > columns) {
      Warning(at, "the field ends at column " + std::to_string(right) + ", past the window's " +
                      std::to_string(columns) + " columns");
    }
    if ((f.type == 'D' || f.type == 'F') && f.width < kShortDateCells) {
      Warning(at, "the date field is " + std::to_string(f.width) + " wide, narrower than its mask (" +
                      std::to_string(kShortDateCells) + ")");
    }
  }
}

int32_t ScreenColumns(const std::map<uint16_t, ParamFound>& params, int32_t call_columns) {
  const auto size = params.find(kParScreenSize);
  if (size == params.end()) return call_columns;
  StackFrame frame;
  const int16_t cols = ParamInt(StrTrimBlanks(ListItem(StrOf(size->second.value), ',', 1)));
  return cols != 0 ? cols : call_columns;
}

// The window `number` of the definition files `base` (.PPN and .PAN).
void CheckWindow(const Site& at, const std::string& base, uint16_t number, int32_t call_columns, WindowKind kind) {
  const std::string key = "WIN\n" + Upper(base) + "\n" + std::to_string(number) + "\n" + std::to_string(static_cast<int>(kind));
  if (!g_check->walked.insert(key).second) return;
  std::string ppn, pan;
  {
    StackFrame frame;
    ppn = Locate(DefFileName(StrOf(base), kDefParams).str());
    pan = Locate(DefFileName(StrOf(base), kDefScreens).str());
  }
  const std::vector<NumberedLine> params = ppn.empty() ? std::vector<NumberedLine>() : ReadLines(ppn, kLineParams, number);
  const std::vector<NumberedLine> panel = pan.empty() ? std::vector<NumberedLine>() : ReadLines(pan, kLineScreen, number);
  if (!params.empty()) g_check->used_sections.insert(BaseName(ppn) + "#" + std::to_string(number));
  if (!panel.empty()) g_check->used_sections.insert(BaseName(pan) + "#" + std::to_string(number));
  const std::string name = base + "," + std::to_string(number);
  if (kind == WindowKind::kProcess ? params.empty() : (params.empty() && panel.empty())) {
    Error(at, kErrFileNotFound, "screen " + name + " is not defined: no section " + std::to_string(number) + " in " +
                                    Upper(base) + (kind == WindowKind::kProcess ? ".PPN" : ".PPN or .PAN"));
    return;
  }
  const std::map<uint16_t, ParamFound> found = SectionParamsOf(ppn, params);
  const std::vector<std::string> names = FieldNames(found);
  CheckParams(found, names, kind);
  if (kind != WindowKind::kProcess) CheckPanel(pan, panel, ScreenColumns(found, call_columns));
}

// A "Report" action: a PPN section of a data process, or a screen call.
void CheckReportAction(const Site& at, StrSlice args) {
  StackFrame frame;
  const StrSlice file = StrTrimBlanks(ListItem(ListItem(args, ',', 1), ';', 1));
  const uint16_t number = static_cast<uint16_t>(ListItemInt(args, ',', 2));
  const std::string path = Locate(file.str());
  if (path.empty()) {
    Error(at, kErrFileNotFound, "report parameter file " + file.str() + " not found");
    return;
  }
  if (!g_check->walked.insert("REP\n" + Upper(path) + "\n" + std::to_string(number)).second) return;
  const std::vector<NumberedLine> lines = ReadLines(path, kLineParams, number);
  if (lines.empty()) {
    Error(at, kErrFileNotFound, "report " + file.str() + "," + std::to_string(number) + " is not defined: no section " +
                                    std::to_string(number) + " in " + BaseName(path));
    return;
  }
  g_check->used_sections.insert(BaseName(path) + "#" + std::to_string(number));
  CheckParams(SectionParamsOf(path, lines), std::vector<std::string>(), WindowKind::kProcess);
}

void CheckMenu(const Site* from, StrSlice menu);

// One action text of a menu item, a button or a WINDOWS$ entry.
void CheckAction(const Site& at, const std::string& text, bool in_window) {
  StackFrame frame;
  if (in_window && ListPos(kBuiltInWindows, StrOf(text), ',') != 0) return;
  ParsedAction action = ActionParse(StrOf(text));
  if (ActionNumberOf(action.code) == 0 && in_window) action = ActionParse(StrOf("MantMain " + text));
  const uint16_t verb = ActionNumberOf(action.code);
  const StrSlice args = action.args;
  const ScreenCall call = ScreenCallParse(args);
  const std::string base = call.base.str();
  switch (verb) {
    case 0:
      Error(at, kErrData, "unknown action \"" + text + "\"");
      return;
    case kActMenu:
      if (!in_window) {
        CheckMenu(&at, args);
        return;
      }
      break;
    case kActMantMain:
      CheckWindow(at, base, call.number, call.columns, WindowKind::kMaintenance);
      return;
    case kActMantMovs:
      if (in_window) break;
      for (uint16_t part = 0; part < kDocumentScreens; part++) {
        CheckWindow(at, base, static_cast<uint16_t>(call.number + part), call.columns, WindowKind::kMaintenance);
      }
      return;
    case kActAccept:
      if (!in_window) break;
      CheckAccept(at, args);
      return;
    case kActAcceptRun: {
      // A call of three elements or fewer is a process window.
      const bool process = ListCount(args, ',') <= 3;
      CheckWindow(at, base, call.number, call.columns, process ? WindowKind::kProcess : WindowKind::kScreen);
      return;
    }
    case kActExpEval:
      if (!in_window) break;
      CheckExpr(at, ListItem(args, ',', 1).str());
      return;
    case kActHelp:
      return;
    case kActReport:
    case kActReorg:
    case kActFileTrans:
    case kActPrcExec:
    case kActCopy:
    case kActFontSet:
      if (in_window) break;
      if (verb == kActReport) CheckReportAction(at, args);
      return;
    default:
      break;
  }
  Error(at, kErrData, "action \"" + ListItem(kActionList, ',', verb).str() + "\" cannot be run from " +
                          (in_window ? "a window" : "a menu"));
}

// A menu file and every action of its items.
void CheckMenu(const Site* from, StrSlice menu) {
  StackFrame frame;
  const uint16_t open = StrFindChar(menu, 0, '(', true);
  const StrSlice head = open == kNotFound ? menu : StrSub(menu, 0, open);
  const std::string name = StrTrimBlanks(ListItem(head, ',', 1)).str();
  const std::string file = NameOfKind(StrOf(name), kKindMenu).str();
  const std::string path = Locate(file);
  if (path.empty()) {
    Error(from != nullptr ? *from : Site{file, 0}, kErrFileNotFound, "menu file " + file + " not found");
    return;
  }
  if (!g_check->walked.insert("PMT\n" + Upper(path)).second) return;
  for (const NumberedLine& line : ReadLines(path, kLineWhole, -1)) {
    const std::string body = Trim(line.text);
    const size_t comma = body.find(',');
    if (body.empty() || comma == std::string::npos) continue;   // a label of a submenu
    const std::string action = Trim(body.substr(comma + 1));
    if (!action.empty()) CheckAction(Site{path, line.number}, action, false);
  }
}

// --- Application-wide files ---------------------------------------------------------

// A settings file: every line an expression list.
void CheckSettings(StrSlice name) {
  StackFrame frame;
  const std::string path = FolderSearchData(name).str();
  if (path.empty()) return;
  for (const NumberedLine& line : ReadLines(path, kLineWhole, -1)) CheckExpr(Site{path, line.number}, line.text);
}

void CheckRelup(const std::string& prefix) {
  const std::string path = Locate(prefix + "RELUP.DAT");
  if (path.empty()) return;
  for (const NumberedLine& line : ReadLines(path, kLineRelup, -1)) {
    const Site at{path, line.number};
    if (Trim(line.text).empty()) continue;
    if (line.key < 1 || line.key > FileCount()) {
      Error(at, kErrBadFileNumber, "relational update of file " + std::to_string(line.key) + ", which the dictionary does not hold");
    }
    CheckExpr(at, line.text.size() > 2 ? Trim(line.text.substr(2)) : std::string());
  }
}

// The definition files of the application's folder that no walk reached.
void CheckUnused() {
  StackFrame frame;
  const StrSlice folder = DefFolder();
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FileHostPath(folder), ec)) {
    if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::set<std::string> told;   // "BASE#n" of the screens warned about
  for (const std::string& name : names) {
    const std::string upper = Upper(name);
    const std::string ext = upper.size() > 4 ? upper.substr(upper.size() - 4) : std::string();
    StackFrame each;
    const std::string path = PathJoin(folder, StrOf(name)).str();
    if (ext == kTemplateExt) {
      if (g_check->used_templates.count(upper) == 0) Warning(Site{path, 1}, "print template " + name + " is never printed");
      continue;
    }
    if (ext != ".PAN" && ext != ".PPN") continue;
    const bool panel = ext == ".PAN";
    const std::string base = upper.substr(0, upper.size() - ext.size());
    for (const NumberedLine& line : ReadLines(path, panel ? kLineScreen : kLineParams, -1)) {
      if (Trim(line.text).empty() || line.key <= 0) continue;
      if (g_check->used_sections.count(upper + "#" + std::to_string(line.key)) != 0) continue;
      // One warning for a screen: on its PAN section when it has one.
      if (!told.insert(base + "#" + std::to_string(line.key)).second) continue;
      Warning(Site{path, line.number}, std::string(panel ? "screen " : "parameter section ") +
                                           std::to_string(line.key) + " of " + name + " is never opened");
    }
  }
}

void CheckNames() {
  for (const auto& [name, at] : g_check->reads) {
    if (g_check->assigned.count(name) != 0) continue;
    Error(at, kErrVarName, name + " is not a field of the dictionary nor a variable set anywhere");
  }
}

void CheckReportReads() {
  for (const FileRead& r : g_check->report_reads) {
    if (g_check->written.count(r.file) != 0) continue;
    StackFrame frame;
    Warning(r.at, "the report reads " + FileName(r.file).str() + ", which no window of the application writes");
  }
}

void CheckAll(StrSlice start_menu) {
  StackFrame frame;
  const StrSlice name = EnvGet(kEnvApName);
  if (name.len < 2) {
    Error(Site{"", 0}, kErrLoadStr, "the application name \"" + name.str() + "\" is too short: its first two letters name its files");
    return;
  }
  const std::string prefix = StrSub(name, 0, 2).str();
  ErrCode rc = LoadDictionary(EnvGet(kEnvDataFolders), StrOf(prefix), kDefaultDataFolder);
  if (rc == kErrFileNotFound) {
    IgnoreResult(FolderSetup(2));
    rc = LoadDictionary(EnvGet(kEnvDataFolders), StrOf(prefix), kDefaultDataFolder);
  }
  if (rc == kErrFileNotFound) {
    Error(Site{prefix + "DICC.DAT", 0}, rc, "the dictionary is not found (name its folder with /DPATH:folder)");
    return;
  }
  for (uint8_t f = 1; f <= FileCount(); f++) g_check->assigned.insert(FileName(f).str());
  CheckSettings("%APNAME%CLCUSR.DAT");
  CheckSettings("%APNAME%CLCFIX.DAT");
  CheckRelup(prefix);
  // A run with a first action of its own never opens the start menu.
  const StrSlice run = OptValue(kOptRun);
  if (run.len != 0) {
    CheckAction(Site{"/RUN", 0}, run.str(), false);
  } else {
    CheckMenu(nullptr, start_menu);
  }
  // Procedures named on the way. They run in no window of their own:
  // NAME{} is not checked there.
  SysVarSet(kSysCurFil, 0);
  CheckProcedures();
  CheckNames();
  CheckReportReads();
  CheckUnused();
}

void JsonText(std::string* out, const std::string& text) {
  out->push_back('"');
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out->append(buf);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

std::string Counted(uint32_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

CheckReport CheckApplication(StrSlice start_menu) {
  assert(g_check == nullptr);
  CheckState state;
  g_check = &state;
  FindingSinkSet(Sink);
  CheckAll(start_menu);
  FindingSinkSet(nullptr);
  g_check = nullptr;
  // By file and line, as an editor walks them.
  std::stable_sort(state.report.findings.begin(), state.report.findings.end(),
                   [](const Finding& a, const Finding& b) {
                     return a.file != b.file ? a.file < b.file : a.line < b.line;
                   });
  return state.report;
}

std::string CheckReportText(const CheckReport& report, bool json) {
  std::string out;
  if (json) {
    out = "{\"findings\":[";
    for (size_t i = 0; i < report.findings.size(); i++) {
      const Finding& f = report.findings[i];
      out += i == 0 ? "\n" : ",\n";
      out += "{\"file\":";
      JsonText(&out, f.file);
      out += ",\"line\":" + std::to_string(f.line) + ",\"severity\":";
      out += f.level == FindingLevel::kError ? "\"error\"" : "\"warning\"";
      out += ",\"code\":" + std::to_string(f.code) + ",\"message\":";
      JsonText(&out, f.text);
      out += "}";
    }
    out += "],\n\"errors\":" + std::to_string(report.errors) + ",\"warnings\":" + std::to_string(report.warnings) + "}\n";
    return Latin1ToUtf8(out);
  }
  for (const Finding& f : report.findings) {
    out += f.file;
    if (f.line != 0) out += ":" + std::to_string(f.line);
    out += f.level == FindingLevel::kError ? ": error: " : ": warning: ";
    out += f.text;
    if (f.code != kOk) out += " [" + std::to_string(f.code) + "]";
    out += "\n";
  }
  out += Counted(report.errors, "error") + ", " + Counted(report.warnings, "warning") + "\n";
  return Latin1ToUtf8(out);
}

}  // namespace gestor
