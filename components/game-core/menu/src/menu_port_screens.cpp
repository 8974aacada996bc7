// The port's own screens of the pause menu: the options, the statistics pages and the achievement
// pages. Each runs in window 4 with a two-line help in window 0 and edits or shows the menu's copies.

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <string>
#include <string_view>

#include "formats/state_offsets.hpp"
#include "game-core/menu/menu.hpp"
#include "game-core/records/achievements.hpp"
#include "game-core/text/port_text.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/utf8_walk.hpp"
#include "game-core/text/windows.hpp"
#include "menu_shared.hpp"

namespace game {

namespace {

namespace st = formats::state;

// Draws and runs the pause menu's own screens in window 4, with two help lines in window 0: an
// options list, three statistics pages and eleven achievement pages. The open_* methods open
// window 4, draw the first page and set the menu state; step_options or step_pages then runs on
// each step while that state holds. The options screen waits on a ScriptRunner choice, reads the
// pressed code and row from its registers, edits the menu's mode bytes or message speed, redraws
// and restarts the choice. The page screens find new presses by comparing the held bits with a
// stored previous mask. Leaving any of these screens closes window 4, clears the help, starts
// main-choice script 47 and returns to MainList.
constexpr std::uint8_t kPortWindow = 4;
constexpr std::uint8_t kPortKind = 0x21;
constexpr std::uint8_t kPortFlags = 4;
constexpr std::uint8_t kOptionsHeight = 14;
constexpr std::uint8_t kScreenColumns = 30;
constexpr std::uint8_t kOptionsMask = 6;
// Index of the last of the seven rows; every row taken from a runner or a caller is clamped to it
// before it indexes kOptionRows.
constexpr std::uint64_t kLastOptionsRow = 6;
// Statistic values are right-aligned so that they end at this cell: a value 5 cells wide is tabbed
// to cell 20.
constexpr std::uint16_t kValueCell = 25;
// The options value column is never placed past this cell, however wide the window is.
constexpr std::uint16_t kMaxValueColumn = 13;

// Raw held-button bits as step_pages reads them from now.bits; these are not the script button
// codes in menu_shared.hpp.
constexpr std::uint16_t kLeftBit = 0x04;
constexpr std::uint16_t kRightBit = 0x08;
constexpr std::uint16_t kBBit = 0x20;

constexpr std::uint64_t kStatsPages = 3;
constexpr std::uint64_t kAchievementPages = 11;
constexpr std::size_t kAchievementsPerPage = 3;
// 3'600 frames make a minute and 216'000 make an hour, which is 60 frames a second; 250'000 frames
// show as 1 hour and 250'000 / 3'600 % 60 = 9 minutes.
constexpr std::uint32_t kFramesPerHour = 216'000;
constexpr std::uint32_t kFramesPerMinute = 3'600;
// A character's byte counts as known on the collection page when this bit is set.
constexpr std::uint8_t kKnownCharacterBit = 0x20;

// The options rows: the kind that decides what a row edits (0 to 4 a switch byte of the mode, 5 the
// message speed, 7 the fast-forward factor), and its label key.
struct OptionRow {
  std::uint8_t kind;
  std::string_view label;
};
// A row's index here is the cursor row: step_options finds the kind to edit by indexing this array
// with the chosen row.
constexpr std::array<OptionRow, 7> kOptionRows{{
    {5, "port/options/speed"},
    {0, "port/options/battle-animations"},
    {1, "port/options/damage-numbers"},
    {2, "port/options/auto-text"},
    {3, "port/options/autosave"},
    {4, "port/options/weapon-reach"},
    {7, "port/options/fast-forward"},
}};
constexpr std::uint8_t kSpeedKind = 5;
constexpr std::uint8_t kFastForwardKind = 7;
// Index in mode of the fast-forward factor; options_raise and options_lower move it only within 2
// to 4.
constexpr std::size_t kFastForwardByte = 5;

// Writes characters at their window advance, starting a new line before one that would pass the
// window's text width.
void put_advancing(Windows& windows, std::uint8_t n, std::string_view text) {
  detail::for_each_char(text, [&](char32_t c) {
    // The slot is looked up again for each character; if window n is missing, the character is
    // dropped.
    Window* w = windows.slot(n);
    if (w == nullptr) return;
    const std::uint64_t advance = character_advance(windows.font(), w->fixed_pitch, c);
    // The last entry of widths is taken as the current line's width; an empty list counts as an
    // empty line.
    const std::uint64_t width = w->widths.empty() ? 0 : w->widths.back();
    // The break comes before the character, so a character wider than the whole wrap width still
    // starts a fresh line and then overruns it.
    if (width + advance > w->wrap_width()) w->new_line();
    w->put_char(c, advance, 0);
  });
}

void put_lines(Windows& windows, std::uint8_t n, std::string_view text) {
  // Each character goes to Windows::put_char; this helper does no wrapping or width checks of its
  // own.
  detail::for_each_char(text, [&](char32_t c) { windows.put_char(n, c); });
}

std::uint16_t cells_of(const LatinFont& font, std::string_view text) {
  // Rounds the line width up to units of 8, so a width of 17 gives (17 + 7) / 8 = 3 cells; the cap
  // at 0xFFFF keeps the narrowing cast from wrapping.
  return static_cast<std::uint16_t>(std::min<std::uint64_t>((font.line_width(text) + 7) / 8, 0xFFFF));
}

std::uint32_t as_count(std::size_t n) {
  // Saturates at the largest uint32 rather than truncating.
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

std::uint8_t work_byte(std::span<const std::uint8_t> work, std::size_t offset) {
  // Offsets past the end of the save image read as 0, so they count as unknown characters or unset
  // marks.
  return offset < work.size() ? work[offset] : 0;
}

void write_help_lines(Windows& windows, std::string_view first, std::string_view second) {
  windows.clear(kHelpWindow);
  put_lines(windows, kHelpWindow, first);
  windows.line_break(kHelpWindow);
  put_lines(windows, kHelpWindow, second);
  windows.show(true, kHelpWindow);
}

void open_page_window(Windows& windows, std::uint8_t x, std::uint8_t width) {
  // Window 4 is closed before it is reopened, so the new window does not stack on an earlier one.
  windows.close(true, kPortWindow);
  windows.open(kPortWindow, kPortKind, CellRect{x, 0, width, kOptionsHeight}.pack(), kPortFlags);
}

// A statistic row: label key, value format key and up to two named values, of which only the first
// count reach format_port_text.
struct StatLine {
  std::string_view label;
  std::string_view value;
  std::array<PortValue, 2> values;
  std::size_t count;
};

}  // namespace

// Options

void Menu::open_options(Windows& windows) {
  windows.clear(kHelpWindow);
  // The window runs from the port column to column 30; a column past 30 gives width 0 instead of
  // wrapping the byte.
  const std::uint8_t x = port_window_column(windows);
  windows.open(
      kPortWindow, kPortKind,
      CellRect{x, 0, static_cast<std::uint8_t>(x > kScreenColumns ? 0 : kScreenColumns - x), kOptionsHeight}.pack(),
      kPortFlags);
  // The row is reset before drawing, because options_page places the cursor and writes the help
  // for options_row.
  options_row = 0;
  options_page(windows);
  windows.show(true, kHelpWindow);
  // The runner is used only for its choice. Its previous buttons are seeded with the menu's held
  // buttons, as the page screens seed theirs.
  ScriptRunner choice(std::string(), {});
  choice.set_previous_buttons(platform::ButtonSet{buttons});
  choice.set_current_window(kPortWindow);
  choice.choose(true, true, kOptionsMask, windows);
  options_runner = std::move(choice);
  state = MenuState::of(MenuTag::Options);
}

// Measures in cells the widest text a value can show (On, Off, speed 5, fast-forward at 4), then
// places the column so that text fits before the window's last 4 cells. Width 20 with widest 6
// gives 10; width 26 gives 16, clamped to 13. Without window 4, v = widest + 13, which gives 13.
std::uint16_t Menu::options_value_column(const Windows& windows) const {
  const LatinFont& font = windows.font();
  // The sample count 4 is the highest factor options_raise allows, so the fast-forward text is
  // measured at its largest.
  const std::array values{PortValue{"count", 4}};
  const std::uint16_t widest = std::max(
      {cells_of(font, port_text(windows.hooks(), "port/options/on")),
       cells_of(font, port_text(windows.hooks(), "port/options/off")), cells_of(font, full_width_number(5)),
       cells_of(font, format_port_text(port_text(windows.hooks(), "port/options/fast-forward-value"), values))});
  std::uint64_t v = widest + 13u;
  if (const Window* w = windows.slot(kPortWindow)) v = w->width > 4 ? w->width - 4 : 0;
  const std::uint64_t column = v > widest ? v - widest : 0;
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(column, kMaxValueColumn));
}

void Menu::options_page(Windows& windows) const {
  // The whole list is redrawn each time, so any change to a row shows on every row's value column.
  windows.clear(kPortWindow);
  const std::uint16_t column = options_value_column(windows);
  for (std::size_t row = 0; row < kOptionRows.size(); ++row) {
    const OptionRow& option = kOptionRows[row];
    if (row > 0) {
      if (Window* w = windows.slot(kPortWindow)) w->new_line();
    }
    put_advancing(windows, kPortWindow, port_text(windows.hooks(), option.label));
    if (Window* w = windows.slot(kPortWindow)) w->tab_to(column);
    std::string value;
    if (option.kind == kSpeedKind) {
      // Only the low 16 bits of message_speed hold the speed; options_raise and options_lower keep
      // the upper bits.
      value = full_width_number(status.message_speed & 0xFFFF);
    } else if (option.kind == kFastForwardKind) {
      const std::array values{PortValue{"count", mode[kFastForwardByte]}};
      value = format_port_text(port_text(windows.hooks(), "port/options/fast-forward-value"), values);
    } else {
      // Switch rows show bit 0 of their mode byte; the other bits of that byte are not shown.
      value = port_text(windows.hooks(), (mode[option.kind] & 1) != 0 ? "port/options/on" : "port/options/off");
    }
    put_advancing(windows, kPortWindow, value);
  }
  // After a redraw the cursor stays on the edited row instead of going back to the top.
  windows.set_cursor(kPortWindow, kListMode, options_row);
  windows.set_cursor(kPortWindow, kTextMode, options_row);
  windows.show(true, kPortWindow);
  options_help(options_row, windows);
}

void Menu::options_help(std::uint64_t row, Windows& windows) const {
  // The clamp guards the array; the help key is the label with "-help" added, for example
  // "port/options/speed-help".
  const OptionRow& option = kOptionRows[std::min<std::uint64_t>(row, kLastOptionsRow)];
  write_help_lines(windows, port_text(windows.hooks(), std::string(option.label) + "-help"),
                   port_text(windows.hooks(), "port/options/keys"));
}

// Returns whether the value changed, so step_options plays the sound and redraws only on a change.
// Speed steps up to 5 and stays there (5 gives false), and 0xFFFF becomes 1. In classic mode only
// the speed row can change. Fast-forward values outside 2 to 254 restart at 2, and the result is
// capped at 4: 3 gives 4, 4 stays 4, 0 or 255 gives 2. Switch rows 0 to 4 flip bit 0, so raising
// and lowering do the same thing there.
bool Menu::options_raise(std::uint8_t kind) {
  const bool enhanced = mode[0] != kClassicModeByte;
  if (kind == kSpeedKind) {
    const std::uint32_t speed = status.message_speed & 0xFFFF;
    const std::uint32_t raised = speed == 0xFFFF ? 1 : std::min<std::uint32_t>(speed + 1, 5);
    status.message_speed = (status.message_speed & 0xFFFF0000u) | raised;
    return raised != speed;
  }
  if (!enhanced) return false;
  if (kind == kFastForwardKind) {
    const std::uint8_t value = mode[kFastForwardByte];
    const std::uint8_t raised =
        static_cast<std::uint8_t>(std::min<std::uint32_t>(value >= 2 && value <= 254 ? value + 1u : 2u, 4u));
    mode[kFastForwardByte] = raised;
    return raised != value;
  }
  if (kind > 4) return false;
  mode[kind] ^= 1;
  return true;
}

// Same rules as options_raise, going down: speed below 2 becomes 1, and larger values drop by one
// but never above 5, so 9 and 0xFFFF both give 5. Fast-forward drops by one and is clamped to 2 to
// 4: 3 or 0 gives 2, and 200 gives 4.
bool Menu::options_lower(std::uint8_t kind) {
  const bool enhanced = mode[0] != kClassicModeByte;
  if (kind == kSpeedKind) {
    const std::uint32_t speed = status.message_speed & 0xFFFF;
    const std::uint32_t lowered = speed < 2 ? 1 : std::min<std::uint32_t>(speed - 1, 5);
    status.message_speed = (status.message_speed & 0xFFFF0000u) | lowered;
    return lowered != speed;
  }
  if (!enhanced) return false;
  if (kind == kFastForwardKind) {
    const std::uint8_t value = mode[kFastForwardByte];
    const std::uint32_t down = value == 0 ? 0u : value - 1u;
    const auto lowered = static_cast<std::uint8_t>(std::clamp<std::uint32_t>(down, 2u, 4u));
    mode[kFastForwardByte] = lowered;
    return lowered != value;
  }
  if (kind > 4) return false;
  mode[kind] ^= 1;
  return true;
}

// Runs once per step while the options are open; nothing happens until the choice finishes.
// Register 0 holds the pressed code and register 1 the row.
base::Expected<MenuOutcome, ScriptError> Menu::step_options(formats::RomImage rom, platform::ButtonSet now,
                                                            Windows& windows) {
  if (!options_runner) return MenuOutcome::Stay;
  auto finished = options_runner->step(rom, now, windows);
  if (!finished) return base::unexpected(std::move(finished.error()));
  if (!*finished) return MenuOutcome::Stay;
  const std::uint16_t code = options_runner->registers()[0];
  options_row = std::min<std::uint64_t>(options_runner->registers()[1], kLastOptionsRow);
  const std::uint8_t kind = kOptionRows[options_row].kind;
  // Only a code with exactly one bit set, at bit 6 or below, counts as a key. Code 0 (B in
  // menu_shared.hpp) has no set bit, so it leaves, and so do codes 2 and 4 (L and R). Codes 32 and
  // 64 (Up and Down) only rewrite the help for the new row. Code 8 lowers, and codes 1 and 16
  // raise.
  const bool single = std::has_single_bit(code) && std::countr_zero(code) <= 6;
  const int bit = single ? std::countr_zero(code) : -1;
  if (bit < 0 || bit == 1 || bit == 2) {
    windows.play_sound(kSongCancel);
    windows.close(true, kPortWindow);
    windows.clear(kHelpWindow);
    options_runner.reset();
    // The menu's runner is handed the buttons now held, so the press that closed this screen is
    // not taken as a new press in the main list.
    runner.set_previous_buttons(now);
    windows.clear(kHelpWindow);
    if (auto started = runner.start(kScriptMainChoice); !started) return base::unexpected(std::move(started.error()));
    state = MenuState::of(MenuTag::MainList);
    return MenuOutcome::Stay;
  }
  if (bit == 5 || bit == 6) {
    options_help(options_row, windows);
  } else {
    const bool changed = bit == 3 ? options_lower(kind) : options_raise(kind);
    if (changed) {
      windows.play_sound(kSongChange);
      options_page(windows);
    }
  }
  // The choice is restarted after every answer that stays, including one that changed nothing.
  options_runner->choose_in(kPortWindow, true, kOptionsMask, windows);
  return MenuOutcome::Stay;
}

// Statistics and achievements

void Menu::open_statistics(Windows& windows) {
  windows.clear(kHelpWindow);
  windows.play_sound(kSongChange);
  open_page_window(windows, 0, kScreenColumns);
  stats_page = 0;
  // Seeding with the held buttons keeps a button still down from the menu from counting as a first
  // press on the pages.
  stats_buttons = buttons;
  stats_pages(windows);
  state = MenuState::of(MenuTag::StatisticsPages);
}

void Menu::open_achievements(Windows& windows) {
  windows.clear(kHelpWindow);
  windows.play_sound(kSongChange);
  open_page_window(windows, 0, kScreenColumns);
  achievements_page = 0;
  achievements_buttons = buttons;
  achievements_pages(unlocked, achievements_page, windows);
  state = MenuState::of(MenuTag::AchievementPages);
}

// Counts known characters and set marks from the save image, builds the rows of the current page
// and right-aligns each value to cell kValueCell. The help line then shows the page header with
// page stats_page + 1 of 3.
void Menu::stats_pages(Windows& windows) const {
  std::size_t characters = 0;
  for (std::size_t c = 0; c < st::kCharacterCount; ++c) {
    if ((work_byte(work, st::character_at(c)) & kKnownCharacterBit) != 0) ++characters;
  }
  std::size_t commands = 0;
  for (std::size_t m = 0; m < st::kMarkCount; ++m) {
    if (work_byte(work, st::kMarks + m) != 0) ++commands;
  }
  // A count-of-total row; a single-value row uses the one helper below.
  const auto of = [](std::string_view label, std::size_t count, std::uint32_t total) {
    return StatLine{label, "port/stats/of", {PortValue{"count", as_count(count)}, PortValue{"total", total}}, 2};
  };
  const auto one = [](std::string_view label, std::string_view value, std::string_view name, std::uint32_t n) {
    return StatLine{label, value, {PortValue{name, n}, PortValue{}}, 1};
  };
  std::vector<StatLine> lines;
  const char* header = "port/stats/page-battles";
  switch (stats_page) {
    case 0:
      lines = {one("port/stats/won", "port/stats/times", "count", stats.won),
               one("port/stats/lost", "port/stats/times", "count", stats.lost),
               one("port/stats/retreated", "port/stats/times", "count", stats.retreated),
               one("port/stats/enemies", "port/stats/units", "count", stats.enemies_destroyed),
               one("port/stats/destroyed", "port/stats/units", "count", stats.units_lost),
               one("port/stats/money", "port/stats/gold", "money", stats.battle_money)};
      break;
    case 1:
      header = "port/stats/page-collection";
      lines = {of("port/stats/xolth-data", extraction::count_researched_kinds(work), st::kXolthDataCount),
               of("port/stats/voraks", count_unit_kinds(work), st::kXolthDataCount),
               of("port/stats/characters", characters, st::kCharacterCount),
               of("port/stats/commands", commands, st::kMarkCount)};
      break;
    // Any page past 1 shows the records; step_pages keeps the page below 3, so in practice this is
    // page 2.
    default:
      header = "port/stats/page-records";
      lines = {StatLine{"port/stats/time",
                        "port/stats/hours",
                        {PortValue{"hours", stats.play_frames / kFramesPerHour},
                         PortValue{"minutes", stats.play_frames / kFramesPerMinute % 60}},
                        2},
               one("port/stats/best-hit", "port/stats/damage", "count", stats.best_hit),
               one("port/stats/longest", "port/stats/rounds", "count", stats.longest_battle),
               of("port/stats/story", static_cast<std::size_t>(std::popcount(stats.story_battles)), kStoryBattleCount)};
      break;
  }

  windows.clear(kPortWindow);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const StatLine& line = lines[i];
    if (i > 0) {
      if (Window* w = windows.slot(kPortWindow)) w->new_line();
    }
    put_advancing(windows, kPortWindow, port_text(windows.hooks(), line.label));
    const std::string value = format_port_text(port_text(windows.hooks(), line.value),
                                               std::span<const PortValue>(line.values.data(), line.count));
    const std::uint16_t cells = cells_of(windows.font(), value);
    // A value wider than 25 cells starts at column 0 instead of at a negative tab.
    if (Window* w = windows.slot(kPortWindow)) w->tab_to(cells > kValueCell ? 0 : kValueCell - cells);
    put_advancing(windows, kPortWindow, value);
  }
  windows.show(true, kPortWindow);
  const std::array page_values{PortValue{"page", static_cast<std::uint32_t>(stats_page + 1)},
                               PortValue{"pages", static_cast<std::uint32_t>(kStatsPages)}};
  write_help_lines(windows, format_port_text(port_text(windows.hooks(), header), page_values),
                   port_text(windows.hooks(), "port/stats/keys"));
}

