#include "extraction/tellan_party_members.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "extraction/new_game.hpp"
#include "party_bytes.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party.hpp"
#include "romkit/party_rules.hpp"
#include "support.hpp"

namespace {

using namespace extraction_test;
using extraction::FormationMember;
using extraction::FormationView;
using romkit::GameStateBuilder;
using State = std::vector<std::uint8_t>;

constexpr std::uint16_t kBadKind = 0xFFFF;

std::uint16_t use_flags(const State& s, std::size_t u) { return get16(s, unit_at(u) + 2); }
bool record_is_zero(const State& s, std::size_t u) {
  return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(unit_at(u)),
                     s.begin() + static_cast<std::ptrdiff_t>(unit_at(u) + 56), [](std::uint8_t b) { return b == 0; });
}
bool units_equal(const State& a, const State& b) {
  return std::equal(a.begin() + 3372, a.begin() + 13060, b.begin() + 3372);
}

class Members : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(extraction::read_vorak_base_stats(rom, kBadKind), std::nullopt); }
  const std::vector<std::uint8_t>& rom = fixture_rom();
  State s = GameStateBuilder().empty_party().bytes();
};

TEST_F(Members, AddUnitWritesTheRecordsValues) {
  // Kind 1: flags 0x0002, slots {1:1, 2:2, 1:-, 0:-, 0:-, 3:3}, HP 500, EP 80, stats 30 and 20.
  s = GameStateBuilder().empty_party().unit(0, {.kind = 15}).unit(2, {.kind = 15}).unit_count(77).bytes();
  ASSERT_EQ(extraction::add_unit(rom, s, 1, false), 1);
  // clang-format off
  const std::uint8_t expected[56] = {
      0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00,  // flags, in use, index 1, kind 1
      0xF4, 0x01, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00,  // HP 500, EP 80
      0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x02, 0x00, 0x01, 0x00, 0xFF, 0xFF,
      0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x03, 0x00,
      0xF4, 0x01, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00,  // max HP 500, max EP 80
      0x1E, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00,  // stats 30 and 20, grade 0, size 0
  };
  // clang-format on
  EXPECT_TRUE(
      std::equal(std::begin(expected), std::end(expected), s.begin() + static_cast<std::ptrdiff_t>(unit_at(1))));
  EXPECT_EQ(s[kUnitCount], 3);  // recounted to 2 over 0..152, then one more

  // An own unit goes to 153 and only adds one.
  ASSERT_EQ(extraction::add_unit(rom, s, 92, true), 153);
  EXPECT_EQ(s[kUnitCount], 4);
  EXPECT_EQ(s[unit_at(153) + 53], 2);  // large
  EXPECT_EQ(get16(s, unit_at(153) + 4), 153);
  // The next ordinary unit takes 3, the lowest free record; the recount leaves the own unit out.
  EXPECT_EQ(extraction::add_unit(rom, s, 15, false), 3);
  EXPECT_EQ(s[kUnitCount], 4);
}

TEST_F(Members, AddUnitFailsOnFullPoolsAndBadKinds) {
  GameStateBuilder full;
  for (std::size_t u = 0; u < 153; ++u) full.unit(u, {.kind = 15});
  s = std::move(full).take();
  State before = s;
  EXPECT_EQ(extraction::add_unit(rom, s, 15, false), std::nullopt);
  EXPECT_TRUE(units_equal(s, before));
  EXPECT_EQ(s[kUnitCount], 153);                           // the recount stays
  ASSERT_EQ(extraction::add_unit(rom, s, 15, true), 153);  // the own pool is apart

  GameStateBuilder own;
  for (std::size_t u = 153; u < 173; ++u) own.unit(u, {.use_flags = 9, .kind = 57});
  own.unit_count(20);
  s = std::move(own).take();
  before = s;
  EXPECT_EQ(extraction::add_unit(rom, s, 57, true), std::nullopt);
  EXPECT_EQ(s, before);

  s = GameStateBuilder().unit(0, {.kind = 15}).unit(1, {.kind = 15}).bytes();
  before = s;
  EXPECT_EQ(extraction::add_unit(rom, s, kBadKind, false), std::nullopt);
  EXPECT_TRUE(units_equal(s, before));
  EXPECT_EQ(s[kUnitCount], 2);
  // A record whose kind is set but whose in-use bit is clear is free.
  s = GameStateBuilder().unit(0, {.use_flags = 0, .kind = 15}).bytes();
  EXPECT_EQ(extraction::add_unit(rom, s, 57, false), 0);
  s.push_back(0);
  EXPECT_EQ(extraction::add_unit(rom, s, 57, false), std::nullopt);
}

