#pragma once

// What a battle is built from: scripted battle records, the three enemy tables, the screen places of
// the twelve unit slots, the set-ups of the cut-scenes and the title demo, the slot lists and the
// battle's view of a Vorak record. Offsets are revision-1 offsets, moved for revision 0; readers
// answer nothing for a record that does not lie inside the image.
//
//   table                 offset (revision 1)            entry
//   battle records        0x67C0F4 + 36n                 n = 0..41; +5 + 4s slot s's T3 index (255 empty)
//   enemy table T1        0x67664C + 896g + 28i          28-byte enemy record; byte 0 its kind (255 none)
//   enemy table T2        0x67894C + 896g + 28i          the same, for an encounter's leading pair
//   enemy table T3        0x67C6DC + 168n + 28i          six records per scripted battle
//   slot records          0x66B484 + 16r                 r = 0..5 side 0, 6..11 side 1; +10 x, +14 y (i16)
//   side set-ups          0x66413C + 176g + 44e          g = 0..1, e = 0..3; see read_battle_setup
//   set-ups               0x66429C + 44n                 no count but the image's end
//   slot lists            0x66BA90 + 16r + 4c            ROM pointer to bytes up to 255, at most six
//   Vorak records         0x670210 + 76k                 see read_vorak_battle_data

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "extraction/tellan_encounter.hpp"
#include "formats/rom.hpp"

namespace extraction {

inline constexpr std::size_t kBattleCount = 42;
inline constexpr std::size_t kBattleRecordSize = 36;
inline constexpr std::size_t kEnemyRecordSize = 28;
inline constexpr std::size_t kBattleSetupSize = 44;
inline constexpr std::uint8_t kNoEnemy = 255;

// A scripted battle's record as stored, with its number. The battle system reads the bytes this
// module does not name.
struct BattleRecord {
  std::uint8_t number = 0;
  std::array<std::uint8_t, kBattleRecordSize> bytes{};

  // Slot s's (0..5) enemy among the battle's six T3 records; kNoEnemy leaves the slot empty.
  std::uint8_t enemy_index(std::size_t slot) const { return bytes[5 + 4 * slot]; }

  friend bool operator==(const BattleRecord&, const BattleRecord&) = default;
};

// What a battle is started with: byte 0 is 1 for a scripted battle and 0 for a random encounter,
// bytes 1 to 36 the battle record or the encounter entry, byte 37 the scripted battle's number.
struct BattleRequest {
  static constexpr std::size_t kSize = 38;
  std::array<std::uint8_t, kSize> bytes{};

  static BattleRequest scripted(const BattleRecord& record);
  static BattleRequest random(const EncounterEntry& entry);

  bool is_scripted() const { return bytes[0] == 1; }
  // A scripted battle's background (record byte 28).
  std::uint8_t background() const { return bytes[29]; }
  // A scripted battle's song (record byte 32); a random encounter keeps a reward candidate here.
  std::uint8_t song_byte() const { return bytes[33]; }
  // A scripted battle's option (record byte 33): 2 fights without the first three part slots, 1
  // asks for each command; a random encounter keeps a reward candidate here.
  std::uint8_t option_byte() const { return bytes[34]; }
  std::uint8_t battle_number() const { return bytes[37]; }

  friend bool operator==(const BattleRequest&, const BattleRequest&) = default;
};

// One enemy unit as stored; the battle system reads what follows the kind.
struct EnemyRecord {
  std::array<std::uint8_t, kEnemyRecordSize> bytes{};

  std::uint8_t kind() const { return bytes[0]; }  // Vorak kind, kNoEnemy for no unit

  friend bool operator==(const EnemyRecord&, const EnemyRecord&) = default;
};

struct SlotPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const SlotPosition&, const SlotPosition&) = default;
};

