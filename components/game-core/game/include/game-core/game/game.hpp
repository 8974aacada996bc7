#pragma once

// The whole running game: what is built once from the cartridge, stepped once per game step and
// drawn once per turn of the game loop. It owns the sound driver, the window manager, the dialogue
// runner, the game-state image, the save storages and writer, and the phase, which decides what a
// step does and what is drawn.
//
// Not built yet, and reached through seams until they are:
// - the title demo, the cut-scenes and the scrolling text (GameScreens, screens.hpp: the title, the
//   battles and the cut-scenes come through the same seam); an empty box ends the event's wait at
//   once, as a scene that is over.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "extraction/screen_graphics.hpp"
#include "formats/save.hpp"
#include "game-core/game/event.hpp"
#include "game-core/game/field.hpp"
#include "game-core/game/name_entry.hpp"
#include "game-core/game/screens.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/menu/menu_services.hpp"
#include "game-core/records/achievements.hpp"
#include "game-core/records/autosave.hpp"
#include "game-core/text/enhancements.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/hooks.hpp"
#include "game-core/records/save_image.hpp"
#include "game-core/records/save_slots.hpp"
#include "game-core/text/script.hpp"
#include "game-core/records/stats.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/translation.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/apu/driver.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/buttons.hpp"
#include "platform/storage.hpp"
#include "platform/video.hpp"

namespace game {

// The phases in their fixed order (the index of GamePhase::Kind).
enum class GamePhaseKind : std::uint8_t {
  Logo,
  Title,
  TitleDemo,
  NameEntry,
  Blank,
  NameEntryClosing,
  Field,
  PauseOpening,
  Menu,
  Continuing,
  Guides,
  Exit,
};

struct GamePhase {
  struct Logo {
    extraction::LogoGraphics picture;
    gba::Palette palette;
    std::uint32_t counter = 0;
  };
  struct Title {
    std::unique_ptr<TitleScreen> title;
  };
  struct TitleDemo {
    std::unique_ptr<TitleDemoScreen> demo;
  };
  struct NameEntry {
    game::NameEntry screen;
  };
  struct Blank {};
  struct NameEntryClosing {
    std::unique_ptr<game::NameEntry> screen;
    std::uint32_t counter = 0;
  };
  struct Field {};
  struct PauseOpening {
    std::uint32_t counter = 0;
  };
  struct Menu {
    std::unique_ptr<game::Menu> menu;
  };
  struct Continuing {
    std::unique_ptr<TitleScreen> title;
    std::uint32_t stage = 0;  // 0 waiting, 1 message running, 2 after the message
    std::uint32_t counter = 0;
  };
  struct Guides {
    std::unique_ptr<GuideScreen> guide;
  };
  struct Exit {};

  using Kind = std::variant<Logo, Title, TitleDemo, NameEntry, Blank, NameEntryClosing, Field, PauseOpening, Menu,
                            Continuing, Guides, Exit>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> GamePhase(Case c) : kind(std::move(c)) {}

  GamePhaseKind which() const noexcept { return static_cast<GamePhaseKind>(kind.index()); }