TEST_F(Members, AddCharacterReportsSuccessWithoutAUnit) {
  const State before = s;
  EXPECT_TRUE(extraction::add_character(rom, s, 9, 0x0002, kBadKind));
  EXPECT_EQ(flags_of(s, 9), 0x0003);  // the flags and bit 0
  EXPECT_EQ(unit_of(s, 9), 255);
  EXPECT_TRUE(units_equal(s, before));

  EXPECT_TRUE(extraction::add_character(rom, s, 10, 0x0010, 0));  // kind 0: no unit
  EXPECT_EQ(flags_of(s, 10), 0x0011);
  EXPECT_EQ(unit_of(s, 10), 255);

  EXPECT_FALSE(extraction::add_character(rom, s, 87, 0x0002, 15));
  s.pop_back();
  EXPECT_FALSE(extraction::add_character(rom, s, 9, 0x0002, 15));
}

TEST_F(Members, AddCharacterWithBit2MakesAFullOwnUnit) {
  ASSERT_TRUE(extraction::add_character(rom, s, 18, 0x0006, 40));
  EXPECT_EQ(unit_of(s, 18), 153);
  EXPECT_EQ(use_flags(s, 153), 0x0D);
  EXPECT_EQ(s[unit_at(153) + 52], 100);
  const auto unit = extraction::read_unit(s, 153);
  ASSERT_TRUE(unit);
  // Kind 40: HP 600 and EP 70 with grade 100 (half again), then character 18's HP bonus of 10 %.
  EXPECT_EQ(unit->max_hp, 990);
  EXPECT_EQ(unit->max_ep, 105);
  EXPECT_EQ(unit->hp, unit->max_hp);
  EXPECT_EQ(unit->ep, unit->max_ep);

  // Without bit 2 an ordinary unit with grade 0.
  ASSERT_TRUE(extraction::add_character(rom, s, 19, 0x0003, 40));
  EXPECT_EQ(unit_of(s, 19), 0);
  EXPECT_EQ(use_flags(s, 0), 0x05);
  EXPECT_EQ(s[unit_at(0) + 52], 0);
  EXPECT_EQ(extraction::read_unit(s, 0)->hp, 666);  // character 19's bonus is 11 %

  // A pilot without a member record: the unit is made and held, the statistics are not.
  EXPECT_FALSE(extraction::add_character(rom, s, 7, 0x0003, 40));
  EXPECT_EQ(unit_of(s, 7), 1);
  EXPECT_EQ(use_flags(s, 1), 0x05);
}

