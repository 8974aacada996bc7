/*
 * Plain, pixel-at-a-time versions of the frame operations: filling, export to packed RGB bytes,
 * darkening and brightening, the colour profile with its trail, Scale2x/Scale3x upscaling, and
 * blitting indexed pictures. All of them change the frame's pixel vector in place, except to_rgb24
 * and upscale_frame, which return new values. Filter is the only one with state: previous_ carries
 * the last picture from one apply call to the next, so its output depends on the whole sequence of
 * frames it has seen. draw_indexed_picture turns its colours into a Palette16, mirrors the rows if
 * asked, and hands the work to blit_indexed.
 */
#include "frame-reference/reference.hpp"

#include <algorithm>
#include <limits>

namespace frame_reference {

using platform::Rgb;

void fill(platform::Frame& frame, Rgb colour) {
  for (Rgb& p : frame.pixels) p = colour;
}

std::vector<std::uint8_t> to_rgb24(const platform::Frame& frame) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(frame.pixels.size() * 3);
  for (const Rgb& p : frame.pixels) {
    bytes.push_back(p.r);
    bytes.push_back(p.g);
    bytes.push_back(p.b);
  }
  return bytes;
}

void darken(platform::Frame& frame, std::uint8_t level) {
  if (level == 0) return;
  // Levels above 16 give factor 0, and so does 16 itself, which turns every pixel black. For
  // example, level 4 gives factor 12, and a channel of 200 becomes (200*12)>>4 = 150.
  const unsigned factor = level > 16 ? 0u : 16u - level;
  auto scale = [factor](std::uint8_t c) { return static_cast<std::uint8_t>((c * factor) >> 4); };
  for (Rgb& p : frame.pixels) p = Rgb{scale(p.r), scale(p.g), scale(p.b)};
}

void brighten(platform::Frame& frame, std::uint8_t level) {
  if (level == 0) return;
  const unsigned d = std::min<unsigned>(level, 16);
  auto lift = [d](std::uint8_t c) {
    // The channel is taken down to 5 bits, moved toward 31 by d/16 of the distance left, then
    // widened back to 8 bits. For example, c=100 and d=8 give u=12, then 12+(19*8)/16 = 21, then
    // 21*8+21/4 = 173. At d=16, u reaches 31, which widens to exactly 255.
    unsigned u = c / 8u;
    u = u + ((31u - u) * d) / 16u;
    return static_cast<std::uint8_t>(std::min(u * 8u + u / 4u, 255u));
  };
  for (Rgb& p : frame.pixels) p = Rgb{lift(p.r), lift(p.g), lift(p.b)};
}

Filter::Filter(screen_filters::ColorMode color, screen_filters::Trail trail)
    : trail_(trail), table_(screen_filters::build_color_table(color)) {}

void Filter::apply(platform::Frame& frame) {
  // Without a table (build_color_table returned nothing), colours pass through unchanged and only
  // the trail acts.
  if (table_) {
    for (Rgb& p : frame.pixels) p = (*table_)[p];
  }
  if (trail_ == screen_filters::Trail::Off) return;
  // On the first frame, or after any size change, the picture is stored and returned unmixed, so
  // the trail starts fresh on that frame.
  if (previous_.size() != frame.pixels.size()) {
    previous_ = frame.pixels;
    return;
  }
  // Halves the sum, rounding up: 3 and 4 give 7-3 = 4.
  auto mix = [](std::uint8_t x, std::uint8_t y) {
    const unsigned sum = unsigned{x} + y;
    return static_cast<std::uint8_t>(sum - (sum >> 1));
  };
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    Rgb& x = frame.pixels[i];
    Rgb& y = previous_[i];
    const Rgb v{mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b)};
    // This must come before x is overwritten. Fade stores the mixed value, so old pictures decay
    // over several frames. Any other non-Off trail stores the current unmixed pixel.
    y = trail_ == screen_filters::Trail::Fade ? v : x;
    x = v;
  }
}

