// Random sequences of the party operations, done the way their callers do them (the menus unassign
// before they assign, empty a character's old slot before placing it, move large units between the
// middle slots only, delete only units in use, and every change is followed by sync_formation), keep
// every cross reference of the image consistent. Checked after each operation.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "extraction/new_game.hpp"
#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_members.hpp"
#include "extraction/tellan_party_units.hpp"
#include "party_bytes.hpp"
#include "romkit/fixture.hpp"

namespace {

using namespace extraction_test;
using State = std::vector<std::uint8_t>;

// Characters with member records (0..3 in the image, 4 and 5 and 18..23 in the ROM) and without.
constexpr std::uint8_t kCharacters[] = {0, 1, 2, 3, 4, 5, 7, 18, 19, 20, 21, 22, 23, 30};
// Kinds with records (44 and 92 large), and one without.
constexpr std::uint16_t kKinds[] = {0, 12, 15, 40, 44, 57, 92, 0xFFFF};
constexpr std::uint8_t kBuildable[] = {12, 40, 43, 44, 45, 92};
constexpr std::uint16_t kJoinFlags[] = {0x0003, 0x0007, 0x000F};

// Each unit record keeps a 16-bit use word at offset 2. The checks below read its masks as: 1 in
// use, 2 in exactly one formation slot, 4 held by exactly one character, 8 set exactly for units
// 153..172.
std::uint16_t use_of(const State& s, std::size_t u) { return get16(s, unit_at(u) + 2); }
bool in_use(const State& s, std::size_t u) { return (use_of(s, u) & 1) != 0; }
// The formation table has 6 entries of 4 bytes: byte 0 is the unit, byte 1 the character, and 255
// marks an empty unit.
std::uint8_t slot_unit(const State& s, std::size_t slot) { return s[13824 + 4 * slot]; }
std::uint8_t slot_character(const State& s, std::size_t slot) { return s[13824 + 4 * slot + 1]; }
bool in_party(const State& s, std::size_t c) { return (flags_of(s, c) & 2) != 0; }

// Units 0..152 form the ordinary range; units 153..172 are the own pool, counted separately in
// step.
std::size_t ordinary_in_use(const State& s) {
  std::size_t n = 0;
  for (std::size_t u = 0; u < 153; ++u) n += in_use(s, u);
  return n;
}

// Every broken cross reference, as text.
std::string inconsistencies(const State& s) {
  std::ostringstream out;
  // Holders per unit, so that the assigned bit can be required to match exactly one holder; two
  // characters sharing a unit show up as 2.
  std::vector<int> holders(173, 0);
  for (std::size_t c = 0; c < 87; ++c) {
    const std::uint8_t u = unit_of(s, c);
    if (u == 255) continue;
    // Out-of-range units are reported before they could index holders.
    if (u > 172 || !in_use(s, u)) {
      out << "character " << c << " holds unit " << int{u} << " that is not in use\n";
      continue;
    }
    ++holders[u];
    if ((use_of(s, u) & 4) == 0) out << "unit " << int{u} << " of character " << c << " is not marked assigned\n";
    if (!in_party(s, c)) out << "character " << c << " holds a unit outside the party\n";
  }
  for (std::size_t u = 0; u < 173; ++u) {
    const bool used = in_use(s, u);
    // A unit is in use exactly when its kind is nonzero.
    if (used != (kind_of(s, u) != 0)) out << "unit " << u << ": in use and kind disagree\n";
    if (!used) {
      // A free unit's whole 56-byte record must be zero, so whatever frees a unit must wipe it.
      for (std::size_t i = 0; i < 56; ++i) {
        if (s[unit_at(u) + i] != 0) {
          out << "free unit " << u << " is not zero\n";
          break;
        }
      }
      continue;
    }
    // A unit in use stores its own index at offset 4.
    if (get16(s, unit_at(u) + 4) != u) out << "unit " << u << " carries another index\n";
    if (((use_of(s, u) & 8) != 0) != (u >= 153)) out << "unit " << u << ": own bit and pool disagree\n";
    if (((use_of(s, u) & 4) != 0) != (holders[u] == 1)) {
      out << "unit " << u << " is held by " << holders[u] << " characters, assigned bit " << (use_of(s, u) & 4) << "\n";
    }
  }
  // Indexed by the raw byte, so even out-of-range values are counted without leaving the vector.
  std::vector<int> unit_slots(256, 0);
  std::vector<int> character_slots(256, 0);
  for (std::size_t slot = 0; slot < 6; ++slot) {
    const std::uint8_t u = slot_unit(s, slot);
    const std::uint8_t c = slot_character(s, slot);
    if (u == 255) {
      if (c != 255) out << "slot " << slot << " names character " << int{c} << " without a unit\n";
      continue;
    }
    ++unit_slots[u];
    ++character_slots[c];
    // The bound check comes first so unit_of is only asked about characters 0..86.
    if (c > 86 || unit_of(s, c) != u) out << "slot " << slot << ": unit " << int{u} << " is not its character's\n";
    if (u > 172 || (use_of(s, u) & 2) == 0) out << "slot " << slot << ": unit " << int{u} << " lacks bit 1\n";
    if (c <= 86 && (flags_of(s, c) & 0x10) == 0) out << "slot " << slot << ": character lacks bit 4\n";
    // Byte 53 equal to 2 marks a large unit: it must sit in its row's middle slot (1 for slots
    // 0..2, 4 for 3..5) with the other two slots of the row empty; a large unit in slot 4 needs
    // slots 3 and 5 empty.
    if (u <= 172 && s[unit_at(u) + 53] == 2) {
      const std::size_t row = slot < 3 ? 0 : 3;
      if (slot != row + 1) out << "large unit " << int{u} << " outside the middle slot\n";
      for (std::size_t other = row; other < row + 3; ++other) {
        if (other != slot && slot_unit(s, other) != 255) out << "large unit " << int{u} << " shares its row\n";
      }
    }
  }
  // Mask 2 must be set exactly for units named by one slot, and clear otherwise.
  for (std::size_t u = 0; u < 173; ++u) {
    if (((use_of(s, u) & 2) != 0) != (unit_slots[u] == 1)) out << "unit " << u << " in " << unit_slots[u] << " slots\n";
  }
  // Character flag 0x10 must be set exactly for characters named by one slot.
  for (std::size_t c = 0; c < 87; ++c) {
    if (((flags_of(s, c) & 0x10) != 0) != (character_slots[c] == 1)) {
      out << "character " << c << " in " << character_slots[c] << " slots\n";
    }
  }
  return out.str();
}

// Applies random operations to one image, seeded so a seed always replays the same run. It keeps
// the ROM by reference, so the ROM must outlive it.
class Runner {
 public:
  Runner(const std::vector<std::uint8_t>& rom, State state, unsigned seed)
      : rom_(rom), s_(std::move(state)), random_(seed) {}

