#include "extraction/new_game.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "base/error_chain.hpp"
#include "romkit/game_state.hpp"
#include "romkit/party.hpp"
#include "support.hpp"

namespace {

using namespace extraction_test;
using formats::SaveDataError;
using romkit::RomBuilder;

constexpr std::size_t kStateSize = 16144;
constexpr std::size_t kGroups = 0x66C8D0;
constexpr std::size_t kMembers = 0x67AC4C;

std::string text(const SaveDataError& e) { return formats::to_string(e); }

// The new image as a list of (offset, value) bytes; every byte not listed is 0.
std::vector<std::pair<std::size_t, std::uint8_t>> new_image_bytes(const std::array<std::uint8_t, 64>& members,
                                                                  const std::set<std::size_t>& group0) {
  std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
  for (std::size_t i = 0; i < 64; ++i) bytes.emplace_back(3288 + i, members[i]);
  for (std::size_t c = 0; c < 87; ++c) {
    std::uint8_t flags = c == 0 ? 3 : 0;
    if (group0.contains(c)) flags |= 0x20;
    bytes.emplace_back(13476 + 4 * c, flags);  // flags, low byte
    bytes.emplace_back(13478 + 4 * c, 0xFF);   // no unit
  }
  for (std::size_t s = 0; s < 6; ++s) {
    bytes.emplace_back(13824 + 4 * s, 0xFF);
    bytes.emplace_back(13825 + 4 * s, 0xFF);
  }
  for (std::size_t i = 13468; i < 13474; ++i) bytes.emplace_back(i, 0xFF);  // u32 at 13468, u16 at 13472
  bytes.emplace_back(3282, 1);                                              // party level
  bytes.emplace_back(13848, 2);                                             // progress byte 3, stored minus 1
  return bytes;
}

void expect_image(const std::vector<std::uint8_t>& image,
                  const std::vector<std::pair<std::size_t, std::uint8_t>>& bytes, const char* what) {
  ASSERT_EQ(image.size(), kStateSize) << what;
  std::vector<std::uint8_t> expected(kStateSize, 0);
  for (const auto& [offset, value] : bytes) expected[offset] = value;
  for (std::size_t i = 0; i < kStateSize; ++i) ASSERT_EQ(image[i], expected[i]) << what << " at " << i;
}

TEST(NewGameState, HoldsExactlyTheStartingBytes) {
  const auto f = romkit::party_fixture();
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    const auto image = extraction::new_game_state(rom);
    ASSERT_TRUE(image) << text(image.error());
    expect_image(*image, new_image_bytes(f.new_game_members, {1, 2, 3}), "fixture");

    // The record the game loads from it.
    const auto progress = formats::read_progress(*image);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->party_level, 1);
    EXPECT_EQ(progress->progress_byte, 3);
    EXPECT_EQ(progress->area, 0);
  }
}

TEST(NewGameState, MarksStartingCharactersByTheirIdOnly) {
  // Character 0 in group 0 gets flags 0x23; ids 87 and above name no character and change nothing.
  RomBuilder builder;
  builder.write_header();
  std::vector<std::optional<std::vector<std::uint8_t>>> groups{std::vector<std::uint8_t>{0, 86, 87, 200, 86}};
  romkit::place_character_groups(builder, groups);
  const auto image = extraction::new_game_state(builder.bytes());
  ASSERT_TRUE(image) << text(image.error());
  std::array<std::uint8_t, 64> zero_members{};
  expect_image(*image, new_image_bytes(zero_members, {0, 86}), "own groups");
  EXPECT_EQ((*image)[13476], 0x23);
}

TEST(NewGameState, NamesTheMissingPartOfTheRom) {
  const auto rom = romkit::make_fixture_rom();
  // Cut below the groups: the member records are missing first.
  const auto short_rom = truncated(rom, kGroups);
  EXPECT_EQ(extraction::new_game_state(short_rom).error(), (SaveDataError::TooShort{kGroups, "member records"}));
  const auto one_short = truncated(rom, kMembers + 63);
  EXPECT_EQ(extraction::new_game_state(one_short).error(), (SaveDataError::TooShort{kMembers + 63, "member records"}));
  // With the member records whole, the group lists (in the payload beyond) are what is missing.
  EXPECT_EQ(extraction::new_game_state(truncated(rom, kMembers + 64)).error(),
            (SaveDataError::TooShort{kMembers + 64, "starting characters"}));

  RomBuilder no_groups;
  no_groups.write_header();
  EXPECT_EQ(extraction::new_game_state(no_groups.bytes()).error(),
            (SaveDataError::TooShort{no_groups.size(), "starting characters"}));
  EXPECT_EQ(text(extraction::new_game_state(no_groups.bytes()).error()),
            "ROM of 8388608 bytes is too short for the starting characters");
  // An error chain says where the reader looked.
  EXPECT_EQ(to_string(base::ErrorChain::from(extraction::new_game_state(no_groups.bytes()).error())),
            "cannot read the starting characters at 0x66c8d0: ROM of 8388608 bytes is too short for the starting "
            "characters");
}

