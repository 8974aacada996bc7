#include "game-core/battle/cutscene.hpp"

#include <gtest/gtest.h>

#include "extraction/tellan_battle.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"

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

}  // namespace
