#pragma once

// The six switches of Enhanced play. The game keeps them, the window manager reads auto_text, and
// the hooks hear every change.

#include <cstdint>
#include <optional>
#include <string>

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

// Classic play, or Enhanced play with its switches. A running game never moves between the two.
struct PlayMode {
  std::optional<Enhancements> enhanced;  // nothing: Classic

  static PlayMode classic() { return {}; }
  static PlayMode with(const Enhancements& e) { return PlayMode{e}; }
  bool is_classic() const noexcept { return !enhanced.has_value(); }
  friend bool operator==(const PlayMode&, const PlayMode&) = default;
};

// "Enhancements { battle_animations: true, ..., fast_forward: 2 }"
std::string debug_string(const Enhancements& e);
// "Classic", or "Enhanced(" + the switches' debug text + ")".
std::string debug_string(const PlayMode& mode);

}  // namespace game
