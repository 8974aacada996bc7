#pragma once

// Colours as the handheld stores them (BGR555 words: bits 0-4 red, 5-9 green, 10-14 blue, bit 15
// unused) and the widened forms every screen draws with.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/video.hpp"

namespace gba {

using platform::Rgb;

// One 5-bit channel to 8 bits: (c << 3) | (c >> 2), so 0 -> 0, 16 -> 132, 31 -> 255.
constexpr std::uint8_t widen_channel(unsigned c5) noexcept {
  c5 &= 31u;
  return static_cast<std::uint8_t>(c5 << 3 | c5 >> 2);
}

constexpr Rgb bgr555_to_rgb(std::uint16_t colour) noexcept {
  return Rgb{widen_channel(colour), widen_channel(colour >> 5u), widen_channel(colour >> 10u)};
}

// 16 colours as BGR555 words, one palette bank.
using Bgr555Bank = std::array<std::uint16_t, 16>;

// One widened 16-colour bank, looked up with the low four bits of a pixel byte.
struct Palette16 {
  std::array<Rgb, 16> colours{};

  static Palette16 from_bgr555(const Bgr555Bank& colours) noexcept;

  friend bool operator==(const Palette16&, const Palette16&) = default;
};

// 256 widened colours, looked up with a whole pixel byte. Every Palette built here has exactly 256
// entries, so any byte is a valid index.
using Palette = std::vector<Rgb>;

inline constexpr std::size_t kPaletteSize = 256;
inline constexpr std::size_t kPaletteBanks = 16;

// Entry i is colour i widened for the first min(count, 256) colours; black after them.
Palette palette_from_bgr555(std::span<const std::uint16_t> colours);

// Widens `colours` into palette[start...], as many as fit; returns the number written.
std::size_t update_palette_range(Palette& palette, std::size_t start, std::span<const std::uint16_t> colours);

// Always 16 banks: the first min(count, 16) input banks widened, black after them.
std::vector<Palette16> palette_banks_from_bgr555(std::span<const Bgr555Bank> banks);

// The window-frame sheet: one byte (colour index 0..15) per pixel, 64 per tile, tile n at 64 * n.
struct WindowSkin {
  std::vector<std::uint8_t> tiles;
  Palette16 palette;

  WindowSkin(std::vector<std::uint8_t> tile_pixels, const Bgr555Bank& colours);
};

// Adds 2 * level - 32 to each channel, held within 0..31: 16 leaves the colours alone (bit 15
// cleared), 0 gives black, above 16 brightens towards white.
Bgr555Bank fade_palette16(const Bgr555Bank& colours, std::uint8_t level) noexcept;

// fade_palette16 at the level when there is one, then widened.
Palette16 fade_palette16_to_rgb(const Bgr555Bank& colours, std::optional<std::uint8_t> level) noexcept;

// Lowers every channel by `darken` (not below 0) when it is not 0, then tints with
// adjust_layer_colour(layer, tint).
Bgr555Bank shade_palette16(const Bgr555Bank& colours, std::uint8_t darken, std::uint8_t layer,
                           std::uint8_t tint) noexcept;

// Applies the tint steps of layer 0..5 with the amount; layer 255 (none), an unknown layer or an
// amount of 0 returns the colour unchanged. Bit 15 passes through.
std::uint16_t adjust_layer_colour(std::uint16_t colour, std::uint8_t layer, std::uint8_t amount) noexcept;

}  // namespace gba