  Kind kind;
};

// Where a save is read from: a slot file by its index, or the autosave (through the save writer).
enum class SaveSourceKind : std::uint8_t { Slot, Autosave };

// A save source with what a slot list shows of it.
struct SaveSource {
  SaveSourceKind kind = SaveSourceKind::Slot;
  std::size_t index = 0;
  SlotSummary summary = SlotSummary::Empty{};
};

// The camera position of the previous field step, when there was one.
struct CameraMemory {
  bool valid = false;
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  friend bool operator==(const CameraMemory&, const CameraMemory&) = default;
};

// What the field does a few steps after a flag object or a talk: a command list run as room
// scripts, or without one a dialogue message.
struct DeferredAction {
  bool pending = false;
  std::optional<CommandList> list;
  std::uint16_t script = 0;
  std::uint32_t countdown = 0;
};

// The exit a floor or wall event asked for, taken when the fade-out has finished.
struct PendingExit {
  std::uint64_t exit = 0;
  bool wall = false;  // the exit came from a wall event
  friend bool operator==(const PendingExit&, const PendingExit&) = default;
};

// The fade-in after an exit with fade value 10 or 15: longer into map 1.
RunnerWait::FadeIn exit_fade_in(std::uint64_t map, std::uint8_t fade) noexcept;

// The built-in hero name (four full-width katakana) and the form a translation gives it.
inline constexpr std::string_view kDefaultHeroName = "\u30CF\u30E4\u30C6\u30EB";
inline constexpr std::string_view kDefaultHeroNameLatin = "Hayateru";

// Steps of the logo before the title.
inline constexpr std::uint32_t kLogoSteps = 435;

// The logo's darkening level at phase counter c: black, a fade in, the logo, a fade out, black.
std::uint8_t logo_darken_level(std::uint32_t counter) noexcept;

class Game {
 public:
  // The bare game in phase Blank: fonts, window skin, the "dialogue" table, hooks, save layout,
  // new-game state, windows and the sound driver, in that order; the first failure ends it.
  [[nodiscard]] static base::Expected<Game, GameError> create(std::shared_ptr<const std::vector<std::uint8_t>> rom);
  // The normal start: the logo, then the title.
  [[nodiscard]] static base::Expected<Game, GameError> new_with_logo(
      std::shared_ptr<const std::vector<std::uint8_t>> rom);
  // Straight into the first room (map 4, cell (5, 2)) with its song, for the room and frame-dump
  // starts.
  [[nodiscard]] static base::Expected<Game, GameError> new_in_first_room(
      std::shared_ptr<const std::vector<std::uint8_t>> rom);

  Game(Game&&) noexcept;
  Game& operator=(Game&&) noexcept;
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  ~Game();

  // One game step with the held buttons (bits 0 to 9). The buttons act in the next step. After an
  // error the rest of the step is skipped and the game stays usable.
  [[nodiscard]] base::Expected<void, GameError> step(platform::ButtonSet buttons);
  // Paints the current phase into a 240 x 160 frame as the last step left it.
  void draw(platform::Frame& frame) const;

  // The 1,056 interleaved stereo samples of the last step.
  std::span<const std::int16_t> sound_output() const noexcept { return sound_driver_.output(); }
  const gba::SoundDriver& sound_driver() const noexcept { return sound_driver_; }

  const GamePhase& phase() const noexcept { return phase_; }
  GamePhaseKind phase_kind() const noexcept { return phase_.which(); }
  bool is_exit() const noexcept { return phase_kind() == GamePhaseKind::Exit; }

  HookList& hooks() noexcept { return hooks_; }
  const HookList& hooks() const noexcept { return hooks_; }
  Windows& windows() noexcept { return windows_; }
  const Windows& windows() const noexcept { return windows_; }

  // Where the title and the title demo come from (the demo is a placeholder until it is built).
  void set_screens(std::unique_ptr<GameScreens> screens);

  // Sets up map `map` with the player on cell (x, y): the area's enemies, the field with its map
  // state records and party sprites, the terrain flag, the flag objects whose flag is on; then the
  // new field replaces the old one and the hooks hear MapEntered; then the map's room scripts run.
  // A failure to load keeps the old field.
  [[nodiscard]] base::Expected<void, GameError> enter_room(std::uint64_t map, std::uint64_t x, std::uint64_t y);
  const std::optional<Field>& field() const noexcept { return field_; }
  std::optional<Field>& field() noexcept { return field_; }
  const AreaEnemies& area_enemies() const noexcept { return area_enemies_; }
  const CameraMemory& camera_memory() const noexcept { return camera_memory_; }
  std::uint8_t touch_suppressed() const noexcept { return touch_suppressed_; }
  void set_touch_suppressed(std::uint8_t on) noexcept { touch_suppressed_ = on; }
  std::int32_t scroll_x() const noexcept { return scroll_x_; }
  std::int32_t scroll_y() const noexcept { return scroll_y_; }

