#pragma once

// Windows become pixels: frames from the window skin's 8 x 8 tiles, portraits, lines of text, the
// more-text marker, the list cursor and arrows, drawn in raise order. Skin tiles are drawn opaque
// and only when the skin has them; pixel positions are cells x 8, limited to the 32-bit range.

#include <cstdint>
#include <span>

#include "game-core/text/text_renderer.hpp"
#include "game-core/text/windows.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"

namespace game {

// Skin tiles by role.
namespace skin_tile {
inline constexpr std::uint32_t kInterior = 1;
inline constexpr std::uint32_t kJointTop = 32;
inline constexpr std::uint32_t kJointMiddle = 16;
inline constexpr std::uint32_t kJointBottom = 33;
inline constexpr std::uint32_t kMoreMarker = 28;
inline constexpr std::uint32_t kMoreMarkerStyle1 = 29;
inline constexpr std::uint32_t kScrollUp = 50;
inline constexpr std::uint32_t kScrollDown = 52;
inline constexpr std::uint32_t kLeftArrowUpper = 54;
inline constexpr std::uint32_t kLeftArrowLower = 55;
inline constexpr std::uint32_t kRightArrowUpper = 56;
inline constexpr std::uint32_t kRightArrowLower = 57;
inline constexpr std::uint32_t kCursorTopLeft = 59;
inline constexpr std::uint32_t kCursorBottomLeft = 60;
inline constexpr std::uint32_t kCursorTopRight = 61;
inline constexpr std::uint32_t kCursorBottomRight = 62;
}  // namespace skin_tile

// Every window of the list in use and visible, in ascending stamp order (slot order on ties). The
// list's positions are the slot numbers (the joint column looks at lower slots).
void draw_window_list(std::span<const Window> windows, platform::Frame& frame, const gba::WindowSkin& skin,
                      const TextRenderer& renderer, std::uint8_t picture_fade);

// A frame of w x h cells in style 0, 1 or 2 (2: every tile the interior).
void draw_frame(const gba::WindowSkin& skin, platform::Frame& frame, std::int64_t x, std::int64_t y,
                std::uint64_t width, std::uint64_t height, std::uint8_t style);
// The two-row bracket: tiles 59 and 61 on `row`, 60 and 62 below them.
void draw_list_cursor(const gba::WindowSkin& skin, platform::Frame& frame, std::int64_t left, std::int64_t right,
                      std::int64_t row);
// Arrows beside a list, each an upper tile above `middle` and a lower tile turned upside down on it.
void draw_side_arrows(const gba::WindowSkin& skin, platform::Frame& frame, std::int64_t left, std::int64_t right,
                      std::int64_t middle, bool show_left, bool show_right);

// The "AUTO" plates of the message windows of the list (Windows::draw adds them in auto-text mode).
void draw_auto_marks(std::span<const Window> windows, platform::Frame& frame, const gba::WindowSkin& skin,
                     const LatinFont& font);

}  // namespace game
