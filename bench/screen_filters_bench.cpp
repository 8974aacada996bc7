#include <benchmark/benchmark.h>

#include "screen-filters/screen_filter.hpp"
#include "screen-filters/upscale.hpp"

namespace {

platform::Frame busy_frame() {
  platform::Frame f(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  for (std::size_t y = 0; y < f.height; ++y) {
    for (std::size_t x = 0; x < f.width; ++x) {
      f.at(x, y) = platform::Rgb{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                                 static_cast<std::uint8_t>((x / 8 + y / 8) % 2 ? 200 : 30)};
    }
  }
  return f;
}

void BM_BuildColorTable(benchmark::State& state) {
  for (auto _ : state) {
    auto table = screen_filters::build_color_table(screen_filters::ColorMode::Gba);
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_BuildColorTable)->Unit(benchmark::kMillisecond);

// One game frame through the colour profile and the fading trail.
void BM_ApplyProfileAndTrail(benchmark::State& state) {
  screen_filters::ScreenFilter filter(screen_filters::ColorMode::Gba, screen_filters::Trail::Fade,
                                      screen_filters::Upscale::None);
  const platform::Frame source = busy_frame();
  platform::Frame frame = source;
  for (auto _ : state) {
    frame.pixels = source.pixels;
    filter.apply(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_ApplyProfileAndTrail)->Unit(benchmark::kMicrosecond);

void BM_Upscale(benchmark::State& state) {
  const auto mode = static_cast<screen_filters::Upscale>(state.range(0));
  const screen_filters::ScreenFilter filter(screen_filters::ColorMode::Original, screen_filters::Trail::Off, mode);
  const platform::Frame frame = busy_frame();
  for (auto _ : state) {
    auto big = filter.upscale(frame);
    benchmark::DoNotOptimize(big);
  }
}
BENCHMARK(BM_Upscale)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
