#pragma once

// Game-state images for tests: 16,144 bytes laid out as the cartridge keeps its progress, written
// field by field from the layout's own description (romkit shares no offsets with the readers).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace romkit {

inline constexpr std::size_t kGameStateSize = 16144;

struct UnitSpec {
  std::uint16_t flags = 0;
  std::uint16_t use_flags = 1;  // in use
  std::uint16_t kind = 0;
  std::int32_t hp = 0;
  std::int32_t ep = 0;
  std::array<std::uint16_t, 6> slot_flags{};
  std::array<std::uint16_t, 6> parts{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  std::int32_t max_hp = 0;
  std::int32_t max_ep = 0;
  std::uint16_t stat_a = 0;
  std::uint16_t stat_b = 0;
  std::uint8_t grade = 0;
  std::uint8_t size = 0;
};

struct MapStateSpec {
  std::uint16_t map = 0;
  bool flag = false;
  std::uint8_t column = 0;
  std::uint8_t row = 0;
  std::uint16_t word4 = 0;
  std::uint16_t word6 = 0;
  std::uint16_t word8 = 0;
  std::uint8_t byte10 = 0;
  std::uint8_t byte11 = 0;
  std::uint16_t word12 = 0;
};

// One member of a party: the character, its unit record and the formation slot it stands in.
struct PartyMemberSpec {
  std::uint8_t character = 0;
  std::uint8_t unit = 0;
  std::uint8_t slot = 0;
  UnitSpec spec;
};

class GameStateBuilder {
 public:
  GameStateBuilder();  // all zero

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() && { return std::move(bytes_); }

  // Raw little-endian writes; outside the image they stop the program.
  GameStateBuilder& u8(std::size_t offset, std::uint8_t value);
  GameStateBuilder& u16(std::size_t offset, std::uint16_t value);
  GameStateBuilder& u32(std::size_t offset, std::uint32_t value);

  // No character holds a unit and every formation slot is empty (unit and character 255).
  GameStateBuilder& empty_party();

  GameStateBuilder& status_word(std::uint16_t value) { return u16(0, value); }
  GameStateBuilder& area(std::uint8_t value) { return u8(2, value); }
  GameStateBuilder& position(std::uint16_t map, std::uint16_t x, std::uint16_t y);
  GameStateBuilder& state_counter(std::uint16_t value) { return u16(10, value); }
  // Story flag n: bit 15 - n % 16 of the word at 12 + 2 (n / 16).
  GameStateBuilder& flag(std::size_t n);
  GameStateBuilder& party_level(std::uint8_t value) { return u8(3282, value); }
  GameStateBuilder& experience(std::uint32_t value) { return u32(3284, value); }
  // The name's characters (the romkit Shift_JIS repertoire), at most 8.
  GameStateBuilder& name(std::u32string_view text);
  GameStateBuilder& money(std::uint32_t value) { return u32(3368, value); }
  // The byte as stored (the value minus 1).
  GameStateBuilder& stored_progress_byte(std::uint8_t value) { return u8(13848, value); }
  GameStateBuilder& progress_word(std::uint16_t value) { return u16(16142, value); }

  // Slots 0, 1, ... then the end word 0xFFFF after them (when it lies inside the list area or at
  // 3280); bytes 14 and 15 of each slot stay as they are.
  GameStateBuilder& map_states(std::span<const MapStateSpec> records, bool end_word = true);

  GameStateBuilder& member(std::size_t m, const std::array<std::uint8_t, 16>& record);
  // Writes the record with its own index at +4.
  GameStateBuilder& unit(std::size_t u, const UnitSpec& spec);
  GameStateBuilder& unit_count(std::uint8_t count) { return u8(13060, count); }
  GameStateBuilder& item(std::size_t id, std::uint8_t count);
  GameStateBuilder& core(std::size_t index, std::uint8_t count);
  GameStateBuilder& part_stock(std::size_t id, std::uint8_t count);
  GameStateBuilder& xolth(std::size_t n, std::uint8_t value);
  GameStateBuilder& character(std::size_t c, std::uint16_t flags, std::uint8_t unit);
  GameStateBuilder& formation(std::size_t slot, std::uint8_t unit, std::uint8_t character);
  // A party standing in formation: empty_party, then each member's unit record, its character entry
  // (in the party, holding the unit, in formation) and its formation slot; the first four characters
  // get the member records given (by character). The message-speed byte at 13848 as given.
  GameStateBuilder& party(std::span<const PartyMemberSpec> members,
                          std::span<const std::pair<std::uint8_t, std::array<std::uint8_t, 16>>> records,
                          std::uint8_t message_speed);

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace romkit
