#pragma once

// The in-game menu: one record that runs the cartridge's numbered "pause-menu" scripts through a
// script runner and glues them into screens with one state value, plus the port's own screens (save
// slots, options, statistics, achievements, quit question). The game holds it as the pause menu;
// shops and the battle's unit screens will hold one too.
//
// A holder builds it with `create`, opens a screen (`open_pause_menu`), copies in what the record
// does not take as arguments (mode, statistics, unlocked achievements, slot summaries), then calls
// `update` once a game step and acts on the outcome, and `draw` once a frame.
//
// Main row 0 opens the second list: party status, the unit list with each unit's detail and part
// pages, the stocked parts, research data and cores. A battle opens the unit list alone
// (`open_from_battle`).
//
// Second list row 5 opens the guide list, whose rows box a GuideScreen.
//
// Main row 1 uses the held items on the party's units, row 2 changes their parts (with the unit
// and the part under the cursor shown in the frame). A field event opens a goods or part shop
// (`open_shop`), or the Vorak facility, which repairs wrecked units and checks the party on leaving. The
// formation screen (row 3) and the weapon reach come from the battle layer through
// MenuBattleServices.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "extraction/assets.hpp"
#include "extraction/pictures.hpp"
#include "extraction/screen_graphics.hpp"
#include "extraction/sprites.hpp"
#include "extraction/tellan_combat.hpp"
#include "formats/rom.hpp"
#include "game-core/menu/guide_screen.hpp"
#include "game-core/menu/menu_lists.hpp"
#include "game-core/menu/menu_services.hpp"
#include "game-core/menu/menu_shop.hpp"
#include "game-core/records/save_image.hpp"
#include "game-core/records/save_slots.hpp"
#include "game-core/records/stats.hpp"
#include "game-core/text/enhancements.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/script.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "gba-runtime/ppu/sprite.hpp"
#include "platform/buttons.hpp"
#include "platform/video.hpp"

namespace game {

class TextRenderer;
class Windows;

// The values of a part's ROM record that its descriptions show.
struct PartValues {
  std::uint32_t flags = 0;  // bit 0 weapon, bits 1-3 other groups, 10-13 attributes, 14-24 effect kind
  std::int32_t value = 0;   // a weapon's power in 16.16, else a plain amount
  std::uint16_t second_number = 0;
  std::uint16_t third_number = 0;
  std::uint8_t first_label = 0;
  std::uint8_t second_label = 0;
  std::uint8_t effect_digit = 0;
  friend bool operator==(const PartValues&, const PartValues&) = default;
};
PartValues part_values(const extraction::PartInfo& part) noexcept;

// The game's four live progress values, which the menu shows and hands back: the area, the party's
// experience, the money and the message speed (1 to 5; only the low 16 bits count).
struct MenuStatus {
  std::uint32_t area = 1;
  std::uint32_t experience = 0;
  std::uint32_t money = 0;
  std::uint32_t message_speed = 3;
  friend bool operator==(const MenuStatus&, const MenuStatus&) = default;
};

// Which screen runs. Tags 0 to 22 are a shop's own steps (all one variant, `Shop`); the menu's
// start at 23. No state has the tag 48.
enum class MenuTag : std::uint8_t {
  MainList = 23,
  SubList = 24,
  GuideList = 25,
  EquipUnit = 26,
  SpeedList = 27,
  SaveQuestion = 28,
  SaveRequested = 29,
  QuitQuestion = 30,
  QuitConfirmed = 31,
  SlotList = 32,
  Options = 33,
  StatisticsPages = 34,
  AchievementPages = 35,
  PartyStatus = 36,
  UnitList = 37,
  UnitPage = 38,
  UnitPageNext = 39,  // payload: the page
  PartList = 40,
  ResearchList = 41,
  ItemList = 42,
  ItemTarget = 43,
  EquipSlot = 44,
  EquipStock = 45,
  EquipDiscard = 46,
  Message = 47,  // payload: the go-back code
  Closing = 49,  // payload: the frame count
  Closed = 50,
};

inline constexpr std::uint8_t kLastShopStep = 22;

// A tag and its payload (0 for the variants without one), so equality compares payloads too.
struct MenuState {
  std::uint8_t tag = static_cast<std::uint8_t>(MenuTag::Closed);
  std::uint64_t payload = 0;

