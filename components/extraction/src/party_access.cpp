/*
 * Implements the bounded party accessors: each maps a unit, character or slot index plus a field
 * offset to an image offset only when the index is in range. The read or write then goes through
 * ByteReader or ByteWriter, which checks that offset against the image. The read-modify-write
 * helpers (bit setting, clearing, stock counts) build on these and do nothing when the read gives
 * nothing. On the ROM side, rom_entry finds a table entry with a checked multiply, a revision move
 * and a length check, and vorak_record wraps one 76-byte record in its own reader.
 */
#include "party_access.hpp"

#include <algorithm>

#include "asset_reading.hpp"

namespace extraction::detail {
namespace {

// The field offset is not checked against the record size; only the later bounds check on the
// whole image limits it.
std::optional<std::size_t> unit_field(std::size_t unit, std::size_t field) {
  if (!is_unit(unit)) return std::nullopt;
  return st::unit_at(unit) + field;
}

std::optional<std::size_t> character_field(std::size_t character, std::size_t field) {
  if (!is_character(character)) return std::nullopt;
  return st::character_at(character) + field;
}

std::optional<std::size_t> slot_field(std::size_t slot, std::size_t field) {
  if (slot >= st::kFormationSlots) return std::nullopt;
  return st::formation_at(slot) + field;
}

}  // namespace

std::optional<std::size_t> rom_entry(formats::RomImage rom, std::size_t table, std::size_t stride, std::size_t n,
                                     std::size_t size) {
  // An overflowing n * stride gives nothing, and moved guards the addition.
  const auto distance = base::checked_mul(n, stride);
  const auto at = distance ? moved(rom, table, *distance) : std::nullopt;
  if (!at || !base::ByteReader(rom).contains(*at, size)) return std::nullopt;
  // The offset returned is already in the image's revision, and `size` bytes from it are known to
  // lie in the image.
  return at;
}

std::optional<base::ByteReader> vorak_record(formats::RomImage rom, std::size_t kind) {
  constexpr std::size_t kVorakRecords = 0x670210;
  const auto at = rom_entry(rom, kVorakRecords, kVorakRecordSize, kind, kVorakRecordSize);
  if (!at) return std::nullopt;
  // rom_entry checked all 76 bytes, so the subspan stays in the image. Offsets read through this
  // reader count from the record's start; for example, vorak::kCost is byte 36.
  return base::ByteReader(rom.subspan(*at, kVorakRecordSize));
}

std::optional<std::uint8_t> unit_u8(StateBytes state, std::size_t unit, std::size_t field) {
  const auto at = unit_field(unit, field);
  return at ? base::ByteReader(state).u8(*at) : std::nullopt;
}

std::optional<std::uint16_t> unit_u16(StateBytes state, std::size_t unit, std::size_t field) {
  const auto at = unit_field(unit, field);
  return at ? base::ByteReader(state).u16(*at) : std::nullopt;
}

std::optional<std::int32_t> unit_i32(StateBytes state, std::size_t unit, std::size_t field) {
  const auto at = unit_field(unit, field);
  return at ? base::ByteReader(state).i32(*at) : std::nullopt;
}

void set_unit_u8(MutableState state, std::size_t unit, std::size_t field, std::uint8_t value) {
  if (const auto at = unit_field(unit, field)) base::ByteWriter(state).u8(*at, value);
}

void set_unit_u16(MutableState state, std::size_t unit, std::size_t field, std::uint16_t value) {
  if (const auto at = unit_field(unit, field)) base::ByteWriter(state).u16(*at, value);
}

void set_unit_i32(MutableState state, std::size_t unit, std::size_t field, std::int32_t value) {
  // The value is stored as its 32-bit two's-complement pattern; for example, -1 becomes
  // 0xFFFFFFFF.
  if (const auto at = unit_field(unit, field)) base::ByteWriter(state).u32(*at, static_cast<std::uint32_t>(value));
}

void set_use_bits(MutableState state, std::size_t unit, std::uint16_t bits) {
  // Nothing is written when the unit is out of range or its flags lie past the image.
  if (const auto flags = unit_u16(state, unit, st::unit::kUseFlags)) {
    set_unit_u16(state, unit, st::unit::kUseFlags, static_cast<std::uint16_t>(*flags | bits));
  }
}

void clear_use_bits(MutableState state, std::size_t unit, std::uint16_t bits) {
  if (const auto flags = unit_u16(state, unit, st::unit::kUseFlags)) {
    set_unit_u16(state, unit, st::unit::kUseFlags, static_cast<std::uint16_t>(*flags & ~bits));
  }
}

bool unit_in_use(StateBytes state, std::size_t unit) {
  // An out-of-range unit or unreadable flags count as not in use.
  return (unit_u16(state, unit, st::unit::kUseFlags).value_or(0) & st::unit::kInUse) != 0;
}

bool unit_is_large(StateBytes state, std::size_t unit) {
  // An empty optional compares unequal to kLarge, so an unreadable size counts as not large.
  return unit_u8(state, unit, st::unit::kSize) == st::unit::kLarge;
}

bool unit_is_wrecked(StateBytes state, std::size_t unit) {
  return (unit_u16(state, unit, st::unit::kFlags).value_or(0) & st::unit::kWrecked) != 0;
}

std::optional<std::uint16_t> unit_slot_part(StateBytes state, std::size_t unit, std::size_t slot) {
  if (slot >= st::unit::kSlotCount) return std::nullopt;
  // The slot's part sits at kSlots + kSlotSize * slot + kSlotPart within the unit record.
  return unit_u16(state, unit, st::unit::kSlots + st::unit::kSlotSize * slot + st::unit::kSlotPart);
}

void zero_unit(MutableState state, std::size_t unit) {
  // The whole record is checked first, so a record that runs past the image is left untouched
  // rather than partly zeroed.
  if (!is_unit(unit) || !base::ByteReader(state).contains(st::unit_at(unit), st::kUnitRecordSize)) return;
  std::fill_n(state.begin() + static_cast<std::ptrdiff_t>(st::unit_at(unit)), st::kUnitRecordSize, std::uint8_t{0});
}

std::optional<std::uint16_t> character_flags(StateBytes state, std::size_t character) {
  const auto at = character_field(character, st::character::kFlags);
  return at ? base::ByteReader(state).u16(*at) : std::nullopt;
}

std::optional<std::uint8_t> character_unit(StateBytes state, std::size_t character) {
  const auto at = character_field(character, st::character::kUnit);
  return at ? base::ByteReader(state).u8(*at) : std::nullopt;
}

bool in_party(StateBytes state, std::size_t character) {
  return (character_flags(state, character).value_or(0) & st::character::kInParty) != 0;
}

void set_character_flags(MutableState state, std::size_t character, std::uint16_t flags) {
  if (const auto at = character_field(character, st::character::kFlags)) base::ByteWriter(state).u16(*at, flags);
}

void set_character_bits(MutableState state, std::size_t character, std::uint16_t bits) {
  if (const auto flags = character_flags(state, character)) {
    set_character_flags(state, character, static_cast<std::uint16_t>(*flags | bits));
  }
}

void clear_character_bits(MutableState state, std::size_t character, std::uint16_t bits) {
  if (const auto flags = character_flags(state, character)) {
    set_character_flags(state, character, static_cast<std::uint16_t>(*flags & ~bits));
  }
}

void set_character_unit(MutableState state, std::size_t character, std::uint8_t unit) {
  if (const auto at = character_field(character, st::character::kUnit)) base::ByteWriter(state).u8(*at, unit);
}

std::optional<std::uint8_t> slot_unit(StateBytes state, std::size_t slot) {
  const auto at = slot_field(slot, st::formation::kUnit);
  return at ? base::ByteReader(state).u8(*at) : std::nullopt;
}

std::optional<std::uint8_t> slot_character(StateBytes state, std::size_t slot) {
  const auto at = slot_field(slot, st::formation::kCharacter);
  return at ? base::ByteReader(state).u8(*at) : std::nullopt;
}

void set_slot(MutableState state, std::size_t slot, std::uint8_t unit, std::uint8_t character) {
  // The two bytes are bounds-checked separately, so one can be written without the other near the
  // image's end.
  if (const auto at = slot_field(slot, st::formation::kUnit)) base::ByteWriter(state).u8(*at, unit);
  if (const auto at = slot_field(slot, st::formation::kCharacter)) base::ByteWriter(state).u8(*at, character);
}

void raise_stock(MutableState state, std::size_t offset) {
  // Saturates: 255 stays 255, and an offset outside the image changes nothing.
  if (offset < state.size() && state[offset] < 255) ++state[offset];
}

void lower_stock(MutableState state, std::size_t offset) {
  // Saturates at 0, so lowering an empty stock leaves it at 0.
  if (offset < state.size() && state[offset] > 0) --state[offset];
}

}  // namespace extraction::detail
