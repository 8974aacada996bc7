#pragma once

// The intro's screens stepped by hand on the fixture with the screens' party (seven characters, one
// large unit, one wrecked, one without a unit; thirteen learned deck commands).

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <vector>

#include "battle-run/battle_run.hpp"
#include "game-core/battle/battle_menu.hpp"
#include "game-core/battle/formation.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"

namespace screens {

inline const std::vector<std::uint8_t>& fixture() {
  static const std::vector<std::uint8_t> rom = romkit::make_fixture_rom(romkit::Revision::R1);
  return rom;
}

inline platform::ButtonSet held(platform::Button b) {
  platform::ButtonSet set;
  set.insert(b);
  return set;
}

// Whether the screen's list choice runs its script (and so waits for the choice to begin).
inline bool list_choice_open(const game::FormationScreen& s) { return s.state() == game::formation_state::kCharacter; }
inline bool list_choice_open(const game::BattleMenu& s) {
  return s.state_ == game::battle_menu_state::kCommand || s.state_ == game::battle_menu_state::kSlot;
}

// A screen (FormationScreen or BattleMenu) with its windows and its copy of the image.
template <typename Screen>
struct Bench {
  game::Windows windows{fixture(), "HERO"};
  std::vector<std::uint8_t> image;
  Screen screen;

  template <typename... Args>
  explicit Bench(std::vector<std::uint8_t> state, Args&&... args)
      : image(std::move(state)), screen(fixture(), image, std::forward<Args>(args)...) {}

  void step(platform::ButtonSet buttons = {}) {
    const auto stepped = screen.step(fixture(), buttons, windows, image);
    ASSERT_TRUE(stepped) << fmt::format("{}", to_string(stepped.error()));
  }
  // Steps with nothing held until the screen takes input again and its list choice waits.
  void settle() {
    for (int i = 0; i < 1000; ++i) {
      const bool choosing = list_choice_open(screen) && screen.menu_runner.wait() != game::ScriptWait::Choice;
      if (screen.wait == 0 && !choosing) return;
      step();
    }
  }
  // One press and its release, then the frames the screen lets pass.
  void press(platform::Button b) {
    step(held(b));
    step();
    settle();
  }
};

}  // namespace screens
