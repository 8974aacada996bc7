#pragma once

// Party membership and formation: who is in the party, which unit each character pilots and where
// units stand in the six formation slots. The operations keep the cross references of the game-state
// image in line: a character's unit byte, the unit's use flags, the character's flags and the
// formation slots.
//
// Operations that report a flag fail, changing nothing, unless the image is whole (16,144 bytes);
// the formation rules work on any image and touch only the bytes inside it. Unit numbers name
// records 0..172 and character numbers entries 0..86; other numbers name nothing.
//
//   ROM table (revision-1 offset)   width   meaning
//   0x66BB38 + 10 (m - 1)           10      five u16 bonuses of member m (1..3) per party level:
//                                           hp, stat_a, stat_b, amount, word

#include <cstddef>
#include <cstdint>
#include <optional>

#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "formats/rom.hpp"

namespace extraction {

// Makes a unit of the kind with its Vorak record's base values and default parts: ordinary units in
// records 0..152 (after recounting the unit count over them), own units in 153..172. The lowest free
// record of the range, or nothing when the range is full or the kind has no record. The caller
// recalculates the unit's statistics.
std::optional<std::uint8_t> add_unit(formats::RomImage rom, MutableStateBytes state, std::uint16_t kind, bool own);

// Sets the character's flags (and bit 0); with a kind, makes it a unit (an own unit with grade 100
// when the flags have bit 2) with full HP and EP. Succeeds without a unit when none can be made; fails
// only when the new unit's statistics cannot be computed.
bool add_character(formats::RomImage rom, MutableStateBytes state, std::uint8_t character, std::uint16_t flags,
                   std::uint16_t kind);

// Gives the character the unit and recalculates it. A unit the character held before keeps its
// assigned bit: callers unassign first.
bool assign_unit(formats::RomImage rom, MutableStateBytes state, std::uint8_t character, std::uint8_t unit);
// Takes the character's unit away, recalculates it without a pilot and clamps its HP and EP.
bool unassign_unit(formats::RomImage rom, MutableStateBytes state, std::uint8_t character);
// Unassigns the unit's party character, zeroes the record and lowers the unit count by one (8-bit,
// wrapping): callers delete only units in use. A formation slot naming it is left to sync_formation.
bool delete_unit(formats::RomImage rom, MutableStateBytes state, std::uint8_t unit);
// Takes a party character out of the formation and the party; a bound unit is zeroed (the unit count
// stays), any other unit is unassigned.
bool remove_character(formats::RomImage rom, MutableStateBytes state, std::uint8_t character);

// A new game's party: character 0 with a unit of kind 15 (choice 1), 92 (choice 2) or 57 in slot 1,
// party list 0, characters 1, 2 and 3 in slots 4, 0 and 2 (each only where it shares no row with a
// large unit), and members 1 to 3's bonuses.
bool form_starting_party(formats::RomImage rom, MutableStateBytes state, unsigned choice);

// Adds, or removes, every character of a party list; failure when the list is missing.
bool join_party_list(formats::RomImage rom, MutableStateBytes state, std::size_t list);
bool leave_party_list(formats::RomImage rom, MutableStateBytes state, std::size_t list);

// Companions 0..28 (switched-on entries inside the ROM; anything else fails).
bool add_companion(formats::RomImage rom, MutableStateBytes state, std::size_t companion, bool with_unit);
bool remove_companion(formats::RomImage rom, MutableStateBytes state, std::size_t companion);
bool companion_present(formats::RomImage rom, StateBytes state, std::size_t companion);

// When no party character has a unit that is not wrecked, character 0's unit is repaired in full.
void repair_leader_if_stranded(MutableStateBytes state);

// Empties a slot, or the middle slot of its row when that holds a large unit.
void clear_formation_slot(MutableStateBytes state, std::size_t slot);
// Puts the character's unit into a slot, emptying what it displaces (a large unit takes the whole row
// of the slot: row 0 for slot 1, row 1 otherwise). The character's previous slot is left as it is:
// callers empty it first.
void place_in_formation(MutableStateBytes state, std::size_t slot, std::uint8_t character);
// Brings every slot in line with its character's unit: a new unit that is not wrecked takes the slot,
// otherwise the slot is emptied.
void sync_formation(MutableStateBytes state);

// Whether a character's new unit fits its place: code 2 (fits) when the character is not in the
// formation or the unit is not large, code 1 when another slot of the character's row holds a unit,
// else 2 in a middle slot and 0 elsewhere. The slot is the character's (6 when none).
struct LargeUnitRowCheck {
  std::uint8_t code = 2;
  std::uint8_t slot = kNoFormationSlot;
  friend bool operator==(const LargeUnitRowCheck&, const LargeUnitRowCheck&) = default;
};
LargeUnitRowCheck check_large_unit_row(StateBytes state, std::uint8_t character, std::uint8_t unit);

}  // namespace extraction
