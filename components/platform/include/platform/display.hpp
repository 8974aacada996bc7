#pragma once

// Display filters: how the backend scales the picture and which line overlay it darkens over it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Any value outside 0..6 behaves as Sharp.
enum class DisplayFilter : std::uint8_t {
  Sharp = 0,
  PixelArt = 1,
  Smooth = 2,
  Lcd = 3,
  LcdSoft = 4,
  LcdFine = 5,
  Scanlines = 6,
};

// The settings name's value, or 255 for a name that is not one.
DisplayFilter display_filter_from_name(std::string_view text);
// The settings name of a value 0..6, or nothing.
std::optional<std::string_view> display_filter_name(DisplayFilter filter);

// Next or previous in the order sharp, pixel-art, lcd, lcd-soft, lcd-fine, scanlines, smooth,
// wrapping at both ends; a value outside 0..6 counts as sharp.
DisplayFilter cycle_filter(DisplayFilter filter, bool forward);

// True for the filters that let the picture scale by any factor (letterbox) instead of whole steps.
constexpr bool scales_freely(DisplayFilter f) { return f == DisplayFilter::PixelArt || f == DisplayFilter::Smooth; }

// The line overlay of a filter: lines are this fraction of an on-screen pixel thick, drawn only when
// an on-screen pixel is at least the minimum cell, and multiply what is under them by shade / 255.
struct OverlayParams {
  float line_fraction = 0;
  float min_cell = 0;
  std::uint8_t shade = 255;
  bool grid = false;
  friend constexpr bool operator==(const OverlayParams&, const OverlayParams&) = default;
};

// The overlay of the lcd and scanline filters; nothing for the others.
std::optional<OverlayParams> overlay_params(DisplayFilter filter);

}  // namespace platform
