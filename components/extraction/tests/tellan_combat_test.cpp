/*
 * Tests the battle-graphics readers in `extraction` in three ways: against the romkit fixture ROMs
 * in both revisions, against small images built by hand, and against images with single faults.
 * The helpers above the tests turn romkit specs into the expected `BattleSprite`, `BattleFrame`
 * and `EffectRow` values for `EXPECT_EQ`. `SpriteImage` and the byte builders lay out tile,
 * palette, animation and frame data in payload space and wire them into 16-byte entries of four
 * pointers. The entries sit at the offsets the readers look up, so each reader can be run on a
 * known layout.
 */
#include "extraction/tellan_combat.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

#include "romkit/battle_graphics.hpp"
#include "romkit/world.hpp"
#include "support.hpp"

namespace {

using extraction::BattleFrame;
using extraction::BattlePiece;
using extraction::BattleSprite;
using extraction::BattleSpriteMode;
using extraction::EffectRow;
using extraction::SpriteAnimation;
using namespace extraction_test;
using Bytes = std::vector<std::uint8_t>;

// Copies each romkit step's frame and duration in order, so a spec animation compares equal to
// what the reader builds.
SpriteAnimation as_animation(const romkit::Animation& animation) {
  SpriteAnimation a;
  for (const auto& step : animation) a.steps.push_back({step.frame, step.duration});
  return a;
}

// Keeps the order of the specs, because the readers' animation lists are compared position by
// position.
std::vector<SpriteAnimation> as_battle_animations(std::span<const romkit::Animation> animations) {
  std::vector<SpriteAnimation> out;
  for (const auto& animation : animations) out.push_back(as_animation(animation));
  return out;
}

// Keeps only each piece's first tile and its byte block, the two fields a `BattlePiece` is built
// from here.
BattleFrame as_battle_frame(std::span<const romkit::BattlePieceSpec> pieces) {
  BattleFrame frame;
  for (const auto& p : pieces) frame.push_back(BattlePiece{p.first_tile, p.bytes});
  return frame;
}

// Frames 0 to count - 1 of a romkit battle sprite, empty where its frame-list entry is broken.
std::vector<BattleFrame> as_battle_frames(const romkit::BattleSpriteSpec& s, std::size_t count) {
  // For example, with count 6 and `broken_frames` {4}, frames 0 to 3 and 5 are converted and frame
  // 4 stays an empty `BattleFrame`. Count may exceed the animations' needs but must not exceed
  // `s.frames.size()` unless the extra indices are all broken.
  std::vector<BattleFrame> frames;
  for (std::size_t i = 0; i < count; ++i) {
    const bool broken = std::find(s.broken_frames.begin(), s.broken_frames.end(), i) != s.broken_frames.end();
    frames.push_back(broken ? BattleFrame{} : as_battle_frame(s.frames[i]));
  }
  return frames;
}

// Builds the sprite a reader should return when it keeps the spec's first `animations` animations
// and reads `frames` frames. For example, `expected(spark, 2, 3)` keeps two animations and frames
// 0 to 2. `first_animation` repeats the front animation, so `animations` must be at least 1.
BattleSprite expected(const romkit::BattleSpriteSpec& s, std::size_t animations, std::size_t frames) {
  BattleSprite sprite;
  sprite.tiles = as_tiles(s.tiles);
  sprite.animations = as_battle_animations(std::span(s.animations).first(animations));
  sprite.first_animation = sprite.animations.front();
  sprite.frames = as_battle_frames(s, frames);
  sprite.palette = as_palette(s.colours);
  return sprite;
}

// The world's sprites as battle sprites: frames of one piece each, or part frames.
template <typename Frames>
BattleSprite world_sprite(const std::vector<romkit::TilePixels>& tiles, const romkit::Bank& colours,
                          const std::vector<romkit::Animation>& animations, const Frames& frames) {
  // Unlike `expected`, this keeps every animation and every frame of the world sprite, with no
  // limit or broken entries.
  BattleSprite sprite;
  sprite.tiles = as_tiles(tiles);
  sprite.animations = as_battle_animations(animations);
  sprite.first_animation = sprite.animations.front();
  for (const auto& frame : frames) {
    BattleFrame pieces;
    // `if constexpr` picks the shape at compile time: a range of `FrameRecord` gives one piece per
    // frame, and any other range is taken as frames that each hold a list of pieces.
    if constexpr (std::is_same_v<std::decay_t<decltype(frame)>, romkit::FrameRecord>) {
      const auto p = romkit::battle_piece_of(frame);
      pieces.push_back({p.first_tile, p.bytes});
    } else {
      for (const auto& piece : frame) {
        const auto p = romkit::battle_piece_of(piece);
        pieces.push_back({p.first_tile, p.bytes});
      }
    }
    sprite.frames.push_back(pieces);
  }
  sprite.palette = as_palette(colours);
  return sprite;
}

// Each reader is checked against the fixture sprite it should return, with the animation and frame
// counts that the reader's limits produce.
TEST(BattleSprites, ReadTheFixtureInBothRevisions) {
  const auto f = romkit::battle_graphics_fixture();
  const auto world = romkit::world_fixture();
  const auto& growing = f.sprites[0];
  const auto& spark = f.sprites[1];
  const auto& last = f.sprites[2];
  // `SCOPED_TRACE` tags every failure with the revision, so one loop covers both ROMs.
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto& rom = fixture_rom(revision);

    // Frames 0 to 2 strictly, 3 to 5 leniently: frame 4's broken entry leaves it empty.
    const auto animation0 = extraction::read_animation_sprite(rom, 0);
    ASSERT_TRUE(animation0);
    // The growing sprite yields 2 animations and 6 frames: the first animation fixes frames 0 to 2
    // and a later one reaches frame 5.
    EXPECT_EQ(*animation0, expected(growing, 2, 6));
    EXPECT_TRUE(animation0->frames[4].empty());
    // Frame 5 is read in full after the broken frame 4, so one bad entry does not stop the frames
    // after it.
    EXPECT_EQ(animation0->frames[5].size(), 2u);

    // With the default limit the spark keeps 3 animations and 4 frames.
    EXPECT_EQ(extraction::read_effect_sprite(rom, 0), expected(spark, 3, 4));
    // Animation sprite 154 and effect sprite 0 read the same entry, as do 281 and 127 further
    // down.
    EXPECT_EQ(extraction::read_animation_sprite(rom, 154), extraction::read_effect_sprite(rom, 0));
    // Two animations name frames 0 to 2 only.
    EXPECT_EQ(extraction::read_effect_sprite_sized(rom, 0, 2), expected(spark, 2, 3));
    // A limit of 0 still keeps the first animation, which gives 1 animation and 2 frames.
    EXPECT_EQ(extraction::read_effect_sprite_sized(rom, 0, 0), expected(spark, 1, 2));
    EXPECT_EQ(extraction::read_effect_sprite(rom, 127), expected(last, 32, 33));
    // Raising the limit from the default to 85 lets the last sprite's list run to its own end at
    // 35 animations.
    EXPECT_EQ(extraction::read_effect_sprite_sized(rom, 127, 85), expected(last, 35, 36));
    // The spec for effect sprite 126 is found by its entry offset rather than by index into
    // `f.sprites`.
    const auto corner = std::find_if(f.sprites.begin(), f.sprites.end(), [](const romkit::BattleSpriteSpec& s) {
      return s.entry == romkit::battle_graphics_offsets::battle_sprite_entry(
                            romkit::battle_graphics_offsets::kEffectSprites, 126);
    });
    ASSERT_NE(corner, f.sprites.end());
    EXPECT_EQ(extraction::read_effect_sprite(rom, 126), expected(*corner, 1, 3));
    EXPECT_EQ(extraction::read_animation_sprite(rom, 281), extraction::read_effect_sprite(rom, 127));

    EXPECT_EQ(extraction::read_common_battle_sprite(rom, 0), expected(f.sprites[3], 2, 3));
    EXPECT_EQ(extraction::read_common_battle_sprite(rom, 6), expected(f.sprites[4], 1, 3));
    // Common sprites 1 to 5 map to `f.sprites[5]` to `[9]`. The streamed `n` names the failing
    // one.
    for (std::size_t n = 1; n <= 5; ++n) EXPECT_EQ(extraction::read_common_battle_sprite(rom, n), expected(f.sprites[4 + n], 1, 3)) << n;
    EXPECT_EQ(extraction::read_animation_sprite(rom, 181), expected(f.sprites[10], 1, 4));

    // The part tables: the gun of slots 0 and 2, the shield of slot 1, which is also animation
    // sprite 4.
    const auto& gun = world.parts[0];
    const auto& shield = world.parts[1];
    const auto gun_sprite = world_sprite(gun.tiles, gun.colours, gun.animations, gun.frames);
    EXPECT_EQ(extraction::read_unit_battle_sprite(rom, gun.part, 0), gun_sprite);
    EXPECT_EQ(extraction::read_unit_battle_sprite(rom, gun.part, 2), gun_sprite);
    EXPECT_EQ(extraction::read_unit_battle_sprite(rom, shield.part, 1),
              world_sprite(shield.tiles, shield.colours, shield.animations, shield.frames));
    // The shield's entry is shared, so animation sprite `shield.part - 1` must equal its unit
    // sprite for slot 1.
    EXPECT_EQ(extraction::read_animation_sprite(rom, shield.part - 1),
              extraction::read_unit_battle_sprite(rom, shield.part, 1));
    // The gun's part has no sprite for slot 1, so the reader reports nothing rather than a default
    // sprite.
    EXPECT_EQ(extraction::read_unit_battle_sprite(rom, gun.part, 1), std::nullopt);

    // Vorak battle sprites: the world's Vorak sprites, whose frames are one-piece part frames.
    for (const auto& v : world.voraks) {
      EXPECT_EQ(extraction::read_vorak_battle_sprite(rom, static_cast<std::uint16_t>(v.kind)),
                world_sprite(v.tiles, v.colours, v.animations, v.frames))
          << v.kind;
    }
    // The sheets other fixtures' records point at.
    for (const auto& v : romkit::record_vorak_sheets()) {
      EXPECT_EQ(extraction::read_vorak_battle_sprite(rom, static_cast<std::uint16_t>(v.kind)),
                world_sprite(v.tiles, v.colours, v.animations, v.frames))
          << v.kind;
    }
    EXPECT_EQ(extraction::read_vorak_battle_sprite(rom, 92), std::nullopt);  // its entry holds zeros

    // Formation sprites keep whole tiles only; sprite 0's second animation names frame 2.
    for (const auto& s : f.formation_sprites) {
      // Only the fields are compared here, with frames one by one, so a mismatch points at the
      // frame index.
      const auto sprite = extraction::read_formation_sprite(rom, s.n);
      ASSERT_TRUE(sprite) << s.n;
      EXPECT_EQ(sprite->tiles, as_tiles(s.tiles));
      EXPECT_EQ(sprite->palette, as_palette(s.colours));
      EXPECT_EQ(sprite->animations, as_battle_animations(s.animations));
      ASSERT_EQ(sprite->frames.size(), s.frames.size());
      for (std::size_t i = 0; i < s.frames.size(); ++i) EXPECT_EQ(sprite->frames[i], as_battle_frame(s.frames[i]));
    }
  }
}

