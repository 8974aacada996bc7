#pragma once

// Unit statistics: a unit's maxima are recomputed from its Vorak record, its grade, the parts in its
// six slots and its pilot's member record, with the cartridge's 16.16 fixed-point percentages
// (rounding included), so every number matches the cartridge. Also the unit's value and repair
// cost, and loadouts: a unit's six part slots with the pilot's part bonuses applied.
//
// All arithmetic is on 32-bit two's-complement values that wrap; ÷ truncates toward zero and ≫ is
// an arithmetic shift.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "extraction/tellan_party.hpp"
#include "formats/rom.hpp"

namespace extraction {

using MutableStateBytes = std::span<std::uint8_t>;

// Signed percentages of a member record (each the sign-extended i16).
struct MemberBonuses {
  std::int32_t hp_bonus = 0;
  std::int32_t stat_a_bonus = 0;
  std::int32_t stat_b_bonus = 0;
  std::int32_t amount_bonus = 0;
  std::int32_t word_bonus = 0;
  friend bool operator==(const MemberBonuses&, const MemberBonuses&) = default;
};

// The bonuses in the order the menus and the battle take them: hp, amount, stat_b, stat_a, word.
using MemberBonusRow = std::array<std::int32_t, 5>;

struct UnitStats {
  std::int32_t max_hp = 0;
  std::int32_t max_ep = 0;
  std::uint16_t stat_a = 0;
  std::uint16_t stat_b = 0;
  std::uint8_t size = 0;
  friend bool operator==(const UnitStats&, const UnitStats&) = default;
};

inline constexpr std::uint8_t kNoPilot = 255;
inline constexpr std::int32_t kMaxHpCap = 9999;
inline constexpr std::int32_t kMaxEpCap = 999;
inline constexpr std::int16_t kStatACap = 9999;
inline constexpr std::int16_t kStatBCap = 999;

// p percent of a 32-bit value: below 65,536 (read unsigned) through 16.16 fixed point rounded by
// bit 15, otherwise (negative values included) as (v ÷ 100) × p.
std::int32_t percent32(std::int32_t v, std::int32_t p);
// p percent of a 16-bit value read as signed; a negative value scales its magnitude. The caller
// adds the result modulo 2^16.
std::int32_t percent16(std::uint16_t v, std::int32_t p);

// Recomputes max_hp, max_ep, stat_a and stat_b of the unit (0..172) with the pilot's bonuses (a
// character, or kNoPilot). False, with the unit unchanged, when the image is not exactly one game
// state, the unit's Vorak record or one of its parts is not in the ROM, or the pilot has no member
// record.
// Current HP and EP are not touched.
bool recalculate_unit_stats(formats::RomImage rom, MutableStateBytes state, std::uint8_t pilot, std::uint8_t unit);

// The Vorak record's value raised by the unit's whole grade; nothing when the unit's record or its
// Vorak record is missing or the value is negative.
std::optional<std::uint32_t> unit_value(formats::RomImage rom, StateBytes state, std::uint8_t unit);
// That value ÷ 10.
std::optional<std::uint32_t> unit_repair_cost(formats::RomImage rom, StateBytes state, std::uint8_t unit);

// A part with the pilot's bonuses when its flags have bit 0 (amount by amount_bonus, word by
// word_bonus); nothing when the part is missing, or the bonus applies and the pilot has no record.
std::optional<PartInfo> read_part_with_bonus(formats::RomImage rom, StateBytes state, std::uint8_t pilot,
                                             std::uint16_t part);

// Slot flags, kinds and default-part flags from the Vorak record; parts from the unit's slots (with
// the pilot's bonuses when there is a pilot). Nothing when the unit's record, its Vorak record or one
// of its parts is missing.
std::optional<UnitLoadout> build_unit_loadout(formats::RomImage rom, StateBytes state, std::uint8_t unit,
                                              bool has_pilot, std::uint8_t pilot);
std::optional<UnitLoadout> read_unit_loadout_with(formats::RomImage rom, StateBytes state, std::uint8_t unit,
                                                  std::uint8_t pilot);
// Piloted by the first party character holding the unit, when there is one.
std::optional<UnitLoadout> read_unit_loadout(formats::RomImage rom, StateBytes state, std::uint8_t unit);
// The character's unit with the character as pilot; nothing without a unit.
std::optional<UnitLoadout> read_character_loadout(formats::RomImage rom, StateBytes state, std::uint8_t character);
// A kind's loadout with its default parts, without unit or pilot.
std::optional<UnitLoadout> read_vorak_default_loadout(formats::RomImage rom, std::uint16_t kind);

std::optional<MemberBonuses> read_member_bonuses(formats::RomImage rom, StateBytes state, std::uint8_t character);
std::optional<MemberBonusRow> read_member_bonus_row(formats::RomImage rom, StateBytes state, std::uint8_t character);

// The unit's statistics without a pilot, computed on a private copy of a whole (16,144-byte) image;
// nothing when the image is not whole, the unit is not in use or the recalculation fails.
std::optional<UnitStats> unit_stats_without_pilot(formats::RomImage rom, StateBytes state, std::uint8_t unit);

}  // namespace extraction
