// The equipment screens driven through Menu::update on the fixture cartridge: which parts fit a
// slot, equipping, the discard question, the refusals and what the preview draws of each slot.

#include <gtest/gtest.h>

#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "menu_run.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu_trade.hpp"
#include "romkit/party.hpp"

namespace game {
namespace {

namespace pb = platform::buttons;
using testing::kPartStock;
using testing::marker;
using testing::ScreenRun;

// Members in character order: the hero on a unit of the previewed kind (parts 4 and 6 in slots 0
// and 1, slot 2 empty), character 5 on its own machine, character 6 (whose member record does not
// read) on a unit with part 6 in slot 1, character 7 without a unit, character 8 on kind 57 (slot 2
// fixed, no default part) and character 9 on kind 20 (slot 0 fixed with a default part).
romkit::GameStateBuilder equipment_party() {
  romkit::GameStateBuilder state;
  state.empty_party().area(0);
  romkit::UnitSpec unit;
  unit.kind = romkit::kPreviewKind;
  unit.hp = unit.max_hp = 9000;
  unit.ep = unit.max_ep = 90;
  unit.parts = {4, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  unit.slot_flags = {1, 2, 3, 0, 0, 0};
  state.unit(0, unit).character(0, 0x02, 0).formation(1, 0, 0);
  romkit::UnitSpec own = unit;
  own.kind = 1;
  state.unit(1, own).character(5, 0x0A, 1);
  romkit::UnitSpec piloted = unit;
  piloted.parts = {0xFFFF, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  state.unit(2, piloted).character(6, 0x02, 2);
  state.character(7, 0x02, 255);
  romkit::UnitSpec fixed = unit;
  fixed.kind = 57;
  fixed.parts = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  state.unit(3, fixed).character(8, 0x02, 3);
  fixed.kind = 20;
  state.unit(4, fixed).character(9, 0x02, 4);
  state.unit_count(5);
  state.part_stock(1, 1).part_stock(3, 2).part_stock(4, 1).part_stock(7, 2);
  return state;
}

// Into the stock list of `slot` of member `member`.
void open_stock(ScreenRun& run, int member, int slot) {
  ASSERT_NO_FATAL_FAILURE(run.open_row(2));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::EquipUnit));
  for (int i = 0; i < member; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::EquipSlot));
  for (int i = 0; i < slot; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
}

std::uint8_t stock(const Menu& menu, std::size_t part) { return menu.work[kPartStock + part]; }

TEST(MenuEquipment, SlotWordsChooseTheParts) {
  const auto work = equipment_party().take();
  const struct {
    int slot;
    std::vector<std::uint16_t> parts;
  } cases[] = {{0, {1, 4, 7}}, {1, {3}}, {2, {1, 3, 4, 7}}};
  for (const auto& c : cases) {
    ScreenRun run(work);
    ASSERT_NO_FATAL_FAILURE(open_stock(run, 0, c.slot));
    ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::EquipStock)) << c.slot;
    EXPECT_EQ(run.menu.stock_parts, c.parts) << c.slot;
    EXPECT_EQ(run.menu.parts_preview, 1);
    EXPECT_EQ(run.menu.parts_preview_kind, romkit::kPreviewKind);
  }
}

TEST(MenuEquipment, AnUnknownSlotWordOffersOnlyTheTakeOffEntry) {
  // Slot 2 of the previewed kind gets the word 7: changeable (kind 3), yet no part mask of its own.
  std::vector<std::uint8_t> image = testing::fixture_image();
  const std::size_t word = romkit::party_offsets::kVorakRecords + 76 * romkit::kPreviewKind + 8 + 4 * 2;
  image[word] = 7;
  image[word + 1] = 0;
  ScreenRun run(equipment_party().take(), {2, 0, 0, 3}, image);
  ASSERT_NO_FATAL_FAILURE(open_stock(run, 0, 0));
  ASSERT_EQ(run.menu.stock_parts, (std::vector<std::uint16_t>{1, 4, 7}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::EquipSlot));
  for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::EquipStock));
  // The last slot's parts are not offered here.
  EXPECT_TRUE(run.menu.stock_parts.empty());
  ASSERT_NE(run.windows.slot(2), nullptr);
  EXPECT_EQ(run.windows.slot(2)->lines, std::vector<std::u32string>{marker(147)});
}

