// A small side-by-side benchmark harness: each workload runs for gestor and
// for a peer on the same data in the same process, several times; the
// median times, their ratio and the runs behind each are printed as one
// table row.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace gestor::bench {

struct Timing {
  double median_ms = 0;
  int runs = 0;
};

// A body that takes longer than this is not repeated: its first time is
// the figure (repeating minutes of work on a shared machine adds nothing).
inline constexpr double kLongBodyMs = 30000;

// Runs setup (untimed) then body, `reps` times (once for a long body);
// gives the median of the bodies.
inline Timing Measure(int reps, const std::function<void()>& setup,
                      const std::function<void()>& body) {
  std::vector<double> ms;
  for (int i = 0; i < reps; i++) {
    if (setup) setup();
    auto t0 = std::chrono::steady_clock::now();
    body();
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    if (ms.back() > kLongBodyMs) break;
  }
  std::sort(ms.begin(), ms.end());
  return Timing{ms[ms.size() / 2], static_cast<int>(ms.size())};
}

inline void PrintHeader(const char* peer) {
  std::printf("\n%-48s %12s %12s %8s %6s\n", "workload", "gestor ms", (std::string(peer) + " ms").c_str(),
              "ratio", "runs");
}

inline void PrintRow(const std::string& name, Timing gestor, Timing peer) {
  const double ratio = peer.median_ms > 0 ? gestor.median_ms / peer.median_ms : 0;
  std::printf("%-48s %12.2f %12.2f %8.2f %3d/%-2d\n", name.c_str(), gestor.median_ms, peer.median_ms, ratio,
              gestor.runs, peer.runs);
  std::fflush(stdout);
}

// Keeps a computed value alive so the optimiser cannot drop the work.
template <typename T>
inline void Keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace gestor::bench
