// Game::step: the work every step does around the phase, then the phase's own work.

#include <algorithm>
#include <utility>

#include "extraction/new_game.hpp"
#include "formats/progress.hpp"
#include "game-core/game/game.hpp"
#include "game_shared.hpp"

namespace game {

namespace {

constexpr std::uint32_t kTitleDemoIdleSteps = 599;
constexpr std::uint32_t kClosingMusicStops = 43;
constexpr std::uint32_t kClosingEntersRoom = 67;
constexpr std::uint8_t kActionNewGame = 0;
constexpr std::uint8_t kActionContinue = 1;
constexpr std::uint8_t kActionMachineGuide = 2;
constexpr std::uint8_t kActionCharacterGuide = 3;
constexpr std::uint8_t kCueTitle = 0;
constexpr std::uint8_t kCueNameEntry = 1;
constexpr std::uint8_t kCueTitleStart = 4;
constexpr std::uint8_t kSoundAutoTextToggle = 64;
[[maybe_unused]] constexpr std::uint8_t kMenuClosed = 2;
constexpr std::uint32_t kProgressCheckSteps = 30;
constexpr std::uint32_t kPauseMenuBuilt = 33;
constexpr std::uint32_t kBackgroundDrift = 0x1000;  // 1/16 pixel a step

bool pressed(platform::ButtonSet now, platform::ButtonSet before, platform::Button button) {
  return now.contains(button) && !before.contains(button);
}

bool counts_play_time(GamePhaseKind phase) {
  return phase == GamePhaseKind::Field || phase == GamePhaseKind::PauseOpening || phase == GamePhaseKind::Menu;
}

bool any_window_open(const Windows& windows) {
  return std::any_of(windows.slots().begin(), windows.slots().end(), [](const Window& w) { return w.in_use(); });
}

bool message_window_shown(const Windows& windows) {
  return std::any_of(windows.slots().begin(), windows.slots().end(),
                     [](const Window& w) { return w.in_use() && w.visible && w.is_message_window(); });
}

// Takes the phase out of the game for the length of its work and always puts it (or what replaced
// it) back, so that no failure can leave the game in the placeholder Blank.
class TakenPhase {
 public:
  explicit TakenPhase(GamePhase& slot) : slot_(slot), phase_(std::exchange(slot, GamePhase::Blank{})) {}
  ~TakenPhase() { slot_ = std::move(phase_); }
  TakenPhase(const TakenPhase&) = delete;
  TakenPhase& operator=(const TakenPhase&) = delete;
  GamePhase& get() noexcept { return phase_; }

