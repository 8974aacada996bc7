#pragma once

// Save files for tests: images of the cartridge's save memory for a descriptor, written from the
// layout's own description (header, then each copy's blocks each followed by the 32-bit wrapping
// sum of its bytes, then the spare area with the port's name and statistics records).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "romkit/party.hpp"

namespace romkit {

struct SaveFileSpec {
  std::vector<std::uint8_t> state;           // block 0 of every copy; the other blocks are zeros
  bool first_copy_good = true;               // false: copy 0's first block has a wrong sum
  std::optional<std::string> name;           // the name record (UTF-8, at most 55 bytes)
  std::optional<std::uint32_t> play_frames;  // the statistics record with this frame count
};

// A 32 KiB image (0xFF where nothing is written) for the descriptor.
std::vector<std::uint8_t> make_save_file(const SaveDescriptorSpec& layout, const SaveFileSpec& spec);

// For the fixture's descriptor: a state of area 3, party level 5, money 1,234 and the hero name
// "アキラ", its name record and 216,000 frames of play (one hour).
std::vector<std::uint8_t> fixture_save();
// The same with copy 0 damaged: only the second copy is good.
std::vector<std::uint8_t> fixture_save_with_damaged_first_copy();
// The fixture's save standing on cell (x, y) of `map`, made after the opening (story flag 287 set)
// or before it.
std::vector<std::uint8_t> fixture_save_at(std::uint16_t map, std::uint16_t x, std::uint16_t y, bool opening_done);

}  // namespace romkit
