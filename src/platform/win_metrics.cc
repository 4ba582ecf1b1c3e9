// Window metrics.
#include "platform/win_metrics.h"

namespace gestor {

namespace {

// base holds the screen size; over holds the override calls' values, zeros meaning none set.
struct MetricsState {
  WinMetrics base;
  WinMetrics over{0, 0, 0, 0, 0, 0};
};
MetricsState g_metrics;

}  // namespace

void WinMetricsReset() { g_metrics = MetricsState(); }

void WinBaseMetricsSet(int16_t cols, int16_t rows) {
  // The other base fields go back to WinMetrics' defaults.
  g_metrics.base = WinMetrics();
  g_metrics.base.cols = cols;
  g_metrics.base.rows = rows;
}

void WinOverrideMetricsSet(int16_t left, int16_t top, int16_t extra, int16_t spacing) {
  g_metrics.over.left = left;
  g_metrics.over.top = top;
  g_metrics.over.extra = extra;
  g_metrics.over.spacing = spacing;
}

void WinOverrideSizeSet(int16_t cols, int16_t rows) {
  g_metrics.over.cols = cols;
  g_metrics.over.rows = rows;
}

// Clears every override; the base size stays.
void WinMetricsDefaults() { g_metrics.over = WinMetrics{0, 0, 0, 0, 0, 0}; }

WinMetrics WinMetricsCurrent() {
  // left, top, extra and spacing always come from over; a positive override width wins: over 100 x
  // 0 gives 100 columns and the base rows, over 0 x 40 gives the base size.
  WinMetrics m = g_metrics.over;
  if (m.cols <= 0) {
    m.cols = g_metrics.base.cols;
    m.rows = g_metrics.base.rows;
  }
  if (m.rows <= 0) m.rows = g_metrics.base.rows;
  return m;
}

}  // namespace gestor
