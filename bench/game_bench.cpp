// One whole game step, the frame's drawing and its sound mixing, in the logo phase while song 1
// plays (a square voice at full level). Each iteration is timed on its own so that the median and
// the 99th percentile can be reported; a game about to leave the logo is replaced untimed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "game-core/game/game.hpp"
#include "romkit/fixture.hpp"
#include "romkit/sound.hpp"

namespace {

constexpr std::uint32_t kLastLogoStep = game::kLogoSteps - 2;

std::optional<game::Game> logo_game(const std::shared_ptr<const std::vector<std::uint8_t>>& rom) {
  auto game = game::Game::new_with_logo(rom);
  if (!game) return std::nullopt;
  // Cue 0 is song 1 when no hook chooses another.
  if (!game->play_cue_song(0)) return std::nullopt;
  return std::move(*game);
}

void BM_GameStepDrawAndMixInTheLogo(benchmark::State& state) {
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom());
  auto game = logo_game(rom);
  if (!game) {
    state.SkipWithError("the game did not start");
    return;
  }
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  std::vector<double> micros;
  micros.reserve(1 << 16);
  std::uint32_t steps = 0;
  for (auto _ : state) {
    if (steps == kLastLogoStep) {
      state.PauseTiming();
      game = logo_game(rom);
      state.ResumeTiming();
      steps = 0;
      if (!game) {
        state.SkipWithError("the game did not start again");
        return;
      }
    }
    const auto start = std::chrono::steady_clock::now();
    const auto stepped = game->step({});
    game->draw(frame);
    benchmark::DoNotOptimize(game->sound_output().data());
    benchmark::DoNotOptimize(frame.pixels.data());
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    micros.push_back(elapsed * 1e6);
    ++steps;
    if (!stepped || game->sound_driver().is_song_stopped(romkit::kSongSquare)) {
      state.SkipWithError("the step failed or song 1 stopped");
      return;
    }
  }
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_GameStepDrawAndMixInTheLogo)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A step and drawing of the title menu while its message is a translation of `state.range(0)` bytes
// (lines of "NEW GAME"): the short one is the menu as translators write it, 65,536 bytes the longest
// a catalogue entry may be. The step's cost must not grow with the text: compare the two.
void BM_TitleMenuStepWithATranslatedMessage(benchmark::State& state) {
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom());
  auto game = game::Game::new_with_logo(rom);
  if (!game) {
    state.SkipWithError("the game did not start");
    return;
  }
  game::Catalogue catalogue;
  std::string text;
  while (text.size() + 9 <= static_cast<std::size_t>(state.range(0))) text += "NEW GAME\n";
  catalogue.messages["title/0/0x8"] = text;
  if (!game->install_translation(std::move(catalogue))) {
    state.SkipWithError("the translation was refused");
    return;
  }
  platform::ButtonSet start;
  start.insert(platform::buttons::start);
  // Through the logo and the intro, Start for the menu, and enough steps for the whole message to be
  // laid out into the menu's list.
  bool stepped = true;
  for (std::uint32_t i = 0; i < game::kLogoSteps + 290; ++i) stepped = stepped && game->step({}).has_value();
  stepped = stepped && game->step(start).has_value();
  for (int i = 0; i < 200; ++i) stepped = stepped && game->step({}).has_value();
  if (!stepped) {
    state.SkipWithError("a step failed");
    return;
  }
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  for (auto _ : state) {
    const auto result = game->step({});
    game->draw(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
    if (!result) {
      state.SkipWithError("a step failed");
      return;
    }
  }
}
BENCHMARK(BM_TitleMenuStepWithATranslatedMessage)->Arg(18)->Arg(65'536)->Unit(benchmark::kMicrosecond);

}  // namespace