 private:
  GamePhase& slot_;
  GamePhase phase_;
};

}  // namespace

base::Expected<void, GameError> Game::step(platform::ButtonSet passed) {
  // 1. The buttons of the previous call act now; "pressed" compares them with the call before.
  const platform::ButtonSet before = prev_buttons_;
  prev_buttons_ = cur_buttons_;
  cur_buttons_ = passed.game();
  const platform::ButtonSet buttons = prev_buttons_;
  const bool start_pressed = pressed(buttons, before, platform::buttons::start);
  const bool select_pressed = pressed(buttons, before, platform::buttons::select);

  // 2-4. Counts and the frame event. Play time counts real frames, also while fast-forwarding.
  ++step_count_;
  if (counts_play_time(phase_kind())) {
    if (++frame_substep_ >= steps_per_frame_) {
      frame_substep_ = 0;
      statistics_.play_frames = saturating_add(statistics_.play_frames, 1);
    }
  }
  notify_hooks(hooks_, GameEvent::Frame{step_count_});

  // 5. Finished autosaves.
  if (save_writer_) {
    for (auto& result : save_writer_->poll()) {
      if (result.error) {
        notify_hooks(hooks_, GameEvent::SaveReport{std::move(*result.error)});
      } else {
        notify_hooks(hooks_, GameEvent::SaveWritten{result.id});
      }
    }
  }

  // 6. Switches.
  if (field_) field_->touch_suppressed = touch_suppressed_;
  if (boxes_.battle) {
    const bool classic = play_mode_.is_classic();
    boxes_.battle->set_play_switches(!classic && !play_mode_.enhanced->battle_animations,
                                     !classic && play_mode_.enhanced->damage_numbers, achievements_.stopped());
  }
  windows_.set_auto_text(!play_mode_.is_classic() && play_mode_.enhanced->auto_text);

  // 7. What the next drawing shows.
  if (field_) field_->cached_draw_list = field_->draw_list();
  if (boxes_.battle) boxes_.battle->snapshot_for_draw();
  if (boxes_.cutscene) boxes_.cutscene->snapshot_for_draw();
  if (boxes_.crawl) boxes_.crawl->snapshot_for_draw();
  windows_.freeze_all();
  if (auto* demo = std::get_if<GamePhase::TitleDemo>(&phase_.kind)) demo->demo->snapshot_for_draw();

  // 8. Screen effects set by event commands and the runner's fade.
  screen_fade_ = events_.fade_level;
  brighten_level_ = flash_level_;
  fade_white_ = fade_to_white_;

  // 9. Select toggles auto text over a message in Enhanced play.
  if (select_pressed && !play_mode_.is_classic() && phase_kind() == GamePhaseKind::Field && !event_menu_open() &&
      message_window_shown(windows_)) {
    Enhancements switches = *play_mode_.enhanced;
    switches.auto_text = !switches.auto_text;
    windows_.play_sound(kSoundAutoTextToggle);
    windows_.set_auto_text(switches.auto_text);
    change_enhancements(PlayMode::with(switches));
  }

  // 10. The phase.
  {
    TakenPhase taken(phase_);
    if (auto done = step_phase(taken.get(), buttons, start_pressed); !done) return done;
  }

  // 11. Achievements belong to Enhanced play only.
  if (!play_mode_.is_classic()) {
    if (auto done = step_achievements(); !done) return done;
  }

  // 12-13. Queued sounds, then one frame of the driver.
  for (const std::uint8_t song : windows_.take_queued_sounds()) {
    if (auto played = sound_driver_.play_song(song); !played) {
      return base::unexpected(GameError(GameError::Sound{played.error()}));
    }
  }
  if (auto frame = sound_driver_.frame(); !frame) {
    return base::unexpected(GameError(GameError::Sound{frame.error()}));
  }
  return {};
}

base::Expected<void, GameError> Game::step_achievements() {
  achievements_.ending_reached(boxes_.crawl != nullptr, statistics_);
  if (field_idle() && ++progress_check_count_ >= kProgressCheckSteps) {
    progress_check_count_ = 0;
    check_achievement_progress();
  }
  // A pop-up waits while the screen fades.
  if (screen_fade_ == 0 && achievements_.advance_popup()) {
    if (auto played = play_song(kAchievementSong); !played) return played;
  }
  flush_achievement_reports();
  return {};
}

// The quiet field on which Start would open the pause menu, with no box busy.
bool Game::field_idle() const {
  return phase_kind() == GamePhaseKind::Field && !boxes_.cutscene && !boxes_.crawl && !boxes_.battle &&
         !event_menu_open() && field_quiet();
}

void Game::update_camera() {
  const CameraPosition camera = field_->camera();
  if (camera_memory_.valid) {
    // A jump too large for 32 bits of 16.16 adds nothing.
    const auto delta = [](std::uint64_t now, std::uint64_t before) -> std::uint32_t {
      const std::uint64_t diff = now - before;
      const auto signed_diff = static_cast<std::int64_t>(diff);
      if (signed_diff < INT32_MIN || signed_diff > INT32_MAX) return 0;
      return static_cast<std::uint32_t>(diff) << 16;
    };
    scroll_x_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(scroll_x_) + delta(camera.x, camera_memory_.x));
    scroll_y_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(scroll_y_) + delta(camera.y, camera_memory_.y));
  }
  camera_memory_ = CameraMemory{true, camera.x, camera.y};
  scroll_x_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(scroll_x_) + kBackgroundDrift);
  field_->background_x = scroll_x_;
  field_->background_y = scroll_y_;
}

