#pragma once

// The battle's ending: rewards, experience and levels paid into the battle's copy of the image, the
// stat-point screen, and every player unit's condition written back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "extraction/tellan_encounter.hpp"

namespace game {

// The enemy slots 0..5 of an encounter entry that hold an enemy (index byte not 255), ascending.
std::vector<std::size_t> present_encounter_entries(const extraction::EncounterEntry& entry);

// The hero's five stats in the stat screen's order (choices 0..4): image offsets of u16 words.
inline constexpr std::array<std::size_t, 5> kStatScreenOffsets{3292, 3298, 3296, 3294, 3300};
inline constexpr std::uint32_t kPurseCap = 9999999;
inline constexpr std::uint8_t kEndingFinished = 15;

}  // namespace game
