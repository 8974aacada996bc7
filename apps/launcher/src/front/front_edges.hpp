#pragma once

// Reading a page handler's edges.

#include <cstdint>

#include "launcher/front/front_loop.hpp"

namespace launcher::front_edges {

constexpr bool pressed(Edges edges, platform::Button button) { return (edges >> button.value & 1u) != 0; }

// Up then Down on a cursor from 0 to last.
constexpr std::uint64_t moved(std::uint64_t cursor, Edges edges, std::uint64_t last) {
  if (pressed(edges, platform::buttons::up) && cursor > 0) --cursor;
  if (pressed(edges, platform::buttons::down) && cursor < last) ++cursor;
  return cursor;
}

}  // namespace launcher::front_edges