// The achievements judge the state image as a save would write it now: the live story flags, area,
// counter and money in place of the image's own.
void Game::check_achievement_progress() {
  std::vector<std::uint8_t> state = state_image_;
  if (!store_live_progress(state, live_progress_, false)) state = state_image_;
  achievements_.check_progress(formats::RomImage(*rom_), state, statistics_);
}

base::Expected<void, GameError> Game::step_phase(GamePhase& phase, platform::ButtonSet buttons, bool start_pressed) {
  const formats::RomImage rom(*rom_);
  switch (phase.which()) {
    case GamePhaseKind::Logo: {
      auto& logo = std::get<GamePhase::Logo>(phase.kind);
      if (++logo.counter >= kLogoSteps) return show_title(phase, true);
      return {};
    }
    case GamePhaseKind::Title:
      return step_title(phase, buttons, start_pressed);
    case GamePhaseKind::TitleDemo: {
      auto& demo = std::get<GamePhase::TitleDemo>(phase.kind);
      auto ended = demo.demo->step(rom, buttons, windows_);
      if (!ended) return base::unexpected(std::move(ended.error()));
      for (const std::uint16_t sound : demo.demo->take_sounds()) {
        if (auto played = play_song(sound); !played) return played;
      }
      if (!*ended) return {};
      demo_alternate_ ^= 1;
      windows_.close(false, 0);
      return show_title(phase, true);
    }
    case GamePhaseKind::NameEntry: {
      auto& entry = std::get<GamePhase::NameEntry>(phase.kind);
      auto finished = entry.screen.step(rom, buttons, windows_);
      if (!finished) return base::unexpected(std::move(finished.error()));
      if (!*finished) return {};
      take_hero_name(entry.screen);
      windows_.close(false, 0);
      notify_hooks(hooks_, GameEvent::HeroNamed{hero_name_});
      // Emplaced, not assigned: gcc 12 at -O3 takes the variant's move assignment here for a delete of
      // a pointer into `phase`.
      phase.kind.emplace<GamePhase::NameEntryClosing>(
          GamePhase::NameEntryClosing{std::make_unique<NameEntry>(std::move(entry.screen)), 0});
      return {};
    }
    case GamePhaseKind::NameEntryClosing: {
      auto& closing = std::get<GamePhase::NameEntryClosing>(phase.kind);
      ++closing.counter;
      if (closing.counter == kClosingMusicStops) sound_driver_.stop_first_player();
      if (closing.counter >= kClosingEntersRoom) return start_first_room(phase);
      return {};
    }
    case GamePhaseKind::Field:
      return step_field(phase, buttons, start_pressed);
    case GamePhaseKind::PauseOpening:
      // The objects go on while the screen darkens; the menu is built at the end of the fade.
      if (field_) static_cast<void>(field_->step_objects({}));
      if (++std::get<GamePhase::PauseOpening>(phase.kind).counter >= kPauseMenuBuilt) return build_pause_menu(phase);
      return {};
    case GamePhaseKind::Menu:
      return step_menu(phase, buttons);
    case GamePhaseKind::Guides: {
      auto& guides = std::get<GamePhase::Guides>(phase.kind);
      auto stepped = guides.guide->update(rom, buttons, windows_);
      if (!stepped) return base::unexpected(GameError(GameError::Guide{std::move(stepped.error())}));
      if (guides.guide->state != kGuideClosed) return {};
      windows_.close(false, 0);
      return show_title(phase, false);
    }
    case GamePhaseKind::Continuing:
      return step_continuing(phase, buttons);
    case GamePhaseKind::Blank:
    case GamePhaseKind::Exit:
      return {};
  }
  return {};
}