// Each call asks for the first index past a table: effect sprites end at 127, animation sprites at
// 281, and common and formation sprites at 6. A limit argument does not lift the count check.
TEST(BattleSprites, CountLimits) {
  const auto& rom = fixture_rom(romkit::Revision::R1);
  EXPECT_EQ(extraction::read_effect_sprite(rom, 128), std::nullopt);
  EXPECT_EQ(extraction::read_effect_sprite_sized(rom, 128, 32), std::nullopt);
  EXPECT_EQ(extraction::read_animation_sprite(rom, 282), std::nullopt);
  EXPECT_EQ(extraction::read_common_battle_sprite(rom, 7), std::nullopt);
  EXPECT_EQ(extraction::read_formation_sprite(rom, 7), std::nullopt);
}

// --- Sprites written by hand from the format's description ---------------------------------------

// An LZ77 block of literals only: a flag byte of 0 before each run of eight bytes.
Bytes literal_lz77(const Bytes& plain) {
  // The header is type byte 0x10 followed by the 24-bit little-endian plain size. For
  // tile_bytes(3), 96 bytes, the header is 10 60 00 00.
  Bytes out{0x10, static_cast<std::uint8_t>(plain.size()), static_cast<std::uint8_t>(plain.size() >> 8), 0};
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // A zero flag byte marks the next eight bytes as literals, so 96 bytes take 12 flag bytes and
    // the block is 4 + 12 + 96 = 112 bytes.
    if (i % 8 == 0) out.push_back(0);
    out.push_back(plain[i]);
  }
  return out;
}

