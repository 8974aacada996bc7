#include "extraction/tellan_party_units.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "extraction/tellan_party_members.hpp"
#include "party_bytes.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party.hpp"
#include "romkit/party_rules.hpp"
#include "support.hpp"

namespace {

using namespace extraction_test;
using romkit::GameStateBuilder;
using State = std::vector<std::uint8_t>;
using Parts = std::vector<std::uint16_t>;
using Units = std::vector<std::uint8_t>;

constexpr std::size_t kPartStock = 13132;
constexpr std::size_t kCoreStock = 13068;

std::uint16_t slot_part(const State& s, std::size_t u, std::size_t slot) {
  return get16(s, unit_at(u) + 16 + 4 * slot + 2);
}

TEST(EquipPart, StockFollowsThePartsInAndOut) {
  const auto& rom = fixture_rom();
  // Character 1 pilots unit 0 (kind 12), holding part 4 in slot 0 and part 6 in slot 1.
  GameStateBuilder b;
  b.empty_party()
      .unit(0, {.kind = 12, .hp = 5000, .ep = 5000, .parts = {4, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}})
      .character(1, 0x0003, 0)
      .part_stock(4, 2)
      .part_stock(6, 9)
      .part_stock(7, 1);
  State s = b.bytes();

  // Mounting part 7 over part 4 while keeping the old one: 4's count stays, 7's goes down.
  ASSERT_TRUE(extraction::equip_part(rom, s, 1, 0, 1, 7, true));
  EXPECT_EQ(slot_part(s, 0, 0), 7);
  EXPECT_EQ(s[kPartStock + 4], 2);
  EXPECT_EQ(s[kPartStock + 7], 0);
  // Recalculated with the pilot (kind 12: HP 300, EP 50); HP and EP come down to the maxima.
  EXPECT_EQ(extraction::read_unit(s, 0), (extraction::UnitSummary{300, 300, 50, 50, 0, 12, 20, 10, 0, 0}));
  // Unmounting without keeping it returns it.
  ASSERT_TRUE(extraction::equip_part(rom, s, 1, 0, 0, 0, false));
  EXPECT_EQ(slot_part(s, 0, 0), 0xFFFF);
  EXPECT_EQ(s[kPartStock + 7], 1);
  // A stock of 9 becomes 10 through equip_part.
  ASSERT_TRUE(extraction::equip_part(rom, s, 1, 1, 0, 0, false));
  EXPECT_EQ(s[kPartStock + 6], 10);
  // Slot numbers above 5 mean slot 5; a higher maximum leaves HP as it is.
  ASSERT_TRUE(extraction::equip_part(rom, s, 1, 99, 1, 5, false));
  EXPECT_EQ(slot_part(s, 0, 5), 5);
  EXPECT_EQ(extraction::read_unit(s, 0)->max_hp, 9999);  // part 5 adds 70,000
  EXPECT_EQ(extraction::read_unit(s, 0)->hp, 300);

  // Stock bytes stay within 0..255.
  ASSERT_TRUE(extraction::equip_part(rom, s, 1, 2, 1, 6, false));
  s[kPartStock + 6] = 255;
  s[kPartStock + 7] = 0;
  ASSERT_TRUE(extraction::equip_part(rom, s, 1, 2, 1, 7, false));
  EXPECT_EQ(s[kPartStock + 6], 255);
  EXPECT_EQ(s[kPartStock + 7], 0);
  // Ids from 150 have no stock byte.
  const State before_big = s;
  ASSERT_TRUE(extraction::equip_part(rom, s, 1, 3, 1, 150, false));
  EXPECT_TRUE(std::equal(s.begin() + kPartStock, s.begin() + kPartStock + 150, before_big.begin() + kPartStock));

  // No unit, or no whole image: nothing happens.
  s[13476 + 4 + 2] = 255;
  const State before = s;
  EXPECT_FALSE(extraction::equip_part(rom, s, 1, 0, 1, 4, false));
  EXPECT_FALSE(extraction::equip_part(rom, s, 87, 0, 1, 4, false));
  EXPECT_EQ(s, before);
  State cut = b.bytes();
  cut.pop_back();
  EXPECT_FALSE(extraction::equip_part(rom, cut, 1, 0, 1, 4, false));
}

TEST(EquipPart, UnequipReturnsSlotsZeroToTwoWhileTheStockIsBelowNine) {
  // Slot kinds 1, 0, 2 for slots 0..2; slots 3..5 of kind 3 are never touched.
  const romkit::UnitSpec spec{.kind = 12, .slot_flags = {1, 0, 2, 3, 3, 3}, .parts = {4, 6, 7, 4, 4, 4}};
  State s = GameStateBuilder().unit(0, spec).part_stock(4, 8).part_stock(7, 9).bytes();
  EXPECT_EQ(extraction::list_slot_parts(s, 0), (Parts{4, 7}));
  extraction::unequip_slot_parts(s, 0);
  EXPECT_EQ(s[kPartStock + 4], 9);
  EXPECT_EQ(s[kPartStock + 7], 9);  // stays 9: the part is gone all the same
  EXPECT_EQ(slot_part(s, 0, 0), 0xFFFF);
  EXPECT_EQ(slot_part(s, 0, 1), 6);  // kind 0
  EXPECT_EQ(slot_part(s, 0, 2), 0xFFFF);
  EXPECT_EQ(slot_part(s, 0, 3), 4);
  EXPECT_EQ(extraction::list_slot_parts(s, 0), Parts{});
  EXPECT_EQ(extraction::list_slot_parts(s, 173), Parts{});
}

TEST(PartStock, ListsStockedPartsByFlagMask) {
  const auto& rom = fixture_rom();
  // Flags: 1 0x20000001, 2 0x21830000, 3 0x6, 4 0x2000C001, 5 0x20800000, 6 0x2, 7 0x1, 149 0x4.
  GameStateBuilder b;
  for (const std::size_t id : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 149u}) b.part_stock(id, 1);
  b.part_stock(8, 3);  // no record: all zero flags
  const State s = b.bytes();
  EXPECT_EQ(extraction::list_stocked_parts(rom, s, 0x1), (Parts{1, 4, 7}));
  EXPECT_EQ(extraction::list_stocked_parts(rom, s, 0x6), (Parts{3, 6, 149}));
  EXPECT_EQ(extraction::list_stocked_parts(rom, s, 0x20000000), (Parts{1, 2, 4, 5}));
  EXPECT_EQ(extraction::list_stocked_parts(rom, s, 0), Parts{});
  State none = s;
  none[kPartStock + 4] = 0;
  EXPECT_EQ(extraction::list_stocked_parts(rom, none, 0x1), (Parts{1, 7}));
  // Parts whose record lies past the ROM's end are left out.
  EXPECT_EQ(extraction::list_stocked_parts(truncated(rom, 0x66C8F8 + 24 * 5), s, 0xFFFFFFFF), (Parts{1, 2, 3, 4}));
  EXPECT_EQ(extraction::list_stocked_parts(rom, State(kPartStock + 2, 1), 0x1), (Parts{1}));
}

