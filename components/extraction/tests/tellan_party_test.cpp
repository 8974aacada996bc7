#include "extraction/tellan_party.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "extraction/new_game.hpp"
#include "extraction/tellan_party_members.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "extraction/tellan_party_units.hpp"
#include "romkit/fixture.hpp"
#include "party_bytes.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party.hpp"
#include "support.hpp"

namespace {

using namespace extraction_test;
using extraction::FormationMember;
using extraction::PartyListEntry;
using romkit::GameStateBuilder;
using romkit::RomBuilder;
using romkit::UnitSpec;
using Units = std::vector<std::uint8_t>;

// Hand-written records: the bytes of each come straight from the record layout, not from romkit.
TEST(PartyRecords, ReadHandWrittenBytes) {
  RomBuilder builder = plain_builder();
  // clang-format off
  const std::uint8_t vorak[76] = {
      0x42, 0x01, 0xEE, 0xEE, 0x02, 0xEE, 0xEE, 0xEE,  // flags 0x0142, size 2
      0x01, 0x00, 0x05, 0x00, 0x02, 0x00, 0xFF, 0xFF,  // slots 0 and 1
      0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF,
      0xEE, 0xEE, 0xEE, 0xEE,                          // not read
      0x10, 0x27, 0x00, 0x00,                          // cost 10,000
      0x00, 0x00, 0x01, 0x00,                          // value 65,536
      0xFA, 0x07, 0xFF, 0xEE,                          // material rule 250, cores 7 and none
      1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
      0xF4, 0x01, 0x00, 0x00,                          // base HP 500
      0xFF, 0xFF, 0xFF, 0xFF,                          // base EP -1
      0x0F, 0x27, 0xE7, 0x03,                          // stat_a 9,999, stat_b 999
  };
  // clang-format on
  builder.place(0x670210 + 76 * 9, vorak);
  const std::uint8_t part[24] = {0x01, 0x00, 0x00, 0x20, 0x2C, 0x01, 0x00, 0x00, 0x0C, 0x00, 0xEE, 0xEE,
                                 0x05, 0x00, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x09, 0xEE, 0xEE, 0xEE};
  builder.place(0x66C8F8 + 24 * 7, part);

  const auto& rom = builder.bytes();
  EXPECT_EQ(extraction::read_vorak_base_stats(rom, 9),
            (extraction::VorakBaseStats{.base_hp = 500, .base_ep = -1, .stat_a = 9999, .stat_b = 999, .size = 2}));
  EXPECT_EQ(extraction::vorak_flags_and_size(rom, 9), (std::pair<std::uint16_t, std::uint8_t>{0x0142, 2}));
  EXPECT_EQ(extraction::read_vorak_requirements(rom, 9),
            (extraction::BuildRequirements{.cost = 10000, .material_rule = 250, .cores = {7, 255}}));
  EXPECT_EQ(extraction::read_part(rom, 7),
            (extraction::PartInfo{
                .flags = 0x20000001, .amount = 0x00010005, .id = 7, .word = 12, .params = 0x04030201, .extra = 9}));
}

TEST(PartyRecords, ReadTheFixtureInBothRevisions) {
  const auto f = romkit::party_fixture();
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    for (const auto& [kind, v] : f.voraks) {
      EXPECT_EQ(extraction::read_vorak_base_stats(rom, kind),
                (extraction::VorakBaseStats{v.base_hp, v.base_ep, v.stat_a, v.stat_b, v.size}))
          << kind;
      EXPECT_EQ(extraction::vorak_flags_and_size(rom, kind), std::pair(v.flags, v.size)) << kind;
      EXPECT_EQ(extraction::read_vorak_requirements(rom, static_cast<std::uint8_t>(kind)),
                (extraction::BuildRequirements{v.cost, v.material_rule, {v.first_core, v.second_core}}))
          << kind;
    }
    for (const auto& [id, p] : f.parts) {
      EXPECT_EQ(extraction::read_part(rom, id),
                (extraction::PartInfo{p.flags, p.amount, id, p.word, p.params, p.extra}))
          << id;
    }
  }
}

TEST(PartyRecords, EachEntryMovesByItsOwnRevisionOneOffset) {
  // Kind 307's record starts at 0x675D34, past the row that moves by 424 instead of 420 in revision 0.
  RomBuilder builder = plain_builder(romkit::Revision::R0);
  builder.write_u32(0x675D34 - 424 + 64, 1234);
  builder.write_u32(0x675D34 - 420 + 64, 999);
  EXPECT_EQ(extraction::read_vorak_base_stats(builder.bytes(), 307)->base_hp, 1234);
}

