// The title's compositor against its first, pixel-at-a-time form: the same bytes for every frame
// of the opening, the skip and the title, over the fixture's title graphics and random ones, and for
// register settings the timeline never makes (every blend mode, window and layer order).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "extraction/screen_graphics.hpp"
#include "formats/rom.hpp"
#include "game-core/game/intro_screen.hpp"
#include "platform/video.hpp"
#include "romkit/fixture.hpp"

namespace frame_reference {

using game::IntroScreen;

// Redraws an IntroScreen by reading its registers and latched state directly, one pixel at a time.
// draw composes the frame, tile_pixel fetches the map colours it needs, and scramble sets register
// combinations that the timeline never reaches.
struct IntroScreenReference {
  // Display bits: map m is enabled by 0x100<<m. The picture layer and the window have bits of
  // their own.
  static constexpr std::uint16_t kDisplayMap0 = 0x100;
  static constexpr std::uint16_t kDisplayPicture = 0x1000;
  static constexpr std::uint16_t kDisplayWindow = 0x2000;
  // The layer numbers 4 and 5 double as bit positions in the window masks and the blend targets.
  static constexpr std::size_t kPictureLayer = 4;
  static constexpr std::size_t kBackdrop = 5;

  struct Rgb8 {
    std::uint32_t r, g, b;
  };
  static std::uint16_t display_map(std::size_t m) { return static_cast<std::uint16_t>(kDisplayMap0 << m); }
  // Widens 5 bits to 8: 31 gives 248+7 = 255, and 16 gives 128+4 = 132.
  static std::uint8_t widen(std::uint16_t c) { return static_cast<std::uint8_t>(c * 8 + c / 4); }
  static Rgb8 rgb_of(std::uint16_t bgr) { return {widen(bgr & 31), widen((bgr >> 5) & 31), widen((bgr >> 10) & 31)}; }
  // If 0x10 is set, the weight saturates at 16; otherwise the low four bits are used. So 0x13
  // gives 16 and 0x0C gives 12.
  static std::uint32_t alpha_weight(std::uint16_t field) { return (field & 0x10) != 0 ? 16u : field & 15u; }

  // The BGR555 colour of a map at screen pixel (x, y); `present` false where it is transparent.
  static std::uint16_t tile_pixel(const IntroScreen& s, std::size_t map, std::int32_t x, std::int32_t y,
                                  bool& present) {
  present = false;
  const std::uint16_t control = s.map_control_[map];
  // The & 255 wraps into the 256-pixel map. A negative sum wraps too, through the unsigned cast.
  const auto px = static_cast<std::uint32_t>(x + s.shown_scroll_[map].x) & 255u;
  const auto py = static_cast<std::uint32_t>(y + s.shown_scroll_[map].y) & 255u;
  // Bits 8 and 9 of the control choose which block of shown_maps_ the map reads.
  const std::size_t which = (control >> 8) & 3;
  // A 256-pixel map shows its 32 x 32 entries once per 256 pixels.
  const std::uint16_t entry = s.shown_maps_[which * IntroScreen::kMapEntries + (py / 8) * IntroScreen::kMapSide + px / 8];
  const std::uint16_t tile = entry & 0x3FF;
  std::uint32_t tx = px % 8;
  std::uint32_t ty = py % 8;
  if ((entry & 0x400) != 0) tx = 7 - tx;
  if ((entry & 0x800) != 0) ty = 7 - ty;
  // Bit 0x80 selects 256-colour tiles from tiles_b_, where byte 0 is transparent. Otherwise
  // 16-colour tiles from tiles_a_ are used, coloured by the entry's bank.
  if ((control & 0x80) != 0) {
    // Tile numbers below the first tile of the set have no pixels and draw nothing.
    if (tile < IntroScreen::kFirstTileB) return 0;
    const std::size_t at = static_cast<std::size_t>(tile - IntroScreen::kFirstTileB) * 64 + ty * 8 + tx;
    if (at >= s.tiles_b_.size() || s.tiles_b_[at] == 0) return 0;
    present = true;
    return s.palette_[s.tiles_b_[at]];
  }
  if (tile < IntroScreen::kFirstTileA) return 0;
  const std::size_t at = static_cast<std::size_t>(tile - IntroScreen::kFirstTileA) * 64 + ty * 8 + tx;
  if (at >= s.tiles_a_.size() || (s.tiles_a_[at] & 15) == 0) return 0;
  present = true;
  // The bank (entry>>12, 0 to 15) times 16 plus the low nibble indexes the 256 colours.
  return s.palette_[((entry >> 12) * 16 + (s.tiles_a_[at] & 15)) & 255];
}

