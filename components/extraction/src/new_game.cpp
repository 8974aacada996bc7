/*
 * Builds a fresh game-state image of st::kSize zero bytes from ROM data. It copies the new-game
 * member records, marks every character as having no unit, fills the formation slots and slot
 * commands with all-ones bytes, and sets the first character's flags. It then ORs the group mark
 * into each character of group 0 and sets party level 1 and progress byte 3 through read_progress
 * and write_progress. Character groups come from a table of 4-byte ROM pointers, each leading to
 * an id list ended by 0xFF. The other functions read one group, mark one group in a state, or list
 * the union of several groups.
 */
#include "extraction/new_game.hpp"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "asset_reading.hpp"
#include "base/bytes.hpp"
#include "formats/state_offsets.hpp"

namespace extraction {
namespace {

namespace st = formats::state;

// Both table offsets are revision-1 offsets, moved before use.
constexpr std::size_t kCharacterGroups = 0x66C8D0;
constexpr std::size_t kNewGameMembers = 0x67AC4C;
constexpr std::uint8_t kGroupEnd = 0xFF;
constexpr std::uint16_t kFirstCharacterFlags = 3;

// Placed at the image offset of the table when there is one (the game state is the image being made).
formats::SaveDataError save_data_too_short(formats::RomImage rom, const char* what, std::optional<std::size_t> offset) {
  formats::SaveDataError error = formats::SaveDataError::TooShort{rom.size(), what};
  if (offset) error.location = detail::located(what, *offset);
  return error;
}

// OR `bits` into character c's flags when its entry lies in the image; other ids are no character.
void mark_character(std::span<std::uint8_t> state, std::uint8_t c, std::uint8_t bits) {
  // Ids of kCharacterCount or more are skipped, so the valid ids of a group are still marked.
  if (c >= st::kCharacterCount) return;
  const std::size_t at = st::character_at(c) + st::character::kFlags;
  if (at + st::character::kUnit >= state.size()) return;  // the entry's first three bytes
  state[at] = static_cast<std::uint8_t>(state[at] | bits);
}

}  // namespace

base::Expected<formats::GameState, formats::SaveDataError> new_game_state(formats::RomImage rom) {
  formats::GameState image(st::kSize, 0);
  const base::ByteReader r(rom);
  const base::ByteWriter w(image);

  const std::size_t members_at = formats::rom_offset_for_revision(rom, kNewGameMembers);
  // The member records must lie wholly in the image; they are copied unchanged to kMemberRecords.
  const auto members = r.slice(members_at, st::kMemberCount * st::kMemberRecordSize);
  if (!members) return base::unexpected(save_data_too_short(rom, "member records", members_at));
  std::copy(members->begin(), members->end(), image.begin() + st::kMemberRecords);

  for (std::size_t c = 0; c < st::kCharacterCount; ++c) {
    w.u8(st::character_at(c) + st::character::kUnit, st::character::kNoUnit);
  }
  for (std::size_t s = 0; s < st::kFormationSlots; ++s) w.u16(st::formation_at(s), 0xFFFF);
  w.u32(st::kSlotCommands, 0xFFFFFFFF);
  w.u16(st::kSlotCommands + 4, 0xFFFF);
  // This writes the whole u16 flags of character 0. It has to come before the group marks below,
  // which OR into the same flags; the other order would wipe a mark on character 0.
  w.u16(st::character_at(0) + st::character::kFlags, kFirstCharacterFlags);

  const auto starting = read_character_group(rom, 0);
  // The reported location is the group table's moved offset, even when the failure lies in the
  // list it points to.
  if (!starting) {
    return base::unexpected(
        save_data_too_short(rom, "starting characters", formats::rom_offset_for_revision(rom, kCharacterGroups)));
  }
  for (const std::uint8_t c : *starting) {
    mark_character(image, c, static_cast<std::uint8_t>(st::character::kGroupMark));
  }

  // Progress is read back from the image built so far, changed and written back. A failure of
  // either step gives TooShort for "game state".
  auto progress = formats::read_progress(image);
  if (!progress) return base::unexpected(save_data_too_short(rom, "game state", std::nullopt));
  progress->party_level = 1;
  progress->progress_byte = 3;
  if (!formats::write_progress(*progress, image))
    return base::unexpected(save_data_too_short(rom, "game state", std::nullopt));
  return image;
}

// offset                         width   meaning
// 0x66C8D0 + 4 group (moved)     4       ROM pointer to the list
// pointer                        n + 1   ids, then 0xFF
std::optional<std::vector<std::uint8_t>> read_character_group(formats::RomImage rom, std::size_t group) {
  // group * 4 is checked, and the pointer must land before the end of the image. A list with no
  // 0xFF before the end gives nothing, and a list that starts with 0xFF gives an empty vector.
  const auto entry = base::checked_mul(group, 4);
  const auto position = entry ? detail::moved(rom, kCharacterGroups, *entry) : std::nullopt;
  const auto list = position ? formats::read_rom_pointer(rom, *position) : std::nullopt;
  if (!list || *list >= rom.size()) return std::nullopt;
  const auto rest = rom.subspan(*list);
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(rest.data(), kGroupEnd, rest.size()));
  if (end == nullptr) return std::nullopt;
  return std::vector<std::uint8_t>(rest.data(), end);
}

bool add_character_group(formats::RomImage rom, std::span<std::uint8_t> state, std::size_t group) {
  // An unreadable group returns false and leaves the state untouched; readable ids go through
  // mark_character's range and bounds checks.
  const auto ids = read_character_group(rom, group);
  if (!ids) return false;
  for (const std::uint8_t c : *ids) mark_character(state, c, static_cast<std::uint8_t>(st::character::kGroupMark));
  return true;
}

std::optional<std::vector<std::uint8_t>> list_group_characters(formats::RomImage rom, std::size_t count) {
  std::bitset<256> seen;
  // Reads groups 0..count-1. A single unreadable group makes the whole result nothing, and count 0
  // gives an empty list.
  for (std::size_t group = 0; group < count; ++group) {
    const auto ids = read_character_group(rom, group);
    if (!ids) return std::nullopt;
    for (const std::uint8_t c : *ids) seen.set(c);
  }
  // The 256-bit set covers every u8 id, so the output is ascending with no duplicates.
  std::vector<std::uint8_t> out;
  for (std::size_t c = 0; c < seen.size(); ++c) {
    if (seen.test(c)) out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

}  // namespace extraction
