#pragma once

// Runs of 16-colour pixels through byte shuffles: a picture byte's low four bits pick the colour,
// and bytes equal to a transparent value (when there is one) keep the frame's colour. The colours
// are three planes of 16 bytes, so one shuffle looks up a channel for a whole run.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/video.hpp"

namespace gba::detail {

struct ColourPlanes {
  std::array<std::uint8_t, 16> red{}, green{}, blue{};

  void set(std::size_t i, platform::Rgb c) noexcept {
    red[i] = c.r;
    green[i] = c.g;
    blue[i] = c.b;
  }
};

// `rows` rows of a tile, eight pixels each: bytes from first_row, first_row + row_step, ...
// (reversed when flip_x), drawn as 24 bytes at out, out + stride, ...
void put_tile_rows_planar(std::uint8_t* out, std::size_t stride, const std::uint8_t* first_row, std::ptrdiff_t row_step,
                          int rows, bool flip_x, const ColourPlanes& planes, bool has_transparent,
                          std::uint8_t transparent) noexcept;

// As put_tile_rows_planar, for 256 colour words (0x00BBGGRR) that every byte names; with
// `transparent`, bytes 0 keep the frame's colour.
void put_tile_rows_words(std::uint8_t* out, std::size_t stride, const std::uint8_t* first_row, std::ptrdiff_t row_step,
                         int rows, bool flip_x, const std::uint32_t* words, bool transparent) noexcept;

// Sixteen pixels from `source` (read right to left when mirrored) as the 48 bytes at `out`.
void put_sixteen_planar(std::uint8_t* out, const std::uint8_t* source, bool mirror, const ColourPlanes& planes,
                        bool has_transparent, std::uint8_t transparent) noexcept;

}  // namespace gba::detail
