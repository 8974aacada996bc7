#pragma once

// The title's small layered display: four 32 x 32 tile maps and one full-screen picture layer over a
// 256-colour palette, with display, map, blend and window registers, per-line darkening and a fixed
// timeline of frames that plays the opening animation and builds the title. Drawing uses the maps,
// scrolls, brightness and picture switch as they stood when the last advance began.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "extraction/screen_graphics.hpp"
#include "platform/video.hpp"

namespace frame_reference {
struct IntroScreenReference;
}

namespace game {

struct ScrollXY {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const ScrollXY&, const ScrollXY&) = default;
};

struct PicturePixel {
  bool present = false;
  std::uint16_t colour = 0;  // BGR555
  friend bool operator==(const PicturePixel&, const PicturePixel&) = default;
};

class IntroScreen {
 public:
  static constexpr std::size_t kMapSide = 32;
  static constexpr std::size_t kMapEntries = kMapSide * kMapSide;
  static constexpr std::uint16_t kBlankTile = 256;
  static constexpr std::uint16_t kFirstTileA = 258;  // 16-colour map tiles
  static constexpr std::uint16_t kFirstTileB = 277;  // 256-colour map tiles
  static constexpr std::uint16_t kNoCommand = 0xFFFF;
  static constexpr std::uint32_t kFirstShownFrame = 26;
  static constexpr std::size_t kWidth = 240;
  static constexpr std::size_t kHeight = 160;
  // Where the blinking prompt lies: map 1, row 9, columns 10..13 and 14..18.
  static constexpr std::size_t kPromptMap = 1;
  static constexpr std::size_t kPromptRow = 9;
  static constexpr std::size_t kPromptColumn = 10;
  static constexpr std::size_t kPromptFirstWidth = 4;
  static constexpr std::size_t kPromptSecondWidth = 5;

  // Builds the display from the title graphics and advances it to its first shown frame.
  explicit IntroScreen(const extraction::TitleGraphics& graphics);

  // One frame; `start` is the Start press of this step. True when a Start press on the title was taken.
  bool advance(bool start);
  // Map 2 becomes the 30 x 16 picture of consecutive 256-colour tiles between two bands of tile 128.
  void fill_picture_map();
  void draw(platform::Frame& frame) const;

  // Whether the nine prompt entries are all blank now.
  bool prompt_blank() const noexcept;
  // Stops the blinking and blanks the prompt at the next frame.
  void clear_prompt_next_frame() noexcept;

  std::uint16_t map_entry(std::size_t map, std::size_t row, std::size_t column) const noexcept {
    return tile_maps_[map * kMapEntries + row * kMapSide + column];
  }
  const std::array<ScrollXY, 4>& scroll() const noexcept { return scroll_; }
  std::uint16_t brightness() const noexcept { return brightness_; }
  bool picture_layer_on() const noexcept { return picture_layer_on_; }
  const std::vector<PicturePixel>& picture_layer() const noexcept { return picture_layer_; }
  const std::array<std::uint16_t, 256>& palette() const noexcept { return palette_; }
  std::uint16_t display_control() const noexcept { return display_control_; }
  const std::array<std::uint16_t, 4>& map_control() const noexcept { return map_control_; }
  std::uint16_t blend_control() const noexcept { return blend_control_; }
  std::uint16_t blend_alpha() const noexcept { return blend_alpha_; }
  std::uint16_t window_in() const noexcept { return window_in_; }
  std::uint16_t window_out() const noexcept { return window_out_; }
  std::uint16_t command() const noexcept { return command_; }
  bool line_darkness_on() const noexcept { return line_darkness_on_; }
  std::uint32_t frame() const noexcept { return frame_; }
  std::uint32_t phase() const noexcept { return phase_; }
  std::uint32_t phase_frame() const noexcept { return phase_frame_; }
  bool title_build() const noexcept { return title_build_ != 0; }
  bool prompt_blink() const noexcept { return prompt_blink_; }

  // Direct register access for the screens that reuse the display (and for tests).
  void set_display_control(std::uint16_t v) noexcept { display_control_ = v; }
  void set_map_control(std::size_t map, std::uint16_t v) noexcept { map_control_[map & 3] = v; }
  void set_picture_layer_on(bool on) noexcept { picture_layer_on_ = on; }

 private:
  // The first, pixel-at-a-time compositor, kept by the tests as the oracle for draw.
  friend struct frame_reference::IntroScreenReference;

  void apply_command();
  void latch();
  void play_intro(std::uint32_t f, std::uint32_t c, bool start);
  void play_skip(std::uint32_t f, std::uint32_t c);
  void step_prompt(std::uint32_t f, std::uint32_t c);
  void derive_line_darkness();

  void set_entry(std::size_t map, std::size_t row, std::size_t column, std::uint16_t entry) noexcept;
  void write_opening_frame(std::uint32_t v);
  void write_intro_piece(std::size_t i);
  // The 15 x 6 frame of the set-up, its left edge at `column` of `map`.
  void write_frame(std::size_t map, std::size_t column);
  void copy_frame_block();
  void write_logo();
  void write_title_text();
  void write_prompt(bool first, bool second);
  void blank_prompt();

  bool band_blank_ = false;
  std::uint64_t band_lines_ = 0;
  std::vector<std::uint8_t> tiles_a_;  // 64 palette indexes per tile
  std::vector<std::uint8_t> tiles_b_;
  std::vector<std::uint8_t> tiles_c_;
  extraction::IntroPieceGroups intro_pieces_;
  std::vector<std::uint16_t> tile_maps_;
  std::array<ScrollXY, 4> scroll_{};
  std::uint16_t brightness_ = 31;
  bool picture_layer_on_ = false;
  std::vector<std::uint16_t> shown_maps_;
  std::array<ScrollXY, 4> shown_scroll_{};
  std::uint16_t shown_brightness_ = 31;
  bool shown_picture_layer_on_ = false;
  std::array<std::uint16_t, 256> palette_{};
  std::vector<PicturePixel> picture_layer_;
  // The picture layer as drawn: colours 0x00BBGGRR, the top bit set where it shows nothing.
  std::vector<std::uint32_t> picture_words_;
  std::array<std::array<std::uint16_t, kHeight>, 2> line_darkness_{};
  std::uint8_t line_buffer_ = 0;
  bool line_darkness_on_ = false;
  std::uint16_t command_ = kNoCommand;
  std::uint16_t argument_ = 0;
  std::uint16_t display_control_ = 0;
  std::array<std::uint16_t, 4> map_control_{};
  std::uint16_t blend_control_ = 0;
  std::uint16_t blend_alpha_ = 0;
  std::uint16_t window_in_ = 0;
  std::uint16_t window_out_ = 0;
  std::uint32_t frame_ = 0;
  std::uint32_t phase_ = 0;
  std::uint32_t phase_frame_ = 0;
  std::uint32_t title_build_ = 0;
  std::uint32_t build_frame_ = 0;
  std::uint32_t prompt_clear_ = 0;
  std::uint32_t prompt_clear_frame_ = 0;
  std::uint32_t fade_start_ = 0;
  bool prompt_blink_ = false;
};

}  // namespace game
