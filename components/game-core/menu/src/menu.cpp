// The Menu record: construction and the routines every screen shares.

#include "game-core/menu/menu.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "extraction/tellan_text.hpp"
#include "formats/state_offsets.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/utf8_walk.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/ppu/color256.hpp"

namespace game {

namespace {

// Builds the pause menu's Menu record and the printing routines its screens share. create reads
// the party teams and the wallpaper and draws the wallpaper logo into a full-screen backdrop. It
// then loads the "pause-menu", "name", "part" and "item" text tables into four ScriptRunners,
// caches a sprite for each present unit and works out the experience still needed for the next
// level. Each message is printed by starting a runner at an entry number and stepping it through
// step_to_wait until it waits, finishes or spends its budget. The window-taking writers first
// point the runner's current and text windows at the target. PlayMode also converts to and from
// six mode bytes here.
constexpr std::uint16_t kWallpaperBackdrop = 0x7240;
constexpr std::size_t kWallpaperColoursAt = 64;
// write_name adds this to its argument, so name n is entry n + 1 of the "name" table.
constexpr std::uint64_t kNameEntryOffset = 1;
// Character c's name is entry c + 154 of the "name" table: character 5 reads entry 159.
constexpr std::uint64_t kCharacterNameOffset = 154;
constexpr std::uint8_t kLastCharacter = 86;
constexpr std::uint64_t kScriptNotAvailable = 63;
constexpr std::uint64_t kScriptKeyWait = 37;
// First of four attribute messages, 208 to 211, one for each bit in kAttributeBits.
constexpr std::uint64_t kScriptAttributes = 208;
constexpr std::array<std::uint16_t, 4> kAttributeBits{0x400, 0x800, 0x1000, 0x2000};
constexpr std::uint8_t kHelpWindow = 0;

// A table that fails to load or is absent still gives a runner under the same key, only empty, so
// create never fails on text.
ScriptRunner table_runner(formats::RomImage rom, std::string_view key) {
  auto strings = extraction::load_text_table(rom, key);
  if (strings && *strings) return ScriptRunner(std::string(key), std::move(**strings));
  return ScriptRunner(std::string(key), {});
}

}  // namespace

// Classic mode is written as kClassicModeByte followed by zeros. Enhanced mode writes each switch
// as 0 or 1, with fast_forward stored whole in byte 5.
ModeBytes mode_bytes(const PlayMode& mode) noexcept {
  if (mode.is_classic()) return {kClassicModeByte, 0, 0, 0, 0, 0};
  const Enhancements& e = *mode.enhanced;
  return {static_cast<std::uint8_t>(e.battle_animations), static_cast<std::uint8_t>(e.damage_numbers),
          static_cast<std::uint8_t>(e.auto_text),         static_cast<std::uint8_t>(e.autosave),
          static_cast<std::uint8_t>(e.weapon_reach),      e.fast_forward};
}

// Only bit 0 of bytes 0 to 4 is read, and byte 5 is taken whole.
PlayMode play_mode_from(const ModeBytes& bytes) noexcept {
  if (bytes[0] == kClassicModeByte) return PlayMode::classic();
  Enhancements e;
  e.battle_animations = (bytes[0] & 1) != 0;
  e.damage_numbers = (bytes[1] & 1) != 0;
  e.auto_text = (bytes[2] & 1) != 0;
  e.autosave = (bytes[3] & 1) != 0;
  e.weapon_reach = (bytes[4] & 1) != 0;
  e.fast_forward = bytes[5];
  return PlayMode::with(e);
}

// Returns 0 when the level's threshold cannot be read or is already reached. A threshold of 120
// with 100 experience gives 20.
std::uint32_t menu_to_next_level(formats::RomImage rom, std::uint8_t level, std::uint32_t experience) {
  const auto needed = extraction::read_level_experience(rom, level);
  if (!needed || *needed <= experience) return 0;
  return *needed - experience;
}

// The runners start empty under their keys; create replaces them with the loaded tables.
Menu::Menu(extraction::PauseWallpaper paper, MenuStatus opening, std::vector<std::uint8_t> copy)
    : runner(std::string("pause-menu"), {}),
      name_texts(std::string("name"), {}),
      part_texts(std::string("part"), {}),
      item_texts(std::string("item"), {}),
      status(opening),
      work(std::move(copy)),
      wallpaper(std::move(paper)) {}

Menu::Menu(Menu&&) noexcept = default;
Menu& Menu::operator=(Menu&&) noexcept = default;
Menu::~Menu() = default;

base::Expected<Menu, extraction::AssetError> Menu::create(formats::RomImage rom, MenuStatus status,
                                                          std::vector<std::uint8_t> work) {
  PartyTeams teams = read_party_teams(rom, work);
  auto wallpaper = extraction::read_pause_wallpaper(rom);
  if (!wallpaper) return base::unexpected(std::move(wallpaper.error()));
  Menu menu(std::move(*wallpaper), status, std::move(work));
  menu.teams = std::move(teams);
  // The palette must hold the wallpaper colours before draw_background_256 runs, since the logo is
  // drawn through it.
  menu.palette = gba::palette_from_bgr555(std::array<std::uint16_t, 1>{kWallpaperBackdrop});
  gba::update_palette_range(menu.palette, kWallpaperColoursAt, menu.wallpaper.palette);
  menu.backdrop = platform::Frame(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{});
  gba::draw_background_256(menu.backdrop, menu.wallpaper.logo_map, menu.wallpaper.tiles.bytes, menu.palette, 0, 0,
                           false);
  menu.runner = table_runner(rom, "pause-menu");
  menu.name_texts = table_runner(rom, "name");
  menu.part_texts = table_runner(rom, "part");
  menu.item_texts = table_runner(rom, "item");
  // Only present units get a sprite, and repeated kinds are read once.
  for (const TeamRecord& record : menu.teams.records) {
    if (record.unit.present != 0) menu.cache_unit_sprite(rom, record.unit.kind);
  }
  menu.to_next_level = menu_to_next_level(rom, menu.level(), status.experience);
  return menu;
}

std::uint8_t Menu::level() const noexcept {
  // A work copy too short to hold the level reads as level 0.
  return formats::state::kPartyLevel < work.size() ? work[formats::state::kPartyLevel] : 0;
}

// Linear search by kind. A sprite that fails to read is left out of the cache, so a later call
// tries again.
void Menu::cache_unit_sprite(formats::RomImage rom, std::uint16_t kind) {
  const bool cached =
      std::any_of(unit_sprites.begin(), unit_sprites.end(), [kind](const auto& entry) { return entry.first == kind; });
  if (cached) return;
  auto sheet = extraction::read_vorak_sprite(rom, kind);
  if (sheet) unit_sprites.emplace_back(kind, std::move(*sheet));
}

// Steps r with the stored buttons until it finishes or reaches a key or page wait. When counted,
// every step after the first adds one pending frame.
base::Expected<void, ScriptError> Menu::step_to_wait(formats::RomImage rom, ScriptRunner& r, Windows& windows,
                                                     bool counted) {
  const platform::ButtonSet held = platform::ButtonSet{buttons};
  std::uint64_t units = 0;
  for (std::uint32_t steps = 0; steps < kRunScriptStepLimit; ++steps) {
    if (counted && steps > 0) ++pending_frames;
    auto finished = r.step(rom, held, windows);
    if (!finished) return base::unexpected(std::move(finished.error()));
    if (*finished || r.wait() == ScriptWait::KeyWait || r.wait() == ScriptWait::PageWait) return {};
    // A step that ends still running spent its whole budget without waiting; and no screen's script
    // needs more than one step's budget of work before its wait. Either way the script does not
    // wait: leave it where it is.
    units += r.last_step_units();
    if (r.wait() == ScriptWait::Run || units >= ScriptRunner::kStepBudget) return {};
  }
  return {};
}

base::Expected<void, ScriptError> Menu::run_script(formats::RomImage rom, std::uint64_t n, Windows& windows) {
  // runner is shared, so starting this message ends whatever pause-menu script was running.
  if (auto started = runner.start(n); !started) return started;
  return step_to_wait(rom, runner, windows, true);
}

base::Expected<void, ScriptError> Menu::run_script_in(formats::RomImage rom, std::uint64_t n, std::uint8_t window,
                                                      Windows& windows) {
  // A message starts in the current window, so both point at the target.
  runner.set_current_window(window);
  runner.set_text_window(window);
  return run_script(rom, n, windows);
}

base::Expected<void, ScriptError> Menu::write_name(formats::RomImage rom, std::uint64_t n, std::uint8_t window,
                                                   Windows& windows) {
  // Like run_script_in, but on the "name" runner; it is not counted in pending frames.
  name_texts.set_current_window(window);
  name_texts.set_text_window(window);
  if (auto started = name_texts.start(n + kNameEntryOffset); !started) return started;
  return step_to_wait(rom, name_texts, windows, false);
}

base::Expected<void, ScriptError> Menu::write_character_name(formats::RomImage rom, std::uint8_t c, std::uint8_t window,
                                                             Windows& windows) {
  // Past the characters the "name" table holds item names, then nothing.
  if (c > kLastCharacter) return {};
  if (c != 0) return write_name(rom, c + kCharacterNameOffset - kNameEntryOffset, window, windows);
  // Character 0 is the hero, whose name comes from the windows rather than the ROM and is put one
  // character at a time.
  detail::for_each_char(windows.hero_name(), [&](char32_t ch) { windows.put_char(window, ch); });
  return {};
}

// Part numbers are used as entries unshifted, unlike write_name.
base::Expected<void, ScriptError> Menu::write_part_name(formats::RomImage rom, std::uint64_t part, std::uint8_t window,
                                                        Windows& windows) {
  part_texts.set_current_window(window);
  part_texts.set_text_window(window);
  if (auto started = part_texts.start(part); !started) return started;
  return step_to_wait(rom, part_texts, windows, false);
}

// Unlike write_name, entry n is used unshifted and always goes to the help window.
base::Expected<void, ScriptError> Menu::write_name_message(formats::RomImage rom, std::uint64_t n, Windows& windows) {
  name_texts.set_current_window(kHelpWindow);
  name_texts.set_text_window(kHelpWindow);
  if (auto started = name_texts.start(n); !started) return started;
  return step_to_wait(rom, name_texts, windows, false);
}

base::Expected<bool, ScriptError> Menu::write_attribute(formats::RomImage rom, std::uint16_t flags, std::size_t i,
                                                        std::uint8_t window, Windows& windows) {
  // Returns false without printing when i is past the four attributes or its bit is clear.
  // Attribute 2 prints only when flags has 0x1000 set.
  if (i >= kAttributeBits.size() || (flags & kAttributeBits[i]) == 0) return false;
  if (auto ran = run_script_in(rom, kScriptAttributes + i, window, windows); !ran) {
    return base::unexpected(std::move(ran.error()));
  }
  return true;
}

base::Expected<void, ScriptError> Menu::run_scripts(formats::RomImage rom, std::initializer_list<std::uint64_t> scripts,
                                                    Windows& windows) {
  // Stops at the first failing script and returns its error; the rest are not run.
  for (const std::uint64_t n : scripts) {
    if (auto ran = run_script(rom, n, windows); !ran) return ran;
  }
  return {};
}

// state changes only when the start succeeds, and the script is started but not stepped.
base::Expected<void, ScriptError> Menu::start_script(std::uint64_t n, MenuState next) {
  if (auto started = runner.start(n); !started) return started;
  state = next;
  return {};
}

const TeamRecord* Menu::team_at_cursor() const noexcept {
  return unit_cursor < teams.records.size() ? &teams.records[unit_cursor] : nullptr;
}

base::Expected<std::size_t, ScriptError> Menu::write_member_page(formats::RomImage rom, std::uint8_t window,
                                                                 std::uint64_t page, std::uint64_t cursor,
                                                                 Windows& windows) {
  // Pages of 6 rows over all team records. members holds one byte per record on this page, indexed
  // from list.first().
  PagedList list{6, teams.records.size(), static_cast<std::size_t>(page), static_cast<std::size_t>(cursor), {}};
  const std::vector<std::uint8_t> members = collect_record_bytes(teams.records, list.first(), list.page_size);
  base::Expected<void, ScriptError> failed{};
  list.draw(windows, window, [&](std::size_t i) {
    // After the first failed name the remaining rows skip printing, and that error is returned
    // instead of the row count.
    if (failed) failed = write_character_name(rom, members[i - list.first()], window, windows);
  });
  if (!failed) return base::unexpected(std::move(failed.error()));
  return list.rows();
}

base::Expected<void, ScriptError> Menu::not_available(formats::RomImage rom, std::uint8_t code, Windows& windows) {
  // Prints the not-available message in the cleared help window, then leaves the key-wait script
  // started, not stepped, with the menu in the message state for code.
  windows.clear(kHelpWindow);
  if (auto ran = run_script(rom, kScriptNotAvailable, windows); !ran) return ran;
  if (auto started = runner.start(kScriptKeyWait); !started) return started;
  state = MenuState::message(code);
  return {};
}

}  // namespace game
