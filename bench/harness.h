// A small side-by-side benchmark harness: each workload runs for gestor and
// for a peer on the same data in the same process, several times; the
// median times and their ratio are printed as one table row.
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
};

// Runs setup (untimed) then body, `reps` times; gives the median of the
// bodies.
inline Timing Measure(int reps, const std::function<void()>& setup,
                      const std::function<void()>& body) {
  std::vector<double> ms;
  for (int i = 0; i < reps; i++) {
    if (setup) setup();
    auto t0 = std::chrono::steady_clock::now();
    body();
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return Timing{ms[ms.size() / 2]};
}

inline void PrintHeader(const char* peer) {
  std::printf("\n%-48s %12s %12s %8s\n", "workload", "gestor ms", (std::string(peer) + " ms").c_str(),
              "ratio");
}

inline void PrintRow(const std::string& name, Timing gestor, Timing peer) {
  const double ratio = peer.median_ms > 0 ? gestor.median_ms / peer.median_ms : 0;
  std::printf("%-48s %12.2f %12.2f %8.2f\n", name.c_str(), gestor.median_ms, peer.median_ms, ratio);
  std::fflush(stdout);
}

// Keeps a computed value alive so the optimiser cannot drop the work.
template <typename T>
inline void Keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace gestor::bench
