/*
 * Builds the debug text of the enhancement settings and of a play mode, which is either classic or
 * enhanced with its settings.
 */
#include "game-core/text/enhancements.hpp"

#include <fmt/format.h>

namespace game {

std::string debug_string(const Enhancements& e) {
  return fmt::format(
      "Enhancements {{ battle_animations: {}, damage_numbers: {}, auto_text: {}, autosave: {}, weapon_reach: {}, "
      "fast_forward: {} }}",
      e.battle_animations, e.damage_numbers, e.auto_text, e.autosave, e.weapon_reach, unsigned{e.fast_forward});
}

std::string debug_string(const PlayMode& mode) {
  if (mode.is_classic()) return "Classic";
  // Any mode that is not classic is taken to hold its enhanced settings, because `enhanced` is
  // dereferenced without a check.
  return "Enhanced(" + debug_string(*mode.enhanced) + ")";
}

}  // namespace game
