#pragma once

// The party: readers of the party area of the game-state image (member records, units, stocks,
// Xolth data, characters and formation; offsets in formats/state_offsets.hpp) and of the ROM records
// it draws on. Readers check every byte against the slice they are given and answer nothing (or an
// empty list, or 0) for what lies outside; they never fail otherwise.
//
//   ROM table (revision-1 offset)    width   meaning
//   0x670210 + 76k                   76      Vorak record of kind k
//   0x66C8F8 + 24p                   24      part record p
//   0x67B35C + 4 (10c + row)         4       ROM pointer to character c's 16-byte member record for
//                                            an area row (characters 4 onward)
//   0x67E380 + 4n                    4       ROM pointer to party list n: 4-byte entries until one
//                                            whose character is 255
//   0x32AF28 + 8n                    8       companion n, n = 0..28
//
//   Vorak record                     Part record                    Party-list entry
//   +0   u16  flags                  +0   u32  flags                +0  u16  character flags to set
//   +4   u8   size class (2 large)   +4   u32  price                +2  u8   character
//   +8   6×4  default part slots     +8   u16  word                 +3  u8   Vorak kind (0 none)
//   +36  u32  build cost             +12  u32  amount
//   +40  u32  value                  +16  u32  params               Companion
//   +44  u8   material rule          +20  u8   extra                +0  u8   character
//   +45  u8   first core (255 none)                                 +1  u8   0, else the entry is off
//   +46  u8   second core                                           +2  u16  Vorak kind
//   +48  16   battle sprite entry                                   +4  u16  presence test
//   +64  i32  base HP    +68 i32 base EP    +72 u16 stat_a    +74 u16 stat_b

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "formats/rom.hpp"

