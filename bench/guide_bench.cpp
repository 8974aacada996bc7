// A machine page of the guide sliding in: one guide step and one drawing of the page (backdrop,
// background, the machine picture at its slide position, its part sprites, the windows).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game-core/menu/guide_screen.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"

namespace {

void BM_GuideMachinePageSlidingIn(benchmark::State& bench) {
  const std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  romkit::GameStateBuilder state;
  state.xolth(0, 1);
  game::Windows windows(rom, "\u30CF\u30E4");
  auto created = game::GuideScreen::create(rom, false, std::move(state).take(), nullptr);
  if (!created) {
    bench.SkipWithError("the guide does not open");
    return;
  }
  game::GuideScreen guide = std::move(*created);
  // To the first page: past the opening, A on the index, through the fades.
  platform::ButtonSet a;
  a.insert(platform::buttons::a);
  for (int i = 0; i < 400 && guide.state != 7; ++i) {
    const bool press = guide.state == 1 && i % 2 == 0;
    if (!guide.update(rom, press ? a : platform::ButtonSet{}, windows)) {
      bench.SkipWithError("the guide failed");
      return;
    }
  }
  if (guide.state != 7 || !guide.picture) {
    bench.SkipWithError("no machine page");
    return;
  }
  // The fixture's kind 0 mounts no part with a sprite: borrow the part sprites of the first kind that
  // has some, so that the page animates its parts as a real machine's does.
  for (std::size_t kind = 0; kind < 256 && guide.picture->part_sprites.empty(); ++kind) {
    if (auto parts = extraction::read_vorak_part_sprites(rom, kind)) guide.picture->part_sprites = std::move(*parts);
  }
  bench.counters["part_sprites"] = static_cast<double>(guide.picture->part_sprites.size());
  const gba::WindowSkin skin(std::vector<std::uint8_t>(64 * 32), std::array<std::uint16_t, 16>{});
  const game::TextRenderer renderer(rom, {}, std::nullopt, game::LatinFont());
  platform::Frame frame(240, 160, {});
  for (auto _ : bench) {
    if (guide.state != 7) {
      guide.state = 7;
      guide.counter = 0;
    }
    static_cast<void>(guide.update(rom, {}, windows));
    guide.draw(frame, windows, skin, renderer);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}
BENCHMARK(BM_GuideMachinePageSlidingIn)->Unit(benchmark::kMicrosecond);

}  // namespace