  static constexpr MenuState of(MenuTag t) noexcept { return {static_cast<std::uint8_t>(t), 0}; }
  static constexpr MenuState shop(std::uint8_t step) noexcept { return {step, 0}; }
  static constexpr MenuState unit_page_next(std::uint64_t page) noexcept {
    return {static_cast<std::uint8_t>(MenuTag::UnitPageNext), page};
  }
  static constexpr MenuState message(std::uint8_t code) noexcept {
    return {static_cast<std::uint8_t>(MenuTag::Message), code};
  }
  static constexpr MenuState closing(std::uint32_t count) noexcept {
    return {static_cast<std::uint8_t>(MenuTag::Closing), count};
  }

  constexpr bool is_shop() const noexcept { return tag <= kLastShopStep; }
  constexpr bool is(MenuTag t) const noexcept { return tag == static_cast<std::uint8_t>(t); }
  friend constexpr bool operator==(const MenuState&, const MenuState&) = default;
};

// One facility list for the drawing every facility list shares: the page's names into window 3,
// then the details of the entry under the cursor, each redrawn only when it changed.
struct FacilityList {
  enum class Names : std::uint8_t { Kinds, Units, Characters };
  const std::vector<std::uint8_t>& entries;
  std::uint64_t page = 0;
  std::uint64_t& cursor;  // clamped to the page
  ListView& view;
  std::uint64_t page_size = 6;
  Names names = Names::Units;
  bool force = false;  // the page is drawn again even when it stands
  std::function<base::Expected<void, ScriptError>()> clear;
  std::function<base::Expected<void, ScriptError>(std::uint8_t)> details;
  std::uint64_t waiting = 36;
  MenuState next;
};

// L and R in a facility list: the page moves back, or on while entries follow it, with the page
// sound; on the first or last page nothing moves and nothing plays.
void turn_list_page(bool forward, std::uint64_t& page, std::size_t count, std::uint64_t page_size, Windows& windows);

enum class MenuOutcome : std::uint8_t { Stay = 0, Save = 1, Closed = 2, Quit = 3 };

// The play mode as six bytes: battle animations (2 here means Classic, the others then 0), damage
// numbers, auto text, autosave, weapon reach, fast forward.
using ModeBytes = std::array<std::uint8_t, 6>;
inline constexpr std::uint8_t kClassicModeByte = 2;
ModeBytes mode_bytes(const PlayMode& mode) noexcept;
PlayMode play_mode_from(const ModeBytes& bytes) noexcept;

// A counted animation that runs while `active`.
struct MenuFade {
  bool active = false;
  std::uint32_t count = 0;
  void start() noexcept { *this = {true, 0}; }
  friend bool operator==(const MenuFade&, const MenuFade&) = default;
};

struct DelayedSong {
  bool active = false;
  std::uint32_t countdown = 0;
  std::uint8_t song = 0;
  friend bool operator==(const DelayedSong&, const DelayedSong&) = default;
};

// Steps at most a screen runs a script in one frame to bring it to its wait (it also stops once the
// script has done one step's budget of work): a script that never waits is left where it is instead
// of hanging the game step.
inline constexpr std::uint32_t kRunScriptStepLimit = 10'000;

// Songs the menu sends.
inline constexpr std::uint8_t kSongChange = 64;
inline constexpr std::uint8_t kSongCancel = 63;
inline constexpr std::uint8_t kSongContinue = 65;
inline constexpr std::uint8_t kSongRefused = 79;
inline constexpr std::uint8_t kSongConfirm = 71;
inline constexpr std::uint8_t kSongItemUsed = 80;
inline constexpr std::uint8_t kSongEquipped = 78;

// One part the unit preview draws: its slot, its id, whether it shows this frame, and 1 in
// `placement` to merge it into the unit picture's layer.
struct SlotPreview {
  std::uint64_t slot = 0;
  std::uint16_t part = 0;
  bool shown = false;
  std::uint8_t placement = 0;
  friend bool operator==(const SlotPreview&, const SlotPreview&) = default;
};

// The previewed unit kind's picture and its three anchor points (slot 0, slot 1, slots 2 and up).
struct UnitPreview {
  std::uint16_t kind = 0;
  std::optional<extraction::PictureEntry> picture;
  std::array<std::pair<std::int16_t, std::int16_t>, 3> anchors{};
};

// The preview's pixel layers, kept between frames.
struct PreviewLayers {
  gba::SpriteLayer back, picture, front, scratch;
  // Columns x0 <= x < x1 and rows y0 <= y < y1 outside of which the three layers are empty.
  std::array<std::size_t, 4> used{};
};

class Menu {
 public:
  // Reads the party, the wallpaper (its failure is the only failure), the four text tables (one that
  // does not read leaves its runner empty), the party's Vorak sprites and the experience to the next
  // level. The state is Closed until a screen opens.
  [[nodiscard]] static base::Expected<Menu, extraction::AssetError> create(formats::RomImage rom, MenuStatus status,
                                                                           std::vector<std::uint8_t> work);

