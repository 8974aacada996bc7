#pragma once

// What the front screen's page drawings share, and the settings and save pages drawn apart from
// the rest.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "launcher/front/front_draw.hpp"

namespace launcher::front_draw_detail {

std::uint32_t narrow(std::int64_t v);
std::uint64_t width_of(const FrontState& state, std::string_view text);
void draw_text(const FrontState& state, platform::Frame& frame, std::int64_t x, std::int64_t y, std::string_view text,
               platform::Rgb colour, std::uint32_t scale = 1);
// The selected-label colour for the cursor's row, else the text colour.
platform::Rgb label_colour(bool selected);
// The widest label plus 30.
std::uint32_t value_column(const FrontState& state, std::span<const std::string> labels);
std::string_view filter_key(platform::DisplayFilter filter);

// The options page, or the display page.
void draw_option_page(const FrontState& state, platform::Frame& frame, bool display, std::uint64_t cursor);
void draw_controls(const FrontState& state, platform::Frame& frame, std::uint8_t device, bool waiting,
                   std::uint64_t cursor);
void draw_saves(const FrontState& state, platform::Frame& frame, std::uint64_t cursor);
void draw_slot(const FrontState& state, platform::Frame& frame, std::uint64_t slot, std::uint64_t row);
void draw_import_confirm(const FrontState& state, platform::Frame& frame, std::uint64_t slot, std::uint64_t row);

}  // namespace launcher::front_draw_detail