TEST(PartyRecords, RevisionZeroTablesLieLowerByHand) {
  // A revision-0 image by hand (game code at 0xAC, version byte 0xBC = 0). Each table sits at its
  // revision-1 offset moved by hand: -420 for the Vorak and part records, -424 for the member
  // pointers and party lists, -280 for the companions.
  std::vector<std::uint8_t> rom(0x67E200, 0);
  const std::uint8_t code[] = {'K', 'Q', 'V', 'J'};
  std::copy(std::begin(code), std::end(code), rom.begin() + 0xAC);
  const auto put = [&rom](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(0x67006C + 76 * 1 + 64, {0x09, 0x03});                      // kind 1: base HP 777
  put(0x66C754 + 24 * 2, {0x78, 0x56, 0x34, 0x12});               // part 2: flags
  put(0x67B1B4 + 4 * 40, {0x00, 0x30, 0x00, 0x08});               // character 4, row 0
  put(0x3000, {0, 0, 0x42});                                      // its alias
  put(0x67E1D8, {0x00, 0x31, 0x00, 0x08});                        // party list 0
  put(0x3100, {0x03, 0x00, 0x01, 0x0F, 0x00, 0x00, 0xFF, 0x00});  // one entry, then the end
  put(0x32AE10, {0x12, 0x00, 0x39, 0x00, 0x01, 0x00});            // companion 0

  EXPECT_EQ(extraction::read_vorak_base_stats(rom, 1)->base_hp, 777);
  EXPECT_EQ(extraction::read_part(rom, 2)->flags, 0x12345678u);
  const std::vector<std::uint8_t> state(kWholeState, 0);
  EXPECT_EQ(extraction::read_member_alias(rom, state, 4), 0x42);
  EXPECT_EQ(extraction::read_party_list(rom, 0), (std::vector<PartyListEntry>{{0x0003, 1, 15}}));
  EXPECT_EQ(extraction::read_companion(rom, 0), (extraction::CompanionEntry{18, 57, 1}));
}

TEST(PartyRecords, StopAtTheImagesEnd) {
  const auto rom = romkit::make_fixture_rom();
  // Kind 92's record ends exactly at the cut; one byte less and it is gone.
  const std::size_t vorak_end = 0x670210 + 76 * 93;
  EXPECT_TRUE(extraction::read_vorak_base_stats(truncated(rom, vorak_end), 92));
  const auto cut = truncated(rom, vorak_end - 1);
  EXPECT_EQ(extraction::read_vorak_base_stats(cut, 92), std::nullopt);
  EXPECT_EQ(extraction::vorak_flags_and_size(cut, 92), std::nullopt);
  EXPECT_EQ(extraction::read_vorak_requirements(cut, 92), std::nullopt);
  EXPECT_TRUE(extraction::read_vorak_base_stats(cut, 57));

  const std::size_t part_end = 0x66C8F8 + 24 * 150;
  EXPECT_TRUE(extraction::read_part(truncated(rom, part_end), 149));
  EXPECT_EQ(extraction::read_part(truncated(rom, part_end - 1), 149), std::nullopt);
  EXPECT_EQ(extraction::read_part(truncated(rom, part_end), 0xFFFF), std::nullopt);
  EXPECT_EQ(extraction::read_vorak_base_stats(rom, 0xFFFF), std::nullopt);  // past the image's end
}

TEST(MemberRecords, MembersComeFromTheStateAndOthersByAreaRow) {
  const auto f = romkit::party_fixture();
  romkit::MemberBytes member2{};
  member2[2] = 0x77;
  member2[15] = 0x99;
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    auto state = GameStateBuilder().member(2, member2).bytes();
    EXPECT_EQ(extraction::read_member_record(rom, state, 2), member2);
    EXPECT_EQ(extraction::read_member_alias(rom, state, 2), 0x77);

    struct Case {
      std::uint8_t area;
      std::uint8_t character;
      std::optional<std::size_t> entry;  // pointer entry, nothing when it gives no record
    };
    const Case cases[] = {
        {0, 4, 40},
        {1, 4, 40},
        {5, 4, 44},
        {10, 4, 49},
        {11, 4, 50},  // 50: character 5's first
        {12, 4, 40},
        {255, 4, 40},
        {1, 5, 50},
        {2, 5, std::nullopt},  // pointer 0
        {1, 6, std::nullopt},  // refused pointer
        {1, 87, std::nullopt},
        {1, 255, std::nullopt},
    };
    for (const auto& c : cases) {
      state[2] = c.area;
      const auto record = extraction::read_member_record(rom, state, c.character);
      if (c.entry) {
        EXPECT_EQ(record, f.member_table.at(*c.entry)) << int{c.area} << ' ' << int{c.character};
        EXPECT_EQ(extraction::read_member_alias(rom, state, c.character), f.member_table.at(*c.entry)[2]);
      } else {
        EXPECT_EQ(record, std::nullopt) << int{c.area} << ' ' << int{c.character};
        EXPECT_EQ(extraction::read_member_alias(rom, state, c.character), std::nullopt);
      }
    }
  }
  // A member's record must end inside the image; others need the area byte.
  const auto rom = romkit::make_fixture_rom();
  const std::vector<std::uint8_t> cut(3288 + 16 * 3 + 15, 0);
  EXPECT_TRUE(extraction::read_member_record(rom, cut, 2));
  EXPECT_EQ(extraction::read_member_record(rom, cut, 3), std::nullopt);
  EXPECT_EQ(extraction::read_member_record(rom, std::vector<std::uint8_t>(2, 0), 4), std::nullopt);
  EXPECT_TRUE(extraction::read_member_record(rom, std::vector<std::uint8_t>(3, 0), 4));
}