  Menu(Menu&&) noexcept;
  Menu& operator=(Menu&&) noexcept;
  ~Menu();

  // One frame with the held buttons (bits 0 to 9).
  [[nodiscard]] base::Expected<MenuOutcome, GameError> update(formats::RomImage rom, platform::ButtonSet buttons,
                                                              Windows& windows);
  // The menu picture and its darkening, or the boxed formation screen.
  void draw(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
            const TextRenderer& renderer) const;
  // The menu picture alone: wallpaper, text windows, reach plate, Vorak picture.
  void draw_menu_frame(platform::Frame& frame, const Windows& windows, const gba::WindowSkin& skin,
                       const TextRenderer& renderer) const;

  // The pause menu's opening: main screen, main list, the opening fade.
  [[nodiscard]] base::Expected<void, ScriptError> open_pause_menu(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> build_main_screen(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> on_main_choice(formats::RomImage rom, bool chosen, std::uint16_t row,
                                                                 Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> on_quit_answer(bool yes, Windows& windows);
  // After the holder handled Save: the written or failed message, then back to the main list.
  [[nodiscard]] base::Expected<void, ScriptError> resume_after_save(bool saved);
  [[nodiscard]] base::Expected<void, ScriptError> go_back(formats::RomImage rom, std::uint8_t code, Windows& windows);
  [[nodiscard]] base::Expected<MenuOutcome, ScriptError> step_port_screens(formats::RomImage rom,
                                                                           platform::ButtonSet buttons,
                                                                           Windows& windows);

  // Starts menu script n and steps it until it waits for the player (at most kRunScriptStepLimit
  // steps); each step after the first is a frame the menu owes (pending_frames).
  [[nodiscard]] base::Expected<void, ScriptError> run_script(formats::RomImage rom, std::uint64_t n, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> run_script_in(formats::RomImage rom, std::uint64_t n,
                                                                std::uint8_t window, Windows& windows);
  // Vorak and unit name n ("name" n + 1) into the window.
  [[nodiscard]] base::Expected<void, ScriptError> write_name(formats::RomImage rom, std::uint64_t n,
                                                             std::uint8_t window, Windows& windows);
  // Character c's name: the hero's from the window manager, the others from "name" c + 154.
  [[nodiscard]] base::Expected<void, ScriptError> write_character_name(formats::RomImage rom, std::uint8_t c,
                                                                       std::uint8_t window, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> write_part_name(formats::RomImage rom, std::uint64_t part,
                                                                  std::uint8_t window, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> write_name_message(formats::RomImage rom, std::uint64_t n,
                                                                     Windows& windows);
  // Menu script 208 + i into the window when `flags` has attribute i's bit; whether it wrote.
  [[nodiscard]] base::Expected<bool, ScriptError> write_attribute(formats::RomImage rom, std::uint16_t flags,
                                                                  std::size_t i, std::uint8_t window, Windows& windows);
  // Script n of the "item" table into the window.
  [[nodiscard]] base::Expected<void, ScriptError> run_item_message(formats::RomImage rom, std::uint64_t n,
                                                                   std::uint8_t window, Windows& windows);
  void cache_unit_sprite(formats::RomImage rom, std::uint16_t kind);

  // Part descriptions, each into the given window.
  [[nodiscard]] base::Expected<void, ScriptError> write_part_summary(formats::RomImage rom, std::uint8_t window,
                                                                     const extraction::LoadoutSlot& slot,
                                                                     Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> write_slot_summary(formats::RomImage rom, std::uint8_t window,
                                                                     const extraction::LoadoutSlot& slot,
                                                                     Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> write_weapon_stats(formats::RomImage rom, std::uint8_t window,
                                                                     const PartValues& part, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> write_part_effect(formats::RomImage rom, std::uint8_t window,
                                                                    const PartValues& part, bool stacked,
                                                                    Windows& windows);
  // Brings the part name just written into window 2 to eight characters.
  [[nodiscard]] base::Expected<void, ScriptError> pad_part_name(formats::RomImage rom, std::uint16_t part,
                                                                Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> write_vorak_requirements(formats::RomImage rom, std::uint8_t kind,
                                                                           std::uint8_t window, Windows& windows);

  // The second list and the party screens.
  [[nodiscard]] base::Expected<void, ScriptError> open_from_battle(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> on_sub_choice(formats::RomImage rom, bool chosen, std::uint16_t row,
                                                                Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> back_to_sub_list(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> open_unit_list(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> reopen_unit_list(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> show_unit(formats::RomImage rom, bool full, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> on_unit_key(formats::RomImage rom, std::uint16_t code,
                                                              std::uint16_t row, Windows& windows);
  // Opens the machine guide (row 0) or the character guide (other rows) over a copy of `work`.
  [[nodiscard]] base::Expected<void, GuideError> open_guide(formats::RomImage rom, std::uint16_t row);
  [[nodiscard]] base::Expected<void, ScriptError> after_guide(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> show_unit_detail(formats::RomImage rom, Windows& windows);
  // Unit page 0 to 5 of the team at unit_cursor.
  [[nodiscard]] base::Expected<void, ScriptError> show_part_page(formats::RomImage rom, std::uint64_t page,
                                                                 Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> draw_part_list(formats::RomImage rom, bool redraw, std::size_t cursor,
                                                                 Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> on_part_list_choice(formats::RomImage rom, std::uint16_t code,
                                                                      std::uint16_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> open_research_list(formats::RomImage rom, std::uint8_t list_mode,
                                                                     std::uint64_t message, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> draw_research_list(formats::RomImage rom, bool redraw,
                                                                     std::size_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> on_research_list_choice(formats::RomImage rom, std::uint16_t code,
                                                                          std::uint16_t cursor, Windows& windows);
  // The "not available" message, then back with the code.
  [[nodiscard]] base::Expected<void, ScriptError> not_available(formats::RomImage rom, std::uint8_t code,
                                                                Windows& windows);

  // The item screens (main row 1).
  [[nodiscard]] base::Expected<void, ScriptError> open_items(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> draw_item_list(formats::RomImage rom, bool redraw,
                                                                 std::uint64_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> on_item_list_choice(formats::RomImage rom, std::uint16_t code,
                                                                      std::uint16_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> clear_item_panes(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> start_item_target(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> show_item_header(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> draw_item_targets(formats::RomImage rom, bool redraw,
                                                                    std::uint64_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> write_unit_status(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> use_item(formats::RomImage rom, std::uint16_t code,
                                                           std::uint16_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> return_to_item_list(formats::RomImage rom, Windows& windows);

  // The equipment screens (main row 2).
  [[nodiscard]] base::Expected<void, ScriptError> open_equipment(formats::RomImage rom, bool redraw,
                                                                 std::uint64_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> draw_member_list(formats::RomImage rom, bool redraw,
                                                                   std::uint64_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> write_member_equipment(formats::RomImage rom, bool clear_first,
                                                                         Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> write_slot_part_name(formats::RomImage rom, std::size_t slot,
                                                                       std::uint8_t window, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> on_member_choice(formats::RomImage rom, std::uint16_t code,
                                                                   std::uint16_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> draw_slot_list(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> show_slot_detail(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> write_part_with_bonus(formats::RomImage rom, bool has_part,
                                                                        std::uint16_t part, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> on_slot_choice(formats::RomImage rom, std::uint16_t code,
                                                                 std::uint16_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> draw_stock_list(formats::RomImage rom, bool redraw,
                                                                  std::uint64_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> on_stock_choice(formats::RomImage rom, std::uint16_t code,
                                                                  std::uint16_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> ask_discard_part(formats::RomImage rom, std::uint16_t part,
                                                                   Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> on_discard_answer(formats::RomImage rom, std::uint16_t code,
                                                                    std::uint16_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> apply_equip(formats::RomImage rom, bool has_new, std::uint16_t part,
                                                              bool discard, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> return_to_slot_list(formats::RomImage rom, Windows& windows);
  // What the preview draws of slot a (nothing for an empty slot), and of slots 0 to 2.
  std::optional<SlotPreview> part_slot_preview(const std::optional<extraction::UnitLoadout>& loadout,
                                               std::uint64_t a) const;
  std::vector<SlotPreview> collect_slot_previews(const std::optional<extraction::UnitLoadout>& loadout) const;
  // Reads the sprites and the picture the preview needs (once each).
  void refresh_unit_preview(formats::RomImage rom);

  // Shops.
  [[nodiscard]] base::Expected<void, ScriptError> open_shop(formats::RomImage rom, std::uint8_t kind,
                                                            std::uint8_t number, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> shop_menu(formats::RomImage rom, std::uint16_t code,
                                                            std::uint16_t cursor, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> show_entry_name(formats::RomImage rom, const ShopEntry& entry,
                                                                  std::uint8_t window, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> show_entry_description(formats::RomImage rom, const ShopEntry& entry,
                                                                         Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> show_stock_count(formats::RomImage rom, std::uint64_t first,
                                                                   std::uint64_t second, const ShopEntry& entry,
                                                                   Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> show_money(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> show_money_after_trade(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> show_shop_quantity(formats::RomImage rom, Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> return_to_shop_question(formats::RomImage rom, std::uint64_t question,
                                                                          Windows& windows);
  [[nodiscard]] base::Expected<void, ScriptError> finish_trade(formats::RomImage rom, std::uint8_t next,
                                                               Windows& windows);
  // The shop's count byte of an entry (0 without one) and writing it (nothing without one).
  std::uint8_t entry_count(const ShopEntry& entry) const;
  void set_entry_count(const ShopEntry& entry, std::uint32_t count);

  // The options screen (Enhanced row 4).
  void open_options(Windows& windows);
  void options_page(Windows& windows) const;
  // Left on a row of this kind; whether the value changed.
  bool options_lower(std::uint8_t kind);
  bool options_raise(std::uint8_t kind);
  // The statistics (row 6) and achievements (row 7) pages.
  void open_statistics(Windows& windows);
  void open_achievements(Windows& windows);
  void stats_pages(Windows& windows) const;

  std::uint8_t level() const noexcept;

  // Screen state.
  ScriptRunner runner;
  ScriptRunner name_texts;
  ScriptRunner part_texts;
  ScriptRunner item_texts;
  MenuState state;
  std::uint16_t buttons = 0;
  std::uint32_t pending_frames = 0;
  std::uint32_t anim = 0;
  std::uint64_t main_cursor = 0;
  std::uint64_t second_list_cursor = 0;
  std::uint64_t unit_cursor = 0;
  std::uint64_t guide_row = 0;
  DelayedSong delayed_song;
  MenuFade fade_return;
  MenuFade fade_guide;
  MenuFade fade_open;
  MenuFade fade_shop;
  std::unique_ptr<FormationOverlay> formation;
  std::unique_ptr<GuideScreen> guide;
  bool from_battle = false;

  // Data shown or changed.
  MenuStatus status;
  std::uint32_t to_next_level = 0;
  std::vector<std::uint8_t> work;
  PartyTeams teams;
  ModeBytes mode{kClassicModeByte, 0, 0, 0, 0, 0};
  StatsRecord stats;
  std::uint64_t unlocked = 0;
  std::uint64_t stats_page = 0;
  std::uint16_t stats_buttons = 0;
  std::uint64_t achievements_page = 0;
  std::uint16_t achievements_buttons = 0;
  std::optional<ScriptRunner> options_runner;
  std::uint64_t options_row = 0;
  std::optional<SaveSlots> save_slots;
  std::vector<SlotSummary> slot_summaries;
  std::uint64_t save_slot = 0;
  std::uint32_t built_count = 0;
  std::int64_t reach_kind = -1;
  ReachPlate reach;               // where the plate stands and the cells it marks
  bool reach_plate_back = false;  // the plate shows the back row's reach
  bool reach_back_row = false;    // Select's choice of row
  std::vector<std::uint8_t> item_ids;
  std::vector<std::uint16_t> part_list;     // the stocked parts the part list shows
  PagedList part_pages;                     // its page, row and shown entry
  std::vector<std::uint8_t> research_list;  // Vorak kinds or cores
  PagedList research_pages;
  std::uint8_t research_mode = 0;  // 0 Vorak kinds, 1 cores

  // The item screens.
  std::uint64_t item_page = 0;
  std::uint64_t item_cursor = 0;
  std::optional<std::uint64_t> item_shown;
  bool item_list_drawn = false;
  std::uint8_t chosen_item = 0;
  std::uint64_t target_page = 0;
  std::uint64_t target_cursor = 0;
  std::optional<std::uint64_t> target_shown;
  bool target_list_drawn = false;
  bool target_pane_empty = false;

  // The equipment screens.
  std::uint64_t member_page = 0;
  std::optional<std::uint64_t> member_shown;
  std::uint64_t edit_slot = 0;
  std::optional<std::uint64_t> slot_shown;
  std::vector<std::uint16_t> stock_parts;
  std::uint64_t stock_page = 0;
  std::optional<std::uint64_t> stock_shown;   // 0 the take-off entry, k stock_parts[k - 1]
  std::optional<std::uint32_t> remove_blink;  // anim when the take-off entry began to blink
  std::int16_t parts_preview = 0;
  std::uint16_t parts_preview_kind = 0;

  std::optional<ShopState> shop;

  // Pictures.
  extraction::PauseWallpaper wallpaper;
  gba::Palette palette;
  platform::Frame backdrop;  // the wallpaper's still first layer, drawn once
  std::vector<std::pair<std::uint16_t, extraction::SpriteSheet>> unit_sprites;
  std::uint16_t vorak_shown = 0;
  std::int16_t vorak_kind = 0;
  // Part sprites by (part id, slot); nothing where the sprite does not read.
  std::vector<std::pair<std::pair<std::uint16_t, std::uint64_t>, std::optional<extraction::BattleSprite>>> part_sprites;
  std::optional<UnitPreview> preview;

  // The battle layer's screens; null until the game gives them.
  std::shared_ptr<MenuBattleServices> services;

 private:
  Menu(extraction::PauseWallpaper wallpaper, MenuStatus status, std::vector<std::uint8_t> work);

  base::Expected<MenuOutcome, GameError> update_ordinary(formats::RomImage rom, platform::ButtonSet now,
                                                         Windows& windows);
  base::Expected<void, ScriptError> on_script_result(formats::RomImage rom, std::uint16_t r0, std::uint16_t r1,
                                                     Windows& windows);
  base::Expected<void, ScriptError> step_to_wait(formats::RomImage rom, ScriptRunner& r, Windows& windows,
                                                 bool counted);
  void update_reach_plate(formats::RomImage rom);
  std::optional<GuideError> guide_error;  // a guide that failed to open, reported by the step
  void draw_vorak_picture(platform::Frame& frame) const;
  void draw_unit_preview(platform::Frame& frame) const;
  base::Expected<void, ScriptError> run_scripts(formats::RomImage rom, std::initializer_list<std::uint64_t> scripts,
                                                Windows& windows);
  base::Expected<void, ScriptError> start_script(std::uint64_t n, MenuState next);
  const TeamRecord* team_at_cursor() const noexcept;
  // The party members of a page of six as names into the window; the number of rows drawn.
  base::Expected<std::size_t, ScriptError> write_member_page(formats::RomImage rom, std::uint8_t window,
                                                             std::uint64_t page, std::uint64_t cursor,
                                                             Windows& windows);
  std::optional<std::uint16_t> chosen_stock_part() const;
  std::optional<std::uint16_t> reach_part(std::uint8_t& slot) const;
  // The shop's handlers.
  base::Expected<void, ScriptError> facility_step(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                  Windows& windows);
  base::Expected<void, ScriptError> on_facility_choice(formats::RomImage rom, std::uint16_t cursor, Windows& windows);
  base::Expected<void, ScriptError> leave_facility(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> show_facility_money(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> return_to_facility_menu(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> return_to_facility_menu_with_money(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> return_to_facility_main(formats::RomImage rom, bool money, Windows& windows);
  base::Expected<void, ScriptError> draw_facility_list(formats::RomImage rom, const FacilityList& list,
                                                       Windows& windows);
  base::Expected<void, ScriptError> show_unit_details(formats::RomImage rom, std::uint8_t unit, std::uint8_t window,
                                                      Windows& windows);
  base::Expected<void, ScriptError> draw_repair_list(formats::RomImage rom, bool force, Windows& windows);
  std::optional<std::uint8_t> repair_unit_at_cursor() const;
  base::Expected<void, ScriptError> on_repair_list(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                   Windows& windows);
  base::Expected<void, ScriptError> on_repair_answer(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                     Windows& windows);
  base::Expected<void, ScriptError> open_unit_status(formats::RomImage rom, std::uint8_t unit, std::uint8_t back,
                                                     Windows& windows);
  base::Expected<void, ScriptError> return_from_unit_status(formats::RomImage rom, std::uint8_t back, Windows& windows);
  base::Expected<void, ScriptError> show_loadout_page(formats::RomImage rom, const extraction::UnitLoadout& loadout,
                                                      std::uint64_t page, MenuState next, Windows& windows);
  base::Expected<void, ScriptError> close_loadout_pages(formats::RomImage rom, std::uint64_t page, std::uint16_t code,
                                                        Windows& windows);
  base::Expected<void, ScriptError> on_unit_status(formats::RomImage rom, std::uint16_t code, Windows& windows);
  base::Expected<void, ScriptError> write_kind_name(formats::RomImage rom, std::uint16_t kind, std::uint8_t window,
                                                    Windows& windows);
  base::Expected<void, ScriptError> start_script_in(std::uint64_t n, std::uint8_t window, MenuState next);
  std::optional<std::uint8_t> unit_under_sale_cursor() const;
  base::Expected<void, ScriptError> draw_unit_sale_list(formats::RomImage rom, bool opening, Windows& windows);
  base::Expected<void, ScriptError> on_unit_sale(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                 Windows& windows);
  base::Expected<void, ScriptError> on_sale_list(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                 Windows& windows);
  base::Expected<void, ScriptError> ask_unit_sale(formats::RomImage rom, Windows& windows);
  // Sells the unit under the sale cursor from `copy` (the state copy, its parts already returned).
  base::Expected<void, ScriptError> sell_unit(formats::RomImage rom, std::vector<std::uint8_t> copy, Windows& windows);
  base::Expected<void, ScriptError> ask_parts_question(formats::RomImage rom, std::uint8_t asked, std::uint64_t message,
                                                       Windows& windows);
  base::Expected<void, ScriptError> return_unit_parts(formats::RomImage rom, std::uint8_t asked, std::uint64_t first,
                                                      Windows& windows);
  // The build screen (facility step 17).
  base::Expected<void, ScriptError> open_build_screen(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> on_build_step(formats::RomImage rom, std::uint64_t step, std::uint64_t page,
                                                  std::uint16_t code, std::uint16_t value, Windows& windows);
  std::optional<std::uint8_t> kind_under_cursor() const;
  base::Expected<void, ScriptError> draw_kind_list(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> show_kind_summary(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> show_kind_chosen(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> open_kind_loadout_page(formats::RomImage rom, std::uint64_t page, Windows& windows);
  base::Expected<void, ScriptError> on_kind_chosen(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> draw_material_list(formats::RomImage rom, bool opening, Windows& windows);
  base::Expected<void, ScriptError> reopen_material_list(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> on_material_list(formats::RomImage rom, std::uint16_t code, std::uint16_t value,
                                                     Windows& windows);
  base::Expected<void, ScriptError> choose_material(formats::RomImage rom, std::uint8_t unit, Windows& windows);
  base::Expected<void, ScriptError> ask_build_after_material(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> ask_build_question(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> on_build_answer(formats::RomImage rom, std::uint16_t code, std::uint16_t value,
                                                    Windows& windows);
  base::Expected<void, ScriptError> return_to_kind_list(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> leave_to_kind_list(formats::RomImage rom, Windows& windows);
  // Builds the kind under the cursor from `copy` (the state copy, a material unit's parts already
  // returned); kept only when the whole build succeeded.
  base::Expected<void, ScriptError> build_selected_vorak(formats::RomImage rom, std::vector<std::uint8_t> copy,
                                                         Windows& windows);
  // The pilot assignment screens (shop step 19).
  base::Expected<void, ScriptError> open_pilot_assignment(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> on_pilot_step(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                  Windows& windows);
  base::Expected<void, ScriptError> on_character_list(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                      Windows& windows);
  base::Expected<void, ScriptError> on_pilot_unit_list(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                       Windows& windows);
  std::optional<std::uint8_t> chosen_character() const;
  std::optional<std::uint8_t> chosen_unit() const;
  base::Expected<void, ScriptError> refresh_character_list(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> draw_character_list(formats::RomImage rom, bool flag, Windows& windows);
  base::Expected<void, ScriptError> write_unit_line(formats::RomImage rom, std::uint8_t character, Windows& windows);
  base::Expected<void, ScriptError> open_pilot_unit_list(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> draw_pilot_unit_list(formats::RomImage rom, bool opening, Windows& windows);
  base::Expected<void, ScriptError> return_to_pilot_unit_list(formats::RomImage rom, Windows& windows);
  // Names a piloted unit and its pilot: the refusal (own unit) or the question whether to take it.
  base::Expected<void, ScriptError> name_pilot_and_unit(formats::RomImage rom, std::uint8_t pilot, std::uint8_t unit,
                                                        std::uint64_t ask, std::uint64_t refused, Windows& windows);
  base::Expected<void, ScriptError> check_assignment_row(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> open_assignment_preview(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> show_assignment_preview(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> show_stat_row(formats::RomImage rom, std::int32_t value, std::uint8_t digits,
                                                  std::int32_t percent, std::int32_t raised, bool framed,
                                                  Windows& windows);
  base::Expected<void, ScriptError> open_pilot_loadout_page(formats::RomImage rom, std::uint64_t page,
                                                            Windows& windows);
  base::Expected<void, ScriptError> return_character_unit_parts(formats::RomImage rom, std::uint64_t first,
                                                                Windows& windows);
  base::Expected<void, ScriptError> assign_chosen_unit(formats::RomImage rom, bool return_parts, Windows& windows);
  base::Expected<void, ScriptError> step_quantity_selector(formats::RomImage rom, std::uint16_t now, Windows& windows);
  base::Expected<void, ScriptError> on_shop_question(formats::RomImage rom, std::uint16_t cursor, Windows& windows);
  base::Expected<void, ScriptError> on_buy_list_choice(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                       Windows& windows);
  base::Expected<void, ScriptError> show_entry_info(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> refresh_buy_list(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> open_quantity_selector(formats::RomImage rom, std::uint64_t heading,
                                                           std::uint32_t maximum, Windows& windows);
  base::Expected<void, ScriptError> confirm_quantity(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> cancel_quantity(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> confirm_purchase(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> on_purchase_answer(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                       Windows& windows);
  base::Expected<void, ScriptError> ask_trade_confirmation(formats::RomImage rom, std::uint64_t before,
                                                           std::uint64_t after, const ShopEntry& entry,
                                                           std::uint32_t quantity, std::uint32_t total,
                                                           std::uint64_t after_total, std::uint8_t next,
                                                           Windows& windows);
  std::vector<ShopEntry> collect_sellable(formats::RomImage rom) const;
  base::Expected<void, ScriptError> rebuild_sell_list(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> draw_sell_page(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> on_sell_list_choice(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                        Windows& windows);
  base::Expected<void, ScriptError> confirm_sale(formats::RomImage rom, Windows& windows);
  base::Expected<void, ScriptError> on_sale_answer(formats::RomImage rom, std::uint16_t code, std::uint16_t cursor,
                                                   Windows& windows);
  // Made on the first frame that shows the preview, then reused.
  mutable std::unique_ptr<PreviewLayers> preview_layers;
  base::Expected<void, ScriptError> describe_stocked_part(formats::RomImage rom, std::uint16_t part,
                                                          const PartValues& values, Windows& windows);
  void open_slot_list(Windows& windows);
  base::Expected<void, ScriptError> open_quit_question(Windows& windows);
  base::Expected<void, ScriptError> open_speed_list(formats::RomImage rom, Windows& windows);
  std::uint8_t port_window_column(const Windows& windows) const;
  base::Expected<MenuOutcome, ScriptError> step_options(formats::RomImage rom, platform::ButtonSet now,
                                                        Windows& windows);
  base::Expected<MenuOutcome, ScriptError> step_pages(platform::ButtonSet now, Windows& windows);
  void options_help(std::uint64_t row, Windows& windows) const;
  std::uint16_t options_value_column(const Windows& windows) const;
};

// Experience still needed: the level table's entry for `level` minus `experience`, at least 0; 0
// when the table has no such entry.
std::uint32_t menu_to_next_level(formats::RomImage rom, std::uint8_t level, std::uint32_t experience);

// The opening, return and closing fades as darkening levels (0 clear, 16 black).
std::uint8_t open_fade_level(std::uint32_t count) noexcept;
std::uint8_t return_fade_level(std::uint32_t count) noexcept;
std::uint8_t closing_fade_level(std::uint32_t count, bool shop) noexcept;
std::uint8_t formation_fade_level(std::uint32_t counter, std::uint32_t fade_start, std::uint32_t fade_end) noexcept;

// Achievement page writer: page p of the three achievements a page shows.
void achievements_pages(std::uint64_t unlocked, std::uint64_t page, Windows& windows);

}  // namespace game