TEST(Items, ApplyToUnit) {
  struct Case {
    std::uint8_t kind;
    std::int32_t hp;
    std::int32_t max_hp;
    std::uint16_t flags;
    bool ok;
    std::int32_t hp_after;
    std::uint16_t flags_after;
  };
  const Case cases[] = {
      {0, 9800, 9999, 0, true, 9999, 0},           // +300, at most the maximum
      {0, 100, 9999, 0, true, 400, 0},             //
      {1, 100, 200, 0, true, 200, 0},              // +150
      {2, 100, 9999, 0x4000, true, 150, 0x4000},   // +50
      {3, 100, 9999, 0x4801, true, 100, 0x0801},   // clears the status condition only
      {4, 100, 9999, 0x4801, true, 9999, 0x0801},  // and fills HP
      {5, 0, 1001, 0, true, 500, 0},               // + max_hp >> 1
      {5, 0, -3, 0, true, -3, 0},                  // arithmetic halving: -2, at most -3
      {6, 100, 9999, 0x4000, false, 100, 0x4000},  // item 6 has no effect here
      {255, 100, 9999, 0, false, 100, 0},
  };
  for (const auto& c : cases) {
    State s = GameStateBuilder().unit(7, {.flags = c.flags, .kind = 12, .hp = c.hp, .max_hp = c.max_hp}).bytes();
    const State before = s;
    EXPECT_EQ(extraction::apply_item_to_unit(s, 7, c.kind), c.ok) << int{c.kind};
    EXPECT_EQ(get32(s, unit_at(7) + 8), c.hp_after) << int{c.kind} << ' ' << c.hp;
    EXPECT_EQ(get16(s, unit_at(7)), c.flags_after) << int{c.kind};
    if (!c.ok) {
      EXPECT_EQ(s, before);
    }
  }
  State s(kWholeState, 0);
  EXPECT_FALSE(extraction::apply_item_to_unit(s, 173, 0));
  s.pop_back();
  EXPECT_FALSE(extraction::apply_item_to_unit(s, 0, 0));
}

