#include "frame-reference/reference.hpp"

#include <algorithm>

namespace frame_reference {

using platform::Rgb;

void fill(platform::Frame& frame, Rgb colour) {
  for (Rgb& p : frame.pixels) p = colour;
}

std::vector<std::uint8_t> to_rgb24(const platform::Frame& frame) {
  std::vector<std::uint8_t> bytes(3 * frame.pixels.size());
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    bytes[3 * i] = frame.pixels[i].r;
    bytes[3 * i + 1] = frame.pixels[i].g;
    bytes[3 * i + 2] = frame.pixels[i].b;
  }
  return bytes;
}

void darken(platform::Frame& frame, std::uint8_t level) {
  if (level == 0) return;
  const unsigned factor = level > 16 ? 0u : 16u - level;
  auto scale = [factor](std::uint8_t c) { return static_cast<std::uint8_t>((c * factor) >> 4); };
  for (Rgb& p : frame.pixels) p = Rgb{scale(p.r), scale(p.g), scale(p.b)};
}

void brighten(platform::Frame& frame, std::uint8_t level) {
  if (level == 0) return;
  const unsigned d = std::min<unsigned>(level, 16);
  auto lift = [d](std::uint8_t c) {
    unsigned u = c / 8u;
    u = u + ((31u - u) * d) / 16u;
    return static_cast<std::uint8_t>(std::min(u * 8u + u / 4u, 255u));
  };
  for (Rgb& p : frame.pixels) p = Rgb{lift(p.r), lift(p.g), lift(p.b)};
}

Filter::Filter(screen_filters::ColorMode color, screen_filters::Trail trail)
    : trail_(trail), table_(screen_filters::build_color_table(color)) {}

void Filter::apply(platform::Frame& frame) {
  if (table_) {
    for (Rgb& p : frame.pixels) p = (*table_)[p];
  }
  if (trail_ == screen_filters::Trail::Off) return;
  if (previous_.size() != frame.pixels.size()) {
    previous_ = frame.pixels;
    return;
  }
  auto mix = [](std::uint8_t x, std::uint8_t y) {
    const unsigned sum = unsigned{x} + y;
    return static_cast<std::uint8_t>(sum - (sum >> 1));
  };
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    Rgb& x = frame.pixels[i];
    Rgb& y = previous_[i];
    const Rgb v{mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b)};
    y = trail_ == screen_filters::Trail::Fade ? v : x;
    x = v;
  }
}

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
  if (image.width == 0) return;
  const std::size_t rows = std::min(image.height, image.pixels.size() / image.width);
  for (std::size_t i = 0; i < rows; ++i) {
    const std::int64_t fy = std::int64_t{y} + static_cast<std::int64_t>(i);
    if (fy < 0 || fy >= static_cast<std::int64_t>(frame.height)) continue;
    for (std::size_t j = 0; j < image.width; ++j) {
      const std::uint8_t b = image.pixels[i * image.width + j];
      if (has_transparent && b == transparent) continue;
      const std::int64_t fx = std::int64_t{x} + static_cast<std::int64_t>(j);
      if (fx < 0 || fx >= static_cast<std::int64_t>(frame.width)) continue;
      frame.at(static_cast<std::size_t>(fx), static_cast<std::size_t>(fy)) = palette.colours[b & 15u];
    }
  }
}

void draw_indexed_picture(platform::Frame& frame, std::int32_t x, std::int32_t y, const gba::IndexedImage& image,
                          const gba::Bgr555Bank& colours, bool mirror) {
  const gba::Palette16 palette = gba::Palette16::from_bgr555(colours);
  std::vector<std::uint8_t> pixels(image.pixels);
  if (mirror) {
    const std::size_t run = image.width == 0 ? 1 : image.width;
    for (std::size_t start = 0; start < pixels.size(); start += run) {
      std::reverse(pixels.begin() + static_cast<std::ptrdiff_t>(start),
                   pixels.begin() + static_cast<std::ptrdiff_t>(std::min(start + run, pixels.size())));
    }
  }
  frame_reference::blit_indexed(frame, x, y, gba::ImageView(pixels, image.width, image.height), palette, true, 0);
}

}  // namespace frame_reference