TEST(MenuEquipment, FourStockedPartsMakeFiveEntriesOnTwoPages) {
  ScreenRun run(equipment_party().take());
  ASSERT_NO_FATAL_FAILURE(open_stock(run, 0, 2));
  const Window* list = run.windows.slot(2);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->lines.size(), 4u);
  EXPECT_EQ(run.line(2, 0), marker(147));
  EXPECT_EQ(list->arrows, (SideArrows{false, true}));
  run.played(0);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_TRUE(run.played(kSongChange));
  EXPECT_EQ(run.menu.stock_page, 1u);
  ASSERT_EQ(run.windows.slot(2)->lines.size(), 1u);
  EXPECT_EQ(run.windows.slot(2)->arrows, (SideArrows{true, false}));
  EXPECT_EQ(run.menu.stock_shown, 4u);  // the fourth part, part 7
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_FALSE(run.played(kSongChange));
}

TEST(MenuEquipment, EquippingMovesBothStocksAndRecalculates) {
  const auto work = equipment_party().take();
  ScreenRun run(work);
  ASSERT_NO_FATAL_FAILURE(open_stock(run, 0, 0));
  // Entry 3 is part 7.
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  ASSERT_EQ(run.menu.stock_shown, 3u);
  run.played(0);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_TRUE(run.played(kSongEquipped));
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::EquipSlot));
  EXPECT_EQ(run.menu.parts_preview, 0);
  EXPECT_EQ(stock(run.menu, 7), 1u);
  EXPECT_EQ(stock(run.menu, 4), 2u);
  const auto& loadout = run.menu.teams.records[0].loadout;
  ASSERT_TRUE(loadout);
  ASSERT_TRUE(loadout->slots[0].part);
  EXPECT_EQ(loadout->slots[0].part->id, 7u);
  // The maxima are recalculated from the kind's base values and the new parts.
  const auto unit = extraction::read_unit(run.menu.work, 0);
  ASSERT_TRUE(unit);
  const auto before = extraction::read_unit(work, 0);
  EXPECT_NE(*unit, *before);
  EXPECT_LE(unit->hp, unit->max_hp);

  // Taking slot 1's part off: the take-off entry on a filled slot.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::EquipStock));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(stock(run.menu, 6), 1u);
  EXPECT_FALSE(run.menu.teams.records[0].loadout->slots[1].part);
}

TEST(MenuEquipment, AFullStockAsksBeforeItLosesAPart) {
  romkit::GameStateBuilder state = equipment_party();
  state.part_stock(4, 9);
  const auto work = std::move(state).take();
  {
    // No: back to the stock list on the same row, nothing changed.
    ScreenRun run(work);
    ASSERT_NO_FATAL_FAILURE(open_stock(run, 0, 0));
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::EquipDiscard));
    EXPECT_NE(run.text(0).find(marker(149)), std::u32string::npos);
    ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::EquipStock));
    EXPECT_EQ(run.menu.stock_shown, 3u);
    EXPECT_EQ(run.menu.work, work);
  }
  {
    // Yes: the old part is discarded, its stock stays at 9.
    ScreenRun run(work);
    ASSERT_NO_FATAL_FAILURE(open_stock(run, 0, 0));
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::EquipSlot));
    EXPECT_EQ(stock(run.menu, 4), 9u);
    EXPECT_EQ(stock(run.menu, 7), 1u);
  }
  {
    // The same part as the slot holds never asks, even at 9.
    ScreenRun run(work);
    ASSERT_NO_FATAL_FAILURE(open_stock(run, 0, 0));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
    ASSERT_EQ(run.menu.stock_shown, 2u);  // part 4
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::EquipSlot));
  }
}

