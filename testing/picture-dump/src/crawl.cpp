/*
 * Plays one text crawl forward and draws a 240 x 160 frame after each golden step. The steps must
 * rise, since the crawl only advances, and each snapshot comes before its draw.
 */
#include "crawl.hpp"

#include <fmt/format.h>

#include "game-core/game/crawl.hpp"

namespace picture_dump {

std::vector<Scene> draw_crawl_frames(formats::RomImage rom) {
  std::vector<Scene> scenes;
  game::TextCrawl crawl(rom);
  for (const std::uint32_t step : kGoldenCrawlSteps) {
    while (crawl.frame_count < step) crawl.advance();
    crawl.snapshot();
    Scene scene{fmt::format("crawl-step-{:04}", step), platform::Frame(240, 160, platform::Rgb{})};
    crawl.draw(scene.frame);
    scenes.push_back(std::move(scene));
  }
  return scenes;
}

}  // namespace picture_dump
