#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "battle-run/battle_run.hpp"
#include "game-core/battle/battle.hpp"
#include "romkit/fixture.hpp"

// A battle's ending over a game-state image from outside (any length and contents), on the fixture
// cartridge: every ending step, the reward draw and the stat-point screen with choices from the
// input, then the write-back. The image keeps its length and nothing is read or written outside it.
//
//   byte 0       outcome (modulo 3), bit 2 an event battle
//   bytes 1-8    experience and money won
//   byte 9       round rules
//   bytes 10-47  the 38 request bytes
//   byte 48      the image's length: 256 × (n + 1), at most the fixture party's whole image
//   then         bytes over the start of that image
//   the rest     stat choices, two bytes each (r0, r1), repeated; choice 1/0 without them

namespace {

constexpr std::size_t kHeader = 49;
constexpr int kCues = 200000;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "battle-ending fuzz: %s\n", what);
  std::abort();
}

const std::vector<std::uint8_t>& rom() {
  static const std::vector<std::uint8_t> r = romkit::make_fixture_rom(romkit::Revision::R1);
  return r;
}

const std::vector<std::uint8_t>& party() {
  static const std::vector<std::uint8_t> image = battle_run::party_image(2);
  return image;
}

std::uint32_t u32(std::span<const std::uint8_t> b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const std::span<const std::uint8_t> input(data, size);
  extraction::BattleRequest request;
  std::copy_n(input.begin() + 10, request.bytes.size(), request.bytes.begin());
  game::Battle battle(rom(), party(), request, 0, 0);
  if ((input[0] & 4) != 0) battle.request.bytes[0] = 1;
  // The party image, then the input's bytes over its start; cut at a length of the input's choosing.
  const std::size_t length = std::min<std::size_t>(256 * (static_cast<std::size_t>(input[48]) + 1), party().size());
  std::vector<std::uint8_t> image(party().begin(), party().begin() + static_cast<std::ptrdiff_t>(length));
  const std::span<const std::uint8_t> rest = input.subspan(kHeader);
  std::copy_n(rest.begin(), std::min(rest.size(), image.size()), image.begin());
  battle.state_image = image;
  const std::span<const std::uint8_t> choices = rest.size() > image.size() ? rest.subspan(image.size()) : rest.subspan(0, 0);

  battle.outcome = static_cast<game::BattleOutcome>(input[0] % 3);
  battle.experience_won = u32(input.subspan(1));
  battle.money_won = u32(input.subspan(5));
  battle.round_rules = input[9];
  battle.ending_step = 1;
  std::size_t choice = 0;
  int budget = kCues;
  while (budget > 0 && battle.ending_step != 15) {
    battle.message_wait.state = 4;  // the retreat's message has been read
    battle.run_ending_step(rom());
    for (; budget > 0 && !battle.cues.empty(); --budget) {
      const game::BattleCue cue = battle.cues.pop_front();
      if (cue.kind == game::CueKind::RewardDraw) battle.draw_reward(rom());
      if (cue.kind == game::CueKind::StatPoint) {
        auto& r = battle.runners[0].registers();
        r[0] = choices.size() >= 2 ? choices[(2 * choice) % (choices.size() - choices.size() % 2)] : 1;
        r[1] = choices.size() >= 2 ? choices[(2 * choice + 1) % (choices.size() - choices.size() % 2)] : 0;
        ++choice;
        battle.take_stat_point();
      }
    }
    if (battle.ending_step > 15) broken("an ending step past 15");
  }
  if (battle.state_image.size() != image.size()) broken("the image changed its length");
  return 0;
}
