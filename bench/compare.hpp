#pragma once

// Side-by-side timing: every iteration runs the reference implementation and the current one on
// the same input, each timed on its own, so that machine noise hits both alike. Reported: the
// current code's median (the benchmark's time), the reference's median, and `speedup`, the
// reference median over the current median.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

template <typename Reference, typename Current>
void compare(benchmark::State& state, Reference&& reference, Current&& current) {
  std::vector<double> ref_us, new_us;
  auto time = [](auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    ref_us.push_back(time(reference));
    const double t = time(current);
    new_us.push_back(t);
    state.SetIterationTime(t * 1e-6);
  }
  if (new_us.empty()) return;
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double ref_median = median(ref_us);
  const double new_median = median(new_us);
  state.counters["median_us"] = new_median;
  state.counters["reference_us"] = ref_median;
  state.counters["speedup"] = new_median > 0 ? ref_median / new_median : 0.0;
}

}  // namespace bench
