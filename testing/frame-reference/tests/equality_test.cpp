// The fast picture code against the plain reference: every stage must give the same bytes. Inputs
// are pictures of two to four colours (so the upscalers meet equal neighbours and take every rule),
// frames the game draws from the fixture cartridge, and odd sizes.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "frame-reference/reference.hpp"
#include "game-core/game/game.hpp"
#include "gba-runtime/ppu/background.hpp"
#include "gba-runtime/ppu/color256.hpp"
#include "gba-runtime/ppu/indexed.hpp"
#include "romkit/fixture.hpp"
#include "screen-filters/screen_filter.hpp"
#include "screen-filters/upscale.hpp"

namespace {

using platform::Frame;
using platform::Rgb;

// A frame paired with the label that failure messages print.
struct Named {
  std::string name;
  Frame frame;
};

// A picture of `colours` colours (1 to 4) drawn from a small set, with runs so that neighbours
// are often equal.
Frame few_colours(std::size_t w, std::size_t h, unsigned colours, std::uint32_t seed) {
  // A fixed seed gives the same pictures on every run.
  std::mt19937 random(seed);
  std::vector<Rgb> set;
  for (unsigned i = 0; i < colours; ++i) {
    set.push_back(Rgb{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                      static_cast<std::uint8_t>(random())});
  }
  // Colours that differ in one channel only must still count as different.
  if (colours >= 3) set[2] = Rgb{set[1].r, set[1].g, static_cast<std::uint8_t>(set[1].b ^ 1)};
  Frame frame(w, h, Rgb{});
  // With one colour, every pixel is the same. With more, the colours are picked uniformly from the
  // set.
  for (Rgb& p : frame.pixels) p = set[random() % colours];
  return frame;
}

// Frames the game draws: the logo fading in and shown, and the title.
std::vector<Named> game_frames() {
  std::vector<Named> frames;
  // The fixture cartridge is built in memory and shared with the game.
  const auto rom = std::make_shared<const std::vector<std::uint8_t>>(romkit::make_fixture_rom());
  auto game = game::Game::new_with_logo(rom);
  // EXPECT rather than ASSERT, because this function returns a value. On failure the list is left
  // empty, so the synthetic frames are still tested.
  EXPECT_TRUE(game.has_value());
  if (!game) return frames;
  std::uint32_t step = 0;
  // The step count carries over from one stop to the next, so the game runs on to step 40, then
  // 200, then the two steps past the logo. The stops must be in ascending order, or a stop would
  // redraw the frame of the stop before it.
  for (const std::uint32_t at : {40u, 200u, game::kLogoSteps + 30, game::kLogoSteps + 200}) {
    // Each step gets an empty input, and each must succeed.
    for (; step < at; ++step) EXPECT_TRUE(game->step({}).has_value());
    Frame frame(platform::kScreenWidth, platform::kScreenHeight, Rgb{});
    game->draw(frame);
    frames.push_back({"game step " + std::to_string(at), std::move(frame)});
  }
  return frames;
}

// Built once: the game frames take hundreds of steps.
const std::vector<Named>& test_frames() {
  // The static lambda builds the list on the first call, and every test after that shares it.
  static const std::vector<Named> all = [] {
    std::vector<Named> frames = game_frames();
    // The seed goes up once per picture (1 to 52), so every picture differs but can be reproduced.
    std::uint32_t seed = 1;
    // The sizes cover zero width and zero height, single pixels and single lines, odd sizes, the
    // screen size, and one column past it. Each size gets four colour counts, for 52 synthetic
    // frames.
    for (const auto& [w, h] : std::vector<std::pair<std::size_t, std::size_t>>{
             {240, 160}, {0, 5}, {5, 0}, {1, 1}, {1, 7}, {7, 1}, {2, 2}, {3, 5}, {5, 3}, {13, 11}, {17, 9}, {241, 3}, {64, 64}}) {
      for (unsigned colours = 1; colours <= 4; ++colours) {
        frames.push_back({std::to_string(w) + "x" + std::to_string(h) + " of " + std::to_string(colours),
                          few_colours(w, h, colours, seed++)});
      }
    }
    return frames;
  }();
  return all;
}

// Pictures wider than the game's: past the widest frame tile layers draw a line at a time (512)
// and past the widest whose upscaler key rows stay on the stack (1024).
const std::vector<Named>& wide_frames() {
  static const std::vector<Named> all = [] {
    std::vector<Named> frames;
    // Seeds from 500 keep these pictures apart from those of test_frames.
    std::uint32_t seed = 500;
    for (const auto& [w, h] : std::vector<std::pair<std::size_t, std::size_t>>{
             {65, 9}, {241, 3}, {511, 10}, {512, 9}, {513, 9}, {520, 17}, {1001, 3}, {1024, 2}, {1031, 3}}) {
      frames.push_back({std::to_string(w) + "x" + std::to_string(h) + " of 3", few_colours(w, h, 3, seed++)});
    }
    return frames;
  }();
  return all;
}

TEST(FrameEquality, UpscalersMatchTheReferenceIntoFreshAndReusedFrames) {
  using screen_filters::Kernel;
  // Starts out empty. Each case resizes it up or down, so upscale_frame_into is checked both
  // growing and shrinking a frame it has used before.
  Frame reused;  // one output frame for every case, sizes changing
  // A copy, because the wide frames are appended to it.
  std::vector<Named> frames = test_frames();
  frames.insert(frames.end(), wide_frames().begin(), wide_frames().end());
  for (const Named& f : frames) {
    for (const auto& [factor, kernel] :
         {std::pair{std::size_t{2}, Kernel::Scale2x}, std::pair{std::size_t{3}, Kernel::Scale3x}}) {
      const Frame expected = frame_reference::upscale_frame(f.frame, factor, kernel);
      EXPECT_EQ(screen_filters::upscale_frame(f.frame, factor, kernel), expected) << f.name << " x" << factor;
      screen_filters::upscale_frame_into(f.frame, reused, factor, kernel);
      EXPECT_EQ(reused, expected) << f.name << " x" << factor << " reused";
    }
  }
}

TEST(FrameEquality, ProfileAndTrailMatchTheReferenceOverASequence) {
  using namespace screen_filters;
  const std::vector<Named>& frames = test_frames();
  // Colour modes 0 to 5 go through both implementations.
  for (unsigned color = 0; color <= 5; ++color) {
    // Any other nonzero trail mixes like Mix.
    for (const Trail trail : {Trail::Off, Trail::Mix, Trail::Fade, static_cast<Trail>(3)}) {
      // Built once per combination, so the trail state carries across the whole list. The sizes
      // change inside the list, which exercises the branch that resets previous_.
      frame_reference::Filter reference(static_cast<ColorMode>(color), trail);
      ScreenFilter filter(static_cast<ColorMode>(color), trail, Upscale::None);
      // The same sequence through both, sizes changing between frames.
      for (const Named& f : frames) {
        Frame expected = f.frame, got = f.frame;
        reference.apply(expected);
        filter.apply(got);
        // ASSERT, because every later frame depends on the trail state this one leaves behind.
        ASSERT_EQ(got, expected) << f.name << " color " << color << " trail " << int(trail);
      }
    }
  }
}

TEST(FrameEquality, FrameOperationsMatchTheReference) {
  for (const Named& f : test_frames()) {
    EXPECT_EQ(f.frame.to_rgb24(), frame_reference::to_rgb24(f.frame)) << f.name;
    // Black, one with all channels different, white, and colours differing in a single channel.
    for (const Rgb colour : {Rgb{}, Rgb{1, 2, 3}, Rgb{255, 255, 255}, Rgb{7, 7, 8}}) {
      Frame expected = f.frame, got = f.frame;
      frame_reference::fill(expected, colour);
      got.fill(colour);
      EXPECT_EQ(got, expected) << f.name;
    }
    // Level 0 changes nothing, 16 is the edge of the range, and 17 to 255 lie past it, which
    // darken turns to black and brighten clamps to 16.
    for (const int step : {0, 1, 2, 7, 8, 15, 16, 17, 31, 200, 255}) {
      const auto level = static_cast<std::uint8_t>(step);
      Frame expected = f.frame, got = f.frame;
      frame_reference::darken(expected, level);
      got.darken(level);
      EXPECT_EQ(got, expected) << f.name << " darken " << int{level};
      expected = f.frame;
      got = f.frame;
      frame_reference::brighten(expected, level);
      got.brighten(level);
      EXPECT_EQ(got, expected) << f.name << " brighten " << int{level};
    }
  }
  // A default frame has no pixels, so every operation on it must do nothing and export no bytes.
  Frame empty;
  empty.fill(Rgb{1, 1, 1});
  empty.darken(3);
  empty.brighten(3);
  EXPECT_TRUE(empty.pixels.empty());
  EXPECT_TRUE(empty.to_rgb24().empty());
}

// Tiles of indexes 0..15 and a few high bytes, with zeros for transparency, and a map that uses
// flips, palette banks and tile numbers at and beyond the count.
struct LayerInput {
  // Whole tiles of kLayerTileBytes each, followed by any tail bytes.
  std::vector<std::uint8_t> tiles;
  formats::TileMap map;
  // 256 colours, for the 256-colour layers.
  gba::Palette palette;
  // Sixteen banks of 16 colours, for the 16-colour layers.
  std::vector<gba::Palette16> banks;
};

// `tail` bytes after the whole tiles: a tile cut short, which draws nothing.
LayerInput layer_input(std::size_t map_w, std::size_t map_h, std::size_t tile_count, std::size_t tail,
                       std::uint32_t seed) {
  std::mt19937 random(seed);
  LayerInput in;
  // Tail bytes do not make a whole tile, so the reference's tile_count stays at tile_count and a
  // tile number pointing at the tail draws nothing.
  in.tiles.resize(tile_count * gba::kLayerTileBytes + tail);
  for (auto& b : in.tiles) {
    // Two in eight bytes are 0 (transparent), four in eight are below 16, and two in eight are any
    // byte, so the mask and bounds checks are reached.
    const unsigned pick = random() % 8;
    b = static_cast<std::uint8_t>(pick < 2 ? 0 : pick < 6 ? random() % 16 : random());
  }
  in.map = {.entries = std::vector<std::uint16_t>(map_w * map_h), .width = map_w, .height = map_h};
  for (auto& e : in.map.entries) {
    // Tile numbers go up to tile_count+2, so some entries name tiles that are missing and draw
    // nothing.
    const auto tile = static_cast<std::uint16_t>(random() % (tile_count + 3));
    // 0xFC00 keeps the flip bits and the bank bits random above the tile number.
    e = static_cast<std::uint16_t>(tile | (random() & 0xFC00u));
  }
  std::vector<std::uint16_t> colours(256);
  // 15-bit BGR555 colours.
  for (auto& c : colours) c = static_cast<std::uint16_t>(random() & 0x7FFF);
  in.palette = gba::palette_from_bgr555(colours);
  std::vector<gba::Bgr555Bank> banks(16);
  for (auto& bank : banks) {
    for (auto& c : bank) c = static_cast<std::uint16_t>(random() & 0x7FFF);
  }
  in.banks = gba::palette_banks_from_bgr555(banks);
  return in;
}

// Tile layers through the code chosen for this processor, at most `limit`.
void expect_tile_layers_match(gba::detail::RowCode limit) {
  // This sets row-code state for the whole process. The caller restores it when done.
  gba::detail::limit_row_code(limit);
  SCOPED_TRACE("row code limit " + std::to_string(static_cast<int>(limit)));
  // The scrolls include exact multiples of 8, fine offsets, and values near the 32-bit limit, so
  // the map lookups must wrap.
  const std::pair<std::uint32_t, std::uint32_t> scrolls[] = {
      {0, 0}, {3, 5}, {8, 16}, {250, 7}, {1021, 333}, {4095, 4093}, {0xFFFFFFFFu, 0xFFFFFFF9u}};
  // Small pictures, the full-size frames the game drew, and wide ones.
  std::vector<Named> frames;
  for (const Named& f : test_frames()) {
    // rfind(..., 0) == 0 is a prefix test, which keeps the game frames along with small pictures.
    if (f.frame.width <= 64 || f.name.rfind("game", 0) == 0) frames.push_back(f);
  }
  frames.insert(frames.end(), wide_frames().begin(), wide_frames().end());
  std::uint32_t seed = 7;
  for (const auto& [map_w, map_h, tile_count, tail] :
       std::vector<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>>{
           {32, 32, 40, 0}, {30, 20, 1024, 0}, {1, 1, 2, 0}, {3, 5, 9, 0}, {64, 32, 200, 0}, {7, 3, 12, 37}}) {
    const LayerInput in = layer_input(map_w, map_h, tile_count, tail, seed++);
    for (const Named& f : frames) {
      for (const auto& [sx, sy] : scrolls) {
        for (const bool transparent : {false, true}) {
          const std::string what = f.name + " map " + std::to_string(map_w) + "x" + std::to_string(map_h) + " scroll " +
                                   std::to_string(sx) + "," + std::to_string(sy) + (transparent ? " transparent" : "");
          Frame expected = f.frame, got = f.frame;
          // The reference draws through the same lookup and colour rule types that the fast code
          // is expected to use internally.
          frame_reference::draw_tile_layer(expected, gba::WrappingLookup{in.map}, in.tiles, gba::Colour256{in.palette},
                                           sx, sy, transparent);
          gba::draw_background_256(got, in.map, in.tiles, in.palette, sx, sy, transparent);
          ASSERT_EQ(got, expected) << what << " (256 colours)";
          expected = f.frame;
          got = f.frame;
          frame_reference::draw_tile_layer(expected, gba::WrappingLookup{in.map}, in.tiles,
                                           gba::BankedColours{in.banks}, sx, sy, transparent);
          gba::draw_background_16(got, in.map, in.tiles, in.banks, sx, sy, transparent);
          ASSERT_EQ(got, expected) << what << " (16 colours)";
        }
      }
      // The bounded lookups, and a short palette whose missing colours are not drawn.
      Frame expected = f.frame, got = f.frame;
      // The wrap16 and clip16 layers take the map entries directly, always transparent, so both
      // sides are drawn over the frame from the last case.
      frame_reference::draw_tile_layer(expected, gba::Wrap16Lookup{in.map.entries}, in.tiles,
                                       gba::Colour256{in.palette}, 0, 0, true);
      gba::draw_layer_256_wrap16(got, in.map.entries, in.tiles, in.palette);
      ASSERT_EQ(got, expected) << f.name << " wrap16";
      // expected and got are not reset between these scrolls. Both sides draw over identical
      // frames, so each comparison stays exact.
      for (const std::uint32_t sx : {0u, 400u, 509u, 0xFFFFFF9Cu}) {
        frame_reference::draw_tile_layer(expected, gba::Clip16Lookup{in.map.entries}, in.tiles,
                                         gba::Colour256{in.palette}, sx, 0, true);
        gba::draw_layer_256_clip16(got, in.map.entries, in.tiles, in.palette, sx);
        ASSERT_EQ(got, expected) << f.name << " clip16 at " << sx;
      }
      // A palette of 0 draws nothing, and of 20 or 255 drops the higher indexes. The reference's
      // bounded path skips those pixels.
      for (const std::ptrdiff_t size : {0, 20, 255}) {
        const gba::Palette short_palette(in.palette.begin(), in.palette.begin() + size);
        frame_reference::draw_tile_layer(expected, gba::WrappingLookup{in.map}, in.tiles,
                                         gba::Colour256{short_palette}, 5, 3, false);
        gba::draw_background_256(got, in.map, in.tiles, short_palette, 5, 3, false);
        ASSERT_EQ(got, expected) << f.name << " palette of " << size;
      }
      // Only five of the sixteen banks, so entries naming bank 5 or higher must be skipped.
      const std::span<const gba::Palette16> few_banks(in.banks.data(), 5);
      frame_reference::draw_tile_layer(expected, gba::WrappingLookup{in.map}, in.tiles, gba::BankedColours{few_banks},
                                       5, 3, false);
      gba::draw_background_16(got, in.map, in.tiles, few_banks, 5, 3, false);
      ASSERT_EQ(got, expected) << f.name << " few banks";
    }
  }
}

TEST(FrameEquality, TileLayersMatchTheReference) {
  using gba::detail::RowCode;
  // Every limit from the fastest code down to baseline is checked. The limit is then set back to
  // Fastest so later tests run the default code.
  for (const RowCode limit : {RowCode::Fastest, RowCode::Avx2, RowCode::Baseline}) expect_tile_layers_match(limit);
  gba::detail::limit_row_code(RowCode::Fastest);
}

TEST(FrameEquality, IndexedPicturesMatchTheReference) {
  std::mt19937 random(99);
  // Sixteen random 15-bit colours, used both as a bank and as a Palette16.
  gba::Bgr555Bank colours{};
  for (auto& c : colours) c = static_cast<std::uint16_t>(random() & 0x7FFF);
  const gba::Palette16 palette = gba::Palette16::from_bgr555(colours);
  for (const auto& [w, h] :
       std::vector<std::pair<std::size_t, std::size_t>>{{32, 32}, {1, 1}, {3, 5}, {8, 8}, {13, 7}, {300, 2}}) {
    gba::IndexedImage image{.pixels = std::vector<std::uint8_t>(w * h), .width = w, .height = h};
    for (auto& b : image.pixels)
      b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random() % 3 == 0 ? random() : random() % 16);
    std::vector<Named> frames;
    for (const Named& f : test_frames()) {
      // Small pictures, and the full-size frames the game drew.
      if (f.frame.width <= 64 || f.name.rfind("game", 0) == 0) frames.push_back(f);
    }
    // The last wide frame is 1031x3, wider than any picture here.
    frames.push_back(wide_frames().back());
    for (const Named& f : frames) {
      const auto fw = static_cast<std::int32_t>(f.frame.width), fh = static_cast<std::int32_t>(f.frame.height);
      const auto iw = static_cast<std::int32_t>(w), ih = static_cast<std::int32_t>(h);
      // Inside, and across each of the four edges and corners, and wholly outside.
      const std::pair<std::int32_t, std::int32_t> places[] = {{0, 0},         {2, 1},
                                                              {-iw / 2, 3},   {fw - iw / 2, 1},
                                                              {1, -ih / 2},   {3, fh - ih / 2},
                                                              {-3, -2},       {fw - 1, fh - 1},
                                                              {fw, 0},        {-iw, 0},
                                                              {0, fh},        {INT32_MIN, INT32_MAX},
                                                              {INT32_MAX, 0}, {fw - iw, fh - ih}};
      for (const auto& [x, y] : places) {
        const std::string what = f.name + " image " + std::to_string(w) + "x" + std::to_string(h) + " at " +
                                 std::to_string(x) + "," + std::to_string(y);
        for (const bool mirror : {false, true}) {
          Frame expected = f.frame, got = f.frame;
          frame_reference::draw_indexed_picture(expected, x, y, image, colours, mirror);
          gba::draw_indexed_picture(got, x, y, image, colours, mirror);
          ASSERT_EQ(got, expected) << what << (mirror ? " mirrored" : "");
        }
        // Transparency off, index 3, and 0x13. 0x13 must not hide pixels of value 3, because the
        // byte is compared whole.
        for (const auto& [has, index] : {std::pair{false, 0}, std::pair{true, 3}, std::pair{true, 0x13}}) {
          Frame expected = f.frame, got = f.frame;
          frame_reference::blit_indexed(expected, x, y, image, palette, has, static_cast<std::uint8_t>(index));
          gba::blit_indexed(got, x, y, image, palette, has, static_cast<std::uint8_t>(index));
          ASSERT_EQ(got, expected) << what << " transparent " << has << " " << index;
        }
      }
      // A view whose last row is short: only whole rows are drawn.
      const gba::ImageView partial(std::span(image.pixels).first(image.pixels.size() - 1), w, h);
      Frame expected = f.frame, got = f.frame;
      frame_reference::blit_indexed(expected, 1, 1, partial, palette, true, 0);
      gba::blit_indexed(got, 1, 1, partial, palette, true, 0);
      ASSERT_EQ(got, expected) << f.name << " partial view";
      // A picture whose pixels end inside its last row, mirrored or not.
      gba::IndexedImage cut = image;
      // Mirroring reverses the short last run on its own, so both sides must agree on where its
      // bytes land.
      cut.pixels.pop_back();
      for (const bool mirror : {false, true}) {
        expected = f.frame;
        got = f.frame;
        frame_reference::draw_indexed_picture(expected, 1, 0, cut, colours, mirror);
        gba::draw_indexed_picture(got, 1, 0, cut, colours, mirror);
        ASSERT_EQ(got, expected) << f.name << " cut picture" << (mirror ? " mirrored" : "");
      }
    }
  }
}

}  // namespace
