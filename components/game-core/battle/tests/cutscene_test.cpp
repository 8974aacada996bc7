/*
 * Tests battle cut-scenes of two kinds. Effects cut-scenes are built from a battle set-up; they
 * step until they start holding and then count down a fixed number of held frames. Text cut-scenes
 * are loaded from the fixture: loading fetches each sprite once, stepping opens and closes message
 * windows along a timeline, and drawing composes two picture layers, sprites and a fade. The
 * Layers helper makes a text cut-scene with hand-made tiles and a palette whose entry i has red i,
 * so each drawn pixel's red channel reveals its palette index. This lets the draw tests check the
 * mirroring, scrolling, sliding, jolts, fades and sprite clipping at chosen frames. Failed loads
 * report the scene number.
 */
#include "game-core/battle/cutscene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "allocation-count/allocation_count.hpp"
#include "extraction/tellan_battle.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "screens.hpp"
#include "text-support/support.hpp"

namespace {

using screens::fixture;
// Set-up 3 of the fixture: the second side strikes (weapon slot 1) and has no target.
TEST(EffectsCutscene, WithoutATargetNoReactionThenItHoldsBlack) {
  const auto rom = romkit::make_fixture_rom();
  game::Windows windows(rom, "HERO");
  const auto setup = extraction::read_battle_setup(rom, 3);
  ASSERT_TRUE(setup);
  // The last argument, 9, becomes the number of held frames counted down once holding starts.
  auto built = game::build_effects_cutscene(rom, *setup, 9);
  ASSERT_TRUE(built);
  game::EffectsCutscene& scene = *built;
  EXPECT_TRUE(scene.effects.setup.targets.empty());
  EXPECT_FALSE(scene.effects.setup.reaction);
  EXPECT_EQ(scene.effects.setup.attacker.side, 1);
  EXPECT_EQ(scene.effects.setup.cutscene, 1);
  EXPECT_EQ(scene.target_count, 0u);
  int steps = 0;
  // 3000 steps only bound the loop in case holding never begins.
  while (scene.holding == 0 && steps < 3000) {
    ASSERT_TRUE(game::step_effect_cutscene(scene, rom, 0, windows));
    ++steps;
  }
  ASSERT_EQ(scene.holding, 1u);
  EXPECT_EQ(scene.hold_left, 9u);
  int held = 0;
  while (scene.hold_left > 0) {
    ASSERT_TRUE(game::step_effect_cutscene(scene, rom, 0, windows));
    ++held;
  }
  EXPECT_EQ(held, 9);
  // One more step once the count reaches 0 leaves it at 0.
  ASSERT_TRUE(game::step_effect_cutscene(scene, rom, 0, windows));
  EXPECT_EQ(scene.hold_left, 0u) << "not below 0";
}

TEST(EffectsCutscene, TheStrikingSideMustBePresent) {
  const auto rom = romkit::make_fixture_rom();
  auto setup = extraction::read_battle_setup(rom, 2);
  ASSERT_TRUE(setup);
  // Set-up 2: the first side strikes at the second, which is the target.
  auto built = game::build_effects_cutscene(rom, *setup, 9);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->effects.setup.attacker.side, 0);
  EXPECT_EQ(built->target_count, 1u);
  // The reaction is taken from the target side's announcement.
  EXPECT_EQ(built->effects.setup.reaction, setup->sides[1].announcement);
  setup->sides[0].present = 0;
  // With the striking side absent, no cut-scene is built.
  EXPECT_FALSE(game::build_effects_cutscene(rom, *setup, 9));
}