  // The event runner and the records its commands keep in the game.
  const EventRunner& events() const noexcept { return events_; }
  EventRunner& events() noexcept { return events_; }
  const EventRecords& event_records() const noexcept { return records_; }
  EventRecords& event_records() noexcept { return records_; }
  std::uint8_t flash_level() const noexcept { return flash_level_; }
  std::uint8_t fade_to_white() const noexcept { return fade_to_white_; }
  // Each run takes the runner out of the game and puts it back afterwards, also after a failure;
  // the first failure of a run is returned.
  // The room scripts on thread 16: replacing its stack and running it, or (resume) as a nested start
  // that keeps the thread a countdown will resume.
  [[nodiscard]] base::Expected<void, GameError> run_room_scripts(std::optional<CommandList> list, bool resume);
  // A map change a warp asked for: announced, then the map's song and room scripts, or after the
  // countdown that is running.
  [[nodiscard]] base::Expected<void, GameError> handle_map_change();
  // The sweep of every thread but thread 1, then the map change.
  [[nodiscard]] base::Expected<void, GameError> run_event_threads();
  // Thread 1 on a free step, then the map change.
  [[nodiscard]] base::Expected<void, GameError> run_thread_one();
  // One tick of the runner, then the map change; the tick's verdict (0 to 3).
  [[nodiscard]] base::Expected<std::uint8_t, GameError> tick_events(bool done);
  // A "dialogue" message on the dialogue runner, taking over the registers a message command handed
  // over.
  [[nodiscard]] base::Expected<void, GameError> start_dialogue_script(std::uint64_t n);
  // One step of the message the runner waits for, with the event threads around it; messages that
  // finish at once follow each other in the same step, up to kMessageChain.
  [[nodiscard]] base::Expected<void, GameError> step_message_mode(platform::ButtonSet buttons);
  static constexpr std::uint32_t kMessageChain = 64;
  const ScriptRunner& dialogue_runner() const noexcept { return dialogue_runner_; }
  // What the player ran into; true when it takes the rest of the step.
  [[nodiscard]] base::Expected<bool, GameError> react_to_field_event(const FieldEvent& event);
  // Through exit `exit` of the current map after its fade-out (fade 10 after a floor event, 15 after
  // a wall event).
  [[nodiscard]] base::Expected<void, GameError> take_exit(std::uint64_t exit, std::uint8_t fade);
  // The map's room scripts, with the exit override gone.
  [[nodiscard]] base::Expected<void, GameError> enter_map_scripts(std::uint64_t map);
  // Back to the area's return point, facing up, with a fade-in.
  [[nodiscard]] base::Expected<void, GameError> return_to_return_point();
  const DeferredAction& deferred_action() const noexcept { return deferred_action_; }
  const std::optional<PendingExit>& pending_exit() const noexcept { return pending_exit_; }
  std::uint8_t map_reload() const noexcept { return map_reload_; }
  // The song of a map exit for the player's sprite.
  [[nodiscard]] base::Expected<void, GameError> play_exit_song(std::uint64_t map, std::uint64_t exit,
                                                               std::uint16_t player_sprite);

  // Songs: a music cue 0 to 5 (the hooks may choose another song), a map's song.
  [[nodiscard]] base::Expected<void, GameError> play_cue_song(std::uint8_t cue);
  [[nodiscard]] base::Expected<void, GameError> start_map_song(std::uint16_t map);

  // The play mode chosen at launch, before the first step; later changes go through
  // change_enhancements.
  void set_play_mode(const PlayMode& mode);
  const PlayMode& play_mode() const noexcept { return play_mode_; }
  // New switches for an Enhanced game (a Classic game, or a Classic mode given, changes nothing).
  void change_enhancements(const PlayMode& mode);
  // Steps per real frame while fast-forwarding (0 counts as 1), for the play-time count.
  void set_fast_forward(std::uint32_t factor);
  std::uint32_t steps_per_frame() const noexcept { return steps_per_frame_; }
  std::uint32_t frame_substep() const noexcept { return frame_substep_; }

