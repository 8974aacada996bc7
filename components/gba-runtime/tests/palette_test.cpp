/*
 * Checks conversion of 15-bit BGR555 colour words into Rgb palettes and the colour adjustments
 * applied to 16-entry banks. Words widen channel by channel into single colours, 16-entry banks,
 * 256-entry palettes or sets of 16 banks, padded with black or cut to size; update_palette_range
 * writes only the entries that fit. The fade, per-layer tint and shade helpers move each 5-bit
 * channel up or down and clamp it to 0..31, and the tables pin how each treats bit 15.
 */
#include "gba-runtime/ppu/palette.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using gba::Bgr555Bank;
using gba::Palette16;
using gba::Rgb;

// Red fills bits 0..4, green 5..9 and blue 10..14.
constexpr std::uint16_t bgr(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint16_t>(r | g << 5 | b << 10);
}

TEST(Palette, WidensEachChannel) {
  struct Case {
    std::uint16_t word;
    Rgb rgb;
  };
  // Bit 15 plays no part: 0x8000 reads as black and 0xFFFF as white. A 5-bit channel of 16 widens
  // to 132, and 1, 2, 3 widen to 8, 16, 24.
  const Case cases[] = {
      {0x7FFF, {255, 255, 255}}, {0x8000, {0, 0, 0}},       {0x0000, {0, 0, 0}},
      {0x001F, {255, 0, 0}},     {0x03E0, {0, 255, 0}},     {0x7C00, {0, 0, 255}},
      {0x0010, {132, 0, 0}},     {0xFFFF, {255, 255, 255}}, {bgr(1, 2, 3), {8, 16, 24}},
  };
  for (const auto& c : cases) {
    Bgr555Bank bank{};
    // Slot 7 holds the word under test while slot 0 stays 0, so the check on colours[0] shows
    // untouched entries come out black.
    bank[7] = c.word;
    const Palette16 palette = Palette16::from_bgr555(bank);
    EXPECT_EQ(palette.colours[7], c.rgb) << std::hex << c.word;
    EXPECT_EQ(palette.colours[0], Rgb{});
    EXPECT_EQ(gba::bgr555_to_rgb(c.word), c.rgb);
  }
}

TEST(Palette, BuildsFull256EntryPalettesAndBanks) {
  std::vector<std::uint16_t> colours(300);
  // Words 1..300, so entry n holds n + 1 and all[255] holds 256; words past the 256th are dropped.
  std::iota(colours.begin(), colours.end(), std::uint16_t{1});
  const gba::Palette all = gba::palette_from_bgr555(colours);
  ASSERT_EQ(all.size(), 256u);
  EXPECT_EQ(all[255], gba::bgr555_to_rgb(256));

  const gba::Palette sixteen = gba::palette_from_bgr555(std::span(colours).first(16));
  ASSERT_EQ(sixteen.size(), 256u);
  EXPECT_EQ(sixteen[15], gba::bgr555_to_rgb(16));
  // A short list is padded with black up to 256 entries, and an empty list gives 256 black
  // entries.
  EXPECT_EQ(sixteen[16], Rgb{});
  EXPECT_EQ(gba::palette_from_bgr555({}), gba::Palette(256, Rgb{}));

  const Bgr555Bank white = [] {
    Bgr555Bank b{};
    b.fill(0x7FFF);
    return b;
  }();
  // With 3 banks, banks 3..15 come out black; 20 banks are cut to the first 16.
  for (const std::size_t count : {std::size_t{3}, std::size_t{20}}) {
    const std::vector<Bgr555Bank> banks(count, white);
    const auto out = gba::palette_banks_from_bgr555(banks);
    ASSERT_EQ(out.size(), 16u);
    for (std::size_t n = 0; n < 16; ++n) {
      EXPECT_EQ(out[n].colours[9], (n < count ? Rgb{255, 255, 255} : Rgb{})) << count << " banks, bank " << n;
    }
  }
}

TEST(Palette, UpdatesOnlyTheRangeThatFits) {
  struct Case {
    std::size_t start;
    std::size_t colours;
    std::size_t written;
  };
  // Starting at 250 with 10 colours only entries 250..255 fit, so 6 is returned; a start at or
  // past 256, or an empty list, writes nothing and returns 0.
  const Case cases[] = {{250, 10, 6}, {256, 4, 0}, {1000, 4, 0}, {10, 0, 0}, {64, 16, 16}};
  for (const auto& c : cases) {
    gba::Palette palette(256, Rgb{1, 1, 1});
    const std::vector<std::uint16_t> colours(c.colours, 0x7FFF);
    EXPECT_EQ(gba::update_palette_range(palette, c.start, colours), c.written);
    for (std::size_t i = 0; i < 256; ++i) {
      const bool written = i >= c.start && i < c.start + c.written;
      EXPECT_EQ(palette[i], (written ? Rgb{255, 255, 255} : Rgb{1, 1, 1})) << "start " << c.start << " entry " << i;
    }
  }
}

