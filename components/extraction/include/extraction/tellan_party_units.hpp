#pragma once

// Units, parts, items and building: mounting and removing parts against the part stock, healing and
// repairing, applying items, and building new units from the core stock and material units. Stock
// bytes stay within 0..255.
//
// Operations that write need a whole (16,144-byte) image and otherwise change nothing and fail.
//
//   ROM table (revision-1 offset)   width   meaning
//   0x75BF18 + 8e                   8       material kind list e (e = 0..5, for rules 250..255): kind
//                                           bytes up to the first 255, which may lie past the 8
//                                           bytes (the lists lie over the last core prices and the
//                                           first parts shop)

#include <cstddef>
#include <cstdint>
#include <vector>

#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_stats.hpp"
#include "formats/rom.hpp"

namespace extraction {

// Refusal bits of check_vorak_build.
inline constexpr std::uint32_t kBuildTooExpensive = 1u << 0;
inline constexpr std::uint32_t kBuildNoMaterial = 1u << 8;
inline constexpr std::uint32_t kBuildNoCore = 1u << 16;

// Puts a part into slot min(slot, 5) of the character's unit (bit 0 of `put`), or empties the slot.
// The part taken out goes back to the stock unless `keep_old`; a part put in leaves it. Recalculates
// the unit with the character as pilot and lowers HP and EP to the new maxima.
bool equip_part(formats::RomImage rom, MutableStateBytes state, std::uint8_t character, std::size_t slot,
                std::uint16_t put, std::uint16_t part, bool keep_old);
// Empties slots 0 to 2 of a unit where they hold a part and their kind is not 0; each part goes back
// to the stock while it holds at most 8. No recalculation.
void unequip_slot_parts(MutableStateBytes state, std::uint8_t unit);
// The parts of slots 0 to 2 whose kind is not 0, in slot order.
std::vector<std::uint16_t> list_slot_parts(StateBytes state, std::uint8_t unit);
// Part ids 0..149 in stock whose record's flags share a bit with the mask, ascending.
std::vector<std::uint16_t> list_stocked_parts(formats::RomImage rom, StateBytes state, std::uint32_t mask);

// Item kinds 0..5 (HP +300, +150, +50; clear the status condition; that and full HP; HP + half the
// maximum). Other kinds and missing units fail. Item counts are the caller's.
bool apply_item_to_unit(MutableStateBytes state, std::uint8_t unit, std::uint8_t kind);
// Clears `wrecked` and fills HP and EP.
void repair_unit(MutableStateBytes state, std::uint8_t unit);
// Fills HP and EP of every unit in use; `wrecked` stays.
void restore_all_units(MutableStateBytes state);
// A present unit, not wrecked, below its maximum HP or EP.
bool any_unit_needs_repair(StateBytes state);

// The units a kind's material rule accepts, ascending: none for rule 0, kind r for rules 1..249, the
// kinds of list r + 6 (mod 256) for 250..255 (without the kind itself).
std::vector<std::uint8_t> list_material_units(formats::RomImage rom, StateBytes state, std::uint8_t kind);
// 0 when the kind can be built; else kBuildTooExpensive, kBuildNoMaterial and kBuildNoCore as they
// apply. 0 for a kind without a record.
std::uint32_t check_vorak_build(formats::RomImage rom, StateBytes state, std::uint32_t money, std::uint8_t kind);

struct BuildResult {
  bool success = false;
  std::uint8_t unit = 255;  // the new unit, 255 when none was made
  friend bool operator==(const BuildResult&, const BuildResult&) = default;
};
// Deletes the material unit (when the kind's rule needs one and `use_material`), takes the cores and
// makes an ordinary unit of the kind. The money is the caller's.
BuildResult build_vorak(formats::RomImage rom, MutableStateBytes state, std::uint8_t kind, bool use_material,
                        std::uint8_t material);

}  // namespace extraction
