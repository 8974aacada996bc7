// The item and equipment screens and the shops played from button logs through the real game,
// headless, on both revisions: the item list, the members with a unit's status, an item used; the
// member, slot and stock lists with the unit preview (steady, the take-off part blinking hidden and
// shown, the half mix of slot 2) and the discard question; a goods shop's buy list, quantity,
// purchase question and sell list, a part shop's list with its weapon block. Frames are checked
// against trade_menu_run.txt (refresh as golden_test.cpp says).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/header.hpp"
#include "game-core/game/game.hpp"
#include "game_run.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu_trade.hpp"

namespace {

namespace pb = platform::buttons;
using game::MenuState;
using game::MenuTag;

// Builds the state image that every run loads. It holds one unit of the preview kind at 8000 of
// 9000 hp and 90 ep, with parts 4 and 6 in slots 0 and 1 and the other four slots set to 0xFFFF;
// only slots 0 and 1 give slot previews in the equipment run. It also holds three item entries and
// four part stocks, with 9 of part 4, 2000 money and party level 5.
std::vector<std::uint8_t> trade_state() {
  romkit::GameStateBuilder state;
  state.empty_party().area(0).party_level(5).experience(40).money(2000).stored_progress_byte(2);
  romkit::UnitSpec unit;
  unit.kind = romkit::kPreviewKind;
  unit.hp = 8000;
  unit.max_hp = 9000;
  unit.ep = unit.max_ep = 90;
  unit.parts = {4, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  unit.slot_flags = {1, 2, 3, 0, 0, 0};
  state.unit(0, unit).character(0, 0x02, 0).formation(1, 0, 0).unit_count(1);
  state.item(0, 3).item(2, 1).item(4, 2);
  state.part_stock(1, 1).part_stock(4, 9).part_stock(7, 2).part_stock(3, 1);
  return std::move(state).take();
}

// Adds menu() to the shared run: the menu on screen, taken from the Menu phase when the game is in
// it and otherwise from the event menu a shop opens. The const_cast only gives the callers a plain
// reference; they read it and never write through it.
struct TradeRun : golden::GameRun {
  game::Menu& menu() {
    if (game->phase_kind() == game::GamePhaseKind::Menu)
      return *std::get<game::GamePhase::Menu>(game->phase().kind).menu;
    return const_cast<game::Menu&>(*game->event_menu());
  }
};

// Each run gets its own game, built in the first room from the fixture cartridge of the given
// revision and then loaded with trade_state under a fixed name. The ASSERTs only leave this
// function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test.
void start(TradeRun& run, romkit::Revision revision) {
  const auto rom = golden::fixture_rom(revision);
  auto made = game::Game::new_in_first_room(rom);
  ASSERT_TRUE(made);
  run.game = std::make_unique<game::Game>(std::move(*made));
  ASSERT_TRUE(run.game->load_state_image(trade_state(), "\u30CF\u30E4\u30C6\u30EB", {}));
}

// Opens the pause menu and steps 33 + 60 frames before the menu phase is checked. It then moves
// the cursor down row times and confirms with A. Row 1 opens the item list and row 2 opens the
// equipment screen.
void open_pause_row(TradeRun& run, int row) {
  run.game->open_pause_menu();
  for (int i = 0; i < 33 + 60; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_EQ(run.game->phase_kind(), game::GamePhaseKind::Menu);
  for (int i = 0; i < row; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
}

// A picks the first item and a second A uses it on the first member. That member's hp goes from
// 8000 to 8300, so the item restores 300 hp, and the menu shows message 10.
void play_items(TradeRun& run) {
  ASSERT_NO_FATAL_FAILURE(open_pause_row(run, 1));
  ASSERT_EQ(run.menu().state, MenuState::of(MenuTag::ItemList));
  run.snapshot("item-list");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, MenuState::of(MenuTag::ItemTarget));
  run.snapshot("item-targets");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, MenuState::message(10));
  EXPECT_EQ(run.menu().teams.records[0].unit.hp, 8300);
  run.snapshot("item-used");
}

void play_equipment(TradeRun& run) {
  ASSERT_NO_FATAL_FAILURE(open_pause_row(run, 2));
  ASSERT_EQ(run.menu().state, MenuState::of(MenuTag::EquipUnit));
  run.snapshot("member-list");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, MenuState::of(MenuTag::EquipSlot));
  run.snapshot("slot-list");

  // Slot 0's stock list opens on the take-off entry: part 4 blinks, hidden first.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a, 0));
  // The press holds no extra frames, so the loop steps until the stock list state appears, giving
  // up after 40 steps. The blink checks below then begin from the list's first frame.
  for (int i = 0; i < 40 && !run.menu().state.is(MenuTag::EquipStock); ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_EQ(run.menu().stock_shown, 0u);
  // remove_blink holds the anim count the blink is measured from; it is subtracted from anim
  // below.
  ASSERT_TRUE(run.menu().remove_blink);
  bool hidden_seen = false;
  bool shown_seen = false;
  for (int i = 0; i < 70; ++i) {
    ASSERT_NO_FATAL_FAILURE(run.step());
    const game::Menu& m = run.menu();
    const auto previews = m.collect_slot_previews(m.teams.records[0].loadout);
    ASSERT_EQ(previews.size(), 2u);
    // The take-off part is shown only while q is odd, where q is the number of whole 16-frame
    // periods since the blink began. For example, 20 frames in gives q = 1 (shown) and 40 gives q
    // = 2 (hidden). Signed division makes any difference from -15 to 15 give q = 0, which is
    // hidden. The 70 steps reach q = 4, so both states appear.
    const auto q = static_cast<std::int32_t>(m.anim - *m.remove_blink) / 16;
    EXPECT_EQ(previews[0].shown, q > 0 && q % 2 == 1) << "anim " << m.anim;
    // The part in slot 1 is never the one being changed, so it stays shown on every frame.
    EXPECT_TRUE(previews[1].shown);
    if (!previews[0].shown && !hidden_seen && q >= 0) {
      run.snapshot("stock-blink-hidden");
      hidden_seen = true;
    }
    if (previews[0].shown && !shown_seen) {
      run.snapshot("stock-blink-shown");
      shown_seen = true;
    }
  }
  EXPECT_TRUE(hidden_seen && shown_seen);
  // Part 7 steadily in slot 0; then the discard question, since part 4's stock is full.
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  // Three Down presses move from the take-off entry (0) to stock entry 3, which the comment above
  // gives as part 7.
  ASSERT_EQ(run.menu().stock_shown, 3u);
  run.snapshot("stock-steady");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, MenuState::of(MenuTag::EquipDiscard));
  run.snapshot("discard-question");
  // Two B presses back out of the question and then out of the stock list to the slot list, with
  // the cursor still on slot 0.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_EQ(run.menu().state, MenuState::of(MenuTag::EquipSlot));

  // Slot 2: the picture is mixed half and half with what lies under it.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, MenuState::of(MenuTag::EquipStock));
  ASSERT_EQ(run.menu().edit_slot, 2u);
  // One Down press moves off the list's first entry, so slot 2's preview is drawn with its half
  // mix.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  run.snapshot("stock-slot-2-mix");
}

// Shop 0 sells goods. After 60 frames to open and an A press, the menu is in shop state 2, the buy
// list. A then R reach state 4 (quantity), and A reaches state 5 (the purchase question). Three B
// presses return to state 0. Down and A open state 7 (the sell list).
void play_shops(TradeRun& run) {
  ASSERT_TRUE(run.game->open_shop(0, 0));
  for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, MenuState::shop(2));
  run.snapshot("goods-buy-list");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r, 4));
  ASSERT_EQ(run.menu().state, MenuState::shop(4));
  run.snapshot("quantity");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, MenuState::shop(5));
  run.snapshot("purchase-question");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_EQ(run.menu().state, MenuState::shop(0));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, MenuState::shop(7));
  run.snapshot("sell-list-page-1");
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  // The last B holds no extra frames; the shop is then stepped until its event menu is gone, at
  // most 80 frames, before shop 1 (the part shop) is opened the same way.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b, 0));
  for (int i = 0; i < 80 && run.game->event_menu() != nullptr; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_EQ(run.game->event_menu(), nullptr);

  ASSERT_TRUE(run.game->open_shop(1, 0));
  for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(run.step());
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu().state, MenuState::shop(2));
  run.snapshot("part-shop-list");
}

// R1 and R0 each play the three runs on fresh games, so no run carries state into another. Keys
// are prefixed "r{revision}/run/". All frames go into one table, which is handed to
// check_revisions_agree against TRADE_MENU_RUN_FILE.
TEST(TradeMenuRun, ItemsEquipmentAndShops) {
  golden::Table frames;
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    const std::string prefix = fmt::format("r{}/", static_cast<int>(revision));
    TradeRun items{prefix + "items/"};
    ASSERT_NO_FATAL_FAILURE(start(items, revision));
    ASSERT_NO_FATAL_FAILURE(play_items(items));
    TradeRun equipment{prefix + "equipment/"};
    ASSERT_NO_FATAL_FAILURE(start(equipment, revision));
    ASSERT_NO_FATAL_FAILURE(play_equipment(equipment));
    TradeRun shops{prefix + "shops/"};
    ASSERT_NO_FATAL_FAILURE(start(shops, revision));
    ASSERT_NO_FATAL_FAILURE(play_shops(shops));
    for (const TradeRun* run : {&items, &equipment, &shops}) frames.insert(run->frames.begin(), run->frames.end());
  }
  golden::check_revisions_agree(std::move(frames), TRADE_MENU_RUN_FILE);
}

}  // namespace