TEST_F(Members, AssignAndUnassign) {
  s = GameStateBuilder().empty_party().character(1, 0x0003, 255).bytes();
  ASSERT_EQ(extraction::add_unit(rom, s, 40, false), 0);
  put32(s, unit_at(0) + 8, 5000);  // HP and EP above the maxima
  put32(s, unit_at(0) + 12, 5000);
  write_member(s, 1, {100, 0, 0, 0, 0});
  ASSERT_TRUE(extraction::assign_unit(rom, s, 1, 0));
  EXPECT_EQ(unit_of(s, 1), 0);
  EXPECT_EQ(use_flags(s, 0), 0x05);
  EXPECT_EQ(get32(s, unit_at(0) + 40), 1200);  // doubled by the pilot
  EXPECT_EQ(get32(s, unit_at(0) + 8), 5000);   // current values untouched

  ASSERT_TRUE(extraction::unassign_unit(rom, s, 1));
  EXPECT_EQ(unit_of(s, 1), 255);
  EXPECT_EQ(use_flags(s, 0), 0x01);
  EXPECT_EQ(get32(s, unit_at(0) + 40), 600);
  EXPECT_EQ(get32(s, unit_at(0) + 8), 600);  // clamped
  EXPECT_EQ(get32(s, unit_at(0) + 12), 70);
  EXPECT_TRUE(extraction::unassign_unit(rom, s, 1));  // nothing to do

  EXPECT_FALSE(extraction::assign_unit(rom, s, 1, 173));
  EXPECT_FALSE(extraction::assign_unit(rom, s, 87, 0));
  EXPECT_EQ(unit_of(s, 1), 255);
  // A failed recalculation is reported and changes nothing: a unit byte naming no unit stays.
  s[13476 + 4 * 1 + 2] = 200;
  State before = s;
  EXPECT_FALSE(extraction::unassign_unit(rom, s, 1));
  EXPECT_EQ(s, before);
  // A unit whose slot 3 holds a part without a record (past the end of a cut cartridge) can be
  // neither unassigned nor deleted.
  const std::vector<std::uint8_t> cut(rom.begin(), rom.begin() + 0x700000);
  ASSERT_TRUE(extraction::assign_unit(cut, s, 1, 0));
  put16(s, unit_at(0) + 18 + 4 * 3, 0xFFFE);
  before = s;
  EXPECT_FALSE(extraction::unassign_unit(cut, s, 1));
  EXPECT_EQ(s, before);
  EXPECT_FALSE(extraction::delete_unit(cut, s, 0));
  EXPECT_EQ(s, before);
}

TEST_F(Members, DeleteUnitUnassignsItsHolderAndCountsDown) {
  s = GameStateBuilder().empty_party().character(2, 0x0013, 255).bytes();
  ASSERT_EQ(extraction::add_unit(rom, s, 15, false), 0);
  ASSERT_TRUE(extraction::assign_unit(rom, s, 2, 0));
  s[13824 + 4 * 3] = 0;  // formation slot 3 holds it
  s[13824 + 4 * 3 + 1] = 2;
  ASSERT_EQ(s[kUnitCount], 1);
  ASSERT_TRUE(extraction::delete_unit(rom, s, 0));
  EXPECT_TRUE(record_is_zero(s, 0));
  EXPECT_EQ(unit_of(s, 2), 255);
  EXPECT_EQ(s[kUnitCount], 0);
  EXPECT_EQ(extraction::read_formation(s)[3], (FormationMember{0, 2}));  // left to sync_formation
  extraction::sync_formation(s);
  EXPECT_EQ(extraction::read_formation(s)[3], std::nullopt);
  EXPECT_EQ(flags_of(s, 2), 0x0003);

  // Deleting a record that is not in use still counts down, wrapping: callers delete only units in use.
  ASSERT_TRUE(extraction::delete_unit(rom, s, 5));
  EXPECT_EQ(s[kUnitCount], 255);
  EXPECT_FALSE(extraction::delete_unit(rom, s, 173));
  EXPECT_EQ(s[kUnitCount], 255);
}

