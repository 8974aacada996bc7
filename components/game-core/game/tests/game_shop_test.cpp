// An event's shop through the real game: opened over a loaded party, stepped by the field until it
// closes, and what it hands back (state image, money, whole units after the facility).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "extraction/tellan_party.hpp"
#include "game-core/game/event_makers.hpp"
#include "game-core/game/game.hpp"
#include "game_test_support.hpp"
#include "romkit/game_state.hpp"
#include "romkit/text.hpp"

namespace {

namespace pb = platform::buttons;
using game_test::fixture_rom;

constexpr std::size_t kItemCounts = 13061;
constexpr std::uint16_t kShopClosedFlag = 500;

// Opens the goods shop, then sets a flag once the shop has closed.
constexpr game::EventCommand kShopThenFlag[] = {game::ev::open_shop(0, 0), game::ev::set_flag(kShopClosedFlag, 1)};

// Character 0 on a damaged unit 0; with `four`, characters 1 to 3 on damaged units 1 to 3 too.
std::vector<std::uint8_t> shop_state(bool four = false) {
  romkit::GameStateBuilder state;
  state.empty_party().area(2).party_level(3).money(500).stored_progress_byte(2).item(0, 4);
  romkit::UnitSpec unit;
  unit.kind = 1;
  unit.hp = 100;
  unit.max_hp = 500;
  unit.ep = 5;
  unit.max_ep = 40;
  state.unit(0, unit).character(0, 0x0A, 0).formation(0, 0, 0).unit_count(1);
  if (four) {
    for (std::uint8_t c = 1; c < 4; ++c) state.unit(c, unit).character(c, 0x02, c);
    state.unit_count(4);
  }
  return std::move(state).take();
}

struct ShopGame {
  std::unique_ptr<game::Game> game;
  game_test::EventLog log;