  static void draw(const IntroScreen& s, platform::Frame& frame) {
  // A frame of any other size is replaced by one of the screen's size.
  if (frame.width != IntroScreen::kWidth || frame.height != IntroScreen::kHeight) frame = platform::Frame(IntroScreen::kWidth, IntroScreen::kHeight, platform::Rgb{});
  // Layers top first: by priority, the picture layer first at priority 1, then the maps in order.
  std::array<std::size_t, 5> order{};
  std::size_t layers = 0;
  // At most five entries fill order: four maps and the picture layer.
  for (std::uint16_t priority = 0; priority < 4; ++priority) {
    if (priority == 1 && (s.display_control_ & kDisplayPicture) != 0 && s.shown_picture_layer_on_) {
      order[layers++] = kPictureLayer;
    }
    for (std::size_t m = 0; m < 4; ++m) {
      if ((s.display_control_ & display_map(m)) != 0 && (s.map_control_[m] & 3) == priority) order[layers++] = m;
    }
  }
  const bool window_on = (s.display_control_ & kDisplayWindow) != 0;
  const std::uint16_t backdrop = s.palette_[0];
  const std::uint32_t mode = (s.blend_control_ >> 6) & 3;
  const std::uint32_t weight1 = alpha_weight(s.blend_alpha_ & 0x1F);
  const std::uint32_t weight2 = alpha_weight((s.blend_alpha_ >> 8) & 0x1F);

  for (std::size_t y = 0; y < IntroScreen::kHeight; ++y) {
    std::uint32_t level = std::min<std::uint32_t>(s.shown_brightness_, 16);
    if (s.line_darkness_on_ && y >= 1) level = s.line_darkness_[s.line_buffer_][y - 1] & 15u;
    for (std::size_t x = 0; x < IntroScreen::kWidth; ++x) {
      std::uint32_t mask = 0x3F;
      if (window_on) mask = (y >= 64 && y <= 87 && x < 239) ? s.window_in_ & 0x3Fu : s.window_out_ & 0x3Fu;
      std::array<std::uint16_t, 2> colour{backdrop, backdrop};
      std::array<std::size_t, 2> layer{kBackdrop, kBackdrop};
      std::size_t found = 0;
      // Lines of a blanked band show only the backdrop.
      if (!(s.band_blank_ && y < s.band_lines_)) {
        // Only the top two visible layers are kept: the top one, and the one under it for alpha
        // blending.
        for (std::size_t i = 0; i < layers && found < 2; ++i) {
          const std::size_t l = order[i];
          if ((mask >> l & 1u) == 0) continue;
          if (l == kPictureLayer) {
            const game::PicturePixel& p = s.picture_layer_[y * IntroScreen::kWidth + x];
            if (!p.present) continue;
            colour[found] = p.colour;
          } else {
            bool present = false;
            const std::uint16_t c = tile_pixel(s, l, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), present);
            if (!present) continue;
            colour[found] = c;
          }
          layer[found++] = l;
        }
      }
      Rgb8 out = rgb_of(colour[0]);
      // The top layer must be a first target (bit layer[0]) for either effect to apply.
      const bool blending = (mask & 0x20) != 0 && (s.blend_control_ >> layer[0] & 1u) != 0;
      // Alpha blending also needs the layer below to be a second target. For example, 200 and 100
      // with both weights 8 give (1600+800)/16 = 150.
      if (blending && mode == 1 && (s.blend_control_ >> (8 + layer[1]) & 1u) != 0) {
        const Rgb8 under = rgb_of(colour[1]);
        out.r = std::min<std::uint32_t>(255, (out.r * weight1 + under.r * weight2) / 16);
        out.g = std::min<std::uint32_t>(255, (out.g * weight1 + under.g * weight2) / 16);
        out.b = std::min<std::uint32_t>(255, (out.b * weight1 + under.b * weight2) / 16);
      } else if (blending && mode == 3) {
        out.r -= level * out.r / 16;
        out.g -= level * out.g / 16;
        out.b -= level * out.b / 16;
      }
      frame.at(x, y) = platform::Rgb{static_cast<std::uint8_t>(out.r), static_cast<std::uint8_t>(out.g),
                                     static_cast<std::uint8_t>(out.b)};
    }
  }
}

