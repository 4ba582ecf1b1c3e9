// The program's main routine: start-up, the first action, the run loop and
// shutdown; and the action dispatcher through which menus, buttons and the
// RUN option start everything else.
//
// Action text: a verb and its arguments. With a blank in the text the verb is
// the first blank-separated word, otherwise the first comma element. The
// action code is (action number << 16) | status: the verb's position in
// kActionList (0 when absent, status 163 then).
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

inline constexpr StrSlice kActionList =
    "Menu,Accept,AcceptRun,MantAux,MantMain,MantAuto,MantMovs,LnManMain,LnNavMain,"
    "PrcExec,Report,Reorg,Copy,FileTrans,Help,Perform,FontSet,WizzSelect,ExpEval";

enum ActionNumber : uint16_t {
  kActMenu = 1,
  kActAccept = 2,
  kActAcceptRun = 3,
  kActMantAux = 4,
  kActMantMain = 5,
  kActMantAuto = 6,
  kActMantMovs = 7,
  kActLnManMain = 8,
  kActLnNavMain = 9,
  kActPrcExec = 10,
  kActReport = 11,
  kActReorg = 12,
  kActCopy = 13,
  kActFileTrans = 14,
  kActHelp = 15,
  kActPerform = 16,
  kActFontSet = 17,
  kActWizzSelect = 18,
  kActExpEval = 19,
};

// Start flags.
inline constexpr uint8_t kStartLoadDict = 2;       // load the data dictionary
inline constexpr uint8_t kStartTolerant = 4;       // missing name/dictionary is no error
inline constexpr uint8_t kStartDictIfOther = 8;    // load only for another application

// Told about the stages of a run: (flags * 16) + 1 before the application is
// identified, (flags * 16) + 2 after it is loaded, 3 at shutdown with the
// run's result as `value`.
using AppHandler = ErrCode (*)(uint16_t event, int32_t value);
// Receives (action code, arguments) from ActionRun.
using ActionHandler = ErrCode (*)(uint32_t action_code, StrSlice args);

struct AppStartup {
  void* instance = nullptr;
  const char16_t* command_line = nullptr;
  StrSlice code = "KM0001";
  StrSlice description = "Gestion Korma";
  StrSlice start_spec = "KORMA-I,1";
  uint8_t start_flags = kStartLoadDict;
  AppHandler handler = nullptr;
};

// The main routine: configures the runtime, starts the run, gives the exit
// code.
int AppMain(int argc, char** argv);

// Runs the whole program; gives the exit code (a failed initialisation gives
// its own code).
int AppStart(const AppStartup& startup);
ErrCode AppInit(const AppStartup& startup);
ErrCode AppRun(StrSlice start_spec);
// Shuts the run down; the exit code is `result` when above 127, else 0.
int AppStop(AppHandler handler, ErrCode result);

// Evaluates the two settings files after the application is loaded.
ErrCode BuiltInAppHandler(uint16_t event, int32_t value);

struct ParsedAction {
  uint32_t code;    // (number << 16) | status
  StrSlice args;    // on StrStack, moved down to the caller's mark
};
inline uint16_t ActionNumberOf(uint32_t code) { return static_cast<uint16_t>(code >> 16); }
inline ErrCode ActionStatusOf(uint32_t code) { return static_cast<ErrCode>(code & 0xFFFF); }

ParsedAction ActionParse(StrSlice text);
// Parses `text` and hands it to the registered action handler; a non-zero
// result of the main dispatcher has been shown in the error box.
ErrCode ActionRun(StrSlice text);
void ActionHandlerSet(ActionHandler handler);
ErrCode MainDispatch(uint32_t action_code, StrSlice args);
// Buttons and fields inside windows: `default_action` is used for texts
// without a known verb (read as "<name> <text>").
ErrCode WindowDispatch(StrSlice text, uint16_t default_action);

// Runs the screen or process named by `args`. `process_kind` 255 takes the
// kind from the screen's parameters.
ErrCode ScreenRun(StrSlice args, uint8_t default_flags, uint8_t process_kind);

// Exit-code rule of a run.
inline int ExitCodeOf(ErrCode result) { return result > 127 ? result : 0; }

}  // namespace gestor
