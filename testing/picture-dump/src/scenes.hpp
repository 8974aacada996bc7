#pragma once

#include <string>
#include <vector>

#include "formats/rom.hpp"
#include "platform/video.hpp"

namespace picture_dump {

struct Scene {
  std::string name;  // file stem
  platform::Frame frame;
};

// The logo, the title's layers, the window skin's tiles, a portrait and a picture-table entry, each
// drawn into its own 240 x 160 frame. A picture the image does not hold leaves its frame grey and
// is named in `problems`.
std::vector<Scene> draw_scenes(formats::RomImage rom, std::vector<std::string>& problems);

}  // namespace picture_dump
