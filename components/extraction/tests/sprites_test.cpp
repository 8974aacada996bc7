/*
 * Checks sprite reading: read_sprite by id, read_vorak_sprite by kind and read_vorak_part_sprites.
 * It also covers the shared readers for step lists, animation lists and part frames,
 * count_animation_frames, and the picture builders frame_picture, composite_picture and
 * picture_from_tiles. Fixture tests compare against romkit's world fixture in both revisions.
 * Hand-written tests lay out one record byte by byte with HandImage, move it to revision 0's place
 * with revision0().move and expect an equal result. The other tests build small images to pin each
 * limit: at most 127 steps or pieces, end entries, pointers at or past the image's end, and which
 * failures count as a short image.
 */
#include "extraction/sprites.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "romkit/world.hpp"
#include "support.hpp"

namespace {

using extraction::AnimationStep;
using extraction::AssetError;
using extraction::SpriteAnimation;
using extraction::SpriteError;
using extraction::SpriteFrame;
using extraction::SpriteSheet;
using romkit::RomBuilder;
using namespace extraction_test;
namespace world_offsets = romkit::world_offsets;

// Converts a fixture frame record into the reader's SpriteFrame, field for field.
SpriteFrame as_frame(const romkit::FrameRecord& f) {
  return SpriteFrame{.first_tile = f.first_tile,
                     .width = f.width,
                     .height = f.height,
                     .offset_x = f.offset_x,
                     .offset_y = f.offset_y,
                     .mirrored = f.mirrored};
}

// Takes only the first count records, since read_sprite reads only the frames its animation steps
// name.
std::vector<SpriteFrame> as_frames(std::span<const romkit::FrameRecord> frames, std::size_t count) {
  std::vector<SpriteFrame> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(as_frame(frames[i]));
  return out;
}

std::vector<SpriteAnimation> as_animations(const std::vector<romkit::Animation>& animations) {
  std::vector<SpriteAnimation> out;
  for (const auto& animation : animations) {
    SpriteAnimation a;
    for (const auto& step : animation) a.steps.push_back({step.frame, step.duration});
    out.push_back(a);
  }
  return out;
}

// The pixels of a w x h picture whose tiles, row by row, are tiles[first], tiles[first + 1], ...
std::vector<std::uint8_t> laid_out(std::span<const romkit::TilePixels> tiles, std::size_t first, std::size_t w,
                                   std::size_t h) {
  // Tile index is first + (y / 8) x (w / 8) + x / 8, and the pixel within it is (y % 8) x 8 + x %
  // 8. In a 16-wide picture, (9, 3) is pixel 25 of tile first + 1.
  std::vector<std::uint8_t> pixels(w * h);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x)
      pixels[y * w + x] = tiles[first + (y / 8) * (w / 8) + x / 8][(y % 8) * 8 + x % 8];
  }
  return pixels;
}

using Size = std::pair<std::size_t, std::size_t>;
Size size_of(const formats::Picture& p) { return {p.width, p.height}; }

// A tile whose 64 pixels all hold `value`.
formats::Tile solid(std::uint8_t value) {
  formats::Tile tile;
  tile.pixels.fill(value);
  return tile;
}

