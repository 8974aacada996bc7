#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "battle-run/battle_run.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/fixture.hpp"

// A battle built from a game-state image and a request that come from outside (a save file, the
// field's tables), over the fixture cartridge, then stepped 300 times with buttons from the input.
// Building never fails; a step may only fail with a script error, and the phase and outcome stay in
// their ranges.
//
//   byte 0       bit 0 revision 0, bit 1 a scripted battle (marked as the event command marks it),
//                bits 2-4 the number of image patches
//   bytes 1-2    the image's length (modulo 16,145): the fixture party's image cut there
//   bytes 3-40   the 38 request bytes
//   bytes 41-42  the two background numbers
//   then         3-byte image patches: an offset (16 bits, modulo the length) and the new byte
//   the rest     two bytes of buttons per step (bits 0-9), repeated; none held without them

namespace {

constexpr std::size_t kHeader = 43;
constexpr int kSteps = 300;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "battle-build fuzz: %s\n", what);
  std::abort();
}

struct Fixture {
  std::vector<std::uint8_t> rom;
  std::vector<std::uint8_t> image = battle_run::party_image(2);
};

const Fixture& fixture(bool revision0) {
  static const Fixture r1{romkit::make_fixture_rom(romkit::Revision::R1)};
  static const Fixture r0{romkit::make_fixture_rom(romkit::Revision::R0)};
  return revision0 ? r0 : r1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const Fixture& f = fixture((input[0] & 1) != 0);
  const std::size_t length = (static_cast<std::size_t>(input[1]) | static_cast<std::size_t>(input[2]) << 8) % 16145;
  std::vector<std::uint8_t> image(f.image.begin(), f.image.begin() + static_cast<std::ptrdiff_t>(length));
  extraction::BattleRequest request;
  std::copy_n(input.begin() + 3, request.bytes.size(), request.bytes.begin());
  const std::size_t patches = (input[0] >> 2) & 7u;
  if (size < kHeader + 3 * patches) return 0;
  for (std::size_t p = 0; p < patches && !image.empty(); ++p) {
    const std::span<const std::uint8_t> patch = input.subspan(kHeader + 3 * p, 3);
    image[(static_cast<std::size_t>(patch[0]) | static_cast<std::size_t>(patch[1]) << 8) % image.size()] = patch[2];
  }

  game::Battle battle(f.rom, image, request, input[41], input[42]);
  if ((input[0] & 2) != 0) battle.set_scripted();
  game::Windows windows(f.rom, "HERO");
  const std::span<const std::uint8_t> buttons = input.subspan(kHeader + 3 * patches);
  for (int n = 0; n < kSteps && !battle.finished(); ++n) {
    platform::ButtonSet held;
    if (buttons.size() >= 2) {
      const std::size_t at = (2 * static_cast<std::size_t>(n)) % (buttons.size() - buttons.size() % 2);
      held.bits = (static_cast<std::uint32_t>(buttons[at]) | static_cast<std::uint32_t>(buttons[at + 1]) << 8) &
                  platform::ButtonSet::kGameMask;
    }
    battle.set_play_switches((n & 1) != 0, (n & 2) != 0, false);
    battle.snapshot_for_draw();
    const auto stepped = battle.step(f.rom, held, windows);
    if (!stepped) {
      if (!std::holds_alternative<game::GameError::Script>(stepped.error().kind))
        broken("a step failed without a script error");
      break;
    }
    (void)battle.take_song_request();
    (void)battle.take_sounds();
    if (battle.phase > game::battle_phase::kFinished) broken("the phase left its range");
    const auto outcome = static_cast<std::uint8_t>(battle.outcome);
    if (outcome > 2 && outcome != 255) broken("the outcome left its range");
  }
  return 0;
}
