/*
 * Runs the demo that follows the title. Stage 0 shows the title intro for kIntroFrames; stage 1
 * plays side-battle effects scenes read from the ROM one after another; stage 2 shows black until
 * the frame count reaches a limit. step returns true when the demo should end, and a new Start
 * press in stage 0 or 1 jumps straight to the countdown.
 */
#include "game-core/game/title_demo.hpp"

#include <algorithm>
#include <utility>

#include "extraction/tellan_battle.hpp"
#include "game_shared.hpp"

namespace game {
namespace {

constexpr std::uint16_t kStart = 1u << 6;

}  // namespace

// Seeding last_buttons with the buttons already held keeps a Start held at entry from counting as
// a press. The low bit of alternate picks group 0 or 1.
TitleDemo::TitleDemo(std::uint64_t alternate, TitleIntro title, platform::ButtonSet buttons)
    : intro(std::move(title)),
      group(static_cast<std::uint8_t>(alternate & 1u)),
      last_buttons(static_cast<std::uint16_t>(buttons.bits)) {}

// frames is not reset, so the limit is compared against the running total, which already includes
// the intro frames.
void TitleDemo::count_down(std::uint32_t to) {
  intro.reset();
  scene.reset();
  stage = 2;
  limit = to;
}

// Returns false only when the setup or the cut-scene cannot be built, which step turns into ending
// the demo.
bool TitleDemo::next_scene(formats::RomImage rom) {
  if (scenes >= kScenes) {
    count_down(kEndCountdown);
    return true;
  }
  const auto setup = extraction::read_side_battle_setup(rom, group, static_cast<std::size_t>(scenes));
  if (!setup) return false;
  auto built = build_effects_cutscene(rom, *setup, kHoldLength);
  if (!built) return false;
  intro.reset();
  scene.emplace(std::move(*built));
  stage = 1;
  return true;
}

base::Expected<bool, GameError> TitleDemo::step(formats::RomImage rom, platform::ButtonSet buttons, Windows& windows) {
  const auto held = static_cast<std::uint16_t>(buttons.bits);
  // Start counts only on the step where its bit turns on compared with the previous step's
  // buttons.
  const bool start = (held & kStart) != 0 && (last_buttons & kStart) == 0;
  last_buttons = held;
  if (start && stage != 2) {
    count_down(kStartCountdown);
    return false;
  }
  switch (stage) {
    case 0:
      if (intro) intro->advance(false);
      ++frames;
      if (frames > kIntroFrames && !next_scene(rom)) return true;
      return false;
    case 1: {
      if (!scene) return true;
      // The scene is given no buttons, so input cannot drive it.
      if (auto stepped = step_effect_cutscene(*scene, rom, 0, windows); !stepped) {
        return base::unexpected(std::move(stepped.error()));
      }
      // Holding with at most one hold frame left ends this scene and moves to the next one.
      if (scene->holding != 0 && scene->hold_left <= 1) {
        ++scenes;
        if (!next_scene(rom)) return true;
      }
      return false;
    }
    default:
      ++frames;
      // With a limit of 200 entered at frame 150, this returns true 50 steps later.
      return frames >= limit;
  }
}

std::vector<std::uint16_t> TitleDemo::take_sounds() {
  if (!scene) return {};
  return scene->effects.take_sounds();
}

void TitleDemo::snapshot_for_draw() {
  if (scene) scene->effects.snapshot_for_draw();
}

void TitleDemo::draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                     const TextRenderer& renderer) const {
  if (stage == 0 && intro) {
    intro->draw(frame);
    // The darkening follows frames - 5 clamped to 0..16: none up to frame 5, 5 at frame 10, 16
    // from frame 21 on.
    frame.darken(static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{frames} - 5, 0, 16)));
    return;
  }
  if (stage == 1 && scene && scene->holding == 0) {
    scene->effects.draw(frame, windows, skin, renderer);
    return;
  }
  // A holding effects scene and the countdown both draw plain black.
  frame.fill(kBlack);
}

}  // namespace game