TEST_F(Members, RemoveCharacter) {
  // Bits 1 and 3 (and 4): the bound unit is zeroed, the count stays, the slot is emptied.
  ASSERT_TRUE(extraction::add_character(rom, s, 18, 0x000F, 15));
  ASSERT_EQ(unit_of(s, 18), 153);
  extraction::place_in_formation(s, 2, 18);
  ASSERT_EQ(flags_of(s, 18), 0x001F);
  const std::uint8_t count = s[kUnitCount];
  ASSERT_TRUE(extraction::remove_character(rom, s, 18));
  EXPECT_TRUE(record_is_zero(s, 153));
  EXPECT_EQ(s[kUnitCount], count);
  EXPECT_EQ(flags_of(s, 18), 0x0001);
  EXPECT_EQ(unit_of(s, 18), 255);
  EXPECT_EQ(extraction::read_formation(s)[2], std::nullopt);

  // Without bit 3 the unit stays, unassigned.
  ASSERT_TRUE(extraction::add_character(rom, s, 19, 0x0003, 15));
  ASSERT_TRUE(extraction::remove_character(rom, s, 19));
  EXPECT_EQ(unit_of(s, 19), 255);
  EXPECT_EQ(use_flags(s, 0), 0x01);
  EXPECT_EQ(flags_of(s, 19), 0x0001);

  // A character not in the party: nothing changes.
  s[13476 + 4 * 20 + 2] = 0;
  put16(s, 13476 + 4 * 20, 0x0019);
  const State before = s;
  EXPECT_TRUE(extraction::remove_character(rom, s, 20));
  EXPECT_EQ(s, before);
}

TEST_F(Members, FormationRulesForLargeUnits) {
  // Characters 1..6 with units 1..6; unit 4 is large.
  GameStateBuilder b;
  b.empty_party();
  for (std::uint8_t c = 1; c <= 6; ++c) b.unit(c, {.kind = 15, .size = static_cast<std::uint8_t>(c == 4 ? 2 : 0)});
  for (std::uint8_t c = 1; c <= 6; ++c) b.character(c, 0x0007, c);
  s = std::move(b).take();
  extraction::place_in_formation(s, 3, 1);
  extraction::place_in_formation(s, 4, 2);
  extraction::place_in_formation(s, 5, 3);
  extraction::place_in_formation(s, 0, 5);
  EXPECT_EQ(extraction::read_formation(s),
            (FormationView{FormationMember{5, 5}, std::nullopt, std::nullopt, FormationMember{1, 1},
                           FormationMember{2, 2}, FormationMember{3, 3}}));
  // A large unit in slot 4 empties slots 3, 4 and 5.
  extraction::place_in_formation(s, 4, 4);
  EXPECT_EQ(extraction::read_formation(s), (FormationView{FormationMember{5, 5}, std::nullopt, std::nullopt,
                                                          std::nullopt, FormationMember{4, 4}, std::nullopt}));
  for (const std::size_t c : {1u, 2u, 3u}) {
    EXPECT_EQ(flags_of(s, c), 0x0007) << c;
    EXPECT_EQ(use_flags(s, c), 0x0001) << c;
  }
  EXPECT_EQ(flags_of(s, 4), 0x0017);
  EXPECT_EQ(use_flags(s, 4), 0x0003);
  EXPECT_EQ(extraction::check_large_unit_row(s, 4, 4), (extraction::LargeUnitRowCheck{2, 4}));

  // Clearing slot 5 clears the large unit in the middle.
  State cleared = s;
  extraction::clear_formation_slot(cleared, 5);
  EXPECT_EQ(extraction::read_formation(cleared)[4], std::nullopt);
  EXPECT_EQ(flags_of(cleared, 4), 0x0007);
  // A small unit in slot 3 while slot 4 holds the large one empties slot 4.
  extraction::place_in_formation(s, 3, 6);
  EXPECT_EQ(extraction::read_formation(s), (FormationView{FormationMember{5, 5}, std::nullopt, std::nullopt,
                                                          FormationMember{6, 6}, std::nullopt, std::nullopt}));
  EXPECT_EQ(use_flags(s, 4), 0x0001);
  // The large unit in slot 1 takes row 0.
  extraction::place_in_formation(s, 1, 4);
  EXPECT_EQ(extraction::read_formation(s), (FormationView{std::nullopt, FormationMember{4, 4}, std::nullopt,
                                                          FormationMember{6, 6}, std::nullopt, std::nullopt}));
  EXPECT_EQ(flags_of(s, 5), 0x0007);

  // Slots above 5, characters without a unit: nothing.
  const State before = s;
  extraction::place_in_formation(s, 6, 1);
  extraction::place_in_formation(s, 0, 30);
  extraction::clear_formation_slot(s, 6);
  EXPECT_EQ(s, before);
}

