/*
 * Reads party data out of a save-state byte buffer and a ROM image, changing neither. Unit records
 * in the state are scanned slot by slot through units_where, which the listing and counting
 * helpers here share. Part, unit-kind, party-list and companion records come from fixed ROM tables
 * reached through rom_entry, and for lists and member records through a ROM pointer as well.
 * Member records come from the state for the first kMemberCount characters and from a per-area ROM
 * table for the rest. Every reader returns an empty optional, or stops early, when an offset falls
 * outside its buffer.
 */
#include "extraction/tellan_party.hpp"

#include <algorithm>
#include <bitset>

#include "asset_reading.hpp"
#include "base/bytes.hpp"
#include "formats/state_offsets.hpp"
#include "party_access.hpp"
#include "rom_tables.hpp"

namespace extraction {
namespace {

namespace st = formats::state;
namespace vk = vorak_layout;
using detail::character_flags;
using detail::character_unit;
using detail::in_party;
using detail::rom_entry;
using detail::vorak_record;

// Start of a ROM table of 4-byte pointers to member records, kMemberRows per character and one row
// per area.
constexpr std::size_t kMemberTable = 0x67B35C;
constexpr std::size_t kMemberRows = 10;
// ROM table of 4-byte pointers, one per party list, each pointing to a run of 4-byte entries
// closed by a character byte of kPartyListEnd.
constexpr std::size_t kPartyLists = 0x67E380;
constexpr std::size_t kPartyListEntrySize = 4;
constexpr std::uint8_t kPartyListEnd = 255;
// ROM table of kCompanionSize-byte companion entries read by read_companion.
constexpr std::size_t kCompanions = 0x32AF28;
constexpr std::size_t kCompanionSize = 8;
// Highest area number with its own member row; area 0 and areas above this use row 0.
constexpr std::uint8_t kLastArea = 11;

// Collects, in slot order, the indices of unit slots whose kind is non-zero and that keep accepts.
// A kind of zero marks a free slot and is skipped, not taken as the end of the list.
template <typename Keep>
std::vector<std::uint8_t> units_where(StateBytes state, Keep keep) {
  const base::ByteReader r(state);
  std::vector<std::uint8_t> units;
  for (std::size_t u = 0; u < st::kUnitSlots; ++u) {
    const auto kind = r.u16(st::unit_at(u) + st::unit::kKind);
    if (!kind) break;  // later records lie further out
    if (*kind != 0 && keep(u)) units.push_back(static_cast<std::uint8_t>(u));
  }
  return units;
}

// Counts the non-zero bytes in count bytes starting at offset. A range that runs past the state
// counts as zero rather than being counted in part.
std::size_t count_non_zero(StateBytes state, std::size_t offset, std::size_t count) {
  const auto bytes = base::ByteReader(state).slice(offset, count);
  if (!bytes) return 0;
  return static_cast<std::size_t>(std::count_if(bytes->begin(), bytes->end(), [](std::uint8_t b) { return b != 0; }));
}

}  // namespace

// unit record: +0 u16 flags, +2 u16 use flags (bit 0 in use), +6 u16 kind, +8 i32 HP, +12 i32 EP,
// +40 i32 max HP, +44 i32 max EP, +48 u16 stat_a, +50 u16 stat_b, +52 u8 grade, +53 u8 size
std::optional<UnitSummary> read_unit(StateBytes state, std::uint8_t unit) {
  // An out-of-range slot, a record that doesn't fit in the state, or a record without the in-use
  // bit all give no summary. Once the whole record is sliced, every field read below lies inside
  // it.
  if (unit >= st::kUnitSlots) return std::nullopt;
  const auto bytes = base::ByteReader(state).slice(st::unit_at(unit), st::kUnitRecordSize);
  if (!bytes) return std::nullopt;
  const base::ByteReader r(*bytes);
  if ((*r.u16(st::unit::kUseFlags) & st::unit::kInUse) == 0) return std::nullopt;
  return UnitSummary{
      .hp = *r.i32(st::unit::kHp),
      .max_hp = *r.i32(st::unit::kMaxHp),
      .ep = *r.i32(st::unit::kEp),
      .max_ep = *r.i32(st::unit::kMaxEp),
      .flags = *r.u16(st::unit::kFlags),
      .kind = *r.u16(st::unit::kKind),
      .stat_a = *r.u16(st::unit::kStatA),
      .stat_b = *r.u16(st::unit::kStatB),
      .grade = *r.u8(st::unit::kGrade),
      .size = *r.u8(st::unit::kSize),
  };
}

// Reads the part's fixed-size ROM record: offsets 0, 8, 12, 16 and 20 fill the summary, and id is
// the requested part number itself.
std::optional<PartInfo> read_part(formats::RomImage rom, std::uint16_t part) {
  const auto at = rom_entry(rom, kPartRecords, kPartRecordSize, part, kPartRecordSize);
  if (!at) return std::nullopt;
  const base::ByteReader r(rom.subspan(*at, kPartRecordSize));
  return PartInfo{
      .flags = *r.u32(0),
      .amount = *r.u32(12),
      .id = part,
      .word = *r.u16(8),
      .params = *r.u32(16),
      .extra = *r.u8(20),
  };
}

// Copies a character's member record into a fixed array. Characters below kMemberCount copy from
// the state; characters from there up to kCharacterCount use a ROM record picked by the current
// area; any higher number gives nothing.
std::optional<MemberRecord> read_member_record(formats::RomImage rom, StateBytes state, std::uint8_t character) {
  const auto copy = [](base::Bytes bytes) {
    MemberRecord record{};
    std::copy(bytes.begin(), bytes.end(), record.begin());
    return record;
  };
  if (character < st::kMemberCount) {
    const auto bytes = base::ByteReader(state).slice(st::member_at(character), st::kMemberRecordSize);
    if (!bytes) return std::nullopt;
    return copy(*bytes);
  }
  if (character >= st::kCharacterCount) return std::nullopt;
  const auto area = base::ByteReader(state).u8(st::kArea);
  if (!area) return std::nullopt;
  // Areas 1 to kLastArea map to rows 0 to 10, and every other value maps to row 0. For example,
  // character 5 in area 3 uses pointer index 10 × 5 + 2 = 52.
  const std::size_t row = *area >= 1 && *area <= kLastArea ? *area - 1u : 0u;
  const auto entry = rom_entry(rom, kMemberTable, 4, kMemberRows * character + row, 4);
  // Each step yields nothing if the step before it failed, so a bad pointer index, pointer or
  // record range all end in the single check below.
  const auto record = entry ? formats::read_rom_pointer(rom, *entry) : std::nullopt;
  const auto bytes = record ? base::ByteReader(rom).slice(*record, st::kMemberRecordSize) : std::nullopt;
  if (!bytes) return std::nullopt;
  return copy(*bytes);
}

// Gives only the alias byte of the member record, and no alias when the record can't be read.
std::optional<std::uint8_t> read_member_alias(formats::RomImage rom, StateBytes state, std::uint8_t character) {
  const auto record = read_member_record(rom, state, character);
  if (!record) return std::nullopt;
  return (*record)[st::member::kAlias];
}

// Base HP, EP, the two base stats and the size class, taken straight from the kind's ROM record
// before any grade, part or pilot bonus.
std::optional<VorakBaseStats> read_vorak_base_stats(formats::RomImage rom, std::uint16_t kind) {
  const auto r = vorak_record(rom, kind);
  if (!r) return std::nullopt;
  return VorakBaseStats{
      .base_hp = *r->i32(vk::kBaseHp),
      .base_ep = *r->i32(vk::kBaseEp),
      .stat_a = *r->u16(vk::kBaseStatA),
      .stat_b = *r->u16(vk::kBaseStatB),
      .size = *r->u8(vk::kSizeClass),
  };
}

std::optional<std::pair<std::uint16_t, std::uint8_t>> vorak_flags_and_size(formats::RomImage rom, std::uint16_t kind) {
  const auto r = vorak_record(rom, kind);
  if (!r) return std::nullopt;
  return std::pair{*r->u16(vk::kFlags), *r->u8(vk::kSizeClass)};
}

// Build cost, material rule and the two core bytes from the kind's ROM record. Here kind is 8-bit,
// unlike the other kind readers.
std::optional<BuildRequirements> read_vorak_requirements(formats::RomImage rom, std::uint8_t kind) {
  const auto r = vorak_record(rom, kind);
  if (!r) return std::nullopt;
  return BuildRequirements{
      .cost = *r->u32(vk::kBuildCost),
      .material_rule = *r->u8(vk::kMaterialRule),
      .cores = {*r->u8(vk::kFirstCore), *r->u8(vk::kSecondCore)},
  };
}

// Follows the list's ROM pointer and gathers 4-byte entries (u16 flags, character byte, kind byte)
// until a character of kPartyListEnd. A list that runs off the end of the ROM before its end
// marker gives nothing at all, not the entries read so far.
std::optional<std::vector<PartyListEntry>> read_party_list(formats::RomImage rom, std::size_t list) {
  const auto entry = rom_entry(rom, kPartyLists, 4, list, 4);
  const auto start = entry ? formats::read_rom_pointer(rom, *entry) : std::nullopt;
  if (!start) return std::nullopt;
  const base::ByteReader r(rom);
  std::vector<PartyListEntry> entries;
  for (std::size_t at = *start;; at += kPartyListEntrySize) {
    if (!r.contains(at, kPartyListEntrySize)) return std::nullopt;
    const std::uint8_t character = *r.u8(at + 2);
    if (character == kPartyListEnd) return entries;
    entries.push_back({.flags = *r.u16(at), .character = character, .kind = *r.u8(at + 3)});
  }
}

// Companions at or past kCompanionCount, and entries with a non-zero byte 1, give no entry.
std::optional<CompanionEntry> read_companion(formats::RomImage rom, std::size_t companion) {
  if (companion >= kCompanionCount) return std::nullopt;
  const auto at = rom_entry(rom, kCompanions, kCompanionSize, companion, kCompanionSize);
  if (!at) return std::nullopt;
  const base::ByteReader r(rom.subspan(*at, kCompanionSize));
  if (*r.u8(1) != 0) return std::nullopt;
  return CompanionEntry{.character = *r.u8(0), .kind = *r.u16(2), .presence_test = *r.u16(4)};
}

// Every unit slot whose kind is non-zero, in slot order.
std::vector<std::uint8_t> list_units(StateBytes state) {
  return units_where(state, [](std::size_t) { return true; });
}

// Characters are tested one by one with in_party, so the result is sorted by character number.
std::vector<std::uint8_t> list_party_characters(StateBytes state) {
  std::vector<std::uint8_t> characters;
  for (std::size_t c = 0; c < st::kCharacterCount; ++c) {
    if (in_party(state, c)) characters.push_back(static_cast<std::uint8_t>(c));
  }
  return characters;
}

// Units whose flags carry the wrecked bit. The lambda reads through its own reader over the same
// state that units_where scans.
std::vector<std::uint8_t> list_wrecked_units(StateBytes state) {
  const base::ByteReader r(state);
  return units_where(
      state, [&r](std::size_t u) { return (*r.u16(st::unit_at(u) + st::unit::kFlags) & st::unit::kWrecked) != 0; });
}

// When the character has no unit, the filter keeps every listed unit.
std::vector<std::uint8_t> list_units_except_character(StateBytes state, std::uint8_t character) {
  const auto own = character_unit(state, character);
  return units_where(state, [own](std::size_t u) { return !own || u != *own; });
}

// Returns the lowest-numbered party member whose unit is this one. Characters outside the party
// are ignored even if they still name the unit.
std::optional<std::uint8_t> character_of_unit(StateBytes state, std::uint8_t unit) {
  for (std::size_t c = 0; c < st::kCharacterCount; ++c) {
    if (in_party(state, c) && character_unit(state, c) == unit) return static_cast<std::uint8_t>(c);
  }
  return std::nullopt;
}

// Returns the first slot whose kind equals kind, scanning until a record can't be read. Unlike
// units_where, this does not skip slots of kind zero.
std::optional<std::uint8_t> find_unit_of_kind(StateBytes state, std::uint16_t kind) {
  const base::ByteReader r(state);
  for (std::size_t u = 0; u < st::kUnitSlots; ++u) {
    const auto k = r.u16(st::unit_at(u) + st::unit::kKind);
    if (!k) break;
    if (*k == kind) return static_cast<std::uint8_t>(u);
  }
  return std::nullopt;
}

// A slot is left unset in the view when it can't be read or holds the empty marker. A slot with a
// unit but an unreadable character byte is also left unset.
FormationView read_formation(StateBytes state) {
  const base::ByteReader r(state);
  FormationView view;
  for (std::size_t s = 0; s < st::kFormationSlots; ++s) {
    const auto unit = r.u8(st::formation_at(s) + st::formation::kUnit);
    const auto character = r.u8(st::formation_at(s) + st::formation::kCharacter);
    if (unit && character && *unit != st::formation::kEmpty) view[s] = FormationMember{*unit, *character};
  }
  return view;
}

// Returns the lowest slot whose character byte equals character, or kNoFormationSlot; an
// unreadable slot never matches.
std::uint8_t formation_slot_of(StateBytes state, std::uint8_t character) {
  const base::ByteReader r(state);
  for (std::size_t s = 0; s < st::kFormationSlots; ++s) {
    if (r.u8(st::formation_at(s) + st::formation::kCharacter) == character) return static_cast<std::uint8_t>(s);
  }
  return kNoFormationSlot;
}

// Marks every unit bound to a party member, meaning the in-party and bound-unit flags are both set
// and a unit is present. It then counts the listed units that are not marked. The 256-bit set
// covers every 8-bit unit number, and a character whose flags can't be read counts as having no
// flags.
std::size_t count_free_units(StateBytes state) {
  std::bitset<256> bound;
  for (std::size_t c = 0; c < st::kCharacterCount; ++c) {
    const std::uint16_t flags = character_flags(state, c).value_or(0);
    const auto unit = character_unit(state, c);
    if ((flags & st::character::kInParty) != 0 && (flags & st::character::kBoundUnit) != 0 && unit) bound.set(*unit);
  }
  return units_where(state, [&bound](std::size_t u) { return !bound.test(u); }).size();
}

// Number of non-zero bytes in the kXolthData block, or zero if the block lies outside the state.
std::size_t count_researched_kinds(StateBytes state) {
  return count_non_zero(state, st::kXolthData, st::kXolthDataCount);
}

// Number of core kinds whose stock byte is non-zero.
std::size_t count_owned_cores(StateBytes state) { return count_non_zero(state, st::kCoreStock, st::kCoreKinds); }

}  // namespace extraction