TEST(Repair, RepairRestoreAndTheNeedForIt) {
  GameStateBuilder b;
  b.unit(0, {.flags = 0x0800, .kind = 12, .hp = 1, .ep = 1, .max_hp = 100, .max_ep = 10})
      .unit(1, {.kind = 12, .hp = 100, .ep = 10, .max_hp = 100, .max_ep = 10})
      .unit(2, {.use_flags = 0, .kind = 12, .hp = 1, .max_hp = 100});
  State s = b.bytes();
  // A present unit (kind not 0) counts even when its in-use bit is clear.
  EXPECT_TRUE(extraction::any_unit_needs_repair(s));
  b.unit(2, {.use_flags = 0, .kind = 12, .hp = 100, .max_hp = 100});
  s = b.bytes();
  EXPECT_FALSE(extraction::any_unit_needs_repair(s));  // the only damaged unit is wrecked
  // The comparison is unsigned: a negative HP is not below the maximum.
  b.unit(3, {.kind = 12, .hp = -1, .max_hp = 100});
  EXPECT_FALSE(extraction::any_unit_needs_repair(b.bytes()));
  b.unit(3, {.kind = 12, .ep = 9, .max_ep = 10});
  EXPECT_TRUE(extraction::any_unit_needs_repair(b.bytes()));
  b.unit(3, {.kind = 12}).unit(2, {.use_flags = 0, .kind = 12, .hp = 1, .max_hp = 100});
  s = b.bytes();

  extraction::restore_all_units(s);
  EXPECT_EQ(extraction::read_unit(s, 0)->hp, 100);
  EXPECT_EQ(extraction::read_unit(s, 0)->flags, 0x0800);  // still wrecked
  EXPECT_EQ(get32(s, unit_at(2) + 8), 1);                 // not in use
  extraction::repair_unit(s, 0);
  EXPECT_EQ(extraction::read_unit(s, 0), (extraction::UnitSummary{100, 100, 10, 10, 0, 12, 0, 0, 0, 0}));
  State untouched(100, 7);
  extraction::repair_unit(untouched, 0);
  extraction::restore_all_units(untouched);
  EXPECT_EQ(untouched, State(100, 7));
  EXPECT_FALSE(extraction::any_unit_needs_repair(untouched));
}

