#pragma once

// What several parts of the game frame share: fades, flags and limits, the wrappers that turn a
// script or field error into the game's, and the look-ups of event operands.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "game-core/game/event.hpp"
#include "game-core/game/field.hpp"
#include "game-core/text/game_error.hpp"
#include "platform/video.hpp"

namespace game {

inline constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint8_t kFullFade = 31;
inline constexpr std::uint16_t kOpeningDoneFlag = 287;
inline constexpr std::uint16_t kFlagObjectFlagBase = 30;
inline constexpr platform::Rgb kBlack{0, 0, 0};

inline GameError script_error(ScriptError e) { return GameError(GameError::Script{std::move(e)}); }

inline GameError field_error(FieldError e) { return GameError(GameError::Field{std::move(e)}); }

inline bool in_range(std::uint64_t v, std::uint64_t lo, std::uint64_t hi) { return v >= lo && v <= hi; }

// The field object an event operand names, when there is a field and it has that object.
inline std::optional<std::size_t> object_index(const std::optional<Field>& field, ObjectRef ref) {
  if (!field || ref < 0 || static_cast<std::uint64_t>(ref) >= field->objects.size()) return std::nullopt;
  return static_cast<std::size_t>(ref);
}

}  // namespace game
