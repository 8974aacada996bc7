/*
 * Reads the cartridge's window skin and font, noting whatever is missing in the caller's problems
 * list, and draws windows onto a backdrop-filled screen frame. The skin and renderer are built
 * once, then passed to draw_screen for each screen.
 */
#include "dump-support/text_screen.hpp"

#include <fmt/format.h>

#include "extraction/rom_font.hpp"
#include "extraction/screen_graphics.hpp"

namespace dump_support {

std::optional<gba::WindowSkin> read_skin(formats::RomImage rom, std::vector<std::string>& problems) {
  const auto asset = extraction::read_window_skin(rom);
  if (!asset) {
    problems.push_back(fmt::format("window skin: {}", extraction::to_string(asset.error())));
    return std::nullopt;
  }
  std::vector<std::uint8_t> pixels;
  // The tiles are joined end to end in tile order into one pixel buffer.
  for (const auto& tile : asset->tiles) pixels.insert(pixels.end(), tile.pixels.begin(), tile.pixels.end());
  return gba::WindowSkin(std::move(pixels), asset->palette.colors);
}

game::TextRenderer make_renderer(formats::RomImage rom, std::vector<std::string>& problems) {
  auto font = extraction::read_rom_font(rom);
  if (!font) {
    problems.push_back(fmt::format("font: {}", font.error()));
    // An empty range list and no extra glyph still make a renderer, so a tool can go on without
    // the font.
    return game::TextRenderer(rom, {}, std::nullopt);
  }
  return game::TextRenderer(rom, font->ranges, formats::extra_tiles_glyph(*font));
}

platform::Frame blank_screen() { return platform::Frame(platform::kScreenWidth, platform::kScreenHeight, kBackdrop); }

platform::Frame draw_screen(const game::Windows& windows, const gba::WindowSkin& skin,
                            const game::TextRenderer& renderer) {
  // Windows are drawn over the backdrop, so any area they leave untouched shows it.
  platform::Frame frame = blank_screen();
  windows.draw(frame, skin, renderer);
  return frame;
}

}  // namespace dump_support
