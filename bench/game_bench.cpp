// One whole game step, the frame's drawing and its sound mixing: in the logo phase while song 1
// plays (a square voice at full level), in the first room while the player walks back and forth
// (the room's song playing), while the room's opening scene plays and while an event's scrolling
// text plays. Each iteration is timed on its own so that the median and the 99th
// percentile can be reported; a game about to leave the logo is replaced untimed. The first room
// also counts, untimed, what the field's drawing allocates (nothing once its pictures are made).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "compare.hpp"
#include "frame-reference/reference.hpp"
#include "game-core/game/event_makers.hpp"
#include "game-core/game/event_scripts.hpp"
#include "game-core/game/game.hpp"
#include "game_frames.hpp"
#include "romkit/fixture.hpp"
#include "romkit/sound.hpp"
#include "screen-filters/screen_filter.hpp"

namespace {
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allocations{0};
}  // namespace

// Every allocation of the program is counted while `counting` is set.
void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// gcc 12 at -O3 inlines these where the pointer came from `operator new` and takes the free() for
// a mismatched deallocation, not seeing that this `operator new` is malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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

// Right for four cells, then left for four, over and over.
platform::ButtonSet walking(std::uint64_t step) {
  platform::ButtonSet held;
  held.insert(step / 64 % 2 == 0 ? platform::buttons::right : platform::buttons::left);
  return held;
}

void BM_GameStepDrawAndMixInTheFirstRoom(benchmark::State& state) {
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom());
  auto game = game::Game::new_in_first_room(rom);
  if (!game || !game->start_map_song(4)) {
    state.SkipWithError("the game did not start");
    return;
  }
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  // Warm: every frame of the walk drawn once.
  for (std::uint64_t i = 0; i < 256; ++i) {
    if (!game->step(walking(i))) {
      state.SkipWithError("a warming step failed");
      return;
    }
    game->draw(frame);
  }
  std::vector<double> micros;
  micros.reserve(1 << 16);
  std::uint64_t step = 256;
  std::uint64_t draws = 0;
  std::uint64_t draw_allocations = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto stepped = game->step(walking(step++));
    game->draw(frame);
    benchmark::DoNotOptimize(game->sound_output().data());
    benchmark::DoNotOptimize(frame.pixels.data());
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    // The field's drawing once more, untimed, counting what it allocates.
    allocations.store(0);
    counting.store(true);
    game->field()->draw(frame);
    counting.store(false);
    draw_allocations += allocations.load();
    ++draws;
    micros.push_back(elapsed * 1e6);
    if (!stepped) {
      state.SkipWithError("the step failed");
      return;
    }
  }
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  state.counters["field_draw_allocations"] = static_cast<double>(draw_allocations) / static_cast<double>(draws);
}
BENCHMARK(BM_GameStepDrawAndMixInTheFirstRoom)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The first room's opening scene (its messages answered with A on every other step), replayed
// untimed from the room's entry whenever it has ended.
std::optional<game::Game> opening_game(const std::shared_ptr<const std::vector<std::uint8_t>>& rom) {
  auto game = game::Game::new_in_first_room(rom);
  if (!game) return std::nullopt;
  game->windows().set_flag(game::scripts::kOpeningDone, false);
  if (!game->enter_room(4, 5, 2) || !game->start_map_song(4)) return std::nullopt;
  return std::move(*game);
}

// Times each step with its drawing and mixing on its own and reports the median and the 99th
// percentile. A game that `over` finds played out is replaced untimed by `make`; `buttons` gives
// the buttons of step n.
template <typename Make, typename Over, typename Buttons>
void time_replayed_steps(benchmark::State& state, Make make, Over over, Buttons buttons) {
  auto game = make();
  if (!game) {
    state.SkipWithError("the game did not start");
    return;
  }
  platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  std::vector<double> micros;
  micros.reserve(1 << 16);
  std::uint64_t step = 0;
  for (auto _ : state) {
    if (over(*game)) {
      state.PauseTiming();
      game = make();
      state.ResumeTiming();
      if (!game) {
        state.SkipWithError("the game did not start again");
        return;
      }
    }
    const auto start = std::chrono::steady_clock::now();
    const auto stepped = game->step(buttons(step++));
    game->draw(frame);
    benchmark::DoNotOptimize(game->sound_output().data());
    benchmark::DoNotOptimize(frame.pixels.data());
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    micros.push_back(elapsed * 1e6);
    if (!stepped) {
      state.SkipWithError("the step failed");
      return;
    }
  }
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_GameStepDrawAndMixInTheOpening(benchmark::State& state) {
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom());
  platform::ButtonSet a_button;
  a_button.insert(platform::buttons::a);
  time_replayed_steps(
      state, [&] { return opening_game(rom); },
      [](const game::Game& game) { return game.events().threads[3].idle() && game.events().wait.is_none(); },
      [&](std::uint64_t step) { return step % 2 == 0 ? a_button : platform::ButtonSet{}; });
}
BENCHMARK(BM_GameStepDrawAndMixInTheOpening)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The scrolling text an event plays in the first room, started again (untimed) once it is over: its
// drifting band, rising lines and corner sprite, and its songs.
std::optional<game::Game> crawl_game(const std::shared_ptr<const std::vector<std::uint8_t>>& rom) {
  static constexpr game::EventCommand kCrawl[] = {game::ev::play_text_crawl()};
  auto game = game::Game::new_in_first_room(rom);
  if (!game || !game->run_room_scripts(game::CommandList(kCrawl), false)) return std::nullopt;
  return std::move(*game);
}

