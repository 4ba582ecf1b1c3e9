// Start-up, run and shutdown of the engine, and the action dispatchers.
#include "shell/app.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/data.h"
#include "data/dictionary.h"
#include "data/sql_link.h"
#include "expr/bracket.h"
#include "expr/builtins.h"
#include "expr/evaluator.h"
#include "expr/functions.h"
#include "expr/scr_stat.h"
#include "expr/sort_lists.h"
#include "expr/variables.h"
#include "output/devices.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "proc/proc_exec.h"
#include "runtime/errors.h"
#include "runtime/hooks.h"
#include "runtime/interrupt.h"
#include "runtime/messages.h"
#include "runtime/runtime.h"
#include "runtime/services.h"
#include "runtime/str_stack.h"
#include "runtime/text_utils.h"
#include "screens/window_manager.h"
#include "screens/accept_dialog.h"
#include "screens/field_edit.h"
#include "screens/key_map.h"
#include "screens/screen_load.h"
#include "screens/maint_document.h"
#include "screens/maint_window.h"
#include "screens/params.h"
#include "screens/screen_def.h"
#include "base/environment.h"
#include "base/folders.h"
#include "screens/fonts.h"
#include "shell/engine.h"
#include "shell/data_process.h"
#include "shell/help.h"
#include "shell/log.h"
#include "shell/menus.h"
#include "shell/progress_line.h"
#include "shell/report_action.h"
#include "shell/usage.h"
#include "shell/utilities.h"