  const State& state() const { return s_; }

  // One operation and the formation sync after it; returns its name (with the unit count when the
  // counting rule expected another).
  std::string step() {
    // The unit count before the operation is the base of the expectation worked out after it.
    const std::uint8_t before = s_[kUnitCount];
    std::size_t own_before = 0;
    // Own units in use before, so the Own case can tell whether one was really made.
    for (std::size_t u = 153; u < 173; ++u) own_before += in_use(s_, u);
    // How the operation moves the count: unchanged, recounted over 0..152 (+1 when it made the unit
    // there), one more for a new own unit, or one less for a deleted unit.
    enum class Count { Same, Recounted, Deleted, Own } count = Count::Same;
    std::string name;

    // Fourteen choices: cases 0..12 and the default. A skip returns before sync_formation and the
    // count check.
    switch (pick(14)) {
      case 0: {
        const std::uint8_t c = any_of(kCharacters);
        // Callers only add characters that are outside the party and hold no unit.
        if (in_party(s_, c) || unit_of(s_, c) != 255) return "skip";
        const std::uint16_t flags = any_of(kJoinFlags);
        const std::uint16_t kind = any_of(kKinds);
        (void)extraction::add_character(rom_, s_, c, flags, kind);
        // Kind 0 makes no unit and leaves the count alone; a join flag with mask 4 puts the new
        // unit in the own pool.
        if (kind != 0) count = (flags & 4) != 0 ? Count::Own : Count::Recounted;
        name = "add_character";
        break;
      }
      case 1: {
        const std::size_t n = pick(7);
        // Companions are characters 18..24, one for each n from 0 to 6.
        if (in_party(s_, 18 + n) || unit_of(s_, 18 + n) != 255) return "skip";
        const bool with_unit = pick(2) == 0;
        (void)extraction::add_companion(rom_, s_, n, with_unit);
        // A companion's unit always counts as an own unit.
        if (with_unit) count = Count::Own;
        name = "add_companion";
        break;
      }
      case 2:
        (void)extraction::remove_character(rom_, s_, any_of(kCharacters));
        name = "remove_character";
        break;
      case 3:
        (void)extraction::remove_companion(rom_, s_, pick(7));
        name = "remove_companion";
        break;
      case 4:
        (void)extraction::leave_party_list(rom_, s_, 0);
        name = "leave_party_list";
        break;
      case 5: {
        const std::uint8_t c = any_of(kCharacters);
        // Candidates are units in use that no character holds.
        const auto free = free_units();
        if (!in_party(s_, c) || free.empty()) return "skip";
        const std::uint8_t u = free[pick(free.size())];
        (void)extraction::unassign_unit(rom_, s_, c);
        if (extraction::check_large_unit_row(s_, c, u).code == 2) (void)extraction::assign_unit(rom_, s_, c, u);
        name = "assign_unit";
        break;
      }
      case 6:
        (void)extraction::unassign_unit(rom_, s_, any_of(kCharacters));
        name = "unassign_unit";
        break;
      case 7: {
        const auto units = extraction::list_units(s_);
        if (units.empty()) return "skip";
        // The count drops only when delete_unit reports success.
        if (extraction::delete_unit(rom_, s_, units[pick(units.size())])) count = Count::Deleted;
        name = "delete_unit";
        break;
      }
      case 8: {
        const std::uint8_t c = any_of(kCharacters);
        const std::uint8_t u = unit_of(s_, c);
        if (!in_party(s_, c) || u == 255) return "skip";
        std::size_t slot = pick(6);
        // Large units go only to the middle slots 1 or 4.
        if (s_[unit_at(u) + 53] == 2) slot = pick(2) == 0 ? 1 : 4;
        const std::uint8_t old = extraction::formation_slot_of(s_, c);
        // The old slot is emptied first, so a character never stands in two slots.
        if (old != extraction::kNoFormationSlot) extraction::clear_formation_slot(s_, old);
        extraction::place_in_formation(s_, slot, c);
        name = "place_in_formation";
        break;
      }
      case 9:
        extraction::clear_formation_slot(s_, pick(6));
        name = "clear_formation_slot";
        break;
      case 10: {
        const std::uint8_t kind = any_of(kBuildable);
        // At a count of 153 the ordinary range 0..152 is full.
        if (s_[kUnitCount] >= 153) return "skip";
        for (std::uint8_t core = 0; core < 64; ++core) s_[13068 + core] = 1;
        const auto materials = extraction::list_material_units(rom_, s_, kind);
        if (extraction::check_vorak_build(rom_, s_, 0xFFFFFFFF, kind) != 0) return "skip";
        // With no material units, 0 is passed.
        const std::uint8_t material = materials.empty() ? 0 : materials[pick(materials.size())];
        (void)extraction::build_vorak(rom_, s_, kind, true, material);
        count = Count::Recounted;
        name = "build_vorak";
        break;
      }
      case 11: {
        const std::uint8_t c = any_of(kCharacters);
        for (std::uint16_t p = 0; p < 8; ++p) s_[13132 + p] = 3;
        (void)extraction::equip_part(rom_, s_, c, pick(6), static_cast<std::uint16_t>(pick(2)),
                                     static_cast<std::uint16_t>(pick(8)), pick(2) == 0);
        name = "equip_part";
        break;
      }
      case 12: {
        // A battle wrecks a unit; the field repairs it or the whole party.
        const auto units = extraction::list_units(s_);
        if (units.empty()) return "skip";
        const std::uint8_t u = units[pick(units.size())];
        switch (pick(4)) {
          case 0:
            put16(s_, unit_at(u), static_cast<std::uint16_t>(get16(s_, unit_at(u)) | 0x0800));
            break;
          case 1:
            extraction::repair_unit(s_, u);
            break;
          case 2:
            extraction::restore_all_units(s_);
            break;
          default:
            (void)extraction::apply_item_to_unit(s_, u, static_cast<std::uint8_t>(pick(7)));
        }
        // Runs after each of the four choices, as the field does.
        extraction::repair_leader_if_stranded(s_);
        name = "wreck_or_repair";
        break;
      }
      default:
        // pick(173) reaches every unit index 0..172.
        extraction::unequip_slot_parts(s_, static_cast<std::uint8_t>(pick(173)));
        name = "unequip_slot_parts";
    }
    // Every operation that ran is followed by the sync, as its callers do.
    extraction::sync_formation(s_);

    std::size_t own_after = 0;
    for (std::size_t u = 153; u < 173; ++u) own_after += in_use(s_, u);
    std::uint8_t expected = before;
    switch (count) {
      case Count::Recounted:
        expected = static_cast<std::uint8_t>(ordinary_in_use(s_));
        break;
      case Count::Own:
        // Rises by one only if the own pool really grew, so a companion refused for a full pool
        // expects no change.
        expected = static_cast<std::uint8_t>(before + (own_after > own_before ? 1 : 0));
        break;
      case Count::Deleted:
        expected = static_cast<std::uint8_t>(before - 1);
        break;
      case Count::Same:
        break;
    }
    // The flag stays set, so the test fails right after this step and prints the annotated name.
    if (s_[kUnitCount] != expected) {
      name += " (unit count " + std::to_string(s_[kUnitCount]) + ", expected " + std::to_string(expected) + ")";
      count_broken_ = true;
    }
    return name;
  }