TEST(EffectsCutscene, APartWordCountsOnlyWhenItsFlagWordMountsIt) {
  const auto rom = romkit::make_fixture_rom();
  auto side = extraction::read_battle_setup(rom, 2)->sides[0];
  const game::SceneUnit mounted = game::build_scene_unit(rom, side, 0, 1);
  ASSERT_EQ(mounted.parts[0], 1);
  ASSERT_EQ(mounted.parts[1], 2);
  // Bit 0 of each flag word decides whether the matching part counts: 0xFFFE and 0 drop parts 0
  // and 2, while 0x0003 keeps part 1.
  side.part_flags = {0xFFFE, 0x0003, 0};
  const game::SceneUnit unit = game::build_scene_unit(rom, side, 0, 1);
  EXPECT_EQ(unit.parts[0], 0);
  EXPECT_EQ(unit.parts[1], 2);
  EXPECT_EQ(unit.parts[2], 0);

  // The kind's default parts in slots 3..5 follow the same rule through the Vorak record's slot
  // flags (u16 at 0x670210 + 76 kind + 8 + 4 slot): with every one of them mounted, take the
  // first kind that shows such a part, then unmount it.
  auto image = rom;
  const auto flags_at = [](std::size_t kind, std::size_t slot) { return 0x670210 + 76 * kind + 8 + 4 * slot; };
  for (std::size_t kind = 1; kind < 255; ++kind) {
    // Sets bit 0 for default slots 3 to 5 of every kind from 1 to 254, so any default part present
    // shows up in the search below.
    for (std::size_t i = 3; i < 6; ++i) image[flags_at(kind, i)] |= 1;
  }
  // Slot 6 means no mounted default part has been found yet.
  std::size_t slot = 6;
  for (std::uint8_t kind = 1; kind < 255 && slot == 6; ++kind) {
    side.unit_kind = kind;
    const auto parts = game::build_scene_unit(image, side, 0, 1).parts;
    for (std::size_t i = 3; i < 6 && slot == 6; ++i) {
      if (parts[i] != 0) slot = i;
    }
  }
  ASSERT_LT(slot, 6u);
  // Clearing bit 0 for the found kind and slot must drop that part again.
  image[flags_at(side.unit_kind, slot)] &= 0xFE;
  EXPECT_EQ(game::build_scene_unit(image, side, 0, 1).parts[slot], 0);
}

// Font, renderer and window skin shared by the draw calls.
struct Drawing {
  text_test::FixtureFont font;
  const game::TextRenderer renderer = font.renderer();
  const gba::WindowSkin skin = text_test::skin_of(4);
};

bool all_black(const platform::Frame& frame) {
  return std::all_of(frame.pixels.begin(), frame.pixels.end(), [](platform::Rgb p) { return p == platform::Rgb{}; });
}

TEST(TextCutscene, LoadsItsSpritesOnceAndItsFirstFrameIsDarkWithoutSprites) {
  const Drawing d;
  for (const std::size_t n : {0u, 1u}) {
    SCOPED_TRACE(n);
    auto loaded = game::load_cutscene(fixture(), n);
    ASSERT_TRUE(loaded);
    auto* text = std::get_if<game::TextCutscene>(&loaded->kind);
    // Scenes 0 and 1 are text cut-scenes.
    ASSERT_NE(text, nullptr);
    std::set<std::uint16_t> numbers;
    for (const auto& e : text->timeline->events) numbers.insert(e.sprite);
    // One sprite per distinct sprite number named by the timeline's events, and none besides.
    ASSERT_EQ(text->sprites.size(), numbers.size());
    for (const auto& [number, sprite] : text->sprites) EXPECT_TRUE(numbers.contains(number));
    EXPECT_EQ(text->message, 172 + n);

    game::Windows windows(fixture(), "HERO");
    // The first step opens windows 0 and 1 and leaves the frame counter at 0.
    ASSERT_TRUE(game::step_cutscene(*loaded, fixture(), {}, windows));
    EXPECT_EQ(text->frame, 0u);
    ASSERT_NE(windows.slot(0), nullptr);
    ASSERT_NE(windows.slot(1), nullptr);
    // Filled with a non-black colour so the check below proves the first frame is drawn black.
    platform::Frame frame(240, 160, platform::Rgb{1, 2, 3});
    game::draw_cutscene(*loaded, frame, windows, d.skin, d.renderer);
    EXPECT_TRUE(all_black(frame));
    // The message is in window 1 some frames after it starts; window 0 closes one frame before the end.
    for (std::uint32_t f = 1; f < text->timeline->end; ++f) {
      ASSERT_TRUE(game::step_text_cutscene(*text, fixture(), {}, windows));
      if (f == text->timeline->start + 200) {
        EXPECT_FALSE(windows.slot(1)->lines.empty());
      }
    }
    EXPECT_EQ(windows.slot(0), nullptr);
  }
}

