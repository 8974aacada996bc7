// Layer and picture drawing: one full-screen 256-colour layer with scroll and flips, and 64 indexed
// sprites of 32 x 32 blitted into one frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "compare.hpp"
#include "formats/tilemap.hpp"
#include "frame-reference/reference.hpp"
#include "gba-runtime/ppu/background.hpp"
#include "gba-runtime/ppu/color256.hpp"
#include "gba-runtime/ppu/indexed.hpp"
#include "gba-runtime/ppu/palette.hpp"
#include "platform/video.hpp"

namespace {

// Tile pixels, map and palette shared by both layer benchmarks; make_layer fills them.
struct LayerData {
  std::vector<std::uint8_t> tiles;
  formats::TileMap map;
  gba::Palette palette;
};

// A fixed seed gives every run the same layer. There are 512 tiles of 64 one-byte pixels and a 32
// x 32 map.
LayerData make_layer() {
  LayerData d;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Only the upper 16 bits are returned, because the low bits of this generator repeat with
    // short periods.
    return seed >> 16;
  };
  d.tiles.resize(512 * 64);
  for (auto& b : d.tiles) b = static_cast<std::uint8_t>(next());
  d.map = {.entries = std::vector<std::uint16_t>(32 * 32), .width = 32, .height = 32};
  // The tile index is taken modulo 512, so it stays inside the 512 tiles, and two random bits are
  // set at positions 10 and 11.
  for (auto& e : d.map.entries) e = static_cast<std::uint16_t>(next() % 512 | (next() & 3u) << 10);
  std::vector<std::uint16_t> colours(256);
  // Masking to 0x7FFF keeps each colour within 15 bits.
  for (auto& c : colours) c = static_cast<std::uint16_t>(next() & 0x7FFF);
  d.palette = gba::palette_from_bgr555(colours);
  return d;
}

void BM_Layer256FullScreen(benchmark::State& state) {
  const LayerData d = make_layer();
  const bool transparent = state.range(0) != 0;
  // Each side draws into its own frame; b is copied from a, so both start out equal.
  platform::Frame a(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{}), b = a;
  std::uint32_t scroll = 0;
  bench::compare(
      state,
      [&] {
        // The two offsets move by 3 and by 1 each time scroll grows, so successive draws start at
        // new positions; only the second lambda advances scroll.
        frame_reference::draw_tile_layer(a, gba::WrappingLookup{d.map}, d.tiles, gba::Colour256{d.palette},
                                         scroll * 3 + 5, scroll + 3, transparent);
        benchmark::DoNotOptimize(a.pixels.data());
      },
      [&] {
        gba::draw_background_256(b, d.map, d.tiles, d.palette, scroll * 3 + 5, scroll + 3, transparent);
        benchmark::DoNotOptimize(b.pixels.data());
        ++scroll;
      });
}
BENCHMARK(BM_Layer256FullScreen)->Arg(0)->Arg(1)->ArgName("transparent")->UseManualTime();

void BM_Layer16FullScreen(benchmark::State& state) {
  LayerData d = make_layer();
  // Puts e % 16 into bits 12 to 15 to pick one of the 16 banks; for example, 0x0413 becomes
  // 0x3413.
  for (auto& e : d.map.entries) e = static_cast<std::uint16_t>(e | (e % 16) << 12);
  std::vector<gba::Bgr555Bank> banks(16);
  for (std::size_t b = 0; b < 16; ++b) {
    // Entry i of bank b holds b * 16 + i, so bank 2, entry 5 is 37.
    for (std::size_t i = 0; i < 16; ++i) banks[b][i] = static_cast<std::uint16_t>(b * 16 + i);
  }
  const auto palettes = gba::palette_banks_from_bgr555(banks);
  const bool transparent = state.range(0) != 0;
  platform::Frame a(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{}), b = a;
  std::uint32_t scroll = 0;
  bench::compare(
      state,
      [&] {
        frame_reference::draw_tile_layer(a, gba::WrappingLookup{d.map}, d.tiles, gba::BankedColours{palettes},
                                         scroll * 3 + 5, scroll + 3, transparent);
        benchmark::DoNotOptimize(a.pixels.data());
      },
      [&] {
        gba::draw_background_16(b, d.map, d.tiles, palettes, scroll * 3 + 5, scroll + 3, transparent);
        benchmark::DoNotOptimize(b.pixels.data());
        ++scroll;
      });
}
BENCHMARK(BM_Layer16FullScreen)->Arg(0)->Arg(1)->ArgName("transparent")->UseManualTime();

void BM_IndexedBlit64Sprites(benchmark::State& state) {
  const bool mirror = state.range(0) != 0;
  gba::IndexedImage sprite{.pixels = std::vector<std::uint8_t>(32 * 32), .width = 32, .height = 32};
  // (i * 7) % 16 covers all 16 indices, for example i = 3 gives 5.
  for (std::size_t i = 0; i < sprite.pixels.size(); ++i) sprite.pixels[i] = static_cast<std::uint8_t>((i * 7) % 16);
  gba::Bgr555Bank colours{};
  // 0x0421 has a 1 in each 5-bit field, so colour i has i in all three; for example, 2 gives
  // 0x0842.
  for (std::size_t i = 0; i < 16; ++i) colours[i] = static_cast<std::uint16_t>(i * 0x0421);
  platform::Frame a(platform::kScreenWidth, platform::kScreenHeight, platform::Rgb{}), b = a;
  // An 8 x 8 grid stepping 32 pixels from (-16, -16): the outer sprites are clipped.
  bench::compare(
      state,
      [&] {
        // n = 9 is drawn at (16, 8). Column 0 starts at x = -16 and is clipped. Row 7 sits at y =
        // 152 and runs past the frame's bottom edge.
        for (std::int32_t n = 0; n < 64; ++n) {
          frame_reference::draw_indexed_picture(a, -16 + 32 * (n % 8), -16 + 24 * (n / 8), sprite, colours, mirror);
        }
        benchmark::DoNotOptimize(a.pixels.data());
      },
      [&] {
        for (std::int32_t n = 0; n < 64; ++n) {
          gba::draw_indexed_picture(b, -16 + 32 * (n % 8), -16 + 24 * (n / 8), sprite, colours, mirror);
        }
        benchmark::DoNotOptimize(b.pixels.data());
      });
}
BENCHMARK(BM_IndexedBlit64Sprites)->Arg(0)->Arg(1)->ArgName("mirror")->UseManualTime();

}  // namespace