// Page p lists achievements 3p to 3p + 2, stopping at the end of the texts. Each entry takes two
// lines: a filled star if bit i of unlocked is set (an outline star otherwise) with the name, then
// an ideographic space and the help. The footer shows page + 1 of 11 and the unlocked count out of
// texts.size().
void achievements_pages(std::uint64_t unlocked, std::uint64_t page, Windows& windows) {
  const auto texts = achievement_texts();
  windows.clear(kPortWindow);
  for (std::size_t i = page * kAchievementsPerPage; i < (page + 1) * kAchievementsPerPage && i < texts.size(); ++i) {
    Window* w = windows.slot(kPortWindow);
    if (w != nullptr && i > page * kAchievementsPerPage) w->new_line();
    // Indices from 64 up have no bit in the 64-bit mask and draw as locked; the check also keeps
    // the shift below 64.
    const bool on = i < 64 && ((unlocked >> i) & 1) != 0;
    put_advancing(windows, kPortWindow, on ? "\u2605" : "\u2606");
    put_advancing(windows, kPortWindow, " ");
    put_advancing(windows, kPortWindow, port_text(windows.hooks(), texts[i].name.key));
    if (Window* again = windows.slot(kPortWindow)) again->new_line();
    put_advancing(windows, kPortWindow, "\u3000");
    put_advancing(windows, kPortWindow, port_text(windows.hooks(), texts[i].help.key));
  }
  windows.show(true, kPortWindow);
  const std::array values{PortValue{"page", static_cast<std::uint32_t>(page + 1)},
                          PortValue{"pages", static_cast<std::uint32_t>(kAchievementPages)},
                          PortValue{"count", static_cast<std::uint32_t>(std::popcount(unlocked))},
                          PortValue{"total", static_cast<std::uint32_t>(texts.size())}};
  write_help_lines(windows, format_port_text(port_text(windows.hooks(), "port/achievements/page"), values),
                   port_text(windows.hooks(), "port/stats/keys"));
}

