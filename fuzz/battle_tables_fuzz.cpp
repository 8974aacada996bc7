/*
 * Runs one group of battle table readers on a patched fixture cartridge, with the group chosen by
 * the input's first byte. There is one prepared image per revision, each built once from the same
 * list of table offsets. The image and the whole input go to world_fuzz::run_patched, which calls
 * the lambda with the resulting cartridge. Every reader's result is discarded, so a run only
 * checks that reading ends without a fault. The last group also reads a small game state that is
 * built once and shared across runs.
 */
#include <array>
#include <cstddef>
#include <cstdint>

#include "extraction/tellan_battle.hpp"
#include "extraction/tellan_encounter.hpp"
#include "extraction/tellan_formation.hpp"
#include "romkit/battle.hpp"
#include "romkit/formation.hpp"
#include "romkit/game_state.hpp"
#include "romkit/world.hpp"
#include "world_fixture.hpp"

// One group of the battle table readers (battle records and their enemies, random encounters'
// enemies, set-ups and labels, slot positions and lists, party scenes and formation conditions) on
// the fixture cartridge patched near their tables and what those point at (see world_fixture.hpp).

namespace {

namespace b = romkit::battle_offsets;
namespace f = romkit::formation_offsets;
namespace w = romkit::world_offsets;

world_fuzz::Image& image(romkit::Revision revision) {
  // These sixteen offsets are the only places handed to world_fuzz::build; a table read by a new
  // group belongs here too.
  static constexpr std::array<std::size_t, 16> kTables{
      b::kBattleRecords,  b::kBattleRecords + 36 * 41,
      b::kEnemyTableT3,   b::kEnemyTableT2,
      w::kEnemyTableT1,   w::kEncounterTable + 48,
      b::kSlotRecords,    b::kSlotRecords + 64,
      b::kSideSetups,     b::kSetups,
      b::kSetups + 88,    b::kSlotLists,
      b::kSlotLists + 48, f::kSceneTableA,
      f::kSceneTableC,    f::kAllowedKinds,
  };
  // Function-local statics, so each revision's image is built on first use and then reused by
  // every later input.
  static world_fuzz::Image r0 = world_fuzz::build(romkit::Revision::R0, kTables);
  static world_fuzz::Image r1 = world_fuzz::build(romkit::Revision::R1, kTables);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

// Two units of kinds 57 and 92 placed in formation slots 0 and 4; choice 3 reads the Vorak battle
// data of those same two kinds.
const std::vector<std::uint8_t>& party_state() {
  static const std::vector<std::uint8_t> state = romkit::GameStateBuilder()
                                                     .empty_party()
                                                     .unit(0, {.kind = 57})
                                                     .unit(1, {.kind = 92})
                                                     .formation(0, 0, 0)
                                                     .formation(4, 1, 1)
                                                     .bytes();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte chooses the revision and the group, so an empty input has nothing to run.
  if (size < 1) return 0;
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  // Bit 1 is not read. For example, 0x15 gives revision R0 (bit 0 set) and (0x15 >> 2) % 5 = 0,
  // the battle-record group.
  const unsigned choice = (data[0] >> 2) % 5u;
  return world_fuzz::run_patched(image(revision), data, size, [choice](formats::RomImage rom) {
    if (choice == 0) {
      for (const std::uint8_t n : std::array<std::uint8_t, 3>{0, 1, 41}) {
        const auto record = extraction::read_battle_record(rom, n);
        // A battle number whose record cannot be read is skipped, so none of its enemy slots are
        // tried.
        if (!record) continue;
        const auto request = extraction::BattleRequest::scripted(*record);
        for (std::size_t slot = 0; slot < 7; ++slot) (void)extraction::read_enemy_unit(request, rom, slot);
      }
    } else if (choice == 1) {
      if (const auto table = extraction::read_encounter_table(rom, 2, 3)) {
        for (const auto& entry : *table) {
          const auto request = extraction::BattleRequest::random(entry);
          // Nine slots here against seven for scripted battles.
          for (std::size_t slot = 0; slot < 9; ++slot) {
            (void)extraction::read_enemy_unit(request, rom, slot);
            (void)extraction::read_encounter_enemy(rom, entry, 1, slot);
          }
          (void)extraction::read_encounter_enemy(rom, entry, 0, 0);
          (void)extraction::read_enemy_kind(rom, {entry.bytes[0], entry.bytes[1]});
        }
      }
    } else if (choice == 2) {
      // n / 4 and n % 4 walk sides 0–1 and set-ups 0–3; for example, n = 5 gives side 1, set-up 1.
      for (std::size_t n = 0; n < 8; ++n) (void)extraction::read_side_battle_setup(rom, n / 4, n % 4);
      for (std::size_t n = 0; n < 5; ++n) {
        (void)extraction::read_battle_setup(rom, n);
        (void)extraction::read_battle_setup_label(rom, n);
      }
    } else if (choice == 3) {
      for (std::size_t slot = 0; slot < 7; ++slot) {
        (void)extraction::read_battle_slot_position(rom, 0, slot);
        (void)extraction::read_battle_slot_position(rom, 1, slot);
        (void)extraction::formation_slot_position(rom, slot);
      }
      (void)extraction::read_battle_pointer_lists(rom);
      for (const std::uint16_t kind : std::array<std::uint16_t, 3>{15, 57, 92}) {
        (void)extraction::read_vorak_battle_data(rom, kind);
      }
    } else {
      // Both loops pass indexes 0..15 against the one shared party state.
      for (std::size_t n = 0; n < 16; ++n) (void)extraction::build_party_map_objects(rom, party_state(), n);
      for (std::size_t n = 0; n < 16; ++n) (void)extraction::formation_meets_condition(rom, party_state(), n);
    }
  });
}
