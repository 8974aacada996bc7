#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "game-core/battle/effects.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "romkit/battle.hpp"
#include "romkit/battle_graphics.hpp"
#include "world_fixture.hpp"

// An attack scene on the fixture cartridge patched near story battle 0's weapon effect records, the
// effect blocks they name (both tables), the offset-sequence id lists and the wave table (see
// world_fixture.hpp). A kind-60 unit strikes with the chosen weapon; the scene runs 300 steps, and
// every 32nd step's snapshot (and the last) is drawn: the sprite plane whole, the composition into
// a corner of the frame. Only the message runners may fail a step (an image cut before
// the text tables); the scene then ends.
//
//   byte 0      bit 0 revision 0, bit 1 cut the image, bits 2-7 the weapon (part 20 + n % 7), the
//               weapon slot (n / 7 % 6) and the targets' side
//   bytes 1-3   where to cut (world_fixture.hpp)
//   then        3-byte patches; the last patch's value also picks the buttons (bit 0: A held), the
//               number of targets (bits 1-2) and their hit, flash and special bits (bits 3-5)

namespace {

namespace g = romkit::battle_graphics_offsets;
namespace bp = romkit::battle_parts;

constexpr int kSteps = 300;
constexpr int kDrawEvery = 32;

std::vector<std::size_t> tables() {
  std::vector<std::size_t> t;
  for (std::size_t part = bp::kLance; part <= bp::kRocket; ++part) t.push_back(g::kEffectRecords + 16 * part);
  for (std::size_t block = 10; block <= 22; ++block) {
    t.push_back(g::kEffectBlocks + 272 * block);
    t.push_back(g::kEffectBlocks + 272 * block + 136);
    t.push_back(g::kEffectBlocksSecond + 272 * block);
    t.push_back(g::kEffectBlocksSecond + 272 * block + 136);
  }
  for (const auto& [offset, count] : g::kEffectIdLists) t.push_back(offset);
  for (std::size_t at = 0; at < 512; at += 128) t.push_back(g::kEffectRates + at);
  return t;
}

world_fuzz::Image& image(romkit::Revision revision) {
  static const std::vector<std::size_t> kTables = tables();
  static world_fuzz::Image r0 = world_fuzz::build(romkit::Revision::R0, kTables);
  static world_fuzz::Image r1 = world_fuzz::build(romkit::Revision::R1, kTables);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

// Windows draw their frames only: the renderer has no font and reads nothing of the image.
const game::TextRenderer& renderer() {
  static const game::TextRenderer r(formats::RomImage{}, {}, std::nullopt);
  return r;
}

const gba::WindowSkin& skin() {
  static const gba::WindowSkin s(std::vector<std::uint8_t>(64 * 128, 1), std::array<std::uint16_t, 16>{});
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto revision = (data[0] & 1) != 0 ? romkit::Revision::R0 : romkit::Revision::R1;
  const unsigned choice = data[0] >> 2u;
  const std::uint8_t extra = size >= 7 ? data[size - 1] : 0;
  return world_fuzz::run_patched(image(revision), data, size, [&](formats::RomImage rom) {
    game::EffectsSetup setup;
    setup.attacker = game::SceneUnit{.unit = 0, .kind = bp::kStriker, .backdrop = 1, .voice = 70, .side = 1};
    for (std::size_t i = 0; i < 6; ++i)
      setup.attacker.parts[i] = static_cast<std::uint16_t>(bp::kLance + (choice + i) % 7);
    setup.weapon = choice / 7 % 6;
    const std::size_t count = (extra >> 1u) & 3u;
    for (std::size_t i = 0; i < count; ++i) {
      setup.targets.push_back(game::SceneUnit{.unit = i,
                                              .kind = 15,
                                              .backdrop = static_cast<std::uint8_t>(choice % 17),
                                              .voice = 48,
                                              .side = static_cast<std::uint8_t>(choice % 3 == 0 ? 1 : 0)});
    }
    const game::TargetState state{static_cast<std::uint8_t>((extra >> 3u) & 1u),
                                  static_cast<std::uint8_t>((extra >> 4u) & 1u),
                                  static_cast<std::uint8_t>((extra >> 5u) & 1u)};
    const std::uint16_t buttons = (extra & 1u) != 0 ? 1u << 4 : 0;

    game::Windows windows(rom, "HERO");
    game::Effects scene(rom, setup);
    platform::Frame frame(16, 8, platform::Rgb{});
    for (int i = 0; i < kSteps && !scene.done(); ++i) {
      if (!scene.step(rom, buttons, windows)) return;
      for (const game::EffectRequest& r : scene.take_requests()) {
        if (std::holds_alternative<game::EffectRequest::RefreshTargets>(r.kind)) {
          scene.target_states.assign(scene.setup.targets.size(), state);
        }
      }
      (void)scene.take_sounds();
      if (i % kDrawEvery != 0 && i + 1 < kSteps && !scene.done()) continue;
      scene.snapshot_for_draw();
      scene.draw(frame, windows, skin(), renderer());
    }
  });
}
