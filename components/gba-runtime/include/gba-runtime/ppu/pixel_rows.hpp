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

// One table of 256 colours for a whole layer (the 256-colour palette, or 16 banks of 16 side by
// side), as words 0x00BBGGRR and as three planes of channel bytes; `mask` is what a pixel byte
// keeps before its tile's base is added to make the table index.
struct LayerTable {
  std::array<std::uint32_t, 256> words{};
  std::array<std::uint8_t, 256> red{}, green{}, blue{};
  std::uint8_t mask = 0xFF;

  void set(std::size_t i, platform::Rgb c) noexcept {
    words[i] = std::uint32_t{c.r} | std::uint32_t{c.g} << 8 | std::uint32_t{c.b} << 16;
    red[i] = c.r;
    green[i] = c.g;
    blue[i] = c.b;
  }
};

// One frame line of a layer: per pixel its byte, its tile's base and whether its tile draws
// nothing (0xFF, else 0; no `skip` when every tile draws).
struct LayerLine {
  const std::uint8_t* bytes;
  const std::uint8_t* base;
  const std::uint8_t* skip;
};

// How far `put_line` may read past `count` in a line.
inline constexpr std::size_t kLinePadding = 64;

// `count` pixels at out: colour table[(byte & mask) | base], except where the tile draws nothing or,
// when `transparent`, the byte is 0.
void put_line(std::uint8_t* out, const LayerLine& line, std::size_t count, const LayerTable& table,
              bool transparent) noexcept;

// For tests: the most the code chosen at run time may use, so that every form runs on a processor
// that has them all (the row functions cloned for AVX2 at load time are not affected).
enum class RowCode { Fastest, Avx2, Baseline };
void limit_row_code(RowCode limit) noexcept;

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
