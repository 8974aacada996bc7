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
  const std::size_t out_w = w * factor;
  if (w == 0 || h == 0) return out;
  for (std::size_t y = 0; y < h; ++y) {
    const Rgb* above = &frame.pixels[(y == 0 ? 0 : y - 1) * w];
    const Rgb* row = &frame.pixels[y * w];
    const Rgb* below = &frame.pixels[std::min(y + 1, h - 1) * w];
    Rgb* target = &out.pixels[y * factor * out_w];
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t l = x == 0 ? 0 : x - 1;
      const std::size_t r = std::min(x + 1, w - 1);
      const Neighbourhood n{above[l], above[x], above[r], row[l], row[x], row[r], below[l], below[x], below[r]};
      Rgb* block = target + x * factor;
      if (kernel == Kernel::Scale2x) {
        const Block2 b = scale2x_block(n);
        block[0] = b[0];
        block[1] = b[1];
        block[out_w] = b[2];
        block[out_w + 1] = b[3];
      } else {
        const Block3 b = scale3x_block(n);
        for (std::size_t i = 0; i < 3; ++i) {
          block[i * out_w] = b[i * 3];
          block[i * out_w + 1] = b[i * 3 + 1];
          block[i * out_w + 2] = b[i * 3 + 2];
        }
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
  // Each line ends on its cell's edge rounded to a whole output pixel, so that a line never splits
  // an output pixel with the cell beside it. The edge is worked out in double precision: in float,
  // an edge halfway between two pixels can land just below the half and round the other way.
  const auto edge = [unit_scale](float start, float extent, std::size_t i, std::size_t count) {
    const double at = double{start} + double{extent} * static_cast<double>(i) / static_cast<double>(count);
    return static_cast<float>(std::round(at * double{unit_scale}) / double{unit_scale});
  };
  lines.reserve(rows + (params.grid ? columns : 0));
  if (params.grid) {
    for (std::size_t i = 1; i <= columns; ++i) {
      lines.push_back({edge(picture.x, picture.w, i, columns) - t, picture.y, t, picture.h});
    }
  }
  for (std::size_t i = 1; i <= rows; ++i) {
    lines.push_back({picture.x, edge(picture.y, picture.h, i, rows) - t, picture.w, t});
  }
  return lines;
}

}  // namespace screen_filters
