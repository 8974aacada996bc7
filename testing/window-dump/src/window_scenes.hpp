#pragma once

#include <string>
#include <vector>

#include "formats/rom.hpp"
#include "scenes.hpp"

namespace window_dump {

// "windows": 240 x 160, a message window with Japanese and Latin text beside a portrait window (the
// two share a joint column), a scrolled list with its cursor and arrows, windows in the other two
// frame styles, fixed-pitch text and numbers, and the "AUTO" mark. "latin": 480 x 320, every glyph
// of both Latin fonts at 1x, the made glyphs, a text at 3x, a notice and a reach plate. Whatever the
// image lacks (skin, font) is named in `problems`. "save-slots" and "save-slots-moved": the title's
// continue list as it opens and after a few keys.
std::vector<picture_dump::Scene> draw_window_scenes(formats::RomImage rom, std::vector<std::string>& problems);

}  // namespace window_dump
