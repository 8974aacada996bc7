#include "screen-filters/upscale.hpp"

#include <algorithm>
#include <cmath>

#include "base/fatal.hpp"

namespace screen_filters {

using platform::Rgb;

Block2 scale2x_block(const Neighbourhood& n) {
  const Rgb &B = n[1], &D = n[3], &E = n[4], &F = n[5], &H = n[7];
  if (B == H || D == F) return {E, E, E, E};
  return {D == B ? D : E, B == F ? F : E, D == H ? D : E, H == F ? F : E};
}

Block3 scale3x_block(const Neighbourhood& n) {
  const Rgb &A = n[0], &B = n[1], &C = n[2], &D = n[3], &E = n[4], &F = n[5], &G = n[6], &H = n[7], &I = n[8];
  if (B == H || D == F) return {E, E, E, E, E, E, E, E, E};
  return {
      D == B ? D : E,
      (D == B && E != C) || (B == F && E != A) ? B : E,
      B == F ? F : E,
      (D == B && E != G) || (D == H && E != A) ? D : E,
      E,
      (B == F && E != I) || (H == F && E != C) ? F : E,
      D == H ? D : E,
      (D == H && E != I) || (H == F && E != G) ? H : E,
      H == F ? F : E,
  };
}

platform::Frame upscale_frame(const platform::Frame& frame, std::size_t factor, Kernel kernel) {
  if (factor != (kernel == Kernel::Scale2x ? 2u : 3u)) base::fatal("upscale factor does not match its kernel");
  const std::size_t w = frame.width;
  const std::size_t h = frame.height;
  platform::Frame out(w * factor, h * factor, Rgb{0, 0, 0});
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t up = y == 0 ? 0 : y - 1;
    const std::size_t down = std::min(y + 1, h - 1);
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t left = x == 0 ? 0 : x - 1;
      const std::size_t right = std::min(x + 1, w - 1);
      const Neighbourhood n{frame.at(left, up),   frame.at(x, up),   frame.at(right, up),
                            frame.at(left, y),    frame.at(x, y),    frame.at(right, y),
                            frame.at(left, down), frame.at(x, down), frame.at(right, down)};
      if (kernel == Kernel::Scale2x) {
        const Block2 b = scale2x_block(n);
        for (std::size_t i = 0; i < 4; ++i) out.at(x * 2 + i % 2, y * 2 + i / 2) = b[i];
      } else {
        const Block3 b = scale3x_block(n);
        for (std::size_t i = 0; i < 9; ++i) out.at(x * 3 + i % 3, y * 3 + i / 3) = b[i];
      }
    }
  }
  return out;
}

std::vector<platform::FRect> overlay_line_rects(const platform::OverlayParams& params, const platform::FRect& picture,
                                                std::size_t columns, std::size_t rows, float unit_scale) {
  std::vector<platform::FRect> lines;
  if (columns == 0 || rows == 0) return lines;
  const float cw = picture.w / static_cast<float>(columns);
  const float cell = unit_scale * cw;
  if (params.min_cell > cell) return lines;
  const float t = std::max(std::round(cell * params.line_fraction), 1.0f) / unit_scale;
  lines.reserve(rows + (params.grid ? columns : 0));
  if (params.grid) {
    for (std::size_t i = 1; i <= columns; ++i) {
      lines.push_back({picture.x + static_cast<float>(i) * cw - t, picture.y, t, picture.h});
    }
  }
  const float ch = picture.h / static_cast<float>(rows);
  for (std::size_t i = 1; i <= rows; ++i) {
    lines.push_back({picture.x, picture.y + static_cast<float>(i) * ch - t, picture.w, t});
  }
  return lines;
}

}  // namespace screen_filters