// One half of a set-up record: the unit of one side and what it says.
struct BattleSetupSide {
  std::uint16_t present = 0;                                // 1: the side has a unit
  std::optional<std::uint16_t> announcement;                // text number
  std::array<std::uint16_t, 3> part_flags{};                // bit 0: the part word counts
  std::array<std::optional<std::int16_t>, 3> part_words{};  // the unit's first three part slots
  std::optional<std::uint8_t> weapon_slot;
  std::uint8_t unit_kind = 0;  // 0: no unit
  std::uint8_t terrain = 0;
  std::uint8_t message = 0;  // the unit's voice among the "battle" texts
  friend bool operator==(const BattleSetupSide&, const BattleSetupSide&) = default;
};

struct BattleSetup {
  std::array<BattleSetupSide, 2> sides{};
  bool has_target = false;  // the second side is shown as the target
  friend bool operator==(const BattleSetup&, const BattleSetup&) = default;
};

// A set-up record of the second table read as a cut-scene's label.
struct BattleSetupLabel {
  std::uint16_t message = 0;  // text number
  std::uint8_t picture_a = 0;
  std::uint8_t picture_b = 0;
  std::uint8_t portrait_character = 0;
  friend bool operator==(const BattleSetupLabel&, const BattleSetupLabel&) = default;
};

// Six rows of four lists of at most six bytes.
using BattleSlotLists = std::array<std::array<std::vector<std::uint8_t>, 4>, 6>;

struct DefaultPartSlot {
  std::uint16_t flags = 0;
  std::uint16_t part = 0;  // 0xFFFF none
  friend bool operator==(const DefaultPartSlot&, const DefaultPartSlot&) = default;
};

// What the battle takes from a Vorak record for an enemy.
struct VorakBattleData {
  std::uint16_t flags = 0;
  std::uint8_t size = 0;  // size class, 2 large
  std::array<DefaultPartSlot, 6> default_slots{};
  std::int32_t base_hp = 0;
  std::int32_t base_ep = 0;
  std::uint16_t stat_a = 0;
  std::uint16_t stat_b = 0;
  friend bool operator==(const VorakBattleData&, const VorakBattleData&) = default;
};

// Scripted battle n; nothing for n above 41.
std::optional<BattleRecord> read_battle_record(formats::RomImage rom, std::uint8_t n);
// The enemy of a slot: a scripted battle's slots 0 to 5 from T3; a random encounter's slot 4 from
// T2 through the entry's leading pair, its slots 0 to 3 and 5 to 7 from T1.
std::optional<EnemyRecord> read_enemy_unit(const BattleRequest& request, formats::RomImage rom, std::size_t slot);
// Mode 1: slot `index` (0..7) of the entry in T1; any other mode: the entry's leading pair in T2.
// An index byte of 255 is not special here.
std::optional<EnemyRecord> read_encounter_enemy(formats::RomImage rom, const EncounterEntry& entry, std::uint8_t mode,
                                                std::size_t index);
// The kind byte of the T2 record (group, index); kNoEnemy for index 255 or a record outside the image.
std::uint8_t read_enemy_kind(formats::RomImage rom, std::array<std::uint8_t, 2> pair);
// The screen place of slot 0..5 of side 0 or 1.
std::optional<SlotPosition> read_battle_slot_position(formats::RomImage rom, std::size_t side, std::size_t slot);
// Side set-up (group 0..1, entry 0..3) of the title demo.
std::optional<BattleSetup> read_side_battle_setup(formats::RomImage rom, std::size_t group, std::size_t entry);
std::optional<BattleSetup> read_battle_setup(formats::RomImage rom, std::size_t n);
std::optional<BattleSetupLabel> read_battle_setup_label(formats::RomImage rom, std::size_t n);
// Never fails: a list behind a bad pointer is empty.
BattleSlotLists read_battle_pointer_lists(formats::RomImage rom);
std::optional<VorakBattleData> read_vorak_battle_data(formats::RomImage rom, std::uint16_t kind);

}  // namespace extraction
