#pragma once

// Shared by the menu screens' fuzz targets: the fixture cartridge and a menu over an empty work
// copy, built once, and the little-endian reads of the input's header.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "game-core/menu/menu.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"

namespace menu_fuzz {

inline constexpr std::size_t kStateSize = 16144;

// A broken invariant: the target's name and what broke, then an abort libFuzzer reports.
[[noreturn]] inline void broken(const char* target, const char* what) {
  std::fprintf(stderr, "%s fuzz: %s\n", target, what);
  std::abort();
}

struct Fixture {
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  game::LatinFont font;
  std::optional<game::Menu> menu;
  explicit Fixture(const char* target) {
    auto made = game::Menu::create(rom, {}, std::vector<std::uint8_t>(kStateSize));
    if (!made) broken(target, "the fixture menu does not build");
    menu.emplace(std::move(*made));
  }
};

// The u32 at `at`, zeros past the input's end.
inline std::uint32_t u32_at(std::span<const std::uint8_t> in, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at + i < in.size() ? in[at + i] : 0) << (8 * i);
  return v;
}

}  // namespace menu_fuzz
