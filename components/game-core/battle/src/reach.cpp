/*
 * Turns a weapon part's flags and parameters into a ReachMap of the user's side and the target
 * side. The reach (bits 16..23 of params) and the shape (bits 24..31) pick an area byte; the byte
 * and the user's row pick a kind; the kind picks six areas; each area expands to positions 0..5,
 * where 0..2 count as the front row.
 */
#include "game-core/battle/reach.hpp"

#include "extraction/tellan_party.hpp"

namespace game {
namespace {

// Area bytes for shape 0 and for shape 2, indexed by reach; a reach past 5 falls back to byte 0 or
// 2.
constexpr std::array<std::uint8_t, 6> kSingleAreas{5, 6, 0, 7, 8, 9};
constexpr std::array<std::uint8_t, 6> kRowAreas{10, 11, 2, 12, 13, 14};

constexpr std::array<ReachWindow, 6> kWindows{{{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}}};

// Area bytes 0..18: the kind in the front row, then in the back row.
constexpr std::array<std::array<std::uint8_t, 2>, 19> kKinds{{
    {0, 0},     {1, 1},   {2, 2},   {3, 3},   {4, 4},     {5, 255}, {0, 5},
    {7, 5},     {7, 0},   {254, 7}, {10, 255}, {2, 10},   {12, 10}, {12, 2},
    {255, 12},  {0, 0},   {0, 0},   {2, 2},   {4, 4},
}};

// area_positions slices this: areas 0..5 one position each, 6..8 pairs from index 6, 9..10 triples
// from 12, 11..12 quads from 18, and kAreaAll all six from 26. Area 12 starts at 22 and gives {1,
// 2, 4, 5}.
constexpr std::array<std::uint8_t, 78> kPositions{
    0, 1, 2, 3, 4, 5,        // codes 0..5 (one each)
    0, 3, 1, 4, 2, 5,        // 6, 7, 8
    0, 1, 2, 3, 4, 5,        // 9, 10
    0, 1, 3, 4, 1, 2, 4, 5,  // 11, 12
    0, 1, 2, 3, 4, 5,        // 13
};

struct Candidates {
  std::uint8_t kind;
  AreaCandidates row;
};
constexpr std::array<Candidates, 9> kCandidates{{
    {0, {{2, 1, 0, 5, 4, 3}, 6}},
    {1, {{8, 7, 6, 8, 7, 6}, 6}},
    {2, {{9, 10, 9, 10, 9, 10}, 6}},
    {3, {{12, 11, 12, 11, 12, 11}, 3}},
    {4, {{13, 13, 13, 13, 13, 13}, 6}},
    {5, {{2, 1, 0, 2, 1, 0}, 255}},
    {7, {{5, 4, 3, 5, 4, 3}, 254}},
    {10, {{9, 9, 9, 9, 9, 9}, 255}},
    {12, {{10, 10, 10, 10, 10, 10}, 254}},
}};

}  // namespace

std::optional<ReachWindow> reach_window(std::uint8_t reach) noexcept {
  if (reach >= kWindows.size()) return std::nullopt;
  return kWindows[reach];
}

std::uint8_t area_byte(std::uint32_t flags, std::uint8_t reach, std::uint8_t shape) noexcept {
  // Flag 4 wins over flag 2; with flag 2, shapes 0, 2 and 4 become bytes 16..18 and other shapes
  // pass through. Without either, shape 0 with reach 3 gives kSingleAreas[3] = 7.
  if ((flags & 0x4u) != 0) return 15;
  if ((flags & 0x2u) != 0) {
    switch (shape) {
      case 0:
        return 16;
      case 2:
        return 17;
      case 4:
        return 18;
      default:
        return shape;
    }
  }
  if (shape == 0) return reach < kSingleAreas.size() ? kSingleAreas[reach] : 0;
  if (shape == 2) return reach < kRowAreas.size() ? kRowAreas[reach] : 2;
  return shape;
}

std::uint8_t area_kind(std::uint8_t area_byte, bool front_row) noexcept {
  // Bytes past the table pass through as kinds; weapon_reach drops kinds of 19 or more.
  if (area_byte >= kKinds.size()) return area_byte;
  return kKinds[area_byte][front_row ? 0 : 1];
}

std::span<const std::uint8_t> area_positions(std::uint8_t area) noexcept {
  const std::span<const std::uint8_t> all(kPositions);
  if (area <= 5) return all.subspan(area, 1);
  if (area <= 8) return all.subspan(6 + 2 * (area - 6u), 2);
  if (area <= 10) return all.subspan(12 + 3 * (area - 9u), 3);
  if (area <= 12) return all.subspan(18 + 4 * (area - 11u), 4);
  if (area == kAreaAll) return all.subspan(26, 6);
  return {};
}

std::optional<AreaCandidates> area_candidates(std::uint8_t kind) noexcept {
  for (const Candidates& c : kCandidates)
    if (c.kind == kind) return c.row;
  // A kind not listed gives nullopt, and weapon_reach then uses the kind itself as all six areas.
  return std::nullopt;
}

std::optional<ReachMap> weapon_reach(formats::RomImage rom, std::uint16_t part, std::size_t position) {
  const auto info = extraction::read_part(rom, part);
  if (!info || position >= 6 || (info->flags & 0x7u) == 0) return std::nullopt;
  const auto reach = static_cast<std::uint8_t>(info->params >> 16);
  const auto shape = static_cast<std::uint8_t>(info->params >> 24);
  ReachMap map{};
  map[0][position] = kReachUser;
  // Flag 1 aims at the other side, map[1]; without it the targets share map[0] with the user's
  // mark.
  auto& targets = map[(info->flags & 0x1u) != 0 ? 1 : 0];
  if ((info->flags & 0x4u) != 0) {
    targets[position] = kReachFirst;
    return map;
  }
  // The own-side shapes 0, 2 and 4 (area bytes 16..18) map to the same kinds as bytes 0, 2, 4.
  const std::uint8_t kind = area_kind(area_byte(info->flags, reach, shape), position < 3);
  if (kind == kOutOfReachNear || kind == kOutOfReachFar || kind >= 19) return map;
  const auto candidates = area_candidates(kind);
  const std::array<std::uint8_t, 6> areas =
      candidates ? candidates->areas : std::array<std::uint8_t, 6>{kind, kind, kind, kind, kind, kind};
  for (const std::uint8_t area : areas)
    for (const std::uint8_t p : area_positions(area))
      if (targets[p] == kReachNone) targets[p] = kReachable;
  for (const std::uint8_t p : area_positions(areas[0])) targets[p] = kReachFirst;
  return map;
}

}  // namespace game