namespace extraction {

using StateBytes = std::span<const std::uint8_t>;
using MemberRecord = std::array<std::uint8_t, 16>;

// What formation_slot_of answers for a character in no slot.
inline constexpr std::uint8_t kNoFormationSlot = 6;
inline constexpr std::size_t kCompanionCount = 29;

// Where the Vorak records lie (a revision-1 offset; kind k at kTable + kSize k) and the offsets of
// their fields, as the table above lists them.
namespace vorak_layout {
inline constexpr std::size_t kTable = 0x670210;
inline constexpr std::size_t kSize = 76;
inline constexpr std::size_t kFlags = 0;
inline constexpr std::size_t kSizeClass = 4;
inline constexpr std::size_t kDefaultSlots = 8;  // six of 4 bytes: u16 slot flags, u16 part id
inline constexpr std::size_t kSlotSize = 4;
inline constexpr std::size_t kSlotPart = 2;
inline constexpr std::size_t kBuildCost = 36;
inline constexpr std::size_t kValue = 40;
inline constexpr std::size_t kMaterialRule = 44;
inline constexpr std::size_t kFirstCore = 45;
inline constexpr std::size_t kSecondCore = 46;
// The sprite entry: ROM pointers to 64 raw tiles, the palette, the animation list and the frame list.
inline constexpr std::size_t kSpriteTiles = 48;
inline constexpr std::size_t kSpritePalette = 52;
inline constexpr std::size_t kSpriteAnimations = 56;
inline constexpr std::size_t kSpriteFrames = 60;
inline constexpr std::size_t kBaseHp = 64;
inline constexpr std::size_t kBaseEp = 68;
inline constexpr std::size_t kBaseStatA = 72;
inline constexpr std::size_t kBaseStatB = 74;
}  // namespace vorak_layout

struct UnitSummary {
  std::int32_t hp = 0;
  std::int32_t max_hp = 0;
  std::int32_t ep = 0;
  std::int32_t max_ep = 0;
  std::uint16_t flags = 0;
  std::uint16_t kind = 0;
  std::uint16_t stat_a = 0;
  std::uint16_t stat_b = 0;
  std::uint8_t grade = 0;
  std::uint8_t size = 0;
  friend bool operator==(const UnitSummary&, const UnitSummary&) = default;
};

struct PartInfo {
  std::uint32_t flags = 0;
  std::uint32_t amount = 0;
  std::uint16_t id = 0;
  std::uint16_t word = 0;
  std::uint32_t params = 0;
  std::uint8_t extra = 0;
  friend bool operator==(const PartInfo&, const PartInfo&) = default;
};

struct VorakBaseStats {
  std::int32_t base_hp = 0;
  std::int32_t base_ep = 0;
  std::uint16_t stat_a = 0;
  std::uint16_t stat_b = 0;
  std::uint8_t size = 0;
  friend bool operator==(const VorakBaseStats&, const VorakBaseStats&) = default;
};

struct BuildRequirements {
  std::uint32_t cost = 0;
  std::uint8_t material_rule = 0;       // 0 none, 1..249 one kind, 250..255 one of six kind lists
  std::array<std::uint8_t, 2> cores{};  // 255 none
  friend bool operator==(const BuildRequirements&, const BuildRequirements&) = default;
};

struct FormationMember {
  std::uint8_t unit = 0;
  std::uint8_t character = 0;  // as stored, 255 included
  friend bool operator==(const FormationMember&, const FormationMember&) = default;
};
// Slot s holds a member when its unit byte is not 255.
using FormationView = std::array<std::optional<FormationMember>, 6>;

// One part slot of a unit as the statistics and battle code see it.
struct LoadoutSlot {
  std::optional<PartInfo> part;
  std::uint16_t slot_flags = 0;  // the Vorak record's default slot
  bool default_has_part = false;
  std::uint8_t kind = 0;  // slot flags & 3
  friend bool operator==(const LoadoutSlot&, const LoadoutSlot&) = default;
};
struct UnitLoadout {
  std::array<LoadoutSlot, 6> slots;
  friend bool operator==(const UnitLoadout&, const UnitLoadout&) = default;
};

struct PartyListEntry {
  std::uint16_t flags = 0;
  std::uint8_t character = 0;
  std::uint8_t kind = 0;
  friend bool operator==(const PartyListEntry&, const PartyListEntry&) = default;
};

struct CompanionEntry {
  std::uint8_t character = 0;
  std::uint16_t kind = 0;
  // 0 always present, 1 the entry's character is known, 2 character 18 is known, 3 character 19 is
  // known, any other value never.
  std::uint16_t presence_test = 0;
  friend bool operator==(const CompanionEntry&, const CompanionEntry&) = default;
};

// A unit 0..172 whose record lies in the image and is in use.
std::optional<UnitSummary> read_unit(StateBytes state, std::uint8_t unit);
std::optional<PartInfo> read_part(formats::RomImage rom, std::uint16_t part);

// Members 0 to 3 from the image; other characters from the ROM table, by the row of the image's area
// (area - 1 for areas 1 to 11, else 0). Characters of 87 or more have no record.
std::optional<MemberRecord> read_member_record(formats::RomImage rom, StateBytes state, std::uint8_t character);
// Byte 2 of that record, which the battle uses in place of the character number.
std::optional<std::uint8_t> read_member_alias(formats::RomImage rom, StateBytes state, std::uint8_t character);

std::optional<VorakBaseStats> read_vorak_base_stats(formats::RomImage rom, std::uint16_t kind);
std::optional<std::pair<std::uint16_t, std::uint8_t>> vorak_flags_and_size(formats::RomImage rom, std::uint16_t kind);
std::optional<BuildRequirements> read_vorak_requirements(formats::RomImage rom, std::uint8_t kind);

std::optional<std::vector<PartyListEntry>> read_party_list(formats::RomImage rom, std::size_t list);
// Companion n when it is 0..28, lies in the ROM and is switched on.
std::optional<CompanionEntry> read_companion(formats::RomImage rom, std::size_t companion);

// Unit indices 0..172 whose kind is not 0, ascending.
std::vector<std::uint8_t> list_units(StateBytes state);
// Characters 0..86 in the party, ascending.
std::vector<std::uint8_t> list_party_characters(StateBytes state);
std::vector<std::uint8_t> list_wrecked_units(StateBytes state);
std::vector<std::uint8_t> list_units_except_character(StateBytes state, std::uint8_t character);
// The first party character, ascending, whose unit is this one.
std::optional<std::uint8_t> character_of_unit(StateBytes state, std::uint8_t unit);
std::optional<std::uint8_t> find_unit_of_kind(StateBytes state, std::uint16_t kind);
FormationView read_formation(StateBytes state);
// The first slot 0..5 naming the character, else kNoFormationSlot.
std::uint8_t formation_slot_of(StateBytes state, std::uint8_t character);
// Listed units that no party character holds as its bound unit (flag bit 3).
std::size_t count_free_units(StateBytes state);
std::size_t count_researched_kinds(StateBytes state);
std::size_t count_owned_cores(StateBytes state);

}  // namespace extraction