TEST(PartyLists, ReadEntriesUpToCharacter255) {
  const auto f = romkit::party_fixture();
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    for (std::size_t n = 0; n < f.party_lists.size(); ++n) {
      const auto list = extraction::read_party_list(rom, n);
      if (f.party_lists[n].refused) {
        EXPECT_EQ(list, std::nullopt) << n;
        continue;
      }
      std::vector<PartyListEntry> expected;
      for (const auto& e : f.party_lists[n].entries) expected.push_back({e.flags, e.character, e.kind});
      EXPECT_EQ(list, expected) << n;
    }
    EXPECT_EQ(extraction::read_party_list(rom, 1), std::vector<PartyListEntry>{});
    EXPECT_EQ(extraction::read_party_list(rom, 4), std::nullopt);  // pointer 0
  }
  // By hand: a list of one entry, then an image that ends inside its end entry.
  std::vector<std::uint8_t> rom(0x67E380 + 4 + 7, 0);
  const std::uint32_t at = 0x67E384;
  for (std::size_t i = 0; i < 4; ++i) rom[0x67E380 + i] = static_cast<std::uint8_t>((0x08000000 + at) >> (8 * i));
  const std::uint8_t list[] = {0x0F, 0x00, 0x04, 0x39, 0x00, 0x00, 0xFF};
  std::copy(std::begin(list), std::end(list), rom.begin() + at);
  EXPECT_EQ(extraction::read_party_list(rom, 0), std::nullopt);
  rom.push_back(0);
  EXPECT_EQ(extraction::read_party_list(rom, 0), (std::vector<PartyListEntry>{{0x000F, 4, 57}}));
}

TEST(Companions, ReadSwitchedOnEntriesBelow29) {
  const auto f = romkit::party_fixture();
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    for (std::size_t n = 0; n < 29; ++n) {
      const auto& c = f.companions[n];
      const auto entry = extraction::read_companion(rom, n);
      if (c.gate != 0) {
        EXPECT_EQ(entry, std::nullopt) << n;
      } else {
        EXPECT_EQ(entry, (extraction::CompanionEntry{c.character, c.kind, c.test})) << n;
      }
    }
    EXPECT_EQ(extraction::read_companion(rom, 29), std::nullopt);
  }
  const auto rom = romkit::make_fixture_rom();
  EXPECT_TRUE(extraction::read_companion(truncated(rom, 0x32AF28 + 8 * 29), 28));
  EXPECT_EQ(extraction::read_companion(truncated(rom, 0x32AF28 + 8 * 29 - 1), 28), std::nullopt);
}