TEST(MenuEquipment, RefusalsChangeNothing) {
  const auto work = equipment_party().take();
  const struct {
    const char* name;
    int member;
    int slot;  // -1: refused on the member list
    std::size_t message;
    std::uint8_t code;
  } cases[] = {
      {"own machine", 1, -1, 135, 3},
      {"no unit", 3, -1, 134, 3},
      {"fixed slot without a default", 4, 2, 140, 4},
      {"fixed slot with a default", 5, 0, 141, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRun run(work);
    ASSERT_NO_FATAL_FAILURE(run.open_row(2));
    for (int i = 0; i < c.member; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
    run.played(0);
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    if (c.slot >= 0) {
      ASSERT_EQ(run.menu.state, MenuState::of(MenuTag::EquipSlot));
      for (int i = 0; i < c.slot; ++i) ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
      run.played(0);
      ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    }
    EXPECT_EQ(run.menu.state, MenuState::message(c.code));
    EXPECT_TRUE(run.played(kSongRefused));
    EXPECT_NE(run.text(0).find(marker(c.message)), std::u32string::npos);
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, MenuState::of(c.slot >= 0 ? MenuTag::EquipSlot : MenuTag::EquipUnit));
    EXPECT_EQ(run.menu.work, work);
  }
}

TEST(MenuEquipment, AnEquipWhoseRecalculationFailsChangesNothing) {
  const auto work = equipment_party().take();
  // Character 6's member record does not read: the recalculation with it as pilot fails.
  ASSERT_FALSE(extraction::read_member_bonus_row(testing::fixture_image(), work, 6));
  ScreenRun run(work);
  ASSERT_NO_FATAL_FAILURE(open_stock(run, 2, 1));
  ASSERT_EQ(run.menu.stock_parts, std::vector<std::uint16_t>{3});
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
  run.played(0);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_TRUE(run.played(kSongRefused));
  EXPECT_EQ(run.menu.state, MenuState::of(MenuTag::EquipSlot));
  EXPECT_EQ(run.menu.work, work);
}

TEST(MenuEquipment, PreviewBlinksTheTakeOffPartAndShowsTheOthers) {
  ScreenRun run(equipment_party().take());
  Menu& menu = run.menu;
  const auto& loadout = menu.teams.records[0].loadout;
  ASSERT_TRUE(loadout);
  menu.edit_slot = 0;
  menu.stock_parts = {1, 4, 7};
  EXPECT_EQ(menu.collect_slot_previews(loadout), (std::vector<SlotPreview>{{1, 6, true, 1}}));
  // A stock part shows steadily in the edited slot.
  menu.stock_shown = 3;
  EXPECT_EQ(menu.part_slot_preview(loadout, 0), (SlotPreview{0, 7, true, 0}));
  menu.stock_shown = 9;
  EXPECT_EQ(menu.part_slot_preview(loadout, 0), std::nullopt);
  // The take-off entry blinks the slot's part: hidden 16 frames, shown 16, from its start.
  menu.stock_shown = 0;
  menu.remove_blink = 100;
  const struct {
    std::uint32_t anim;
    bool shown;
  } frames[] = {{100, false}, {115, false}, {116, true}, {131, true}, {132, false}, {148, true}, {164, false}};
  for (const auto& f : frames) {
    menu.anim = f.anim;
    EXPECT_EQ(menu.part_slot_preview(loadout, 0), (SlotPreview{0, 4, f.shown, 0})) << f.anim;
  }
  // Before its start (the counter behind) the quotient is not positive: hidden.
  menu.anim = 50;
  EXPECT_FALSE(menu.part_slot_preview(loadout, 0)->shown);
  menu.remove_blink.reset();
  EXPECT_TRUE(menu.part_slot_preview(loadout, 0)->shown);
  // Slot 2 is empty and not edited: nothing.
  EXPECT_EQ(menu.part_slot_preview(loadout, 2), std::nullopt);
}

TEST(MenuEquipment, ReachPlateShowsTheHighlightedStockPart) {
  ScreenRun run(equipment_party().take());
  auto reach = std::make_shared<testing::SlotReach>();
  run.menu.services = reach;
  run.menu.mode = ModeBytes{1, 0, 0, 0, 1, 0};
  ASSERT_NO_FATAL_FAILURE(open_stock(run, 0, 0));
  // The take-off entry names the slot's part 4; the hero stands in formation slot 1.
  EXPECT_EQ(run.menu.reach_kind, 0);
  EXPECT_EQ(reach->last, (std::pair<std::uint16_t, std::uint8_t>{4, 1}));
  EXPECT_EQ(run.menu.reach.x, 4u);
  EXPECT_EQ(run.menu.reach.y, 4u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  EXPECT_EQ(reach->last, (std::pair<std::uint16_t, std::uint8_t>{1, 1}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::select, 4));
  EXPECT_EQ(reach->last, (std::pair<std::uint16_t, std::uint8_t>{1, 4}));
  EXPECT_TRUE(run.menu.reach_plate_back);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  EXPECT_EQ(run.menu.reach_kind, -1);
}

}  // namespace
}  // namespace game
