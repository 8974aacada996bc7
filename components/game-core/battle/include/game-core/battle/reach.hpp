#pragma once

// Weapon reach: how far a part reaches in rows, how its reach code and target shape fold into the
// area byte of the aiming table, which area kind that byte gives from the acting unit's row, and
// which of the twelve battle positions a part reaches from a slot (the pause menu's reach plate).
//
// Areas are codes over the six display positions of one side (0..2 and 3..5 are its two rows);
// the kinds say which areas a part may choose. 254 and 255 are the two out-of-reach answers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "formats/rom.hpp"

namespace game {

struct ReachWindow {
  std::uint8_t nearest = 0;
  std::uint8_t farthest = 0;
  friend bool operator==(const ReachWindow&, const ReachWindow&) = default;
};

// The row distances reach code 0..5 allows (front to front is 1, front to back 2, back to back 3).
std::optional<ReachWindow> reach_window(std::uint8_t reach) noexcept;

// 15 for a part on the user itself (flags 0x4); 16, 17, 18 for own-side shapes 0, 2, 4 (flags 0x2;
// other shapes stand for themselves); for opponents, shape 0 by reach through (5, 6, 0, 7, 8, 9),
// shape 2 through (10, 11, 2, 12, 13, 14), reach 6 and above giving 0 and 2; other shapes stand for
// themselves.
std::uint8_t area_byte(std::uint32_t flags, std::uint8_t reach, std::uint8_t shape) noexcept;

inline constexpr std::uint8_t kOutOfReachNear = 254;
inline constexpr std::uint8_t kOutOfReachFar = 255;
inline constexpr std::uint8_t kAreaAll = 13;

// The area kind of an area byte for a unit in the front row (slots 0..2) or the back row; an area
// byte of 19 or more stands for itself.
std::uint8_t area_kind(std::uint8_t area_byte, bool front_row) noexcept;

// The display positions an area code covers; none for 14 and up.
std::span<const std::uint8_t> area_positions(std::uint8_t area) noexcept;

// The candidate areas of a kind, in the order they are tried, and the area chosen when none of them
// covers a unit. Kinds without candidates are fixed areas equal to the kind itself.
struct AreaCandidates {
  std::array<std::uint8_t, 6> areas{};
  std::uint8_t fallback = 0;
};
std::optional<AreaCandidates> area_candidates(std::uint8_t kind) noexcept;

// Per side (0 the user's, 1 the opponents') and display position: 0 out of reach, 1 the user,
// 2 reachable, 3 in the part's first area.
using ReachMap = std::array<std::array<std::uint8_t, 6>, 2>;
inline constexpr std::uint8_t kReachNone = 0;
inline constexpr std::uint8_t kReachUser = 1;
inline constexpr std::uint8_t kReachable = 2;
inline constexpr std::uint8_t kReachFirst = 3;

// Nothing when the part cannot be read, the position is 6 or more, or the part aims at nobody
// (none of the flags 0x1, 0x2, 0x4).
std::optional<ReachMap> weapon_reach(formats::RomImage rom, std::uint16_t part, std::size_t position);

}  // namespace game
