#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "extraction/rom_font.hpp"
#include "formats/font.hpp"
#include "game-core/text/text_renderer.hpp"
#include "platform/video.hpp"
#include "romkit/fixture.hpp"
#include "romkit/font.hpp"

// The input overwrites the fixture cartridge's font range table (and may cut the image short);
// then the font is read and a text of every kind of character is drawn with it. The patched bytes
// are restored afterwards, so the 8 MiB image is built once.
//
//   byte 0      bit 0 cut the image
//   bytes 1-4   where to cut (modulo the size)
//   bytes 5-    the new range table bytes, from its start (at most 888)
//   the last 16 bytes also name characters to draw (as 16-bit values)

namespace {

std::vector<std::uint8_t>& image() {
  static std::vector<std::uint8_t> rom = romkit::make_fixture_rom();
  return rom;
}

const game::LatinFont& latin() {
  static const game::LatinFont font;
  return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::vector<std::uint8_t>& rom = image();
  const bool cut = (data[0] & 1) != 0;
  const std::uint32_t cut_at =
      static_cast<std::uint32_t>(data[1] | data[2] << 8 | data[3] << 16) | static_cast<std::uint32_t>(data[4]) << 24;
  const std::size_t table = romkit::font_offsets::kRangeTable;
  const std::size_t patch = std::min<std::size_t>(size - 5, 888);
  std::vector<std::uint8_t> saved(rom.begin() + static_cast<std::ptrdiff_t>(table),
                                  rom.begin() + static_cast<std::ptrdiff_t>(table + patch));
  std::copy_n(data + 5, patch, rom.begin() + static_cast<std::ptrdiff_t>(table));

  const std::span<const std::uint8_t> view(rom.data(), cut ? cut_at % rom.size() : rom.size());
  (void)formats::parse_font_ranges(std::span(data + 5, size - 5));
  if (const auto font = extraction::read_rom_font(view)) {
    const game::TextRenderer renderer(view, font->ranges, formats::extra_tiles_glyph(*font), latin());
    std::u32string text = U"\u3042A\u00E9\u00ED\u00BF\u00A1\u00E7 $\uE005\u6F22\uFF21\U000F8140\n\u30A2";
    for (std::size_t k = size >= 16 ? size - 16 : 5; k + 1 < size; k += 2) {
      text.push_back(static_cast<char32_t>(data[k] | data[k + 1] << 8));
    }
    platform::Frame frame(64, 40, platform::Rgb{});
    renderer.draw_text(frame, -3, 2, text, gba::Palette16{}, (data[0] & 2) != 0);
    // Codes at the edges of the first ranges.
    for (std::size_t i = 0; i < font->ranges.size() && i < 4; ++i) {
      const auto& range = font->ranges[i];
      (void)formats::find_font_glyph(*font, view, range.first);
      (void)formats::find_font_glyph(*font, view, static_cast<std::uint16_t>(range.first + range.count - 1));
    }
  }

  std::copy(saved.begin(), saved.end(), rom.begin() + static_cast<std::ptrdiff_t>(table));
  return 0;
}
