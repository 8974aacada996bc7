#pragma once

// The switches of Enhanced play, kept in the settings whatever the mode.

#include <cstdint>

namespace launcher {

struct Enhancements {
  bool battle_animations = true;
  bool damage_numbers = false;
  bool auto_text = false;
  bool autosave = true;
  bool weapon_reach = true;
  std::uint8_t fast_forward = 2;  // 2 to 4
  friend constexpr bool operator==(const Enhancements&, const Enhancements&) = default;
};

}  // namespace launcher
