#pragma once

#include <string>
#include <vector>

#include "formats/rom.hpp"
#include "scenes.hpp"

namespace picture_dump {

// The name-entry screen as a player meets it: just opened, with a name typed on the second page and
// the cursor moved, and while the confirmation question waits for its answer.
std::vector<Scene> draw_name_entry_frames(formats::RomImage rom, std::vector<std::string>& problems);

}  // namespace picture_dump