// Each step is written as frame then duration, both little-endian u16. For example, {0, 5} becomes
// 00 00 05 00.
Bytes steps(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> list) {
  Bytes out;
  for (const auto& [frame, duration] : list) {
    for (const std::uint16_t v : {frame, duration}) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  // The list ends with a step whose frame is 0xFFFF and duration 0. `steps({})` gives only this
  // end step, an empty animation.
  out.insert(out.end(), {0xFF, 0xFF, 0, 0});
  return out;
}

// A piece: first tile, +2 flags, +4 x, +6 y, +8 width, +10 height, +12..+17 six bytes, +18/+19 junk.
Bytes piece(std::uint16_t tile, std::uint8_t flags, std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h) {
  // Six little-endian u16 fields make 12 bytes, and the 8 fixed bytes bring a piece to 20. The
  // test below reads 0x11 at `bytes[10]`, so `BattlePiece::bytes` starts at piece byte +2.
  Bytes out;
  for (const auto v :
       {tile, std::uint16_t{flags}, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), w, h}) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  out.insert(out.end(), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xAB, 0xCD});
  return out;
}

// An end marker the size of a piece: only its first word 0xFFFF marks it, and the other 18 bytes
// are filler that a reader should not take as a piece.
Bytes end_piece() { return {0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}; }

// Joins the pieces in order and closes the frame with one end marker.
Bytes frame(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& p : pieces) out.insert(out.end(), p.begin(), p.end());
  const Bytes end = end_piece();
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// Lays out a sprite in payload space: tile and palette data, an animation list and a frame list.
class SpriteImage {
 public:
  // Data is placed from 0x100000 on, so it never overlaps the entry offsets the tests write below
  // that.
  static constexpr std::size_t kPayload = 0x100000;
  explicit SpriteImage(std::size_t size) : image(size) {}

