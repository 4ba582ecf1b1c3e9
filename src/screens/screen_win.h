// What screen definitions need from the window manager: the services
// kSvcWinTop .. kSvcWinMetricsReset (runtime/services.h) the window manager
// registers at start-up. Until it does, the answers are: no top window, no
// known screen width, no font metrics, and labels and captions that cannot
// be shown (148 with the service's name as incident text).
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/err_codes.h"
#include "runtime/str_slice.h"

namespace gestor {

// The top window, 0 when there is none.
WinHandle ScreenWinTop();
// A static text control in the top window at a 1-based (row, column) cell;
// 0 or an error code.
ErrCode ScreenWinLabel(int16_t row, int16_t column, StrSlice text);
// The status-line text of the top window (its first field) and its caption,
// from a screen's "<?>" line.
ErrCode ScreenWinCaption(StrSlice text);
// Window metrics for the next window: columns and rows (0 keeps), then left
// margin, top margin, extra rows and line spacing in percent.
void ScreenWinMetrics(int16_t columns, int16_t rows, int16_t left, int16_t top, int16_t extra,
                      int16_t spacing);
// Columns of the screen and the current left margin, for limiting the shown
// width of fields; 0 columns: no limit known.
uint16_t ScreenWinColumns();
uint16_t ScreenWinLeftMargin();
// The two cell values of the current font.
void ScreenWinCellMetrics(uint16_t out[2]);
// Back to the default metrics (override cleared, margins 0).
void ScreenWinMetricsReset();

}  // namespace gestor
