#pragma once

// The fixture cartridge's battle tables: scripted battle records, the enemy tables T2 and T3 (T1 is
// the world fixture's), the twelve slot records, side set-ups and set-ups, and the slot lists.
// Described as plain values so tests compare what a reader returns with what was written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "romkit/builder.hpp"
#include "romkit/party.hpp"

namespace romkit {

// Where the cartridge keeps these tables (revision-1 offsets).
namespace battle_offsets {
inline constexpr std::size_t kBattleRecords = 0x67C0F4;  // 36 bytes a battle, 42 battles
inline constexpr std::size_t kEnemyTableT2 = 0x67894C;   // 896 bytes a group, 28 a record
inline constexpr std::size_t kEnemyTableT3 = 0x67C6DC;   // 168 bytes a battle, 28 a record
inline constexpr std::size_t kSlotRecords = 0x66B484;    // 16 bytes a slot, 12 slots
inline constexpr std::size_t kSideSetups = 0x66413C;     // 176 bytes a group, 44 an entry
inline constexpr std::size_t kSetups = 0x66429C;         // 44 bytes a set-up
inline constexpr std::size_t kSlotLists = 0x66BA90;      // 16 bytes a row, 4 a pointer
inline constexpr std::size_t kCommandDefs = 0x683AC0;    // 12 bytes a round command, 33 commands
inline constexpr std::size_t kRewardCodes = 0x66BB10;    // 20 codes, then 20 for area 10
}  // namespace battle_offsets

using EnemyRecordBytes = std::array<std::uint8_t, 28>;

struct BattleRecordSpec {
  std::uint8_t number = 0;
  std::array<std::uint8_t, 6> slots{};  // T3 index of each slot's enemy, 255 empty
  std::array<EnemyRecordBytes, 6> enemies{};
};

struct GroupedEnemy {
  std::uint8_t group = 0;
  std::uint8_t index = 0;
  EnemyRecordBytes bytes{};
};

struct SlotRecordSpec {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

struct SetupHalfSpec {
  std::uint16_t present = 0;                           // +0
  std::uint8_t text = 255;                             // +2: text number - 172, 255 none
  std::array<std::int16_t, 3> part_words{-1, -1, -1};  // +6, +10, +14
  std::uint8_t weapon_slot = 255;                      // +16
  std::uint8_t unit_kind = 0;                          // +17
  std::uint8_t terrain = 0;                            // +18
  std::uint8_t message = 0;                            // +19
};

struct SetupSpec {
  std::array<SetupHalfSpec, 2> halves{};
  std::uint8_t target_byte = 1;  // +41: 0 has a target
};

// A list pointer: to bytes (written as given, end mark included when wanted) or a bad pointer.
struct SlotListSpec {
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint32_t> raw_pointer;  // written instead of a pointer to `bytes`
};

// A round command's definition: a head word (bit 8, the second byte's bit 0: the command needs a
// target) and the flag words of its two presentation stages.
struct CommandDefSpec {
  std::uint32_t head = 0;
  std::uint32_t first_stage = 0;
  std::uint32_t second_stage = 0;
};
inline constexpr std::size_t kCommandDefCount = 33;

// Story battle 0's fighters: their Vorak kinds and parts (weapons of several reaches, one for a
// whole row, a restore, a status attack, a bonus part and a part used up in one shot).
namespace battle_parts {
inline constexpr std::uint16_t kLance = 20;      // single, reach 1
inline constexpr std::uint16_t kSweep = 21;      // a row, reach 2
inline constexpr std::uint16_t kLongGun = 22;    // single, reach 4, keen criticals
inline constexpr std::uint16_t kRepair = 23;     // restores HP
inline constexpr std::uint16_t kJammer = 24;     // status attack
inline constexpr std::uint16_t kArmour = 25;     // bonus part: defence and HP
inline constexpr std::uint16_t kRocket = 26;     // used up
// Weapons no fighter carries, for the aiming areas: a block of four, every opponent, an own-side
// row and the whole own side.
inline constexpr std::uint16_t kBurst = 27;
inline constexpr std::uint16_t kBarrage = 28;
inline constexpr std::uint16_t kScreen = 29;
inline constexpr std::uint16_t kShelter = 30;
inline constexpr std::uint16_t kStriker = 60;    // Vorak kind, AI kind 5 in battle 0
inline constexpr std::uint16_t kMedic = 61;      // Vorak kind, AI kind 2 in battle 0
}  // namespace battle_parts

// An enemy record: kind, pilot, AI kind, three part overrides (0xFFFF the kind's default) whose
// flag bytes mark no drops, the two rewards.
EnemyRecordBytes fighter_record(std::uint8_t kind, std::uint8_t pilot, std::uint8_t ai_kind,
                                std::array<std::uint16_t, 3> parts, std::uint32_t experience, std::uint32_t money);

struct BattleFixture {
  std::vector<BattleRecordSpec> battles;  // 0, 1 and 41
  std::map<std::uint16_t, VorakSpec> voraks;
  std::map<std::uint16_t, PartSpec> parts;
  std::vector<GroupedEnemy> t2;
  // Reward codes: 1-4 name reward kinds 0-3, anything else no reward; then those of area 10.
  std::array<std::uint8_t, 40> reward_codes{};
  std::array<SlotRecordSpec, 12> slots{};
  std::array<std::array<SetupSpec, 4>, 2> side_setups{};
  std::vector<SetupSpec> setups;  // 0 and 1 text cut-scene labels, 2 and 3 effects set-ups
  std::array<std::array<SlotListSpec, 4>, 6> slot_lists{};
  std::array<CommandDefSpec, kCommandDefCount> command_defs{};
};

BattleFixture battle_fixture();
void add_battle_fixture(RomBuilder& builder);

// Pieces for tests that build their own images.
std::array<std::uint8_t, 36> battle_record_bytes(const BattleRecordSpec& spec);
std::array<std::uint8_t, 44> setup_bytes(const SetupSpec& spec);

}  // namespace romkit
