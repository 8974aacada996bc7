#pragma once

// The title demo: an idle title's intro keeps moving for a moment, then up to four effects scenes of
// the demo group play, then a short countdown ends it. A new Start press ends it sooner: the
// countdown begins at once and runs to 32 counted frames.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/expected.hpp"
#include "formats/rom.hpp"
#include "game-core/battle/cutscene.hpp"
#include "game-core/game/title_intro.hpp"
#include "game-core/text/game_error.hpp"
#include "platform/buttons.hpp"
#include "platform/video.hpp"

namespace game {

class TitleDemo {
 public:
  static constexpr std::uint32_t kIntroFrames = 36;
  static constexpr std::uint32_t kScenes = 4;
  static constexpr std::uint32_t kHoldLength = 5;
  static constexpr std::uint32_t kStartCountdown = 32;
  static constexpr std::uint32_t kEndCountdown = 28;

  // Group 0 or 1 from bit 0 of `alternate`; the buttons of the frame it starts on.
  TitleDemo(std::uint64_t alternate, TitleIntro intro, platform::ButtonSet buttons);

  // One frame; true once the demo has finished.
  [[nodiscard]] base::Expected<bool, GameError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                     Windows& windows);
  // The scene's sounds since the last call.
  std::vector<std::uint16_t> take_sounds();
  // Copies the scene's drawing state, once a frame before the step.
  void snapshot_for_draw();
  // The title darkened as the intro runs out, the scene while it plays, else black.
  void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
            const TextRenderer& renderer) const;

  std::uint32_t stage = 0;  // 0 intro, 1 scene, 2 countdown
  std::uint32_t frames = 0;
  std::optional<TitleIntro> intro;
  std::optional<EffectsCutscene> scene;
  std::uint32_t limit = 0;
  std::uint8_t group = 0;
  std::uint64_t scenes = 0;
  std::uint16_t last_buttons = 0;

 private:
  // The next scene of the group, or the countdown after the last; false when a scene cannot be
  // built (the demo then ends).
  bool next_scene(formats::RomImage rom);
  void count_down(std::uint32_t to);
};

}  // namespace game