TEST(NewGameState, RevisionZeroTablesLieLower) {
  // A revision-0 image by hand (game code at 0xAC, version byte 0xBC = 0): the member records at
  // 0x67AAA4 and the group table at 0x66C72C; decoys at the revision-1 offsets must not be read.
  std::vector<std::uint8_t> rom(kMembers + 64, 0);
  const std::uint8_t code[] = {'K', 'Q', 'V', 'J'};
  std::copy(std::begin(code), std::end(code), rom.begin() + 0xAC);
  std::array<std::uint8_t, 64> members{};
  for (std::size_t i = 0; i < 64; ++i) {
    members[i] = static_cast<std::uint8_t>(0x10 + i);
    rom[0x67AAA4 + i] = members[i];
    rom[kMembers + i] = 0xEE;
  }
  const std::uint8_t group_pointer[] = {0x00, 0x20, 0x00, 0x08};  // 0x08002000
  std::copy(std::begin(group_pointer), std::end(group_pointer), rom.begin() + 0x66C72C);
  rom[0x2000] = 4, rom[0x2001] = 0xFF;
  const std::uint8_t decoy_pointer[] = {0x10, 0x20, 0x00, 0x08};  // a list of 9 at 0x2010
  std::copy(std::begin(decoy_pointer), std::end(decoy_pointer), rom.begin() + kGroups);
  rom[0x2010] = 9, rom[0x2011] = 0xFF;

  EXPECT_EQ(extraction::read_character_group(rom, 0), std::vector<std::uint8_t>{4});
  const auto image = extraction::new_game_state(rom);
  ASSERT_TRUE(image) << text(image.error());
  expect_image(*image, new_image_bytes(members, {4}), "revision 0 by hand");
}

TEST(CharacterGroups, ReadTheFixtureInBothRevisions) {
  for (const auto revision : kRevisions) {
    const auto rom = romkit::make_fixture_rom(revision);
    EXPECT_EQ(extraction::read_character_group(rom, 0), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(extraction::read_character_group(rom, 1), (std::vector<std::uint8_t>{5, 2, 4}));
    EXPECT_EQ(extraction::read_character_group(rom, 2), std::vector<std::uint8_t>{});  // present and empty
    EXPECT_EQ(extraction::read_character_group(rom, 3), std::nullopt);
    EXPECT_EQ(extraction::read_character_group(rom, 9), std::nullopt);
    EXPECT_EQ(extraction::read_character_group(rom, SIZE_MAX / 2), std::nullopt);

    EXPECT_EQ(extraction::list_group_characters(rom, 0), std::vector<std::uint8_t>{});
    EXPECT_EQ(extraction::list_group_characters(rom, 1), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(extraction::list_group_characters(rom, 3), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(extraction::list_group_characters(rom, 4), std::nullopt);
  }
}

TEST(CharacterGroups, ReadHandWrittenListsToTheirEnd) {
  // Pointers and lists written byte by byte: group 0 at 0x100, group 1 refused (top byte 7), group 2
  // runs to the image's end without 0xFF, group 3 points at the end itself.
  std::vector<std::uint8_t> rom(kGroups + 16 + 3, 0);
  const std::uint8_t table[] = {0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x00, 0x07,
                                0xE0, 0xC8, 0x66, 0x08, 0xE3, 0xC8, 0x66, 0x08};
  std::copy(std::begin(table), std::end(table), rom.begin() + kGroups);
  rom[0x100] = 9, rom[0x101] = 0, rom[0x102] = 0xFF;
  rom[kGroups + 16] = 1, rom[kGroups + 17] = 2, rom[kGroups + 18] = 3;
  EXPECT_EQ(extraction::read_character_group(rom, 0), (std::vector<std::uint8_t>{9, 0}));
  EXPECT_EQ(extraction::read_character_group(rom, 1), std::nullopt);
  EXPECT_EQ(extraction::read_character_group(rom, 2), std::nullopt);
  EXPECT_EQ(extraction::read_character_group(rom, 3), std::nullopt);
  EXPECT_EQ(extraction::read_character_group(rom, 4), std::nullopt);  // its pointer is past the end
  rom.push_back(0xFF);
  EXPECT_EQ(extraction::read_character_group(rom, 2), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(extraction::read_character_group(rom, 3), std::vector<std::uint8_t>{});
}

TEST(CharacterGroups, AddMarksEachCharacterOfTheGroup) {
  const auto rom = romkit::make_fixture_rom();
  const auto blank = romkit::GameStateBuilder().empty_party().character(2, 0x0003, 7).bytes();

  auto state = blank;
  EXPECT_TRUE(extraction::add_character_group(rom, state, 1));
  auto expected = blank;
  for (const std::size_t c : {2u, 4u, 5u}) expected[13476 + 4 * c] |= 0x20;
  EXPECT_EQ(state, expected);
  EXPECT_EQ(state[13476 + 8], 0x23);  // the old flags stay

  state = blank;
  EXPECT_TRUE(extraction::add_character_group(rom, state, 2));  // empty: nothing to mark
  EXPECT_FALSE(extraction::add_character_group(rom, state, 3));
  EXPECT_EQ(state, blank);

  // Only characters whose entry reaches byte 2 inside the image are marked.
  std::vector<std::uint8_t> cut(blank.begin(), blank.begin() + 13478 + 4 * 4 + 1);
  EXPECT_TRUE(extraction::add_character_group(rom, cut, 1));
  EXPECT_EQ(cut[13476 + 16], 0x20);
  std::vector<std::uint8_t> shorter(blank.begin(), blank.begin() + 13478 + 4 * 4);
  EXPECT_TRUE(extraction::add_character_group(rom, shorter, 1));
  EXPECT_EQ(shorter[13476 + 16], 0);
  EXPECT_EQ(shorter[13476 + 8], 0x23);

  // Ids of 87 and more would land in the formation and progress bytes: they are skipped.
  RomBuilder builder;
  builder.write_header();
  std::vector<std::optional<std::vector<std::uint8_t>>> groups{std::vector<std::uint8_t>{87, 93, 254}};
  romkit::place_character_groups(builder, groups);
  state = blank;
  EXPECT_TRUE(extraction::add_character_group(builder.bytes(), state, 0));
  EXPECT_EQ(state, blank);
}

}  // namespace
