// Timing of the Windows benchmarks: the performance counter in seconds and the fastest of a
// few runs. Windows only.
#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>

namespace ov::bench {

inline double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

// The fastest of `repeats` runs, in seconds; -1 as soon as a run answers false.
inline double FastestChecked(int repeats, const std::function<bool()>& run) {
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const double start = Seconds();
    if (!run()) return -1;
    best = std::min(best, Seconds() - start);
  }
  return best;
}

// The same for runs that cannot fail.
inline double Fastest(int repeats, const std::function<void()>& run) {
  return FastestChecked(repeats, [&] {
    run();
    return true;
  });
}

}  // namespace ov::bench
