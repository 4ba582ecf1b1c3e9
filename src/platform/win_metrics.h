// Window metrics: the base screen size in cells and the override record
// that the next window is created with (margins, extra rows, line spacing).
// Screens set them before creating a window; procedures put the defaults
// back when a local run ends.
#pragma once

#include <cstdint>

namespace gestor {

// Six values; an override record is active for columns and rows while its
// columns value is above 0. Margins, extra rows and line spacing are those of
// the override record (callers set them before creating a window and set
// them back to 0 afterwards).
struct WinMetrics {
  int16_t cols = 80;
  int16_t rows = 25;
  int16_t left = 0;      // cells left of column 1
  int16_t top = 0;       // cells above row 1
  int16_t extra = 0;     // cells below the last row
  int16_t spacing = 0;   // extra row height in percent
};

void WinBaseMetricsSet(int16_t cols, int16_t rows);
void WinOverrideMetricsSet(int16_t left, int16_t top, int16_t extra, int16_t spacing);
// Columns and rows of the override (0 clears them).
void WinOverrideSizeSet(int16_t cols, int16_t rows);
// Back to the defaults: override columns and rows cleared, margins 0.
void WinMetricsDefaults();
// The metrics in force.
WinMetrics WinMetricsCurrent();
// Base and override back to their initial values (tests, shutdown).
void WinMetricsReset();

}  // namespace gestor
