#pragma once

// Story battle 0 on the fixture with the three-unit party, stepped by hand from whatever phase and
// action a test sets: the player's units stand in slots 0, 1 (the hero's) and 4, the enemies'
// kinds are 60, 61, 15, 60 and 61 in slots 0, 1, 2, 4 and 5.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <vector>

#include "battle-run/battle_run.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"

namespace turn_bench {

// The messages the battle has queued, in order.
inline std::vector<game::MessagePart> queued(const game::Battle& b) {
  std::vector<game::MessagePart> out;
  for (std::size_t i = 0; i < b.cues.size(); ++i) {
    if (b.cues[i].kind == game::CueKind::Message) out.push_back(b.cues[i].part);
  }
  return out;
}

inline const std::vector<std::uint8_t>& fixture() {
  static const std::vector<std::uint8_t> rom = romkit::make_fixture_rom(romkit::Revision::R1);
  return rom;
}

struct Bench {
  game::Windows windows{fixture(), "HERO"};
  game::Battle battle;
  std::vector<std::uint16_t> sounds;  // everything the steps played

  explicit Bench(std::uint8_t message_speed = 0)
      : battle(fixture(), battle_run::party_image(message_speed), battle_run::story_request(fixture(), 0), 0, 0) {}

  void step(platform::ButtonSet buttons = {}) {
    const auto stepped = battle.step(fixture(), buttons, windows);
    ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
    for (const std::uint16_t s : battle.take_sounds()) sounds.push_back(s);
  }
  // Runs `kind` under a round phase that waits for it, until it has finished; the steps taken.
  int run(std::uint32_t kind, std::uint8_t waiting_phase, int limit = 2000) {
    battle.phase = waiting_phase;
    battle.action = game::BattleAction{.kind = kind};
    int n = 0;
    while (battle.action.kind != game::battle_action::kFinished && n < limit) {
      step();
      ++n;
    }
    return n;
  }
};

}  // namespace turn_bench