  // Checks a parsed catalogue against the ROM and installs it as the translation hook (replacing an
  // earlier one): its texts are drawn with the Latin fonts and a hero still called by the default
  // name takes the name's Latin form. Returns the texts that do not fit their window or line.
  [[nodiscard]] base::Expected<std::vector<std::string>, GameError> install_translation(Catalogue catalogue);
  bool translated() const noexcept { return translated_; }

  // Reads the achievements file into the tracker, which writes it from now on; a file that cannot
  // be read is reported to the hooks at once.
  void attach_achievements(std::unique_ptr<platform::SaveStorage> storage, std::filesystem::path path);
  const std::filesystem::path& achievements_path() const noexcept { return achievements_path_; }
  // Hands the tracker's waiting reports to the hooks: unlocks as Achievement, problems as
  // SaveReport.
  void flush_achievement_reports();
  // Stops every achievement check (off by default); pop-ups already queued still show.
  void set_achievements_stopped(bool stopped) noexcept { achievements_.set_stopped(stopped); }
  bool achievements_stopped() const noexcept { return achievements_.stopped(); }
  const Achievements& achievements() const noexcept { return achievements_; }
  std::uint32_t progress_check_count() const noexcept { return progress_check_count_; }

  // Saves: the slot files in slot order, the autosave through its writer thread.
  void set_slot_storages(std::vector<std::unique_ptr<platform::SaveStorage>> storages);
  std::size_t slot_count() const noexcept { return slot_storages_.size(); }
  void start_save_writer(std::unique_ptr<platform::SaveStorage> autosave);
  bool has_save_writer() const noexcept { return save_writer_ != nullptr; }
  // Reads a save source (a read failure is reported to the hooks and counts as no save).
  SaveSummary load_save(SaveSourceKind kind, std::size_t index);
  // What a slot list shows of the source; the level byte comes from the saved map's encounter
  // setting when its map record reads.
  SlotSummary slot_summary(SaveSourceKind kind, std::size_t index);

  // The sources the title's continue and the guides offer: the autosave first when there is one that
  // is not empty, then every slot file.
  std::vector<SaveSource> save_sources();
  // Continues from a source: its save is read now and taken at the end of the Continuing phase,
  // which a continue from the title enters.
  void continue_from(SaveSourceKind kind, std::size_t index);
  // Takes the save read by continue_from: into its map, or back to the title without one.
  [[nodiscard]] base::Expected<void, GameError> apply_pending_load();
  const std::optional<SaveSummary>& pending_load() const noexcept { return pending_load_; }
  // The title's continue list while it is open, and the sources it lists.
  const SaveSlots* slot_list() const noexcept { return slot_list_.get(); }
  const std::vector<SaveSource>& slot_sources() const noexcept { return slot_sources_; }

  // The pause menu: from the field its opening fade starts (the menu itself is built at its end).
  void open_pause_menu();
  // The boxes an event waits on.
  const FieldBoxes& boxes() const noexcept { return boxes_; }
  // The record of the last battle a touch started, the touch itself, whether the last battle was lost.
  const EventRecords& records() const noexcept { return records_; }
  // The autosave notice: 0 shown, 1 fading out, 2 hidden; its fade and frame counts.
  std::uint32_t notice_state() const noexcept { return notice_state_; }
  std::uint32_t notice_fade() const noexcept { return notice_fade_; }
  std::uint32_t notice_frames() const noexcept { return notice_frames_; }
  // The map the autosave saw last, once it has seen one.
  const std::optional<std::uint64_t>& autosave_tracker() const noexcept { return autosave_tracker_; }
  // Writes the field position, these progress values, the story flags, the hero's name and the
  // current song into the state image; false without a field or a readable progress record.
  bool store_field_progress(const LiveProgress& live);
  // An event's shop: a menu over the live progress and a copy of the state, held while the field
  // steps and draws it; when it closes its money and state come back. A menu that cannot be built
  // is GameError::Boot, a shop that cannot open GameError::Script; neither keeps a menu.
  [[nodiscard]] base::Expected<void, GameError> open_shop(std::uint8_t kind, std::uint8_t number);
  const Menu* event_menu() const noexcept { return event_menu_.get(); }
  // What the battle layer gives every menu the game builds (formation screen, weapon reach).
  void set_menu_services(std::shared_ptr<MenuBattleServices> services) { menu_services_ = std::move(services); }
  // Takes a loaded game: the state image (16,144 bytes, else GameError::SaveData), the hero's name,
  // the statistics, the story flags and the live progress values read from the image.
  [[nodiscard]] base::Expected<void, GameError> load_state_image(std::vector<std::uint8_t> image,
                                                                 std::string hero_name, StatsRecord stats);
  // Writes the state with these progress values, the hero's name and the statistics into slot n;
  // whether it was written (failures are reported to the hooks).
  bool save_to_slot(const LiveProgress& live, std::size_t slot);
  // With more than one slot file: every slot's summary and the slot the save list starts on.
  void prepare_menu_slots(Menu& menu);
  const std::optional<std::size_t>& continued_slot() const noexcept { return continued_slot_; }

