#pragma once

// Shared steps of the party operations: bounded access to the ROM's party records and to the unit,
// character and formation fields of the game-state image. Every accessor checks the index (units
// 0..172, characters 0..86, slots 0..5) and the image's bounds; a read outside gives nothing and a
// write outside changes nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/bytes.hpp"
#include "extraction/tellan_party.hpp"
#include "formats/rom.hpp"
#include "formats/state_offsets.hpp"

namespace extraction::detail {

namespace st = formats::state;

using MutableState = std::span<std::uint8_t>;

inline constexpr std::size_t kVorakRecordSize = 76;
inline constexpr std::uint8_t kNone = 255;  // no unit, no character, no core

// The fields of a Vorak record the party rules read.
namespace vorak {
inline constexpr std::size_t kFlags = 0;
inline constexpr std::size_t kSize = 4;
inline constexpr std::size_t kSlots = 8;  // six of 4 bytes: u16 slot flags, u16 part id
inline constexpr std::size_t kCost = 36;
inline constexpr std::size_t kValue = 40;
inline constexpr std::size_t kMaterialRule = 44;
inline constexpr std::size_t kFirstCore = 45;
inline constexpr std::size_t kSecondCore = 46;
inline constexpr std::size_t kBaseHp = 64;
inline constexpr std::size_t kBaseEp = 68;
inline constexpr std::size_t kBaseStatA = 72;
inline constexpr std::size_t kBaseStatB = 74;
}  // namespace vorak

inline bool is_whole(StateBytes state) { return state.size() == st::kSize; }
inline bool is_unit(std::size_t unit) { return unit < st::kUnitSlots; }
inline bool is_character(std::size_t character) { return character < st::kCharacterCount; }

// Where `size` bytes of entry n of a revision-1 table lie in the image, when they all do; the entry's
// own revision-1 offset is what moves for revision 0.
std::optional<std::size_t> rom_entry(formats::RomImage rom, std::size_t table, std::size_t stride, std::size_t n,
                                     std::size_t size);
// The 76 bytes of kind k's Vorak record.
std::optional<base::ByteReader> vorak_record(formats::RomImage rom, std::size_t kind);

// Unit fields (offsets of formats::state::unit).
std::optional<std::uint8_t> unit_u8(StateBytes state, std::size_t unit, std::size_t field);
std::optional<std::uint16_t> unit_u16(StateBytes state, std::size_t unit, std::size_t field);
std::optional<std::int32_t> unit_i32(StateBytes state, std::size_t unit, std::size_t field);
void set_unit_u8(MutableState state, std::size_t unit, std::size_t field, std::uint8_t value);
void set_unit_u16(MutableState state, std::size_t unit, std::size_t field, std::uint16_t value);
void set_unit_i32(MutableState state, std::size_t unit, std::size_t field, std::int32_t value);
// Sets or clears bits of a unit's use flags.
void set_use_bits(MutableState state, std::size_t unit, std::uint16_t bits);
void clear_use_bits(MutableState state, std::size_t unit, std::uint16_t bits);
bool unit_in_use(StateBytes state, std::size_t unit);
bool unit_is_large(StateBytes state, std::size_t unit);
bool unit_is_wrecked(StateBytes state, std::size_t unit);
// The part id in slot i (0..5) of a unit.
std::optional<std::uint16_t> unit_slot_part(StateBytes state, std::size_t unit, std::size_t slot);
// Zeroes the unit's 56 bytes.
void zero_unit(MutableState state, std::size_t unit);

std::optional<std::uint16_t> character_flags(StateBytes state, std::size_t character);
// Whether character c is in the party (its flags say so).
bool in_party(StateBytes state, std::size_t character);
// A character's unit byte as stored (255 none; it may name no unit in a broken image).
std::optional<std::uint8_t> character_unit(StateBytes state, std::size_t character);
void set_character_flags(MutableState state, std::size_t character, std::uint16_t flags);
void set_character_bits(MutableState state, std::size_t character, std::uint16_t bits);
void clear_character_bits(MutableState state, std::size_t character, std::uint16_t bits);
void set_character_unit(MutableState state, std::size_t character, std::uint8_t unit);

// A formation slot's unit and character bytes (nothing outside the image or for slots above 5).
std::optional<std::uint8_t> slot_unit(StateBytes state, std::size_t slot);
std::optional<std::uint8_t> slot_character(StateBytes state, std::size_t slot);
void set_slot(MutableState state, std::size_t slot, std::uint8_t unit, std::uint8_t character);

// A stock byte (items, cores or parts) at an image offset, kept within 0..255.
void raise_stock(MutableState state, std::size_t offset);
void lower_stock(MutableState state, std::size_t offset);

}  // namespace extraction::detail
