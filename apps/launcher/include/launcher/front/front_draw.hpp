#pragma once

// How the front screen looks: a gradient background, the title and version, a panel, the open
// page's rows and help lines, and the quit question over everything. Drawing only reads the state
// (and whether a few files exist).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/front/front_state.hpp"
#include "platform/video.hpp"

namespace launcher {

namespace front_colours {
inline constexpr platform::Rgb kTitle{248, 208, 72};
inline constexpr platform::Rgb kTitleShadow{4, 6, 16};
inline constexpr platform::Rgb kText{140, 152, 184};
inline constexpr platform::Rgb kSelected{232, 236, 248};  // also a plain value
inline constexpr platform::Rgb kGood{120, 224, 136};
inline constexpr platform::Rgb kBad{240, 112, 104};
inline constexpr platform::Rgb kAttention{240, 200, 96};
inline constexpr platform::Rgb kDisabled{72, 84, 120};
inline constexpr platform::Rgb kPanelBorder{96, 120, 176};
inline constexpr platform::Rgb kPanelFill{16, 26, 58};
inline constexpr platform::Rgb kCursor = kTitle;
}  // namespace front_colours

// The text, or as much of it as fits the width followed by "..." (just "..." when nothing fits).
std::string fit_text(const FrontState& state, std::string_view text, std::uint64_t max_width);

// Fitted to the frame's width less 16 and centred on row y.
void draw_centred_line(const FrontState& state, platform::Frame& frame, std::int64_t y, std::string_view text,
                       platform::Rgb colour);

struct ListRow {
  std::uint32_t y = 0;
  bool selected = false;
  platform::Rgb label_colour;
};
struct RowValue {
  std::string text;
  std::uint32_t x = 0;
  platform::Rgb colour;
};
// ">" at x 14 when selected, the label at x 22, the value fitted to end by x 224.
void draw_list_row(const FrontState& state, platform::Frame& frame, const ListRow& row, std::string_view label,
                   const std::optional<RowValue>& value);

// "{name}" placeholders filled with plain text, pair by pair; others stay.
std::string fill_placeholders(std::string_view text, std::span<const std::pair<std::string_view, std::string>> values);

// The save pages' line 134: the status message when one is set (good for an export or import
// done, bad for the others), else the help key's text.
std::pair<std::string, platform::Rgb> help_or_status(const FrontState& state, std::string_view help_key);

// The whole front screen for one frame.
void draw_front(const FrontState& state, platform::Frame& frame);

}  // namespace launcher
