/*
 * Checks the indexed blitters that copy palette-indexed images onto a platform Frame: blit_indexed
 * uses a 16-colour Palette16 and an optional transparent byte, and draw_indexed_picture uses a
 * BGR555 bank, optional mirroring and never draws index 0. Each test fills a Frame with an unusual
 * backdrop colour, draws, then compares every pixel or a few chosen ones, so a write outside the
 * expected rectangle shows up as a non-backdrop pixel. Cases cover clipping against every frame
 * edge and at positions near the int32 limits, whole-byte transparency, partial trailing rows,
 * zero sizes and mirrored rows.
 */
#include "gba-runtime/ppu/indexed.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using gba::ImageView;
using gba::IndexedImage;
using gba::Palette16;
using platform::Frame;
using platform::Rgb;

// No palette entry built here has green 2, so any untouched pixel is recognisable as backdrop.
constexpr Rgb kBackground{1, 2, 200};
// Positions at the int32 limits make position plus image size overflow 32-bit arithmetic, so
// clipping must not wrap such images back into the frame.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Entry i has red channel i, so every index yields a distinct colour and a wrong lookup fails the
// comparison.
Palette16 numbered_palette() {
  Palette16 p;
  for (std::size_t i = 0; i < 16; ++i) p.colours[i] = Rgb{static_cast<std::uint8_t>(i), 50, 60};
  return p;
}

// Pixel (j, i) holds 1 + (i * 16 + j) % 15: never 0, always below 16.
IndexedImage numbered_image(std::size_t w, std::size_t h) {
  IndexedImage image{.pixels = std::vector<std::uint8_t>(w * h), .width = w, .height = h};
  for (std::size_t i = 0; i < h; ++i) {
    for (std::size_t j = 0; j < w; ++j) image.pixels[i * w + j] = static_cast<std::uint8_t>(1 + (i * 16 + j) % 15);
  }
  return image;
}

TEST(BlitIndexed, ClipsAtEveryEdgeAndFarOutside) {
  struct Case {
    std::int32_t x, y;
    std::size_t w, h;
    // The drawn rectangle on the 240 x 160 frame, [x0, x1) x [y0, y1); empty when x0 == x1.
    std::int64_t x0, x1, y0, y1;
  };
  // Each expected rectangle is the image span clamped to the frame: x = -4 with width 16 spans
  // -4..11, so columns 0..11 show; x = -15 leaves only column 0; positions at or past an edge, or
  // near the int32 extremes, draw nothing.
  const Case cases[] = {
      {-4, -4, 16, 16, 0, 12, 0, 12},         {230, 150, 16, 16, 230, 240, 150, 160},
      {-15, 20, 16, 16, 0, 1, 20, 36},        {20, -15, 16, 16, 20, 36, 0, 1},
      {239, 159, 16, 16, 239, 240, 159, 160}, {-16, 0, 16, 16, 0, 0, 0, 0},
      {240, 0, 16, 16, 0, 0, 0, 0},           {0, 160, 16, 16, 0, 0, 0, 0},
      {kMin, kMin, 16, 16, 0, 0, 0, 0},       {kMax, 0, 16, 16, 0, 0, 0, 0},
      {0, kMax, 16, 16, 0, 0, 0, 0},          {kMax - 3, kMax - 3, 16, 16, 0, 0, 0, 0},
      {-100, -100, 400, 300, 0, 240, 0, 160},
  };
  const Palette16 palette = numbered_palette();
  for (const auto& c : cases) {
    const IndexedImage image = numbered_image(c.w, c.h);
    Frame frame(240, 160, kBackground);
    gba::blit_indexed(frame, c.x, c.y, image, palette, false, 0);
    std::size_t drawn = 0;
    for (std::int64_t fy = 0; fy < 160; ++fy) {
      for (std::int64_t fx = 0; fx < 240; ++fx) {
        // Compared in int64 so the bounds and coordinates cannot overflow, even for cases placed
        // at kMin or kMax.
        const bool inside = fx >= c.x0 && fx < c.x1 && fy >= c.y0 && fy < c.y1;
        const Rgb got = frame.at(static_cast<std::size_t>(fx), static_cast<std::size_t>(fy));
        if (!inside) {
          ASSERT_EQ(got, kBackground) << "at " << c.x << "," << c.y << " pixel " << fx << "," << fy;
          continue;
        }
        // Only reached inside the rectangle, so fx - c.x is a non-negative image column; for x =
        // -4, frame column 0 maps to image column 4.
        const auto j = static_cast<std::size_t>(fx - c.x);
        const auto i = static_cast<std::size_t>(fy - c.y);
        ASSERT_EQ(got, palette.colours[image.pixels[i * c.w + j]]) << "at " << c.x << "," << c.y;
        ++drawn;
      }
    }
    // Counting drawn pixels catches a rectangle of the right shape but the wrong size; the empty
    // cases expect 0 * 0 = 0.
    EXPECT_EQ(drawn, static_cast<std::size_t>((c.x1 - c.x0) * (c.y1 - c.y0))) << c.x << "," << c.y;
  }
}