TEST(PartyState, ReadsHandWrittenBytes) {
  // Unit 2 (at 3372 + 112), character 3 in the party holding it bound, in formation slot 1.
  std::vector<std::uint8_t> s(kWholeState, 0);
  // clang-format off
  const std::uint8_t unit[56] = {
      0x00, 0x08, 0x0B, 0x00, 0x02, 0x00, 0x39, 0x00,  // wrecked; in use, in formation, own unit; 2; kind 57
      0x2C, 0x01, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00,  // HP 300, EP 30
      0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF,
      0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF,
      0x58, 0x02, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00,  // max HP 600, max EP 100
      0x0A, 0x00, 0x0B, 0x00, 0x64, 0x02, 0x00, 0x00,  // stats 10 and 11, grade 100, large
  };
  // clang-format on
  std::copy(std::begin(unit), std::end(unit), s.begin() + 3372 + 112);
  s[13488] = 0x0A;  // character 3: in party, unit bound
  s[13490] = 2;
  s[13828] = 2;  // formation slot 1
  s[13829] = 3;
  for (const std::size_t slot : {0u, 2u, 3u, 4u, 5u}) s[13824 + 4 * slot] = 0xFF;

  EXPECT_EQ(extraction::read_unit(s, 2), (extraction::UnitSummary{.hp = 300,
                                                                  .max_hp = 600,
                                                                  .ep = 30,
                                                                  .max_ep = 100,
                                                                  .flags = 0x0800,
                                                                  .kind = 57,
                                                                  .stat_a = 10,
                                                                  .stat_b = 11,
                                                                  .grade = 100,
                                                                  .size = 2}));
  EXPECT_EQ(extraction::list_units(s), Units{2});
  EXPECT_EQ(extraction::list_wrecked_units(s), Units{2});
  EXPECT_EQ(extraction::list_party_characters(s), Units{3});
  EXPECT_EQ(extraction::character_of_unit(s, 2), 3);
  EXPECT_EQ(extraction::find_unit_of_kind(s, 57), 2);
  EXPECT_EQ(extraction::formation_slot_of(s, 3), 1);
  EXPECT_EQ(extraction::read_formation(s), (extraction::FormationView{std::nullopt, FormationMember{2, 3}, std::nullopt,
                                                                      std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(extraction::count_free_units(s), 0u);
  EXPECT_EQ(extraction::list_units_except_character(s, 3), Units{});
}

TEST(PartyState, ReadUnitsOnlyInUseAndInsideTheImage) {
  const UnitSpec spec{.flags = 0x4000,
                      .kind = 15,
                      .hp = -5,
                      .ep = 7,
                      .max_hp = 9999,
                      .max_ep = 999,
                      .stat_a = 1,
                      .stat_b = 2,
                      .grade = 3,
                      .size = 1};
  auto s = GameStateBuilder().unit(172, spec).unit(0, {.use_flags = 0, .kind = 92}).bytes();
  EXPECT_EQ(extraction::read_unit(s, 172), (extraction::UnitSummary{-5, 9999, 7, 999, 0x4000, 15, 1, 2, 3, 1}));
  EXPECT_EQ(extraction::read_unit(s, 0), std::nullopt);  // kind set, not in use
  EXPECT_EQ(extraction::list_units(s), (Units{0, 172}));
  EXPECT_EQ(extraction::find_unit_of_kind(s, 92), 0);  // in use or not
  EXPECT_EQ(extraction::find_unit_of_kind(s, 57), std::nullopt);

  // Unit numbers past 172 name the stock bytes, not a unit.
  s[3372 + 56 * 173 + 2] = 1;
  EXPECT_EQ(extraction::read_unit(s, 173), std::nullopt);
  EXPECT_EQ(extraction::read_unit(s, 255), std::nullopt);

  const std::vector<std::uint8_t> cut(s.begin(), s.begin() + 3372 + 56 * 173 - 1);
  EXPECT_EQ(extraction::read_unit(cut, 172), std::nullopt);
  EXPECT_EQ(extraction::list_units(cut), (Units{0, 172}));  // unit 172's kind still fits
  const std::vector<std::uint8_t> cut_kind(s.begin(), s.begin() + 3372 + 56 * 172 + 7);
  EXPECT_EQ(extraction::list_units(cut_kind), Units{0});
  EXPECT_TRUE(extraction::list_units({}).empty());
}

TEST(PartyState, ListsFollowCharacterFlagsAndUnits) {
  const auto s = GameStateBuilder()
                     .empty_party()
                     .unit(0, {.kind = 15})
                     .unit(1, {.flags = 0x0800, .kind = 57})
                     .unit(3, {.flags = 0x0FFF, .kind = 92})
                     .unit(4, {.kind = 15})
                     .unit(153, {.use_flags = 9, .kind = 57})
                     .character(1, 0x000B, 0)    // in party, bound to unit 0
                     .character(2, 0x0003, 1)    // in party, holds unit 1 without binding
                     .character(7, 0x0009, 3)    // bound to unit 3 but not in the party
                     .character(9, 0x000A, 153)  // in party, bound
                     .character(86, 0x0002, 4)
                     .bytes();
  EXPECT_EQ(extraction::list_units(s), (Units{0, 1, 3, 4, 153}));
  EXPECT_EQ(extraction::list_party_characters(s), (Units{1, 2, 9, 86}));
  EXPECT_EQ(extraction::list_wrecked_units(s), (Units{1, 3}));
  EXPECT_EQ(extraction::list_units_except_character(s, 2), (Units{0, 3, 4, 153}));
  EXPECT_EQ(extraction::list_units_except_character(s, 5), (Units{0, 1, 3, 4, 153}));   // no unit
  EXPECT_EQ(extraction::list_units_except_character(s, 87), (Units{0, 1, 3, 4, 153}));  // no such character
  EXPECT_EQ(extraction::character_of_unit(s, 1), 2);
  EXPECT_EQ(extraction::character_of_unit(s, 3), std::nullopt);  // its character is not in the party
  EXPECT_EQ(extraction::character_of_unit(s, 4), 86);
  // Free: unit 1 (held without binding), 3 (its holder is not in the party) and 4.
  EXPECT_EQ(extraction::count_free_units(s), 3u);
  EXPECT_EQ(extraction::count_free_units({}), 0u);
}

TEST(PartyState, FormationSlotsByUnitAndCharacter) {
  const auto s = GameStateBuilder()
                     .empty_party()
                     .formation(0, 4, 255)  // a unit without a character is present
                     .formation(2, 255, 9)  // a character without a unit is not
                     .formation(3, 1, 9)
                     .formation(5, 0, 9)
                     .bytes();
  EXPECT_EQ(extraction::read_formation(s),
            (extraction::FormationView{FormationMember{4, 255}, std::nullopt, std::nullopt, FormationMember{1, 9},
                                       std::nullopt, FormationMember{0, 9}}));
  EXPECT_EQ(extraction::formation_slot_of(s, 9), 2);  // the first slot naming it
  EXPECT_EQ(extraction::formation_slot_of(s, 3), extraction::kNoFormationSlot);
  EXPECT_EQ(extraction::kNoFormationSlot, 6);

  // Slots whose two bytes are not both inside the image are empty.
  const std::vector<std::uint8_t> cut(s.begin(), s.begin() + 13824 + 4 * 5 + 1);
  EXPECT_EQ(extraction::read_formation(cut)[5], std::nullopt);
  EXPECT_EQ(extraction::read_formation(cut)[3], (FormationMember{1, 9}));
  const std::vector<std::uint8_t> cut2(s.begin(), s.begin() + 13824 + 4 * 2 + 1);
  EXPECT_EQ(extraction::formation_slot_of(cut2, 9), extraction::kNoFormationSlot);
}

TEST(PartyState, CountsResearchAndCoresOverWholeAreas) {
  auto builder = GameStateBuilder();
  for (const std::size_t n : {0u, 1u, 152u}) builder.xolth(n, n == 1 ? 0xFF : 1);
  for (const std::size_t n : {0u, 63u}) builder.core(n, 3);
  builder.part_stock(0, 9).item(6, 99);  // neighbours that must not count
  const auto s = builder.bytes();
  EXPECT_EQ(extraction::count_researched_kinds(s), 3u);
  EXPECT_EQ(extraction::count_owned_cores(s), 2u);

  EXPECT_EQ(extraction::count_researched_kinds(std::vector<std::uint8_t>(s.begin(), s.begin() + 13435)), 3u);
  EXPECT_EQ(extraction::count_researched_kinds(std::vector<std::uint8_t>(s.begin(), s.begin() + 13434)), 0u);
  EXPECT_EQ(extraction::count_owned_cores(std::vector<std::uint8_t>(s.begin(), s.begin() + 13132)), 2u);
  EXPECT_EQ(extraction::count_owned_cores(std::vector<std::uint8_t>(s.begin(), s.begin() + 13131)), 0u);
}

// Every party operation that writes works on whole images only: one byte short or one byte long,
// it refuses (or does nothing) and leaves every byte as it was.
TEST(PartyWriters, RefuseImagesThatAreNotExactlyOneGameState) {
  const std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  // A started game with something for every operation to do: a free unit, parts in stock and on a
  // unit, cores, a companion, and wrecked units below their maxima.
  std::vector<std::uint8_t> base = *extraction::new_game_state(rom);
  ASSERT_TRUE(extraction::form_starting_party(rom, base, 0));
  const std::uint8_t leader = base[13476 + 2];  // character 0's unit
  ASSERT_LT(leader, 173);
  const auto spare = extraction::add_unit(rom, base, 12, false);
  ASSERT_TRUE(spare);
  ASSERT_TRUE(extraction::add_companion(rom, base, 0, true));
  for (std::size_t p = 0; p < 8; ++p) base[13132 + p] = 3;
  for (std::size_t core = 0; core < 64; ++core) base[13068 + core] = 1;
  const std::size_t leader_at = 3372 + std::size_t{56} * leader;
  put32(base, leader_at + 8, 1);   // HP
  put32(base, leader_at + 12, 1);  // EP
  put16(base, leader_at + 48, 0);  // stat A: recalculation puts it back
  for (std::size_t unit = 0; unit < 173; ++unit) {  // every unit wrecked: the leader is stranded
    const std::size_t at = 3372 + 56 * unit;
    if ((get16(base, at + 2) & 1) != 0) put16(base, at, static_cast<std::uint16_t>(get16(base, at) | 0x0800));
  }
  for (std::size_t i = 0; i < 3; ++i) {  // parts 0 to 2 in slots of kind 1
    put16(base, leader_at + 16 + 4 * i, 1);
    put16(base, leader_at + 18 + 4 * i, static_cast<std::uint16_t>(i));
  }

  using Operation = std::function<std::optional<bool>(extraction::MutableStateBytes)>;
  const std::pair<const char*, Operation> operations[] = {
      {"recalculate_unit_stats", [&](auto s) { return extraction::recalculate_unit_stats(rom, s, 0, leader); }},
      {"add_unit", [&](auto s) { return extraction::add_unit(rom, s, 15, false).has_value(); }},
      {"add_character", [&](auto s) { return extraction::add_character(rom, s, 4, 3, 15); }},
      {"assign_unit", [&](auto s) { return extraction::assign_unit(rom, s, 4, *spare); }},
      {"unassign_unit", [&](auto s) { return extraction::unassign_unit(rom, s, 0); }},
      {"delete_unit", [&](auto s) { return extraction::delete_unit(rom, s, *spare); }},
      {"remove_character", [&](auto s) { return extraction::remove_character(rom, s, 0); }},
      {"form_starting_party", [&](auto s) { return extraction::form_starting_party(rom, s, 1); }},
      {"join_party_list", [&](auto s) { return extraction::join_party_list(rom, s, 0); }},
      {"leave_party_list", [&](auto s) { return extraction::leave_party_list(rom, s, 0); }},
      {"add_companion", [&](auto s) { return extraction::add_companion(rom, s, 1, true); }},
      {"remove_companion", [&](auto s) { return extraction::remove_companion(rom, s, 0); }},
      {"equip_part", [&](auto s) { return extraction::equip_part(rom, s, 0, 3, 1, 5, false); }},
      {"unequip_slot_parts",
       [&](auto s) {
         extraction::unequip_slot_parts(s, leader);
         return std::optional<bool>();
       }},
      {"apply_item_to_unit", [&](auto s) { return extraction::apply_item_to_unit(s, leader, 0); }},
      {"repair_unit",
       [&](auto s) {
         extraction::repair_unit(s, leader);
         return std::optional<bool>();
       }},
      {"restore_all_units",
       [&](auto s) {
         extraction::restore_all_units(s);
         return std::optional<bool>();
       }},
      {"repair_leader_if_stranded",
       [&](auto s) {
         extraction::repair_leader_if_stranded(s);
         return std::optional<bool>();
       }},
      {"build_vorak", [&](auto s) { return extraction::build_vorak(rom, s, 12, false, 0).success; }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    // On the whole image the operation does its work, so a refusal below is the size rule's.
    std::vector<std::uint8_t> whole = base;
    EXPECT_NE(operation(whole), std::optional<bool>(false));
    EXPECT_TRUE(whole != base);
    for (const std::size_t length : {kWholeState - 1, kWholeState + 1}) {
      SCOPED_TRACE(length);
      std::vector<std::uint8_t> image = base;
      image.resize(length, 0);
      const std::vector<std::uint8_t> before = image;
      EXPECT_NE(operation(image), std::optional<bool>(true));
      EXPECT_TRUE(image == before);
    }
  }
}

}  // namespace