// A text cut-scene with hand-made pictures, drawn at a frame where nothing slides, jolts or fades.
struct Layers {
  static constexpr std::uint32_t kFrame = 200;
  // Frame 200 lies where the default timeline has nothing sliding, jolting or fading, so the
  // layers draw at rest.
  game::TextCutscene scene{game::ScriptRunner("battle", {}), {}, {},     {}, {}, {},
                           game::text_cutscene_timeline(1),  0,  kFrame, 1};
  Layers() {
    scene.palette.resize(256);
    // Palette entry i has red i, so a pixel's red channel is its palette index.
    for (std::size_t i = 0; i < 256; ++i) scene.palette[i] = platform::Rgb{static_cast<std::uint8_t>(i), 7, 9};
    scene.near_picture.tiles.bytes.assign(256 * 64, 0);
    scene.far_picture.tiles.bytes.assign(256 * 64, 0);
  }
  static void fill(extraction::Tiles8& tiles, std::size_t tile, auto index_of) {
    // Fills tile `tile` pixel by pixel; index_of receives the column, then the row.
    for (std::size_t p = 0; p < 64; ++p) tiles.bytes[64 * tile + p] = static_cast<std::uint8_t>(index_of(p % 8, p / 8));
  }
  platform::Frame draw() const {
    static const Drawing d;
    static const game::Windows windows(fixture(), "HERO");
    platform::Frame frame(240, 160, platform::Rgb{});
    game::draw_text_cutscene(scene, frame, windows, d.skin, d.renderer);
    return frame;
  }
};

TEST(TextCutscene, TheNearLayerShowsTileZeroOutsideItsPictureAndTheFarLayerRepeatsEvery128) {
  {
    Layers l;
    // Tile 0 numbers its columns from 200; every other tile t is solid 1 + t % 150.
    Layers::fill(l.scene.near_picture.tiles, 0, [](std::size_t c, std::size_t) { return 200 + c; });
    for (std::size_t t = 1; t < 256; ++t)
      Layers::fill(l.scene.near_picture.tiles, t, [t](auto, auto) { return 1 + t % 150; });
    const platform::Frame frame = l.draw();
    for (std::size_t i = 0; i < 160; ++i) {
      for (std::size_t j = 0; j < 240; ++j) {
        // Outside the 128 × 128 picture the near layer repeats tile 0 without turning it.
        std::size_t index = 200 + (j & 7);
        if (i < 128 && j < 128) {
          // Turned left to right: tile 15 of a row comes first, columns counted from the right.
          const std::size_t tile = 16 * (i >> 3) + 15 - (j >> 3);
          index = tile == 0 ? 200 + 7 - (j & 7) : 1 + tile % 150;
        }
        ASSERT_EQ(frame.at(j, i).r, index) << i << "," << j;
      }
    }
  }
  {
    Layers l;
    for (std::size_t t = 0; t < 256; ++t) {
      Layers::fill(l.scene.far_picture.tiles, t,
                   [t](std::size_t c, std::size_t r) { return 1 + (t * 7 + c + r) % 250; });
    }
    const platform::Frame frame = l.draw();
    std::set<std::uint8_t> seen;
    for (std::size_t i = 0; i < 160; ++i) {
      // The far layer repeats every 128 columns across the whole 240-pixel width.
      for (std::size_t j = 0; j + 128 < 240; ++j) ASSERT_EQ(frame.at(j, i), frame.at(j + 128, i)) << i << "," << j;
      for (std::size_t j = 0; j < 240; ++j) seen.insert(frame.at(j, i).r);
    }
    EXPECT_GT(seen.size(), 100u);
    // Index 0 is never shown, and over 100 distinct indices show the far picture is really drawn.
    EXPECT_FALSE(seen.contains(0));
  }
}

// Tile t of a hand-made picture, at column c: 1 + 8 (t % 16) + c, so that on a picture line the
// turned layer's index at screen column 0 is 128 - (offset & 127).
void number_columns(extraction::Tiles8& tiles) {
  // Every tile in a column of tiles gets the same eight consecutive indices, so the index at
  // screen column 0 tells the layer's horizontal offset.
  for (std::size_t t = 0; t < 256; ++t)
    Layers::fill(tiles, t, [t](std::size_t c, std::size_t) { return 1 + 8 * (t % 16) + c; });
}