TEST(Palette, WindowSkinKeepsTilesAndWidensColours) {
  Bgr555Bank colours{};
  colours[1] = 0x001F;
  const gba::WindowSkin skin({1, 2, 3}, colours);
  EXPECT_EQ(skin.tiles, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(skin.palette.colours[1], (Rgb{255, 0, 0}));
}

TEST(Palette, FadesEveryChannelAndClamps) {
  struct Case {
    std::uint16_t colour;
    std::uint8_t level;
    std::uint16_t faded;
  };
  // Each level moves every channel by 2 * (level - 16), clamped to 0..31, and drops bit 15: level
  // 12 turns 10, 20, 30 into 2, 12, 22, level 14 takes red 3 down to 0, and level 20 takes blue 30
  // up to 31.
  const Case cases[] = {
      {bgr(5, 17, 31) | 0x8000, 16, bgr(5, 17, 31)},  // unchanged but for bit 15
      {bgr(31, 31, 31), 0, 0},
      {bgr(0, 1, 31), 31, bgr(30, 31, 31)},
      {bgr(10, 20, 30), 12, bgr(2, 12, 22)},
      {bgr(3, 20, 30), 14, bgr(0, 16, 26)},
      {bgr(10, 20, 30), 20, bgr(18, 28, 31)},
  };
  for (const auto& c : cases) {
    Bgr555Bank bank{};
    bank.fill(c.colour);
    const Bgr555Bank faded = gba::fade_palette16(bank, c.level);
    EXPECT_EQ(faded[0], c.faded) << std::hex << c.colour << " level " << std::dec << int{c.level};
    EXPECT_EQ(faded[15], c.faded);
    EXPECT_EQ(gba::fade_palette16_to_rgb(bank, c.level).colours[3], gba::bgr555_to_rgb(c.faded));
  }
  Bgr555Bank plain{};
  plain[2] = bgr(1, 2, 3);
  // With no level, the conversion matches a plain from_bgr555.
  EXPECT_EQ(gba::fade_palette16_to_rgb(plain, std::nullopt), Palette16::from_bgr555(plain));
}

TEST(Palette, TintsByLayerSteps) {
  struct Case {
    std::uint16_t colour;
    std::uint8_t layer;
    std::uint8_t amount;
    std::uint16_t tinted;
  };
  // Layers 1..5 move channels by the amount in fixed directions: layer 1 raises blue and lowers
  // red and green, layer 2 raises red and blue and lowers green, layers 3 and 4 lower all three,
  // layer 5 raises all three, each clamped to 0..31. Bit 15 is kept, and layer 255, layer 6 or
  // amount 0 leave the colour unchanged.
  const Case cases[] = {
      {bgr(28, 5, 6), 0, 8, bgr(23, 5, 6)},  // brightening meets 31 first
      {bgr(20, 5, 6), 0, 8, bgr(20, 5, 6)},
      {bgr(10, 10, 10), 1, 4, bgr(6, 6, 14)},  // blue up; red and green down
      {bgr(10, 10, 30), 2, 4, bgr(14, 6, 31)},
      {bgr(31, 31, 31), 3, 31, 0},
      {bgr(9, 9, 9), 4, 3, bgr(6, 6, 6)},
      {bgr(0, 0, 0), 5, 31, bgr(31, 31, 31)},
      {bgr(1, 2, 3) | 0x8000, 3, 1, bgr(0, 1, 2) | 0x8000},
      {bgr(1, 2, 3), 255, 9, bgr(1, 2, 3)},
      {bgr(1, 2, 3), 6, 9, bgr(1, 2, 3)},  // no such layer: left alone rather than read past the table
      {bgr(1, 2, 3), 3, 0, bgr(1, 2, 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gba::adjust_layer_colour(c.colour, c.layer, c.amount), c.tinted)
        << "layer " << int{c.layer} << " amount " << int{c.amount};
  }
}

TEST(Palette, ShadesThenTints) {
  Bgr555Bank bank{};
  bank[0] = bgr(10, 3, 31);
  bank[1] = bgr(2, 2, 2) | 0x8000;
  // Shade 4 with layer 255 only darkens: 10, 3, 31 become 6, 0, 27, and the 2, 2, 2 entry drops to
  // zero while keeping bit 15.
  const Bgr555Bank darker = gba::shade_palette16(bank, 4, 255, 0);
  EXPECT_EQ(darker[0], bgr(6, 0, 27));
  EXPECT_EQ(darker[1], 0x8000);
  // Layer 5 then raises the shaded 6, 0, 27 by 2 to 8, 2, 29, so the shade is applied before the
  // tint.
  const Bgr555Bank tinted = gba::shade_palette16(bank, 4, 5, 2);
  EXPECT_EQ(tinted[0], bgr(8, 2, 29));
  EXPECT_EQ(gba::shade_palette16(bank, 0, 255, 0), bank);
}

}  // namespace