  // Returns the offset of the data.
  std::size_t add(const Bytes& bytes) {
    // Every block starts at a multiple of 4. A 30-byte block moves `next_` on by 32, keeping
    // pointer lists and u32 fields aligned.
    const std::size_t at = next_;
    image.put(at, bytes);
    next_ += (bytes.size() + 3) / 4 * 4;
    return at;
  }
  // Each present target is stored as 0x08000000 plus its offset. An empty target stores `bad`,
  // 0x07FFFFFF by default, which readers take as no pointer and which ends or breaks a list.
  std::size_t pointer_list(std::initializer_list<std::optional<std::size_t>> targets, std::uint32_t bad = 0x07FFFFFF) {
    Bytes list;
    for (const auto& target : targets) {
      const std::uint32_t v = target ? static_cast<std::uint32_t>(0x08000000 + *target) : bad;
      for (int k = 0; k < 4; ++k) list.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    return add(list);
  }
  void entry(std::size_t at, std::size_t tiles, std::size_t palette, std::size_t animations, std::size_t frames) {
    // An entry is four pointers at +0, +4, +8 and +12, in the order tiles, palette, animation
    // list, frame list.
    image.pointer(at, tiles).pointer(at + 4, palette).pointer(at + 8, animations).pointer(at + 12, frames);
  }

  // Public so tests can pass it to readers and poke faults into it after the layout is built.
  HandImage image;

 private:
  std::size_t next_ = kPayload;
};

Bytes tile_bytes(std::size_t count) {
  // A tile is 32 bytes. Byte i is i * 7 + 1 modulo 256, so the data differ from tile to tile and a
  // shorter set is a prefix of a longer one.
  Bytes out(32 * count);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return out;
}

Bytes palette_bytes() {
  Bytes out(32);
  // Sixteen little-endian colours, with colour i equal to 0x7C00 plus i. Colour 5 is 0x7C05.
  for (std::size_t i = 0; i < 16; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(i);
    out[2 * i + 1] = 0x7C;
  }
  return out;
}

TEST(BattleSprites, HandWrittenInEachStorageMode) {
  // Vorak kind 3's entry (mode 2), animation sprite 281 at 0x6F77D4 + 4,496 (mode 0) and common
  // sprite 1 (mode 1) share their lists; tile 0's first byte 0x01 is pixels 1 and 0.
  SpriteImage s(0x700000);
  const std::size_t raw_tiles = s.add(tile_bytes(64));
  const std::size_t raw_palette = s.add(palette_bytes());
  const std::size_t packed_tiles = s.add(literal_lz77(tile_bytes(3)));
  Bytes long_palette = palette_bytes();
  // Four extra bytes make a 36-byte block, and the reader must keep only the first 32.
  long_palette.insert(long_palette.end(), {9, 9, 9, 9});
  const std::size_t packed_palette = s.add(literal_lz77(long_palette));
  const std::size_t walk = s.add(steps({{0, 5}, {1, 3}}));
  // The bad second pointer ends the animation list, so each sprite reports one animation.
  const std::size_t animations = s.pointer_list({walk, std::nullopt});
  const std::size_t f0 = s.add(frame({piece(2, 0x01, -3, 4, 16, 8)}));
  const std::size_t f1 = s.add(frame({piece(0, 0x00, 0, 0, 8, 8), piece(1, 0x80, 8, 0, 8, 8)}));
  const std::size_t frames = s.pointer_list({f0, f1});
  // Entries of one layout at three places, each read in its own mode. Only the tile and palette
  // storage differs: raw, both LZ77, or LZ77 tiles with a raw palette.
  s.entry(0x670210 + 3 * 76 + 48, raw_tiles, raw_palette, animations, frames);
  s.entry(0x6F77D4 + 4496, packed_tiles, packed_palette, animations, frames);
  s.entry(0x66B99C + 16, packed_tiles, raw_palette, animations, frames);

  const auto raw = extraction::read_vorak_battle_sprite(s.image, 3);
  const auto packed = extraction::read_animation_sprite(s.image, 281);
  const auto mixed = extraction::read_common_battle_sprite(s.image, 1);
  ASSERT_TRUE(raw);
  ASSERT_TRUE(packed);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(raw->tiles.size(), 64u);
  EXPECT_EQ(packed->tiles.size(), 3u);
  EXPECT_EQ(raw->tiles[0].pixels[0], 1);
  EXPECT_EQ(raw->tiles[0].pixels[1], 0);
  EXPECT_EQ(raw->palette.colors[5], 0x7C05);
  EXPECT_EQ(packed->palette, raw->palette);  // the first 32 bytes of the block
  EXPECT_EQ(mixed->palette, raw->palette);
  // `tile_bytes(3)` is a prefix of `tile_bytes(64)`, so the unpacked tiles equal raw's first
  // three.
  EXPECT_EQ(std::vector(raw->tiles.begin(), raw->tiles.begin() + 3), packed->tiles);
  EXPECT_EQ(mixed->tiles, packed->tiles);

  for (const auto* sprite : {&*raw, &*packed, &*mixed}) {
    EXPECT_EQ(sprite->animations.size(), 1u);
    EXPECT_EQ(sprite->first_animation.steps, (std::vector<extraction::AnimationStep>{{0, 5}, {1, 3}}));
    ASSERT_EQ(sprite->frames.size(), 2u);
    ASSERT_EQ(sprite->frames[0].size(), 1u);
    const BattlePiece& p = sprite->frames[0][0];
    EXPECT_EQ(p.first_tile, 2);
    EXPECT_TRUE(p.mirrored());
    EXPECT_EQ(p.offset_x(), -3);
    EXPECT_EQ(p.offset_y(), 4);
    EXPECT_EQ(p.width(), 16);
    EXPECT_EQ(p.height(), 8);
    EXPECT_EQ(p.bytes[10], 0x11);  // piece byte +12
    EXPECT_EQ(p.bytes[15], 0x66);  // piece byte +17
    EXPECT_EQ(sprite->frames[1].size(), 2u);
    // Piece 1 of frame 1 has flags 0x80 and no bit 0, so it is not mirrored.
    EXPECT_FALSE(sprite->frames[1][1].mirrored());  // only bit 0 counts
  }
}

// A sprite whose first animation names frames 0 to 2 and whose second names frame 5, at animation
// sprite 0; each case breaks something.
TEST(BattleSprites, FramesOfTheFirstAnimationAreStrictTheOthersLenient) {
  // Each optional field that is empty means the fault is absent. `expected_frames` empty means the
  // reader must return nothing.
  struct Case {
    const char* name;
    std::optional<std::size_t> broken_entry;     // a frame-list entry that is no pointer
    std::optional<std::size_t> crowded_frame;    // a frame of 128 pieces
    std::optional<std::size_t> full_frame;       // a frame of 127 pieces
    std::optional<std::size_t> expected_frames;  // nothing: no sprite
    std::optional<std::size_t> empty_frame;
  };
  const Case cases[] = {
      {"whole", std::nullopt, std::nullopt, std::nullopt, 6, std::nullopt},
      {"broken frame 4", 4, std::nullopt, std::nullopt, 6, 4},
      {"broken frame 5", 5, std::nullopt, std::nullopt, 6, 5},
      {"broken frame 1", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"128 pieces in frame 3", std::nullopt, 3, std::nullopt, 6, 3},
      {"128 pieces in frame 2", std::nullopt, 2, std::nullopt, std::nullopt, std::nullopt},
      {"127 pieces in frame 2", std::nullopt, std::nullopt, 2, 6, std::nullopt},
  };
  for (const Case& c : cases) {
    SpriteImage s(0x700000);
    const std::size_t tiles = s.add(literal_lz77(tile_bytes(1)));
    const std::size_t palette = s.add(literal_lz77(palette_bytes()));
    // The first animation names frames 0, 2 and 1 and the second names frame 5. The null third
    // pointer ends the list, so six frames are read.
    const std::size_t animations =
        s.pointer_list({s.add(steps({{0, 1}, {2, 1}, {1, 1}})), s.add(steps({{5, 9}})), std::nullopt});
    std::vector<std::optional<std::size_t>> entries;
    for (std::size_t i = 0; i < 6; ++i) {
      Bytes pieces;
      // Comparing with an empty optional is always false, so frames without a fault get one piece.
      // The `crowded_frame` case gets 128 pieces and the `full_frame` case 127.
      const std::size_t count = i == c.crowded_frame ? 128 : i == c.full_frame ? 127 : 1;
      for (std::size_t p = 0; p < count; ++p) {
        const Bytes one = piece(static_cast<std::uint16_t>(i), 0, 0, 0, 8, 8);
        pieces.insert(pieces.end(), one.begin(), one.end());
      }
      const Bytes end = end_piece();
      pieces.insert(pieces.end(), end.begin(), end.end());
      entries.push_back(i == c.broken_entry ? std::nullopt : std::optional(s.add(pieces)));
    }
    const std::size_t frames = s.pointer_list({entries[0], entries[1], entries[2], entries[3], entries[4], entries[5]});
    // This is the entry `read_animation_sprite(s.image, 0)` uses, which the equality check below
    // confirms.
    const std::size_t entry = 0x6F6E44 + 16 * 153;
    s.entry(entry, tiles, palette, animations, frames);
    const auto sprite = extraction::read_battle_sprite(s.image, entry, BattleSpriteMode::Compressed, 32);
    // Breaking frame 1 or overfilling frame 2 spoils a frame the first animation names, so no
    // sprite is returned. The same faults in frames 3 to 5 only empty that frame.
    if (!c.expected_frames) {
      EXPECT_EQ(sprite, std::nullopt) << c.name;
      continue;
    }
    ASSERT_TRUE(sprite) << c.name;
    EXPECT_EQ(sprite, extraction::read_animation_sprite(s.image, 0)) << c.name;
    ASSERT_EQ(sprite->frames.size(), *c.expected_frames) << c.name;
    for (std::size_t i = 0; i < sprite->frames.size(); ++i) {
      // 127 pieces still read in full, so 127 is the most a frame may hold.
      const std::size_t pieces = i == c.empty_frame ? 0 : i == c.full_frame ? 127 : 1;
      EXPECT_EQ(sprite->frames[i].size(), pieces) << c.name << " frame " << i;
    }
  }
}

TEST(BattleSprites, AnimationListsEndAtAnEmptyOrBrokenEntry) {
  // Each case puts a variant in the second of four list slots, between two valid animations and a
  // closing bad pointer.
  struct Case {
    const char* name;
    int second;  // 0 empty steps, 1 not a pointer, 2 steps without an end, 3 valid
    std::size_t limit;
    std::size_t expected;
  };
  // An empty, missing or unreadable second entry stops the list after the first animation, and the
  // third valid entry is never reached. The limit caps the count but never drops the first
  // animation, so a limit of 0 still gives 1.
  const Case cases[] = {
      {"second entry empty, third valid", 0, 32, 1},
      {"second entry not a pointer", 1, 32, 1},
      {"second entry's steps fail", 2, 32, 1},
      {"three valid", 3, 32, 3},
      {"three valid, limit 2", 3, 2, 2},
      {"three valid, limit 0", 3, 0, 1},
  };
  for (const Case& c : cases) {
    SpriteImage s(0x680000);
    const std::size_t tiles = s.add(literal_lz77(tile_bytes(1)));
    const std::size_t palette = s.add(palette_bytes());
    const std::size_t valid = s.add(steps({{0, 4}}));
    const std::size_t empty = s.add(steps({}));
    // Steps that run into the image's end without an end entry.
    const std::size_t endless = s.image.bytes().size() - 8;
    s.image.put(endless, {0, 0, 1, 0, 0, 0, 1, 0});
    std::optional<std::size_t> second = c.second == 0 ? empty : c.second == 2 ? endless : valid;
    if (c.second == 1) second = std::nullopt;
    const std::size_t animations = s.pointer_list({valid, second, valid, std::nullopt});
    const std::size_t frames = s.pointer_list({s.add(frame({piece(0, 0, 0, 0, 8, 8)}))});
    s.entry(0x66B99C, tiles, palette, animations, frames);
    // Common sprite 0's entry is used with LZ77 tiles and a raw palette, the mode the data are
    // laid out for.
    const auto sprite = extraction::read_battle_sprite(s.image, 0x66B99C, BattleSpriteMode::CompressedTiles, c.limit);
    ASSERT_TRUE(sprite) << c.name;
    EXPECT_EQ(sprite->animations.size(), c.expected) << c.name;
  }
}

TEST(BattleSprites, EntriesWhoseDataDoNotReadGiveNothing) {
  struct Case {
    const char* name;
    BattleSpriteMode mode;
    int fault;
  };
  // 0: an LZ77 palette block of 30 bytes; 1: a raw palette running past the image's end; 2: raw
  // tiles running past it; 3: tiles that are no LZ77 block; 4: a refused animation-list pointer; 5:
  // a refused frame-list pointer; 6: a first animation without an end entry; 7: the entry cut by the
  // image's end.
  const Case cases[] = {
      {"short LZ77 palette", BattleSpriteMode::Compressed, 0},
      {"raw palette past the end", BattleSpriteMode::CompressedTiles, 1},
      {"raw tiles past the end", BattleSpriteMode::Raw, 2},
      {"tiles not LZ77", BattleSpriteMode::CompressedTiles, 3},
      {"refused animation list", BattleSpriteMode::Raw, 4},
      {"refused frame list", BattleSpriteMode::Raw, 5},
      {"first animation without end", BattleSpriteMode::Raw, 6},
      {"entry cut", BattleSpriteMode::Raw, 7},
  };
  for (const Case& c : cases) {
    SpriteImage s(0x120000);
    const std::size_t end = s.image.bytes().size();
    const bool packed_tiles = c.mode != BattleSpriteMode::Raw;
    Bytes tiles = packed_tiles ? literal_lz77(tile_bytes(1)) : tile_bytes(64);
    // 0x11 replaces the block's 0x10 type byte.
    if (c.fault == 3) tiles[0] = 0x11;
    std::size_t tiles_at = s.add(tiles);
    // Raw mode reads 64 tiles, 2048 bytes, so starting 2047 bytes before the end leaves it one
    // byte short.
    if (c.fault == 2) tiles_at = end - 2047;
    Bytes palette = palette_bytes();
    // A 30-byte plain block is two bytes short of a 16-colour palette.
    if (c.fault == 0) palette.resize(30);
    std::size_t palette_at = s.add(c.mode == BattleSpriteMode::Compressed ? literal_lz77(palette) : palette);
    // The palette needs 32 bytes and 31 are left.
    if (c.fault == 1) palette_at = end - 31;
    std::size_t animations = s.pointer_list({s.add(steps({{0, 1}}))});
    // The only animation starts 4 bytes before the end, leaving room for one step and no end
    // entry.
    if (c.fault == 6) animations = s.pointer_list({end - 4});
    const std::size_t frames = s.pointer_list({s.add(frame({piece(0, 0, 0, 0, 8, 8)}))});
    // An entry needs 16 bytes, and 15 are left before the end.
    const std::size_t entry = c.fault == 7 ? end - 15 : 0x1000;
    if (c.fault != 7) s.entry(entry, tiles_at, palette_at, animations, frames);
    // A value below 0x08000000 is not read as a pointer into the image.
    if (c.fault == 4) s.image.u32(entry + 8, 0x07000000 + static_cast<std::uint32_t>(animations));
    if (c.fault == 5) s.image.u32(entry + 12, 0x07000000 + static_cast<std::uint32_t>(frames));
    // One fault of any kind in the data an entry needs makes the whole read return nothing, not a
    // partial sprite.
    EXPECT_EQ(extraction::read_battle_sprite(s.image, entry, c.mode, 32), std::nullopt) << c.name;
    // Whole, the same entry reads.
    if (c.fault >= 4 && c.fault <= 6) continue;
    // A fault-free image in the same mode must read, so the failure above comes from the fault and
    // not from the mode.
    SpriteImage whole(0x120000);
    whole.entry(0x1000, whole.add(packed_tiles ? literal_lz77(tile_bytes(1)) : tile_bytes(64)),
                whole.add(c.mode == BattleSpriteMode::Compressed ? literal_lz77(palette_bytes()) : palette_bytes()),
                whole.pointer_list({whole.add(steps({{0, 1}}))}),
                whole.pointer_list({whole.add(frame({piece(0, 0, 0, 0, 8, 8)}))}));
    EXPECT_TRUE(extraction::read_battle_sprite(whole.image, 0x1000, c.mode, 32)) << c.name;
  }
}

// --- Panel, backgrounds, extra tiles -----------------------------------------------------------

TEST(BattleGraphics, ReadTheFixtureInBothRevisions) {
  const auto f = romkit::battle_graphics_fixture();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto& rom = fixture_rom(revision);

    const auto panel = extraction::read_battle_panel(rom);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->tiles, as_tiles(f.panel.tiles));
    EXPECT_EQ(panel->palette, as_palette(f.panel.colours));
    EXPECT_EQ(panel->values, f.panel.values);
    EXPECT_EQ(panel->groups, f.panel.groups);

