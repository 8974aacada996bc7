/*
 * Tests the party statistics helpers. They cover the rounded percentage arithmetic, the
 * recalculation of a unit's maximum HP, EP and two stats, a unit's value and repair cost, member
 * bonus rows, and loadouts. Most tests write kind records and parts into a small ROM, write units
 * into a zeroed state of kWholeState bytes, and read results back at fixed offsets from kUnit0.
 * The recalculation cases are ordered so that each adjustment can be traced: first the grade, then
 * the fitted parts, then the pilot's bonuses, then the caps. Every failure test snapshots the
 * state and checks that the failure left it byte for byte unchanged.
 */
#include "extraction/tellan_party_stats.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "party_bytes.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party.hpp"
#include "romkit/party_rules.hpp"
#include "support.hpp"

namespace {

using namespace extraction_test;
using extraction::LoadoutSlot;
using extraction::PartInfo;

// Offset of unit record 0 in the state image. The checks read current HP at +8, current EP at +12,
// max HP at +40, max EP at +44 and the two 16-bit stats at +48 and +50.
constexpr std::size_t kUnit0 = 3372;
constexpr std::uint16_t kKind = 9;
// Every case below uses 0xFFFF in a part slot to mean that no part is fitted.
constexpr std::array<std::uint16_t, 6> kNoParts{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// percent32 scales the value to v × 65,536 ÷ 100 (truncated to 32 bits), multiplies by p and keeps
// the top half, adding one when bit 15 is set. For {30, 50}: t = 19,660 and m = 983,000, which is
// 14 remainder 65,496, so bit 15 rounds the result up to 15.
TEST(Percent, WorkedNumbers) {
  struct Case {
    std::int32_t v;
    std::int32_t p;
    std::int32_t expected;
  };
  const Case cases32[] = {
      {1000, 50, 500},      // t 655,360, m 32,768,000
      {333, 50, 166},       // t 218,234, m 10,911,700, bit 15 clear
      {2000, -10, -200},    // m -13,107,200
      {40000, 10, -2554},   // 40,000 × 65,536 wraps to -1,673,527,296
      {30, 50, 15},         // m 983,000: bit 15 rounds up
      {1, 100, 1},          // m 65,500: bit 15 rounds up
      {32768, 50, -16384},  // 32,768 × 65,536 is -2^31
      {65535, 100, -1},     // t -655, m -65,500
      {65536, 50, 32750},   // (v ÷ 100) × p from here on
      {-1000, 50, -500},    // negative values too
      {-1, 50, 0},          // -1 ÷ 100 truncates to 0
      {0x7FFFFFFF, 100, 2147483600},
      {0x7FFFFFFF, 200, -96},  // the product wraps
  };
  // The failure message names both operands, so a broken case can be found among the thirteen.
  for (const auto& c : cases32) EXPECT_EQ(extraction::percent32(c.v, c.p), c.expected) << c.v << " × " << c.p;

  struct Case16 {
    std::uint16_t v;
    std::int32_t p;
    std::int32_t expected;
  };
  // percent16 reads the value as signed 16-bit and scales its magnitude, then restores the sign.
  // 0xFED4 is -300; 50 % of 300 is 150, giving -150.
  const Case16 cases16[] = {
      {0xFED4, 50, -150},  // -300: -(300 ÷ 100 × 50)
      {0x8000, 1, -327},   // the magnitude of -32,768 is 32,768
      {0xFFFF, 50, 0},     // -1: 1 ÷ 100 is 0
      {100, 50, 50},       //
      {30, 50, 15},        // rounded by bit 15
      {32767, 100, 32767}, {1000, -10, -100},
  };
  for (const auto& c : cases16) EXPECT_EQ(extraction::percent16(c.v, c.p), c.expected) << c.v << " × " << c.p;
}

// One recalculation scenario: a kind record, the unit's grade and six part ids, an optional pilot
// bonus row, and the four values expected afterwards.
struct StatsCase {
  const char* name;
  extraction_test::HandVorak vorak;
  std::uint8_t grade = 0;
  std::array<std::uint16_t, 6> parts{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  std::optional<std::array<std::int16_t, 5>> pilot;  // member 0's bonuses; nothing: no pilot
  std::int32_t max_hp;
  std::int32_t max_ep;
  std::uint16_t stat_a;
  std::uint16_t stat_b;
};

// Parts of the hand-made ROM, by their flags.
void write_stat_parts(romkit::RomBuilder& rom) {
  write_part(rom, 10, 0x20030000, 0x00010005);  // bits 29, 16, 17: stat_a += 5 twice
  // Same flags as part 10 with an amount of 3. Fitting both parts adds 5 + 5 + 3 + 3, which takes
  // stat_a from 10 to 26.
  write_part(rom, 11, 0x20030000, 0x00000003);
  write_part(rom, 12, 0x20800000, 70000);       // bit 23: max HP += 70,000
  // With base EP 1 and stat_b 1, this gives the case's EP 8 and stat_b 15.
  write_part(rom, 13, 0x2100C000, 0x00000007);  // bits 29, 24, 15, 14: EP += 7, stat_b += 7 twice
  write_part(rom, 14, 0x1FFFFFFF, 0x00FF00FF);  // every bit but 29: nothing
}

TEST(UnitStats, RecalculationWorkedNumbers) {
  auto rom = small_rom();
  write_stat_parts(rom);
  // Grade 100 adds 50 %, so HP 1000 becomes 1500; grade 101 also adds 50 %, so 333 becomes 499. A
  // stat_b of 0xFED4 (-300) gains -150 and ends at 0xFE3E (-450). Pilot bonus 1 scales stat_a and
  // bonus 2 scales stat_b, while bonuses 3 and 4 leave EP alone. HP and stat_a cap at 9,999, and
  // EP and stat_b cap at 999.
  const StatsCase cases[] = {
      {"grade 100 adds half",
       {.hp = 1000, .ep = 100, .a = 100, .b = 100},
       100,
       kNoParts,
       std::nullopt,
       1500,
       150,
       150,
       150},
      {"grade 101 halves to 50", {.hp = 333, .ep = 0, .a = 0, .b = 0}, 101, kNoParts, std::nullopt, 499, 0, 0, 0},
      {"negative stat_b grows more negative", {.hp = 10, .b = 0xFED4}, 100, kNoParts, std::nullopt, 15, 0, 0, 0xFE3E},
      {"pilot hp bonus -10",
       {.hp = 2000, .ep = 50},
       0,
       kNoParts,
       std::array<std::int16_t, 5>{-10, 0, 0, 0, 0},
       1800,
       50,
       0,
       0},
      {"pilot stat bonuses, no EP bonus",
       {.hp = 100, .ep = 100, .a = 100, .b = 200},
       0,
       kNoParts,
       std::array<std::int16_t, 5>{0, 50, -50, 99, 99},
       100,
       100,
       150,
       100},
      {"caps", {.hp = 9000, .ep = 900, .a = 9000, .b = 900}, 100, kNoParts, std::nullopt, 9999, 999, 9999, 999},
      {"just below the caps",
       {.hp = 9998, .ep = 998, .a = 9998, .b = 998},
       0,
       kNoParts,
       std::nullopt,
       9998,
       998,
       9998,
       998},
      {"a sum past 32,767 reads negative and escapes the cap",
       {.a = 30000, .b = 30000},
       100,
       kNoParts,
       std::nullopt,
       0,
       0,
       45000,
       45000},
      {"negative HP has no lower bound", {.hp = 0xFFFFFC18}, 100, kNoParts, std::nullopt, -1500, 0, 0, 0},
      {"two parts add their low halves twice to stat_a",
       {.hp = 100, .a = 10},
       0,
       {10, 0xFFFF, 11, 0xFFFF, 0xFFFF, 0xFFFF},
       std::nullopt,
       100,
       0,
       26,
       0},
      {"a part adds 70,000 to HP before the cap",
       {.hp = 100},
       0,
       {12, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
       std::nullopt,
       9999,
       0,
       0,
       0},
      {"EP and stat_b parts",
       {.hp = 1, .ep = 1, .b = 1},
       0,
       {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 13},
       std::nullopt,
       1,
       8,
       0,
       15},
      {"a part without bit 29 changes nothing",
       {.hp = 100, .ep = 10, .a = 1, .b = 1},
       0,
       {14, 14, 14, 14, 14, 14},
       std::nullopt,
       100,
       10,
       1,
       1},
      {"parts before the pilot",
       {.hp = 100, .a = 10},
       0,
       {10, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
       std::array<std::int16_t, 5>{100, 100, 0, 0, 0},
       200,
       0,
       40,
       0},
  };
  // Each case rewrites the same kind record and starts from a fresh zeroed state, so no case
  // inherits another case's unit or pilot.
  for (const auto& c : cases) {
    write_vorak(rom, kKind, c.vorak);
    std::vector<std::uint8_t> s(kWholeState, 0);
    write_unit(s, 0, kKind, c.grade, c.parts);
    // Current HP and EP are set to odd values so the checks below can show that only the maxima
    // and the stats are rewritten.
    put32(s, kUnit0 + 8, 77);  // current HP and EP stay
    put32(s, kUnit0 + 12, 66);
    if (c.pilot) write_member(s, 0, *c.pilot);
    // Pilot 255 means no pilot; with a pilot row the bonuses are stored as member 0's.
    ASSERT_TRUE(extraction::recalculate_unit_stats(rom.bytes(), s, c.pilot ? 0 : 255, 0)) << c.name;
    EXPECT_EQ(get32(s, kUnit0 + 40), c.max_hp) << c.name;
    EXPECT_EQ(get32(s, kUnit0 + 44), c.max_ep) << c.name;
    EXPECT_EQ(get16(s, kUnit0 + 48), c.stat_a) << c.name;
    EXPECT_EQ(get16(s, kUnit0 + 50), c.stat_b) << c.name;
    EXPECT_EQ(get32(s, kUnit0 + 8), 77) << c.name;
    EXPECT_EQ(get32(s, kUnit0 + 12), 66) << c.name;
  }
}

TEST(UnitStats, FailuresLeaveTheUnitUnchanged) {
  auto rom = small_rom();
  write_vorak(rom, kKind, {.hp = 500, .ep = 50, .a = 5, .b = 6});
  write_part(rom, 10, 0x20030000, 5);
  std::vector<std::uint8_t> s(kWholeState, 0);
  // Snapshots the state before each call so a partial write would show up as a mismatch.
  const auto check = [&](const char* what, std::uint8_t pilot, std::uint8_t unit) {
    const std::vector<std::uint8_t> before = s;
    EXPECT_FALSE(extraction::recalculate_unit_stats(rom.bytes(), s, pilot, unit)) << what;
    EXPECT_EQ(s, before) << what;
  };
  // Part 4000 in slot 5 lies past the small ROM's end; part 10 in slot 0 is valid, so the failure
  // comes from the later slot.
  write_unit(s, 0, kKind, 0, {10, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 4000});  // part 4000 lies past the end
  check("a part past the ROM's end", 255, 0);
  write_unit(s, 0, kKind);
  check("a pilot without a member record", 7, 0);
  // 200 names no character at all, unlike 7, which is a character without a member record.
  check("a pilot that is no character", 200, 0);
  write_unit(s, 1, 5000);  // kind 5000's record lies past the end
  check("a kind past the ROM's end", 255, 1);
  // Units run from 0 to 172, so 173 is out of range.
  check("unit 173 is no unit", 255, 173);
  // One byte short of unit 0's 56-byte record.
  std::vector<std::uint8_t> cut(kUnit0 + 55, 0);
  EXPECT_FALSE(extraction::recalculate_unit_stats(rom.bytes(), cut, 255, 0));
  // The same state and arguments succeed once the bad part is gone, so each check above failed
  // only on its own input.
  EXPECT_TRUE(extraction::recalculate_unit_stats(rom.bytes(), s, 255, 0));
}

// The value grows by percent32(value, grade) with the whole grade, and the repair cost is that sum
// ÷ 10. For 40,000 at grade 10 the increment wraps to -2,554, giving 37,446 and a cost of 3,744.
TEST(UnitValue, WorkedNumbers) {
  struct Case {
    std::uint32_t value;
    std::uint8_t grade;
    std::optional<std::uint32_t> unit_value;
    std::optional<std::uint32_t> repair_cost;
  };
  // A negative sum gives no unit value. The repair cost fails only when the quotient is negative:
  // -5 ÷ 10 truncates to 0, but -10 ÷ 10 is -1.
  const Case cases[] = {
      {40000, 10, 37446, 3744},                       // the increment is -2,554
      {12345, 0, 12345, 1234},                        //
      {9, 0, 9, 0},                                   //
      {1000, 100, 2000, 200},                         // the whole grade, not halved
      {1000, 255, 3550, 355},                         //
      {0xFFFFFFFB, 0, std::nullopt, 0},               // -5: negative, but -5 ÷ 10 is 0
      {0xFFFFFFF6, 0, std::nullopt, std::nullopt},    // -10
      {0x7FFFFFFF, 100, std::nullopt, std::nullopt},  // the sum wraps negative
  };
  auto rom = small_rom();
  for (const auto& c : cases) {
    write_vorak(rom, kKind, {.value = c.value});
    std::vector<std::uint8_t> s(kWholeState, 0);
    write_unit(s, 3, kKind, c.grade);
    EXPECT_EQ(extraction::unit_value(rom.bytes(), s, 3), c.unit_value) << c.value << " grade " << int{c.grade};
    EXPECT_EQ(extraction::unit_repair_cost(rom.bytes(), s, 3), c.repair_cost) << c.value;
  }
  // The record must end inside the image (3,428 + 56 u bytes); the kind's record inside the ROM.
  std::vector<std::uint8_t> s(kUnit0 + 56 * 4, 0);
  // Unit 3's record ends exactly at the last byte of this image.
  write_unit(s, 3, kKind);
  EXPECT_TRUE(extraction::unit_value(rom.bytes(), s, 3));
  s.pop_back();
  EXPECT_EQ(extraction::unit_value(rom.bytes(), s, 3), std::nullopt);
  EXPECT_EQ(extraction::unit_repair_cost(rom.bytes(), s, 3), std::nullopt);
  std::vector<std::uint8_t> whole(kWholeState, 0);
  // Kind 5000's record lies past the small ROM's end.
  write_unit(whole, 3, 5000);
  EXPECT_EQ(extraction::unit_value(rom.bytes(), whole, 3), std::nullopt);
  EXPECT_EQ(extraction::unit_value(rom.bytes(), whole, 173), std::nullopt);
}

// read_member_bonuses returns the stored order, and read_member_bonus_row swaps positions 1 and 3:
// {1, 2, 3, 4, -5} becomes {1, 4, 3, 2, -5}.
TEST(MemberBonuses, BothOrders) {
  const auto rom = romkit::make_fixture_rom();
  std::vector<std::uint8_t> s(kWholeState, 0);
  write_member(s, 2, {1, 2, 3, 4, -5});
  EXPECT_EQ(extraction::read_member_bonuses(rom, s, 2), (extraction::MemberBonuses{1, 2, 3, 4, -5}));
  EXPECT_EQ(extraction::read_member_bonus_row(rom, s, 2), (extraction::MemberBonusRow{1, 4, 3, 2, -5}));
  // Character 18's record comes from the ROM by area row: 10, 5, -5, 20, 50.
  EXPECT_EQ(extraction::read_member_bonus_row(rom, s, 18), (extraction::MemberBonusRow{10, 20, -5, 5, 50}));
  // Character 7 has no member record, and 87 is beyond the characters.
  EXPECT_EQ(extraction::read_member_bonuses(rom, s, 7), std::nullopt);
  EXPECT_EQ(extraction::read_member_bonus_row(rom, s, 87), std::nullopt);
}

// Slot fields come from the kind record and parts from the unit, so the expected loadout below is
// the defaults with only each slot's part replaced.
TEST(Loadouts, SlotsFromTheRecordPartsFromTheUnitWithThePilotsBonuses) {
  auto rom = small_rom();
  write_vorak(rom, kKind, {.slot_flags = {1, 2, 3, 4, 0, 0x8001}, .parts = {20, 0xFFFF, 21, 0xFFFF, 0xFFFF, 20}});
  write_part(rom, 20, 0x00000001, 1000, 200);  // takes the pilot's bonuses
  write_part(rom, 21, 0x00000002, 1000, 200);  // does not
  std::vector<std::uint8_t> s(kWholeState, 0);
  write_unit(s, 5, kKind, 0, {21, 20, 0xFFFF, 0xFFFF, 0xFFFF, 20});
  write_member(s, 1, {0, 0, 0, 20, 50});
  // Member 1's bonuses 3 and 4 (20 and 50) raise part 20's amount 1000 to 1200 and its word 200 to
  // 300, because its flags have bit 0. Part 21's flags lack bit 0, so it is left as it is.
  const PartInfo p20{.flags = 1, .amount = 1000, .id = 20, .word = 200};
  const PartInfo p20_bonus{.flags = 1, .amount = 1200, .id = 20, .word = 300};
  const PartInfo p21{.flags = 2, .amount = 1000, .id = 21, .word = 200};

  // In this data the flag is true exactly where the kind lists a default part, and the last number
  // equals the low two bits of the slot flags.
  const extraction::UnitLoadout defaults{{
      LoadoutSlot{p20, 1, true, 1},
      LoadoutSlot{std::nullopt, 2, false, 2},
      LoadoutSlot{p21, 3, true, 3},
      LoadoutSlot{std::nullopt, 4, false, 0},
      LoadoutSlot{std::nullopt, 0, false, 0},
      LoadoutSlot{p20, 0x8001, true, 1},
  }};
  EXPECT_EQ(extraction::read_vorak_default_loadout(rom.bytes(), kKind), defaults);

  auto expected = defaults;
  expected.slots[0].part = p21;
  expected.slots[1].part = p20;
  expected.slots[2].part = std::nullopt;
  expected.slots[5].part = p20;
  // Nobody holds unit 5 yet: no pilot.
  EXPECT_EQ(extraction::read_unit_loadout(rom.bytes(), s, 5), expected);
  // Bit 1 puts character 1 in the party, holding unit 5, so it now pilots that unit.
  write_character(s, 1, 0x0002, 5);
  expected.slots[1].part = p20_bonus;
  expected.slots[5].part = p20_bonus;
  EXPECT_EQ(extraction::read_unit_loadout(rom.bytes(), s, 5), expected);
  EXPECT_EQ(extraction::read_character_loadout(rom.bytes(), s, 1), expected);
  EXPECT_EQ(extraction::read_unit_loadout_with(rom.bytes(), s, 5, 1), expected);
  EXPECT_EQ(extraction::read_part_with_bonus(rom.bytes(), s, 1, 20), p20_bonus);
  EXPECT_EQ(extraction::read_part_with_bonus(rom.bytes(), s, 1, 21), p21);
  // A pilot without a member record spoils only parts that take bonuses.
  EXPECT_EQ(extraction::read_part_with_bonus(rom.bytes(), s, 9, 21), p21);
  // Part 20 needs member 9's bonuses, which do not exist, so the read fails; part 21 needs none.
  EXPECT_EQ(extraction::read_part_with_bonus(rom.bytes(), s, 9, 20), std::nullopt);
  EXPECT_EQ(extraction::read_unit_loadout_with(rom.bytes(), s, 5, 9), std::nullopt);

  // A character outside the party does not pilot; a character without a unit has no loadout.
  write_character(s, 1, 0x0001, 5);
  EXPECT_EQ(extraction::read_unit_loadout(rom.bytes(), s, 5)->slots[1].part, p20);
  write_character(s, 2, 0x0002, 255);
  EXPECT_EQ(extraction::read_character_loadout(rom.bytes(), s, 2), std::nullopt);
  EXPECT_EQ(extraction::read_character_loadout(rom.bytes(), s, 87), std::nullopt);

  // One part past the ROM's end spoils the whole loadout; so does a missing record.
  write_unit(s, 6, kKind, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 4000});
  EXPECT_EQ(extraction::read_unit_loadout(rom.bytes(), s, 6), std::nullopt);
  // A bad default part spoils the kind's whole default loadout.
  write_vorak(rom, 10, {.parts = {4000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}});
  EXPECT_EQ(extraction::read_vorak_default_loadout(rom.bytes(), 10), std::nullopt);
  EXPECT_EQ(extraction::read_vorak_default_loadout(rom.bytes(), 5000), std::nullopt);
  EXPECT_EQ(extraction::read_unit_loadout(rom.bytes(), s, 173), std::nullopt);
}

// Grade 100 raises all four values by half, and the state must come back unchanged.
TEST(UnitStats, WithoutPilotWorksOnACopy) {
  const auto rom = romkit::make_fixture_rom();
  const auto vorak = romkit::party_rules_fixture().voraks.at(40);
  auto s = romkit::GameStateBuilder()
               .empty_party()
               .unit(0, {.kind = 40, .grade = 100, .size = 0})
               .unit(1, {.use_flags = 0, .kind = 40})
               .bytes();
  const std::vector<std::uint8_t> before = s;
  const auto stats = extraction::unit_stats_without_pilot(rom, s, 0);
  EXPECT_EQ(stats, (extraction::UnitStats{.max_hp = vorak.base_hp * 3 / 2,
                                          .max_ep = vorak.base_ep * 3 / 2,
                                          .stat_a = static_cast<std::uint16_t>(vorak.stat_a * 3 / 2),
                                          .stat_b = static_cast<std::uint16_t>(vorak.stat_b * 3 / 2 + 1),
                                          .size = 0}));
  EXPECT_EQ(s, before);
  // Unit 1 has use flags 0, so it is not in use.
  EXPECT_EQ(extraction::unit_stats_without_pilot(rom, s, 1), std::nullopt);  // not in use
  // One extra byte makes the image no longer a whole state, and the call refuses it.
  s.push_back(0);
  EXPECT_EQ(extraction::unit_stats_without_pilot(rom, s, 0), std::nullopt);  // not a whole image
  EXPECT_EQ(extraction::unit_stats_without_pilot(rom, {}, 0), std::nullopt);
}

}  // namespace
