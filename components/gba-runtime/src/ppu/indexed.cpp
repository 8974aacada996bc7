#include "gba-runtime/ppu/indexed.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "gba-runtime/ppu/layer.hpp"
#include "gba-runtime/ppu/pixel_rows.hpp"

namespace gba {

namespace {

// One clipped row: screen columns [begin, end) of the picture, whose bytes are row[j] (or
// row[width - 1 - j] when mirrored), at `out` (the frame pixel of column `begin`), eight columns at
// a time.
void blit_row(std::uint8_t* out, const std::uint8_t* row, std::size_t width, std::int64_t begin, std::int64_t end,
              bool mirror, const std::uint32_t* words, const detail::ColourPlanes& planes, bool has_transparent,
              std::uint8_t transparent) {
  const std::uint64_t repeated = 0x0101010101010101u * transparent;
  const auto last = static_cast<std::int64_t>(width) - 1;
  std::int64_t j = begin;
  for (; j + 16 <= end; j += 16, out += 48) {
    detail::put_sixteen_planar(out, row + (mirror ? last - 15 - j : j), mirror, planes, has_transparent, transparent);
  }
  for (; j < end; j += 8, out += 24) {
    const int count = static_cast<int>(std::min<std::int64_t>(8, end - j));
    if (count == 8) {
      std::uint64_t bytes;
      std::memcpy(&bytes, row + (mirror ? last - 7 - j : j), sizeof bytes);
      if (mirror) bytes = __builtin_bswap64(bytes);
      std::uint8_t index[8];
      if (!has_transparent || !detail::has_zero_byte(bytes ^ repeated)) {
        bytes &= 0x0F0F0F0F0F0F0F0Fu;
        std::memcpy(index, &bytes, sizeof bytes);
        detail::put_eight(out, index, words);
        continue;
      }
      // Some of the eight keep their colour: merged whole, without a branch per pixel.
      std::memcpy(index, &bytes, sizeof bytes);
      std::uint32_t colours[8];
      for (int i = 0; i < 8; ++i) colours[i] = words[index[i] & 15u] | (index[i] == transparent ? detail::kSkip : 0u);
      detail::put_eight_or_keep(out, colours);
      continue;
    }
    // The row's last few columns: one at a time.
    for (int i = 0; i < count; ++i) {
      const std::uint8_t b = row[mirror ? last - j - i : j + i];
      if (!(has_transparent && b == transparent)) detail::put_exact(out + 3 * i, words[b & 15u]);
    }
  }
}

void blit(platform::Frame& frame, std::int32_t x, std::int32_t y, ImageView image, const Palette16& palette,
          bool has_transparent, std::uint8_t transparent, bool mirror) {
  // A zero-width picture has no rows: nothing to draw (never a reason to stop the program).
  if (image.width == 0 || image.height == 0) return;
  const std::size_t rows = std::min(image.height, image.pixels.size() / image.width);
  const auto frame_width = static_cast<std::int64_t>(frame.width);
  const auto frame_height = static_cast<std::int64_t>(frame.height);
  // Positions in 64 bits: a picture far outside the frame must not wrap back into it.
  const std::int64_t left = x;
  const std::int64_t top = y;
  const auto image_width =
      static_cast<std::int64_t>(std::min<std::size_t>(image.width, std::numeric_limits<std::int32_t>::max()));
  const std::int64_t column_begin = std::max<std::int64_t>(0, -left);
  const std::int64_t column_end = std::min(image_width, frame_width - left);
  if (column_begin >= column_end) return;
  const std::int64_t row_begin = std::max<std::int64_t>(0, -top);
  const std::int64_t row_end = std::min(static_cast<std::int64_t>(rows), frame_height - top);

  std::array<std::uint32_t, 16> words;
  detail::ColourPlanes planes;
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = detail::pack_rgb(palette.colours[i]);
    planes.set(i, palette.colours[i]);
  }
  for (std::int64_t i = row_begin; i < row_end; ++i) {
    const std::uint8_t* source = image.pixels.data() + static_cast<std::size_t>(i) * image.width;
    auto* out = reinterpret_cast<std::uint8_t*>(frame.pixels.data() + (top + i) * frame_width + left + column_begin);
    blit_row(out, source, image.width, column_begin, column_end, mirror, words.data(), planes, has_transparent,
             transparent);
  }
}

}  // namespace

void blit_indexed(platform::Frame& frame, std::int32_t x, std::int32_t y, ImageView image, const Palette16& palette,
                  bool has_transparent, std::uint8_t transparent) {
  blit(frame, x, y, image, palette, has_transparent, transparent, false);
}

void draw_indexed_picture(platform::Frame& frame, std::int32_t x, std::int32_t y, const IndexedImage& image,
                          const Bgr555Bank& colours, bool mirror) {
  // Mirroring reads each row from its end; only whole rows are ever drawn, so a short last run of
  // the pixels (which mirroring would reverse on its own) never shows.
  blit(frame, x, y, image, Palette16::from_bgr555(colours), true, 0, mirror);
}

}  // namespace gba
