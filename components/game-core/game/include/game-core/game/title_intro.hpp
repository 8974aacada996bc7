#pragma once

// The title: the opening animation and title picture (`IntroScreen`), the blinking prompt, and the
// title menu, a message script of the "title" text table started a few steps after Start.

#include <cstdint>

#include "base/expected.hpp"
#include "extraction/assets.hpp"
#include "formats/rom.hpp"
#include "game-core/game/intro_screen.hpp"
#include "game-core/text/script.hpp"
#include "platform/buttons.hpp"
#include "platform/video.hpp"

namespace game {

class Windows;

// What the title menu chose.
enum class TitleAction : std::uint8_t {
  NewGame = 0,
  Continue = 1,
  MachineGuide = 2,
  CharacterGuide = 3,
  Option4 = 4,
  Option5 = 5,
  None = 255,
};

// The action for the menu script's saved register 1.
TitleAction title_action_for(std::uint16_t saved_r1) noexcept;

class TitleIntro {
 public:
  static constexpr std::uint32_t kIdleLimit = 599;

  // The title graphics and the "title" text table (a missing or unreadable table leaves the menu
  // without scripts, so starting it fails as the runner reports).
  [[nodiscard]] static base::Expected<TitleIntro, extraction::AssetError> load(formats::RomImage rom);

  // One game step: the display advances, the menu counts down, runs and reports its choice.
  [[nodiscard]] base::Expected<TitleAction, ScriptError> step(formats::RomImage rom, platform::ButtonSet buttons,
                                                              Windows& windows);
  // One frame of the display alone (the title demo keeps it moving).
  bool advance(bool start) { return screen_.advance(start); }
  void draw(platform::Frame& frame) const { screen_.draw(frame); }

  // On the title screen with the menu closed, and Start would open it now (a press on the title's
  // first frame is not taken).
  bool idle() const noexcept {
    return menu_state_ == 0 && screen_.phase() == 2 && screen_.frame() + 1 >= screen_.phase_frame() + 2;
  }
  // Runs menu script 0 again at once (a cancelled continue list comes back to the menu).
  [[nodiscard]] base::Expected<void, ScriptError> restart_menu(platform::ButtonSet buttons);

  const IntroScreen& screen() const noexcept { return screen_; }
  IntroScreen& screen() noexcept { return screen_; }
  const ScriptRunner& runner() const noexcept { return runner_; }
  ScriptRunner& runner() noexcept { return runner_; }
  std::uint32_t menu_state() const noexcept { return menu_state_; }
  std::uint32_t countdown() const noexcept { return countdown_; }
  std::uint32_t countdown_limit() const noexcept { return countdown_limit_; }
  std::uint32_t idle_steps() const noexcept { return idle_steps_; }
  bool menu_used() const noexcept { return menu_used_; }

 private:
  TitleIntro(IntroScreen screen, ScriptRunner runner) : screen_(std::move(screen)), runner_(std::move(runner)) {}

  IntroScreen screen_;
  ScriptRunner runner_;
  std::uint32_t menu_state_ = 0;  // 0 no menu, 1 counting down to it, 2 its script running
  std::uint32_t countdown_ = 0;
  std::uint32_t countdown_limit_ = 0;
  std::uint32_t idle_steps_ = 0;
  platform::ButtonSet prev_buttons_{};
  bool menu_used_ = false;
};

}  // namespace game