    for (const auto& background : f.backgrounds) {
      const auto layers = extraction::read_battle_background(rom, static_cast<std::uint8_t>(background.n));
      ASSERT_TRUE(layers) << background.n;
      // Layer 0 sits at (15, 2) and layer 1 at (0, 2), each 15 by 18 tiles. Their layer numbers
      // are 1 and 2.
      const std::pair<std::size_t, std::size_t> places[] = {{15, 2}, {0, 2}};
      for (std::size_t k = 0; k < 2; ++k) {
        const auto& layer = (*layers)[k];
        EXPECT_EQ(layer.tiles, as_tiles(background.layers[k].tiles));
        EXPECT_EQ(layer.palette, as_palette(background.layers[k].colours));
        EXPECT_EQ(layer.map, background.layers[k].map);
        EXPECT_EQ(layer.width, 15u);
        EXPECT_EQ(layer.height, 18u);
        EXPECT_EQ(std::pair(layer.x, layer.y), places[k]);
        EXPECT_EQ(layer.layer, k + 1);
      }
    }
    EXPECT_EQ(extraction::read_battle_background(rom, 2), std::nullopt);  // its pointers are 0

    const auto extra = extraction::read_battle_extra_tiles(rom);
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->tiles, as_tiles(f.extra_tiles));
    EXPECT_EQ(extra->palette, as_palette(f.extra_colours));
  }
}

