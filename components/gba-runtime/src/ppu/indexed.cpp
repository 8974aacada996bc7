#include "gba-runtime/ppu/indexed.hpp"

#include <algorithm>
#include <limits>

namespace gba {

void blit_indexed(platform::Frame& frame, std::int32_t x, std::int32_t y, ImageView image, const Palette16& palette,
                  bool has_transparent, std::uint8_t transparent) {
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

  for (std::int64_t i = row_begin; i < row_end; ++i) {
    const std::uint8_t* source = image.pixels.data() + static_cast<std::size_t>(i) * image.width;
    platform::Rgb* out = frame.pixels.data() + (top + i) * frame_width;
    for (std::int64_t j = column_begin; j < column_end; ++j) {
      const std::uint8_t b = source[j];
      if (has_transparent && b == transparent) continue;
      out[left + j] = palette.colours[b & 15u];
    }
  }
}

void draw_indexed_picture(platform::Frame& frame, std::int32_t x, std::int32_t y, const IndexedImage& image,
                          const Bgr555Bank& colours, bool mirror) {
  const Palette16 palette = Palette16::from_bgr555(colours);
  if (!mirror) {
    blit_indexed(frame, x, y, image, palette, true, 0);
    return;
  }
  // Runs of `width` bytes reversed in place order; a short last run is reversed on its own.
  std::vector<std::uint8_t> mirrored(image.pixels);
  const std::size_t run = image.width == 0 ? 1 : image.width;
  for (std::size_t start = 0; start < mirrored.size(); start += run) {
    const std::size_t end = std::min(start + run, mirrored.size());
    std::reverse(mirrored.begin() + static_cast<std::ptrdiff_t>(start),
                 mirrored.begin() + static_cast<std::ptrdiff_t>(end));
  }
  blit_indexed(frame, x, y, ImageView(mirrored, image.width, image.height), palette, true, 0);
}

}  // namespace gba
