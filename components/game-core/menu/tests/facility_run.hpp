#pragma once

// The Vorak facility on the fixture cartridge: a party of four on their units and a menu opened on
// the facility's main list, for the facility's screen tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "menu_run.hpp"
#include "romkit/game_state.hpp"
#include "romkit/menu_trade.hpp"

namespace game::testing {

namespace pb = platform::buttons;

inline constexpr std::uint8_t kFacility = 2;
inline constexpr std::uint16_t kWrecked = 0x800;

inline romkit::UnitSpec unit_of(std::uint16_t kind, std::int32_t hp, std::uint16_t flags = 0) {
  romkit::UnitSpec unit;
  unit.kind = kind;
  unit.hp = hp;
  unit.max_hp = 500;
  unit.ep = 40;
  unit.max_ep = 40;
  unit.flags = flags;
  return unit;
}

// Characters 0 to 3 on units 0 to 3 (those with `present` false have none), every unit whole.
inline romkit::GameStateBuilder facility_party(std::array<bool, 4> present = {true, true, true, true}) {
  romkit::GameStateBuilder state;
  state.empty_party().area(2);
  std::uint8_t count = 0;
  for (std::uint8_t c = 0; c < 4; ++c) {
    state.unit(c, unit_of(romkit::kPreviewKind, 500)).character(c, 0x02, present[c] ? c : 255);
    ++count;
  }
  state.unit_count(count);
  return state;
}

struct FacilityRun : ScreenRun {
  FacilityRun(std::vector<std::uint8_t> work, std::uint32_t money) : ScreenRun(std::move(work), {2, 0, money, 3}) {}
  void open() {
    ASSERT_TRUE(menu.open_shop(rom, kFacility, 0, windows));
    for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(step());
    ASSERT_EQ(menu.state, MenuState::shop(0));
  }
  // Chooses row `row` of the main list with A.
  void choose(int row) {
    for (int i = 0; i < row; ++i) ASSERT_NO_FATAL_FAILURE(press(pb::down, 4));
    ASSERT_NO_FATAL_FAILURE(press(pb::a));
  }
  // Whether window 0 shows the script's marker (its lines joined, as the window wraps them).
  bool says(std::size_t script) const {
    std::u32string all = text(0);
    std::erase(all, U'\n');
    return all.find(marker(script)) != std::u32string::npos;
  }
};

}  // namespace game::testing