TEST(TextCutscene, TheNearLayerSlidesInFrom29FramesAfterTheStartAndJolts) {
  static constexpr std::array<std::uint32_t, 1> kJolts{70};
  static constexpr game::Timeline kTimeline{kJolts, {}, {}, 1, 1000, 1100};
  Layers l;
  l.scene.timeline = &kTimeline;
  number_columns(l.scene.near_picture.tiles);
  // (b, index at column 0 of line 20, of line 130): past 127 the near layer repeats tile 0.
  constexpr std::array<std::array<std::uint32_t, 3>, 11> kCases{{{49, 3, 3},
                                                                 {50, 2, 7},
                                                                 {66, 114, 7},
                                                                 {67, 124, 5},
                                                                 {68, 128, 1},
                                                                 {69, 128, 1},
                                                                 {70, 124, 5},
                                                                 {71, 124, 5},
                                                                 {72, 122, 7},
                                                                 {74, 121, 8},
                                                                 {900, 121, 8}}};
  for (const auto& [b, line20, line130] : kCases) {
    l.scene.frame = b + 1;
    const platform::Frame frame = l.draw();
    EXPECT_EQ(frame.at(0, 20).r, line20) << b;
    EXPECT_EQ(frame.at(0, 130).r, line130) << b;
  }
}

TEST(TextCutscene, TheFarLayerScrollsByLineSpeedsPausesAndSaturates) {
  static constexpr std::array<std::uint32_t, 1> kPauses{40};
  static constexpr game::Timeline kTimeline{{}, kPauses, {}, 0, 300000, 300010};
  Layers l;
  l.scene.timeline = &kTimeline;
  number_columns(l.scene.far_picture.tiles);
  // (frame, line, index at column 0): the first 16 lines run a frame behind, line 73 on at four
  // times the speed, from line 114 a growing speed; below line 127 tile 0 repeats.
  constexpr std::array<std::array<std::uint32_t, 3>, 10> kCases{{{45, 20, 127},
                                                                 {46, 20, 126},
                                                                 {46, 5, 127},
                                                                 {46, 16, 126},
                                                                 {46, 72, 126},
                                                                 {46, 73, 120},
                                                                 {46, 113, 120},
                                                                 {46, 114, 115},
                                                                 {46, 140, 3},
                                                                 {200000, 100, 1}}};
  for (const auto& [f, line, index] : kCases) {
    l.scene.frame = f;
    const platform::Frame frame = l.draw();
    EXPECT_EQ(frame.at(0, line).r, index) << f << " line " << line;
  }
}

TEST(TextCutscene, FadesInAfterTheStartAndOutFromFadeOut) {
  static constexpr game::Timeline kTimeline{{}, {}, {}, 1, 40, 60};
  Layers l;
  l.scene.timeline = &kTimeline;
  constexpr platform::Rgb kGrey{120, 120, 120};
  std::fill(l.scene.palette.begin(), l.scene.palette.end(), kGrey);
  // (b, level)
  constexpr std::array<std::array<std::uint8_t, 2>, 12> kCases{{{0, 16},
                                                                {20, 16},
                                                                {21, 14},
                                                                {24, 8},
                                                                {28, 0},
                                                                {39, 0},
                                                                {40, 2},
                                                                {43, 8},
                                                                {46, 14},
                                                                {47, 16},
                                                                {59, 16},
                                                                {60, 16}}};
  // The level holds at 16 up to b 20 and falls by 2 per frame to 0 at b 28. It rises by 2 per
  // frame from b 39 back to 16 at b 47 and stays there.
  for (const auto& [b, level] : kCases) {
    // Frame 0 is kept as is for b 0; every other b is drawn at frame b + 1.
    l.scene.frame = b == 0 ? 0 : b + 1u;
    const platform::Frame frame = l.draw();
    // Darkening a one-pixel frame of the same grey gives the expected colour at each level.
    platform::Frame expected(1, 1, kGrey);
    expected.darken(level);
    EXPECT_EQ(frame.at(17, 33), expected.at(0, 0)) << int{b};
  }
}