TEST(Materials, EachKindOfRule) {
  const auto& rom = fixture_rom();
  // Units of kinds 12, 15, 40, 1, 2, 57 and a free record; list 5 (parts shop 0) holds kinds 1, 0, 2,
  // 0, 149, 0; list 4 is eight 15s that run on into list 5.
  GameStateBuilder b;
  b.unit(0, {.kind = 12})
      .unit(1, {.flags = 0x0800, .use_flags = 0x0F, .kind = 15})  // wrecked, assigned, in the formation
      .unit(2, {.kind = 40})
      .unit(3, {.kind = 1})
      .unit(5, {.kind = 2})
      .unit(160, {.use_flags = 9, .kind = 57})
      .unit(170, {.kind = 12});
  const State s = b.bytes();
  struct Case {
    std::uint8_t kind;
    Units units;
  };
  const Case cases[] = {
      {15, {}},         // rule 0
      {57, {1}},        // rule 15: one kind
      {40, {0, 170}},   // rule 252: list 2 is 12, 40; 40 itself is left out
      {41, {}},         // rule 253: an empty list
      {43, {1, 3, 5}},  // rule 254: 15, then list 5's 1 and 2
      {92, {3, 5}},     // rule 255: list 5, 1 and 2 (its 0 bytes name no unit)
      {3, {160}},       // rule 250: list 0 is 57, 92
      {200, {}},        // no record written: rule 0
  };
  for (const auto& c : cases) EXPECT_EQ(extraction::list_material_units(rom, s, c.kind), c.units) << int{c.kind};
  EXPECT_EQ(extraction::list_material_units(truncated(rom, 0x670210 + 76 * 40), s, 40), Units{});
}

TEST(Materials, HandWrittenListsAndTheImagesEnd) {
  romkit::RomBuilder rom(romkit::Revision::R1);
  rom.write_header();
  write_vorak(rom, 40, {.rule = 252});
  write_vorak(rom, 12, {.rule = 12});
  const std::uint8_t list2[] = {12, 40, 255};
  rom.write(0x75BF18 + 16, list2);
  State s(kWholeState, 0);
  write_unit(s, 0, 12);
  write_unit(s, 1, 40);
  EXPECT_EQ(extraction::list_material_units(rom.bytes(), s, 40), Units{0});
  EXPECT_EQ(extraction::list_material_units(rom.bytes(), s, 12), Units{0});  // a single rule may name itself
  // 249 is the last single kind; 250 names list 0.
  write_vorak(rom, 41, {.rule = 249});
  write_vorak(rom, 42, {.rule = 250});
  const std::uint8_t list0[] = {40, 255};
  rom.write(0x75BF18, list0);
  write_unit(s, 2, 249);
  EXPECT_EQ(extraction::list_material_units(rom.bytes(), s, 41), Units{2});
  EXPECT_EQ(extraction::list_material_units(rom.bytes(), s, 42), Units{1});
  // A list without 255 ends at the image's end.
  std::vector<std::uint8_t> cut(rom.bytes().begin(), rom.bytes().begin() + 0x75BF18 + 16 + 2);
  EXPECT_EQ(extraction::list_material_units(cut, s, 40), Units{0});
}

TEST(Build, CheckRefusals) {
  const auto& rom = fixture_rom();
  // Kind 40: cost 2,000, rule 252 (kind 12), core 7. Kind 92: cost 4,000, cores 12 and 13. Kind 45:
  // second core 9 only. Kind 46: core 64, past the stock.
  GameStateBuilder b;
  b.unit(0, {.kind = 12}).core(7, 1).core(12, 1).core(13, 1).core(9, 1);
  State s = b.bytes();
  EXPECT_EQ(extraction::check_vorak_build(rom, s, 2000, 40), 0u);  // money equal to the cost
  EXPECT_EQ(extraction::check_vorak_build(rom, s, 1999, 40), extraction::kBuildTooExpensive);
  b.core(7, 0);
  EXPECT_EQ(extraction::check_vorak_build(rom, b.bytes(), 2000, 40), extraction::kBuildNoCore);
  b.unit(0, {.kind = 15});
  EXPECT_EQ(extraction::check_vorak_build(rom, b.bytes(), 0, 40),
            extraction::kBuildTooExpensive | extraction::kBuildNoMaterial | extraction::kBuildNoCore);
  // Kind 92 needs a unit of kind 1 or 2; the second core is tested when the first is held.
  EXPECT_EQ(extraction::check_vorak_build(rom, s, 4000, 92), extraction::kBuildNoMaterial);
  b.unit(4, {.kind = 2}).core(13, 0);
  EXPECT_EQ(extraction::check_vorak_build(rom, b.bytes(), 4000, 92), extraction::kBuildNoCore);
  EXPECT_EQ(extraction::check_vorak_build(rom, s, 100, 45), 0u);
  b.core(9, 0);
  EXPECT_EQ(extraction::check_vorak_build(rom, b.bytes(), 100, 45), extraction::kBuildNoCore);
  EXPECT_EQ(extraction::check_vorak_build(rom, s, 100, 46), extraction::kBuildNoCore);
  // No record: nothing to refuse.
  EXPECT_EQ(extraction::check_vorak_build(truncated(rom, 0x670210), s, 0, 40), 0u);
}

