/*
 * Plays the title intro forward with no key pressed and copies the screen into a 240 x 160 scene
 * at each requested frame number.
 */
#include "title.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "game-core/game/title_intro.hpp"

namespace picture_dump {

std::vector<Scene> draw_title_frames(formats::RomImage rom, std::span<const std::uint32_t> frames,
                                     std::vector<std::string>& problems) {
  std::vector<Scene> scenes;
  auto title = game::TitleIntro::load(rom);
  if (!title) {
    problems.push_back(fmt::format("title: {}", title.error()));
    return scenes;
  }
  // Sorted so the intro, which only advances, reaches every frame in one pass: 330, 26, 160 is
  // drawn as 26, 160, 330.
  std::vector<std::uint32_t> wanted(frames.begin(), frames.end());
  std::sort(wanted.begin(), wanted.end());
  for (const std::uint32_t frame : wanted) {
    while (title->screen().frame() < frame) title->advance(false);
    Scene scene{fmt::format("title-frame-{:03}", frame), platform::Frame(240, 160, platform::Rgb{})};
    title->draw(scene.frame);
    scenes.push_back(std::move(scene));
  }
  return scenes;
}

}  // namespace picture_dump
