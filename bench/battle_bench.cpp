#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ratio>
#include <vector>

#include "battle-run/battle_run.hpp"
#include "dump-support/text_screen.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"

namespace {

void report(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// The fixture cartridge with what drawing a battle screen needs from it.
struct DrawKit {
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom(romkit::Revision::R1);
  std::vector<std::string> problems;
  std::optional<gba::WindowSkin> skin = dump_support::read_skin(rom, problems);
  game::TextRenderer renderer = dump_support::make_renderer(rom, problems);
  game::Windows windows{rom, "HERO"};

  bool ready(benchmark::State& state) const {
    if (!skin) state.SkipWithError("the fixture has no window skin");
    return skin.has_value();
  }
};

// One game step of a battle during a result display: the snapshot, the step and the drawing, with
// damage numbers, hit effects on every enemy and all six readouts shown. Median and p99 are
// reported; the aim is under 50 µs median on a quiet machine.
void BM_BattleResultDisplayStep(benchmark::State& state) {
  DrawKit kit;
  if (!kit.ready(state)) return;
  const std::vector<std::uint8_t>& rom = kit.rom;
  game::Windows& windows = kit.windows;
  const auto prepared = [&rom] {
    game::Battle b(rom, battle_run::party_image(2), battle_run::story_request(rom, 0), 0, 0);
    b.intro_scene = game::kIntroFinished;
    // Faded in with the panel in place, so the whole scene is drawn (a battle starts black).
    b.fade_level = 0;
    b.panel_slide = 0;
    b.phase = 29;
    b.action = game::BattleAction{.kind = game::battle_action::kResultDisplay};
    std::vector<game::HitEffect> effects;
    for (std::uint64_t slot = 0; slot < 6; ++slot) {
      b.damage_numbers.push_back(game::DamageNumber{.target = {1, slot}, .value = 1234, .age = 3});
      effects.push_back(game::HitEffect{.target = {1, slot}, .kind = game::kHitFlash, .counter = 4});
      b.readouts[slot] =
          game::Readout{.shown = 1, .x = 120, .y = 40 + 16 * static_cast<std::int32_t>(slot), .hp = 321, .ep = 54};
    }
    b.hit_effects = effects;
    return b;
  };
  platform::Frame frame(240, 160, platform::Rgb{});
  game::Battle battle = prepared();
  std::vector<double> micros;
  for (auto _ : state) {
    state.PauseTiming();
    battle = prepared();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    battle.snapshot_for_draw();
    auto stepped = battle.step(rom, {}, windows);
    battle.draw(frame, windows, *kit.skin, kit.renderer);
    benchmark::DoNotOptimize(stepped);
    benchmark::DoNotOptimize(frame.pixels.data());
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, micros);
}
BENCHMARK(BM_BattleResultDisplayStep);

// One game step of a battle whose intro holds the formation screen (screen 1) or the deck command
// menu (screen 2) open at its list choice: the snapshot, the step and the drawing. Same aim.
void BM_BattleScreenStep(benchmark::State& state) {
  DrawKit kit;
  if (!kit.ready(state)) return;
  const std::vector<std::uint8_t>& rom = kit.rom;
  game::Windows& windows = kit.windows;
  game::Battle battle(rom, battle_run::screens_image(2), battle_run::story_request(rom, 0), 0, 0);
  battle.intro_scene = state.range(0) == 1 ? 12 : 14;
  for (int i = 0; i < 200; ++i) {
    if (!battle.step(rom, {}, windows)) {
      state.SkipWithError("the screen failed while opening");
      return;
    }
  }
  platform::Frame frame(240, 160, platform::Rgb{});
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    battle.snapshot_for_draw();
    auto stepped = battle.step(rom, {}, windows);
    battle.draw(frame, windows, *kit.skin, kit.renderer);
    benchmark::DoNotOptimize(stepped);
    benchmark::DoNotOptimize(frame.pixels.data());
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, micros);
}
BENCHMARK(BM_BattleScreenStep)->Arg(1)->Arg(2);

// Steps and draws a fresh copy of `prepared` per iteration (its snapshot, one step, the drawing);
// median and p99 in microseconds.
void measure_scene_steps(benchmark::State& state, const game::Effects& prepared, DrawKit& kit) {
  platform::Frame frame(240, 160, platform::Rgb{});
  game::Effects scene = prepared;
  std::vector<double> micros;
  for (auto _ : state) {
    state.PauseTiming();
    scene = prepared;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    scene.snapshot_for_draw();
    auto stepped = scene.step(kit.rom, 0, kit.windows);
    scene.draw(frame, kit.windows, *kit.skin, kit.renderer);
    benchmark::DoNotOptimize(stepped);
    benchmark::DoNotOptimize(frame.pixels.data());
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, micros);
}

// One game step of an enemy's attack scene: the scene's step and its drawing, with several moving
// sprites, a rippling backdrop (index 33: every line moves) and a flash. The sprites are set out by
// hand, so the load stays the same whatever the fixture's blocks hold. Median and p99; the aim is
// under 50 µs median.
void BM_AttackSceneStep(benchmark::State& state) {
  DrawKit kit;
  if (!kit.ready(state)) return;
  const std::vector<std::uint8_t>& rom = kit.rom;
  game::Windows& windows = kit.windows;
  game::EffectsSetup setup;
  setup.attacker = game::SceneUnit{.unit = 0, .kind = 1, .backdrop = 11, .side = 1};
  game::Effects prepared(rom, setup);
  while (!prepared.palette_bgr) {
    if (!prepared.step(rom, 0, windows)) return;
  }
  prepared.backdrop_index = 33;
  prepared.backdrop_picture = extraction::PictureEntry{{std::vector<std::uint8_t>(256 * 64, 3)}, {}};
  prepared.motion_active = 1;
  prepared.flash_enabled = 1;
  prepared.flash_timer = 1;
  extraction::BattleSprite sheet;
  sheet.tiles.resize(16);
  for (auto& tile : sheet.tiles) tile.pixels.fill(5);
  extraction::BattlePiece piece;
  piece.bytes = {0, 0, 0, 0, 0, 0, 32, 0, 32, 0, 0, 1, 0, 1, 255, 0};
  sheet.frames = {{piece}};
  sheet.animations = {extraction::SpriteAnimation{{{0, 4}, {0, 4}}}};
  prepared.stage.sheets.push_back(sheet);
  for (std::size_t n = 1; n <= 8; ++n) {
    game::SpriteSlot& s = prepared.stage.slots[n];
    s = game::SpriteSlot{};
    s.state = n % 4 == 0 ? game::kSlotTurned : game::kSlotInUse;
    s.angle = static_cast<std::uint16_t>(n << 12);
    s.number = n;
    s.home_x = s.x = static_cast<std::int32_t>(20 * n) << 16;
    s.home_y = s.y = 60 << 16;
    s.mode = 1;
    s.kind = 20;
    s.param_a = 99;
    s.param_b = 0x43;
    s.flags = game::slot_flag::kShown | game::slot_flag::kAnimated;
    s.draw_a = n % 2 == 0 ? 1 : 0;
    s.draw_b = 2;
    s.motion = game::slot_motion::kRunning | game::slot_motion::kBusy;
  }
  prepared.state = 11;
  prepared.fade_level = 0;
  prepared.visible = 1;
  measure_scene_steps(state, prepared, kit);
}
BENCHMARK(BM_AttackSceneStep);

// One game step of a player's aiming: the part chosen, the target pictures zooming in while a
// marker flies to its target and counts up the gauge and the HP. The step and the drawing, median
// and p99; the aim is under 50 µs median.
void BM_AimingStep(benchmark::State& state) {
  DrawKit kit;
  if (!kit.ready(state)) return;
  const std::vector<std::uint8_t>& rom = kit.rom;
  game::Windows& windows = kit.windows;
  game::EffectsSetup setup;
  setup.attacker = game::SceneUnit{.unit = 1, .kind = 20, .backdrop = 11, .side = 0};
  game::AimSetup aim;
  aim.rows[0] = game::AimRow{.present = 1, .flags = 0x1, .part_id = 1, .number = 90, .accuracy = 80, .animation = 2};
  aim.rows[0].estimates.fill(70);
  for (std::uint64_t s = 0; s < 6; ++s) {
    aim.positions[1][s] = game::AimPosition{game::SceneUnit{.unit = s, .kind = 20, .side = 1}, 4321, 20};
  }
  setup.aim = aim;
  setup.aim_values = game::AimValues{.slot = 1, .ep = 100, .parts = {21, 0, 0, 0, 0, 0}, .kind = 20};
  game::Effects prepared(rom, setup);
  // To the zoom of the area: A on the part once its window is written.
  for (int i = 0; i < 2000; ++i) {
    const game::AimState* a = prepared.aim_state ? &*prepared.aim_state : nullptr;
    if (a != nullptr && !a->commands.empty() && a->commands.front().kind == game::aim_command::kZoomIn &&
        a->commands.front().value == 12) {
      break;
    }
    const bool choose = a != nullptr && a->state == 4 && a->commands.empty() && a->part_ready == 0 &&
                        a->motions[0].kind == 3 && i % 2 == 0;
    if (!prepared.step(rom, choose ? 1u << 4 : 0, windows)) return;
  }
  if (!prepared.aim_state || prepared.aim_state->commands.empty() ||
      prepared.aim_state->commands.front().kind != game::aim_command::kZoomIn) {
    state.SkipWithError("the aiming did not reach its zoom");
    return;
  }
  measure_scene_steps(state, prepared, kit);
}
BENCHMARK(BM_AimingStep);

}  // namespace
