/*
 * Byte 0 picks a revision and one of seven readers, and world_fuzz::run_patched patches the image
 * cached for that revision. The chosen reader then runs on the patched, possibly cut, bytes, and
 * every frame or piece it returns is drawn. The images live in function statics and run_patched
 * restores every patched byte, so each input starts from the same fixture.
 */
#include <array>
#include <cstddef>
#include <cstdint>

#include "extraction/sprites.hpp"
#include "romkit/world.hpp"
#include "world_fixture.hpp"

// One of the sprite readers (a table sprite, a Vorak sprite or the part sprites) on the fixture
// cartridge patched near its sprite records, Vorak records, part graphic entries and poses (see
// world_fixture.hpp), then every frame drawn.

namespace {

namespace at = romkit::world_offsets;

world_fuzz::Image& image(romkit::Revision revision) {
  // Sprite records 0, 1, 2 and 290, 32 bytes apart, match kSprites below; the Vorak entries sit
  // inside records 20 and 21, the two that choices 4 and 5 read.
  static constexpr std::array<std::size_t, 9> kTables{
      at::kSpriteTable,
      at::kSpriteTable + 32,
      at::kSpriteTable + 64,
      at::kSpriteTable + 32 * 290,
      at::kVorakRecords + at::kVorakRecordSize * 20 + 8,
      at::kVorakRecords + at::kVorakRecordSize * 20 + 48,
      at::kVorakRecords + at::kVorakRecordSize * 21 + 48,
      at::kPartGraphicsA + 16 * 3,
      at::kPartGraphicsB + 16 * 5,
  };
  static world_fuzz::Image r0 = world_fuzz::build(romkit::Revision::R0, kTables);
  static world_fuzz::Image r1 = world_fuzz::build(romkit::Revision::R1, kTables);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

// Each frame is composited over the first; the loop body only runs when frames is non-empty, so
// front() always has a frame.
void draw_frames(const extraction::SpriteSheet& sheet) {
  for (std::size_t n = 0; n < sheet.frames.size(); ++n) {
    (void)sheet.frame_picture(n);
    (void)sheet.composite_picture(sheet.frames[n], sheet.frames.front());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  // Bits 2-7 give 0 to 63, folded to 0..6: 0-3 read table sprites 0, 1, 2 and 290, 4-5 read Vorak
  // sprites 20 and 21, and 6 reads Vorak 20's part sprites. For example, 0x1C >> 2 = 7, and 7 % 7
  // = 0, which reads sprite 0.
  const unsigned choice = (data[0] >> 2) % 7u;
  return world_fuzz::run_patched(image(revision), data, size, [choice](formats::RomImage rom) {
    constexpr std::array<std::size_t, 4> kSprites{0, 1, 2, 290};
    if (choice < kSprites.size()) {
      if (const auto sheet = extraction::read_sprite(rom, kSprites[choice])) draw_frames(*sheet);
    } else if (choice < kSprites.size() + 2) {
      if (const auto sheet = extraction::read_vorak_sprite(rom, 20 + choice - kSprites.size())) draw_frames(*sheet);
    } else if (const auto parts = extraction::read_vorak_part_sprites(rom, 20)) {
      // Each piece of a frame is drawn from the tiles of the part that holds it.
      for (const auto& part : *parts) {
        for (const auto& frame : part.frames) {
          for (const auto& piece : frame) (void)extraction::picture_from_tiles(part.tiles, piece);
        }
      }
    }
  });
}
