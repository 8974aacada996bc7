// The whole-frame operations, each beside its reference implementation.

#include <benchmark/benchmark.h>

#include "compare.hpp"
#include "frame-reference/reference.hpp"
#include "platform/video.hpp"

namespace {

// The byte casts wrap, so the colours vary across the screen: pixel 241 gets red 1687 mod 256 =
// 151, green 241 / 240 = 1 and blue 241 % 251 = 241.
platform::Frame picture() {
  platform::Frame f(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    f.pixels[i] = platform::Rgb{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i / 240),
                                static_cast<std::uint8_t>(i % 251)};
  }
  return f;
}

void BM_FrameFill(benchmark::State& state) {
  // `b` starts as a copy of `a`, so both sides begin from the same pixels.
  platform::Frame a = picture(), b = a;
  const platform::Rgb colour{12, 34, 56};
  bench::compare(
      state,
      [&] {
        frame_reference::fill(a, colour);
        benchmark::DoNotOptimize(a.pixels.data());
      },
      [&] {
        b.fill(colour);
        benchmark::DoNotOptimize(b.pixels.data());
      });
}
// With manual time, the benchmark's own time is the current side's, which `compare` sets per
// iteration; the reference side shows only in its counter.
BENCHMARK(BM_FrameFill)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Each side keeps working on its own picture: the cost does not depend on the colours.
void BM_FrameDarken(benchmark::State& state) {
  platform::Frame a = picture(), b = a;
  // The level comes from the benchmark's argument, 5 as registered below.
  const auto level = static_cast<std::uint8_t>(state.range(0));
  bench::compare(
      state,
      [&] {
        frame_reference::darken(a, level);
        benchmark::DoNotOptimize(a.pixels.data());
      },
      [&] {
        b.darken(level);
        benchmark::DoNotOptimize(b.pixels.data());
      });
}
BENCHMARK(BM_FrameDarken)->Arg(5)->ArgName("level")->UseManualTime()->Unit(benchmark::kMicrosecond);

// The level is fixed at 5 here rather than taken from an argument.
void BM_FrameBrighten(benchmark::State& state) {
  platform::Frame a = picture(), b = a;
  bench::compare(
      state,
      [&] {
        frame_reference::brighten(a, 5);
        benchmark::DoNotOptimize(a.pixels.data());
      },
      [&] {
        b.brighten(5);
        benchmark::DoNotOptimize(b.pixels.data());
      });
}
BENCHMARK(BM_FrameBrighten)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FrameToRgb24(benchmark::State& state) {
  const platform::Frame f = picture();
  bench::compare(
      state,
      [&] {
        // Passing the result's data to DoNotOptimize keeps the conversion from being dropped as
        // unused.
        auto bytes = frame_reference::to_rgb24(f);
        benchmark::DoNotOptimize(bytes.data());
      },
      [&] {
        auto bytes = f.to_rgb24();
        benchmark::DoNotOptimize(bytes.data());
      });
}
BENCHMARK(BM_FrameToRgb24)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