  void step(platform::ButtonSet buttons = {}) {
    auto stepped = game->step(buttons);
    ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
  }
  void press(platform::Button b, int after = 40) {
    ASSERT_NO_FATAL_FAILURE(step(game_test::press(b)));
    for (int i = 0; i < after; ++i) ASSERT_NO_FATAL_FAILURE(step());
  }
  // Steps until the shop has closed (at most `limit` steps).
  void until_closed(int limit = 200) {
    for (int i = 0; i < limit && game->event_menu() != nullptr; ++i) ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_EQ(game->event_menu(), nullptr);
  }
  std::size_t count(const game::GameEvent::Kind& probe) const {
    std::size_t n = 0;
    for (const auto& e : *log) n += e.kind.index() == probe.index() ? 1u : 0u;
    return n;
  }
};

ShopGame loaded(std::shared_ptr<const std::vector<std::uint8_t>> rom = fixture_rom(), bool four = false) {
  ShopGame g;
  auto made = game::Game::new_in_first_room(std::move(rom));
  EXPECT_TRUE(made);
  g.game = std::make_unique<game::Game>(std::move(*made));
  g.log = game_test::record(*g.game);
  EXPECT_TRUE(g.game->load_state_image(shop_state(four), "\u30CF\u30E4", {}));
  return g;
}

TEST(GameShop, ABuyComesBackIntoTheGame) {
  ShopGame g = loaded();
  ASSERT_TRUE(g.game->open_shop(0, 0));
  ASSERT_NE(g.game->event_menu(), nullptr);
  EXPECT_EQ(g.count(game::GameEvent::EventMenuOpened{}), 1u);
  for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(g.step());
  ASSERT_NO_FATAL_FAILURE(g.press(pb::a));  // buy
  ASSERT_NO_FATAL_FAILURE(g.press(pb::a));  // item 0, 50 each
  ASSERT_NO_FATAL_FAILURE(g.press(pb::right, 4));
  ASSERT_NO_FATAL_FAILURE(g.press(pb::a));  // two
  ASSERT_NO_FATAL_FAILURE(g.press(pb::a));  // yes
  ASSERT_NO_FATAL_FAILURE(g.press(pb::a));  // the result
  ASSERT_NO_FATAL_FAILURE(g.press(pb::b));  // back to the question
  const std::vector<std::uint8_t> work = g.game->event_menu()->work;
  ASSERT_NO_FATAL_FAILURE(g.press(pb::b, 0));
  ASSERT_NO_FATAL_FAILURE(g.until_closed());
  EXPECT_EQ(g.count(game::GameEvent::EventMenuClosed{}), 1u);
  EXPECT_EQ(g.game->state_image(), work);
  EXPECT_EQ(g.game->state_image()[kItemCounts], 6u);
  EXPECT_EQ(g.game->live_progress().money, 400u);
  // The pause menu opens again once the shop is gone.
  g.game->open_pause_menu();
  EXPECT_EQ(g.game->phase_kind(), game::GamePhaseKind::PauseOpening);
}

TEST(GameShop, AnEventWaitsForItsShopToClose) {
  ShopGame g = loaded();
  ASSERT_TRUE(g.game->run_room_scripts(game::CommandList(kShopThenFlag), false));
  ASSERT_NE(g.game->event_menu(), nullptr);
  EXPECT_TRUE(std::holds_alternative<game::RunnerWait::EventMenu>(g.game->events().wait.kind));
  EXPECT_EQ(g.count(game::GameEvent::EventMenuOpened{}), 1u);
  for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(g.step());
  ASSERT_NO_FATAL_FAILURE(g.press(pb::a));  // buy
  ASSERT_NO_FATAL_FAILURE(g.press(pb::a));  // item 0, 50 each
  ASSERT_NO_FATAL_FAILURE(g.press(pb::a));  // one
  ASSERT_NO_FATAL_FAILURE(g.press(pb::a));  // yes
  ASSERT_NO_FATAL_FAILURE(g.press(pb::a));  // the result
  ASSERT_NO_FATAL_FAILURE(g.press(pb::b));  // back to the question
  EXPECT_FALSE(g.game->windows().has_flag(kShopClosedFlag));
  ASSERT_NO_FATAL_FAILURE(g.press(pb::b, 0));
  ASSERT_NO_FATAL_FAILURE(g.until_closed());
  // The closing step releases the wait; the event goes on in the next.
  for (int i = 0; i < 3 && !g.game->windows().has_flag(kShopClosedFlag); ++i) ASSERT_NO_FATAL_FAILURE(g.step());
  EXPECT_TRUE(g.game->windows().has_flag(kShopClosedFlag));
  EXPECT_TRUE(g.game->events().wait.is_none());
  EXPECT_EQ(g.game->state_image()[kItemCounts], 5u);
  EXPECT_EQ(g.game->live_progress().money, 450u);
  EXPECT_EQ(g.count(game::GameEvent::EventMenuClosed{}), 1u);
}

TEST(GameShop, TheFacilityHandsEveryUnitBackWhole) {
  ShopGame g = loaded(fixture_rom(), true);
  ASSERT_TRUE(g.game->open_shop(2, 0));
  // Start does not open the pause menu over a shop.
  g.game->open_pause_menu();
  EXPECT_EQ(g.game->phase_kind(), game::GamePhaseKind::Field);
  for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(g.step());
  // Nor does the Start button while the facility is open without an event waiting on it.
  ASSERT_NO_FATAL_FAILURE(g.press(pb::start));
  EXPECT_EQ(g.game->phase_kind(), game::GamePhaseKind::Field);
  ASSERT_NE(g.game->event_menu(), nullptr);
  EXPECT_EQ(g.game->event_menu()->state, game::MenuState::shop(0));
  // Leaving reminds of the damaged units, then the facility closes.
  ASSERT_NO_FATAL_FAILURE(g.press(pb::b));
  ASSERT_NE(g.game->event_menu(), nullptr);
  EXPECT_EQ(g.game->event_menu()->state, game::MenuState::shop(11));
  ASSERT_NO_FATAL_FAILURE(g.press(pb::a, 0));
  ASSERT_NO_FATAL_FAILURE(g.until_closed());
  for (std::uint8_t u = 0; u < 4; ++u) {
    const auto unit = extraction::read_unit(g.game->state_image(), u);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->hp, 500);
    EXPECT_EQ(unit->ep, 40);
  }
  EXPECT_EQ(g.game->live_progress().money, 500u);
}

TEST(GameShop, AShopThatCannotOpenKeepsNoMenu) {
  // Pause-menu script 223 (the goods shop's first) is missing.
  auto image = std::make_shared<std::vector<std::uint8_t>>(*fixture_rom());
  const std::size_t pointer = romkit::text_table_layout("pause-menu").offset + 4 * 223;
  std::fill_n(image->begin() + static_cast<std::ptrdiff_t>(pointer), 4, std::uint8_t{0});
  ShopGame g = loaded(image);
  const auto before = g.game->state_image();
  auto opened = g.game->open_shop(0, 0);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(std::holds_alternative<game::GameError::Script>(opened.error().kind));
  EXPECT_EQ(g.game->event_menu(), nullptr);
  EXPECT_EQ(g.count(game::GameEvent::EventMenuOpened{}), 0u);
  EXPECT_EQ(g.game->state_image(), before);
}

}  // namespace
