/*
 * Drives the name-entry screen with scripted button taps and draws it at three moments. The font
 * and window skin read from the cartridge build the renderer and skin that every draw uses. The
 * entry is opened on its window set before any step. Each tap is two steps, one with the button
 * held and one with nothing held, so each counts as a single press. A failed step adds a problem
 * and returns only the frames drawn so far.
 */
#include "name_entry.hpp"

#include <fmt/format.h>

#include <initializer_list>
#include <optional>

#include "extraction/rom_font.hpp"
#include "extraction/screen_graphics.hpp"
#include "game-core/game/name_entry.hpp"
#include "game-core/text/latin_font.hpp"
#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"

namespace picture_dump {
namespace {

namespace pb = platform::buttons;

platform::ButtonSet held(platform::Button b) {
  platform::ButtonSet set;
  set.insert(b);
  return set;
}

}  // namespace

std::vector<Scene> draw_name_entry_frames(formats::RomImage rom, std::vector<std::string>& problems) {
  std::vector<Scene> scenes;
  const auto font = extraction::read_rom_font(rom);
  const auto skin_asset = extraction::read_window_skin(rom);
  // Without either asset nothing can be drawn, so no frames are made.
  if (!font || !skin_asset) {
    problems.emplace_back("name entry: no font or window skin");
    return scenes;
  }
  const game::TextRenderer renderer(rom, font->ranges, formats::extra_tiles_glyph(*font));
  std::vector<std::uint8_t> skin_pixels;
  for (const auto& t : skin_asset->tiles) skin_pixels.insert(skin_pixels.end(), t.pixels.begin(), t.pixels.end());
  const gba::WindowSkin skin(std::move(skin_pixels), skin_asset->palette.colors);

  game::Windows windows(rom, "");
  windows.set_font(game::LatinFont());
  auto entry = game::NameEntry::create(rom, "", {});
  if (!entry) {
    problems.push_back(fmt::format("name entry: {}", entry.error()));
    return scenes;
  }
  entry->open(windows);
  const auto snap = [&](std::string name) {
    platform::Frame frame(platform::kScreenWidth, platform::kScreenHeight, {});
    entry->draw(frame, windows, skin, renderer);
    scenes.push_back({std::move(name), std::move(frame)});
  };
  const auto tap = [&](platform::Button b) {
    for (const auto buttons : {held(b), platform::ButtonSet{}}) {
      if (const auto step = entry->step(rom, buttons, windows); !step) {
        problems.push_back(fmt::format("name entry: {}", step.error()));
        return false;
      }
    }
    return true;
  };

  snap("name_entry_opened");
  // These eight taps make the "typed" frame: a name entered on the second page with the cursor
  // moved after it.
  for (const auto b : {pb::select, pb::a, pb::right, pb::a, pb::down, pb::right, pb::a, pb::down}) {
    if (!tap(b)) return scenes;
  }
  snap("name_entry_typed");
  if (!tap(pb::start)) return scenes;
  // After Start, empty taps wait up to 120 times (240 steps) for the script to stop at a choice.
  // The question frame is drawn even if that wait runs out.
  for (int i = 0; i < 120 && entry->script().wait() != game::ScriptWait::Choice; ++i) {
    if (!tap(pb::none)) return scenes;
  }
  snap("name_entry_question");
  return scenes;
}

}  // namespace picture_dump