  const std::string& hero_name() const noexcept { return hero_name_; }
  const std::vector<std::uint8_t>& state_image() const noexcept { return state_image_; }
  const StatsRecord& statistics() const noexcept { return statistics_; }
  const LiveProgress& live_progress() const noexcept { return live_progress_; }
  std::uint64_t step_count() const noexcept { return step_count_; }
  std::uint8_t screen_fade() const noexcept { return screen_fade_; }
  std::uint64_t demo_alternate() const noexcept { return demo_alternate_; }

 private:
  struct Assets;
  explicit Game(Assets assets);

  base::Expected<void, GameError> step_phase(GamePhase& phase, platform::ButtonSet buttons, bool start_pressed);
  base::Expected<void, GameError> step_title(GamePhase& phase, platform::ButtonSet buttons, bool start_pressed);
  base::Expected<void, GameError> show_title(GamePhase& phase, bool play_cue);
  base::Expected<void, GameError> start_new_game(GamePhase& phase, platform::ButtonSet buttons);
  // The title's guide entries: a guide over the latest written save's image, else a new game's, with
  // the title kept for the opening fade.
  base::Expected<void, GameError> open_guides(GamePhase& phase, bool character_guide);
  // The source written last that holds a game (the earlier on equal times; without times the first
  // that holds one): its place in the list.
  std::optional<std::size_t> latest_written(std::span<const SaveSource> sources);
  std::optional<std::filesystem::file_time_type> written_time(const SaveSource& source);
  std::optional<std::size_t> latest_written_slot(std::span<const SlotSummary> summaries);
  base::Expected<void, GameError> start_continue(GamePhase& phase, platform::ButtonSet buttons);
  base::Expected<void, GameError> step_slot_list(GamePhase& phase, platform::ButtonSet buttons);
  void continue_from(GamePhase& phase, SaveSourceKind kind, std::size_t index);
  base::Expected<void, GameError> step_continuing(GamePhase& phase, platform::ButtonSet buttons);
  base::Expected<void, GameError> apply_pending_load(GamePhase& phase);
  void take_hero_name(const NameEntry& entry);
  base::Expected<void, GameError> start_first_room(GamePhase& phase);
  base::Expected<void, GameError> play_song(std::uint64_t song);
  base::Expected<void, GameError> step_achievements();
  bool field_idle() const;
  void check_achievement_progress();
  // Writes the live story flags, area, experience and money into the image's progress record; with
  // `whole` also the message speed, the hero's name, the field position (false without a field) and
  // the song the first music player plays.
  // False when the record does not read or write (the image is then unchanged).
  bool store_live_progress(std::vector<std::uint8_t>& state, const LiveProgress& live, bool whole) const;
  base::Expected<void, GameError> build_pause_menu(GamePhase& phase);
  base::Expected<void, GameError> step_menu(GamePhase& phase, platform::ButtonSet buttons);
  base::Expected<void, GameError> step_field(GamePhase& phase, platform::ButtonSet buttons, bool start_pressed);
  base::Expected<void, GameError> step_field_waits(platform::ButtonSet buttons);
  base::Expected<void, GameError> step_general_wait(platform::ButtonSet buttons);
  base::Expected<void, GameError> step_scene_wait(platform::ButtonSet buttons);
  base::Expected<void, GameError> step_menu_wait(platform::ButtonSet buttons);
  base::Expected<void, GameError> step_battle_wait(platform::ButtonSet buttons);
  // The end of a battle (or of a battle wait without one): statistics, the image, the objects.
  base::Expected<void, GameError> end_battle(BattleOutcome outcome);
  void update_notice();
  void check_autosave(const GamePhase& phase);
  // The field under player control with nothing running: Start may pause, the autosave may write.
  bool field_quiet() const;
  // The event menu (an event's shop): one step, whether it closed (and was taken back) or there was
  // none; whether one is open; its drawing, alone over the field.
  base::Expected<bool, GameError> step_event_menu(platform::ButtonSet buttons);
  bool event_menu_open() const;
  void draw_event_menu(platform::Frame& frame) const;
  base::Expected<void, GameError> free_play(platform::ButtonSet buttons);
  bool flag_object_list_running() const;
  base::Expected<void, GameError> run_thread_one_during_fade();
  void update_camera();
  void draw_field(platform::Frame& frame) const;
  EventContext event_context();
  template <typename Run>
  base::Expected<void, GameError> with_runner(Run&& run);
  void draw_window_list(platform::Frame& frame) const;

