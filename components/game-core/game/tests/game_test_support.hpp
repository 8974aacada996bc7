#pragma once

// Shared pieces of the game frame's tests: the fixture cartridge, a hook that writes down what it
// hears, scripted screens that stand in for the title and the title demo, and a way through the
// name entry.

#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game-core/game/game.hpp"
#include "game-core/game/screens.hpp"
#include "romkit/fixture.hpp"

namespace game_test {

inline std::shared_ptr<const std::vector<std::uint8_t>> fixture_rom() {
  static const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom());
  return rom;
}

inline platform::ButtonSet press(platform::Button button) {
  platform::ButtonSet set;
  set.insert(button);
  return set;
}

using EventLog = std::shared_ptr<std::vector<game::GameEvent>>;

class RecordingHook : public game::GameHook {
 public:
  explicit RecordingHook(EventLog log, std::string_view name = "recorder",
                         std::optional<std::uint64_t> cue_answer = std::nullopt)
      : log_(std::move(log)), name_(name), cue_answer_(cue_answer) {}
  std::string_view name() const override { return name_; }
  void on_event(const game::GameEvent& event) override { log_->push_back(event); }
  std::optional<std::uint64_t> song_for_cue(std::uint8_t) const override { return cue_answer_; }

 private:
  EventLog log_;
  std::string_view name_;
  std::optional<std::uint64_t> cue_answer_;
};

// Installs a recorder and returns its log.
inline EventLog record(game::Game& game, std::string_view name = "recorder") {
  auto log = std::make_shared<std::vector<game::GameEvent>>();
  game::install_hook(game.hooks(), std::make_unique<RecordingHook>(log, name));
  return log;
}

// The events of one type, in order.
template <typename Event>
std::vector<Event> events_of(const std::vector<game::GameEvent>& log) {
  std::vector<Event> found;
  for (const auto& e : log) {
    if (const auto* event = std::get_if<Event>(&e.kind)) found.push_back(*event);
  }
  return found;
}

// What the scripted screens are told to do and what they saw.
struct Script {
  std::deque<std::optional<std::uint8_t>> title_actions;  // one per title step; none afterwards
  bool waits_for_start = true;
  std::uint32_t idle_count = 0;
  std::optional<game::ScriptError> title_failure;
  std::optional<extraction::AssetError> load_failure;
  std::uint32_t menus_reopened = 0;
  std::uint32_t demo_steps = 0;  // 0: no demo starts
  std::uint32_t titles_loaded = 0;
  std::vector<std::uint64_t> demo_alternates;
};

class ScriptedTitle final : public game::TitleScreen {
 public:
  explicit ScriptedTitle(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  base::Expected<std::optional<std::uint8_t>, game::ScriptError> step(formats::RomImage, platform::ButtonSet,
                                                                      game::Windows&) override {
    if (script_->title_failure) return base::unexpected(*script_->title_failure);
    if (script_->title_actions.empty()) return std::optional<std::uint8_t>{};
    auto action = script_->title_actions.front();
    script_->title_actions.pop_front();
    return action;
  }
  bool waits_for_start() const override { return script_->waits_for_start; }
  std::uint32_t idle_count() const override { return script_->idle_count; }
  base::Expected<void, game::ScriptError> reopen_menu(platform::ButtonSet) override {
    ++script_->menus_reopened;
    return {};
  }
  void draw(platform::Frame& frame) const override { frame.fill(platform::Rgb{0, 0, 200}); }
  std::optional<game::TitleIntro> take_intro() override { return std::nullopt; }

 private:
  std::shared_ptr<Script> script_;
};

class ScriptedDemo final : public game::TitleDemoScreen {
 public:
  explicit ScriptedDemo(std::uint32_t steps) : left_(steps) {}
  base::Expected<bool, game::GameError> step(formats::RomImage, platform::ButtonSet, game::Windows&) override {
    return --left_ == 0;
  }
  std::vector<std::uint16_t> take_sounds() override { return {}; }
  void snapshot_for_draw() override {}
  void draw(platform::Frame& frame, const game::Windows&, const gba::WindowSkin&,
            const game::TextRenderer&) const override {
    frame.fill(platform::Rgb{9, 9, 9});
  }

 private:
  std::uint32_t left_;
};

class ScriptedScreens final : public game::GameScreens {
 public:
  explicit ScriptedScreens(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  base::Expected<std::unique_ptr<game::TitleScreen>, extraction::AssetError> load_title(formats::RomImage) override {
    if (script_->load_failure) return base::unexpected(*script_->load_failure);
    ++script_->titles_loaded;
    return std::unique_ptr<game::TitleScreen>(std::make_unique<ScriptedTitle>(script_));
  }
  std::unique_ptr<game::TitleDemoScreen> start_title_demo(formats::RomImage, std::unique_ptr<game::TitleScreen>&,
                                                          std::uint64_t alternate, platform::ButtonSet) override {
    if (script_->demo_steps == 0) return nullptr;
    script_->demo_alternates.push_back(alternate);
    script_->idle_count = 0;
    return std::make_unique<ScriptedDemo>(script_->demo_steps);
  }

 private:
  std::shared_ptr<Script> script_;
};

// One press and release of a button, as the game sees it (a button acts one step after it is passed).
[[nodiscard]] inline bool tap(game::Game& game, platform::Button button) {
  return game.step(press(button)) && game.step({});
}

// The name entry of a running game.
inline const game::NameEntry* name_entry(const game::Game& game) {
  const auto* phase = std::get_if<game::GamePhase::NameEntry>(&game.phase().kind);
  return phase != nullptr ? &phase->screen : nullptr;
}

// In the name entry: Start, then A on "yes" once the question waits for its answer. True when the
// game has left the name entry.
[[nodiscard]] inline bool confirm_name(game::Game& game) {
  if (!tap(game, platform::buttons::start)) return false;
  for (int i = 0; i < 200; ++i) {
    const game::NameEntry* entry = name_entry(game);
    if (entry == nullptr) return false;
    if (entry->script().wait() == game::ScriptWait::Choice) break;
    if (!game.step({})) return false;
  }
  if (!tap(game, platform::buttons::a)) return false;
  // The answer ends the question's script on the step after it is taken.
  for (int i = 0; i < 3 && game.phase_kind() == game::GamePhaseKind::NameEntry; ++i) {
    if (!game.step({})) return false;
  }
  return game.phase_kind() == game::GamePhaseKind::NameEntryClosing;
}

// The fixture cartridge's bytes, built once.
inline const std::vector<std::uint8_t>& fixture_image() {
  static const std::vector<std::uint8_t> rom = romkit::make_fixture_rom(romkit::Revision::R1);
  return rom;
}

// The fixture's roaming map and the enemy object that walks it.
inline constexpr std::uint64_t kRoamingMap = 5;
inline constexpr std::size_t kEnemy = 1;

inline game::Game make(base::Expected<game::Game, game::GameError> made) {
  if (!made) {
    ADD_FAILURE() << fmt::format("{}", made.error());
    std::abort();
  }
  return std::move(*made);
}

inline game::Game first_room() {
  auto made = game::Game::new_in_first_room(fixture_rom());
  if (!made) std::abort();
  return std::move(*made);
}

// The songs started, in order.
inline std::vector<std::uint64_t> songs(const std::vector<game::GameEvent>& log) {
  std::vector<std::uint64_t> found;
  for (const auto& e : events_of<game::GameEvent::SongStarted>(log)) found.push_back(e.song);
  return found;
}

}  // namespace game_test