  // Registers and latched state as the timeline never sets them together.
  static void scramble(IntroScreen& s, std::mt19937& random) {
    // 0x3F00 covers the four map bits, the picture bit and the window bit.
    s.display_control_ = static_cast<std::uint16_t>(random() & 0x3F00u);
    // Priority in bits 0 and 1, colour mode at 0x80, and the map block in bits 8 and 9.
    for (auto& control : s.map_control_) control = static_cast<std::uint16_t>(random() & 0x383u);
    s.blend_control_ = static_cast<std::uint16_t>(random() & 0x3FFFu);
    s.blend_alpha_ = static_cast<std::uint16_t>(random() & 0x1F1Fu);
    s.window_in_ = static_cast<std::uint16_t>(random() & 0x3Fu);
    s.window_out_ = static_cast<std::uint16_t>(random() & 0x3Fu);
    s.shown_brightness_ = static_cast<std::uint16_t>(random() % 32);
    s.shown_picture_layer_on_ = random() % 2 == 0;
    s.line_darkness_on_ = random() % 2 == 0;
    s.line_buffer_ = static_cast<std::uint8_t>(random() % 2);
    for (auto& buffer : s.line_darkness_) {
      for (auto& line : buffer) line = static_cast<std::uint16_t>(random());
    }
    s.band_blank_ = random() % 4 == 0;
    // Up to 169 lines, so some bands cover the whole height.
    s.band_lines_ = random() % 170;
    for (auto& scroll : s.shown_scroll_) {
      // Scrolls run from -512 to 511, so the & 255 wrap in tile_pixel meets negative values.
      scroll = {static_cast<std::int32_t>(random() % 1024) - 512, static_cast<std::int32_t>(random() % 1024) - 512};
    }
    for (auto& entry : s.shown_maps_) {
      // Tile numbers 250 to 1009 all fit in ten bits. The top six bits, covering flips and bank,
      // are random.
      const auto tile = static_cast<std::uint16_t>(250 + random() % 760);
      entry = static_cast<std::uint16_t>(tile | (random() & 0xFC00u));
    }
  }
};

}  // namespace frame_reference

namespace {

using frame_reference::IntroScreenReference;
using game::IntroScreen;

// Tiles with many transparent pixels and high bytes, colours with the unused top bit set at times,
// and a 256-colour picture that ends inside a tile.
extraction::TitleGraphics random_graphics(std::uint32_t seed) {
  std::mt19937 random(seed);
  // A quarter of the bytes are 0, a quarter are below 16, and half are any byte.
  auto pixel = [&] {
    const unsigned pick = random() % 4;
    return static_cast<std::uint8_t>(pick == 0 ? 0 : pick == 1 ? random() % 16 : random());
  };
  extraction::TitleGraphics g;
  g.tiles.resize(300);
  for (auto& tile : g.tiles) std::generate(tile.pixels.begin(), tile.pixels.end(), pixel);
  g.tiles_b.resize(40);
  for (auto& tile : g.tiles_b) std::generate(tile.pixels.begin(), tile.pixels.end(), pixel);
  // 29 bytes past a multiple of 64, so the picture ends inside a tile.
  g.picture.bytes.resize(64 * 500 + 29);
  std::generate(g.picture.bytes.begin(), g.picture.bytes.end(), pixel);
  for (auto& palette : g.palettes) {
    // Full 16-bit values, so the unused top bit is set on some colours.
    for (auto& colour : palette.colors) colour = static_cast<std::uint16_t>(random());
  }
  return g;
}

void expect_same_frames(const extraction::TitleGraphics& graphics, const std::string& what) {
  // Both frames are reused across every check and already have the screen size.
  platform::Frame expected(240, 160, {}), got(240, 160, {});
  auto check = [&](const IntroScreen& screen, const std::string& when) {
    IntroScreenReference::draw(screen, expected);
    screen.draw(got);
    ASSERT_EQ(got, expected) << what << " " << when << " frame " << screen.frame();
  };
  // The opening into the title (every other frame, for time; the scrambled states below cover what
  // the skipped ones hold), then a skip from the middle of the opening.
  IntroScreen played(graphics);
  // Two advances per check halve the frames drawn.
  while (played.frame() < 400) {
    check(played, "played");
    played.advance(false);
    played.advance(false);
  }
  IntroScreen skipped(graphics);
  while (skipped.frame() < 150) skipped.advance(false);
  skipped.advance(true);
  for (int i = 0; i < 40; ++i, skipped.advance(false)) check(skipped, "skipped");
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    // Scrambling reuses the finished opening's screen. Its graphics stay, while the registers,
    // scrolls and maps change on every round.
    IntroScreenReference::scramble(played, random);
    check(played, "scrambled " + std::to_string(i));
  }
}

TEST(FrameEquality, TitleCompositorMatchesTheReference) {
  const auto rom = romkit::make_fixture_rom();
  const auto graphics = extraction::read_title_graphics(rom);
  ASSERT_TRUE(graphics.has_value());
  expect_same_frames(*graphics, "fixture");
  expect_same_frames(random_graphics(3), "random graphics");
}

}  // namespace
