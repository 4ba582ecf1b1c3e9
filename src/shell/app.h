// The program's main routine: start-up, the first action, the run loop and
// shutdown; and the dispatchers through which menus, buttons and the RUN
// option start everything else (action texts: screens/actions.h).
#pragma once

#include <cstdint>

#include "runtime/err_codes.h"
#include "runtime/str_slice.h"
#include "screens/actions.h"

namespace gestor {

// Start flags.
inline constexpr uint8_t kStartLoadDict = 2;       // load the data dictionary
inline constexpr uint8_t kStartTolerant = 4;       // missing name/dictionary is no error
inline constexpr uint8_t kStartDictIfOther = 8;    // load only for another application

// Told about the stages of a run: AppEvent(flags, kAppEventIdentify) before
// the application is identified, AppEvent(flags, kAppEventLoaded) after it
// is loaded, kAppEventShutdown at shutdown with the run's result as `value`.
using AppHandler = ErrCode (*)(uint16_t event, int32_t value);
inline constexpr uint16_t kAppEventIdentify = 1;
inline constexpr uint16_t kAppEventLoaded = 2;
inline constexpr uint16_t kAppEventShutdown = 3;
// The event code: the start flags in the high bits, the stage in the low four.
constexpr uint16_t AppEvent(uint8_t start_flags, uint16_t stage) {
  return static_cast<uint16_t>(start_flags * 16 + stage);
}

struct AppStartup {
  const char16_t* command_line = nullptr;
  StrSlice code = "KM0001";
  StrSlice description = "Gestion Korma";
  StrSlice start_menu = "KORMA-I,1";
  uint8_t start_flags = kStartLoadDict;
  AppHandler handler = nullptr;
};

// The main routine: reads the command line (--help), takes the device root
// and the signals, runs the program, gives the exit code.
int AppMain(int argc, char** argv);

// Runs the whole program: every start-up step (shell/engine.h), AppInit, the
// first action and the run loop, AppStop. Gives the exit code (a failed
// initialisation gives its own code).
int AppStart(const AppStartup& startup);
// The application's own start-up once the engine is up: the environment,
// the command line, the application, its dictionary and settings.
ErrCode AppInit(const AppStartup& startup);
// Its first part, which loads nothing: the format parameters, the command
// line, the identify event and the application's name and folders.
ErrCode AppPrepare(const AppStartup& startup);
ErrCode AppRun(StrSlice start_menu);
// The checker's run (--check): the engine without its display, the
// application identified, its files checked and the findings printed on
// stdout (as JSON with `json`). 0 when there is no error, else 1.
int AppCheck(const AppStartup& startup, bool json);
// Shuts the run down; the exit code is `result` when above 127, else 0.
int AppStop(AppHandler handler, ErrCode result);

// Evaluates the two settings files after the application is loaded.
ErrCode BuiltInAppHandler(uint16_t event, int32_t value);

ErrCode MainDispatch(uint32_t action_code, StrSlice args);
// Buttons and fields inside windows: `default_action` is used for texts
// without a known verb (read as "<name> <text>").
ErrCode WindowDispatch(StrSlice text, uint16_t default_action);

// Runs the screen or process named by `args`. `process_kind` 255 takes the
// kind from the screen's parameters.
ErrCode ScreenRun(StrSlice args, uint8_t default_flags, uint8_t process_kind);

// Exit-code rule of a run.
inline int ExitCodeOf(ErrCode result) { return IsError(result) ? int{result} : 0; }
// Exit code of a run ended by signal s: kExitSignalBase + s (143 SIGTERM,
// 129 SIGHUP, 130 SIGINT).
inline constexpr int kExitSignalBase = 128;

}  // namespace gestor
