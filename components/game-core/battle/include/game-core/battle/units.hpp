#pragma once

// The combatants of a battle: one unit slot per place (two sides of six, slots 0-2 the front row),
// its part slots and timed statuses, and the builders that make a unit from the cartridge's enemy
// record or from a unit record of the game-state image.
//
// Enemy record (28 bytes, extraction::EnemyRecord) as the builder reads it:
//   offset  width  meaning
//   0       1      Vorak kind (255 none)
//   1       1      pilot character
//   2       1      AI kind
//   4 + 4k  2      part slot k's flag bytes (k = 0..2; read by the reward draw, not here)
//   6 + 4k  2      part slot k's part id (0xFFFF: the kind's default part)
//   16      2 × 4  the two rewards (experience, money)
// The three slot entries are also the drops of the reward draw: 28 bytes cannot hold the kind,
// pilot, AI kind, two 32-bit rewards, three part ids and three 4-byte drop entries apart.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "extraction/tellan_battle.hpp"
#include "formats/rom.hpp"

namespace game {

inline constexpr std::uint16_t kNoPart = 0xFFFF;
inline constexpr std::size_t kStatusLimit = 48;
inline constexpr std::size_t kSideSlots = 6;

// Unit flags.
inline constexpr std::uint16_t kUnitHalfDamage = 0x0100;
inline constexpr std::uint16_t kUnitNoCriticals = 0x0200;
inline constexpr std::uint16_t kUnitLeaving = 0x0400;
inline constexpr std::uint16_t kUnitOut = 0x2000;
inline constexpr std::uint16_t kUnitCannotAct = 0x4000;

// A side (0 the player, 1 the enemy) and a slot 0..5.
struct UnitRef {
  std::uint64_t side = 0;
  std::uint64_t slot = 0;
  friend bool operator==(const UnitRef&, const UnitRef&) = default;
};

// A timed status. Effect bit 0 set adds the amount, clear subtracts it; kind 0 percent and 2 flat on
// the base numbers and parts, 1 percent and 3 flat on the pilot bonuses. No turns left: a spent entry.
struct StatusEntry {
  std::uint16_t effect = 0;
  std::uint16_t amount = 0;
  std::uint16_t source_part = 0;
  std::uint8_t kind = 0;
  std::uint8_t turns = 0;

  // The eight bytes little-endian in field order, as the round commands hand them over.
  std::uint64_t pack() const noexcept;
  static StatusEntry unpack(std::uint64_t packed) noexcept;

  friend bool operator==(const StatusEntry&, const StatusEntry&) = default;
};

// One part slot, from the part record (flags at 0, accuracy 8, power 12, EP cost 16, reach 18,
// shape 19, duration 20).
struct PartSlot {
  std::uint32_t present = 0;
  std::uint32_t flags = 0;
  std::int32_t power = 0;  // 16.16 damage or restore amount; a plain amount for status parts
  std::uint16_t part_id = 0;
  std::int16_t accuracy = 0;
  std::int16_t ep_cost = 0;
  std::uint8_t reach = 0;
  std::uint8_t shape = 0;
  std::uint8_t duration = 0;
  friend bool operator==(const PartSlot&, const PartSlot&) = default;
};

struct UnitSlot {
  std::vector<StatusEntry> statuses;  // at most kStatusLimit
  std::array<PartSlot, 6> parts{};
  std::int32_t hp = 0;
  std::int32_t ep = 0;
  std::int32_t max_hp = 0;
  std::int32_t max_ep = 0;
  // The pilot's bonus percentages (member record +4 ... +12); 0 without a member record.
  std::int16_t hp_bonus = 0;
  std::int16_t speed_bonus = 0;
  std::int16_t defence_bonus = 0;
  std::int16_t power_bonus = 0;
  std::int16_t accuracy_bonus = 0;
  std::array<std::uint32_t, 2> rewards{};  // what destroying the unit earns; 0 for the player's units
  std::array<std::uint16_t, 6> part_ids{kNoPart, kNoPart, kNoPart, kNoPart, kNoPart, kNoPart};
  std::uint16_t kind = 0;  // Vorak kind
  std::uint16_t flags = 0;
  std::uint16_t round_flags = 0;  // cleared every round
  std::int16_t speed = 0;
  std::int16_t defence = 0;
  std::int16_t energy_defence = 0;
  std::int16_t evasion = 0;
  std::uint8_t ai_kind = 0;
  std::uint8_t size = 0;  // 2 large
  std::uint8_t pilot_code = 0;
  std::uint8_t pilot = 0;  // the character piloting it

  bool out() const noexcept { return (flags & kUnitOut) != 0; }
  friend bool operator==(const UnitSlot&, const UnitSlot&) = default;
};

// A place: empty, or a combatant.
using Place = std::optional<UnitSlot>;
using Side = std::array<Place, kSideSlots>;
using Sides = std::array<Side, 2>;

// Stores the status in the first spent entry, else appends it while the list is not full.
bool add_status(UnitSlot& unit, const StatusEntry& status);

// Slot s's enemy; empty without an enemy record or a record of its kind.
Place build_enemy_unit(formats::RomImage rom, std::span<const std::uint8_t> state,
                       const extraction::BattleRequest& request, std::size_t slot);
// Unit record `unit` piloted by `pilot`, with its maxima recalculated on a copy of the image (as
// stored when that fails); empty when the record is not in use. `without_first_parts` leaves part
// slots 0-2 empty.
Place build_player_unit(formats::RomImage rom, std::span<const std::uint8_t> state, std::uint8_t unit,
                        std::uint8_t pilot, bool without_first_parts);

}  // namespace game
