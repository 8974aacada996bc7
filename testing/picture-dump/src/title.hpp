#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/rom.hpp"
#include "scenes.hpp"

namespace picture_dump {

// Frames the title draws as its intro plays without a key pressed, at the given frame numbers (26,
// the first shown, or later), named "title-frame-NNN". A title that does not load is named in
// `problems`.
std::vector<Scene> draw_title_frames(formats::RomImage rom, std::span<const std::uint32_t> frames,
                                     std::vector<std::string>& problems);

// The frames the golden digests keep: the opening, the darkening, the logo's build, the window over
// the title text, and the finished title.
inline constexpr std::uint32_t kGoldenTitleFrames[] = {26, 90, 130, 160, 285, 330};

}  // namespace picture_dump
