#include "game-core/battle/cutscene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "extraction/tellan_battle.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "text-support/support.hpp"

namespace {

// Set-up 3 of the fixture: the second side strikes (weapon slot 1) and has no target.
TEST(EffectsCutscene, WithoutATargetNoReactionThenItHoldsBlack) {
  const auto rom = romkit::make_fixture_rom();
  game::Windows windows(rom, "HERO");
  const auto setup = extraction::read_battle_setup(rom, 3);
  ASSERT_TRUE(setup);
  auto built = game::build_effects_cutscene(rom, *setup, 9);
  ASSERT_TRUE(built);
  game::EffectsCutscene& scene = *built;
  EXPECT_TRUE(scene.effects.setup.targets.empty());
  EXPECT_FALSE(scene.effects.setup.reaction);
  EXPECT_EQ(scene.effects.setup.attacker.side, 1);
  EXPECT_EQ(scene.effects.setup.cutscene, 1);
  EXPECT_EQ(scene.target_count, 0u);
  int steps = 0;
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
  EXPECT_EQ(built->effects.setup.reaction, setup->sides[1].announcement);
  setup->sides[0].present = 0;
  EXPECT_FALSE(game::build_effects_cutscene(rom, *setup, 9));
}

const std::vector<std::uint8_t>& fixture() {
  static const std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  return rom;
}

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
    ASSERT_NE(text, nullptr);
    std::set<std::uint16_t> numbers;
    for (const auto& e : text->timeline->events) numbers.insert(e.sprite);
    ASSERT_EQ(text->sprites.size(), numbers.size());
    for (const auto& [number, sprite] : text->sprites) EXPECT_TRUE(numbers.contains(number));
    EXPECT_EQ(text->message, 172 + n);

    game::Windows windows(fixture(), "HERO");
    ASSERT_TRUE(game::step_cutscene(*loaded, fixture(), {}, windows));
    EXPECT_EQ(text->frame, 0u);
    ASSERT_NE(windows.slot(0), nullptr);
    ASSERT_NE(windows.slot(1), nullptr);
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
  game::TextCutscene scene{game::ScriptRunner("battle", {}), {}, {},     {}, {}, {},
                           game::text_cutscene_timeline(1),  0,  kFrame, 1};
  Layers() {
    scene.palette.resize(256);
    for (std::size_t i = 0; i < 256; ++i) scene.palette[i] = platform::Rgb{static_cast<std::uint8_t>(i), 7, 9};
    scene.near_picture.tiles.bytes.assign(256 * 64, 0);
    scene.far_picture.tiles.bytes.assign(256 * 64, 0);
  }
  static void fill(extraction::Tiles8& tiles, std::size_t tile, auto index_of) {
    for (std::size_t p = 0; p < 64; ++p) tiles.bytes[64 * tile + p] = static_cast<std::uint8_t>(index_of(p % 8, p / 8));
  }
  platform::Frame draw() const {
    const Drawing d;
    const game::Windows windows(fixture(), "HERO");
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
      for (std::size_t j = 0; j + 128 < 240; ++j) ASSERT_EQ(frame.at(j, i), frame.at(j + 128, i)) << i << "," << j;
      for (std::size_t j = 0; j < 240; ++j) seen.insert(frame.at(j, i).r);
    }
    EXPECT_GT(seen.size(), 100u);
    EXPECT_FALSE(seen.contains(0));
  }
}

TEST(Cutscene, LoadingFailsWithItsNumberAndAnEffectsSceneHoldsNineFrames) {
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
  EXPECT_EQ(effects->hold_length, 9u);
  EXPECT_FALSE(effects->effects.setup.reaction);
}

}  // namespace
