/*
 * Turns BGR555 colour words into RGB palettes and adjusts BGR555 banks before conversion.
 * fade_palette16 moves every channel by an amount that depends on the level. shade_palette16
 * subtracts a darken amount and then applies adjust_layer_colour, which walks the kLayerSteps
 * entry for the given layer. All of these clamp each channel to 0..31.
 */
#include "gba-runtime/ppu/palette.hpp"

#include <algorithm>
#include <utility>

namespace gba {
namespace {

// Tint steps per layer. In a step byte, bit 0 darkens (else brightens); bits 2, 3 and 4 choose red,
// green and blue.
struct LayerSteps {
  // Step bytes are applied in order, and only the first count of them are used.
  std::array<std::uint8_t, 2> steps;
  std::size_t count;
};
constexpr std::array<LayerSteps, 6> kLayerSteps{{
    {{0x06, 0x05}, 2},
    {{0x12, 0x0D}, 2},
    {{0x16, 0x09}, 2},
    {{0x1D, 0x00}, 1},
    {{0x1D, 0x00}, 1},
    {{0x1E, 0x00}, 1},
}};

// Channel 0 is bits 0-4, channel 1 bits 5-9 and channel 2 bits 10-14.
constexpr unsigned channel(std::uint16_t colour, unsigned index) noexcept {
  return static_cast<unsigned>(colour) >> (5u * index) & 31u;
}

constexpr std::uint16_t with_channel(std::uint16_t colour, unsigned index, unsigned value) noexcept {
  const unsigned shift = 5u * index;
  // All other bits of the colour, bit 15 included, are kept.
  return static_cast<std::uint16_t>((colour & ~(31u << shift)) | (value & 31u) << shift);
}

}  // namespace

Palette16 Palette16::from_bgr555(const Bgr555Bank& colours) noexcept {
  Palette16 palette;
  for (std::size_t i = 0; i < colours.size(); ++i) palette.colours[i] = bgr555_to_rgb(colours[i]);
  return palette;
}

Palette palette_from_bgr555(std::span<const std::uint16_t> colours) {
  // The palette always has kPaletteSize entries, and entries without a colour keep their default.
  Palette palette(kPaletteSize, Rgb{});
  update_palette_range(palette, 0, colours);
  return palette;
}

std::size_t update_palette_range(Palette& palette, std::size_t start, std::span<const std::uint16_t> colours) {
  // A start past the end writes nothing. Otherwise the copy is cut to fit and the number written
  // is returned: start 250 in a palette of 256 with 16 colours writes 6.
  if (start >= palette.size()) return 0;
  const std::size_t count = std::min(colours.size(), palette.size() - start);
  for (std::size_t i = 0; i < count; ++i) palette[start + i] = bgr555_to_rgb(colours[i]);
  return count;
}

std::vector<Palette16> palette_banks_from_bgr555(std::span<const Bgr555Bank> banks) {
  // There are always kPaletteBanks banks: extra input is ignored, and missing banks keep their
  // default.
  std::vector<Palette16> out(kPaletteBanks);
  const std::size_t count = std::min(banks.size(), kPaletteBanks);
  for (std::size_t n = 0; n < count; ++n) out[n] = Palette16::from_bgr555(banks[n]);
  return out;
}

WindowSkin::WindowSkin(std::vector<std::uint8_t> tile_pixels, const Bgr555Bank& colours)
    : tiles(std::move(tile_pixels)), palette(Palette16::from_bgr555(colours)) {}

Bgr555Bank fade_palette16(const Bgr555Bank& colours, std::uint8_t level) noexcept {
  // Level 16 leaves colours unchanged; lower levels darken and higher ones brighten, by 2 per
  // level. Level 10 shifts by -12, so a channel of 20 becomes 8. Bit 15 is dropped, since each
  // colour is rebuilt from 0.
  const int shift = 2 * level - 32;
  Bgr555Bank out{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    std::uint16_t faded = 0;
    for (unsigned c = 0; c < 3; ++c) {
      const int value = std::clamp(static_cast<int>(channel(colours[i], c)) + shift, 0, 31);
      faded = with_channel(faded, c, static_cast<unsigned>(value));
    }
    out[i] = faded;
  }
  return out;
}

Palette16 fade_palette16_to_rgb(const Bgr555Bank& colours, std::optional<std::uint8_t> level) noexcept {
  // With no level, the colours are converted unfaded.
  return Palette16::from_bgr555(level ? fade_palette16(colours, *level) : colours);
}

Bgr555Bank shade_palette16(const Bgr555Bank& colours, std::uint8_t darken, std::uint8_t layer,
                           std::uint8_t tint) noexcept {
  Bgr555Bank out{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    std::uint16_t colour = colours[i];
    if (darken != 0) {
      for (unsigned c = 0; c < 3; ++c) {
        const unsigned value = channel(colour, c);
        // Darkening floors each channel at 0.
        colour = with_channel(colour, c, value > darken ? value - darken : 0u);
      }
    }
    out[i] = adjust_layer_colour(colour, layer, tint);
  }
  return out;
}

std::uint16_t adjust_layer_colour(std::uint16_t colour, std::uint8_t layer, std::uint8_t amount) noexcept {
  // A zero amount, or a layer past the table, leaves the colour as it is.
  if (amount == 0 || layer >= kLayerSteps.size()) return colour;
  const LayerSteps& table = kLayerSteps[layer];
  for (std::size_t s = 0; s < table.count; ++s) {
    const std::uint8_t step = table.steps[s];
    const bool darken = (step & 1u) != 0;
    for (unsigned c = 0; c < 3; ++c) {
      if ((step >> (2u + c) & 1u) == 0) continue;
      const unsigned value = channel(colour, c);
      // Darkening floors at 0, and brightening saturates at 31.
      const unsigned next = darken ? (value > amount ? value - amount : 0u) : std::min(value + amount, 31u);
      colour = with_channel(colour, c, next);
    }
  }
  return colour;
}

}  // namespace gba