TEST(BattleGraphics, HandWrittenBackgroundAndPanel) {
  HandImage rom(0x680000);
  // Background 3 at 0x66B72C + 72: layer entries of palette, tiles and map pointers; map bytes 0 to
  // 59 are not shown, entry 0 of the picture is bytes 60 and 61.
  const std::size_t entry = 0x66B72C + 3 * 24;
  for (std::size_t k = 0; k < 2; ++k) {
    const std::size_t data = 0x10000 + 0x4000 * k;
    // Each layer has a 32-byte palette, then 8192 bytes of tiles (256 tiles), then the map.
    rom.pointer(entry + 12 * k, data)
        .pointer(entry + 12 * k + 4, data + 32)
        .pointer(entry + 12 * k + 8, data + 32 + 8192);
    rom.u16(data + 2, static_cast<std::uint16_t>(0x1F + k));
    // Tile byte 0x21 holds pixel 0 in its low nibble and pixel 1 in its high nibble.
    rom.put(data + 32, {0x21});
    // The 0xAAAA at map byte 58 falls in the part not shown, so it must not appear in the map.
    rom.u16(data + 32 + 8192 + 58, 0xAAAA).u16(data + 32 + 8192 + 60, static_cast<std::uint16_t>(0x1005 + k));
    // The map holds 15 * 18 = 270 entries. The last is at 60 + 269 * 2 = 598.
    rom.u16(data + 32 + 8192 + 598, 0x0042);
  }
  const auto layers = extraction::read_battle_background(rom, 3);
  ASSERT_TRUE(layers);
  for (std::size_t k = 0; k < 2; ++k) {
    const auto& layer = (*layers)[k];
    EXPECT_EQ(layer.palette.colors[1], 0x1F + k);
    EXPECT_EQ(layer.tiles.size(), 256u);
    EXPECT_EQ(layer.tiles[0].pixels[0], 1);
    EXPECT_EQ(layer.tiles[0].pixels[1], 2);
    ASSERT_EQ(layer.map.size(), 270u);
    EXPECT_EQ(layer.map.front(), 0x1005 + k);
    EXPECT_EQ(layer.map.back(), 0x0042);
  }
  // A layer whose map pointer is refused spoils the whole background.
  rom.u32(entry + 20, 0x07000000);
  EXPECT_EQ(extraction::read_battle_background(rom, 3), std::nullopt);

  // The panel: an LZ77 block at 0x36BB40, a palette at 0x36BC5C, 24 values at 0x66B882 and 25
  // groups of four at 0x66B8B2; the last group's last word is the last thing read.
  rom.put(0x36BB40, literal_lz77(tile_bytes(2)));
  // Value 23 is at 0x66B882 + 46. The values end at +48, 0x66B8B2, where the groups begin. Group
  // 24's word 3 is at 8 * 24 + 6.
  rom.u16(0x36BC5C, 0x7FFF).u16(0x66B882 + 46, 0x0123).u16(0x66B8B2 + 8 * 24 + 6, 0x0456);
  const auto panel = extraction::read_battle_panel(rom);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->tiles.size(), 2u);
  EXPECT_EQ(panel->palette.colors[0], 0x7FFF);
  EXPECT_EQ(panel->values[23], 0x0123);
  EXPECT_EQ(panel->groups[24][3], 0x0456);
  // Each image ends one byte before the last byte of the groups or of the values, and either cut
  // makes the panel fail.
  EXPECT_EQ(extraction::read_battle_panel(CutImage(rom.bytes(), 0x66B8B2 + 8 * 24 + 7)), std::nullopt);
  EXPECT_EQ(extraction::read_battle_panel(CutImage(rom.bytes(), 0x66B882 + 47)), std::nullopt);
}

