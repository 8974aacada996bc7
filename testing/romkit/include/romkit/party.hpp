#pragma once

// The save descriptor, the new game's member records, character groups and the party tables of the
// fixture cartridge (Vorak records, part records, member records by area, party lists and
// companions), described as plain values so tests can compare what a reader returns with what was
// written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "romkit/builder.hpp"

namespace romkit {

// Where the cartridge keeps these tables (revision-1 offsets).
namespace party_offsets {
inline constexpr std::size_t kSaveDescriptor = 0x666E54;   // at most 32 bytes: the shop numbers follow
inline constexpr std::size_t kCharacterGroups = 0x66C8D0;  // 4-byte pointers, 10 before the parts
inline constexpr std::size_t kPartRecords = 0x66C8F8;      // 24 bytes a part
inline constexpr std::size_t kVorakRecords = 0x670210;     // 76 bytes a kind
inline constexpr std::size_t kNewGameMembers = 0x67AC4C;   // 64 bytes
inline constexpr std::size_t kMemberTable = 0x67B35C;      // pointer 10c + row
inline constexpr std::size_t kPartyLists = 0x67E380;       // 4-byte pointers
inline constexpr std::size_t kCompanions = 0x32AF28;       // 29 entries of 8 bytes
}  // namespace party_offsets

struct SaveDescriptorSpec {
  std::vector<std::uint8_t> header;
  std::vector<std::uint32_t> blocks;         // sizes
  std::optional<std::uint32_t> copy_size;    // Σ (size + 4) when unset
  std::uint32_t block_pointer = 0x02000000;  // every block entry's pointer (only its being non-zero counts)
};

struct VorakSpec {
  std::uint16_t flags = 0;
  std::uint8_t size = 0;
  std::array<std::uint16_t, 6> slot_flags{};
  std::array<std::uint16_t, 6> parts{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  std::uint32_t cost = 0;
  std::uint32_t value = 0;
  std::uint8_t material_rule = 0;
  std::uint8_t first_core = 255;
  std::uint8_t second_core = 255;
  std::array<std::uint8_t, 16> sprite{};
  std::int32_t base_hp = 0;
  std::int32_t base_ep = 0;
  std::uint16_t stat_a = 0;
  std::uint16_t stat_b = 0;
};

struct PartSpec {
  std::uint32_t flags = 0;
  std::uint32_t price = 0;
  std::uint16_t word = 0;
  std::uint32_t amount = 0;
  std::uint32_t params = 0;
  std::uint8_t extra = 0;
};

struct PartyListEntrySpec {
  std::uint16_t flags = 0;
  std::uint8_t character = 0;
  std::uint8_t kind = 0;
};

struct CompanionSpec {
  std::uint8_t character = 0;
  std::uint8_t gate = 0;  // not 0: the entry counts as missing
  std::uint16_t kind = 0;
  std::uint16_t test = 0;
};

struct PartyListSpec {
  std::vector<PartyListEntrySpec> entries;  // then an entry whose character is 255
  bool refused = false;                     // the pointer's top byte is 7 instead of 8
};

using MemberBytes = std::array<std::uint8_t, 16>;

struct PartyFixture {
  SaveDescriptorSpec save;
  std::array<std::uint8_t, 64> new_game_members{};
  // Group n's character ids; nothing: its pointer is 0.
  std::vector<std::optional<std::vector<std::uint8_t>>> groups;
  std::map<std::uint16_t, VorakSpec> voraks;
  std::map<std::uint16_t, PartSpec> parts;
  // Member records by pointer entry (10 × character + row); other entries of the placed range are 0.
  std::map<std::size_t, MemberBytes> member_table;
  std::vector<PartyListSpec> party_lists;
  std::array<CompanionSpec, 29> companions{};
};

PartyFixture party_fixture();
void add_party_fixture(RomBuilder& builder);

// Pieces for tests that build their own images.

// The descriptor at its revision-1 offset and the header in payload space. With 16 blocks or more
// no end entry is written (the list ends after 16 entries).
void place_save_descriptor(RomBuilder& builder, const SaveDescriptorSpec& spec);
std::array<std::uint8_t, 76> vorak_record_bytes(const VorakSpec& spec);
std::array<std::uint8_t, 24> part_record_bytes(const PartSpec& spec);
// Group lists in payload space, each ended by 0xFF, and their pointers from the table's start.
void place_character_groups(RomBuilder& builder, std::span<const std::optional<std::vector<std::uint8_t>>> groups);

}  // namespace romkit
