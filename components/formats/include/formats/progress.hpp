#pragma once

// The game-state image outside the party area: the progress record the game loads when a game
// starts or continues and writes back before saving, the per-map state list, the state counter and
// status nibble, and the hero name's encoding. Offsets are named in formats/state_offsets.hpp.
//
//   offset   width   Progress field
//   2        1       area
//   4, 6, 8  2 each  map, x, y
//   12       66      flags
//   3282     1       party_level
//   3284     4       experience
//   3352     16      name (8 code units)
//   3368     4       money
//   13848    1       progress_byte, stored as the value minus 1 (a stored 255 reads as 255; a value
//                    of 0 is stored as 0, so it reads back as 1)
//   16142    2       progress_word
//
// A map-state record (16 bytes, slot i at 80 + 16i):
//
//   +0   u16   bits 0-14 map, bit 15 flag; 0xFFFF ends the list
//   +2   u8    column          +3   u8    row
//   +4   u16   word4           +6   u16   word6          +8   u16   word8
//   +10  u8    byte10          +11  u8    byte11         +12  u16   word12
//   +14  2     unused, never written

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "formats/state_offsets.hpp"

namespace formats {

// The 16,144-byte progress image (readers also accept shorter or longer slices and skip what does
// not fit).
using GameState = std::vector<std::uint8_t>;

// The hero's name: Shift_JIS double-byte codes, lead byte high; a 0 ends the name.
using NameUnits = std::array<std::uint16_t, state::kNameUnits>;

struct Progress {
  NameUnits name{};
  std::uint32_t experience = 0;
  std::uint32_t money = 0;
  std::uint16_t map = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::array<std::uint8_t, state::kStoryFlagBytes> flags{};
  std::uint16_t progress_word = 0;
  std::uint8_t area = 0;
  std::uint8_t party_level = 0;
  std::uint8_t progress_byte = 0;

  // Story flag n (false for n of 528 or more): bit 15 - (n mod 16) of little-endian word n / 16.
  bool flag(std::size_t n) const noexcept;
  // Flags of 528 or more are ignored.
  void set_flag(std::size_t n, bool on) noexcept;

  friend bool operator==(const Progress&, const Progress&) = default;
};

// A state image that is not exactly 16,144 bytes.
struct StateLengthError {
  std::size_t len;
  friend bool operator==(const StateLengthError&, const StateLengthError&) = default;
};
std::string to_string(const StateLengthError& e);

[[nodiscard]] base::Expected<Progress, StateLengthError> read_progress(std::span<const std::uint8_t> state);
// Stores the record's fields; no other byte changes.
[[nodiscard]] base::Expected<void, StateLengthError> write_progress(const Progress& progress,
                                                                    std::span<std::uint8_t> state);

struct MapStateRecord {
  std::uint16_t map = 0;  // 15 bits
  bool flag = false;
  std::uint8_t column = 0;
  std::uint8_t row = 0;
  std::uint16_t word4 = 0;
  std::uint16_t word6 = 0;
  std::uint16_t word8 = 0;
  std::uint8_t byte10 = 0;
  std::uint8_t byte11 = 0;
  std::uint16_t word12 = 0;
  friend bool operator==(const MapStateRecord&, const MapStateRecord&) = default;
};

// The records up to the end word, at most 200 (a list without an end word stops at the last slot
// rather than reading the level and experience that follow it as a record).
std::vector<MapStateRecord> read_map_state_records(std::span<const std::uint8_t> state);
// Writes at most the first 200 records to slots 0, 1, ... (those that fit), then the end word
// after the last one written when it fits; later slots keep their bytes. Returns 16 × the records
// taken.
std::size_t write_map_state_records(std::span<std::uint8_t> state, std::span<const MapStateRecord> records);
// Bytes 2 and 3 of a slot, when both lie inside the image.
void store_map_record_cell(std::span<std::uint8_t> state, std::size_t slot, std::uint8_t column, std::uint8_t row);

// The u16 at 10; 0 for an image shorter than 12 bytes.
std::uint16_t state_counter(std::span<const std::uint8_t> state) noexcept;
// Adds 1, wrapping, when the image holds the counter.
void bump_state_counter(std::span<std::uint8_t> state) noexcept;
// Word 0 becomes (word without bit 12) | (value & 15) << 12; bits 13-15 are kept as they are.
void set_state_nibble(std::span<std::uint8_t> state, std::uint8_t value) noexcept;

// The name as UTF-8: the units up to the first 0, decoded as Shift_JIS (U+FFFD for what does not
// decode), without trailing ideographic spaces.
std::string decode_name(const NameUnits& units);

struct EncodedName {
  NameUnits units{};
  bool exact = true;  // false when a character was replaced or the name was cut
  friend bool operator==(const EncodedName&, const EncodedName&) = default;
};
// The first eight characters of a UTF-8 name: a space as the ideographic space, printable ASCII as
// its full-width form, a character without a code as the full-width question mark.
EncodedName encode_name(std::string_view name);

// The double-byte Shift_JIS code of a character (lead byte high); U+F0000-U+FFFFF give their low
// 16 bits (the font's private rows). Nothing for single-byte characters and characters without a
// code.
std::optional<std::uint16_t> shift_jis_code(char32_t c) noexcept;

}  // namespace formats

BASE_FORMAT_WITH_TO_STRING(formats::StateLengthError);