TEST(Sprites, ReadTheFixtureInBothRevisions) {
  const auto f = romkit::world_fixture();
  // Expected tag and tiles per frame by id; .at throws, failing the test, for any fixture id left
  // out. Tags compare as byte strings, so NUL and non-text bytes count.
  const std::map<std::size_t, std::pair<std::string, std::size_t>> tags_and_tiles_per_frame{
      {0, {"HERO", 4}}, {1, {"CHST", 4}}, {3, {"tb00", 4}}, {2, {std::string("N\xEF\xBF\xBDP\0", 6), 6}},
      {150, {"TERR", 4}}, {152, {"PLAY", 4}}, {153, {"POR1", 6}}, {154, {"POR2", 6}}, {155, {"POR3", 6}},
      {247, {"MRKR", 4}}, {253, {"PUFF", 4}}, {290, {"LAST", 16}}};
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto rom = romkit::make_fixture_rom(revision);
    for (const auto& s : f.sprites) {
      SCOPED_TRACE(s.id);
      const auto sheet = extraction::read_sprite(rom, s.id);
      ASSERT_TRUE(sheet) << fmt::format("{}", sheet.error());
      const auto animations = as_animations(s.animations);
      EXPECT_EQ(sheet->tag, tags_and_tiles_per_frame.at(s.id).first);
      EXPECT_EQ(sheet->animations, animations);
      // Reads only as many frames as count_animation_frames gives: the highest frame a step names,
      // plus one.
      EXPECT_EQ(sheet->frames, as_frames(s.frames, extraction::count_animation_frames(animations)));
      EXPECT_EQ(sheet->tiles, as_tiles(s.tiles));
      EXPECT_EQ(sheet->tile_frames, s.tile_frames);
      EXPECT_EQ(sheet->tiles_per_frame, tags_and_tiles_per_frame.at(s.id).second);
      EXPECT_EQ(sheet->palette, as_palette(s.colours));
      EXPECT_EQ(sheet->anchor_x, s.anchor_x);
      EXPECT_EQ(sheet->anchor_y, s.anchor_y);
    }
    // The hero's frame list holds a fifth frame that no step names.
    EXPECT_EQ(extraction::read_sprite(rom, 0)->frames.size(), 4u);

    for (const auto& v : f.voraks) {
      SCOPED_TRACE(v.kind);
      const auto sheet = extraction::read_vorak_sprite(rom, v.kind);
      ASSERT_TRUE(sheet) << fmt::format("{}", sheet.error());
      EXPECT_EQ(sheet->tag, "");
      EXPECT_EQ(sheet->animations, as_animations(v.animations));
      EXPECT_EQ(sheet->frames, as_frames(v.frames, v.frames.size()));
      EXPECT_EQ(sheet->tiles, as_tiles(v.tiles));
      // Vorak sheets carry no tag or anchors, and one tile frame of 64 tiles, 2,048 bytes at 32
      // bytes per tile.
      EXPECT_EQ(sheet->tile_frames, 1u);
      EXPECT_EQ(sheet->tiles_per_frame, 64u);
      EXPECT_EQ(sheet->palette, as_palette(v.colours));
      EXPECT_EQ(sheet->anchor_x, 0);
      EXPECT_EQ(sheet->anchor_y, 0);
    }

    const auto parts = extraction::read_vorak_part_sprites(rom, 20);
    ASSERT_TRUE(parts) << fmt::format("{}", parts.error());
    ASSERT_EQ(parts->size(), 2u);  // slot 2 is empty
    const std::pair<std::uint16_t, std::uint16_t> positions[] = {{10, 0}, {44, 12}};
    for (std::size_t k = 0; k < 2; ++k) {
      const auto& part = (*parts)[k];
      const auto& expected = f.parts[k];
      EXPECT_EQ(part.animations, as_animations(expected.animations)) << k;
      ASSERT_EQ(part.frames.size(), expected.frames.size()) << k;
      for (std::size_t i = 0; i < part.frames.size(); ++i) {
        EXPECT_EQ(part.frames[i], as_frames(expected.frames[i], expected.frames[i].size())) << k << " " << i;
      }
      EXPECT_EQ(part.tiles, as_tiles(expected.tiles)) << k;
      EXPECT_EQ(part.palette, as_palette(expected.colours)) << k;
      EXPECT_EQ(std::pair(part.x, part.y), positions[k]) << k;  // slot 1 takes the seventh x; -5 gives 0
    }
    // Kind 21's part ids are 0, 0xFFFF and 0.
    const auto none = extraction::read_vorak_part_sprites(rom, 21);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
  }
}

TEST(Sprites, FramePicturesShowTheFixtureArt) {
  const auto f = romkit::world_fixture();
  const auto rom = romkit::make_fixture_rom();
  struct Case {
    std::size_t sprite;
    std::size_t frame;
    std::size_t first_tile;
    std::size_t width;
    std::size_t height;
  };
  // Each case gives the first tile that the fixture's frame record holds, and laid_out rebuilds
  // the expected pixels from the fixture's raw tiles.
  for (const Case c : {Case{0, 1, 4, 16, 16}, Case{2, 1, 6, 16, 24}, Case{1, 0, 0, 16, 16}}) {
    const auto sheet = extraction::read_sprite(rom, c.sprite);
    ASSERT_TRUE(sheet);
    const auto picture = sheet->frame_picture(c.frame);
    ASSERT_TRUE(picture) << c.sprite;
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    const auto& tiles =
        std::find_if(f.sprites.begin(), f.sprites.end(), [&](const auto& s) { return s.id == c.sprite; })->tiles;
    EXPECT_EQ(picture->pixels, laid_out(tiles, c.first_tile, c.width, c.height)) << c.sprite;
  }
  const auto mech = extraction::read_vorak_sprite(rom, 20);
  ASSERT_TRUE(mech);
  const auto raised = mech->frame_picture(1);
  ASSERT_TRUE(raised);
  // Vorak kind 20's frame 1 is 32 x 32 from tile 16, a 4 x 4 block of the sheet's 64 tiles.
  EXPECT_EQ(raised->pixels, laid_out(f.voraks[0].tiles, 16, 32, 32));
}

