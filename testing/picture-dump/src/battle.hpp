#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/rom.hpp"
#include "scenes.hpp"

namespace picture_dump {

// The battle sprite tables the tool can draw from, by name: "animation", "effect", "common",
// "unit-a" (part slots 0 and 2), "unit-b" (part slot 1), "vorak" and "formation".
bool is_battle_sprite_table(std::string_view table);

// One picture per frame of a battle sprite ("battle-TABLE-N-F"): the frame's pieces, mirrored where
// they say so, around the sprite's origin on a dark backdrop with an 8-pixel margin; an empty frame
// is the margin alone. Pieces larger than the picture unit's object plane are cut.
std::vector<Scene> draw_battle_sprite_frames(formats::RomImage rom, std::string_view table, std::size_t n,
                                             std::vector<std::string>& problems);

// A battle background's two layers at their cells in a 240 x 160 frame ("background-N").
std::vector<Scene> draw_battle_background(formats::RomImage rom, std::size_t n, std::vector<std::string>& problems);

// The formation screen's two pictures, each at its cell in its own 240 x 160 frame ("formation-0",
// "formation-1").
std::vector<Scene> draw_formation_pictures(formats::RomImage rom, std::vector<std::string>& problems);

// The fixture's story battle fought as the golden battle frames fight it, once lost and once
// retreated from in round 1: each chosen moment's frame ("fight-lost-round-menu", ...).
std::vector<Scene> draw_battle_run(formats::RomImage rom, std::vector<std::string>& problems);

}  // namespace picture_dump
