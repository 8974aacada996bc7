#include <array>
#include <cstddef>
#include <cstdint>

#include "extraction/tellan_combat.hpp"
#include "extraction/tellan_formation.hpp"
#include "romkit/battle_graphics.hpp"
#include "romkit/world.hpp"
#include "world_fixture.hpp"

// The battle sprite reader in each of its three storage modes on any of the fixture's battle sprite
// entries (animation and effect sprites, common sprites, Vorak sprites, part sprites), or the
// formation sprite readers, on the fixture cartridge patched near those entries and what they point
// at (see world_fixture.hpp); then every piece of every frame is looked at.

namespace {

namespace g = romkit::battle_graphics_offsets;
namespace w = romkit::world_offsets;

constexpr std::array<std::size_t, 9> kEntries{
    g::battle_sprite_entry(g::kAnimationSprites, 0),
    g::battle_sprite_entry(g::kEffectSprites, 0),
    g::battle_sprite_entry(g::kEffectSprites, 127),
    g::kCommonSprites,
    g::kCommonSprites + 16 * 6,
    w::kVorakRecords + w::kVorakRecordSize * 20 + 48,
    w::kVorakRecords + w::kVorakRecordSize * 21 + 48,
    w::kPartGraphicsA + 16 * 3,
    w::kPartGraphicsB + 16 * 5,
};

world_fuzz::Image& image(romkit::Revision revision) {
  static constexpr std::array<std::size_t, kEntries.size() + 2> kTables = [] {
    std::array<std::size_t, kEntries.size() + 2> tables{};
    for (std::size_t i = 0; i < kEntries.size(); ++i) tables[i] = kEntries[i];
    tables[kEntries.size()] = g::kFormationSprites;
    tables[kEntries.size() + 1] = g::kFormationSprites + 44;
    return tables;
  }();
  static world_fuzz::Image r0 = world_fuzz::build(romkit::Revision::R0, kTables);
  static world_fuzz::Image r1 = world_fuzz::build(romkit::Revision::R1, kTables);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

std::size_t look_at(const extraction::BattleSprite& sprite) {
  std::size_t sum = sprite.tiles.size() + sprite.animations.size();
  for (const auto& frame : sprite.frames) {
    for (const auto& piece : frame) {
      sum += piece.first_tile + piece.width() + piece.height() + (piece.mirrored() ? 1u : 0u);
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  const unsigned choice = (data[0] >> 2) % (3 * kEntries.size() + 3);
  return world_fuzz::run_patched(image(revision), data, size, [choice](formats::RomImage rom) {
    std::optional<extraction::BattleSprite> sprite;
    if (choice < 3 * kEntries.size()) {
      const std::size_t entry = formats::rom_offset_for_revision(rom, kEntries[choice / 3]);
      const auto mode = static_cast<extraction::BattleSpriteMode>(choice % 3);
      sprite = extraction::read_battle_sprite(rom, entry, mode, extraction::kBattleAnimationLimit);
    } else if (choice < 3 * kEntries.size() + 2) {
      sprite = extraction::read_formation_sprite(rom, choice - 3 * kEntries.size());
    } else {
      sprite = extraction::read_formation_screen_sprite(rom);
    }
    volatile std::size_t sink = sprite ? look_at(*sprite) : 0;
    (void)sink;
  });
}
