/*
 * Runs the title screen as an intro screen animation plus a menu script, and reports which title
 * action the player chose. load fails only when the title graphics cannot be read. step is called
 * once per frame with the held buttons and moves through three menu states: 0 idle, 1 a short
 * countdown after an accepted Start press, and 2 the script runner stepping until it finishes.
 * restart_menu goes straight to state 2 without the countdown.
 */
#include "game-core/game/title_intro.hpp"

#include <utility>

#include "extraction/tellan_text.hpp"
#include "game-core/text/windows.hpp"

namespace game {

// Turns the script's saved selection into an action; any value without a case, such as 2 or 3,
// gives None.
TitleAction title_action_for(std::uint16_t saved_r1) noexcept {
  switch (saved_r1) {
    case 0:
      return TitleAction::NewGame;
    case 1:
      return TitleAction::Continue;
    case 4:
      return TitleAction::MachineGuide;
    case 5:
      return TitleAction::CharacterGuide;
    case 8:
      return TitleAction::Option4;
    case 11:
      return TitleAction::Option5;
    default:
      return TitleAction::None;
  }
}

base::Expected<TitleIntro, extraction::AssetError> TitleIntro::load(formats::RomImage rom) {
  auto graphics = extraction::read_title_graphics(rom);
  if (!graphics) return base::unexpected(graphics.error());
  extraction::StringPositions strings;
  // A missing or failing "title" table is not an error: the runner then starts with empty string
  // positions.
  if (auto table = extraction::load_text_table(rom, "title"); table && *table) strings = std::move(**table);
  return TitleIntro(IntroScreen(*graphics), ScriptRunner("title", std::move(strings)));
}

base::Expected<TitleAction, ScriptError> TitleIntro::step(formats::RomImage rom, platform::ButtonSet buttons,
                                                          Windows& windows) {
  // Only the frame on which Start goes down counts, so holding Start does not press again.
  const bool pressed = buttons.contains(platform::buttons::start) && !prev_buttons_.contains(platform::buttons::start);
  // The screen always advances; it is offered the press only while no menu is in progress.
  const bool accepted = screen_.advance(menu_state_ == 0 && pressed);
  prev_buttons_ = buttons;
  if (menu_state_ == 1) {
    // With a limit of 5, the next four steps raise the countdown to 4, and the fifth starts the
    // script.
    if (countdown_ + 1 < countdown_limit_) {
      ++countdown_;
    } else {
      if (auto started = runner_.start(0); !started) return base::unexpected(started.error());
      menu_state_ = 2;
    }
  } else if (menu_state_ == 2) {
    auto finished = runner_.step(rom, buttons, windows);
    if (!finished) return base::unexpected(finished.error());
    // Going back to state 0 lets a later Start press be accepted again.
    if (*finished) {
      menu_state_ = 0;
      return title_action_for(runner_.saved()[1]);
    }
  } else if (accepted) {
    menu_used_ = true;
    menu_state_ = 1;
    countdown_ = 0;
    // The limit is 4 while the prompt is blank and 5 otherwise, so the script starts one step
    // sooner when it is blank.
    countdown_limit_ = screen_.prompt_blank() ? 4 : 5;
  } else if (!menu_used_ && screen_.phase() == 2 && screen_.phase_frame() < screen_.frame()) {
    // idle_steps_ is never reset, so once the limit is passed the prompt is cleared on every later
    // qualifying step.
    if (++idle_steps_ > kIdleLimit) screen_.clear_prompt_next_frame();
  }
  return TitleAction::None;
}

base::Expected<void, ScriptError> TitleIntro::restart_menu(platform::ButtonSet buttons) {
  if (auto started = runner_.start(0); !started) return base::unexpected(started.error());
  // Taking the held buttons as the previous ones stops a Start still held from counting as a new
  // press.
  prev_buttons_ = buttons;
  menu_state_ = 2;
  return {};
}

}  // namespace game
