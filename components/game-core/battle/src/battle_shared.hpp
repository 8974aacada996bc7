#pragma once

// What several battle screens share: button bits, list and command scripts, action flags, result
// steps, and the small helpers that aim script runners and ask whether a place holds a unit.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "extraction/tellan_text.hpp"
#include "formats/rom.hpp"
#include "game-core/battle/cues.hpp"
#include "game-core/battle/units.hpp"
#include "game-core/text/game_error.hpp"
#include "game-core/text/script.hpp"
#include "game-core/text/windows.hpp"

namespace game {

// Button bits.
inline constexpr std::uint16_t kButtonA = 1u << 4;
inline constexpr std::uint16_t kB = 1u << 5;

// Lists and the command scripts.
inline constexpr std::uint16_t kRowBreak = 0;
inline constexpr std::uint8_t kNone = 255;
inline constexpr std::uint16_t kNoCommand = 35;
inline constexpr std::uint16_t kCommandNames = 77;
inline constexpr std::uint16_t kCommandDescriptions = 110;

// Action flags.
inline constexpr std::uint32_t kOpponents = 0x1;
inline constexpr std::uint32_t kStatusAttack = 0x800;
inline constexpr std::uint32_t kHeals = 0x80000;
inline constexpr std::uint32_t kRestores = 0x400000;

// Action results and the steps of their display.
inline constexpr std::uint16_t kBound = 0x4000;
inline constexpr std::uint8_t kResultShown = 0xFF;
inline constexpr std::uint8_t kStepClosing = 4;
inline constexpr std::uint8_t kStepLinger = 7;
inline constexpr std::uint8_t kStepEffectsStart = 8;

inline constexpr std::uint32_t kFadeLength = 34;
inline constexpr std::size_t kPictureLines = 128;

// Whether a place holds a unit still in the battle.
inline bool standing(const Place& p) { return p.has_value() && !p->out(); }

inline MessagePart text(std::uint16_t script) { return MessagePart{1, 0, script}; }

inline GameError script_error(ScriptError e) { return GameError(GameError::Script{std::move(e)}); }

inline ScriptRunner table_runner(formats::RomImage rom, const char* key) {
  auto table = extraction::load_text_table(rom, key);
  return ScriptRunner(key, table && *table ? std::move(**table) : extraction::StringPositions{});
}

// The window a runner's next message writes to.
inline void aim(ScriptRunner& runner, std::uint8_t window) {
  runner.set_current_window(window);
  runner.set_text_window(window);
}

inline void set_list_cursor(Windows& windows, std::uint8_t window, std::uint64_t row) {
  windows.set_cursor(window, 1, row);
  windows.set_cursor(window, 0, row);
}

}  // namespace game