TEST(Build, BuildVorak) {
  const auto& rom = fixture_rom();
  GameStateBuilder b;
  b.empty_party().unit(0, {.kind = 12}).unit(1, {.kind = 12}).unit_count(2).core(7, 1).core(12, 0).core(13, 5);
  State s = b.bytes();
  // Rule 252 with material unit 1: deleted, core 7 taken, the new unit takes the freed record.
  EXPECT_EQ(extraction::build_vorak(rom, s, 40, true, 1), (extraction::BuildResult{true, 1}));
  EXPECT_EQ(get16(s, unit_at(1) + 6), 40);
  EXPECT_EQ(get32(s, unit_at(1) + 8), 600);  // base HP
  EXPECT_EQ(s[kCoreStock + 7], 0);
  EXPECT_EQ(s[13060], 2);
  // Without use_material nothing is deleted.
  EXPECT_EQ(extraction::build_vorak(rom, s, 40, false, 0), (extraction::BuildResult{true, 2}));
  EXPECT_EQ(get16(s, unit_at(0) + 6), 12);
  EXPECT_EQ(s[kCoreStock + 7], 0);  // stays at 0
  // Rule 0 with use_material deletes nothing; core 12 stays at 0, core 13 goes down.
  EXPECT_EQ(extraction::build_vorak(rom, s, 12, true, 0), (extraction::BuildResult{true, 3}));
  EXPECT_EQ(get16(s, unit_at(0) + 6), 12);
  EXPECT_EQ(extraction::build_vorak(rom, s, 92, false, 0), (extraction::BuildResult{true, 4}));
  EXPECT_EQ(s[kCoreStock + 12], 0);
  EXPECT_EQ(s[kCoreStock + 13], 4);

  // Failures: no record, no whole image, a material that is no unit, a full pool.
  const State before = s;
  EXPECT_EQ(extraction::build_vorak(truncated(rom, 0x670210), s, 40, false, 0), extraction::BuildResult{});
  EXPECT_EQ(extraction::build_vorak(rom, s, 40, true, 173), extraction::BuildResult{});
  EXPECT_EQ(s, before);
  State cut = s;
  cut.pop_back();
  EXPECT_EQ(extraction::build_vorak(rom, cut, 40, false, 0), extraction::BuildResult{});
  GameStateBuilder full;
  for (std::size_t u = 0; u < 153; ++u) full.unit(u, {.kind = 12});
  State f = std::move(full).take();
  EXPECT_EQ(extraction::build_vorak(rom, f, 12, false, 0), extraction::BuildResult{});
  // A unit is made whose statistics cannot be computed: its default part lies past the ROM's end.
  auto hand = small_rom();
  write_vorak(hand, 12, {.parts = {4000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, .hp = 10});
  State t(kWholeState, 0);
  EXPECT_EQ(extraction::build_vorak(hand.bytes(), t, 12, false, 0), (extraction::BuildResult{false, 0}));
  EXPECT_EQ(get16(t, unit_at(0) + 6), 12);
  EXPECT_EQ(get32(t, unit_at(0) + 8), 10);
}

}  // namespace
