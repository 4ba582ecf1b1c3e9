// The window services of screen definitions and their built-in answers.
#include "screens/screen_win.h"

#include "runtime/errors.h"

namespace gestor {

namespace {

ScreenWinServices g_win;

ErrCode Unavailable(StrSlice service) {
  ErrNote(1, kModScreens, kErrFeatureRemoved, 0);
  return IncidentAdd(kErrFeatureRemoved, service, 1);
}

}  // namespace

void ScreenWinSet(const ScreenWinServices* services) {
  g_win = services != nullptr ? *services : ScreenWinServices{};
}

WinHandle ScreenWinTop() { return g_win.top != nullptr ? g_win.top() : 0; }

ErrCode ScreenWinLabel(int16_t row, int16_t column, StrSlice text) {
  return g_win.label != nullptr ? g_win.label(row, column, text) : Unavailable("ScreenLabel");
}

ErrCode ScreenWinCaption(StrSlice text) {
  return g_win.caption != nullptr ? g_win.caption(text) : Unavailable("ScreenCaption");
}

void ScreenWinMetrics(int16_t columns, int16_t rows, int16_t left, int16_t top, int16_t extra,
                      int16_t spacing) {
  if (g_win.metrics != nullptr) g_win.metrics(columns, rows, left, top, extra, spacing);
}

uint16_t ScreenWinColumns() { return g_win.columns != nullptr ? g_win.columns() : 0; }

uint16_t ScreenWinLeftMargin() { return g_win.left_margin != nullptr ? g_win.left_margin() : 0; }

void ScreenWinCellMetrics(uint16_t out[2]) {
  out[0] = out[1] = 0;
  if (g_win.cell_metrics != nullptr) g_win.cell_metrics(out);
}

void ScreenWinMetricsReset() {
  if (g_win.metrics_reset != nullptr) g_win.metrics_reset();
}

}  // namespace gestor
