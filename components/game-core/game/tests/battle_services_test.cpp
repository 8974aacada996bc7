// The battle layer's services the game frame hands to the pause menu: the weapon reach.

#include <gtest/gtest.h>

#include <memory>

#include "game-core/battle/formation.hpp"
#include "game_test_support.hpp"
#include "romkit/battle.hpp"

namespace {

TEST(BattleServices, WeaponReachAsTheMenuReadsIt) {
  const auto rom = game_test::fixture_rom();
  const auto services = std::make_shared<game::BattleServices>();
  // A single-target part of reach code 1 (distances 1 and 2): from the front row every opponent,
  // from the back row only their front row; position 2 is its first area either way.
  const auto lance = services->weapon_reach(*rom, romkit::battle_parts::kLance, 1);
  ASSERT_TRUE(lance);
  EXPECT_EQ(*lance, (game::ReachCells{0, 1, 0, 0, 0, 0, 2, 2, 3, 2, 2, 2}));
  EXPECT_EQ(services->weapon_reach(*rom, romkit::battle_parts::kLance, 4),
            (game::ReachCells{0, 0, 0, 0, 1, 0, 2, 2, 3, 0, 0, 0}));
  EXPECT_FALSE(services->weapon_reach(*rom, romkit::battle_parts::kArmour, 0)) << "a part that aims at nobody";
}

}  // namespace
