#pragma once

// The six switches of Enhanced play. The game keeps them, the window manager reads auto_text, and
// the hooks hear every change.

#include <cstdint>

namespace game {

struct Enhancements {
  bool battle_animations = true;
  bool damage_numbers = false;
  bool auto_text = false;
  bool autosave = true;
  bool weapon_reach = true;
  std::uint8_t fast_forward = 2;  // 2 to 4
  friend bool operator==(const Enhancements&, const Enhancements&) = default;
};

}  // namespace game
