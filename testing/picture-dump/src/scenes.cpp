/*
 * Draws one fixed 240 x 160 test picture per graphics asset read from a ROM image: the logo, the
 * title's two layers, the window skin's tiles, a portrait and a picture-table entry. Each draw
 * function starts from a grey frame and asks the extraction layer for its asset. On failure it
 * adds a message to the shared `problems` list and returns the grey frame untouched. On success it
 * hands tiles, maps and palettes to the GBA background and indexed-picture renderers. draw_scenes
 * runs them in a fixed order and collects the results by name.
 */
#include "scenes.hpp"

#include <fmt/format.h>

#include <numeric>

#include "extraction/pictures.hpp"
#include "extraction/screen_graphics.hpp"
#include "gba-runtime/ppu/background.hpp"
#include "gba-runtime/ppu/color256.hpp"
#include "gba-runtime/ppu/indexed.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "picture_parts.hpp"

namespace picture_dump {
namespace {

using platform::Frame;
using platform::Rgb;

// Returns the palette's colours as a bank, the form the banked 4bpp and indexed-picture renderers
// take.
gba::Bgr555Bank bank_of(const formats::Bgr555Palette& palette) { return palette.colors; }

Frame draw_logo(formats::RomImage rom, std::vector<std::string>& problems) {
  Frame frame(platform::kScreenWidth, platform::kScreenHeight, kGrey);
  const auto logo = extraction::read_logo(rom);
  // On failure the frame stays grey and the extractor's error is recorded under a "logo: " prefix.
  if (!logo) {
    problems.push_back(fmt::format("logo: {}", logo.error()));
    return frame;
  }
  const gba::Palette palette = gba::palette_from_bgr555(logo->palette.colors);
  // The logo's own map places its tiles from the top-left corner, opaque, through one 256-colour
  // palette.
  gba::draw_background_256(frame, logo->map, logo->tiles.bytes, palette, 0, 0, false);
  return frame;
}

// The 8bpp picture laid out tile after tile, 30 to a row, with the 4bpp tiles in a transparent
// banked layer over it (tile k in bank k).
Frame draw_title(formats::RomImage rom, std::vector<std::string>& problems) {
  Frame frame(platform::kScreenWidth, platform::kScreenHeight, kGrey);
  const auto title = extraction::read_title_graphics(rom);
  if (!title) {
    problems.push_back(fmt::format("title: {}", title.error()));
    return frame;
  }
  // All title palettes are joined end to end into one 256-colour table for the 8bpp picture, and
  // are also kept one bank per palette for the 4bpp overlay.
  std::vector<std::uint16_t> colours;
  std::vector<gba::Bgr555Bank> banks;
  for (const auto& palette : title->palettes) {
    colours.insert(colours.end(), palette.colors.begin(), palette.colors.end());
    banks.push_back(bank_of(palette));
  }
  // An identity map: entry n holds tile n, so the picture's tiles fill the 30 x 20 screen in
  // order, with tile 31 landing at column 1 of row 1.
  formats::TileMap picture_map{.entries = std::vector<std::uint16_t>(30 * 20), .width = 30, .height = 20};
  std::iota(picture_map.entries.begin(), picture_map.entries.end(), std::uint16_t{0});
  gba::draw_background_256(frame, picture_map, title->picture.bytes, gba::palette_from_bgr555(colours), 0, 0, false);

  // Every overlay entry starts empty so only the written cells draw; with transparency on, the
  // picture shows through everywhere else.
  formats::TileMap overlay{.entries = std::vector<std::uint16_t>(30 * 20, gba::kEmptyEntry), .width = 30, .height = 20};
  // At most 16 tiles are placed because the bank sits in the entry's top four bits; they run along
  // row 9 from column 7, so tile 15 ends at column 22, inside the 30-column row.
  for (std::size_t k = 0; k < title->tiles.size() && k < 16; ++k) {
    // Tile index in the low bits, bank in bits 12 to 15: k = 3 gives 0x3003.
    overlay.entries[9 * 30 + 7 + k] = static_cast<std::uint16_t>(k | k << 12);
  }
  gba::draw_background_16(frame, overlay, tile_bytes(title->tiles), gba::palette_banks_from_bgr555(banks), 0, 0, true);
  return frame;
}

// Every tile of the sheet in rows of sixteen.
Frame draw_window_skin(formats::RomImage rom, std::vector<std::string>& problems) {
  Frame frame(platform::kScreenWidth, platform::kScreenHeight, kGrey);
  const auto skin_asset = extraction::read_window_skin(rom);
  if (!skin_asset) {
    problems.push_back(fmt::format("window skin: {}", skin_asset.error()));
    return frame;
  }
  // The backdrop is filled only after a successful read, so a failed read leaves the frame grey.
  frame.fill(kBackdrop);
  const gba::WindowSkin skin(tile_bytes(skin_asset->tiles), bank_of(skin_asset->palette));
  // Each 8 x 8 tile is 64 one-byte pixels, so this is the tile count; trailing bytes short of a
  // whole tile are not drawn.
  const std::size_t count = skin.tiles.size() / 64;
  for (std::size_t n = 0; n < count; ++n) {
    // Tiles sit on a 14-pixel pitch, leaving a 6-pixel gap: tile 63 is column 15, row 3, so x = 8
    // + 210 = 218 and y = 48 + 42 = 90.
    const auto x = static_cast<std::int32_t>(8 + 14 * (n % 16));
    const auto y = static_cast<std::int32_t>(48 + 14 * (n / 16));
    const gba::ImageView tile(std::span(skin.tiles).subspan(n * 64, 64), 8, 8);
    gba::blit_indexed(frame, x, y, tile, skin.palette, false, 0);
  }
  return frame;
}

// Character 0's first portrait, plain and mirrored.
Frame draw_portrait(formats::RomImage rom, std::vector<std::string>& problems) {
  Frame frame(platform::kScreenWidth, platform::kScreenHeight, kGrey);
  const auto portrait = extraction::read_portrait(rom, 0, 0);
  if (!portrait) {
    // The portrait read gives no error text, so the message is fixed.
    problems.emplace_back("portrait 0/0: none");
    return frame;
  }
  frame.fill(kBackdrop);
  // One image view is drawn twice: at x 56 as stored and at x 136 mirrored.
  const gba::IndexedImage image{portrait->picture.pixels, portrait->picture.width, portrait->picture.height};
  gba::draw_indexed_picture(frame, 56, 56, image, bank_of(portrait->palette), false);
  gba::draw_indexed_picture(frame, 136, 56, image, bank_of(portrait->palette), true);
  return frame;
}

// Entry 0 of picture table A as a 16 x 16-tile picture placed at column 56.
Frame draw_picture_a(formats::RomImage rom, std::vector<std::string>& problems) {
  Frame frame(platform::kScreenWidth, platform::kScreenHeight, kGrey);
  const auto entry = extraction::read_picture_a(rom, 0);
  if (!entry) {
    problems.emplace_back("picture table A entry 0: none");
    return frame;
  }
  frame.fill(kBackdrop);
  // An identity map of 256 entries, tile n in slot n, covering the 16 x 16-tile picture.
  std::vector<std::uint16_t> map(256);
  std::iota(map.begin(), map.end(), std::uint16_t{0});
  constexpr std::uint32_t kLeft = 56;
  gba::draw_layer_256_clip16(frame, map, entry->tiles.bytes, gba::palette_from_bgr555(entry->colours),
                             (512 - kLeft) % 512);
  return frame;
}

}  // namespace

// Every scene is drawn even after others fail, each adding its own problem, so an unreadable image
// gives five grey frames and five messages; callers index the result by this order.
std::vector<Scene> draw_scenes(formats::RomImage rom, std::vector<std::string>& problems) {
  std::vector<Scene> scenes;
  scenes.push_back({"logo", draw_logo(rom, problems)});
  scenes.push_back({"title", draw_title(rom, problems)});
  scenes.push_back({"window_skin", draw_window_skin(rom, problems)});
  scenes.push_back({"portrait", draw_portrait(rom, problems)});
  scenes.push_back({"picture_a", draw_picture_a(rom, problems)});
  return scenes;
}

}  // namespace picture_dump
