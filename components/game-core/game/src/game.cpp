/*
 * Builds a Game from a ROM image and holds its general services. create reads the font, window
 * skin, dialogue table, save layout and new-game state into Assets, and only then builds the
 * members from them, so a missing asset fails before any member exists. new_with_logo and
 * new_in_first_room both start from create and choose the first phase. The rest covers songs
 * chosen by hooks or the ROM, entering a room and running its scripts, the play mode and fast
 * forward, installing a translation, achievements, and reading saves into summaries for the
 * title's lists.
 */
#include "game-core/game/game.hpp"

#include <utility>

#include "extraction/maps.hpp"
#include "extraction/new_game.hpp"
#include "extraction/rom_font.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/progress.hpp"
#include "game-core/battle/formation.hpp"
#include "game-core/game/event_scripts.hpp"
#include "gba-runtime/apu/tables.hpp"

namespace game {

// What Game::create loads before any member can be built.
struct Game::Assets {
  // create reads every asset through this image before moving it in here for the members to share.
  std::shared_ptr<const std::vector<std::uint8_t>> rom;
  formats::RomFont font;
  extraction::WindowSkinAsset skin;
  extraction::StringPositions dialogue;
  HookList hooks;
  formats::SaveLayout layout;
  // The new-game state image, which becomes state_image_.
  std::vector<std::uint8_t> state;
};

namespace {

constexpr std::uint16_t kFirstRoomMap = 4;
constexpr std::uint64_t kFirstRoomX = 5;
constexpr std::uint64_t kFirstRoomY = 2;
// The story flag that tells a save from after the opening.
constexpr std::uint16_t kOpeningDoneFlag = 287;
constexpr std::uint8_t kCueFirstRoom = 3;
constexpr std::uint8_t kFullFade = 31;

std::vector<std::uint8_t> skin_pixels(const extraction::WindowSkinAsset& skin) {
  std::vector<std::uint8_t> pixels;
  // Room for 64 bytes per tile is reserved, and the loop appends each tile's actual pixel bytes in
  // tile order.
  pixels.reserve(skin.tiles.size() * 64);
  for (const auto& tile : skin.tiles) pixels.insert(pixels.end(), tile.pixels.begin(), tile.pixels.end());
  return pixels;
}

}  // namespace

base::Expected<Game, GameError> Game::create(std::shared_ptr<const std::vector<std::uint8_t>> rom) {
  const formats::RomImage image(*rom);
  auto font = extraction::read_rom_font(image);
  if (!font) return base::unexpected(GameError(GameError::Text{to_string(font.error())}));
  auto skin = extraction::read_window_skin(image);
  if (!skin) return base::unexpected(GameError(GameError::Text{to_string(skin.error())}));
  auto dialogue = extraction::load_text_table(image, "dialogue");
  if (!dialogue) return base::unexpected(GameError(GameError::Text{to_string(dialogue.error())}));
  // The table lookup can succeed yet find no table; that is an error too.
  if (!*dialogue) return base::unexpected(GameError(GameError::Text{"no dialogue table"}));
  // The game starts with an empty hook list; install_translation is one place that adds to it
  // later.
  HookList hooks;
  auto layout = formats::read_save_descriptor(image);
  if (!layout) return base::unexpected(GameError(GameError::SaveData{layout.error()}));
  auto state = extraction::new_game_state(image);
  if (!state) return base::unexpected(GameError(GameError::SaveData{state.error()}));
  return Game(Assets{std::move(rom), std::move(*font), std::move(*skin), std::move(**dialogue), std::move(hooks),
                     std::move(*layout), std::move(*state)});
}

// Each initialiser reads from the assets rather than from other members, so the order in which the
// header declares the members does not matter here.
Game::Game(Assets a)
    : rom_(a.rom),
      sound_driver_(a.rom, gba::game_sound_config(*a.rom)),
      dialogue_runner_("dialogue", std::move(a.dialogue)),
      hooks_(a.hooks),
      windows_(*a.rom, std::string(kDefaultHeroName)),
      text_renderer_(*a.rom, a.font.ranges, formats::extra_tiles_glyph(a.font), LatinFont()),
      skin_(skin_pixels(a.skin), a.skin.palette.colors),
      save_layout_(std::move(a.layout)),
      state_image_(std::move(a.state)),
      screens_(placeholder_screens()),
      menu_services_(std::make_shared<BattleServices>()),
      phase_(GamePhase::Blank{}),
      hero_name_(kDefaultHeroName) {
  // The window manager reports through the game's own hook list.
  windows_.hooks() = hooks_;
  windows_.set_font(LatinFont());
}

Game::Game(Game&&) noexcept = default;
Game& Game::operator=(Game&&) noexcept = default;
Game::~Game() = default;

base::Expected<Game, GameError> Game::new_with_logo(std::shared_ptr<const std::vector<std::uint8_t>> rom) {
  auto game = create(std::move(rom));
  if (!game) return game;
  auto logo = extraction::read_logo(*game->rom_);
  if (!logo) return base::unexpected(GameError(GameError::Boot{logo.error()}));
  auto palette = gba::palette_from_bgr555(logo->palette.colors);
  // The logo phase starts at counter 0, with the logo's BGR555 palette converted once up front.
  game->phase_ = GamePhase::Logo{std::move(*logo), std::move(palette), 0};
  return game;
}

base::Expected<Game, GameError> Game::new_in_first_room(std::shared_ptr<const std::vector<std::uint8_t>> rom) {
  auto game = create(std::move(rom));
  if (!game) return game;
  // The opening-done flag is set before the room is entered, so the room's scripts run as in a
  // game past the opening.
  game->windows_.set_flag(kOpeningDoneFlag, true);
  if (auto entered = game->enter_room(kFirstRoomMap, kFirstRoomX, kFirstRoomY); !entered) {
    return base::unexpected(std::move(entered.error()));
  }
  game->phase_ = GamePhase::Field{};
  // Cue 3 plays after the room's scripts have run.
  if (auto played = game->play_cue_song(kCueFirstRoom); !played) return base::unexpected(played.error());
  return game;
}

void Game::set_screens(std::unique_ptr<GameScreens> screens) { screens_ = std::move(screens); }

// Songs

base::Expected<void, GameError> Game::play_song(std::uint64_t song) {
  // Hooks are told of the song before the driver plays it, so they hear of it even when playing
  // fails.
  notify_hooks(hooks_, GameEvent::SongStarted{song});
  if (auto played = sound_driver_.play_song(static_cast<std::size_t>(song)); !played) {
    return base::unexpected(GameError(GameError::Sound{played.error()}));
  }
  return {};
}

base::Expected<void, GameError> Game::play_cue_song(std::uint8_t cue) {
  const auto song = cue_song(hooks_, cue);
  // Cues past the table that no hook answers have no song.
  if (!song) return {};
  return play_song(*song);
}

base::Expected<void, GameError> Game::start_map_song(std::uint16_t map) {
  // A hook's answer takes precedence. The ROM's map music is read only when no hook gives a song,
  // and a map with neither keeps whatever is playing.
  auto song = hooks_.ask([map](const GameHook& hook) { return hook.song_for(map); });
  if (!song) {
    if (const auto music = extraction::read_map_music(*rom_, map)) song = *music;
  }
  if (!song) return {};
  notify_hooks(hooks_, GameEvent::SongStarted{*song});
  // last_map_song_ is cleared first and set again only when the song fits in 16 bits.
  last_map_song_.reset();
  if (*song <= 0xFFFF) last_map_song_ = static_cast<std::uint16_t>(*song);
  // A song already playing is left running, so moving between maps that share music does not
  // restart it.
  if (auto played = sound_driver_.play_song_unless_playing(static_cast<std::size_t>(*song)); !played) {
    return base::unexpected(GameError(GameError::Sound{played.error()}));
  }
  return {};
}

// Rooms

base::Expected<void, GameError> Game::enter_room(std::uint64_t map, std::uint64_t x, std::uint64_t y) {
  // Camera memory is dropped on entry, and the step count is passed cut to 16 bits.
  camera_memory_.valid = false;
  auto loaded = load_field(formats::RomImage(*rom_), state_image_, windows_, area_enemies_, map, x, y,
                           static_cast<std::uint16_t>(step_count_));
  if (!loaded) return base::unexpected(std::move(loaded.error()));
  field_ = std::move(*loaded);
  notify_hooks(hooks_, GameEvent::MapEntered{x, y, map});
  // The exit override is reset before the map's scripts run, as enter_map_scripts also does.
  records_.exit_override = ExitOverride{};
  return run_room_scripts(map_event_scripts(map), false);
}

base::Expected<void, GameError> Game::start_first_room(GamePhase& phase) {
  // The state counter is recorded before the room is entered and its scripts can change the state
  // image.
  entry_state_counter_ = formats::state_counter(state_image_);
  if (auto entered = enter_room(kFirstRoomMap, kFirstRoomX, kFirstRoomY); !entered) return entered;
  if (auto song = start_map_song(kFirstRoomMap); !song) return song;
  // The screen starts fully faded with a fade-in wait and the scroll reset, before the phase
  // becomes Field.
  events_.fade_level = kFullFade;
  events_.wait = RunnerWait::FadeIn{0, 0, 1, 0};
  scroll_x_ = 0;
  scroll_y_ = 0;
  phase = GamePhase::Field{};
  return {};
}

// Play mode

void Game::set_play_mode(const PlayMode& mode) { play_mode_ = mode; }

void Game::change_enhancements(const PlayMode& mode) {
  // Only a change between two enhanced modes goes through, and only when their settings differ.
  // Anything involving classic play is ignored here and needs set_play_mode, which notifies no
  // hook.
  if (play_mode_.is_classic() || mode.is_classic()) return;
  if (*play_mode_.enhanced == *mode.enhanced) return;
  play_mode_ = mode;
  notify_hooks(hooks_, GameEvent::ModeChanged{*mode.enhanced});
}

void Game::set_fast_forward(std::uint32_t factor) {
  // A factor of 0 counts as 1, and the current substep is clamped into range: going from 4 to 2
  // with substep 3 leaves substep 1.
  steps_per_frame_ = factor == 0 ? 1 : factor;
  if (frame_substep_ > steps_per_frame_ - 1) frame_substep_ = steps_per_frame_ - 1;
}

base::Expected<std::vector<std::string>, GameError> Game::install_translation(Catalogue catalogue) {
  // The catalogue is checked against the ROM and the font first; on error nothing is changed.
  auto warnings = Translation::from_po(catalogue, formats::RomImage(*rom_), windows_.font());
  if (!warnings) return base::unexpected(GameError(GameError::Translation{std::move(warnings.error())}));
  translated_ = true;
  install_hook(hooks_, std::make_unique<Translation>(std::move(catalogue)));
  // Only an untouched default hero name is swapped for its Latin form; a name the player chose
  // stays.
  if (hero_name_ == kDefaultHeroName) hero_name_ = kDefaultHeroNameLatin;
  windows_.set_hero_name(hero_name_);
  return std::move(*warnings);
}

void Game::attach_achievements(std::unique_ptr<platform::SaveStorage> storage, std::filesystem::path path) {
  achievements_path_ = std::move(path);
  achievements_.load(std::move(storage));
  // Pending achievement reports go out through the current hooks right after loading.
  flush_achievement_reports();
}

void Game::flush_achievement_reports() { achievements_.flush_reports(hooks_); }

// Saves

void Game::set_slot_storages(std::vector<std::unique_ptr<platform::SaveStorage>> storages) {
  slot_storages_ = std::move(storages);
}

void Game::start_save_writer(std::unique_ptr<platform::SaveStorage> autosave) {
  // The old writer (if any) finishes its queued jobs as it is dropped.
  save_writer_.reset();
  save_writer_ = std::make_unique<SaveWriter>(save_layout_, std::move(autosave));
}

SaveSummary Game::load_save(SaveSourceKind kind, std::size_t index) {
  // The read starts empty, so a missing save writer or an out-of-range slot index is summarised as
  // no save.
  base::Expected<std::optional<std::vector<std::uint8_t>>, platform::SaveError> bytes = std::nullopt;
  if (kind == SaveSourceKind::Autosave) {
    if (save_writer_) bytes = save_writer_->read();
  } else if (index < slot_storages_.size()) {
    bytes = slot_storages_[index]->read();
  }
  if (!bytes) {
    // A read error is reported through the hooks and then summarised as no save.
    notify_hooks(hooks_, GameEvent::SaveReport{to_string(bytes.error())});
    return summarize_save(save_layout_, std::nullopt);
  }
  if (!*bytes) return summarize_save(save_layout_, std::nullopt);
  return summarize_save(save_layout_, std::span<const std::uint8_t>(**bytes));
}

SlotSummary Game::slot_summary(SaveSourceKind kind, std::size_t index) {
  const SaveSummary loaded = load_save(kind, index);
  SlotSummary summary = slot_summary_from_record(loaded);
  if (auto* saved = std::get_if<SlotSummary::Saved>(&summary.kind)) {
    // The level stays the record's party level, the number the launcher's save pages show for the
    // same save; the saved map's encounter area replaces the record's area byte when the map reads.
    const auto progress = formats::read_progress(loaded.record()->state);
    if (const auto map = extraction::read_map(*rom_, progress->map)) {
      // Only the low byte of the map's encounters is kept, so 0x0312 gives area 0x12.
      saved->area = static_cast<std::uint8_t>(map->encounters & 0xFF);
    }
  }
  return summary;
}

}  // namespace game
