// The window services of screen definitions and their answers while the
// window manager has registered none.
#include "screens/screen_win.h"

#include <type_traits>

#include "runtime/errors.h"
#include "runtime/services.h"

namespace gestor {

// Window handles from the services are returned as WinHandle without conversion, so both types
// must be the same.
static_assert(std::is_same_v<WinHandle, ServiceWindow>);

namespace {

// Notes the error and records an incident naming the service; the result is whatever IncidentAdd
// returns.
ErrCode Unavailable(StrSlice service) {
  ErrNote(1, kModScreens, kErrFeatureRemoved, 0);
  return IncidentAdd(kErrFeatureRemoved, service, 1);
}

}  // namespace

// Each wrapper looks its service up on every call, so a service registered or removed later takes
// effect at once.
WinHandle ScreenWinTop() {
  const auto fn = ServiceFind<kSvcWinTop>();
  return fn != nullptr ? fn() : 0;
}

ErrCode ScreenWinLabel(int16_t row, int16_t column, StrSlice text) {
  const auto fn = ServiceFind<kSvcWinLabel>();
  return fn != nullptr ? fn(row, column, text) : Unavailable("ScreenLabel");
}

ErrCode ScreenWinCaption(StrSlice text) {
  const auto fn = ServiceFind<kSvcWinCaption>();
  return fn != nullptr ? fn(text) : Unavailable("ScreenCaption");
}

void ScreenWinMetrics(int16_t columns, int16_t rows, int16_t left, int16_t top, int16_t extra,
                      int16_t spacing) {
  // Without the service the metrics are dropped silently.
  if (const auto fn = ServiceFind<kSvcWinMetrics>()) fn(columns, rows, left, top, extra, spacing);
}

uint16_t ScreenWinColumns() {
  const auto fn = ServiceFind<kSvcWinColumns>();
  return fn != nullptr ? fn() : 0;
}

uint16_t ScreenWinLeftMargin() {
  const auto fn = ServiceFind<kSvcWinLeftMargin>();
  return fn != nullptr ? fn() : 0;
}

void ScreenWinCellMetrics(uint16_t out[2]) {
  // Zeroed first, so a missing service leaves both values 0.
  out[0] = out[1] = 0;
  if (const auto fn = ServiceFind<kSvcWinCell>()) fn(out);
}

void ScreenWinMetricsReset() {
  if (const auto fn = ServiceFind<kSvcWinMetricsReset>()) fn();
}

}  // namespace gestor
