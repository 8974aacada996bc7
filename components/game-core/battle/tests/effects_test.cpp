#include "game-core/battle/effects.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "game-core/battle/reach.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "text-support/support.hpp"

namespace {

using game::EffectRequest;
using game::Effects;
using game::EffectsSetup;

struct Scene {
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  game::Windows windows{rom, "HERO"};

  Effects make(EffectsSetup setup) {
    setup.attacker.side = 0;
    setup.attacker.kind = 1;
    return Effects(rom, std::move(setup));
  }
  // Steps until the player is done (or `limit` steps), collecting its requests.
  std::vector<EffectRequest> run(Effects& e, std::uint16_t buttons = 0, int limit = 2000) {
    std::vector<EffectRequest> all;
    for (int i = 0; i < limit && !e.done(); ++i) {
      EXPECT_TRUE(e.step(rom, buttons, windows).has_value());
      for (auto& r : e.take_requests()) all.push_back(std::move(r));
    }
    return all;
  }
};

template <typename T>
std::size_t count_of(const std::vector<EffectRequest>& requests) {
  std::size_t n = 0;
  for (const auto& r : requests) n += std::holds_alternative<T>(r.kind) ? 1u : 0u;
  return n;
}

TEST(Effects, BackedOutAimingEndsCancelledWithoutTargets) {
  for (const std::uint8_t aim_only : {std::uint8_t{0}, std::uint8_t{1}}) {
    Scene scene;
    EffectsSetup setup;
    setup.aim = game::AimSetup{};
    setup.aim_only = aim_only;
    Effects e = scene.make(setup);
    // Wait for the part list, then B backs out of it.
    std::vector<EffectRequest> requests;
    bool pressed = false;
    for (int i = 0; i < 2000 && !e.done(); ++i) {
      const bool choosing = e.aim_state && e.aim_state->state == 4 && e.aim_state->commands.empty();
      const std::uint16_t b = choosing && !pressed ? 1u << 5 : 0;
      pressed = pressed || b != 0;
      ASSERT_TRUE(e.step(scene.rom, b, scene.windows).has_value());
      for (auto& r : e.take_requests()) requests.push_back(std::move(r));
    }
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(e.done());
    EXPECT_EQ(count_of<EffectRequest::Cancelled>(requests), 1u);
    EXPECT_EQ(count_of<EffectRequest::Targets>(requests), 0u);
    EXPECT_EQ(count_of<EffectRequest::RefreshTargets>(requests), 0u);  // nothing announced or launched
    EXPECT_EQ(count_of<EffectRequest::Finished>(requests), 0u);
    EXPECT_EQ(scene.windows.picture_fade(), 16);
  }
}

TEST(Effects, EnemyAttackAnnouncesLaunchesAndFinishes) {
  Scene scene;
  EffectsSetup setup;
  setup.targets = {game::SceneUnit{.unit = 2, .kind = 1, .side = 0}};
  Effects e = scene.make(setup);
  const auto requests = scene.run(e);
  EXPECT_TRUE(e.done());
  EXPECT_EQ(count_of<EffectRequest::RefreshTargets>(requests), 1u);
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(std::holds_alternative<EffectRequest::Finished>(requests.back().kind));
}

TEST(Effects, SlideInLastsFortyFrames) {
  Scene scene;
  Effects e = scene.make(EffectsSetup{});
  int in_slide = 0;
  std::vector<std::int32_t> xs;
  for (int i = 0; i < 400 && e.state <= 5; ++i) {
    const bool sliding = e.state == 5;
    ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
    if (sliding) {
      ++in_slide;
      xs.push_back(e.scene_x);
    }
  }
  EXPECT_EQ(in_slide, 40);
  ASSERT_EQ(xs.size(), 40u);
  EXPECT_EQ(xs[0], -176 * 65536);
  EXPECT_EQ(xs[1], -176 * 65536);                  // n = 0
  EXPECT_EQ(xs[38], 37 * 37 * 0x2000 - 0xB00000);  // n = 37, still negative
  EXPECT_EQ(xs[39], 0);                            // n = 38 ends the slide
  EXPECT_EQ(e.state, 8);
  EXPECT_EQ(e.counter, 30u);
}

TEST(Effects, FreezeStopsStatesButNotTheBackdrop) {
  Scene scene;
  Effects e = scene.make(EffectsSetup{});
  while (e.state != 5) ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
  e.freeze = 3;
  const std::uint32_t counter = e.counter;
  const std::int32_t scroll = e.backdrop_scroll;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
  EXPECT_EQ(e.counter, counter);
  EXPECT_EQ(e.backdrop_scroll, scroll);  // no update flag while frozen
  ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
  EXPECT_EQ(e.counter, counter + 1);
  EXPECT_NE(e.backdrop_scroll, scroll);
}

TEST(Effects, BackdropOfTerrain) {
  struct Row {
    std::uint8_t terrain;
    bool flying;
    std::uint8_t kind;
  };
  for (const Row& r : {Row{0, false, 1}, Row{0, true, 7}, Row{2, true, 8}, Row{9, true, 7}, Row{10, true, 16},
                       Row{13, true, 15}, Row{12, true, 7}, Row{7, true, 10}, Row{20, false, 20}, Row{20, true, 7},
                       Row{15, true, 15}, Row{16, true, 16}}) {
    EXPECT_EQ(game::backdrop_for_terrain(r.terrain, r.flying), r.kind) << int{r.terrain} << r.flying;
  }
}

TEST(Effects, AreaByteBranches) {
  struct Row {
    std::uint32_t flags;
    std::uint8_t reach;
    std::uint8_t shape;
    std::uint8_t area;
  };
  for (const Row& r :
       {Row{0x4, 0, 0, 15}, Row{0x2, 0, 0, 16}, Row{0x2, 0, 2, 17}, Row{0x2, 0, 4, 18}, Row{0x2, 0, 3, 3},
        Row{0x1, 3, 0, 7}, Row{0x1, 6, 0, 0}, Row{0x1, 3, 2, 12}, Row{0x1, 6, 2, 2}, Row{0x1, 2, 1, 1}}) {
    EXPECT_EQ(game::area_byte(r.flags, r.reach, r.shape), r.area) << r.flags << " " << int{r.reach} << int{r.shape};
  }
}

TEST(Effects, DrawIsBlackBehindAFullFade) {
  Scene scene;
  Effects e = scene.make(EffectsSetup{});
  while (!e.palette_bgr) ASSERT_TRUE(e.step(scene.rom, 0, scene.windows).has_value());
  text_test::FixtureFont font;
  const game::TextRenderer renderer = font.renderer();
  const gba::WindowSkin skin = text_test::skin_of(4);
  for (const std::uint8_t level : {std::uint8_t{16}, std::uint8_t{31}}) {
    e.fade_level = level;
    e.snapshot_for_draw();
    platform::Frame frame{240, 160, platform::Rgb{9, 9, 9}};
    e.draw(frame, scene.windows, skin, renderer);
    for (const auto& p : frame.pixels) ASSERT_EQ(p, (platform::Rgb{0, 0, 0}));
  }
}

}  // namespace
