// Continuing a saved game from the title: the list of save sources, the continue list, the
// Continuing phase with its messages, and taking the loaded save into its map.

#include <algorithm>
#include <utility>

#include "extraction/maps.hpp"
#include "formats/progress.hpp"
#include "game-core/game/game.hpp"
#include "game_shared.hpp"

namespace game {

namespace {

// Handles continuing a saved game from the title. start_continue gathers the autosave and every
// slot. With fewer than two sources or nothing saved, it continues at once from slot 0; otherwise
// it opens a list whose cursor starts on the newest written save. step_slot_list then continues
// from the chosen entry or reopens the title menu. continue_from reads the save into pending_load_
// and moves the title into the Continuing phase. step_continuing waits, shows a message unless the
// load was a good first copy, and apply_pending_load then enters the saved map or returns to the
// title.
constexpr std::uint32_t kQuietLoadSteps = 75;  // a good first copy: no message
constexpr std::uint32_t kMessageDelaySteps = 40;
constexpr std::uint32_t kAfterMessageSteps = 16;
constexpr std::uint16_t kMessageOtherCopy = 12;
constexpr std::uint16_t kMessageNoSave = 10;
constexpr std::uint16_t kMessageBroken = 11;
constexpr std::uint16_t kOpeningMap = 4;

// 0 a good first copy (or nothing read), 1 a later copy, 2 no save, 3 every copy damaged.
std::uint32_t load_kind(const std::optional<SaveSummary>& load) {
  if (!load) return 0;
  // The number is the index of the summary's alternative, so the order of kinds in SaveSummary
  // fixes these values.
  return static_cast<std::uint32_t>(load->kind.index());
}

}  // namespace

std::vector<SaveSource> Game::save_sources() {
  std::vector<SaveSource> sources;
  // The autosave is listed only when there is a save writer and only when it holds something, and
  // it always comes first. Every slot is listed, empty or not.
  if (save_writer_) {
    SlotSummary autosave = slot_summary(SaveSourceKind::Autosave, 0);
    if (!std::holds_alternative<SlotSummary::Empty>(autosave.kind)) {
      sources.push_back({SaveSourceKind::Autosave, 0, std::move(autosave)});
    }
  }
  for (std::size_t i = 0; i < slot_storages_.size(); ++i) {
    sources.push_back({SaveSourceKind::Slot, i, slot_summary(SaveSourceKind::Slot, i)});
  }
  return sources;
}

std::optional<std::filesystem::file_time_type> Game::written_time(const SaveSource& source) {
  if (source.kind == SaveSourceKind::Autosave) {
    if (!save_writer_) return std::nullopt;
    return save_writer_->metadata();
  }
  // A slot index out of range has no time, just as an autosave without a writer has none.
  if (source.index >= slot_storages_.size()) return std::nullopt;
  return slot_storages_[source.index]->modified();
}

std::optional<std::size_t> Game::latest_written(std::span<const SaveSource> sources) {
  std::optional<std::filesystem::file_time_type> latest;
  std::optional<std::size_t> first_game;
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (sources[i].summary.saved() == nullptr) continue;
    if (!first_game) first_game = i;
    const auto written = written_time(sources[i]);
    // Only a strictly newer time replaces the choice, so when times are equal the earlier source
    // wins.
    if (written && (!latest || *written > *latest)) {
      latest = written;
      chosen = i;
    }
  }
  // If no saved source has a known time, the first saved source is chosen; if nothing is saved at
  // all, nothing is.
  return chosen ? chosen : first_game;
}

base::Expected<void, GameError> Game::start_continue(GamePhase& phase, platform::ButtonSet buttons) {
  std::vector<SaveSource> sources = save_sources();
  const bool any_save = std::any_of(sources.begin(), sources.end(), [](const SaveSource& s) {
    return !std::holds_alternative<SlotSummary::Empty>(s.summary.kind);
  });
  // With fewer than two sources or nothing saved there is no choice to offer, and slot 0 is loaded
  // directly. With no slots at all, that load reads nothing and gives no save.
  if (sources.size() < 2 || !any_save) {
    continue_from(phase, SaveSourceKind::Slot, 0);
    return {};
  }
  windows_.close(false, 0);
  std::vector<SlotSummary> summaries;
  std::vector<std::optional<std::filesystem::file_time_type>> written;
  for (const SaveSource& source : sources) {
    summaries.push_back(source.summary);
    written.push_back(written_time(source));
  }
  // The autosave, when listed, is always the first source, so checking the front is enough.
  const bool autosave_listed = sources.front().kind == SaveSourceKind::Autosave;
  SaveSlots list = SaveSlots::for_continue(std::move(summaries), autosave_listed, written);
  list.cursor = latest_written(sources).value_or(0);
  list.draw_list(buttons, windows_);
  slot_list_ = std::make_unique<SaveSlots>(std::move(list));
  slot_sources_ = std::move(sources);
  return {};
}