  bool count_broken() const { return count_broken_; }

 private:
  // Uniform over 0..n-1; n must be at least 1, which is why callers check for empty lists first.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  template <typename T, std::size_t N>
  T any_of(const T (&values)[N]) {
    return values[pick(N)];
  }
  // Units in use that no character holds.
  std::vector<std::uint8_t> free_units() const {
    std::vector<std::uint8_t> units;
    for (const std::uint8_t u : extraction::list_units(s_)) {
      if ((use_of(s_, u) & 4) == 0) units.push_back(u);
    }
    return units;
  }

  const std::vector<std::uint8_t>& rom_;
  State s_;
  std::mt19937 random_;
  bool count_broken_ = false;
};

// Forty seeds of 250 steps each; the cross references and the count are checked after every step.
TEST(PartyProperty, RandomOperationsKeepCrossReferencesConsistent) {
  const auto rom = romkit::make_fixture_rom();
  std::set<std::string> seen;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    State start = extraction::new_game_state(rom).value();
    // Choice 2 gives character 0 a large unit.
    ASSERT_TRUE(extraction::form_starting_party(rom, start, 1 + seed % 3));
    // A consistent start means any later failure traces to an operation in the trail.
    ASSERT_EQ(inconsistencies(start), "");
    Runner runner(rom, std::move(start), seed);
    std::vector<std::string> history;
    for (int i = 0; i < 250; ++i) {
      history.push_back(runner.step());
      // Only the name up to the first space is kept, so count annotations add no entries; the 14
      // operation names plus "skip" make the 15 expected at the end.
      seen.insert(history.back().substr(0, history.back().find(' ')));
      const std::string problems = inconsistencies(runner.state());
      if (!problems.empty() || runner.count_broken()) {
        std::string trail;
        // Shows the last eight steps, or all of them when fewer have run.
        for (std::size_t h = history.size() > 8 ? history.size() - 8 : 0; h < history.size(); ++h) {
          trail += history[h] + "\n";
        }
        FAIL() << "seed " << seed << " step " << i << ":\n" << problems << "after:\n" << trail;
      }
    }
  }
  // Every operation ran somewhere.
  EXPECT_EQ(seen.size(), 15u);
}

}  // namespace