// --- Effect data -----------------------------------------------------------------------------------

EffectRow as_row(const romkit::EffectRowSpec& r) {
  // A sprite of 0 marks the row absent, and an absent row compares as a default `EffectRow`
  // whatever its other arrays hold.
  if (r.sprite == 0) return EffectRow{};
  return EffectRow{.present = true,
                   .flags = r.flags,
                   .x = r.x,
                   .y = r.y,
                   .parameter = r.parameter,
                   .animation = r.animation,
                   .sprite = r.sprite,
                   .motion = r.motion,
                   .sound = r.sound};
}

TEST(EffectData, ReadTheFixtureInBothRevisions) {
  const auto f = romkit::battle_graphics_fixture();
  for (const auto revision : kRevisions) {
    SCOPED_TRACE(static_cast<int>(revision));
    const auto& rom = fixture_rom(revision);
    for (std::size_t kind = 1; kind <= 5; ++kind) {
      // Kinds 1 to 5 are valid and map to list kind - 1. Kinds 0 and 6 are out of range.
      EXPECT_EQ(extraction::read_effect_id_list(rom, kind), f.effect_id_lists[kind - 1]) << kind;
    }
    EXPECT_EQ(extraction::read_effect_id_list(rom, 0), std::nullopt);
    EXPECT_EQ(extraction::read_effect_id_list(rom, 6), std::nullopt);
    for (const auto& [n, word] : f.effect_words) EXPECT_EQ(extraction::read_effect_word(rom, n), word) << n;
    for (std::size_t n = 0; n < 256; ++n) {
      EXPECT_EQ(extraction::read_effect_rate(rom, static_cast<std::uint8_t>(n)), f.effect_rates[n]);
    }
    for (const auto& [n, r] : f.effect_records) {
      EXPECT_EQ(extraction::read_effect_record(rom, n),
                (extraction::EffectRecord{r.blocks, r.attach_block, r.offsets}));
    }
    for (const auto& block : f.effect_blocks) {
      extraction::EffectBlock rows;
      for (std::size_t k = 0; k < 18; ++k) rows[k] = as_row(block.rows[k]);
      EXPECT_EQ(extraction::read_effect_block(rom, block.n, block.second_table), rows) << int{block.n};
    }
    // Row 3 of block 0 is absent though its other arrays are full.
    EXPECT_FALSE((*extraction::read_effect_block(rom, 0, false))[3].present);
    EXPECT_TRUE((*extraction::read_effect_block(rom, 0, false))[4].present);

    // The world's kind 20 poses: x {10, 0xFFFF, 30, 1, 2, 3, 44}, y {0xFFFB, 12, 0, 4, 5, 6, 7}.
    struct Pose {
      std::size_t i;
      extraction::PosePoint poses;
      std::uint16_t pose;
    };
    // Index 9 is past the seventh entry and reads entry 5's (3, 6). Entry 1's x of 0xFFFF is
    // replaced by entry 6's x, 44, in the point. The single pose is always the entry's y,
    // unreplaced.
    const Pose poses[] = {{0, {10, 0xFFFB}, 0xFFFB}, {1, {44, 12}, 12}, {5, {3, 6}, 6}, {9, {3, 6}, 6}};
    for (const Pose& p : poses) {
      EXPECT_EQ(extraction::read_vorak_poses(rom, 20, p.i), p.poses) << p.i;
      EXPECT_EQ(extraction::read_vorak_pose(rom, 20, p.i), p.pose) << p.i;
    }
  }
}

