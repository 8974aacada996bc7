#pragma once

// A Menu on the fixture cartridge stepped frame by frame with held buttons, for the screen tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game-core/menu/menu.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"
#include "romkit/menu.hpp"

namespace game::testing {

// Save-image offsets the screen tests read back.
inline constexpr std::size_t kItemCounts = 13061;
inline constexpr std::size_t kPartStock = 13132;

inline const std::vector<std::uint8_t>& fixture_image() {
  static const auto rom = romkit::make_fixture_rom();
  return rom;
}

inline std::u32string marker(std::size_t n) { return romkit::menu_marker(n); }

struct ScreenRun {
  explicit ScreenRun(std::vector<std::uint8_t> work, MenuStatus status = {2, 0, 0, 3},
                     formats::RomImage image = fixture_image())
      : rom(image), windows(image, "\u30CF\u30E4"), menu(*Menu::create(image, status, std::move(work))) {}

  void step(platform::ButtonSet held = {}) {
    auto outcome = menu.update(rom, held, windows);
    ASSERT_TRUE(outcome) << fmt::format("{}", outcome.error());
    if (*outcome != MenuOutcome::Stay) last = *outcome;
    const auto queued = windows.take_queued_sounds();
    songs.insert(songs.end(), queued.begin(), queued.end());
  }
  // Screens run their scripts ahead and owe the frames: wait long enough for any of them.
  void press(platform::Button b, int after = 40) {
    platform::ButtonSet set;
    set.insert(b);
    step(set);
    for (int i = 0; i < after; ++i) step();
  }
  // The pause menu after its opening fade, on main row `row` chosen with A.
  void open_row(int row) {
    ASSERT_TRUE(menu.open_pause_menu(rom, windows));
    for (int i = 0; i < 60; ++i) step();
    for (int i = 0; i < row; ++i) press(platform::buttons::down, 4);
    press(platform::buttons::a);
  }
  std::u32string line(std::uint8_t w, std::size_t i) const {
    const Window* win = windows.slot(w);
    return win != nullptr && i < win->lines.size() ? win->lines[i] : U"";
  }
  std::u32string text(std::uint8_t w) const {
    std::u32string all;
    const Window* win = windows.slot(w);
    if (win == nullptr) return all;
    for (const auto& l : win->lines) all += (all.empty() ? U"" : U"\n") + l;
    return all;
  }
  // Whether the song was sent since the last call, forgetting what was sent.
  bool played(std::uint8_t song) {
    const bool found = std::find(songs.begin(), songs.end(), song) != songs.end();
    songs.clear();
    return found;
  }

  formats::RomImage rom;
  Windows windows;
  Menu menu;
  MenuOutcome last = MenuOutcome::Stay;
  std::vector<std::uint8_t> songs;
};

// Weapon reach for the plate: every part reaches the cell of the slot it is asked from.
struct SlotReach final : MenuBattleServices {
  std::unique_ptr<FormationOverlay> open_formation(formats::RomImage, std::span<const std::uint8_t>,
                                                   const FormationLayout&) override {
    return nullptr;
  }
  std::optional<ReachCells> weapon_reach(formats::RomImage, std::uint16_t part, std::uint8_t slot) override {
    last = {part, slot};
    ReachCells cells{};
    cells[slot % cells.size()] = 1;
    return cells;
  }
  std::pair<std::uint16_t, std::uint8_t> last{};
};

}  // namespace game::testing