  std::shared_ptr<const std::vector<std::uint8_t>> rom_;
  gba::SoundDriver sound_driver_;
  ScriptRunner dialogue_runner_;
  HookList hooks_;
  Windows windows_;
  TextRenderer text_renderer_;
  gba::WindowSkin skin_;
  formats::SaveLayout save_layout_;
  std::vector<std::uint8_t> state_image_;
  std::vector<std::unique_ptr<platform::SaveStorage>> slot_storages_;
  std::unique_ptr<SaveWriter> save_writer_;
  Achievements achievements_;
  std::filesystem::path achievements_path_;
  std::unique_ptr<GameScreens> screens_;
  std::shared_ptr<MenuBattleServices> menu_services_;
  std::unique_ptr<Menu> event_menu_;
  GamePhase phase_;
  std::string hero_name_;
  StatsRecord statistics_;
  LiveProgress live_progress_;
  PlayMode play_mode_;
  std::optional<Field> field_;
  EventRunner events_;
  EventRecords records_;
  AreaEnemies area_enemies_;
  CameraMemory camera_memory_;
  std::int32_t scroll_x_ = 0;  // 16.16, the background layer's scroll
  std::int32_t scroll_y_ = 0;
  std::uint8_t touch_suppressed_ = 0;
  DeferredAction deferred_action_;
  std::optional<PendingExit> pending_exit_;
  std::uint8_t map_reload_ = 0;
  std::optional<std::size_t> continued_slot_;
  std::optional<std::uint64_t> autosave_tracker_;
  std::unique_ptr<SaveSlots> slot_list_;
  std::vector<SaveSource> slot_sources_;
  std::optional<SaveSummary> pending_load_;
  FieldBoxes boxes_;
  std::optional<std::uint16_t> last_map_song_;
  std::uint64_t step_count_ = 0;
  std::uint64_t demo_alternate_ = 0;
  std::uint32_t steps_per_frame_ = 1;
  std::uint32_t frame_substep_ = 0;
  std::uint32_t progress_check_count_ = 0;  // steps of quiet field since the last progress check
  std::uint32_t notice_state_ = 2;          // 0 shown, 1 fading out, 2 hidden
  std::uint32_t notice_fade_ = 0;
  std::uint32_t notice_frames_ = 0;
  std::uint16_t entry_state_counter_ = 0;
  platform::ButtonSet prev_buttons_;
  platform::ButtonSet cur_buttons_;
  std::uint8_t screen_fade_ = 0;
  std::uint8_t brighten_level_ = 0;
  std::uint8_t fade_white_ = 0;
  std::uint8_t flash_level_ = 0;    // set by event commands
  std::uint8_t fade_to_white_ = 0;  // set by event commands
  bool translated_ = false;
};

}  // namespace game
