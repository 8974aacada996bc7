/*
 * Draws the launcher's overlays onto a finished frame: a MUTE label and a fast-forward factor at
 * the top right, and a dimmed quit panel with a question and yes/no answers.
 * LauncherOverlays::draw draws the mute label first because the width it returns becomes extra
 * margin that keeps the fast-forward text to the left of it. The quit panel comes last, so its
 * dimming also darkens both labels.
 */
#include "launcher/overlays.hpp"

#include <algorithm>

#include "game-core/text/port_text.hpp"

namespace launcher {
namespace {

namespace colours = overlay_colours;

constexpr std::uint32_t kFrameWidth = 240;

std::uint32_t saturate_u32(std::uint64_t v) {
  // Clamps to UINT32_MAX instead of wrapping when a 64-bit width is narrowed.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX));
}

// Tiny text with its shadow one pixel down and to the right, its right end `margin` pixels from the
// right edge; at the left edge when it does not fit.
void draw_top_right(platform::Frame& frame, const game::LatinFont& font, std::string_view text, std::uint64_t margin) {
  const std::uint64_t needed = margin + font.tiny_text_width(text);
  // Widths are summed in 64 bits so a long text cannot wrap. For example, a 20-pixel text with
  // margin 5 starts at x 215, and a text wider than the frame starts at 0.
  const std::uint32_t x = needed <= kFrameWidth ? saturate_u32(kFrameWidth - needed) : 0;
  font.draw_tiny_text(frame, x + 1, 1, text, colours::kShadow);
  font.draw_tiny_text(frame, x, 0, text, colours::kLabel);
}

// Left edge of a text centred on `centre`, or 0 when it would start left of the frame.
std::uint32_t centred(std::uint32_t centre, std::uint64_t width) {
  const std::uint64_t half = width / 2;
  // With centre 10 and width 30, the half (15) exceeds the centre, so the text starts at 0 rather
  // than underflowing.
  return half <= centre ? saturate_u32(centre - half) : 0;
}

// Both corners are inclusive, and rows and columns past the frame's size are skipped.
void fill_rect(platform::Frame& frame, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1,
               platform::Rgb colour) {
  for (std::size_t y = y0; y <= y1 && y < frame.height; ++y) {
    for (std::size_t x = x0; x <= x1 && x < frame.width; ++x) frame.at(x, y) = colour;
  }
}

}  // namespace

std::string game_port_text(const game::HookList& hooks, std::string_view key) { return game::port_text(hooks, key); }

std::uint32_t draw_mute_label(platform::Frame& frame, const game::LatinFont& font) {
  constexpr std::string_view kText = "MUTE";
  draw_top_right(frame, font, kText, 5);
  // The returned width is added to the fast-forward label's own margin of 5, so that label ends 4
  // pixels left of this one.
  return saturate_u32(font.tiny_text_width(kText) + 4);
}

void draw_fast_forward_indicator(std::uint32_t factor, bool shown, platform::Frame& frame, const game::LatinFont& font,
                                 std::uint32_t reserved) {
  if (!shown) return;
  draw_top_right(frame, font, ">>" + std::to_string(factor) + "X", std::uint64_t{reserved} + 5);
}

void draw_quit_question(const QuitQuestion& question, platform::Frame& frame, const game::LatinFont& font,
                        const TextSource& text) {
  if (question.warning == 2) return;
  for (platform::Rgb& p : frame.pixels) {
    // Each channel is scaled to 3/8 to dim everything behind the panel: 200 becomes 600 >> 3 = 75.
    p = {static_cast<std::uint8_t>((p.r * 3) >> 3), static_cast<std::uint8_t>((p.g * 3) >> 3),
         static_cast<std::uint8_t>((p.b * 3) >> 3)};
  }
  fill_rect(frame, 8, 52, 231, 107, colours::kPanelBorder);
  // The inner fill is one pixel smaller on each side, which leaves a one-pixel border.
  fill_rect(frame, 9, 53, 230, 106, colours::kPanelInside);

  const auto line = [&](std::string_view key, std::uint32_t centre, std::uint32_t y, platform::Rgb colour) {
    const std::string t = text(key);
    const std::uint64_t w = font.text_width(t, 1);
    font.draw_text(frame, centred(centre, w), y, t, colour, 1);
    return w;
  };
  // Without the unsaved-progress line, the question moves from y 61 down to 67, so a single line
  // sits lower in the panel.
  line("port/launcher/quit-question", 120, question.warning == 1 ? 61 : 67, colours::kQuestion);
  if (question.warning == 1) line("port/launcher/quit-unsaved", 120, 73, colours::kWarning);

  const auto answer = [&](std::string_view key, std::uint32_t centre, bool selected) {
    const std::uint64_t w = line(key, centre, 91, selected ? colours::kQuestion : colours::kNotSelected);
    if (!selected) return;
    // The marker starts 8 pixels left of the answer's own left edge. With width 20 at centre 84,
    // the word starts at 74 and the marker at 66.
    const std::uint64_t offset = w / 2 + 8;
    font.draw_text(frame, offset <= centre ? saturate_u32(centre - offset) : 0, 91, ">", colours::kMark, 1);
  };
  // The two conditions are complementary, so exactly one answer is marked.
  answer("port/launcher/yes", 84, question.yes_selected == 1);
  answer("port/launcher/no", 156, question.yes_selected != 1);
}

void LauncherOverlays::draw(platform::Frame& frame, const OverlayState& state) {
  std::uint32_t reserved = 0;
  if (state.muted) reserved = draw_mute_label(frame, font_);
  if (state.fast_forward) draw_fast_forward_indicator(*state.fast_forward, true, frame, font_, reserved);
  if (state.question) {
    draw_quit_question(QuitQuestion{.yes_selected = static_cast<std::uint8_t>(state.yes_selected ? 1 : 0)}, frame,
                       font_, text_);
  }
}

}  // namespace launcher
