#pragma once

// The south meadow (map 12): where the fixture's save stands, a map of its own area with two
// standing enemies, a weak one the saved party beats and a strong one that beats it, and the
// party that fights them. Kept apart from the world fixture's maps so that what they show stays.
// Every entry of the meadow's two encounter lists names the same enemy, so the roll made on entry
// and the reward draw after a battle cannot change what follows.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "romkit/builder.hpp"
#include "romkit/game_state.hpp"

namespace romkit::route {

inline constexpr std::uint16_t kMap = 12;
inline constexpr std::uint16_t kScene = 3;
inline constexpr std::uint16_t kArea = 4;  // a number no other map uses; its return point is 3
inline constexpr std::uint16_t kSong = 1;
// Cells the objects stand on (their feet one row lower).
inline constexpr std::uint16_t kStartX = 3;
inline constexpr std::uint16_t kStartY = 3;
inline constexpr std::uint16_t kWeakX = 9;  // in the start's row, to the right
inline constexpr std::uint16_t kWeakY = 3;
inline constexpr std::uint16_t kStrongX = 13;  // below the row's east end
inline constexpr std::uint16_t kStrongY = 7;
// Enemy kinds: each both the roaming sprite the field shows and the Vorak kind the battle fights.
inline constexpr std::uint8_t kWeakKind = 62;
inline constexpr std::uint8_t kStrongKind = 63;
inline constexpr std::uint8_t kLeaderGroup = 3;  // the T2 group of both: index 0 weak, 1 strong
// The field sprite of a roaming enemy whose encounter entry has no leader.
inline constexpr std::uint16_t kLeaderlessSprite = 255;
// Parts: the party's blade (always hits, one opponent at any distance) and the strong enemy's
// crusher (always hits every opponent, more than any unit can take).
inline constexpr std::uint16_t kBlade = 31;
inline constexpr std::uint16_t kCrusher = 32;
// The weak enemy's purse and experience.
inline constexpr std::uint32_t kWeakMoney = 250;
inline constexpr std::uint32_t kWeakExperience = 3;

// The saved party: characters 0 and 1 with kinds 15 and 57, each armed with the blade.
std::vector<PartyMemberSpec> party();

void add_route_fixture(RomBuilder& builder);

}  // namespace romkit::route
