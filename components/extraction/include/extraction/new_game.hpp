#pragma once

// The game state a new game starts from, and the character groups (ROM lists of characters that
// join together; group 0 is the starting characters).
//
//   offset (revision 1)   width   meaning
//   0x66C8D0 + 4n         4       ROM pointer to group n: character ids, one byte each, ended by 0xFF
//   0x67AC4C              64      member records of members 0 to 3 for a new game
//
// The new image is all zero except: the member records at 3288; every character entry without a
// unit (byte 2 = 255) and every formation slot empty (u16 0xFFFF); the six slot deck commands
// 0xFF; character 0's flags 3; every character of group 0 marked (flags | 0x20); party level 1 and
// progress byte 3 (stored as 2).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/expected.hpp"
#include "formats/progress.hpp"
#include "formats/rom.hpp"
#include "formats/save.hpp"

namespace extraction {

// Fails with TooShort naming "member records", "starting characters" or "game state".
[[nodiscard]] base::Expected<formats::GameState, formats::SaveDataError> new_game_state(formats::RomImage rom);

// Group n's ids (possibly none); nothing when its pointer is outside the image or refused, or no
// 0xFF ends the list before the image's end.
std::optional<std::vector<std::uint8_t>> read_character_group(formats::RomImage rom, std::size_t group);

// Marks every character of the group (flag bit 0x20) whose entry lies in the image; ids of 87 and
// more name no character and are skipped. False, with nothing changed, when the group is missing.
bool add_character_group(formats::RomImage rom, std::span<std::uint8_t> state, std::size_t group);

// The ids of groups 0 to count - 1, ascending, each once; nothing when any of them is missing.
std::optional<std::vector<std::uint8_t>> list_group_characters(formats::RomImage rom, std::size_t count);

}  // namespace extraction
