#pragma once

// A battle run headless as the game frame runs it: per step the play switches, the drawing
// snapshot, the step, then the song request and the sounds, recorded in that order. A button log
// replays input; each step that changed the phase or played something leaves a trace row.
//
// Also the fixture party and requests the battle tests share, and the fixture's story battle fought
// as a player would with chosen frames drawn (the golden frames, and what picture-dump shows).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "extraction/tellan_battle.hpp"
#include "game-core/battle/battle.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/buttons.hpp"
#include "platform/video.hpp"
#include "romkit/game_state.hpp"

namespace battle_run {

// Three characters in formation on the fixture: character 0 with a kind-15 unit in slot 1,
// character 1 with kind 57 in slot 4, character 2 with kind 15 in slot 0 (units 0, 1, 2); the
// members' records; the message-speed byte as given.
std::vector<romkit::PartyMemberSpec> fixture_party();
std::vector<std::uint8_t> party_image(std::uint8_t message_speed = 0);
// The screens' party: the three above, then character 3 with a large unit (kind 21, unit 3),
// character 4 with a wrecked one (kind 20, unit 4), character 5 without a unit and character 6 with
// unit 5 (kind 20), none of them in formation; deck commands 0..12 learned and none handed out; items 0
// (3), 3 (1), 5 (2) and 6 (4) in stock.
std::vector<std::uint8_t> screens_image(std::uint8_t message_speed = 0);

// The same party armed for aiming: a row weapon of any distance first, then a single-target one.
std::vector<std::uint8_t> armed_party_image(std::uint8_t message_speed = 0);
std::vector<std::uint8_t> image_of(const std::vector<romkit::PartyMemberSpec>& members, std::uint8_t message_speed);
extraction::BattleRequest story_request(formats::RomImage rom, std::uint8_t number);
// A random encounter whose leading pair is (group, index) of the second enemy table and whose other
// slots are empty.
extraction::BattleRequest encounter_request(std::uint8_t group, std::uint8_t index);

// One row of a button log: the button held for one step (none for a pause), then `idle` steps with
// nothing held.
struct LogInput {
  platform::Button button;
  std::uint32_t idle = 0;
};

struct TraceRow {
  std::uint32_t step = 0;
  std::uint8_t phase = 0;
  std::uint8_t outcome = 0;
  std::vector<std::uint16_t> played;  // the song request first, then the sounds
  std::string text() const;
};

class BattleRun {
 public:
  BattleRun(std::vector<std::uint8_t> rom, std::span<const std::uint8_t> state,
            const extraction::BattleRequest& request, std::uint8_t background_a, std::uint8_t background_b,
            bool scripted);

  // The play mode's switches handed over each step; Classic (both off) unless set.
  void set_switches(bool animations_off, bool damage_numbers) {
    animations_off_ = animations_off;
    damage_numbers_ = damage_numbers;
  }

  [[nodiscard]] base::Expected<void, game::GameError> step(platform::ButtonSet buttons);
  // Steps the log through, stopping at the first failure or once the battle has finished.
  [[nodiscard]] base::Expected<void, game::GameError> play(std::span<const LogInput> log);
  // Steps with nothing held until the battle has finished, at most `limit` steps.
  [[nodiscard]] base::Expected<void, game::GameError> finish(std::uint32_t limit);

  // Steps until the battle has finished, at most `limit` steps, answering as a player would: A (a
  // press, then a release) at every message or list that waits for it; at the stat screen the first
  // stat still below 200; Fight at the intro menu; while aiming, down to the first weapon at the
  // opponents the unit can pay for, A on it and A on the area the mode offers. With `until`, stops once the phase is that one.
  [[nodiscard]] base::Expected<void, game::GameError> finish_answering(std::uint32_t limit,
                                                                       std::optional<std::uint8_t> until = {});

