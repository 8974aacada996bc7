// The equipment screen's stock list with the unit preview shown, through the real game: one game
// step (menu step and sound mixing) and one drawing (wallpaper, the preview's three layers, the
// windows). The take-off entry is highlighted, so the slot's part blinks. Aim: well under 100 us.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "game-core/game/game.hpp"
#include "game_frames.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu_trade.hpp"

namespace {

std::vector<std::uint8_t> preview_party() {
  romkit::GameStateBuilder state;
  state.empty_party().area(0).stored_progress_byte(2);
  romkit::UnitSpec unit;
  unit.kind = romkit::kPreviewKind;
  unit.hp = unit.max_hp = 9000;
  unit.ep = unit.max_ep = 90;
  unit.parts = {4, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  unit.slot_flags = {1, 2, 3, 0, 0, 0};
  state.unit(0, unit).character(0, 0x02, 0).formation(1, 0, 0).unit_count(1);
  state.part_stock(1, 1).part_stock(7, 2);
  return std::move(state).take();
}

bool step_with(game::Game& game, platform::Button button, int after) {
  platform::ButtonSet held;
  held.insert(button);
  if (!game.step(held)) return false;
  for (int i = 0; i < after; ++i) {
    if (!game.step({})) return false;
  }
  return true;
}

std::optional<game::Game> stock_list_game(const std::shared_ptr<const std::vector<std::uint8_t>>& rom) {
  auto game = game::Game::new_in_first_room(rom);
  if (!game || !game->load_state_image(preview_party(), "\u30CF\u30E4", {})) return std::nullopt;
  game->open_pause_menu();
  for (int i = 0; i < 33 + 60; ++i) {
    if (!game->step({})) return std::nullopt;
  }
  // Main row 2, the hero, slot 0.
  if (!step_with(*game, platform::buttons::down, 4) || !step_with(*game, platform::buttons::down, 4) ||
      !step_with(*game, platform::buttons::a, 40) || !step_with(*game, platform::buttons::a, 40) ||
      !step_with(*game, platform::buttons::a, 40)) {
    return std::nullopt;
  }
  if (game->phase_kind() != game::GamePhaseKind::Menu) return std::nullopt;
  const game::Menu& menu = *std::get<game::GamePhase::Menu>(game->phase().kind).menu;
  if (!menu.state.is(game::MenuTag::EquipStock) || !menu.preview) return std::nullopt;
  return std::move(*game);
}

void BM_GameStepDrawAndMixInTheStockList(benchmark::State& state) {
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom());
  auto game = stock_list_game(rom);
  if (!game) {
    state.SkipWithError("the stock list did not open");
    return;
  }
  bench::time_game_frames(state, *game,
                          [](const game::Game& g) { return g.phase_kind() == game::GamePhaseKind::Menu; });
}
BENCHMARK(BM_GameStepDrawAndMixInTheStockList)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
