#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "battle-run/battle_run.hpp"
#include "extraction/rom_font.hpp"
#include "formats/font.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/battle/battle_menu.hpp"
#include "game-core/battle/formation.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"

// The battle's screens over a game-state image with broken links, stepped with buttons from outside:
// the formation screen (both timings, maybe drawn at the end), the deck command menu, the round's command
// flow with command definitions from the input, and the item use. The image keeps its length and
// nothing is read or written outside it.
//
//   byte 0        the screen (modulo 4); bit 2 the pause menu's timings; bit 3 draw the formation
//                 screen at the end (its two full-screen pictures cost more than the steps)
//   bytes 1-24    over the six formation slots (unit, character, two more bytes each)
//   bytes 25-52   over the entries of characters 0..6 (flags, unit, one more byte)
//   bytes 53-58   the deck commands of the six slots
//   bytes 59-64   the first six learned-command bytes
//   bytes 65-71   the item stocks 0..6
//   bytes 72-95   two command definitions (head, two stage words) for commands 0 and the first slot's
//   byte 96       the image's length: all of it, or cut after 13,400 + 4 × n bytes
//   the rest      the held buttons, one byte a step (bits 0-7: up, down, left, right, A, B, Start,
//                 Select; L and R when bit 6 and 7 of the byte before say so)

namespace {

constexpr std::size_t kHeader = 97;
constexpr std::size_t kSteps = 1500;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "battle-screens fuzz: %s\n", what);
  std::abort();
}

const std::vector<std::uint8_t>& rom() {
  static const std::vector<std::uint8_t> r = romkit::make_fixture_rom(romkit::Revision::R1);
  return r;
}

const std::vector<std::uint8_t>& party() {
  static const std::vector<std::uint8_t> image = battle_run::screens_image(0);
  return image;
}

std::uint32_t u32(std::span<const std::uint8_t> b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void overlay(std::vector<std::uint8_t>& image, std::size_t at, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size() && at + i < image.size(); ++i) image[at + i] = bytes[i];
}

platform::ButtonSet buttons_of(std::span<const std::uint8_t> presses, std::size_t i) {
  const std::uint8_t b = presses[i];
  std::uint16_t bits = b;
  if (i > 0 && (presses[i - 1] & 0x40) != 0) bits |= 1u << 8;
  if (i > 0 && (presses[i - 1] & 0x80) != 0) bits |= 1u << 9;
  return platform::ButtonSet{bits};
}

template <typename Screen>
void run_screen(Screen& screen, std::vector<std::uint8_t>& image, std::span<const std::uint8_t> presses,
                game::Windows& windows) {
  const std::size_t length = image.size();
  for (std::size_t i = 0; i < presses.size() && i < kSteps; ++i) {
    if (!screen.step(rom(), buttons_of(presses, i), windows, image)) return;
    if (image.size() != length) broken("the image changed its length");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const std::span<const std::uint8_t> input(data, size);
  std::vector<std::uint8_t> image = party();
  overlay(image, 13824, input.subspan(1, 24));
  for (std::size_t c = 0; c < 7; ++c) overlay(image, 13476 + 4 * c, input.subspan(25 + 4 * c, 4));
  overlay(image, 13468, input.subspan(53, 6));
  overlay(image, 13435, input.subspan(59, 6));
  overlay(image, 13061, input.subspan(65, 7));
  if (input[96] != 0xFF) image.resize(std::min<std::size_t>(image.size(), 13400 + 4 * std::size_t{input[96]}));
  const std::span<const std::uint8_t> presses = input.subspan(kHeader);
  game::Windows windows(rom(), "HERO");

  switch (input[0] % 4) {
    case 0: {
      game::FormationScreen screen(rom(), image,
                                   (input[0] & 4) != 0 ? game::kPauseFormationTimings : game::kBattleFormationTimings);
      run_screen(screen, image, presses, windows);
      if ((input[0] & 8) == 0) break;
      static const auto font = extraction::read_rom_font(rom());
      if (!font) broken("the fixture has no font");
      static const game::TextRenderer renderer(rom(), font->ranges, formats::extra_tiles_glyph(*font),
                                               game::LatinFont());
      static const gba::WindowSkin skin(std::vector<std::uint8_t>(64 * 64, 1), gba::Bgr555Bank{});
      static platform::Frame frame(240, 160, platform::Rgb{});
      screen.draw(frame, windows, skin, renderer, image);
      break;
    }
    case 1: {
      game::BattleMenu menu(rom(), image);
      run_screen(menu, image, presses, windows);
      break;
    }
    default: {
      game::Battle battle(rom(), image, battle_run::encounter_request(0, 0), 0, 0);
      const std::size_t length = battle.state_image.size();
      for (std::size_t k = 0; k < 2; ++k) {
        const std::span<const std::uint8_t> def = input.subspan(72 + 12 * k, 12);
        const std::size_t number = k == 0 ? 0 : battle.deck_commands[0] % game::kCommandDefCount;
        battle.command_defs[number] = game::CommandDef{u32(def), {u32(def.subspan(4)), u32(def.subspan(8))}};
      }
      battle.intro_scene = game::kIntroFinished;
      battle.phase = input[0] % 4 == 2 ? 24 : 22;
      for (std::size_t i = 0; i < presses.size() && i < kSteps; ++i) {
        if (!battle.step(rom(), buttons_of(presses, i), windows)) break;
        if (battle.state_image.size() != length) broken("the battle's image changed its length");
        if (battle.phase < 22 || battle.phase > 25) break;  // the use or the flow has ended
      }
      break;
    }
  }
  return 0;
}
