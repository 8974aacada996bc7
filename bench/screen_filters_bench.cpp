// The colour profile with the trail, and the upscalers, each beside its reference implementation.

#include <benchmark/benchmark.h>

#include "compare.hpp"
#include "frame-reference/reference.hpp"
#include "screen-filters/screen_filter.hpp"
#include "screen-filters/upscale.hpp"

namespace {

// Flat runs of a few colours with edges and diagonals, like a game picture: the upscalers meet
// equal neighbours, and the profile sees varied colours.
platform::Frame busy_frame() {
  platform::Frame f(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  for (std::size_t y = 0; y < f.height; ++y) {
    for (std::size_t x = 0; x < f.width; ++x) {
      const bool stripe = (x + y) / 6 % 3 == 0;
      f.at(x, y) =
          platform::Rgb{static_cast<std::uint8_t>(stripe ? 200 : x / 16 * 16), static_cast<std::uint8_t>(y / 20 * 30),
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
  using namespace screen_filters;
  const auto trail = static_cast<Trail>(state.range(0));
  frame_reference::Filter reference(ColorMode::Gba, trail);
  ScreenFilter filter(ColorMode::Gba, trail, Upscale::None);
  // Each side keeps working on its own frame: the cost does not depend on the colours.
  platform::Frame a = busy_frame(), b = a;
  bench::compare(
      state, [&] { reference.apply(a); }, [&] { filter.apply(b); });
}
BENCHMARK(BM_ApplyProfileAndTrail)->Arg(1)->Arg(2)->ArgName("trail")->UseManualTime()->Unit(benchmark::kMicrosecond);

// The reference allocates its picture per call, as the old upscaler did; the current code writes
// into a reused frame.
void BM_Upscale(benchmark::State& state) {
  using namespace screen_filters;
  const auto mode = static_cast<Upscale>(state.range(0));
  const std::size_t factor = mode == Upscale::Scale2x ? 2 : 3;
  const Kernel kernel = mode == Upscale::Scale2x ? Kernel::Scale2x : Kernel::Scale3x;
  const ScreenFilter filter(ColorMode::Original, Trail::Off, mode);
  const platform::Frame frame = busy_frame();
  platform::Frame out;
  bench::compare(
      state,
      [&] {
        auto big = frame_reference::upscale_frame(frame, factor, kernel);
        benchmark::DoNotOptimize(big.pixels.data());
      },
      [&] {
        filter.upscale_into(frame, out);
        benchmark::DoNotOptimize(out.pixels.data());
      });
}
BENCHMARK(BM_Upscale)->Arg(1)->Arg(2)->ArgName("mode")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
