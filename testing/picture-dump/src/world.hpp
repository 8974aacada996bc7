#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "formats/rom.hpp"
#include "scenes.hpp"

namespace picture_dump {

// A map as the field would show it, whole: its scene at the scene's size with the first frame of
// every visible object's sprite ("map-N"), and the same scene with its cells coloured by what they
// do ("map-N-cells": blocked red, counters violet, floor events blue, front events cyan, wall events
// orange). A map or scene that cannot be read gives no picture and is named in `problems`; so is an
// object whose sprite cannot be read (the map is drawn without it).
std::vector<Scene> draw_map(formats::RomImage rom, std::size_t map, std::vector<std::string>& problems);

// One picture per step of every animation of a sprite ("sprite-ID-A-S" for animation A, step S):
// the step's frame, mirrored when the frame says so, on a dark backdrop with an 8-pixel margin.
std::vector<Scene> draw_sprite_frames(formats::RomImage rom, std::size_t id, std::vector<std::string>& problems);

}  // namespace picture_dump
