#pragma once

// A party for the facility's pilot screens: four characters with bonuses of every sign, one of them
// on its own unit, free units (a large one among them) and a unit the recalculation cannot read.

#include <cstdint>

#include "romkit/game_state.hpp"

namespace romkit {

// Units of the pilot party.
inline constexpr std::uint8_t kPilotLargeUnit = 4;     // size 2, free
inline constexpr std::uint8_t kPilotFreeUnit = 5;      // free, parts 4 and 6, maximum HP 1000, stat -250
inline constexpr std::uint8_t kPilotBrokenUnit = 160;  // free, parts 4 and 6, of a kind past the Vorak records
inline constexpr std::uint8_t kPilotOwnUnit = 153;     // character 1's own unit
inline constexpr std::uint16_t kMissingKind = 0xFFFF;

// Character 0 on unit 0 (slot 1; bonuses HP +15, +6 +10, +8 -250, +10 0, +12 +5) with parts 4 and 6
// fitted; character 1 on its own unit 153 (flag bit 3, slot 0; bonuses -10, -5, 0, +3, -1);
// character 2 without a unit, out of the formation (all bonuses 0); character 3 on unit 3 (slot 5,
// alone in the back row; bonuses +1000 and -1000). Every unit is of kind `kind`.
GameStateBuilder pilot_party(std::uint16_t kind);

}  // namespace romkit