base::Expected<void, GameError> Game::step_slot_list(GamePhase& phase, platform::ButtonSet buttons) {
  auto choice = slot_list_->update(*rom_, buttons, windows_);
  if (!choice) return base::unexpected(script_error(std::move(choice.error())));
  if (std::holds_alternative<SlotChoice::Stay>(choice->kind)) return {};
  slot_list_->close(windows_);
  slot_list_.reset();
  const auto* chosen = std::get_if<SlotChoice::Chosen>(&choice->kind);
  // Any choice other than Chosen, or an index outside the source list, goes back to the title's
  // menu. This path needs the phase to still be Title.
  if (chosen != nullptr && chosen->index < slot_sources_.size()) {
    const SaveSource source = slot_sources_[chosen->index];
    continue_from(phase, source.kind, source.index);
    return {};
  }
  auto& title = std::get<GamePhase::Title>(phase.kind);
  if (auto reopened = title.title->reopen_menu(buttons); !reopened) {
    return base::unexpected(script_error(std::move(reopened.error())));
  }
  return {};
}

void Game::continue_from(SaveSourceKind kind, std::size_t index) { continue_from(phase_, kind, index); }

void Game::continue_from(GamePhase& phase, SaveSourceKind kind, std::size_t index) {
  notify_hooks(hooks_, GameEvent::ContinueStarted{});
  pending_load_ = load_save(kind, index);
  // Only a slot continue is remembered; continuing from the autosave leaves continued_slot_ empty.
  continued_slot_.reset();
  if (kind == SaveSourceKind::Slot) continued_slot_ = index;
  // With the tracker reset, the first quiet map after the load is only recorded and does not
  // autosave.
  autosave_tracker_.reset();
  // Called outside the title, this only prepares the load and leaves the phase unchanged.
  if (phase.which() != GamePhaseKind::Title) return;
  windows_.close(false, 0);
  sound_driver_.stop_first_player();
  auto title = std::move(std::get<GamePhase::Title>(phase.kind).title);
  phase = GamePhase::Continuing{std::move(title), 0, 0};
}

base::Expected<void, GameError> Game::step_continuing(GamePhase& phase, platform::ButtonSet buttons) {
  auto& continuing = std::get<GamePhase::Continuing>(phase.kind);
  const std::uint32_t kind = load_kind(pending_load_);
  // A good first copy waits 75 steps with no message, then loads.
  if (kind == 0) {
    if (++continuing.counter >= kQuietLoadSteps) return apply_pending_load(phase);
    return {};
  }
  switch (continuing.stage) {
    case 0: {
      if (++continuing.counter < kMessageDelaySteps) return {};
      // After 40 steps the message matches the kind: 12 for a later copy, 10 for no save, 11 for
      // damaged copies.
      const std::uint16_t message = kind == 1 ? kMessageOtherCopy : kind == 2 ? kMessageNoSave : kMessageBroken;
      if (auto started = start_dialogue_script(message); !started) return started;
      continuing.stage = 1;
      return {};
    }
    case 1: {
      auto finished = dialogue_runner_.step(*rom_, buttons, windows_);
      if (!finished) return base::unexpected(script_error(std::move(finished.error())));
      if (!*finished) return {};
      // Only a later copy waits 16 more steps after its message; no save and damaged copies go
      // straight to apply_pending_load.
      if (kind != 1) return apply_pending_load(phase);
      continuing.stage = 2;
      continuing.counter = 0;
      return {};
    }
    default:
      if (++continuing.counter >= kAfterMessageSteps) return apply_pending_load(phase);
      return {};
  }
}

base::Expected<void, GameError> Game::apply_pending_load() { return apply_pending_load(phase_); }

base::Expected<void, GameError> Game::apply_pending_load(GamePhase& phase) {
  // The pending load is used up here, whatever the outcome.
  const std::optional<SaveSummary> load = std::exchange(pending_load_, std::nullopt);
  const SlotRecord* record = load ? load->record() : nullptr;
  std::optional<formats::Progress> progress;
  if (record != nullptr) {
    if (auto read = formats::read_progress(record->state)) progress = *read;
  }
  // Without a readable progress record, or if the state image cannot be loaded, the game goes back
  // to the title.
  if (!progress || !load_state_image(record->state, record->name, record->stats)) return show_title(phase, true);
  // Entering the saved map rolls its area's enemies again.
  area_enemies_.known = 0;
  // A save in the opening map from before the opening was done restarts the first room instead of
  // entering the saved point.
  if (!windows_.has_flag(kOpeningDoneFlag) && progress->map == kOpeningMap) return start_first_room(phase);
  // The full fade and the fade-in wait are set before enter_room, so the room scripts it runs find
  // them already in place.
  events_.fade_level = kFullFade;
  screen_fade_ = kFullFade;
  events_.wait = RunnerWait::FadeIn{0, 0, 1, 0};
  if (auto entered = enter_room(progress->map, progress->x, progress->y); !entered) return entered;
  std::optional<std::uint64_t> song;
  // The song comes from the save's progress word when it is nonzero, then from a hook, then from
  // the map's ROM music. It is played even if the same song is already playing.
  if (progress->progress_word != 0) song = progress->progress_word;
  const std::uint16_t map = progress->map;
  if (!song) song = hooks_.ask([map](const GameHook& hook) { return hook.song_for(map); });
  if (!song) {
    if (const auto music = extraction::read_map_music(*rom_, progress->map)) song = *music;
  }
  if (song) {
    if (auto played = play_song(*song); !played) return played;
  }
  scroll_x_ = 0;
  scroll_y_ = 0;
  phase = GamePhase::Field{};
  return {};
}

}  // namespace game