// Serves both page screens: the references pick out the current screen's own previous buttons and
// page, so each screen keeps its own page.
base::Expected<MenuOutcome, ScriptError> Menu::step_pages(platform::ButtonSet now, Windows& windows) {
  const bool statistics = state.is(MenuTag::StatisticsPages);
  std::uint16_t& previous = statistics ? stats_buttons : achievements_buttons;
  std::uint64_t& page = statistics ? stats_page : achievements_page;
  const std::uint64_t pages = statistics ? kStatsPages : kAchievementPages;
  const auto current = static_cast<std::uint16_t>(now.bits);
  const auto pressed = static_cast<std::uint16_t>(current & ~previous);
  // The previous mask is updated before any branch, so a button held over several steps acts only
  // once.
  previous = current;
  // B is checked first and wins over Left or Right pressed in the same step.
  if ((pressed & kBBit) != 0) {
    windows.play_sound(kSongCancel);
    windows.close(true, kPortWindow);
    runner.set_previous_buttons(now);
    windows.clear(kHelpWindow);
    if (auto started = runner.start(kScriptMainChoice); !started) return base::unexpected(std::move(started.error()));
    state = MenuState::of(MenuTag::MainList);
    return MenuOutcome::Stay;
  }
  if ((pressed & kRightBit) != 0) {
    page = (page + 1) % pages;
  } else if ((pressed & kLeftBit) != 0) {
    // Adding pages before subtracting keeps the unsigned value from wrapping: from page 0, (0 + 3
    // - 1) % 3 = 2. Going right from page 10 of the achievements gives page 0.
    page = (page + pages - 1) % pages;
  } else {
    // With no new Left or Right press, nothing is redrawn and no sound plays.
    return MenuOutcome::Stay;
  }
  windows.play_sound(kSongChange);
  if (statistics) {
    stats_pages(windows);
  } else {
    achievements_pages(unlocked, page, windows);
  }
  return MenuOutcome::Stay;
}

}  // namespace game
