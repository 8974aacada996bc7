#pragma once

// The port's own texts: every text the system shows that is not the cartridge's is asked for by a
// key beginning "port/". The installed hooks may answer first (a translation answers with its PO
// file's text); otherwise the built-in default stands. Three tables are searched in order: the
// in-game texts, the achievements' names and help lines, the launcher's texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game-core/text/hooks.hpp"
#include "game-core/text/latin_font.hpp"

namespace game {

struct PortText {
  std::string_view key;
  std::string_view default_text;  // with named placeholders in braces
  std::string_view note;          // for translators: where it shows, its placeholders, its width
  std::uint32_t max_width = 0;    // pixels
};

// An achievement's id and its two texts: the name (184 pixels) and the help line (192 pixels).
struct AchievementText {
  std::string_view id;
  PortText name;
  PortText help;
};

inline constexpr std::size_t kInGamePortTextCount = 64;
inline constexpr std::size_t kAchievementCount = 31;
inline constexpr std::size_t kLauncherPortTextCount = 141;

std::span<const PortText> in_game_port_texts() noexcept;
// In the achievements' order (their bit in the unlocked set).
std::span<const AchievementText> achievement_texts() noexcept;
std::span<const PortText> launcher_port_texts() noexcept;

// The key's row: the in-game table first, then each achievement's name and help line, then the
// launcher table. Null for a key no table holds.
const PortText* find_port_text(std::string_view key) noexcept;
// The key's built-in default, or nothing.
std::optional<std::string_view> port_text_default(std::string_view key) noexcept;

// The first hook's answer for the key, else its default, else the empty text. The list is borrowed
// for reading.
std::string port_text(const HookList& hooks, std::string_view key);

struct PortValue {
  std::string_view name;
  std::uint32_t value = 0;
};

// Fills "{name}" placeholders, pair by pair in order, with the number in full-width digits
// (1234 -> "１２３４"). Placeholders without a pair stay as they are.
std::string format_port_text(std::string_view text, std::span<const PortValue> values);

// Nothing when the key is no port key of the tables or the text fits its row's width with the
// widest values the game shows; else "{key}: needs {width} pixels, the port allows {max}". Lines are
// measured one by one, the widest counting; the weapon-reach labels and the autosave notice in the
// tiny font, every other text as a game window lays it out.
std::optional<std::string> check_port_text_width(const LatinFont& font, std::string_view key, std::string_view text);

}  // namespace game