TEST(EffectData, HandWrittenTables) {
  HandImage rom(0x6F0000);
  // Effect block 1 of the first table at 0x6D718C + 272: row 3 absent (byte 3 is 0), row 2 present
  // with its values at +22, +58, +100, +168, +202, +222 and +256.
  const std::size_t b = 0x6D718C + 272;
  // Arrays of 18 rows are at +0 (sprite bytes), +18 (x, u16), +54 (y, u16), +92 (flags, u32), +164
  // (parameter), +200 (motion bytes), +218 (animation, u16) and +254 (sound bytes). Row 2 is at
  // each base plus its index times the element size.
  rom.put(b + 2, {7}).u16(b + 18 + 4, 0xFFFE).u16(b + 54 + 4, 12).u32(b + 92 + 8, 0x80000001);
  rom.u16(b + 164 + 4, 0xBEEF).put(b + 200 + 2, {3}).u16(b + 218 + 4, 0x8000).put(b + 254 + 2, {99});
  // Row 3 gets x, flags and motion, but its sprite byte stays 0, so it is still absent.
  rom.u16(b + 18 + 6, 5).u32(b + 92 + 12, 6).put(b + 200 + 3, {8});
  const auto block = extraction::read_effect_block(rom, 1, false);
  ASSERT_TRUE(block);
  // 0xFFFE reads as x = -2, and 0x8000 as animation -32768. Flags keep all 32 bits.
  EXPECT_EQ((*block)[2], (EffectRow{true, static_cast<std::int32_t>(0x80000001), -2, 12, 0xBEEF, -32768, 7, 3, 99}));
  EXPECT_EQ((*block)[3], EffectRow{});
  // The second table at 0x6E8F64 + 272n.
  rom.put(0x6E8F64 + 272 * 2 + 17, {1}).put(0x6E8F64 + 272 * 2 + 254 + 17, {4});
  EXPECT_EQ((*extraction::read_effect_block(rom, 2, true))[17].sound, 4);
  // The image ends one byte before block 2's last byte, so block 2 cannot be read.
  EXPECT_EQ(extraction::read_effect_block(CutImage(rom.bytes(), 0x6E8F64 + 272 * 3 - 1), 2, true), std::nullopt);

  // Pose record of kind 2 at 0x6E78EC + 56: i of 9 reads entry 5; 0xFFFF takes entry 6 in
  // read_vorak_poses only.
  const std::size_t pose = 0x6E78EC + 56;
  // Records are 28 bytes per kind: seven x words, then seven y words from +14. Entry 5's x and y
  // are at +10 and +24, and entry 6's at +12 and +26.
  rom.u16(pose + 10, 0xFFFF).u16(pose + 12, 70).u16(pose + 24, 0xFFFF).u16(pose + 26, 80);
  EXPECT_EQ(extraction::read_vorak_poses(rom, 2, 9), (extraction::PosePoint{70, 80}));
  EXPECT_EQ(extraction::read_vorak_pose(rom, 2, 9), 0xFFFF);

  // Effect record 2: u32 at +0, byte at +4, the eight bytes +6 to +13; effect word 3 at +12; rate
  // 255 at +510; id list 5 (8 words at 0x6D4208).
  rom.u32(0x6E51BC + 32, 0x04030201).put(0x6E51BC + 32 + 4, {5, 0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE});
  EXPECT_EQ(extraction::read_effect_record(rom, 2),
            (extraction::EffectRecord{0x04030201, 5, {1, 2, 3, 4, 5, 6, 7, 8}}));
  // Effect words are 4 bytes apart, word 3 at +12. Rates are 2 bytes each, 255 at +510. List 5's
  // eighth word is at +14.
  rom.u16(0x6E8A88 + 12, 0x0302).u16(0x6D3B94 + 510, 0x1234).u16(0x6D4208 + 14, 0x5678);
  EXPECT_EQ(extraction::read_effect_word(rom, 3), 0x0302);
  EXPECT_EQ(extraction::read_effect_rate(rom, 255), 0x1234);
  EXPECT_EQ(extraction::read_effect_id_list(rom, 5)->back(), 0x5678);
  // An image ending one byte before that word's end makes the list unreadable.
  EXPECT_EQ(extraction::read_effect_id_list(CutImage(rom.bytes(), 0x6D4208 + 15), 5), std::nullopt);
}

TEST(Gauge, EmptyPixels) {
  struct Case {
    std::uint32_t value;
    std::uint32_t maximum;
    std::uint8_t gap;
  };
  // The expected gaps fit a 24-pixel gauge. A nonzero value shows at least one pixel: 1/100, 5/100
  // and 1/0xFFFFFFFF leave 23. 50/100 leaves 12 and 99/100 leaves 1. A value at or above the
  // maximum, or any nonzero value over a maximum of 0, leaves none. 0/0 leaves all 24. The
  // 0xFFFFFFFF cases check that the sums do not overflow 32 bits.
  const Case cases[] = {
      {0, 0, 24},          {1, 0, 0},     {1, 100, 23}, {50, 100, 12}, {100, 100, 0},
      {0, 100, 24},        {101, 100, 0}, {5, 100, 23}, {99, 100, 1},  {0xFFFFFFFF, 0xFFFFFFFF, 0},
      {1, 0xFFFFFFFF, 23},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extraction::gauge_gap(c.value, c.maximum), c.gap) << c.value << " / " << c.maximum;
  }
}

}  // namespace