// A sprite of one 8 x 8 piece moved down by `dy`, whose animation shows frame 0 (all colour 1)
// for 2 ticks and frame 1 (all colour 2) for 3.
extraction::BattleSprite square_sprite(std::int16_t dy) {
  extraction::BattleSprite sprite;
  sprite.tiles.resize(2);
  sprite.tiles[0].pixels.fill(1);
  sprite.tiles[1].pixels.fill(2);
  // Colours are BGR555 words, as the comments on these two lines state.
  sprite.palette.colors[1] = 0x0010;  // red 16
  sprite.palette.colors[2] = 0x0200;  // green 16
  for (std::uint16_t f = 0; f < 2; ++f) {
    extraction::BattlePiece piece;
    piece.first_tile = f;
    // The signed offset is stored as its 16-bit two's-complement form, low byte in byte 4 and high
    // byte in byte 5 of the piece.
    const auto y = static_cast<std::uint16_t>(dy);
    piece.bytes = {
        0, 0, 0,   0, static_cast<std::uint8_t>(y & 0xFF), static_cast<std::uint8_t>(y >> 8), 8, 0, 8, 0, 0, 1,
        0, 1, 255, 0};
    sprite.frames.push_back({piece});
  }
  sprite.first_animation.steps = {{0, 2}, {1, 3}};
  return sprite;
}

TEST(TextCutscene, SpritesPlayTheirAnimationMoveAndAreSkippedOutsideTheirBounds) {
  static constexpr std::array<game::TimelineEvent, 7> kEvents{{
      {0, 0, 0, 100, 100, 20, 0, 0, 7},    // still
      {1, 1, 4, 100, 40, 60, 0, 0, 7},     // moving after a frame, for 4 frames
      {1, 0, 100, 100, 40, 100, 0, 0, 7},  // moving on past its animation
      {0, 0, 0, 100, 150, 160, 0, 0, 8},   // lowest line drawn, piece 20 up
      {0, 0, 0, 100, 150, 161, 0, 0, 8},   // skipped
      {0, 0, 0, 100, 150, -32, 0, 0, 9},   // highest line drawn, piece 40 down
      {0, 0, 0, 100, 150, -33, 0, 0, 9},   // skipped
  }};
  static constexpr game::Timeline kTimeline{{}, {}, kEvents, 0, 100000, 100010};
  Layers l;
  l.scene.timeline = &kTimeline;
  l.scene.sprites = {{7, square_sprite(0)}, {8, square_sprite(-20)}, {9, square_sprite(40)}};
  // Sprite colours blended 15 to 8 over the background colour (0, 7, 9).
  static constexpr platform::Rgb kFirst{123, 0, 0};
  static constexpr platform::Rgb kSecond{0, 123, 0};
  // The colour and leftmost column of the sprite in lines [top, top + 8), and whether the lines
  // just outside hold none.
  struct Seen {
    std::optional<platform::Rgb> colour;
    std::size_t left = 0;
  };
  // Scans one row from the left and stops at the first pixel of either sprite colour.
  const auto seen = [](const platform::Frame& frame, std::size_t top) {
    Seen out;
    for (std::size_t x = 0; x < 240 && !out.colour; ++x) {
      const platform::Rgb p = frame.at(x, top);
      if (p == kFirst || p == kSecond) out = {p, x};
    }
    return out;
  };
  l.scene.frame = 100;  // the events' frame not reached
  EXPECT_FALSE(seen(l.draw(), 20).colour);
  std::optional<std::size_t> moving_left;
  std::optional<std::size_t> lasting_left;
  // The drawn frame is 101 + a: a 0 shows animation frame 0 (colour 1), and later values show
  // frame 1. The still and moving sprites are gone from a 4 on, while the lasting one stays. The
  // moving one shifts 24 pixels per frame after a one-frame delay, and the lasting one shifts 24
  // pixels every frame.
  for (std::uint32_t a = 0; a <= 6; ++a) {
    SCOPED_TRACE(a);
    l.scene.frame = 101 + a;
    const platform::Frame frame = l.draw();
    const Seen still = seen(frame, 20);
    const Seen moving = seen(frame, 60);
    const Seen lasting = seen(frame, 100);
    const std::optional<platform::Rgb> shown = a == 0 ? kFirst : kSecond;
    EXPECT_EQ(still.colour, a < 4 ? shown : std::nullopt);
    EXPECT_EQ(moving.colour, a < 4 ? shown : std::nullopt);
    EXPECT_EQ(lasting.colour, shown);
    if (a == 0) {
      moving_left = moving.left;
      lasting_left = lasting.left;
      // The still sprite covers rows 20 to 27. y 160 with the piece 20 up covers rows 140 to 147,
      // and y -32 with the piece 40 down starts at row 8.
      EXPECT_EQ(seen(frame, 27).colour, kFirst);
      EXPECT_FALSE(seen(frame, 28).colour);
      EXPECT_EQ(seen(frame, 140).colour, kFirst);
      EXPECT_EQ(seen(frame, 147).colour, kFirst);
      EXPECT_FALSE(seen(frame, 148).colour) << "y 161 is skipped";
      EXPECT_EQ(seen(frame, 8).colour, kFirst);
      EXPECT_FALSE(seen(frame, 7).colour) << "y -33 is skipped";
    }
    if (a < 4) {
      EXPECT_EQ(moving.left, *moving_left + 24 * (a < 1 ? 0 : a - 1));
    }
    EXPECT_EQ(lasting.left, *lasting_left + 24 * a);
  }
}

