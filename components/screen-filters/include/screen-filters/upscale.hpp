#pragma once

// Pixel-art upscalers and the line geometry of the LCD grid and scanline overlays.

#include <array>
#include <cstddef>
#include <vector>

#include "platform/display.hpp"
#include "platform/touch.hpp"
#include "platform/video.hpp"

namespace screen_filters {

// A pixel's 3 x 3 neighbourhood in row-major order: A B C / D E F / G H I, E the pixel itself.
using Neighbourhood = std::array<platform::Rgb, 9>;
using Block2 = std::array<platform::Rgb, 4>;  // row-major 2 x 2
using Block3 = std::array<platform::Rgb, 9>;  // row-major 3 x 3

Block2 scale2x_block(const Neighbourhood& n);
Block3 scale3x_block(const Neighbourhood& n);

enum class Kernel { Scale2x, Scale3x };

// A frame of width x factor by height x factor; edges repeat outside the picture. The factor must
// match the kernel (2 or 3).
platform::Frame upscale_frame(const platform::Frame& frame, std::size_t factor, Kernel kernel);
// The same picture written into `out`, which is resized to fit; once it has the size, nothing is
// allocated.
void upscale_frame_into(const platform::Frame& frame, platform::Frame& out, std::size_t factor, Kernel kernel);

// The overlay's lines in drawing units over the picture rectangle (columns x rows logical pixels,
// unit_scale output pixels per drawing unit): vertical grid lines first, then horizontal ones;
// none when an on-screen pixel is smaller than the filter's minimum cell.
std::vector<platform::FRect> overlay_line_rects(const platform::OverlayParams& params, const platform::FRect& picture,
                                                std::size_t columns, std::size_t rows, float unit_scale);

}  // namespace screen_filters
