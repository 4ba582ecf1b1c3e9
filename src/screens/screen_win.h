// What screen definitions need from the window manager, as a table of
// services the window manager installs at start-up (ScreenWinSet). Until it
// does, the built-in answers are: no top window, no known screen width, no
// font metrics, and labels and captions that cannot be shown (148 with the
// service's name as incident text).
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

struct ScreenWinServices {
  // The top window, 0 when there is none.
  WinHandle (*top)() = nullptr;
  // A static text control in the top window at a 1-based (row, column)
  // cell; 0 or an error code.
  ErrCode (*label)(int16_t row, int16_t column, StrSlice text) = nullptr;
  // The status-line text of the top window (its first field) and its
  // caption, from a screen's "<?>" line.
  ErrCode (*caption)(StrSlice text) = nullptr;
  // Window metrics for the next window: columns and rows (0 keeps), then
  // left margin, top margin, extra rows and line spacing in percent.
  void (*metrics)(int16_t columns, int16_t rows, int16_t left, int16_t top, int16_t extra,
                  int16_t spacing) = nullptr;
  // Columns of the screen and the current left margin, for limiting the
  // shown width of fields; 0 columns: no limit known.
  uint16_t (*columns)() = nullptr;
  uint16_t (*left_margin)() = nullptr;
  // The two cell values of the current font.
  void (*cell_metrics)(uint16_t out[2]) = nullptr;
  // Back to the default metrics (override cleared, margins 0).
  void (*metrics_reset)() = nullptr;
};

// Installs the services (null entries keep the built-in answers); null
// puts every built-in answer back.
void ScreenWinSet(const ScreenWinServices* services);

// The calls screen code makes.
WinHandle ScreenWinTop();
ErrCode ScreenWinLabel(int16_t row, int16_t column, StrSlice text);
ErrCode ScreenWinCaption(StrSlice text);
void ScreenWinMetrics(int16_t columns, int16_t rows, int16_t left, int16_t top, int16_t extra,
                      int16_t spacing);
uint16_t ScreenWinColumns();
uint16_t ScreenWinLeftMargin();
void ScreenWinCellMetrics(uint16_t out[2]);
void ScreenWinMetricsReset();

}  // namespace gestor
