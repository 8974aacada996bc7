/*
 * Looks up the port's own texts by key, lets game hooks override them, fills numeric placeholders
 * and checks a text's pixel width. Lookups search the in-game table, then achievement names and
 * helps, then the launcher table, and the first match wins. check_port_text_width fills every
 * known placeholder with the widest value the game shows, then measures the widest line in the
 * tiny or normal font against the row's max_width.
 */
#include "game-core/text/port_text.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "game-core/text/text_renderer.hpp"

namespace game {
namespace {

// The keys drawn in the tiny font.
constexpr std::array<std::string_view, 3> kTinyKeys{"port/reach/front", "port/reach/back", "port/autosave/notice"};

// The widest values the game shows in each placeholder.
constexpr std::array<PortValue, 10> kWidestValues{{{"level", 99},
                                                   {"area", 10},
                                                   {"money", 9'999'999},
                                                   {"slot", 9},
                                                   {"count", 4},
                                                   {"total", 153},
                                                   {"page", 3},
                                                   {"pages", 3},
                                                   {"hours", 999},
                                                   {"minutes", 59}}};

// Linear search; the first row with the key is returned.
const PortText* find_in(std::span<const PortText> table, std::string_view key) noexcept {
  const auto row = std::find_if(table.begin(), table.end(), [key](const PortText& t) { return t.key == key; });
  return row == table.end() ? nullptr : &*row;
}

}  // namespace

// A key found in an earlier table shadows the same key in later ones.
const PortText* find_port_text(std::string_view key) noexcept {
  if (const PortText* row = find_in(in_game_port_texts(), key)) return row;
  for (const AchievementText& a : achievement_texts()) {
    if (a.name.key == key) return &a.name;
    if (a.help.key == key) return &a.help;
  }
  return find_in(launcher_port_texts(), key);
}

std::optional<std::string_view> port_text_default(std::string_view key) noexcept {
  const PortText* row = find_port_text(key);
  if (!row) return std::nullopt;
  return row->default_text;
}

// A hook's answer comes first. An unknown key with no answer gives an empty string.
std::string port_text(const HookList& hooks, std::string_view key) {
  if (auto answer = hooks.ask([key](const GameHook& hook) { return hook.port_text(key); })) return *answer;
  return std::string(port_text_default(key).value_or(""));
}

// Each pair is applied in turn to the result of the previous one, and placeholders without a pair
// stay as they are. Example: "Lv{level}" with level 99 becomes "Lv" followed by
// full_width_number(99).
std::string format_port_text(std::string_view text, std::span<const PortValue> values) {
  std::string out(text);
  for (const PortValue& pair : values) {
    const std::string placeholder = fmt::format("{{{}}}", pair.name);
    const std::string number = full_width_number(pair.value);
    std::string filled;
    std::size_t from = 0;
    // The search goes on in `out` after the replaced placeholder, so inserted digits are never
    // scanned again.
    for (std::size_t at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, from)) {
      filled.append(out, from, at - from);
      filled += number;
      from = at + placeholder.size();
    }
    filled.append(out, from);
    out = std::move(filled);
  }
  return out;
}

std::optional<std::string> check_port_text_width(const LatinFont& font, std::string_view key, std::string_view text) {
  const PortText* row = find_port_text(key);
  if (!row) return std::nullopt;
  // Keys in kTinyKeys are measured with the tiny font's width.
  const bool tiny = std::find(kTinyKeys.begin(), kTinyKeys.end(), key) != kTinyKeys.end();
  const std::string filled = format_port_text(text, kWidestValues);

  std::uint64_t width = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = filled.find('\n', start);
    // For the last line `end` is npos, so `end - start` wraps around and substr takes the rest of
    // the string.
    const std::string_view line = std::string_view(filled).substr(start, end - start);
    width = std::max(width, tiny ? font.tiny_text_width(line) : font.line_width(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A width equal to the allowed maximum passes. An unknown key returns no complaint at all.
  if (width <= row->max_width) return std::nullopt;
  return fmt::format("{}: needs {} pixels, the port allows {}", key, width, row->max_width);
}

}  // namespace game
