#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "game-core/menu/menu.hpp"
#include "game-core/menu/menu_numbers.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"

// The pause menu over work copies and button streams from the input: the main screen, the speed
// list, the options, the statistics and achievement pages, the quit and save questions. The
// cartridge and the menu's pictures are built once; each input gets a fresh window manager, its own
// copy of the state and the menu opened anew. No step may fail on the fixture's scripts, and the
// state never takes a tag the menu does not have. Then message_char_count over the input as a
// cartridge image.
//
//   input   0      mode: bit 7 Classic, bits 0-4 the switches, bits 5-6 the fast-forward factor - 2
//           1      message speed          2   steps per button byte (1 to 4)
//           3      number n of button bytes (at most 255)
//           4..    n button bytes (bits 0-7 of the held buttons), then the work copy (any length)

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "menu fuzz: %s\n", what);
  std::abort();
}

struct Fixture {
  std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  game::LatinFont font;
  std::optional<game::Menu> menu;
  Fixture() {
    auto made = game::Menu::create(rom, {}, std::vector<std::uint8_t>(16144));
    if (!made) broken("the fixture menu does not build");
    menu.emplace(std::move(*made));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  const std::span<const std::uint8_t> input(data, size);
  static_cast<void>(game::message_char_count(input, 0));
  if (size < 4) return 0;

  const formats::RomImage rom(fixture.rom);
  game::Menu& menu = *fixture.menu;
  const std::size_t presses = std::min<std::size_t>(input[3], size - 4);
  const std::span<const std::uint8_t> buttons = input.subspan(4, presses);
  menu.work.assign(input.begin() + static_cast<std::ptrdiff_t>(4 + presses), input.end());
  menu.teams = game::read_party_teams(rom, menu.work);
  menu.status = game::MenuStatus{1, 0, 0, input[1]};
  menu.mode = (input[0] & 0x80) != 0
                  ? game::ModeBytes{game::kClassicModeByte, 0, 0, 0, 0, 0}
                  : game::ModeBytes{static_cast<std::uint8_t>(input[0] & 1), static_cast<std::uint8_t>(input[0] >> 1 & 1),
                                    static_cast<std::uint8_t>(input[0] >> 2 & 1), static_cast<std::uint8_t>(input[0] >> 3 & 1),
                                    static_cast<std::uint8_t>(input[0] >> 4 & 1),
                                    static_cast<std::uint8_t>(2 + (input[0] >> 5 & 3))};
  menu.state = game::MenuState::of(game::MenuTag::Closed);
  menu.options_runner.reset();
  menu.save_slots.reset();
  menu.fade_return = {};
  menu.pending_frames = 0;

  game::Windows windows(rom, "\u30CF\u30E4\u30C6\u30EB");
  windows.set_font(fixture.font);
  if (!menu.open_pause_menu(rom, windows)) broken("the menu does not open");
  menu.fade_open = {};
  const std::uint32_t repeat = 1u + (input[2] & 3u);
  for (const std::uint8_t held : buttons) {
    for (std::uint32_t i = 0; i < repeat; ++i) {
      auto outcome = menu.update(rom, platform::ButtonSet{held}, windows);
      if (!outcome) broken("a step failed");
      if (menu.state.tag == 48 || menu.state.tag > 50) broken("a state the menu does not have");
      if (*outcome == game::MenuOutcome::Save && !menu.resume_after_save(false)) broken("the save does not resume");
      if (*outcome == game::MenuOutcome::Closed || *outcome == game::MenuOutcome::Quit) return 0;
    }
  }
  return 0;
}
