/*
 * Writes party changes into a mutable save state: adding and deleting unit records, tying
 * characters to units, bringing characters in and out of the party, and keeping the formation
 * consistent. Unit creation goes through add_unit and add_character, and each change of pilot ends
 * in recalculate_unit_stats so that maximum HP, EP and stats match the new pilot. Formation slots
 * are grouped in rows of three, and a large unit stands alone in its row's middle slot. empty_slot
 * and put_in_slot change the slot bytes together with the unit and character formation bits. Most
 * entry points first check is_whole and return false or do nothing on a short state.
 */
#include "extraction/tellan_party_members.hpp"

#include <array>
#include <vector>

#include "asset_reading.hpp"
#include "party_access.hpp"

namespace extraction {
namespace {

using namespace detail;
namespace ch = st::character;
namespace un = st::unit;

constexpr std::size_t kBonusRows = 0x66BB38;  // members 1 to 3, 10 bytes each
constexpr std::size_t kBonusRowSize = 10;
// Non-own units live in records below this bound; own units take the records from kOwnUnitPool up
// to kUnitSlots.
constexpr std::size_t kOrdinaryUnits = st::kOwnUnitPool;  // records 0..152

// Flags for a companion that joins with its unit; add_character also adds the known bit.
constexpr std::uint16_t kCompanionFlagsWithUnit = ch::kInParty | ch::kJoinsWithOwnUnit | ch::kBoundUnit;
// Flags for a companion joining without a unit. These are set directly, so the known bit is listed
// here.
constexpr std::uint16_t kCompanionFlagsWithoutUnit = ch::kKnown | ch::kInParty | ch::kJoinsWithOwnUnit;
// Grade written onto a unit that comes with its own character. recalculate_unit_stats raises base
// stats by half of it, 50 percent.
constexpr std::uint8_t kOwnUnitGrade = 100;

// Slots 0 to 2 form the first row, with middle 1; every higher slot is treated as the second row,
// with middle 4.
std::size_t middle_of_row(std::size_t slot) { return slot < 3 ? 1 : 4; }

// True only when the slot's unit byte is readable, is not the empty marker, and names a large
// unit.
bool slot_holds_large_unit(StateBytes state, std::size_t slot) {
  const auto unit = slot_unit(state, slot);
  return unit && *unit != st::formation::kEmpty && unit_is_large(state, *unit);
}

// Both bytes 255; the slot's unit leaves the formation and so does its character.
void empty_slot(MutableStateBytes state, std::size_t slot) {
  // The unit and character are read before the slot is overwritten, so their formation bits can
  // still be cleared afterwards.
  const auto unit = slot_unit(state, slot);
  const auto character = slot_character(state, slot);
  set_slot(state, slot, st::formation::kEmpty, st::formation::kEmpty);
  if (unit) clear_use_bits(state, *unit, un::kInFormation);
  if (character) clear_character_bits(state, *character, ch::kInFormation);
}

// What place_in_formation empties: a slot without a character is left alone.
void displace(MutableStateBytes state, std::size_t slot) {
  if (slot_character(state, slot).value_or(st::formation::kEmpty) != st::formation::kEmpty) empty_slot(state, slot);
}

// Writes the slot and sets both formation bits. Nothing is displaced, so callers must clear the
// place first.
void put_in_slot(MutableStateBytes state, std::size_t slot, std::uint8_t unit, std::uint8_t character) {
  set_slot(state, slot, unit, character);
  set_use_bits(state, unit, un::kInFormation);
  set_character_bits(state, character, ch::kInFormation);
}

// Whether the unit may stand in the slot while a large unit keeps its row to itself: a large unit only
// in the middle of an otherwise empty row, any other unit only where no large unit holds the middle.
bool fits_row(StateBytes state, std::size_t slot, std::uint8_t unit) {
  const std::size_t middle = middle_of_row(slot);
  if (!unit_is_large(state, unit)) return !slot_holds_large_unit(state, middle);
  // For example, a large unit for slot 4 fits only if slots 3 and 5 are empty. For slot 3 it never
  // fits, because the last check requires the middle slot.
  for (std::size_t s = middle - 1; s <= middle + 1; ++s) {
    if (s != slot && slot_unit(state, s).value_or(st::formation::kEmpty) != st::formation::kEmpty) return false;
  }
  return slot == middle;
}

// A unit a character can fight with: a unit record that is not wrecked.
bool usable_unit(StateBytes state, std::uint8_t unit) { return is_unit(unit) && !unit_is_wrecked(state, unit); }

}  // namespace

// Fills the first free unit record with a fresh unit of kind, built from its ROM record, and
// returns its index. It returns nothing when the state is short, the range is full or the kind has
// no record. Own units are placed from kOwnUnitPool to kUnitSlots, other units below
// kOrdinaryUnits.
std::optional<std::uint8_t> add_unit(formats::RomImage rom, MutableStateBytes state, std::uint16_t kind, bool own) {
  if (!is_whole(state)) return std::nullopt;
  std::size_t first = st::kOwnUnitPool;
  std::size_t end = st::kUnitSlots;
  if (!own) {
    std::uint8_t in_use = 0;
    // For ordinary units, the stored unit count is first rebuilt from the in-use bits of that
    // range and then raised by one after the fill. For example, with records 0, 1 and 3 in use the
    // count becomes 3, record 2 is filled, and the count ends at 4.
    for (std::size_t u = 0; u < kOrdinaryUnits; ++u) in_use = static_cast<std::uint8_t>(in_use + unit_in_use(state, u));
    state[st::kUnitCount] = in_use;
    first = 0;
    end = kOrdinaryUnits;
  }
  std::size_t unit = first;
  while (unit < end && unit_in_use(state, unit)) ++unit;
  if (unit == end) return std::nullopt;
  const auto record = vorak_record(rom, kind);
  if (!record) return std::nullopt;

  // Zeroing first means that fields not written below, such as grade, start at zero.
  zero_unit(state, unit);
  set_unit_u16(state, unit, un::kFlags, *record->u16(vorak::kFlags));
  set_unit_u16(state, unit, un::kUseFlags, un::kInUse);
  set_unit_u16(state, unit, un::kIndex, static_cast<std::uint16_t>(unit));
  set_unit_u16(state, unit, un::kKind, kind);
  const std::int32_t hp = *record->i32(vorak::kBaseHp);
  const std::int32_t ep = *record->i32(vorak::kBaseEp);
  set_unit_i32(state, unit, un::kHp, hp);
  set_unit_i32(state, unit, un::kMaxHp, hp);
  set_unit_i32(state, unit, un::kEp, ep);
  set_unit_i32(state, unit, un::kMaxEp, ep);
  // Each loadout slot copies its flags and its default part from the kind's 4-byte slot entry.
  for (std::size_t i = 0; i < un::kSlotCount; ++i) {
    const std::size_t slot = un::kSlots + un::kSlotSize * i;
    set_unit_u16(state, unit, slot + un::kSlotFlags, *record->u16(vorak::kSlots + 4 * i));
    set_unit_u16(state, unit, slot + un::kSlotPart, *record->u16(vorak::kSlots + 4 * i + 2));
  }
  set_unit_u16(state, unit, un::kStatA, *record->u16(vorak::kBaseStatA));
  set_unit_u16(state, unit, un::kStatB, *record->u16(vorak::kBaseStatB));
  set_unit_u8(state, unit, un::kSize, *record->u8(vorak::kSize));
  ++state[st::kUnitCount];
  return static_cast<std::uint8_t>(unit);
}

// Marks the character known with flags. For a non-zero kind it also creates a unit, ties it to the
// character and refills HP and EP to the recalculated maxima. A full unit range still returns
// true, with the character added but without a unit. False comes only from a bad state, a bad
// character or a failed recalculation.
bool add_character(formats::RomImage rom, MutableStateBytes state, std::uint8_t character, std::uint16_t flags,
                   std::uint16_t kind) {
  if (!is_whole(state) || !is_character(character)) return false;
  set_character_bits(state, character, static_cast<std::uint16_t>(flags | ch::kKnown));
  if (kind == 0) return true;
  const bool own = (flags & ch::kJoinsWithOwnUnit) != 0;
  const auto unit = add_unit(rom, state, kind, own);
  if (!unit) return true;
  // Units that join with their character are flagged own and given grade kOwnUnitGrade before the
  // recalculation reads the grade.
  if (own) {
    set_use_bits(state, *unit, un::kOwnUnit);
    set_unit_u8(state, *unit, un::kGrade, kOwnUnitGrade);
  }
  set_character_unit(state, character, *unit);
  set_use_bits(state, *unit, un::kAssigned);
  if (!recalculate_unit_stats(rom, state, character, *unit)) return false;
  // Current HP and EP are set after recalculation, so the unit starts full at maxima that include
  // grade, parts and pilot bonuses.
  set_unit_i32(state, *unit, un::kHp, *unit_i32(state, *unit, un::kMaxHp));
  set_unit_i32(state, *unit, un::kEp, *unit_i32(state, *unit, un::kMaxEp));
  return true;
}

// Ties the unit to the character, marks it assigned and returns the result of recalculating with
// that character as pilot.
bool assign_unit(formats::RomImage rom, MutableStateBytes state, std::uint8_t character, std::uint8_t unit) {
  if (!is_whole(state) || !is_character(character) || !is_unit(unit)) return false;
  set_character_unit(state, character, unit);
  set_use_bits(state, unit, un::kAssigned);
  return recalculate_unit_stats(rom, state, character, unit);
}

bool unassign_unit(formats::RomImage rom, MutableStateBytes state, std::uint8_t character) {
  if (!is_whole(state) || !is_character(character)) return false;
  const std::uint8_t unit = *character_unit(state, character);
  if (unit == kNone) return true;
  // A recalculation that fails leaves the character on the unit, so that callers can stop cleanly.
  const std::vector<std::uint8_t> before(state.begin(), state.end());
  set_character_unit(state, character, kNone);
  clear_use_bits(state, unit, un::kAssigned);
  if (!recalculate_unit_stats(rom, state, kNoPilot, unit)) {
    std::copy(before.begin(), before.end(), state.begin());
    return false;
  }
  // Recalculating without a pilot can lower the maxima, so current HP or EP above its new maximum
  // is cut down to it; values below are kept.
  for (const auto [current, maximum] : {std::array{un::kHp, un::kMaxHp}, std::array{un::kEp, un::kMaxEp}}) {
    const std::int32_t value = *unit_i32(state, unit, current);
    const std::int32_t limit = *unit_i32(state, unit, maximum);
    if (value > limit) set_unit_i32(state, unit, current, limit);
  }
  return true;
}

// If a party member holds the unit, it is unassigned first; if that fails, the unit is left as it
// was. The record is then zeroed and the unit count lowered by one.
bool delete_unit(formats::RomImage rom, MutableStateBytes state, std::uint8_t unit) {
  if (!is_whole(state) || !is_unit(unit)) return false;
  if (const auto holder = character_of_unit(state, unit)) {
    if (!unassign_unit(rom, state, *holder)) return false;
  }
  zero_unit(state, unit);
  --state[st::kUnitCount];
  return true;
}

// Takes a member out of the party in three steps. First its formation slot is emptied. Then a
// bound unit is zeroed outright, while a unit that is not bound is only unassigned. Last, the
// in-party and joins-with-own-unit bits are cleared, and the known bit stays. A character not in
// the party is a no-op that returns true.
bool remove_character(formats::RomImage rom, MutableStateBytes state, std::uint8_t character) {
  if (!is_whole(state) || !is_character(character)) return false;
  const std::uint16_t flags = *character_flags(state, character);
  if ((flags & ch::kInParty) == 0) return true;
  if ((flags & ch::kInFormation) != 0) {
    const std::uint8_t slot = formation_slot_of(state, character);
    if (slot != kNoFormationSlot) empty_slot(state, slot);
    clear_character_bits(state, character, ch::kInFormation);
  }
  const std::uint8_t unit = *character_unit(state, character);
  if ((flags & ch::kBoundUnit) != 0) {
    // A bound unit leaves together with its character, so its record is wiped rather than kept
    // unassigned.
    if (unit != kNone) zero_unit(state, unit);
    set_character_unit(state, character, kNone);
    clear_character_bits(state, character, ch::kBoundUnit);
  } else if (unit != kNone && !unassign_unit(rom, state, character)) {
    return false;
  }
  clear_character_bits(state, character, ch::kInParty | ch::kJoinsWithOwnUnit);
  return true;
}

// Builds the opening party. Character 0 gets a unit of kind 15 or 92 for choice 1 or 2, and 57 for
// any other choice, placed in slot 1. Then come the characters of party list 0, their formation
// places and the level-scaled member bonuses. Any failed step returns false and keeps the earlier
// writes.
bool form_starting_party(formats::RomImage rom, MutableStateBytes state, unsigned choice) {
  const std::uint16_t kind = choice == 1 ? 15 : choice == 2 ? 92 : 57;
  const auto unit = add_unit(rom, state, kind, false);
  if (!unit) return false;
  set_character_unit(state, 0, *unit);
  set_use_bits(state, *unit, un::kAssigned);
  if (!recalculate_unit_stats(rom, state, 0, *unit)) return false;
  put_in_slot(state, 1, *unit, 0);

  const auto list = read_party_list(rom, 0);
  if (!list) return false;
  for (const PartyListEntry& entry : *list) {
    if (!add_character(rom, state, entry.character, entry.flags, entry.kind)) return false;
  }

  // A member whose place would share a row with a large unit stays out of the formation: the rules
  // that clear and sync slots count on a large unit having its row to itself.
  constexpr std::array<std::pair<std::uint8_t, std::size_t>, 3> kPlaces{{{1, 4}, {2, 0}, {3, 2}}};
  // Character 1 goes to slot 4, character 2 to slot 0 and character 3 to slot 2, each only if it
  // has a unit that fits its row.
  for (const auto& [character, slot] : kPlaces) {
    const std::uint8_t member_unit = *character_unit(state, character);
    if (member_unit != kNone && fits_row(state, slot, member_unit)) put_in_slot(state, slot, member_unit, character);
  }

  const std::uint8_t level = state[st::kPartyLevel];
  constexpr std::array<std::size_t, 5> kBonusFields{st::member::kHpBonus, st::member::kStatABonus,
                                                    st::member::kStatBBonus, st::member::kAmountBonus,
                                                    st::member::kWordBonus};
  // Members 1 to kMemberCount − 1 each read ROM row member − 1 of five u16 values. Each value is
  // multiplied by the party level and stored truncated to 16 bits; for example, 3 at level 20
  // writes 60.
  for (std::size_t member = 1; member < st::kMemberCount; ++member) {
    const auto row = rom_entry(rom, kBonusRows, kBonusRowSize, member - 1, kBonusRowSize);
    if (!row) return false;
    const base::ByteReader r(rom.subspan(*row, kBonusRowSize));
    for (std::size_t i = 0; i < kBonusFields.size(); ++i) {
      const auto bonus = static_cast<std::uint16_t>(*r.u16(2 * i) * level);
      base::ByteWriter(state).u16(st::member_at(member) + kBonusFields[i], bonus);
    }
  }
  return true;
}

// Adds each character of the ROM party list in order and stops at the first failure; earlier
// additions stay.
bool join_party_list(formats::RomImage rom, MutableStateBytes state, std::size_t list) {
  const auto entries = read_party_list(rom, list);
  if (!entries || !is_whole(state)) return false;
  for (const PartyListEntry& entry : *entries) {
    if (!add_character(rom, state, entry.character, entry.flags, entry.kind)) return false;
  }
  return true;
}

// Removes each listed character, then revives the leader's unit if no party member is left with a
// usable one.
bool leave_party_list(formats::RomImage rom, MutableStateBytes state, std::size_t list) {
  const auto entries = read_party_list(rom, list);
  if (!entries || !is_whole(state)) return false;
  for (const PartyListEntry& entry : *entries) {
    if (!remove_character(rom, state, entry.character)) return false;
  }
  repair_leader_if_stranded(state);
  return true;
}

// With a unit, the companion joins through add_character like a list member. Without one, only its
// flags are set and no unit record is touched.
bool add_companion(formats::RomImage rom, MutableStateBytes state, std::size_t companion, bool with_unit) {
  const auto entry = read_companion(rom, companion);
  if (!entry || !is_whole(state)) return false;
  if (with_unit) return add_character(rom, state, entry->character, kCompanionFlagsWithUnit, entry->kind);
  if (!is_character(entry->character)) return false;
  set_character_bits(state, entry->character, kCompanionFlagsWithoutUnit);
  return true;
}

bool remove_companion(formats::RomImage rom, MutableStateBytes state, std::size_t companion) {
  const auto entry = read_companion(rom, companion);
  if (!entry || !remove_character(rom, state, entry->character)) return false;
  repair_leader_if_stranded(state);
  return true;
}

// presence_test selects the check. 0 means always present, 1 means the companion's own character
// is known, 2 and 3 mean characters 18 and 19 are known, and any other value means never present.
bool companion_present(formats::RomImage rom, StateBytes state, std::size_t companion) {
  const auto entry = read_companion(rom, companion);
  if (!entry) return false;
  const auto known = [state](std::size_t character) {
    return (character_flags(state, character).value_or(0) & ch::kKnown) != 0;
  };
  switch (entry->presence_test) {
    case 0:
      return true;
    case 1:
      return known(entry->character);
    case 2:
      return known(18);
    case 3:
      return known(19);
    default:
      return false;
  }
}

// When no party member holds a unit record that is not wrecked, character 0's unit is restored to
// full HP and EP and its wrecked bit is cleared. Nothing happens if character 0's unit byte does
// not name a unit record.
void repair_leader_if_stranded(MutableStateBytes state) {
  if (!is_whole(state)) return;
  for (std::size_t c = 0; c < st::kCharacterCount; ++c) {
    if (in_party(state, c) && usable_unit(state, *character_unit(state, c))) return;
  }
  const std::uint8_t leader = *character_unit(state, 0);
  if (!is_unit(leader)) return;
  set_unit_i32(state, leader, un::kHp, *unit_i32(state, leader, un::kMaxHp));
  set_unit_i32(state, leader, un::kEp, *unit_i32(state, leader, un::kMaxEp));
  set_unit_u16(state, leader, un::kFlags,
               static_cast<std::uint16_t>(*unit_u16(state, leader, un::kFlags) & ~un::kWrecked));
}

// If the row's middle holds a large unit, that middle slot is emptied instead, because the large
// unit stands for the whole row. Out-of-range slots are ignored.
void clear_formation_slot(MutableStateBytes state, std::size_t slot) {
  if (slot >= st::kFormationSlots) return;
  const std::size_t middle = middle_of_row(slot);
  empty_slot(state, slot_holds_large_unit(state, middle) ? middle : slot);
}

// Displaces whatever conflicts, then puts the character's unit into the slot. A large unit clears
// all three slots of a row, which is the first row for slot 1 and the second row for any other
// slot. A normal unit clears the large middle if there is one, and otherwise only the slot itself.
// A character without a unit record is ignored.
void place_in_formation(MutableStateBytes state, std::size_t slot, std::uint8_t character) {
  const auto unit = character_unit(state, character);
  if (slot >= st::kFormationSlots || !unit || !is_unit(*unit)) return;
  if (unit_is_large(state, *unit)) {
    const std::size_t row = slot == 1 ? 0 : 3;
    for (std::size_t s = row; s < row + 3; ++s) displace(state, s);
  } else {
    const std::size_t middle = middle_of_row(slot);
    displace(state, slot_holds_large_unit(state, middle) ? middle : slot);
  }
  put_in_slot(state, slot, *unit, character);
}

// Brings slots back in line after units change hands. A slot whose character now holds a different
// usable unit takes that unit, and a slot whose character holds no unit or a wrecked one is
// cleared.
void sync_formation(MutableStateBytes state) {
  for (std::size_t slot = 0; slot < st::kFormationSlots; ++slot) {
    const auto unit = slot_unit(state, slot);
    if (!unit || *unit == st::formation::kEmpty) continue;
    const auto held = character_unit(state, slot_character(state, slot).value_or(kNone));
    if (held == unit) continue;
    if (held && usable_unit(state, *held)) {
      clear_use_bits(state, *unit, un::kInFormation);
      set_use_bits(state, *held, un::kInFormation);
      set_slot(state, slot, *held, *slot_character(state, slot));
    } else {
      clear_formation_slot(state, slot);
    }
  }
  // A unit handed from a later slot's character to an earlier one's loses its formation bit when the
  // later slot empties, although it still stands in the earlier slot: whatever stands keeps its bits.
  for (std::size_t slot = 0; slot < st::kFormationSlots; ++slot) {
    const auto unit = slot_unit(state, slot);
    if (!unit || *unit == st::formation::kEmpty) continue;
    set_use_bits(state, *unit, un::kInFormation);
    if (const auto character = slot_character(state, slot)) set_character_bits(state, *character, ch::kInFormation);
  }
}

// Returns the character's slot with a code. The code is 2 when the character is out of the
// formation or the unit isn't large, and 1 when another slot of its row is occupied. Otherwise it
// is 2 for the middle slot and 0 for an edge slot.
LargeUnitRowCheck check_large_unit_row(StateBytes state, std::uint8_t character, std::uint8_t unit) {
  const std::uint8_t slot = formation_slot_of(state, character);
  const bool in_formation = (character_flags(state, character).value_or(0) & ch::kInFormation) != 0;
  if (!in_formation || !unit_is_large(state, unit)) return {2, slot};
  const std::size_t row = slot < 3 ? 0 : 3;
  for (std::size_t s = row; s < row + 3; ++s) {
    if (s != slot && slot_unit(state, s).value_or(st::formation::kEmpty) != st::formation::kEmpty) return {1, slot};
  }
  return {static_cast<std::uint8_t>(slot == row + 1 ? 2 : 0), slot};
}

}  // namespace extraction
