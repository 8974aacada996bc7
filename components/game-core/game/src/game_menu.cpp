// The pause menu's side of the game: building it at the end of the opening fade, acting on its
// outcomes, saving into a slot, the slot list's summaries, and taking a loaded state.

#include <algorithm>
#include <array>
#include <utility>

#include "extraction/tellan_party_units.hpp"
#include "formats/progress.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/game/game.hpp"

namespace game {

namespace {

// Both conversions build their structs by field position.
MenuStatus menu_status(const LiveProgress& live) {
  return MenuStatus{live.area, live.counter, live.money, live.chapter};
}

LiveProgress live_progress_from(const MenuStatus& status) {
  return LiveProgress{status.area, status.experience, status.money, static_cast<std::uint16_t>(status.message_speed)};
}

GameError script_error(ScriptError e) { return GameError(GameError::Script{std::move(e)}); }

// The field after the menu: black, then after this many steps the runner's fade-in.
constexpr std::uint8_t kFullFade = 31;
// This is the delay passed to the fade-in wait that starts when the pause menu closes.
constexpr std::uint8_t kClosedFadeDelay = 16;

}  // namespace

void Game::open_pause_menu() {
  // The request is ignored outside the field or while an event menu is open. The opening counter
  // starts from its default.
  if (phase_kind() == GamePhaseKind::Field && !event_menu_) phase_ = GamePhase::PauseOpening{};
}

base::Expected<void, GameError> Game::open_shop(std::uint8_t kind, std::uint8_t number) {
  const formats::RomImage rom(*rom_);
  // A creation failure becomes a Boot error, and a failure to open the shop becomes a Script
  // error. event_menu_ is set only after both succeed, so a failure leaves no event menu behind.
  auto made = Menu::create(rom, menu_status(live_progress_), state_image_);
  if (!made) return base::unexpected(GameError(GameError::Boot{std::move(made.error())}));
  auto menu = std::make_unique<Menu>(std::move(*made));
  menu->mode = mode_bytes(play_mode_);
  menu->services = menu_services_;
  if (auto opened = menu->open_shop(rom, kind, number, windows_); !opened) {
    return base::unexpected(script_error(std::move(opened.error())));
  }
  event_menu_ = std::move(menu);
  notify_hooks(hooks_, GameEvent::EventMenuOpened{kind, number});
  return {};
}

base::Expected<bool, GameError> Game::step_event_menu(platform::ButtonSet buttons) {
  // True means no event menu remains; false means the menu stays open for the next step.
  if (!event_menu_) return true;
  Menu& menu = *event_menu_;
  menu.mode = mode_bytes(play_mode_);
  auto outcome = menu.update(formats::RomImage(*rom_), buttons, windows_);
  if (!outcome) return base::unexpected(std::move(outcome.error()));
  if (*outcome != MenuOutcome::Closed) return false;
  live_progress_ = live_progress_from(menu.status);
  // The menu's work image is taken only when it has the same size as the state image. Otherwise
  // the state image stays as it was.
  if (menu.work.size() == state_image_.size()) state_image_ = std::move(menu.work);
  // The facility hands every unit back whole.
  if (menu.shop && menu.shop->kind == 2) extraction::restore_all_units(state_image_);
  // The lab achievement counts only when something was built, play is not classic, and
  // achievements are not stopped.
  if (menu.built_count != 0 && !play_mode_.is_classic() && !achievements_.stopped()) achievements_.lab_development();
  event_menu_.reset();
  notify_hooks(hooks_, GameEvent::EventMenuClosed{});
  return true;
}

base::Expected<void, GameError> Game::build_pause_menu(GamePhase& phase) {
  const formats::RomImage rom(*rom_);
  auto made = Menu::create(rom, menu_status(live_progress_), state_image_);
  if (!made) {
    // On failure the phase falls back to Field, so the game does not stay in the pause opening.
    phase = GamePhase::Field{};
    return base::unexpected(GameError(GameError::Boot{std::move(made.error())}));
  }
  auto menu = std::make_unique<Menu>(std::move(*made));
  menu->mode = mode_bytes(play_mode_);
  menu->stats = statistics_;
  menu->unlocked = achievements_.unlocked();
  menu->services = menu_services_;
  // The slot summaries are filled before the menu opens, so its slot list has them from the start.
  prepare_menu_slots(*menu);
  if (auto opened = menu->open_pause_menu(rom, windows_); !opened) {
    phase = GamePhase::Field{};
    return base::unexpected(script_error(std::move(opened.error())));
  }
  phase = GamePhase::Menu{std::move(menu)};
  notify_hooks(hooks_, GameEvent::MenuOpened{});
  return {};
}

base::Expected<void, GameError> Game::step_menu(GamePhase& phase, platform::ButtonSet buttons) {
  Menu& menu = *std::get<GamePhase::Menu>(phase.kind).menu;
  auto outcome = menu.update(formats::RomImage(*rom_), buttons, windows_);
  if (!outcome) return base::unexpected(std::move(outcome.error()));
  switch (*outcome) {
    case MenuOutcome::Stay:
      return {};
    case MenuOutcome::Save: {
      // The work is copied, not moved, because the menu keeps running after a save. The summaries
      // are then rebuilt so the list shows the slot just written.
      state_image_ = menu.work;
      const bool saved = save_to_slot(live_progress_from(menu.status), static_cast<std::size_t>(menu.save_slot));
      prepare_menu_slots(menu);
      if (auto resumed = menu.resume_after_save(saved); !resumed) {
        return base::unexpected(script_error(std::move(resumed.error())));
      }
      return {};
    }
    case MenuOutcome::Closed:
      live_progress_ = live_progress_from(menu.status);
      // Here the work is moved, since the menu is discarded when the phase is replaced just below.
      state_image_ = std::move(menu.work);
      change_enhancements(play_mode_from(menu.mode));
      phase = GamePhase::Field{};
      // The field fades in; while the runner waits for it the player stays put. The screen fade is
      // set too, not only taken from the runner at the next step: the frame of this step draws the
      // field already and would otherwise flash it at full brightness between two black frames.
      events_.fade_level = kFullFade;
      screen_fade_ = kFullFade;
      events_.wait = RunnerWait::FadeIn{0, 0, kClosedFadeDelay, 0};
      if (field_) {
        for (auto& object : field_->objects) object.anim_counter = 1;
      }
      notify_hooks(hooks_, GameEvent::MenuClosed{});
      return {};
    case MenuOutcome::Quit:
      change_enhancements(play_mode_from(menu.mode));
      // Quitting keeps the play mode but takes none of the menu's state image or progress.
      windows_.close(false, 0);
      phase = GamePhase::Exit{};
      return {};
  }
  return {};
}

bool Game::store_live_progress(std::vector<std::uint8_t>& state, const LiveProgress& live, bool whole) const {
  // The function returns false when the state cannot be read. The flags are cleared and rebuilt
  // from the windows' flags alone, so any flag the windows do not hold is dropped. Area is capped
  // at 255, so 300 is stored as 255.
  auto progress = formats::read_progress(state);
  if (!progress) return false;
  progress->flags = {};
  for (const std::uint16_t flag : windows_.sorted_flags()) progress->set_flag(flag, true);
  progress->area = static_cast<std::uint8_t>(std::min<std::uint32_t>(live.area, 255));
  progress->experience = live.counter;
  progress->money = live.money;
  if (whole) {
    // A whole store needs a field with at least one object, whose first object gives the position.
    if (!field_ || field_->objects.empty()) return false;
    const MapObject& player = field_->objects.front();
    // Each value is clamped to its stored width. For example, map 0x12345 is stored as 0xFFFF.
    progress->map = static_cast<std::uint16_t>(std::min<std::uint64_t>(field_->map, 0xFFFF));
    progress->x = static_cast<std::uint16_t>(std::min<std::uint64_t>(player.cell_x, 0xFFFF));
    progress->y = static_cast<std::uint16_t>(std::min<std::uint64_t>(player.cell_y, 0xFFFF));
    progress->progress_byte = static_cast<std::uint8_t>(std::min<std::uint16_t>(live.chapter, 255));
    progress->name = formats::encode_name(hero_name_).units;
    // The field keeps the song playing now, for a loaded save to start again.
    const auto& music = sound_driver_.players().front();
    // With no song active, the stored progress word keeps its previous value.
    if (music.active) progress->progress_word = static_cast<std::uint16_t>(std::min<std::size_t>(music.song, 0xFFFF));
  }
  return static_cast<bool>(formats::write_progress(*progress, state));
}

bool Game::store_field_progress(const LiveProgress& live) { return store_live_progress(state_image_, live, true); }

bool Game::save_to_slot(const LiveProgress& live, std::size_t slot) {
  notify_hooks(hooks_, GameEvent::SaveStarted{});
  // SaveStarted is sent even when the save fails at this first check.
  if (!store_field_progress(live) || slot >= slot_storages_.size()) return false;

  std::optional<std::vector<std::uint8_t>> old_file;
  // A failed read is reported but does not stop the save; the image is then built without the old
  // file's bytes.
  if (auto read = slot_storages_[slot]->read()) {
    old_file = std::move(*read);
  } else {
    notify_hooks(hooks_, GameEvent::SaveReport{to_string(read.error())});
  }
  std::optional<std::span<const std::uint8_t>> old_bytes;
  if (old_file) old_bytes = std::span<const std::uint8_t>(*old_file);
  auto image = build_save_image(save_layout_, old_bytes, state_image_, hero_name_, statistics_);
  if (!image) {
    notify_hooks(hooks_, GameEvent::SaveReport{to_string(image.error())});
    return false;
  }
  if (auto written = slot_storages_[slot]->write(*image); !written) {
    notify_hooks(hooks_, GameEvent::SaveReport{to_string(written.error())});
    return false;
  }
  // The slot is remembered only after a successful write, so the next menu opens on it.
  continued_slot_ = slot;
  return true;
}

void Game::prepare_menu_slots(Menu& menu) {
  const std::size_t n = slot_storages_.size();
  // With one slot or none, no summaries are built and save_slot keeps its value.
  if (n <= 1) return;
  std::vector<SlotSummary> summaries;
  summaries.reserve(n);
  for (std::size_t i = 0; i < n; ++i) summaries.push_back(slot_summary(SaveSourceKind::Slot, i));

  // The starting slot is the remembered slot if it is in range, else the first empty slot, else
  // the latest written one, else 0. The result is clamped to n-1. For example, with three slots,
  // none remembered and slot 1 empty, the menu starts on slot 1.
  std::optional<std::size_t> start;
  if (continued_slot_ && *continued_slot_ < n) start = continued_slot_;
  if (!start) {
    const auto empty = std::find_if(summaries.begin(), summaries.end(), [](const SlotSummary& s) {
      return std::holds_alternative<SlotSummary::Empty>(s.kind);
    });
    if (empty != summaries.end()) start = static_cast<std::size_t>(empty - summaries.begin());
  }
  if (!start) start = latest_written_slot(summaries);
  menu.slot_summaries = std::move(summaries);
  menu.save_slot = std::min<std::size_t>(start.value_or(0), n - 1);
}

std::optional<std::size_t> Game::latest_written_slot(std::span<const SlotSummary> summaries) {
  std::vector<SaveSource> sources;
  sources.reserve(summaries.size());
  // Each source carries its slot index, so the result indexes the summaries.
  for (std::size_t i = 0; i < summaries.size(); ++i) sources.push_back({SaveSourceKind::Slot, i, summaries[i]});
  return latest_written(sources);
}

base::Expected<void, GameError> Game::load_state_image(std::vector<std::uint8_t> image, std::string hero_name,
                                                       StatsRecord stats) {
  const auto progress = formats::read_progress(image);
  // The image is checked before any member changes, so a rejected image leaves the game as it was.
  if (!progress) {
    return base::unexpected(GameError(GameError::SaveData{formats::SaveDataError(formats::SaveDataError::Descriptor{
        fmt::format("a state image of {} bytes, not {}", image.size(), formats::state::kSize)})}));
  }
  state_image_ = std::move(image);
  hero_name_ = std::move(hero_name);
  windows_.set_hero_name(hero_name_);
  statistics_ = stats;
  std::array<std::uint16_t, formats::state::kStoryFlagBytes / 2> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Flag bytes pair little-endian: bytes 0x34 then 0x12 give the word 0x1234.
    words[i] = static_cast<std::uint16_t>(progress->flags[2 * i] | progress->flags[2 * i + 1] << 8);
  }
  windows_.load_flags(words);
  // The chapter comes back from progress_byte, where a whole store writes it.
  live_progress_ = LiveProgress{progress->area, progress->experience, progress->money, progress->progress_byte};
  entry_state_counter_ = formats::state_counter(state_image_);
  return {};
}

}  // namespace game