namespace gestor {

namespace {

// Default window flags of the dispatchers.
constexpr uint16_t kFlagsMainMant = 86;
constexpr uint16_t kFlagsMainScreen = 82;
constexpr uint16_t kFlagsWinMant = 102;
constexpr uint16_t kFlagsWinScreen = 106;

constexpr uint8_t kKindFromScreen = 255;

// Definition-file kinds tried for the start menu.
constexpr uint16_t kKindParams = 1;   // PPN
constexpr uint16_t kKindMenu = 9;     // PMT
constexpr int16_t kProcessWindowSelector = 8;

// A line for the person who started the program, printed on stderr once the
// display is gone (a failed start shows its box in the display first).
struct AppState {
  std::string exit_note;
};
AppState g_app;

// The host folder a device folder stands for, absolute, for messages.
std::string HostFolder(StrSlice folder) {
  std::error_code ec;
  const std::filesystem::path host = std::filesystem::absolute(FileHostPath(folder), ec);
  std::string out = (ec ? std::filesystem::path(FileHostPath(folder)) : host.lexically_normal()).string();
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The folders the dictionary was looked for in, as host paths: the current
// folder (the bare name comes first), then each folder of the lists given.
std::string SearchedFolders(const std::string& lists) {
  std::string out = HostFolder(".");
  std::string seen = "," + out + ",";
  size_t from = 0;
  while (from <= lists.size()) {
    size_t end = lists.find(',', from);
    if (end == std::string::npos) end = lists.size();
    const std::string folder = lists.substr(from, end - from);
    if (!folder.empty()) {
      const std::string host = HostFolder(StrOf(folder));
      if (seen.find("," + host + ",") == std::string::npos) {
        out += ", " + host;
        seen += host + ",";
      }
    }
    from = end + 1;
  }
  return out;
}

void ClearIncidents() {
  IncidentClear();
  ErrPendingClear();
}

// Results that end an operation without being errors are not shown.
void ShowResult(ErrCode rc) {
  if (rc != kOk && (rc < kErrCancelled || rc > kErrNoData)) ErrBox(rc);
}

ErrCode NotAvailable() {
  StackFrame frame;
  return IncidentAdd(kErrData, Msg("0031"), 1);
}

// Environment slot 0: number-format parameters, NUL, date-format parameters,
// NUL and a blank.
ErrCode StoreFormatParams() {
  StackFrame frame;
  StrSlice numbers = Msg("0019");
  StrSlice text = StrConcat(numbers, StrSlice("\0", 1));
  text = StrConcat(text, Msg("0117"));
  text = StrConcat(text, StrSlice("\0 ", 2));
  return CodeOr(StrErr(text), EnvSet(kEnvFormats, text));
}

// Application name, description and trace level from the options, then the
// folders.
ErrCode IdentifyApplication(const AppStartup& startup) {
  SysVarSet(kSysTrace, TraceLevel());
  ErrCode rc = AppIdentify(startup.code, startup.description);
  return CodeOr(rc, FolderSetup(1));
}

// The folder of data files whose dictionary line names none; the device
// always has it.
constexpr char kDefaultDataFolder[] = "\\My Documents";

ErrCode LoadApplicationDictionary(const AppStartup& startup) {
  StackFrame frame;
  ClearIncidents();
  StrSlice name = EnvGet(kEnvApName);
  ErrCode rc;
  if (name.len < 2) {
    rc = kErrLoadStr;
    g_app.exit_note = "gestor: the application name \"" + name.str() +
                      "\" is too short: its first two letters name its files (/APNAME:name)";
  } else {
    StrSlice prefix = StrSub(name, 0, 2);
    std::string searched = EnvGet(kEnvDataFolders).str();
    rc = LoadDictionary(EnvGet(kEnvDataFolders), prefix, kDefaultDataFolder);
    if (rc != kOk) {
      // Once more with the backup applications folder; when that finds it,
      // the first miss was no error and must not be reported with a later one.
      IgnoreResult(FolderSetup(2));
      searched += "," + EnvGet(kEnvDataFolders).str();
      rc = LoadDictionary(EnvGet(kEnvDataFolders), prefix, kDefaultDataFolder);
      if (rc == kOk) ClearIncidents();
    }
    if (rc == kErrFileNotFound) {
      g_app.exit_note = "gestor: application " + name.str() + " not found: no " + prefix.str() +
                        "DICC.DAT in " + SearchedFolders(searched) +
                        " (name its folder with /DPATH:folder)";
    }
  }
  if ((startup.start_flags & kStartTolerant) && (rc == kErrLoadStr || rc == kErrFileNotFound)) {
    rc = kOk;
  }
  if (rc == kOk) {
    (void)MakeFolder(kDefaultDataFolder);   // already there on a used device
    rc = FileNumberVars(FileCount(), [](uint16_t file) { return FileName(static_cast<uint8_t>(file)); });
    IgnoreResult(FontsLoad());
  }
  return rc;
}

// The environment variable of the lock timeout of SQL mode, and its bound.
constexpr char kLockTimeoutVariable[] = "GESTOR_LOCK_TIMEOUT";
constexpr uint32_t kMaxLockTimeoutMs = 600000;

// SQL mode: with HOST and DATABASE on the command line the data files live
// in that database. Slot 11 names the connection (host, database, user) for
// the status line and the environment; the password goes to the connection
// only.
ErrCode DatabaseConnect() {
  StackFrame frame;
  SqlTarget target;
  target.host = OptText(kOptHost).str();
  target.database = OptText(kOptDatabase).str();
  if (target.host.empty() || target.database.empty()) return kOk;
  // A connection string in HOST is shown and kept like the rest of the
  // command line: the password has its own option, which is kept nowhere.
  if (target.host.find('=') != std::string::npos && target.host.find("password") != std::string::npos) {
    g_app.exit_note = "gestor: give the database password with /PASSW, not inside /HOST";
    return kErrBadCommandLine;
  }
  target.user = OptText(kOptUser).str();
  // How long a save waits for a record that another terminal's save holds.
  if (const char* wait = std::getenv(kLockTimeoutVariable); wait != nullptr && wait[0] != '\0') {
    char* end = nullptr;
    const unsigned long ms = std::strtoul(wait, &end, 10);
    if (*end != '\0' || ms < 1 || ms > kMaxLockTimeoutMs) {
      g_app.exit_note = std::string("gestor: ") + kLockTimeoutVariable + " must be a number of milliseconds from 1 to " +
                        std::to_string(kMaxLockTimeoutMs) + ", not '" + wait + "'";
      return kErrBadCommandLine;
    }
    target.lock_timeout_ms = static_cast<uint32_t>(ms);
  }
  target.password = CmdLineSecret().str();
  const ErrCode rc = SqlConnect(target);
  target.password.assign(target.password.size(), '\0');
  if (rc != kOk) {
    g_app.exit_note = "gestor: no connection to database " + target.database + " on " + target.host;
    return rc;
  }
  if (EnvGet(kEnvDatabase).len != 0) return kOk;
  return EnvSet(kEnvDatabase, StrOf(target.host + "," + target.database + "," + target.user));
}

// The start menu when neither the command line nor the program gives one:
// the prefix followed by "MENU", when a menu or parameter file of that name
// exists.
StrSlice DefaultStartMenu() {
  StackFrame frame;
  StrSlice start_menu = StrConcat(StrSub(EnvGet(kEnvApName), 0, 2), "MENU");
  StrSlice name = ListItem(start_menu, ',', 1);
  for (uint16_t kind : {kKindMenu, kKindParams}) {
    if (FolderSearch(FolderGet(2), NameOfKind(name, kind)).len != 0) return frame.Return(start_menu);
  }
  return frame.Return(StrSlice());
}

// Evaluates a file of expressions found in the data folders, its lines
// joined with ";". A missing or empty file counts as success.
ErrCode ExpressionFileRun(StrSlice name) {
  StackFrame frame;
  const StrSlice path = FolderSearchData(name);
  if (path.len == 0) return kOk;
  const StrSlice text = FileReadJoined(path, ";");
  if (!text.ok()) return ErrFail(kModStreams, StrErr(text), path);   // never run in part
  return text.len == 0 ? kOk : ExprRun(text);
}

// The process of a screen run: called with the screen's values when the
// screen is confirmed.
struct ScreenProcess {
  ProcessService service = nullptr;
  ErrCode result = kOk;
};

ScreenProcess g_process;

// The values of the current screen's fields as a list of quoted texts.
StrSlice ScreenValues() {
  StackFrame frame;
  const ScreenDef* def = ScreenDefCurrent();
  StrSlice out;
  for (uint16_t n = 1; def != nullptr && n <= def->field_count; ++n) {
    StackFrame each;
    const StrSlice value = StrConcat(StrConcat("'", StrTrimBlanks(FieldText(n, kRegionCurrent))), "'");
    out = each.Return(n == 1 ? value : StrJoin(out, ",", value));
  }
  return frame.Return(out);
}

// Confirming (action 25) runs the process with the screen's values;
// cancelling runs nothing. Either way the window closes.
ErrCode ScreenProcessConfirm(uint16_t action) {
  if (action == kWinActToolbar) {
    StackFrame frame;
    g_process.result = g_process.service(ScreenValues(), StrSlice(), 0);
  } else {
    g_process.result = kErrCancelled;
  }
  return action == kWinActClosing ? kActResultClosing : kActResultClose;
}

}  // namespace

// The shell's start-up step (shell/engine.h): what the shell supplies to
// the layers below.
namespace {

void ShellConnect(bool connect) {
  HookRegister<kHookLog>(connect ? LogWrite : nullptr);
  HelpConnect(connect);
  DataProcessRegister(connect);
  ProgressLineRegister(connect);
  ServiceRegister<kSvcAction>(connect ? MainDispatch : nullptr);
}

}  // namespace

ErrCode ShellStart() {
  ShellConnect(true);
  return kOk;
}

ErrCode ShellStop() {
  ShellConnect(false);
  return kOk;
}

int AppMain(int argc, char** argv) {
  const std::u16string command_line = PlatCommandLine(argc, argv, OptStartsWord);
  // Every character is Latin-1 here: one byte each.
  if (OptHelpAsked(CmdLineNormalise(std::string(command_line.begin(), command_line.end())))) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  g_app = AppState{};
  AppStartup startup;
  startup.command_line = command_line.c_str();
  startup.handler = BuiltInAppHandler;
  FilesInit();
  const int exit_code = AppStart(startup);
  FilesDone();
  if (exit_code != 0 && !g_app.exit_note.empty()) std::fprintf(stderr, "%s\n", g_app.exit_note.c_str());
  return exit_code;
}

ErrCode AppInit(const AppStartup& startup) {
  ErrCode rc = StoreFormatParams();
  if (rc != kOk) return rc;
  if ((rc = CmdLineStore(startup.command_line)) != kOk) return rc;

  const uint8_t flags = startup.start_flags;
  if (startup.handler != nullptr) {
    rc = startup.handler(AppEvent(flags, kAppEventIdentify), 0);
    if (rc != kOk) return rc;
  }
  rc = IdentifyApplication(startup);

  if (rc == kOk) {
    const bool load = (flags & kStartLoadDict) ||
                      ((flags & kStartDictIfOther) && !StrEq(EnvGet(kEnvApName), startup.code));
    if (load) {
      rc = LoadApplicationDictionary(startup);
      if (rc == kOk) rc = DatabaseConnect();
    } else {
      IgnoreResult(FontsLoad());
    }
  }
  if ((rc == kOk || rc == kErrLoadStr) && startup.handler != nullptr) {
    rc = startup.handler(AppEvent(flags, kAppEventLoaded), 0);
  }
  if (rc == kOk) ClearIncidents();
  if (rc > kErrIncidents) ErrBox(rc);
  return rc;
}

ErrCode AppRun(StrSlice start_menu) {
  StackFrame frame;
  StrSlice run = OptValue(kOptRun);
  if (start_menu.len == 0 && run.len == 0) {
    ErrBox(kErrData);
    return kErrData;
  }
  // The dispatcher shows its own failures.
  if (run.len == 0) return MainDispatch(static_cast<uint32_t>(kActMenu) << 16, start_menu);
  SysVarSetBits(kSysScrStat, kScrRunOption, true);
  return ActionRun(run);
}

int AppStart(const AppStartup& startup) {
  ErrCode rc = EngineUp(kEngineStepTable, kStepDisplay, kStepShell);
  if (rc != kOk) return rc;
  rc = AppInit(startup);
  // A failed start-up has been shown and leaves the engine as it is, giving
  // back only the display, unless a signal is ending the run: then what the
  // settings opened is closed in order.
  if (rc != kOk && !RunEndRequested()) {
    IgnoreResult(EngineDown(kEngineStepTable, kStepDisplay, kStepDisplay));   // its stop cannot fail
    return rc;
  }
  if (rc == kOk && !RunEndRequested()) {
    StackFrame frame;
    // A start menu named on the command line wins over the built-in one, so
    // that another application opens its own menu.
    StrSlice start_menu = OptValue(kOptApStart);
    if (start_menu.len == 0) start_menu = startup.start_menu;
    if (start_menu.len == 0) start_menu = DefaultStartMenu();
    rc = AppRun(start_menu);
    if (rc == kOk && WinTop() != kNoWin) rc = RunLoop();
  }
  return AppStop(startup.handler, rc);
}

int AppStop(AppHandler handler, ErrCode result) {
  // The run's result stands whatever the handler answers at shutdown.
  if (handler != nullptr) IgnoreResult(handler(kAppEventShutdown, result));
  // Serial ports still open are closed, open files closed and their indexes
  // written back, then the variable store and the runtime freed.
  // A file that could not be put on disk at the end is the run's failure.
  result = CodeOr(result, EngineDown(kEngineStepTable, kStepDisplay, kStepShell));
  // A run ended by a signal says which one, as a shell expects.
  const int signal = RunEndSignal();
  return signal != 0 ? kExitSignalBase + signal : ExitCodeOf(result);
}

ErrCode BuiltInAppHandler(uint16_t event, int32_t) {
  if ((event & 0x0F) != 2) return kOk;
  for (StrSlice name : {StrSlice("%APNAME%CLCUSR.DAT"), StrSlice("%APNAME%CLCFIX.DAT")}) {
    const ErrCode rc = ExpressionFileRun(name);
    if (IsError(rc)) return rc;
  }
  return kOk;
}

ErrCode MainDispatch(uint32_t action_code, StrSlice args) {
  ErrCode rc;
  switch (ActionNumberOf(action_code)) {
    case kActMenu: rc = MenuOpen(args); break;
    case kActAcceptRun: rc = ScreenRun(args, kFlagsMainScreen, kKindFromScreen); break;
    case kActMantMain: rc = MantMain(args, kFlagsMainMant); break;
    case kActMantMovs: rc = MantMovs(args); break;
    case kActReport: rc = ReportAction(args); break;
    case kActReorg: rc = UtilitiesAction(); break;
    case kActHelp: rc = HelpAction(args); break;
    case kActFileTrans: rc = FileTransAction(args); break;
    case kActPrcExec:
    case kActCopy:
    case kActFontSet: rc = kOk; break;
    default: rc = NotAvailable(); break;
  }
  ShowResult(rc);
  return rc;
}

ErrCode WindowDispatch(StrSlice text, uint16_t default_action) {
  StackFrame frame;
  ParsedAction action = ActionParse(text);
  if (ActionNumberOf(action.code) == 0 && default_action != 0) {
    StrSlice verb = ListItem(kActionList, ',', default_action);
    const auto room = static_cast<uint16_t>(verb.len + 1 + text.len);
    action = ActionParse(StrFormat(room, "%s %s", StrCString(verb), StrCString(text)));
  }
  switch (ActionNumberOf(action.code)) {
    case kActAccept:
    case kActAcceptRun:
      IgnoreResult(FieldLeave());
      return ScreenRun(action.args, kFlagsWinScreen, kKindFromScreen);
    case kActMantMain: return MantMain(action.args, kFlagsWinMant);
    case kActExpEval: {
      ErrCode rc = ExprRun(ListItem(action.args, ',', 1));
      return !IsError(rc) ? kOk : rc;
    }
    default: return kErrSyntax;
  }
}

ErrCode ScreenRun(StrSlice args, uint8_t default_flags, uint8_t process_kind) {
  StackFrame frame;
  const int16_t selector = ListItemInt(args, ',', 7);
  if (ListCount(args, ',') <= 3 || selector == kProcessWindowSelector) {
    return ProcessWindow(args, process_kind);
  }
  WinHandle win;
  ErrCode rc = ScreenWindowCreate(args, default_flags, &win);
  if (rc != kOk) return rc;
  // A screen that names no process is a data-entry screen of its own,
  // driven by the default window actions: shown, focused and run until its
  // window goes; then its instance is closed, which also puts the window
  // metrics back, so the next window opened is not shaped by this one.
  const uint8_t kind = process_kind == kKindFromScreen ? ProcessKindOf(ScreenDefParams()) : process_kind;
  if (kind == kProcNone) {
    const uint16_t n = ScreenCounts(kCountCurrentInst);
    IgnoreResult(RunLoop(win));
    if (!WindowExists(win)) IgnoreResult(ScreenClose(n));
    return kOk;
  }
  const ProcessService service = HookProcess(kind);
  if (service == nullptr) {
    rc = IncidentAdd(kErrData, "ACCEPT_PRC%", 0);
  } else if (kind == kProcParmFile) {
    rc = ExpressionFileRun(StrCopy(ParamCurrent(kParParmFile, kParamAll)));
    if (!IsError(rc)) rc = kOk;
  }
  if (rc != kOk) {
    const uint16_t n = ScreenCounts(kCountCurrentInst);
    WinClose(win);
    IgnoreResult(ScreenClose(n));
    return rc;
  }
  const ScreenProcess outer = g_process;
  g_process = ScreenProcess{service, kErrCancelled};
  rc = ScreenActionSet(DefaultWindowHandler, nullptr, 0, ScreenProcessConfirm);
  if (rc == kOk) {
    WinShow(kNoValue);
    IgnoreResult(RunLoop(win));
    rc = g_process.result;
  }
  g_process = outer;
  return rc;
}

}  // namespace gestor
