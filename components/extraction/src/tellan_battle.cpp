/*
 * Reads battle data from the ROM image: scripted battle records, enemy unit records from three
 * tables, per-side slot positions, battle set-ups and their labels, the slot lists and a Vorak's
 * battle stats. A BattleRequest packs either a scripted battle record (byte 0 set to 1, battle
 * number at byte 37) or a random encounter entry, both shifted one byte along. read_enemy_unit
 * decodes either form, reading T3 records for scripted battles and grouped T1 or T2 records for
 * random ones. Offsets come from moved, and a missing offset or a record running past the image
 * gives nothing rather than a partial result.
 */
#include "extraction/tellan_battle.hpp"

#include <algorithm>

#include "asset_reading.hpp"
#include "base/bytes.hpp"
#include "extraction/tellan_party.hpp"
#include "rom_tables.hpp"

namespace extraction {
namespace {

using detail::moved;
using formats::RomImage;
namespace vk = vorak_layout;

constexpr std::size_t kBattleRecords = 0x67C0F4;
constexpr std::size_t kEnemyTableT1 = 0x67664C;
constexpr std::size_t kEnemyTableT2 = 0x67894C;
constexpr std::size_t kEnemyTableT3 = 0x67C6DC;
// Each scripted battle owns six consecutive T3 records, so battle b's record i lies at T3 +
// kBattleEnemies * b + kEnemyRecordSize * i; battle 2, index 3 is the fifteenth record.
constexpr std::size_t kBattleEnemies = 6 * kEnemyRecordSize;

constexpr std::size_t kSlotRecords = 0x66B484;
constexpr std::size_t kSlotRecordSize = 16;
constexpr std::size_t kSlotsPerSide = 6;

constexpr std::size_t kSideSetups = 0x66413C;
constexpr std::size_t kSideSetupGroups = 2;
constexpr std::size_t kSideSetupEntries = 4;
constexpr std::size_t kSetups = 0x66429C;
constexpr std::size_t kSetupHalf = 20;
// Text bytes are stored as text numbers minus 172, so a stored 5 means text 177.
constexpr std::uint16_t kTextBase = 172;

constexpr std::size_t kSlotLists = 0x66BA90;
constexpr std::size_t kSlotListLength = 6;
// A slot list holds at most six bytes and stops early at the first 255.
constexpr std::uint8_t kListEnd = 255;

constexpr std::uint8_t kScripted = 1;
// In a random request, slot 4 reads the T2 pair at request bytes 1 and 2 instead of a T1 pair of
// its own.
constexpr std::size_t kLeadingPairSlot = 4;
constexpr std::size_t kRandomSlots = 8;

// Copies kEnemyRecordSize bytes from the offset; nothing when the offset could not be formed or
// the bytes run past the image.
std::optional<EnemyRecord> record_at(RomImage rom, std::optional<std::size_t> at) {
  const auto bytes = at ? base::ByteReader(rom).slice(*at, kEnemyRecordSize) : std::nullopt;
  if (!bytes) return std::nullopt;
  EnemyRecord record;
  std::copy(bytes->begin(), bytes->end(), record.bytes.begin());
  return record;
}

// Record (group, index) of T1 or T2.
std::optional<EnemyRecord> grouped_enemy(RomImage rom, std::size_t table, std::uint8_t group, std::uint8_t index) {
  // Group and index are single bytes, so the distance is bounded by 255 groups plus 255 records.
  return record_at(rom, moved(rom, table, kEnemyGroupSize * group + kEnemyRecordSize * index));
}

// offset  width  meaning (of each 20-byte half; the second starts at +20)
// 0       2      present word
// 2       1      announcement: text number - 172, 255 none
// 4 + 4k  2      flag word of part k (0..2); bit 0: the part is mounted
// 6       2      first part word, signed, -1 none
// 10      2      second part word
// 14      2      third part word
// 16      1      weapon slot, 255 none
// 17      1      unit kind
// 18      1      terrain number of the side's scene
// 19      1      message byte: the unit's announcement and reaction among the "battle" texts
// 41      1      0: the set-up has a target (the record's last half only holds this byte)
std::optional<BattleSetup> setup_at(RomImage rom, std::optional<std::size_t> at) {
  const base::ByteReader reader(rom);
  // Checking the whole record once lets the reads below dereference without further checks, as
  // long as every offset read, up to byte 41, lies within kBattleSetupSize.
  if (!at || !reader.contains(*at, kBattleSetupSize)) return std::nullopt;
  const auto optional_part = [&](std::size_t offset) -> std::optional<std::int16_t> {
    const std::int16_t value = *reader.i16(offset);
    // A stored 0xFFFF reads as -1 and means the part word is absent.
    if (value == -1) return std::nullopt;
    return value;
  };
  BattleSetup setup;
  for (std::size_t half = 0; half < setup.sides.size(); ++half) {
    // Half 0 starts at the record itself and half 1 twenty bytes on, so half 1's weapon slot is
    // byte 36.
    const std::size_t base = *at + kSetupHalf * half;
    BattleSetupSide& side = setup.sides[half];
    side.present = *reader.u16(base);
    if (const std::uint8_t text = *reader.u8(base + 2); text != 255)
      side.announcement = static_cast<std::uint16_t>(kTextBase + text);
    for (std::size_t k = 0; k < side.part_words.size(); ++k) {
      side.part_flags[k] = *reader.u16(base + 4 + 4 * k);
      side.part_words[k] = optional_part(base + 6 + 4 * k);
    }
    if (const std::uint8_t weapon = *reader.u8(base + 16); weapon != 255) side.weapon_slot = weapon;
    side.unit_kind = *reader.u8(base + 17);
    side.terrain = *reader.u8(base + 18);
    side.message = *reader.u8(base + 19);
  }
  // Byte 41 lies past both halves and is read once for the whole set-up.
  setup.has_target = *reader.u8(*at + 41) == 0;
  return setup;
}

std::optional<std::size_t> setup_offset(RomImage rom, std::size_t n) {
  const auto distance = base::checked_mul(n, kBattleSetupSize);
  return distance ? moved(rom, kSetups, *distance) : std::nullopt;
}

}  // namespace

BattleRequest BattleRequest::scripted(const BattleRecord& record) {
  BattleRequest request;
  // The record's bytes start at request byte 1, so record byte 5 lands at byte 6, where
  // read_enemy_unit finds slot 0's T3 index.
  request.bytes[0] = kScripted;
  std::copy(record.bytes.begin(), record.bytes.end(), request.bytes.begin() + 1);
  request.bytes[37] = record.number;
  return request;
}

BattleRequest BattleRequest::random(const EncounterEntry& entry) {
  BattleRequest request;
  // Byte 0 is not set to kScripted, and entry bytes start at byte 1, so entry bytes 0 and 1 (the
  // T2 pair read by read_encounter_enemy) land at request bytes 1 and 2.
  std::copy(entry.bytes.begin(), entry.bytes.end(), request.bytes.begin() + 1);
  return request;
}

std::optional<BattleRecord> read_battle_record(RomImage rom, std::uint8_t n) {
  // Only battle numbers 0 to kBattleCount - 1 are read.
  if (n >= kBattleCount) return std::nullopt;
  const auto at = moved(rom, kBattleRecords, kBattleRecordSize * n);
  const auto bytes = at ? base::ByteReader(rom).slice(*at, kBattleRecordSize) : std::nullopt;
  if (!bytes) return std::nullopt;
  BattleRecord record;
  record.number = n;
  std::copy(bytes->begin(), bytes->end(), record.bytes.begin());
  return record;
}

// Request bytes: 0 scripted (1) or random (0); scripted: 6 + 4s slot s's T3 index, 37 the battle;
// random: 1 and 2 the leading pair (T2 group, index), 5 + 4s and 6 + 4s slot s's T1 group and index.
std::optional<EnemyRecord> read_enemy_unit(const BattleRequest& request, RomImage rom, std::size_t slot) {
  const auto& r = request.bytes;
  if (r[0] == kScripted) {
    if (slot >= kSlotsPerSide) return std::nullopt;
    // Slot s's T3 index sits at 6 + 4s, so slot 2 reads byte 14; the group is implied by the
    // battle number at byte 37.
    const std::uint8_t index = r[6 + 4 * slot];
    if (index == kNoEnemy) return std::nullopt;
    return record_at(rom, moved(rom, kEnemyTableT3, kBattleEnemies * r[37] + kEnemyRecordSize * index));
  }
  if (slot >= kRandomSlots) return std::nullopt;
  // Slots 0 to 7 read a T1 pair at bytes 5 + 4s and 6 + 4s (slot 1 reads bytes 9 and 10), except
  // slot 4, which reads the T2 pair instead and never looks at bytes 21 and 22.
  if (slot == kLeadingPairSlot) {
    if (r[2] == kNoEnemy) return std::nullopt;
    return grouped_enemy(rom, kEnemyTableT2, r[1], r[2]);
  }
  if (r[6 + 4 * slot] == kNoEnemy) return std::nullopt;
  return grouped_enemy(rom, kEnemyTableT1, r[5 + 4 * slot], r[6 + 4 * slot]);
}

std::optional<EnemyRecord> read_encounter_enemy(RomImage rom, const EncounterEntry& entry, std::uint8_t mode,
                                                std::size_t index) {
  // Any mode other than 1 gives the entry's single T2 pair and ignores index; mode 1 reads the T1
  // pair at entry bytes 4 + 4i and 5 + 4i, one byte lower than in a request because a request
  // shifts the entry by one.
  if (mode != 1) return grouped_enemy(rom, kEnemyTableT2, entry.bytes[0], entry.bytes[1]);
  if (index >= kRandomSlots) return std::nullopt;
  return grouped_enemy(rom, kEnemyTableT1, entry.bytes[4 + 4 * index], entry.bytes[5 + 4 * index]);
}

std::uint8_t read_enemy_kind(RomImage rom, std::array<std::uint8_t, 2> pair) {
  // An empty pair and a record outside the image both give kNoEnemy, so callers cannot tell them
  // apart.
  if (pair[1] == kNoEnemy) return kNoEnemy;
  const auto record = grouped_enemy(rom, kEnemyTableT2, pair[0], pair[1]);
  return record ? record->kind() : kNoEnemy;
}

// offset  width  meaning (of a 16-byte slot record)
// 10      2      screen x, signed
// 14      2      screen y, signed
std::optional<SlotPosition> read_battle_slot_position(RomImage rom, std::size_t side, std::size_t slot) {
  if (side > 1 || slot >= kSlotsPerSide) return std::nullopt;
  // Side 0 uses records 0 to 5 and side 1 records 6 to 11; side 1, slot 2 is record 8, 128 bytes
  // in.
  const auto at = moved(rom, kSlotRecords, kSlotRecordSize * (kSlotsPerSide * side + slot));
  const base::ByteReader reader(rom);
  if (!at || !reader.contains(*at, kSlotRecordSize)) return std::nullopt;
  return SlotPosition{*reader.i16(*at + 10), *reader.i16(*at + 14)};
}

std::optional<BattleSetup> read_side_battle_setup(RomImage rom, std::size_t group, std::size_t entry) {
  if (group >= kSideSetupGroups || entry >= kSideSetupEntries) return std::nullopt;
  // Two groups of four set-ups lie back to back; group 1, entry 2 is the seventh set-up from
  // kSideSetups. Both indexes are bounded above, so the distance is small.
  const std::size_t distance = kSideSetupEntries * kBattleSetupSize * group + kBattleSetupSize * entry;
  return setup_at(rom, moved(rom, kSideSetups, distance));
}

std::optional<BattleSetup> read_battle_setup(RomImage rom, std::size_t n) {
  return setup_at(rom, setup_offset(rom, n));
}

// offset  width  meaning (of a set-up record of the second table)
// 17      1      picture A index + 1 (0 gives 255)
// 20      1      picture B index
// 21      1      portrait character
// 22      1      message: text number - 172
std::optional<BattleSetupLabel> read_battle_setup_label(RomImage rom, std::size_t n) {
  const auto at = setup_offset(rom, n);
  const base::ByteReader reader(rom);
  if (!at || !reader.contains(*at, kBattleSetupSize)) return std::nullopt;
  BattleSetupLabel label;
  // Unlike setup_at, 255 is not treated as none here: a stored 255 gives text 427.
  label.message = static_cast<std::uint16_t>(kTextBase + *reader.u8(*at + 22));
  // The stored byte is the index plus one; subtracting 1 wraps a stored 0 to 255 after the cast.
  label.picture_a = static_cast<std::uint8_t>(*reader.u8(*at + 17) - 1u);
  label.picture_b = *reader.u8(*at + 20);
  label.portrait_character = *reader.u8(*at + 21);
  return label;
}

BattleSlotLists read_battle_pointer_lists(RomImage rom) {
  const base::ByteReader reader(rom);
  BattleSlotLists lists;
  for (std::size_t r = 0; r < lists.size(); ++r) {
    for (std::size_t c = 0; c < lists[r].size(); ++c) {
      // Row r is 16 bytes of four ROM pointers, so list (1, 2) is the pointer 24 bytes in; a
      // pointer that fails or points past the image leaves that list empty.
      const auto entry = moved(rom, kSlotLists, 16 * r + 4 * c);
      const auto list = entry ? formats::read_rom_pointer(rom, *entry) : std::nullopt;
      if (!list || *list >= rom.size()) continue;
      const auto tail = reader.tail(*list);
      // At most six bytes are taken, fewer near the image end, and a list without 255 keeps all of
      // them.
      const auto bytes = tail.first(std::min(kSlotListLength, tail.size()));
      const auto end = std::find(bytes.begin(), bytes.end(), kListEnd);
      lists[r][c].assign(bytes.begin(), end);
    }
  }
  return lists;
}

// The Vorak record's flags, size class, six default part slots, base HP and EP and base stats.
std::optional<VorakBattleData> read_vorak_battle_data(RomImage rom, std::uint16_t kind) {
  const auto at = moved(rom, vk::kTable, vk::kSize * kind);
  const base::ByteReader reader(rom);
  // Checking the whole record lets every field below be dereferenced directly.
  if (!at || !reader.contains(*at, vk::kSize)) return std::nullopt;
  VorakBattleData data;
  data.flags = *reader.u16(*at + vk::kFlags);
  data.size = *reader.u8(*at + vk::kSizeClass);
  for (std::size_t k = 0; k < data.default_slots.size(); ++k) {
    const std::size_t slot = *at + vk::kDefaultSlots + vk::kSlotSize * k;
    // Each default slot pairs the word at the slot's start with its part word.
    data.default_slots[k] = {*reader.u16(slot), *reader.u16(slot + vk::kSlotPart)};
  }
  data.base_hp = *reader.i32(*at + vk::kBaseHp);
  data.base_ep = *reader.i32(*at + vk::kBaseEp);
  data.stat_a = *reader.u16(*at + vk::kBaseStatA);
  data.stat_b = *reader.u16(*at + vk::kBaseStatB);
  return data;
}

}  // namespace extraction
