#pragma once

// A button-log replay through the real Game for the golden tests: steps, presses and the hashed
// frames taken by name.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "formats/header.hpp"
#include "game-core/game/game.hpp"
#include "golden_table.hpp"
#include "romkit/fixture.hpp"

namespace golden {

struct GameRun {
  std::string prefix;
  std::unique_ptr<game::Game> game;
  Table frames;

  void step(platform::ButtonSet buttons = {}) {
    const auto stepped = game->step(buttons);
    ASSERT_TRUE(stepped) << fmt::format("{}", stepped.error());
  }
  // One step with `b` held, then `after` steps without.
  void press(platform::Button b, int after = 40) {
    platform::ButtonSet held;
    held.insert(b);
    ASSERT_NO_FATAL_FAILURE(step(held));
    for (int i = 0; i < after; ++i) ASSERT_NO_FATAL_FAILURE(step());
  }
  void snapshot(const std::string& name) {
    platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
    game->draw(frame);
    frames[prefix + name] = golden::frame_digest(frame);
  }
};

// The fixture cartridge of a revision, built once per test program.
inline std::shared_ptr<const std::vector<std::uint8_t>> fixture_rom(romkit::Revision revision) {
  static std::shared_ptr<const std::vector<std::uint8_t>> roms[2];
  auto& rom = roms[static_cast<std::size_t>(revision)];
  if (!rom) rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom(revision));
  return rom;
}

}  // namespace golden