// Sprite 290 written byte by byte from the table's description; its record lies at 0x31B23C.
TEST(Sprites, ReadARecordWrittenByHand) {
  HandImage rom(0x31C000);
  // The 32-byte record holds pointers at +0 to +12, the 4-byte tag at +16, tile_frames at +20, and
  // signed anchors at +26 and +28; the 0x77 bytes do not show in the result. Sprite 290 is 290 x
  // 32 = 0x2440 bytes into either table.
  rom.pointer(0x31B23C, 0x31B400)             // palette
      .pointer(0x31B240, 0x31B500)            // tiles
      .pointer(0x31B244, 0x31B300)            // animation list
      .pointer(0x31B248, 0x31B340)            // frame list
      .put(0x31B24C, {'A', 'B', 0x00, 0xC3})  // tag: a NUL stays, a cut sequence is replaced
      .u16(0x31B250, 2)                       // tile_frames
      .put(0x31B252, {0x77, 0x77, 0x77, 0x77})
      .u16(0x31B256, 0xFFF6)  // anchor x -10
      .u16(0x31B258, 5)
      .put(0x31B25A, {0x77, 0x77});
  rom.pointer(0x31B300, 0x31B320).pointer(0x31B304, 0x31B330);  // then a zero word ends the list
  // Step lists use 4-byte entries, frame then duration. The first runs frame 1 for 3 ticks, ended
  // by 0x8000; the second runs frame 0 for 16, ended by 0xFFFF. A frame word with its top bit set
  // ends a list.
  rom.put(0x31B320, {0x01, 0x00, 0x03, 0x00, 0x00, 0x80, 0x00, 0x00});
  rom.put(0x31B330, {0x00, 0x00, 0x10, 0x00, 0xFF, 0xFF, 0x00, 0x00});
  // Two 24-byte frame records follow. Flags 0xFE give unmirrored and 0x01 gives mirrored, so only
  // bit 0 counts; x 0xFFFE reads as -2 and y 0xFFF9 as -7.
  rom.pointer(0x31B340, 0x31B360).pointer(0x31B344, 0x31B380);
  // first tile, flags (bit 0 only), unread, x, y, width, height, 12 unread bytes
  rom.put(0x31B360,
          {0x00, 0x00, 0xFE, 0xAA, 0xFE, 0xFF, 0x03, 0x00, 0x08, 0x00, 0x10, 0x00, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  rom.put(0x31B380,
          {0x02, 0x00, 0x01, 0xAA, 0x05, 0x00, 0xF9, 0xFF, 0x10, 0x00, 0x08, 0x00, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  for (std::size_t i = 0; i < 16; ++i) rom.u16(0x31B400 + 2 * i, static_cast<std::uint16_t>(0x0400 + i));
  // 2 tile frames x 2 tiles (frame 0 is 8 x 16); tile k's bytes put pixels k + 1 and k + 2 side by side.
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t b = 0; b < 32; ++b)
      rom.put(0x31B500 + 32 * k + b, {static_cast<std::uint8_t>((k + 1) | (k + 2) << 4)});
  }

  const auto sheet = extraction::read_sprite(rom, 290);
  ASSERT_TRUE(sheet) << fmt::format("{}", sheet.error());
  EXPECT_EQ(sheet->tag, std::string("AB\0\xEF\xBF\xBD", 6));
  EXPECT_EQ(sheet->tile_frames, 2u);
  // Two tiles per frame come from frame 0's 8 x 16 size; times 2 tile frames, that gives the 4
  // tiles read.
  EXPECT_EQ(sheet->tiles_per_frame, 2u);
  EXPECT_EQ(sheet->anchor_x, -10);
  EXPECT_EQ(sheet->anchor_y, 5);
  EXPECT_EQ(sheet->animations, (std::vector<SpriteAnimation>{{{{1, 3}}}, {{{0, 16}}}}));
  EXPECT_EQ(sheet->frames, (std::vector<SpriteFrame>{{0, 8, 16, -2, 3, false}, {2, 16, 8, 5, -7, true}}));
  ASSERT_EQ(sheet->tiles.size(), 4u);
  EXPECT_EQ(sheet->tiles[3].pixels[0], 4);
  EXPECT_EQ(sheet->tiles[3].pixels[1], 5);
  EXPECT_EQ(sheet->palette.colors[15], 0x040F);

  // Revision 0 keeps the table at 0x318CE4: sprite 290 at 0x31B124.
  HandImage old_rom = rom;
  // The moved record still points at the same blocks, so both reads must agree.
  old_rom.revision0().move(0x31B23C, 0x31B124, 32);
  const auto old_sheet = extraction::read_sprite(old_rom, 290);
  ASSERT_TRUE(old_sheet) << fmt::format("{}", old_sheet.error());
  EXPECT_EQ(*old_sheet, *sheet);

  // One byte fewer of tiles is a short image.
  const auto shorter = truncated(rom.bytes(), 0x31B500 + 127);
  EXPECT_EQ(extraction::read_sprite(shorter, 290).error(), (SpriteError::TooShort{0x31B500 + 127, 290}));
}

// Kind 3's sprite entry written byte by byte: record 0x670210 + 228, its pointers at +48 to +60.
TEST(Sprites, ReadAVorakSpriteWrittenByHand) {
  HandImage rom(0x672000);
  // Kind 3's record is 3 x 76 = 228 bytes into the table, with its four pointers at +48 to +60.
  rom.pointer(0x6702F4 + 48, 0x671000)    // 2,048 bytes of tiles
      .pointer(0x6702F4 + 52, 0x670F00)   // palette
      .pointer(0x6702F4 + 56, 0x670E00)   // animation list
      .pointer(0x6702F4 + 60, 0x670E40);  // frame list
  rom.pointer(0x670E00, 0x670E20).put(0x670E20, {0x00, 0x00, 0x08, 0x00, 0x00, 0x80, 0x00, 0x00});
  rom.pointer(0x670E40, 0x670E60);
  // One 12-byte frame record: first tile 16, two zero bytes, x -16, y -32, then width and height
  // 32.
  rom.put(0x670E60, {0x10, 0x00, 0x00, 0x00, 0xF0, 0xFF, 0xE0, 0xFF, 0x20, 0x00, 0x20, 0x00});
  rom.u16(0x670F00 + 30, 0x7FFF);
  // Pixel 62 takes the low nibble 0xB, and pixel 63 the high nibble 0xA.
  rom.put(0x671000 + 2047, {0xAB});  // the last tile's last two pixels

  const auto sheet = extraction::read_vorak_sprite(rom, 3);
  ASSERT_TRUE(sheet) << fmt::format("{}", sheet.error());
  EXPECT_EQ(sheet->animations, (std::vector<SpriteAnimation>{{{{0, 8}}}}));
  EXPECT_EQ(sheet->frames, (std::vector<SpriteFrame>{{16, 32, 32, -16, -32, false}}));
  ASSERT_EQ(sheet->tiles.size(), 64u);
  EXPECT_EQ(sheet->tiles[63].pixels[62], 0xB);
  EXPECT_EQ(sheet->tiles[63].pixels[63], 0xA);
  EXPECT_EQ(sheet->palette.colors[15], 0x7FFF);
  // Revision 0 moves the record by -420.
  HandImage old_rom = rom;
  // 0x6702F4 - 0x670150 = 420; the whole 76-byte record moves.
  old_rom.revision0().move(0x6702F4, 0x670150, 76);
  const auto old_sheet = extraction::read_vorak_sprite(old_rom, 3);
  ASSERT_TRUE(old_sheet) << fmt::format("{}", old_sheet.error());
  EXPECT_EQ(*old_sheet, *sheet);
  // The tiles must lie inside whole.
  const auto cut = truncated(rom.bytes(), 0x671000 + 2047);
  // All 2,048 tile bytes must be present; 2,047 is a short image.
  EXPECT_EQ(extraction::read_vorak_sprite(cut, 3).error(), (SpriteError::TooShort{cut.size(), 3}));
}

TEST(Sprites, ErrorsShowTheirTexts) {
  struct Case {
    SpriteError error;
    const char* text;
    const char* debug;
  };
  const Case cases[] = {
      {SpriteError::NoSuchSprite{291}, "no sprite 291; ids run from 0 to 290", "NoSuchSprite { id: 291 }"},
      {SpriteError::NoSuchTag{"HERO"}, "no sprite tagged HERO", R"(NoSuchTag { tag: "HERO" })"},
      {SpriteError::TooShort{4096, 20}, "ROM of 4096 bytes is too short for sprite 20",
       "TooShort { len: 4096, id: 20 }"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmt::format("{}", c.error), c.text);
    EXPECT_EQ(extraction::debug_string(c.error), c.debug);
  }

  const auto rom = romkit::make_fixture_rom();
  EXPECT_EQ(extraction::read_sprite(rom, 291).error(), (SpriteError::NoSuchSprite{291}));
  // The last record needs its 32 bytes.
  const auto cut = truncated(rom, 0x31B23C + 31);
  EXPECT_EQ(extraction::read_sprite(cut, 290).error(), (SpriteError::TooShort{cut.size(), 290}));
  // A kind whose record cannot lie inside the image is reported as a short image, not as a missing
  // kind.
  EXPECT_EQ(extraction::read_vorak_sprite(rom, SIZE_MAX / 8).error(),
            (SpriteError::TooShort{rom.size(), SIZE_MAX / 8}));
  // A kind without a sprite entry: its pointers are zero.
  EXPECT_EQ(extraction::read_vorak_sprite(rom, 200).error(), (SpriteError::TooShort{rom.size(), 200}));
}

TEST(AnimationSteps, EndEntryAndLimits) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;  // at 0x100, the image ending right after them
    std::optional<std::size_t> steps;
  };
  // Builds n steps of frame i % 7 and duration 1, optionally ended by 0x8000. The frames stay
  // below the top bit, so none ends the list early.
  const auto repeated_steps = [](std::size_t n, bool end) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(i % 7), 0, 1, 0});
    if (end) bytes.insert(bytes.end(), {0x00, 0x80, 0x00, 0x00});
    return bytes;
  };
  // At most 127 steps are read. A 128th step, a missing end entry, or an end entry with any byte
  // past the image fails the whole list.
  const Case cases[] = {
      {"end first: no steps", {0x34, 0x80, 0x05, 0x00}, 0},
      {"0x7FFF is a step", {0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00}, 1},
      {"127 steps", repeated_steps(127, true), 127},
      {"128 steps", repeated_steps(128, true), std::nullopt},
      {"no end entry", repeated_steps(3, false), std::nullopt},
      {"end entry cut", {0x01, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The image ends right after the bytes, so every entry must be read in full.
    HandImage rom(0x100 + c.bytes.size());
    rom.put(0x100, c.bytes);
    const auto animation = extraction::read_animation_steps(rom, 0x100);
    ASSERT_EQ(animation.has_value(), c.steps.has_value()) << c.name;
    if (animation) {
      EXPECT_EQ(animation->steps.size(), *c.steps) << c.name;
    }
  }
  HandImage rom(0x200);
  rom.put(0x100, {0xFF, 0x7F, 0x34, 0x12, 0x00, 0x80, 0x00, 0x00});
  EXPECT_EQ(extraction::read_animation_steps(rom, 0x100)->steps, (std::vector<AnimationStep>{{0x7FFF, 0x1234}}));
}

TEST(AnimationLists, EndQuietlyOrFail) {
  constexpr std::size_t kList = 0x100;
  constexpr std::size_t kSteps = 0x400;  // one step of frame 2, then the end
  struct Case {
    const char* name;
    std::vector<std::uint32_t> entries;
    std::optional<std::size_t> animations;
  };
  // good points at kSteps as a ROM pointer, the offset plus 0x08000000.
  const std::uint32_t good = 0x08000000 + kSteps;
  // At most 32 entries are read. An entry below ROM space, zero, or pointing at the image's end
  // ends the list quietly. An entry pointing at too few bytes for a step list fails the whole
  // read: 0x7FE leaves only 2 bytes.
  const Case cases[] = {
      {"33 valid entries: 32 read", std::vector<std::uint32_t>(33, good), 32},
      {"0x07FFFFFF ends the list", {good, 0x07FFFFFF, good}, 1},
      {"a pointer at the image's end ends it", {good, 0x08000000 + 0x800, good}, 1},
      {"a failing step list fails all", {good, 0x08000000 + 0x7FE}, std::nullopt},
      {"empty", {0}, 0},
  };
  for (const auto& c : cases) {
    HandImage rom(0x800);
    rom.put(kSteps, {0x02, 0x00, 0x05, 0x00, 0x00, 0x80, 0x00, 0x00});
    for (std::size_t j = 0; j < c.entries.size(); ++j) rom.u32(kList + 4 * j, c.entries[j]);
    const auto animations = extraction::read_animations(rom, kList);
    ASSERT_EQ(animations.has_value(), c.animations.has_value()) << c.name;
    if (animations) {
      EXPECT_EQ(animations->size(), *c.animations) << c.name;
    }
  }
  // A list whose last entry runs past the image's end stops before it.
  HandImage edge(0x406);
  edge.put(0x3F0, {0x02, 0x00, 0x05, 0x00, 0x00, 0x80, 0x00, 0x00}).u32(0x400, 0x08000000 + 0x3F0);
  EXPECT_EQ(extraction::read_animations(edge, 0x400)->size(), 1u);
  EXPECT_EQ(extraction::read_animations(edge, 0x10000)->size(), 0u);
}

TEST(AnimationLists, CountFramesOverAllSteps) {
  const std::vector<SpriteAnimation> none;
  EXPECT_EQ(extraction::count_animation_frames(none), 0u);
  EXPECT_EQ(extraction::count_animation_frames(std::vector<SpriteAnimation>{{}, {}}), 0u);
  // The result is the highest frame named plus one: frames 0, 5 and 2 give 6, and 0x7FFF gives
  // 0x8000. Lists without steps give 0.
  EXPECT_EQ(extraction::count_animation_frames(std::vector<SpriteAnimation>{{{{0, 1}}}, {{{5, 1}, {2, 1}}}}), 6u);
  EXPECT_EQ(extraction::count_animation_frames(std::vector<SpriteAnimation>{{{{0x7FFF, 0}}}}), 0x8000u);
}

// A sprite whose animations name frames 0 and 5 reads frame records 0 to 5, whatever follows; a
// 128-step animation is refused as a short image.
TEST(Sprites, ReadOnlyTheFramesTheStepsName) {
  struct Case {
    const char* name;
    std::vector<romkit::Animation> animations;
    std::size_t broken_entry;  // frame list entry set to 0
    bool read;
  };
  // One step more than the 127 a list may hold.
  const romkit::Animation long_animation(128, romkit::Step{0, 1});
  // Frames 0 and 5 are named, so entries 0 to 5 are read and must be valid pointers, while entry 6
  // is never read. Entry 7 lies past the seven records and no step names it, so the 127 and 128
  // cases turn on the step count alone.
  const Case cases[] = {
      {"frame 6 broken, unnamed", {{{0, 1}}, {{5, 2}}}, 6, true},
      {"frame 5 broken", {{{0, 1}}, {{5, 2}}}, 5, false},
      {"frame 3 broken, below the highest", {{{0, 1}}, {{5, 2}}}, 3, false},
      {"128 steps", {long_animation}, 7, false},
      {"127 steps", {romkit::Animation(127, romkit::Step{0, 1})}, 7, true},
  };
  for (const auto& c : cases) {
    RomBuilder builder;
    builder.write_header();
    romkit::SpriteRecord sprite{.id = 7, .tag = {'T', 'E', 'S', 'T'}, .tile_frames = 1};
    sprite.tiles = romkit::numbered_tiles(4);
    sprite.animations = c.animations;
    // Seven 16 x 16 frame records, one more than the two-animation cases name.
    sprite.frames.assign(7, romkit::FrameRecord{.width = 16, .height = 16});
    romkit::place_sprite(builder, sprite);
    // The frame list pointer sits at +12 of sprite 7's 32-byte record.
    const std::size_t frame_list =
        *formats::read_rom_pointer(builder.bytes(), world_offsets::kSpriteTable + 32 * 7 + 12);
    // A zero entry is below ROM space, so reading it fails as a short image.
    builder.write_u32(frame_list + 4 * c.broken_entry, 0);
    const auto sheet = extraction::read_sprite(builder.bytes(), 7);
    ASSERT_EQ(sheet.has_value(), c.read) << c.name;
    if (sheet) {
      EXPECT_EQ(sheet->frames.size(), extraction::count_animation_frames(sheet->animations)) << c.name;
    } else {
      EXPECT_EQ(sheet.error(), (SpriteError::TooShort{builder.size(), 7})) << c.name;
    }
  }
}

TEST(SpritePictures, FramesAndComposites) {
  SpriteSheet sheet;
  // Tile k is solid k, so each tile's top-left pixel tells which tile sits there.
  for (std::uint8_t k = 0; k < 16; ++k) sheet.tiles.push_back(solid(k));
  sheet.frames = {{.first_tile = 1, .width = 16, .height = 24},
                  {.first_tile = 0, .width = 0, .height = 16},
                  {.first_tile = 13, .width = 16, .height = 16},
                  {.first_tile = 0, .width = 7, .height = 64}};
  // The tile value at each tile position, row by row.
  const auto tile_values = [](const formats::Picture& p) {
    std::vector<std::uint8_t> values;
    for (std::size_t y = 0; y < p.height; y += 8) {
      for (std::size_t x = 0; x < p.width; x += 8) values.push_back(p.pixels[y * p.width + x]);
    }
    return values;
  };

  const auto tall = sheet.frame_picture(0);
  ASSERT_TRUE(tall);
  EXPECT_EQ(size_of(*tall), Size(16, 24));
  // 16 x 24 from tile 1 is two tiles across by three down: tiles 1 to 6 in reading order.
  EXPECT_EQ(tile_values(*tall), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(sheet.frame_picture(1), std::nullopt);  // width 0
  EXPECT_EQ(sheet.frame_picture(2), std::nullopt);  // tile 16 is missing
  EXPECT_EQ(sheet.frame_picture(3), std::nullopt);  // narrower than a tile
  EXPECT_EQ(sheet.frame_picture(4), std::nullopt);  // no such frame

  struct Case {
    const char* name;
    SpriteFrame a;
    SpriteFrame b;
    std::optional<std::vector<std::uint8_t>> tiles;
  };
  // Across these cases, position i of a's grid, in reading order, takes tile b.first_tile + i
  // while i is below b's tile count, and a.first_tile + i after that. So a at 10 with b's two
  // tiles at 2 gives 2, 3, 12, 13. A needed tile past the list, or an a smaller than one tile,
  // gives no picture.
  const Case cases[] = {
      {"b's two tiles, then a's from index 2",
       {.first_tile = 10, .width = 16, .height = 16},
       {.first_tile = 2, .width = 16, .height = 8},
       std::vector<std::uint8_t>{2, 3, 12, 13}},
      {"b larger than a",
       {.first_tile = 10, .width = 16, .height = 8},
       {.first_tile = 4, .width = 32, .height = 32},
       std::vector<std::uint8_t>{4, 5}},
      {"b empty",
       {.first_tile = 10, .width = 8, .height = 16},
       {.first_tile = 200, .width = 0, .height = 0},
       std::vector<std::uint8_t>{10, 11}},
      {"a empty",
       {.first_tile = 0, .width = 16, .height = 4},
       {.first_tile = 0, .width = 8, .height = 8},
       std::nullopt},
      {"a's last tile missing",
       {.first_tile = 14, .width = 16, .height = 16},
       {.first_tile = 0, .width = 8, .height = 8},
       std::nullopt},
      {"b's tile missing",
       {.first_tile = 0, .width = 16, .height = 8},
       {.first_tile = 15, .width = 16, .height = 8},
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto picture = sheet.composite_picture(c.a, c.b);
    ASSERT_EQ(picture.has_value(), c.tiles.has_value()) << c.name;
    if (picture) {
      // The composite takes a's size, rounded down to whole tiles.
      EXPECT_EQ(size_of(*picture), Size(c.a.width / 8 * 8, c.a.height / 8 * 8)) << c.name;
      EXPECT_EQ(tile_values(*picture), *c.tiles) << c.name;
    }
  }
}

TEST(SpritePictures, PictureFromTilesFillsMissingTilesWithZeros) {
  std::vector<formats::Tile> tiles;
  for (std::uint8_t k = 1; k <= 4; ++k) tiles.push_back(solid(k));

  // A frame starting past the four tiles gives its full size in zeros rather than no picture,
  // unlike frame_picture.
  const auto beyond = extraction::picture_from_tiles(tiles, {.first_tile = 9, .width = 16, .height = 8});
  EXPECT_EQ(size_of(beyond), Size(16, 8));
  EXPECT_EQ(beyond.pixels, std::vector<std::uint8_t>(128, 0));

  const auto partly = extraction::picture_from_tiles(tiles, {.first_tile = 3, .width = 16, .height = 8});
  EXPECT_EQ(partly.pixels[0], 4);
  // Pixel 8 lies in the second tile, index 4, which is past the list.
  EXPECT_EQ(partly.pixels[8], 0);

  const auto empty = extraction::picture_from_tiles(tiles, {.first_tile = 0, .width = 4, .height = 8});
  EXPECT_EQ(size_of(empty), Size(0, 8));  // no whole column: no pixels
  EXPECT_TRUE(empty.pixels.empty());

  // The largest frame the fields allow is cut to the picture unit's object plane; tiles keep the
  // places of the full 8,191-tile rows.
  std::vector<formats::Tile> many(8191 + 2, solid(1));
  many[8191 + 1] = solid(7);  // row 1, column 1
  // Pixel (8, 8) is in tile row 1, column 1, so it is tile 8,191 + 1, which holds 7.
  const auto huge = extraction::picture_from_tiles(many, {.first_tile = 0, .width = 0xFFFF, .height = 0xFFFF});
  EXPECT_EQ(size_of(huge), Size(extraction::kMaxPieceWidth, extraction::kMaxPieceHeight));
  EXPECT_EQ(huge.pixels[8 * huge.width + 8], 7);
  EXPECT_EQ(huge.pixels[8 * huge.width + 16], 0);  // tile 8,193 is past the list
}

TEST(PartFrames, PiecesUpToTheEndPiece) {
  const auto piece = [](std::uint8_t tile, std::uint8_t flags) {
    // first tile, flags, unread, x = -1, y = 2, width 16, height 8, eight unread bytes
    return std::vector<std::uint8_t>{tile, 0,    flags, 0x55, 0xFF, 0xFF, 0x02, 0x00, 0x10, 0x00,
                                     0x08, 0x00, 1,     2,    3,    4,    5,    6,    7,    8};
  };
  // A first tile of 0xFFFF marks the end piece, and all 20 of its bytes must lie in the image.
  const std::vector<std::uint8_t> end_piece{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const auto pieces = [&](std::size_t n, bool end, std::size_t cut = 0) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) {
      // Even pieces get flags 0xFE and odd pieces 0x01, so only odd pieces are mirrored, with bit
      // 0 alone deciding.
      const auto p = piece(static_cast<std::uint8_t>(i), i % 2 == 0 ? 0xFE : 0x01);
      bytes.insert(bytes.end(), p.begin(), p.end());
    }
    if (end) bytes.insert(bytes.end(), end_piece.begin(), end_piece.end());
    // cut drops bytes from the end, leaving the last piece incomplete.
    bytes.resize(bytes.size() - cut);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::size_t> count;
  };
  // Up to 127 pieces before the end piece are read; a 128th piece, an absent end piece or a cut
  // one fails.
  const Case cases[] = {
      {"end piece first", pieces(0, true), 0},
      {"two pieces", pieces(2, true), 2},
      {"127 pieces", pieces(127, true), 127},
      {"128 pieces", pieces(128, true), std::nullopt},
      {"end piece cut short", pieces(1, true, 1), std::nullopt},
      {"no end piece", pieces(3, false), std::nullopt},
  };
  for (const auto& c : cases) {
    HandImage rom(0x40 + c.bytes.size());
    rom.put(0x40, c.bytes);
    const auto frame = extraction::read_part_frame(rom, 0x40);
    ASSERT_EQ(frame.has_value(), c.count.has_value()) << c.name;
    if (frame) {
      EXPECT_EQ(frame->size(), *c.count) << c.name;
    }
  }
  HandImage rom(0x100);
  rom.put(0x40, pieces(2, true));
  // In pieces 0 and 1, x 0xFFFF reads as -1, and only piece 1's flags 0x01 mirror it.
  EXPECT_EQ(*extraction::read_part_frame(rom, 0x40),
            (std::vector<SpriteFrame>{{0, 16, 8, -1, 2, false}, {1, 16, 8, -1, 2, true}}));
}

// A Vorak kind with one part in slot 1, written byte by byte: the record at 0x670210 + 76, the
// slot-1 table entry at 0x6F77C4 + 16 x 2, the pose record at 0x6E78EC + 28.
TEST(VorakPartSprites, ReadAPartWrittenByHand) {
  HandImage rom(0x6F9000);
  // Part ids of slots 0, 1 and 2 lie at +10, +14 and +18 of kind 1's 76-byte record. 0xFFFF and 0
  // leave slots 0 and 2 empty, and id 2 in slot 1 selects table entry 0x6F77C4 + 2 x 16.
  rom.u16(0x67025C + 10, 0xFFFF).u16(0x67025C + 14, 2).u16(0x67025C + 18, 0);
  // The 16-byte graphic entry holds the tiles, palette, animation list and frame list pointers in
  // that order, as the failure cases' +0 to +12 also show.
  rom.pointer(0x6F77E4, 0x6F8000).pointer(0x6F77E8, 0x6F8100).pointer(0x6F77EC, 0x6F8200).pointer(0x6F77F0, 0x6F8300);
  // Tiles: an LZ77 block of 32 literal bytes (one tile of pixels 1 and 2).
  rom.put(0x6F8000, {0x10, 32, 0, 0});
  for (std::size_t g = 0; g < 4; ++g) {
    rom.put(0x6F8004 + 9 * g, {0x00, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21});
  }
  // Palette: a block of only 4 bytes; the other 14 words are 0.
  rom.put(0x6F8100, {0x10, 4, 0, 0, 0x00, 0x1F, 0x00, 0xE0, 0x03});  // flag byte, then 4 literals
  rom.pointer(0x6F8200, 0x6F8220);                                   // one animation: frame 0 for 3 ticks
  rom.put(0x6F8220, {0x00, 0x00, 0x03, 0x00, 0x00, 0x80, 0x00, 0x00});
  rom.pointer(0x6F8300, 0x6F8320);
  // One piece: tile 0, flags 1 so mirrored, x 4, y -4, 8 x 8, followed 20 bytes on by the 0xFFFF
  // end piece.
  rom.put(0x6F8320, {0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0xFC, 0xFF, 0x08, 0x00, 0x08, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
  rom.put(0x6F8334, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Pose of kind 1: x of slot 1 is 0xFFFF, so the seventh x (+12) counts; y of slot 1 is negative.
  rom.u16(0x6E7908 + 2, 0xFFFF).u16(0x6E7908 + 12, 0x21).u16(0x6E7908 + 16, 0x8000).u16(0x6E7908 + 26, 9);

  const auto parts = extraction::read_vorak_part_sprites(rom, 1);
  ASSERT_TRUE(parts) << fmt::format("{}", parts.error());
  ASSERT_EQ(parts->size(), 1u);
  const auto& part = parts->front();
  EXPECT_EQ(part.animations, (std::vector<SpriteAnimation>{{{{0, 3}}}}));
  EXPECT_EQ(part.frames, (std::vector<std::vector<SpriteFrame>>{{{0, 8, 8, 4, -4, true}}}));
  ASSERT_EQ(part.tiles.size(), 1u);
  EXPECT_EQ(part.tiles[0].pixels[0], 1);
  EXPECT_EQ(part.tiles[0].pixels[1], 2);
  EXPECT_EQ(part.palette.colors[0], 0x001F);
  EXPECT_EQ(part.palette.colors[1], 0x03E0);
  EXPECT_EQ(part.palette.colors[2], 0);
  EXPECT_EQ(part.x, 0x21);
  // x comes from the seventh word, 0x21, because slot 1's own x is 0xFFFF; y 0x8000 is negative
  // and becomes 0.
  EXPECT_EQ(part.y, 0);

  // Revision 0 moves the Vorak record, the graphic entry and the pose record by -420.
  HandImage old_rom = rom;
  // Each of the three records moves by 0x1A4 = 420 bytes, while the pointers inside them stay
  // unchanged.
  old_rom.revision0().move(0x67025C, 0x6700B8, 76).move(0x6F77E4, 0x6F7640, 16).move(0x6E7908, 0x6E7764, 28);
  const auto old_parts = extraction::read_vorak_part_sprites(old_rom, 1);
  ASSERT_TRUE(old_parts) << fmt::format("{}", old_parts.error());
  EXPECT_EQ(*old_parts, *parts);

  // A seventh x of 0xFFFF too is negative: 0.
  HandImage moved_pose = rom;
  moved_pose.u16(0x6E7908 + 2, 0xFFFF).u16(0x6E7908 + 12, 0xFFFF);
  EXPECT_EQ(extraction::read_vorak_part_sprites(moved_pose, 1)->front().x, 0);
}

TEST(VorakPartSprites, FailuresNameTheirStep) {
  struct Case {
    const char* name;
    std::function<void(RomBuilder&, std::size_t entry)> breakage;  // entry: kind 20's slot-0 graphic entry
    std::string error;                                             // with {} for the image's length
  };
  const auto pointer_to = [](std::vector<std::uint8_t> bytes) {
    // Appends the bytes to the image and points entry + field at them.
    return
        [bytes](RomBuilder& b, std::size_t entry, std::size_t field) { b.write_pointer(entry + field, b.add(bytes)); };
  };
  // A bad pointer in the graphic entry itself fails as a short Vorak part, unlike an entry inside
  // an animation list, which ends that list quietly. Failures inside the lists name the part or
  // the part frame instead.
  const Case cases[] = {
      {"a pointer below ROM space", [](RomBuilder& b, std::size_t e) { b.write_u32(e + 8, 0x07FFFFFF); },
       "ROM of {} bytes is too short for the Vorak part"},
      {"a pointer at the image's end", [](RomBuilder& b, std::size_t e) { b.write_pointer(e + 12, b.size()); },
       "ROM of {} bytes is too short for the Vorak part"},
      {"a step list cut by the image's end",
       [](RomBuilder& b, std::size_t e) {
         // The list is the image's last 8 bytes; its one entry points at the last 2.
         const std::size_t list = b.add(std::vector<std::uint8_t>(8, 0));
         b.write_pointer(list, b.size() - 2);
         b.write_pointer(e + 8, list);
       },
       "ROM of {} bytes is too short for the part"},
      {"a frame entry of zero",
       [pointer_to](RomBuilder& b, std::size_t e) { pointer_to(std::vector<std::uint8_t>(8, 0))(b, e, 12); },
       "ROM of {} bytes is too short for the part frame"},
      {"a broken palette block",
       [](RomBuilder& b, std::size_t e) { b.write_pointer(e + 4, romkit::add_broken_block(b)); },
       "block starts with 0xff, expected 0x10"},
      {"a broken tile block", [](RomBuilder& b, std::size_t e) { b.write_pointer(e, romkit::add_broken_block(b)); },
       "block starts with 0xff, expected 0x10"},
  };
  // Built once and copied for each case, so each breakage sees an untouched fixture.
  const RomBuilder fixture = [] {
    RomBuilder b;
    romkit::build_fixture(b);
    return b;
  }();
  for (const auto& c : cases) {
    RomBuilder builder = fixture;
    c.breakage(builder, world_offsets::kPartGraphicsA + 16 * 3);
    const auto parts = extraction::read_vorak_part_sprites(builder.bytes(), 20);
    ASSERT_FALSE(parts) << c.name;
    // The expected text carries {} for the broken image's length, filled in at runtime.
    EXPECT_EQ(fmt::format("{}", parts.error()), fmt::format(fmt::runtime(c.error), builder.size())) << c.name;
  }
  const auto rom = romkit::make_fixture_rom();
  // A kind whose 76-byte record cannot lie in the image fails as a short Vorak record.
  EXPECT_EQ(extraction::read_vorak_part_sprites(rom, SIZE_MAX / 4).error(),
            (AssetError::TooShort{rom.size(), "Vorak record"}));
}

}  // namespace