TEST_F(Members, FormationOnAShortImageTouchesOnlyWhatIsInside) {
  GameStateBuilder b;
  b.empty_party().unit(1, {.use_flags = 3, .kind = 15}).character(1, 0x0017, 1).formation(5, 1, 1);
  const State whole = b.bytes();
  State cut(whole.begin(), whole.begin() + 13824 + 4 * 5 + 1);  // slot 5's character byte is cut off
  extraction::clear_formation_slot(cut, 5);
  EXPECT_EQ(cut.back(), 255);
  EXPECT_EQ(use_flags(cut, 1), 0x0001);
  State tiny(10, 0);
  extraction::place_in_formation(tiny, 0, 0);
  extraction::clear_formation_slot(tiny, 0);
  extraction::sync_formation(tiny);
  EXPECT_EQ(tiny, State(10, 0));
}

TEST_F(Members, SyncFormationFollowsTheCharactersUnits) {
  s = GameStateBuilder()
          .empty_party()
          .unit(1, {.kind = 15})
          .unit(2, {.kind = 15})
          .unit(3, {.flags = 0x0800, .kind = 15})
          .unit(4, {.kind = 15})
          .character(1, 0x0007, 1)
          .character(2, 0x0007, 2)
          .character(3, 0x0007, 3)
          .bytes();
  extraction::place_in_formation(s, 2, 1);
  extraction::place_in_formation(s, 0, 2);
  extraction::place_in_formation(s, 5, 3);
  // Character 1 unassigned: its slot 2 empties.
  ASSERT_TRUE(extraction::unassign_unit(rom, s, 1));
  // Character 2 takes unit 4: the slot follows. Character 3's unit is wrecked but unchanged: it stays.
  s[13476 + 4 * 2 + 2] = 4;
  extraction::sync_formation(s);
  EXPECT_EQ(extraction::read_formation(s), (FormationView{FormationMember{4, 2}, std::nullopt, std::nullopt,
                                                          std::nullopt, std::nullopt, FormationMember{3, 3}}));
  EXPECT_EQ(use_flags(s, 1), 0x0001);
  EXPECT_EQ(flags_of(s, 1), 0x0007);
  EXPECT_EQ(use_flags(s, 2), 0x0001);  // lost the formation bit
  EXPECT_EQ(use_flags(s, 4), 0x0003);
  EXPECT_EQ(flags_of(s, 2), 0x0017);
  // A new unit that is wrecked empties the slot.
  s[13476 + 4 * 2 + 2] = 3;
  extraction::sync_formation(s);
  EXPECT_EQ(extraction::read_formation(s)[0], std::nullopt);
  EXPECT_EQ(flags_of(s, 2), 0x0007);
}