TEST(TextCutscene, AWarmDrawWithSpritesAllocatesNothing) {
  const Drawing d;
  auto loaded = game::load_cutscene(fixture(), 0);
  ASSERT_TRUE(loaded);
  auto& text = std::get<game::TextCutscene>(loaded->kind);
  game::Windows windows(fixture(), "HERO");
  while (text.frame < 184) ASSERT_TRUE(game::step_text_cutscene(text, fixture(), {}, windows));
  windows.freeze_all();
  platform::Frame frame(240, 160, platform::Rgb{});
  // The first draw warms any lazily grown buffers; only the second draw is counted.
  game::draw_text_cutscene(text, frame, windows, d.skin, d.renderer);
  const platform::Frame first = frame;
  {
    const allocation_count::Counter counter;
    game::draw_text_cutscene(text, frame, windows, d.skin, d.renderer);
    EXPECT_EQ(counter.count(), 0u);
  }
  EXPECT_EQ(frame.pixels, first.pixels);
  // The frame does show sprites.
  const auto sprites = std::move(text.sprites);
  text.sprites.clear();
  game::draw_text_cutscene(text, frame, windows, d.skin, d.renderer);
  EXPECT_NE(frame.pixels, first.pixels);
}

TEST(Cutscene, LoadingFailsWithItsNumberAndAnEffectsSceneHoldsNineFrames) {
  // Scenes 4 and 200 are not in the fixture; the error carries the number and prints it as "no
  // battle scene n".
  for (const std::size_t n : {4u, 200u}) {
    const auto loaded = game::load_cutscene(fixture(), n);
    ASSERT_FALSE(loaded) << n;
    EXPECT_EQ(loaded.error(), game::CutsceneMissing{n});
    EXPECT_EQ(fmt::format("{}", loaded.error()), fmt::format("no battle scene {}", n));
  }
  // A cartridge cut short before the label, or before the pictures, the portrait and the sprites.
  for (const std::size_t size : {0x1000u, 0x6D0000u}) {
    const std::vector<std::uint8_t> cut(fixture().begin(), fixture().begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(game::load_cutscene(cut, 1).error(), game::CutsceneMissing{1});
  }
  const auto scene = game::load_cutscene(fixture(), 3);
  ASSERT_TRUE(scene);
  const auto* effects = std::get_if<game::EffectsCutscene>(&scene->kind);
  ASSERT_NE(effects, nullptr);
  // An effects scene loaded this way holds for 9 frames.
  EXPECT_EQ(effects->hold_length, 9u);
  EXPECT_FALSE(effects->effects.setup.reaction);
}

}  // namespace