base::Expected<void, GameError> Game::step_title(GamePhase& phase, platform::ButtonSet buttons, bool start_pressed) {
  if (slot_list_) return step_slot_list(phase, buttons);
  auto& title = std::get<GamePhase::Title>(phase.kind);
  if (start_pressed && !any_window_open(windows_) && title.title->waits_for_start()) {
    if (auto played = play_cue_song(kCueTitleStart); !played) return played;
  }
  auto action = title.title->step(*rom_, buttons, windows_);
  if (!action) return base::unexpected(script_error(std::move(action.error())));
  if (*action == kActionNewGame) {
    if (auto started = start_new_game(phase, buttons); !started) return started;
  } else if (*action == kActionMachineGuide || *action == kActionCharacterGuide) {
    return open_guides(phase, *action == kActionCharacterGuide);
  } else if (*action == kActionContinue) {
    if (auto started = start_continue(phase, buttons); !started) return started;
  }
  if (phase.which() == GamePhaseKind::Title && title.title->idle_count() > kTitleDemoIdleSteps) {
    if (auto demo = screens_->start_title_demo(*rom_, title.title, demo_alternate_, buttons)) {
      phase = GamePhase::TitleDemo{std::move(demo)};
    }
  }
  return {};
}

base::Expected<void, GameError> Game::show_title(GamePhase& phase, bool play_cue) {
  auto title = screens_->load_title(*rom_);
  if (!title) return base::unexpected(GameError(GameError::Boot{std::move(title.error())}));
  phase = GamePhase::Title{std::move(*title)};
  notify_hooks(hooks_, GameEvent::TitleShown{});
  if (play_cue) return play_cue_song(kCueTitle);
  return {};
}

namespace {

// The title under a guide's opening fade; none while the guide is being built.
class TitleBackdrop final : public GuideBackdrop {
 public:
  explicit TitleBackdrop(std::unique_ptr<TitleScreen> title) : title_(std::move(title)) {}
  void draw(platform::Frame& frame) const override {
    if (title_) title_->draw(frame);
  }

 private:
  std::unique_ptr<TitleScreen> title_;
};

}  // namespace

base::Expected<void, GameError> Game::open_guides(GamePhase& phase, bool character_guide) {
  std::vector<std::uint8_t> image;
  const std::vector<SaveSource> sources = save_sources();
  if (const auto latest = latest_written(sources)) {
    const SaveSummary loaded = load_save(sources[*latest].kind, sources[*latest].index);
    if (loaded.record() != nullptr) image = loaded.record()->state;
  }
  if (image.empty()) {
    auto state = extraction::new_game_state(*rom_);
    if (!state) return base::unexpected(GameError(GameError::SaveData{std::move(state.error())}));
    image = std::move(*state);
  }
  auto* title = std::get_if<GamePhase::Title>(&phase.kind);
  if (title == nullptr) return {};
  // The title goes to the guide only once the guide is built: a guide that fails leaves the title
  // as it was, windows and all.
  auto guide = GuideScreen::create(*rom_, character_guide, std::move(image), std::make_unique<TitleBackdrop>(nullptr));
  if (!guide) return base::unexpected(GameError(GameError::Guide{std::move(guide.error())}));
  guide->previous = std::make_unique<TitleBackdrop>(std::move(title->title));
  windows_.close(false, 0);
  phase = GamePhase::Guides{std::make_unique<GuideScreen>(std::move(*guide))};
  return {};
}

base::Expected<void, GameError> Game::start_new_game(GamePhase& phase, platform::ButtonSet buttons) {
  auto state = extraction::new_game_state(*rom_);
  if (!state) return base::unexpected(GameError(GameError::SaveData{std::move(state.error())}));
  state_image_ = std::move(*state);
  continued_slot_.reset();
  autosave_tracker_.reset();
  statistics_ = StatsRecord{};
  live_progress_ = LiveProgress{};
  windows_.clear_flags();
  auto entry = NameEntry::create(*rom_, hero_name_, buttons);
  if (!entry) return base::unexpected(std::move(entry.error()));
  entry->open(windows_);
  phase = GamePhase::NameEntry{std::move(*entry)};
  return play_cue_song(kCueNameEntry);
}

void Game::take_hero_name(const NameEntry& entry) {
  hero_name_ = entry.name_text();
  windows_.set_hero_name(hero_name_);
  // The state keeps the name as the cartridge does, in eight Shift_JIS units; a save's name record
  // keeps it whole (hero_name_).
  if (auto progress = formats::read_progress(state_image_)) {
    progress->name = entry.encoded_name().units;
    // The image has just been read at its right length, so the write cannot fail.
    static_cast<void>(formats::write_progress(*progress, state_image_));
  }
}

}  // namespace game