void BM_GameStepDrawAndMixInTheCrawl(benchmark::State& state) {
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom());
  time_replayed_steps(
      state, [&] { return crawl_game(rom); }, [](const game::Game& game) { return game.boxes().crawl == nullptr; },
      [](std::uint64_t) { return platform::ButtonSet{}; });
}
BENCHMARK(BM_GameStepDrawAndMixInTheCrawl)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// One whole presented frame, in the title intro (0) or walking in the first room of map 4 with its
// objects and song (1): game step, drawing, sound mixing, the "gba" colour profile with the fading
// trail, and Scale3x. The current side upscales into a reused frame; the reference side runs the
// reference profile, trail and upscaler (which allocates its picture). The game's own step and
// drawing are the current code on both sides.
void BM_PresentedFrame(benchmark::State& state) {
  using namespace screen_filters;
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom());
  const bool room = state.range(0) != 0;
  auto past_logo = [&]() -> std::optional<game::Game> {
    auto game = room ? game::Game::new_in_first_room(rom) : game::Game::new_with_logo(rom);
    if (!game || (room && !game->start_map_song(4))) return std::nullopt;
    for (std::uint32_t i = 0; i < (room ? 256 : game::kLogoSteps + 5); ++i) {
      if (!game->step(room ? walking(i) : platform::ButtonSet{})) return std::nullopt;
    }
    return std::move(*game);
  };
  auto reference_game = past_logo();
  auto game = past_logo();
  if (!game || !reference_game) {
    state.SkipWithError("the game did not start");
    return;
  }
  frame_reference::Filter reference_filter(ColorMode::Gba, Trail::Fade);
  ScreenFilter filter(ColorMode::Gba, Trail::Fade, Upscale::Scale3x);
  platform::Frame reference_frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  platform::Frame frame = reference_frame;
  platform::Frame shown;
  bool failed = false;
  std::uint64_t step = room ? 256 : 0;
  bench::compare(
      state,
      [&] {
        failed |= !reference_game->step(room ? walking(step) : platform::ButtonSet{});
        reference_game->draw(reference_frame);
        reference_filter.apply(reference_frame);
        auto big = frame_reference::upscale_frame(reference_frame, 3, Kernel::Scale3x);
        benchmark::DoNotOptimize(big.pixels.data());
      },
      [&] {
        failed |= !game->step(room ? walking(step++) : platform::ButtonSet{});
        game->draw(frame);
        filter.apply(frame);
        filter.upscale_into(frame, shown);
        benchmark::DoNotOptimize(shown.pixels.data());
      });
  if (failed) state.SkipWithError("a step failed");
}
BENCHMARK(BM_PresentedFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("room")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

}  // namespace

namespace {

// The same with the pause menu's main list open (Enhanced play, so the port's rows are there):
// the menu's step, its wallpaper, windows and the song.
std::optional<game::Game> menu_game(const std::shared_ptr<const std::vector<std::uint8_t>>& rom) {
  auto game = game::Game::new_in_first_room(rom);
  if (!game) return std::nullopt;
  game->set_play_mode(game::PlayMode::with({}));
  game->open_pause_menu();
  for (int i = 0; i < 33 + 60; ++i) {
    if (!game->step({})) return std::nullopt;
  }
  if (game->phase_kind() != game::GamePhaseKind::Menu) return std::nullopt;
  return std::move(*game);
}

void BM_GameStepDrawAndMixInThePauseMenu(benchmark::State& state) {
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom());
  auto game = menu_game(rom);
  if (!game) {
    state.SkipWithError("the pause menu did not open");
    return;
  }
  bench::time_game_frames(state, *game,
                          [](const game::Game& g) { return g.phase_kind() == game::GamePhaseKind::Menu; });
}
BENCHMARK(BM_GameStepDrawAndMixInThePauseMenu)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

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
