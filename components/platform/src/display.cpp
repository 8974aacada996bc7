/*
 * Maps display filters to and from their settings names, steps through them in menu order and
 * gives the overlay each lcd or scanline filter draws.
 */
#include "platform/display.hpp"

#include <array>

namespace platform {
namespace {

constexpr std::array<std::string_view, 7> kNames{"sharp",    "pixel-art", "smooth",   "lcd",
                                                 "lcd-soft", "lcd-fine",  "scanlines"};
// The cycle order as filter values. It holds each of 0..6 once, so the search in cycle_filter
// always ends.
constexpr std::array<std::uint8_t, 7> kCycle{0, 1, 3, 4, 5, 6, 2};

}  // namespace

DisplayFilter display_filter_from_name(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return static_cast<DisplayFilter>(i);
  }
  // 255 is outside 0..6, so an unknown name acts as Sharp.
  return static_cast<DisplayFilter>(255);
}

std::optional<std::string_view> display_filter_name(DisplayFilter filter) {
  const auto v = static_cast<std::size_t>(filter);
  if (v >= kNames.size()) return std::nullopt;
  return kNames[v];
}

DisplayFilter cycle_filter(DisplayFilter filter, bool forward) {
  auto v = static_cast<std::uint8_t>(filter);
  if (v > 6) v = 0;
  std::size_t pos = 0;
  while (kCycle[pos] != v) ++pos;
  // Example: Smooth sits last, so forward from it gives Sharp and backward from Sharp gives
  // Smooth.
  pos = forward ? (pos + 1) % kCycle.size() : (pos + kCycle.size() - 1) % kCycle.size();
  return static_cast<DisplayFilter>(kCycle[pos]);
}

std::optional<OverlayParams> overlay_params(DisplayFilter filter) {
  switch (filter) {
    case DisplayFilter::Lcd:
      // Example: shade 176 keeps 176 / 255, about 69%, of what is under a line. It is drawn only
      // where an on-screen pixel is at least 3 output pixels.
      return OverlayParams{0.2f, 3.0f, 176, true};
    case DisplayFilter::LcdSoft:
      return OverlayParams{0.2f, 3.0f, 204, true};
    case DisplayFilter::LcdFine:
      return OverlayParams{0.12f, 3.0f, 216, true};
    case DisplayFilter::Scanlines:
      return OverlayParams{0.4f, 2.0f, 168, false};
    default:
      return std::nullopt;
  }
}

}  // namespace platform
