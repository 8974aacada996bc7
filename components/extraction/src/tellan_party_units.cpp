/*
 * Edits and queries the party's unit records inside a save-state byte image, using ROM tables for
 * material lists and vorak requirements. Equipping swaps a slot's part with the part stock,
 * recalculates the unit's stats and then clamps HP and EP to the new maxima. Healing items, repair
 * and restore write the HP, EP and flag fields directly. Material and core checks feed
 * check_vorak_build, and build_vorak spends the material unit and cores before adding the new
 * unit. Each function that writes first checks is_whole(state) and otherwise returns without
 * changing anything.
 */
#include "extraction/tellan_party_units.hpp"

#include <algorithm>
#include <array>
#include <bitset>

#include "asset_reading.hpp"
#include "extraction/tellan_party_members.hpp"
#include "party_access.hpp"

namespace extraction {
namespace {

using namespace detail;
namespace un = st::unit;

// Material lists are 8-byte rows, and moved() locates the row for a given byte offset.
constexpr std::size_t kMaterialLists = 0x75BF18;
constexpr std::size_t kMaterialListSize = 8;
// Rules below 250 name a single kind directly, while rules from 250 up select one of the lists.
constexpr std::uint8_t kFirstListRule = 250;
constexpr std::uint8_t kMaterialListEnd = 255;
// Bit 0 of equip_part's put argument installs the given part; without it the slot is emptied.
constexpr std::uint16_t kPutPart = 1u << 0;
constexpr std::uint8_t kUnequipLimit = 8;  // unequip_slot_parts returns parts while the stock is at most this

// Gives the byte offset of a part's stock count in the state, or nothing for ids at or past
// kPartKinds, so stock changes skip unknown ids.
std::optional<std::size_t> part_stock_at(std::size_t part) {
  if (part >= st::kPartKinds) return std::nullopt;
  return st::kPartStock + part;
}

std::optional<std::size_t> core_stock_at(std::size_t core) {
  if (core >= st::kCoreKinds) return std::nullopt;
  return st::kCoreStock + core;
}

// For example, field f of slot 2 lies at kSlots + 2 * kSlotSize + f within the unit record.
std::size_t unit_slot_field(std::size_t slot, std::size_t field) { return un::kSlots + un::kSlotSize * slot + field; }

// Slots 0 to 2 that hold a part and whose kind is not 0.
template <typename Visit>
void for_each_kind_slot_part(StateBytes state, std::uint8_t unit, Visit visit) {
  // Only slots 0 to 2 are visited, and a slot whose flags or part cannot be read is skipped rather
  // than reported.
  for (std::size_t slot = 0; slot < 3; ++slot) {
    const auto flags = unit_u16(state, unit, unit_slot_field(slot, un::kSlotFlags));
    const auto part = unit_u16(state, unit, unit_slot_field(slot, un::kSlotPart));
    if (flags && part && *part != un::kNoPart && (*flags & 3u) != 0) visit(slot, *part);
  }
}

void set_hp(MutableStateBytes state, std::uint8_t unit, std::int32_t hp) { set_unit_i32(state, unit, un::kHp, hp); }

// hp + amount (32-bit, wrapping), at most max_hp.
void heal(MutableStateBytes state, std::uint8_t unit, std::int32_t amount) {
  const std::int32_t hp = *unit_i32(state, unit, un::kHp);
  const std::int32_t max = *unit_i32(state, unit, un::kMaxHp);
  // Adding as unsigned avoids signed overflow. For example, hp 100 healed by 300 with max 250
  // gives 400, which is stored as 250.
  const auto raised = static_cast<std::int32_t>(static_cast<std::uint32_t>(hp) + static_cast<std::uint32_t>(amount));
  set_hp(state, unit, std::min(raised, max));
}

// Reads both maxima unchecked, so callers first confirm the record is present (repair_unit) or in
// use (restore_all_units).
void fill(MutableStateBytes state, std::size_t unit) {
  set_unit_i32(state, unit, un::kHp, *unit_i32(state, unit, un::kMaxHp));
  set_unit_i32(state, unit, un::kEp, *unit_i32(state, unit, un::kMaxEp));
}

// True only for a valid unit index whose whole record fits inside the state bytes.
bool unit_record_inside(StateBytes state, std::size_t unit) {
  return is_unit(unit) && base::ByteReader(state).contains(st::unit_at(unit), st::kUnitRecordSize);
}

// The kinds a material rule names, or nothing for rule 0.
std::optional<std::bitset<256>> material_kinds(formats::RomImage rom, std::uint8_t kind, std::uint8_t rule) {
  if (rule == 0) return std::nullopt;
  std::bitset<256> kinds;
  if (rule < kFirstListRule) {
    kinds.set(rule);
    return kinds;
  }
  // The index wraps to 8 bits, so rules 250 to 255 select lists 0 to 5. For example, rule 252
  // gives 258, which wraps to 2 and points at byte 16 of the table.
  const std::size_t list = static_cast<std::uint8_t>(rule + 6);
  const auto at = moved(rom, kMaterialLists, kMaterialListSize * list);
  const base::ByteReader r(rom);
  // Reading stops at the first 255 byte or at the image end. If moved() fails, starting at
  // rom.size() leaves the set empty rather than returning nothing.
  for (std::size_t i = at.value_or(rom.size()); i < rom.size() && *r.u8(i) != kMaterialListEnd; ++i)
    kinds.set(*r.u8(i));
  // Only list rules drop the requesting kind, because a single-kind rule has already returned
  // above.
  kinds.reset(kind);
  return kinds;
}

// A missing index or an unreadable byte counts as a stock of 0, so such ids read as not held.
std::uint8_t stock(StateBytes state, std::optional<std::size_t> at) {
  return at ? base::ByteReader(state).u8(*at).value_or(0) : 0;
}

}  // namespace

bool equip_part(formats::RomImage rom, MutableStateBytes state, std::uint8_t character, std::size_t slot,
                std::uint16_t put, std::uint16_t part, bool keep_old) {
  if (!is_whole(state)) return false;
  const auto unit = character_unit(state, character);
  if (!unit || !is_unit(*unit)) return false;
  // Slots past the last one are clamped, so a slot of 9 edits the final slot.
  const std::size_t field = unit_slot_field(std::min<std::size_t>(slot, un::kSlotCount - 1), un::kSlotPart);
  if (!keep_old) {
    // Unless keep_old is set, the part being replaced goes back to stock; ids outside the part
    // kinds raise nothing.
    if (const auto at = part_stock_at(*unit_u16(state, *unit, field))) raise_stock(state, *at);
  }
  if ((put & kPutPart) != 0) {
    set_unit_u16(state, *unit, field, part);
    if (const auto at = part_stock_at(part)) lower_stock(state, *at);
  } else {
    set_unit_u16(state, *unit, field, un::kNoPart);
  }
  // Stats are recalculated before clamping because the maxima can fall when a part leaves. If this
  // fails, the slot and stock edits have already been written.
  if (!recalculate_unit_stats(rom, state, character, *unit)) return false;
  // For example, HP 500 with a new max of 420 becomes 420. Values at or under the maximum are left
  // as they are.
  for (const auto [current, maximum] : {std::array{un::kHp, un::kMaxHp}, std::array{un::kEp, un::kMaxEp}}) {
    const std::int32_t limit = *unit_i32(state, *unit, maximum);
    if (*unit_i32(state, *unit, current) > limit) set_unit_i32(state, *unit, current, limit);
  }
  return true;
}

// Each part is returned to stock only while the count is at most 8, so a count of 9 stays 9 and
// that part is lost. The slot is cleared in every case.
void unequip_slot_parts(MutableStateBytes state, std::uint8_t unit) {
  if (!is_whole(state)) return;
  for_each_kind_slot_part(state, unit, [&](std::size_t slot, std::uint16_t part) {
    if (const auto at = part_stock_at(part); at && state[*at] <= kUnequipLimit) ++state[*at];
    set_unit_u16(state, unit, unit_slot_field(slot, un::kSlotPart), un::kNoPart);
  });
}

std::vector<std::uint16_t> list_slot_parts(StateBytes state, std::uint8_t unit) {
  std::vector<std::uint16_t> parts;
  for_each_kind_slot_part(state, unit, [&](std::size_t, std::uint16_t part) { parts.push_back(part); });
  return parts;
}

// Takes each part kind with a non-zero stock whose ROM record flags share a bit with mask. Parts
// whose record cannot be read are skipped.
std::vector<std::uint16_t> list_stocked_parts(formats::RomImage rom, StateBytes state, std::uint32_t mask) {
  std::vector<std::uint16_t> parts;
  for (std::uint16_t id = 0; id < st::kPartKinds; ++id) {
    if (stock(state, part_stock_at(id)) == 0) continue;
    const auto record = read_part(rom, id);
    if (record && (record->flags & mask) != 0) parts.push_back(id);
  }
  return parts;
}

// Kinds 0 to 2 heal 300, 150 and 50. Kind 3 clears the status condition, kind 4 also sets full HP,
// and kind 5 heals half the max. Any other kind returns false and changes nothing.
bool apply_item_to_unit(MutableStateBytes state, std::uint8_t unit, std::uint8_t kind) {
  if (!is_whole(state) || !unit_record_inside(state, unit)) return false;
  const auto clear_condition = [&] {
    const std::uint16_t flags = *unit_u16(state, unit, un::kFlags);
    set_unit_u16(state, unit, un::kFlags, static_cast<std::uint16_t>(flags & ~un::kStatusCondition));
  };
  switch (kind) {
    case 0:
      heal(state, unit, 300);
      return true;
    case 1:
      heal(state, unit, 150);
      return true;
    case 2:
      heal(state, unit, 50);
      return true;
    case 3:
      clear_condition();
      return true;
    case 4:
      clear_condition();
      set_hp(state, unit, *unit_i32(state, unit, un::kMaxHp));
      return true;
    case 5:
      // The shift halves max HP, rounding down: a max of 301 heals 150.
      heal(state, unit, *unit_i32(state, unit, un::kMaxHp) >> 1);
      return true;
    default:
      return false;
  }
}

// Clears the wrecked flag, then refills both HP and EP.
void repair_unit(MutableStateBytes state, std::uint8_t unit) {
  if (!is_whole(state) || !unit_record_inside(state, unit)) return;
  set_unit_u16(state, unit, un::kFlags, static_cast<std::uint16_t>(*unit_u16(state, unit, un::kFlags) & ~un::kWrecked));
  fill(state, unit);
}

// Refills every in-use slot but leaves flags alone, so wrecked units stay wrecked.
void restore_all_units(MutableStateBytes state) {
  if (!is_whole(state)) return;
  for (std::size_t unit = 0; unit < st::kUnitSlots; ++unit) {
    if (unit_in_use(state, unit)) fill(state, unit);
  }
}

// The comparison is unsigned, so a negative HP such as -5 reads as a huge value and is never below
// its maximum.
bool any_unit_needs_repair(StateBytes state) {
  for (std::size_t unit = 0; unit < st::kUnitSlots; ++unit) {
    // The scan ends at the first record that does not fit in the state.
    if (!unit_record_inside(state, unit)) break;
    // Free records (kind 0) and wrecked units never ask for repair.
    if (*unit_u16(state, unit, un::kKind) == 0 || unit_is_wrecked(state, unit)) continue;
    const auto below = [&](std::size_t current, std::size_t maximum) {
      return static_cast<std::uint32_t>(*unit_i32(state, unit, current)) <
             static_cast<std::uint32_t>(*unit_i32(state, unit, maximum));
    };
    if (below(un::kHp, un::kMaxHp) || below(un::kEp, un::kMaxEp)) return true;
  }
  return false;
}

// Returns empty when the requirements cannot be read or the material rule is 0. Otherwise it lists
// the unit indices in slot order.
std::vector<std::uint8_t> list_material_units(formats::RomImage rom, StateBytes state, std::uint8_t kind) {
  const auto requirements = read_vorak_requirements(rom, kind);
  if (!requirements) return {};
  const auto kinds = material_kinds(rom, kind, requirements->material_rule);
  if (!kinds) return {};
  std::vector<std::uint8_t> units;
  for (std::size_t unit = 0; unit < st::kUnitSlots; ++unit) {
    const auto unit_kind = unit_u16(state, unit, un::kKind);
    // The scan ends at the first unit whose kind cannot be read.
    if (!unit_kind) break;
    // A free record (kind 0) is no unit, even where a list holds a 0 byte.
    if (*unit_kind != 0 && *unit_kind < kinds->size() && kinds->test(*unit_kind)) {
      units.push_back(static_cast<std::uint8_t>(unit));
    }
  }
  return units;
}

// Returns a mask of refusal bits. It returns 0 both for a possible build and when the requirements
// cannot be read.
std::uint32_t check_vorak_build(formats::RomImage rom, StateBytes state, std::uint32_t money, std::uint8_t kind) {
  const auto requirements = read_vorak_requirements(rom, kind);
  if (!requirements) return 0;
  std::uint32_t refusals = 0;
  if (money < requirements->cost) refusals |= kBuildTooExpensive;
  if (requirements->material_rule != 0 && list_material_units(rom, state, kind).empty()) refusals |= kBuildNoMaterial;
  // A core index past the stock names no core and is never held.
  const auto missing = [&](std::uint8_t core) { return core != kNone && stock(state, core_stock_at(core)) == 0; };
  // A build with either core missing is refused once, under a single kBuildNoCore bit.
  if (missing(requirements->cores[0]) || missing(requirements->cores[1])) refusals |= kBuildNoCore;
  return refusals;
}

// Steps run in order: delete the material unit if asked and the rule needs one, lower each core's
// stock, then add the unit. A failing step returns an empty result, with the earlier steps already
// applied. The result pairs the stats outcome with the new unit index.
BuildResult build_vorak(formats::RomImage rom, MutableStateBytes state, std::uint8_t kind, bool use_material,
                        std::uint8_t material) {
  const auto requirements = read_vorak_requirements(rom, kind);
  if (!requirements || !is_whole(state)) return {};
  if (use_material && requirements->material_rule != 0 && !delete_unit(rom, state, material)) return {};
  for (const std::uint8_t core : requirements->cores) {
    if (const auto at = core_stock_at(core)) lower_stock(state, *at);
  }
  const auto unit = add_unit(rom, state, kind, false);
  if (!unit) return {};
  return {recalculate_unit_stats(rom, state, kNoPilot, *unit), *unit};
}

}  // namespace extraction
