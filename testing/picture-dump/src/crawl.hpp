#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/rom.hpp"
#include "scenes.hpp"

namespace picture_dump {

// The scrolling-text scene as it plays, at the steps the golden digests keep: the picture fading
// in, the first entry's lines rising, the leaping second entry, the long third one, and the fade out.
// Named "crawl-step-NNNN".
inline constexpr std::uint32_t kGoldenCrawlSteps[] = {40, 300, 452, 540, 1175};

std::vector<Scene> draw_crawl_frames(formats::RomImage rom);

}  // namespace picture_dump