// Edge pixels stand in for their missing neighbours, so a border pixel sees itself on the outer
// side. A frame with zero width or height gives an empty result without entering the loops, which
// keeps h-1 and w-1 from being evaluated.
platform::Frame upscale_frame(const platform::Frame& frame, std::size_t factor, screen_filters::Kernel kernel) {
  const std::size_t w = frame.width;
  const std::size_t h = frame.height;
  platform::Frame out(w * factor, h * factor, Rgb{0, 0, 0});
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t u = y == 0 ? 0 : y - 1;
      const std::size_t d = std::min(y + 1, h - 1);
      const std::size_t l = x == 0 ? 0 : x - 1;
      const std::size_t r = std::min(x + 1, w - 1);
      const screen_filters::Neighbourhood n{frame.at(l, u), frame.at(x, u), frame.at(r, u),
                                            frame.at(l, y), frame.at(x, y), frame.at(r, y),
                                            frame.at(l, d), frame.at(x, d), frame.at(r, d)};
      if (kernel == screen_filters::Kernel::Scale2x) {
        const screen_filters::Block2 b = screen_filters::scale2x_block(n);
        // i%2 is the column and i/2 the row, so b[0..3] fill top-left, top-right, bottom-left,
        // bottom-right.
        for (std::size_t i = 0; i < 4; ++i) out.at(x * 2 + i % 2, y * 2 + i / 2) = b[i];
      } else {
        const screen_filters::Block3 b = screen_filters::scale3x_block(n);
        for (std::size_t i = 0; i < 9; ++i) out.at(x * 3 + i % 3, y * 3 + i / 3) = b[i];
      }
    }
  }
  return out;
}

void blit_indexed(platform::Frame& frame, std::int32_t x, std::int32_t y, gba::ImageView image,
                  const gba::Palette16& palette, bool has_transparent, std::uint8_t transparent) {
  // A zero-width picture has no rows: nothing to draw (never a reason to stop the program).
  if (image.width == 0 || image.height == 0) return;
  // Only whole rows are drawn. For example, width 4 with 13 bytes and height 5 gives 3 rows.
  const std::size_t rows = std::min(image.height, image.pixels.size() / image.width);
  const auto frame_width = static_cast<std::int64_t>(frame.width);
  const auto frame_height = static_cast<std::int64_t>(frame.height);
  // Positions in 64 bits: a picture far outside the frame must not wrap back into it.
  const std::int64_t left = x;
  const std::int64_t top = y;
  // The width is capped at INT32_MAX, so the 64-bit column arithmetic below cannot overflow,
  // whatever size_t holds.
  const auto image_width =
      static_cast<std::int64_t>(std::min<std::size_t>(image.width, std::numeric_limits<std::int32_t>::max()));
  // Clipping example: x=-3 with width 8 on a 10-wide frame draws image columns 3..7 into frame
  // columns 0..4.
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
      // The transparency test uses the whole byte, but the colour uses only its low four bits, so
      // index 0x13 draws palette entry 3.
      out[left + j] = palette.colours[b & 15u];
    }
  }
}

void draw_indexed_picture(platform::Frame& frame, std::int32_t x, std::int32_t y, const gba::IndexedImage& image,
                          const gba::Bgr555Bank& colours, bool mirror) {
  const gba::Palette16 palette = gba::Palette16::from_bgr555(colours);
  if (!mirror) {
    // Index 0 is transparent whether or not the picture is mirrored.
    frame_reference::blit_indexed(frame, x, y, image, palette, true, 0);
    return;
  }
  // Runs of `width` bytes reversed in place order; a short last run is reversed on its own.
  std::vector<std::uint8_t> mirrored(image.pixels);
  // A zero width would stop the loop from advancing. A run of 1 only reverses single bytes, and
  // blit_indexed then returns early on the zero width anyway.
  const std::size_t run = image.width == 0 ? 1 : image.width;
  for (std::size_t start = 0; start < mirrored.size(); start += run) {
    const std::size_t end = std::min(start + run, mirrored.size());
    std::reverse(mirrored.begin() + static_cast<std::ptrdiff_t>(start),
                 mirrored.begin() + static_cast<std::ptrdiff_t>(end));
  }
  // The view refers to mirrored, which lives until this call returns.
  frame_reference::blit_indexed(frame, x, y, gba::ImageView(mirrored, image.width, image.height), palette, true, 0);
}

}  // namespace frame_reference
