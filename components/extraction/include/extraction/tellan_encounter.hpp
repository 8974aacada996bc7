#pragma once

// Random encounters and return points. Offsets are revision-1 offsets, moved for revision 0.
//
//   table              offset (revision 1)         entry
//   encounter table    0x6838C8 + 48 row + 4 area   ROM pointer to 12 encounter entries of 36 bytes
//   enemy table T1     0x67664C + 896 g + 28 i      28-byte enemy record; byte 0 its kind (255 none)
//   return points      0x328D6C + 8n                +0 map, +2 column, +4 row (23 records)
//
// Encounter entry (36 bytes): +4 + 4s and +5 + 4s the T1 group and index of enemy slot s (s = 0..5,
// index 0xFF an empty slot); +28 the rarity 0, 1 or 2. The battle reads the other bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/rom.hpp"

namespace extraction {

inline constexpr std::size_t kEncounterEntries = 12;
inline constexpr std::size_t kEncounterEntrySize = 36;
inline constexpr std::size_t kEnemySlots = 6;
inline constexpr std::size_t kReturnPointCount = 23;

struct EncounterEntry {
  std::array<std::uint8_t, kEncounterEntrySize> bytes{};  // as stored

  std::uint8_t rarity() const { return bytes[28]; }
  // Enemy slot s (0..5) as (T1 group, index); index 0xFF is an empty slot.
  std::uint8_t enemy_group(std::size_t slot) const { return bytes[4 + 4 * slot]; }
  std::uint8_t enemy_index(std::size_t slot) const { return bytes[5 + 4 * slot]; }

  friend bool operator==(const EncounterEntry&, const EncounterEntry&) = default;
};

using EncounterTable = std::array<EncounterEntry, kEncounterEntries>;

struct ReturnPoint {
  std::uint16_t map = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  friend bool operator==(const ReturnPoint&, const ReturnPoint&) = default;
};

// The entries of an encounter group (the map's setting without bit 15) and area (the zone object's
// sprite field); the low byte of each is used. Groups 1 to 11 name rows 0 to 10, any other group
// row 0. Nothing when the pointer or any of the 12 entries lies outside the image.
std::optional<EncounterTable> read_encounter_table(formats::RomImage rom, std::size_t group, std::size_t area);
// The indexes of the entries of that rarity in ascending order, or [0] when there is none.
std::vector<std::size_t> select_encounter_entries(std::span<const EncounterEntry> entries, std::uint8_t rarity);
// Every enemy kind a random encounter of the cartridge can bring, sorted and distinct.
std::vector<std::uint8_t> list_encounter_enemy_kinds(formats::RomImage rom);
// Return point n; nothing for n of 23 or more or a record past the image's end.
std::optional<ReturnPoint> read_return_point(formats::RomImage rom, std::size_t n);

}  // namespace extraction