TEST_F(Members, SyncFormationKeepsTheBitsOfAUnitHandedToAnEarlierSlot) {
  s = GameStateBuilder()
          .empty_party()
          .unit(1, {.kind = 15})
          .unit(2, {.kind = 15})
          .character(1, 0x0007, 1)
          .character(2, 0x0007, 2)
          .bytes();
  extraction::place_in_formation(s, 0, 1);
  extraction::place_in_formation(s, 3, 2);
  // Character 1 takes character 2's unit: slot 0 now holds unit 2, slot 3 empties.
  ASSERT_TRUE(extraction::unassign_unit(rom, s, 2));
  ASSERT_TRUE(extraction::unassign_unit(rom, s, 1));
  ASSERT_TRUE(extraction::assign_unit(rom, s, 1, 2));
  extraction::sync_formation(s);
  EXPECT_EQ(extraction::read_formation(s), (FormationView{FormationMember{2, 1}, std::nullopt, std::nullopt,
                                                          std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(use_flags(s, 2) & 0x0002, 0x0002);  // still in the formation
  EXPECT_EQ(use_flags(s, 1) & 0x0002, 0);
  EXPECT_EQ(flags_of(s, 1) & 0x0010, 0x0010);
  EXPECT_EQ(flags_of(s, 2) & 0x0010, 0);
}

TEST_F(Members, CheckLargeUnitRow) {
  GameStateBuilder b;
  b.empty_party()
      .unit(1, {.kind = 92, .size = 2})
      .unit(2, {.kind = 15})
      .unit(3, {.kind = 15})
      .character(1, 0x0013, 2)
      .character(2, 0x0013, 3)
      .character(3, 0x0003, 255)
      .character(4, 0x0013, 255)  // bit 4 without a slot
      .formation(1, 2, 1)
      .formation(3, 3, 2);
  s = b.bytes();
  using Check = extraction::LargeUnitRowCheck;
  EXPECT_EQ(extraction::check_large_unit_row(s, 1, 2), (Check{2, 1}));  // not large
  EXPECT_EQ(extraction::check_large_unit_row(s, 3, 1), (Check{2, 6}));  // not in the formation
  EXPECT_EQ(extraction::check_large_unit_row(s, 1, 1), (Check{2, 1}));  // alone in a middle slot
  EXPECT_EQ(extraction::check_large_unit_row(s, 2, 1), (Check{0, 3}));  // alone, not in the middle
  b.formation(5, 9, 9);
  s = b.bytes();
  EXPECT_EQ(extraction::check_large_unit_row(s, 2, 1), (Check{1, 3}));  // another unit in the row
  EXPECT_EQ(extraction::check_large_unit_row(s, 4, 1), (Check{1, 6}));  // no slot: row 1 is looked at
}

TEST_F(Members, RepairLeaderIfStranded) {
  GameStateBuilder b;
  b.empty_party()
      .unit(0, {.flags = 0x0801, .kind = 15, .hp = 1, .ep = 2, .max_hp = 100, .max_ep = 20})
      .unit(1, {.flags = 0x0800, .kind = 15, .hp = 1, .max_hp = 100})
      .character(0, 0x0003, 0)
      .character(1, 0x0003, 1)
      .character(2, 0x0003, 255)
      .character(3, 0x0001, 5);  // not in the party
  s = b.bytes();
  extraction::repair_leader_if_stranded(s);
  EXPECT_EQ(extraction::read_unit(s, 0), (extraction::UnitSummary{100, 100, 20, 20, 0x0001, 15, 0, 0, 0, 0}));
  EXPECT_EQ(extraction::read_unit(s, 1)->hp, 1);

  // One party character with a unit that is not wrecked: nothing changes, even for a wrecked leader.
  b.unit(1, {.kind = 15, .hp = 1, .max_hp = 100});
  s = b.bytes();
  const State before = s;
  extraction::repair_leader_if_stranded(s);
  EXPECT_EQ(s, before);
}

TEST_F(Members, Companions) {
  // Companion n is character 18 + n with kinds 15, 57, 92 in turn and presence test n % 5; 5 is off.
  ASSERT_TRUE(extraction::add_companion(rom, s, 2, true));
  EXPECT_EQ(flags_of(s, 20), 0x000F);
  EXPECT_EQ(unit_of(s, 20), 153);
  EXPECT_EQ(kind_of(s, 153), 92);
  EXPECT_EQ(use_flags(s, 153), 0x0D);
  ASSERT_TRUE(extraction::add_companion(rom, s, 3, false));
  EXPECT_EQ(flags_of(s, 21), 0x0007);
  EXPECT_EQ(unit_of(s, 21), 255);
  EXPECT_FALSE(extraction::add_companion(rom, s, 5, true));
  EXPECT_FALSE(extraction::add_companion(rom, s, 29, false));
  EXPECT_EQ(flags_of(s, 23), 0);

  ASSERT_TRUE(extraction::remove_companion(rom, s, 2));
  EXPECT_EQ(flags_of(s, 20), 0x0001);
  EXPECT_TRUE(record_is_zero(s, 153));
  EXPECT_FALSE(extraction::remove_companion(rom, s, 17));

  // Tests 0 always, 1 the entry's own character known, 2 character 18, 3 character 19, 4 never.
  s = GameStateBuilder().empty_party().bytes();
  EXPECT_TRUE(extraction::companion_present(rom, s, 0));
  EXPECT_FALSE(extraction::companion_present(rom, s, 1));
  EXPECT_FALSE(extraction::companion_present(rom, s, 2));
  EXPECT_FALSE(extraction::companion_present(rom, s, 3));
  EXPECT_FALSE(extraction::companion_present(rom, s, 4));
  put16(s, 13476 + 4 * 19, 0x0001);  // companion 1's character, and the one test 3 reads
  EXPECT_TRUE(extraction::companion_present(rom, s, 1));
  EXPECT_TRUE(extraction::companion_present(rom, s, 3));
  EXPECT_FALSE(extraction::companion_present(rom, s, 2));
  put16(s, 13476 + 4 * 18, 0x0002);  // in the party but not known
  EXPECT_FALSE(extraction::companion_present(rom, s, 2));
  put16(s, 13476 + 4 * 18, 0x0001);
  EXPECT_TRUE(extraction::companion_present(rom, s, 2));
  EXPECT_FALSE(extraction::companion_present(rom, s, 5));   // switched off
  EXPECT_FALSE(extraction::companion_present(rom, s, 29));  // no such companion
}

TEST_F(Members, PartyLists) {
  // List 0: characters 1 (kind 15), 2 (own unit of kind 57) and 3 (no unit).
  ASSERT_TRUE(extraction::join_party_list(rom, s, 0));
  EXPECT_EQ(unit_of(s, 1), 0);
  EXPECT_EQ(unit_of(s, 2), 153);
  EXPECT_EQ(flags_of(s, 3), 0x0001);
  EXPECT_FALSE(extraction::join_party_list(rom, s, 2));  // refused pointer
  EXPECT_FALSE(extraction::join_party_list(rom, s, 4));  // no list
  State other = s;
  EXPECT_FALSE(extraction::join_party_list(rom, other, 3));  // character 6 has no member record

  // Leaving: character 1's unit stays unassigned, character 2's bound unit is zeroed.
  put16(s, unit_at(0), 0x0800);  // wreck unit 0 so the repair has something to do
  s[13476] = 0x03;
  s[13476 + 2] = 0;  // character 0 holds it too
  ASSERT_TRUE(extraction::leave_party_list(rom, s, 0));
  EXPECT_EQ(flags_of(s, 1), 0x0001);
  EXPECT_TRUE(record_is_zero(s, 153));
  // Character 0 is the only party character left and its unit was wrecked: repaired.
  EXPECT_EQ(get16(s, unit_at(0)) & 0x0800, 0);
  EXPECT_FALSE(extraction::leave_party_list(rom, s, 2));
  // An empty list changes nothing, but a short image is refused all the same.
  State short_state(100, 0);
  EXPECT_TRUE(extraction::join_party_list(rom, s, 1));
  EXPECT_FALSE(extraction::join_party_list(rom, short_state, 1));
  EXPECT_FALSE(extraction::leave_party_list(rom, short_state, 1));
}

TEST(StartingParty, EachChoice) {
  const auto rules = romkit::party_rules_fixture();
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    const std::tuple<unsigned, int, bool> choices[] = {{1, 15, false}, {2, 92, true}, {3, 57, false}, {0, 57, false}};
    for (const auto& [choice, kind, large] : choices) {
      auto state = extraction::new_game_state(rom);
      ASSERT_TRUE(state);
      State& s = *state;
      s[3282] = 99;  // party level
      ASSERT_TRUE(extraction::form_starting_party(rom, s, choice)) << choice;
      EXPECT_EQ(kind_of(s, 0), kind) << choice;
      EXPECT_EQ(s[unit_at(0) + 53] == 2, large);
      EXPECT_EQ(unit_of(s, 0), 0);
      EXPECT_EQ(use_flags(s, 0), 0x07);
      EXPECT_EQ(flags_of(s, 0) & 0x13, 0x13);
      // List 0 placed: character 1 (unit 1) in slot 4, character 2 (own unit 153) in slot 0 unless a
      // large unit holds row 0; character 3 has no unit and slot 2 stays empty.
      const auto slot0 = large ? std::nullopt : std::optional{FormationMember{153, 2}};
      EXPECT_EQ(extraction::read_formation(s), (FormationView{slot0, FormationMember{0, 0}, std::nullopt, std::nullopt,
                                                              FormationMember{1, 1}, std::nullopt}))
          << choice;
      EXPECT_EQ(use_flags(s, 153), large ? 0x0D : 0x0F);
      EXPECT_EQ(use_flags(s, 1), 0x07);
      EXPECT_EQ(flags_of(s, 2) & 0x1F, large ? 0x0F : 0x1F);
      EXPECT_EQ(s[kUnitCount], 3);
      // Bonus rows times the party level, 16-bit: 700 × 99 = 69,300 wraps to 3,764.
      for (std::size_t m = 1; m <= 3; ++m) {
        for (std::size_t i = 0; i < 5; ++i) {
          EXPECT_EQ(get16(s, 3288 + 16 * m + 4 + 2 * i), static_cast<std::uint16_t>(rules.bonus_rows[m - 1][i] * 99u))
              << m << ' ' << i;
        }
      }
      EXPECT_EQ(get16(s, 3288 + 16 * 2 + 12), 3764);
    }
  }
}

TEST(StartingParty, ALargeMemberUnitOutsideAMiddleSlotStaysOut) {
  // Character 2 of list 0 brings a unit of the large kind 92, meant for slot 0 beside the leader.
  auto rom = romkit::make_fixture_rom();
  const auto list0 = static_cast<std::size_t>(get32(rom, 0x67E380) - 0x08000000);
  ASSERT_EQ(rom.at(list0 + 4 + 2), 2);
  rom.at(list0 + 4 + 3) = 92;
  auto s = extraction::new_game_state(rom).value();
  ASSERT_TRUE(extraction::form_starting_party(rom, s, 1));
  ASSERT_EQ(unit_of(s, 2), 153);
  ASSERT_EQ(s[unit_at(153) + 53], 2);
  EXPECT_EQ(extraction::read_formation(s), (FormationView{std::nullopt, FormationMember{0, 0}, std::nullopt,
                                                          std::nullopt, FormationMember{1, 1}, std::nullopt}));
  EXPECT_EQ(use_flags(s, 153), 0x0D);
  EXPECT_EQ(flags_of(s, 2) & 0x1F, 0x0F);  // in the party, not in the formation
}

TEST(StartingParty, KeepsTheBaseHpAndFailsWithoutWhatItNeeds) {
  const auto rom = romkit::make_fixture_rom();
  auto s = extraction::new_game_state(rom).value();
  ASSERT_TRUE(extraction::form_starting_party(rom, s, 1));
  EXPECT_EQ(get32(s, unit_at(0) + 8), 420);  // kind 15's base HP, not the recalculated maximum
  EXPECT_EQ(get32(s, unit_at(0) + 12), 60);

  State short_state(16143, 0);
  EXPECT_FALSE(extraction::form_starting_party(rom, short_state, 1));
  // Without party list 0 the operation fails after character 0's unit and slot.
  auto no_list = rom;
  for (std::size_t i = 0; i < 4; ++i) no_list[0x67E380 + i] = 0;
  s = extraction::new_game_state(rom).value();
  EXPECT_FALSE(extraction::form_starting_party(no_list, s, 1));
  EXPECT_EQ(extraction::read_formation(s)[1], (FormationMember{0, 0}));
}

}  // namespace