  const game::Battle& battle() const noexcept { return battle_; }
  game::Battle& battle() noexcept { return battle_; }
  const game::Windows& windows() const noexcept { return windows_; }
  game::Windows& windows() noexcept { return windows_; }
  std::uint32_t steps() const noexcept { return steps_; }
  const std::vector<TraceRow>& trace() const noexcept { return trace_; }
  // One row per unit turn that chose its command: the actor, the command and plan, the results
  // (landed, second wording, destroyed), every unit's HP and the generator.
  const std::vector<std::string>& turns() const noexcept { return turns_; }
  // Everything played, in the order the game would play it.
  const std::vector<std::uint16_t>& played() const noexcept { return played_; }
  // The press finish_answering makes now, if any.
  std::optional<platform::Button> answer() const;

 private:

  std::vector<std::uint8_t> rom_;
  game::Windows windows_;
  game::Battle battle_;
  std::uint32_t steps_ = 0;
  std::vector<TraceRow> trace_;
  std::vector<std::string> turns_;
  std::vector<std::uint16_t> played_;
  bool animations_off_ = false;
  bool damage_numbers_ = false;
};

// The moments of a fought battle whose frames are drawn, each at the first step after which it
// holds: the intro's slide, the round menu, the readouts shown with L, a unit's command prompt, an
// enemy's result display with its damage number, a destroyed unit's 24th frame, the closing fade.
inline constexpr std::array<std::string_view, 7> kFightMoments{
    "intro-slide", "round-menu", "readouts", "turn-prompt", "enemy-result", "destroyed", "closing-fade"};

struct FightFrame {
  std::string_view moment;
  std::uint32_t step = 0;  // the run's step count when it was drawn
  platform::Frame frame;
};

struct Fight {
  // Story battle 0 of the fixture with the three-unit party (message speed 2), animations off and
  // damage numbers on.
  std::unique_ptr<BattleRun> run;
  std::vector<FightFrame> frames;  // in the order they were drawn
  std::string log;                 // the presses made: A, v, ^ and L; K for a message box's key
};

// How a fight is played beyond its defaults (animations off, command 1 at every prompt).
struct FightOptions {
  bool animations_off = true;
  // Command 0 (Fight) at the first unit prompt, command 1 at every later one.
  bool fight_first = false;
  // Called after every step, before the moments are drawn.
  std::function<void(const BattleRun&)> watch;
};

// Fights story battle 0 on `rom` as a player would, one press and one release at a time: L once at
// the first round menu, Fight at the intro and round menus (Retreat from round `retreat_at` on),
// command 1 at every unit's prompt; at most `limit` steps. Each moment's frame is drawn with the
// skin and renderer as the game draws after a step.
[[nodiscard]] base::Expected<Fight, game::GameError> fight_story_battle(std::vector<std::uint8_t> rom,
                                                                       std::uint32_t retreat_at,
                                                                       const gba::WindowSkin& skin,
                                                                       const game::TextRenderer& renderer,
                                                                       std::uint32_t limit,
                                                                       const FightOptions& options = {});


// Drives a battle through its intro menu and screens as a player would: presses held for two steps
// and released, each given once the screen waits for it.
class ScreenDriver {
 public:
  explicit ScreenDriver(BattleRun& run) : run_(run) {}

  // Steps with nothing held until `done`, at most `limit` steps; false when it never came.
  [[nodiscard]] bool until(const std::function<bool()>& done, int limit = 3000);
  [[nodiscard]] bool press(platform::Button b);
  // The intro menu's row, once the menu waits for its choice.
  [[nodiscard]] bool choose(std::size_t row);
  // A press once the formation screen's list choice, its slot choice or the deck menu's list waits.
  [[nodiscard]] bool formation_press(platform::Button b);
  [[nodiscard]] bool slot_press(platform::Button b);
  [[nodiscard]] bool deck_press(platform::Button b);
  // A press once the intro's pause menu takes keys: past its fade-in, owing no frames, its script
  // waiting for a key or a list choice.
  [[nodiscard]] bool menu_press(platform::Button b);
  bool menu_takes_keys() const;
  bool at_intro_menu() const;

 private:
  BattleRun& run_;
};

}  // namespace battle_run
