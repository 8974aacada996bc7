#pragma once

// Fixtures several text tests share: the built-in fonts, built once, and a packed cell rectangle.

#include <cstdint>

#include "game-core/text/latin_font.hpp"
#include "game-core/text/windows.hpp"
#include "text-support/support.hpp"

namespace text_test {

inline const FixtureFont& fixture() {
  static const FixtureFont f;
  return f;
}

inline const game::LatinFont& latin_font() {
  static const game::LatinFont built_in;
  return built_in;
}

inline std::uint32_t rect(std::uint8_t x, std::uint8_t y, std::uint8_t w, std::uint8_t h) {
  return game::CellRect{x, y, w, h}.pack();
}

}  // namespace text_test