TEST(BlitIndexed, ComparesTheWholeByteForTransparency) {
  struct Case {
    std::uint8_t byte;
    bool has_transparent;
    std::uint8_t transparent;
    bool drawn;
  };
  // 0x13 is drawn although its low four bits equal the transparent 3, because transparency tests
  // the whole byte, while the colour still comes from the low bits (entry 3); 0xF0 likewise draws
  // colour 0. Without a transparent byte, 0 draws like any other value.
  const Case cases[] = {{0x13, true, 3, true},
                        {0x03, true, 3, false},
                        {0x00, false, 0, true},
                        {0x00, true, 0, false},
                        {0xF0, true, 0, true}};
  const Palette16 palette = numbered_palette();
  for (const auto& c : cases) {
    const std::uint8_t bytes[] = {c.byte};
    Frame frame(4, 4, kBackground);
    gba::blit_indexed(frame, 1, 1, ImageView(bytes, 1, 1), palette, c.has_transparent, c.transparent);
    EXPECT_EQ(frame.at(1, 1), c.drawn ? palette.colours[c.byte & 15] : kBackground) << int{c.byte};
  }
}

TEST(BlitIndexed, DrawsOnlyWholeRowsAndNothingForZeroWidth) {
  // 70 bytes for an 8-wide, 10-high view: only 64 bytes form whole rows, so rows 0..7 draw and
  // rows 8 and 9 do not.
  const std::vector<std::uint8_t> bytes(70, 5);
  const Palette16 palette = numbered_palette();
  Frame frame(20, 20, kBackground);
  gba::blit_indexed(frame, 0, 0, ImageView(bytes, 8, 10), palette, false, 0);
  EXPECT_EQ(frame.at(7, 7), palette.colours[5]);
  EXPECT_EQ(frame.at(0, 8), kBackground);  // the last 6 bytes are not a row

  // A zero width or height draws nothing (and does not stop the program).
  Frame untouched(20, 20, kBackground);
  gba::blit_indexed(untouched, 0, 0, ImageView(bytes, 0, 10), palette, false, 0);
  gba::blit_indexed(untouched, 0, 0, ImageView(bytes, 8, 0), palette, false, 0);
  // An all-zero bank and mirroring are passed too, so the zero-width case is also reached with
  // mirroring on.
  gba::draw_indexed_picture(untouched, 0, 0, IndexedImage{.pixels = bytes, .width = 0, .height = 3}, {}, true);
  EXPECT_EQ(untouched, Frame(20, 20, kBackground));
}

TEST(DrawIndexedPicture, MirrorsRowsAndNeverDrawsIndexZero) {
  gba::Bgr555Bank colours{};
  // A BGR555 word equal to i sets only the 5-bit red field, so red(i) below is the widened form of
  // index i.
  for (std::size_t i = 0; i < 16; ++i) colours[i] = static_cast<std::uint16_t>(i);  // red channel i
  const IndexedImage image{.pixels = {1, 2, 3, 0, 4, 5}, .width = 3, .height = 2};
  const auto red = [](unsigned c5) { return Rgb{gba::widen_channel(c5), 0, 0}; };

  Frame plain(3, 2, kBackground);
  gba::draw_indexed_picture(plain, 0, 0, image, colours, false);
  EXPECT_EQ(plain.pixels, (std::vector<Rgb>{red(1), red(2), red(3), kBackground, red(4), red(5)}));

  Frame mirrored(3, 2, kBackground);
  gba::draw_indexed_picture(mirrored, 0, 0, image, colours, true);
  // Mirroring reverses each row: 1 2 3 becomes 3 2 1, and 0 4 5 becomes 5 4 0, where index 0 still
  // leaves the backdrop.
  EXPECT_EQ(mirrored.pixels, (std::vector<Rgb>{red(3), red(2), red(1), red(5), red(4), kBackground}));
  EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{1, 2, 3, 0, 4, 5}));  // the picture is not changed

  Frame shifted(4, 2, kBackground);
  gba::draw_indexed_picture(shifted, -1, 1, image, colours, true);
  EXPECT_EQ(shifted.at(0, 1), red(2));
  EXPECT_EQ(shifted.at(1, 1), red(1));
  EXPECT_EQ(shifted.at(0, 0), kBackground);
}

}  // namespace
