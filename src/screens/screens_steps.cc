// The screens layer's start-up steps.
#include "screens/screens_steps.h"

#include "platform/key_bar.h"
#include "screens/accept_dialog.h"
#include "screens/field_edit.h"
#include "screens/fonts.h"
#include "screens/key_hints.h"
#include "screens/screen_def.h"
#include "screens/window_manager.h"

namespace gestor {

namespace {

// Start and stop connect or disconnect the same three parts, with the same flag.
void Connect(bool connect) {
  WinScreensConnect(connect);
  FieldEditConnect(connect);
  AcceptConnect(connect);
}

}  // namespace

ErrCode ScreensStart() {
  ScreensInit();
  ScreenFieldHookRegister();
  return kOk;
}

ErrCode ScreensStop() {
  ScreensDone();
  return kOk;
}

ErrCode WindowsStart() {
  // The manager is reset before the base metrics are set, so the start-up values are the only ones
  // in force.
  WinManagerReset();
  WinBaseMetricsSet(kStartColumns, kStartRows);
  // Fonts are emptied before the start-up font is added, so it is the only font.
  FontsReset();
  FontAdd(kStartFontHeight, kStartFontWidth, kStartFontWeight, kStartFontFace);
  return kOk;
}

ErrCode WindowsStop() {
  // Stopping resets the manager and the fonts without setting metrics again.
  WinManagerReset();
  FontsReset();
  return kOk;
}

ErrCode EditingStart() {
  Connect(true);
  KeyBarSourceAdd(ScreenKeyHints);   // once for the process: a source stays
  return kOk;
}

ErrCode EditingStop() {
  Connect(false);
  return kOk;
}

}  // namespace gestor
