#pragma once

// Steps of the battle sprite readers shared by the battle graphics and the formation screen.

#include <cstddef>
#include <optional>
#include <vector>

#include "extraction/tellan_combat.hpp"
#include "formats/rom.hpp"
#include "formats/tile.hpp"

namespace extraction::detail {

// A formation sprite entry's tiles and palette, and the image offsets of its two lists.
struct FormationSpriteEntry {
  std::vector<formats::Tile> tiles;
  formats::Bgr555Palette palette;
  std::size_t animations = 0;
  std::size_t frames = 0;
};

// Entry n (0..6) when its palette and tiles lie inside the image and its list pointers are ROM
// pointers.
std::optional<FormationSpriteEntry> read_formation_sprite_entry(formats::RomImage rom, std::size_t n);

// The steps behind entry j of an animation list at an image offset, when the entry lies inside the
// image, is a ROM pointer and its steps read.
std::optional<SpriteAnimation> read_animation_entry(formats::RomImage rom, std::size_t list, std::size_t j);

// Frame i of a frame list at an image offset: the entry must lie inside the image and be a ROM
// pointer, and its pieces must read.
std::optional<BattleFrame> read_battle_frame(formats::RomImage rom, std::size_t frame_list, std::size_t i);

}  // namespace extraction::detail
