#include "romkit/window_skin.hpp"

#include <initializer_list>
#include <string_view>

namespace romkit {
namespace {

// Rows of 8 digits (palette indexes 0-9 as characters, "a"-"f" for 10-15).
TilePixels tile(std::initializer_list<std::string_view> rows) {
  TilePixels t{};
  std::size_t y = 0;
  for (const std::string_view row : rows) {
    for (std::size_t x = 0; x < 8; ++x) {
      const char c = row[x];
      t[y * 8 + x] = static_cast<std::uint8_t>(c >= 'a' ? c - 'a' + 10 : c - '0');
    }
    ++y;
  }
  return t;
}

TilePixels flip_x(TilePixels t) {
  TilePixels out{};
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < 8; ++x) out[y * 8 + x] = t[y * 8 + 7 - x];
  return out;
}

TilePixels flip_y(TilePixels t) {
  TilePixels out{};
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < 8; ++x) out[y * 8 + x] = t[(7 - y) * 8 + x];
  return out;
}

TilePixels recolour(TilePixels t, std::uint8_t from, std::uint8_t to) {
  for (auto& p : t)
    if (p == from) p = to;
  return t;
}

// 3 x 5 hexadecimal digits, top row first, three bits a row with the left pixel highest.
constexpr std::array<std::uint16_t, 16> kHexDigits{
    0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7292,
    0x7BEF, 0x7BCF, 0x2BED, 0x6BAE, 0x3923, 0x6B6E, 0x79E7, 0x79E4,
};

// Two hexadecimal digits of n on a colour that changes with n.
TilePixels numbered(std::size_t n) {
  TilePixels t{};
  const auto paper = static_cast<std::uint8_t>(8 + n % 5);
  t.fill(paper);
  const std::uint16_t digits[2] = {kHexDigits[(n >> 4) & 15], kHexDigits[n & 15]};
  for (std::size_t d = 0; d < 2; ++d) {
    for (std::size_t y = 0; y < 5; ++y) {
      for (std::size_t x = 0; x < 3; ++x) {
        if ((digits[d] >> (14 - (y * 3 + x)) & 1u) != 0) t[(y + 1) * 8 + d * 4 + x] = 15;
      }
    }
  }
  return t;
}

std::array<TilePixels, kFullWindowSkinTiles> full_skin() {
  std::array<TilePixels, kFullWindowSkinTiles> tiles{};
  for (std::size_t n = 0; n < tiles.size(); ++n) tiles[n] = numbered(n);

  const TilePixels paper =
      tile({"11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111"});
  const TilePixels corner =
      tile({"03333333", "32222222", "32111111", "32111111", "32111111", "32111111", "32111111", "32111111"});
  const TilePixels top =
      tile({"33333333", "22222222", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111"});
  const TilePixels left =
      tile({"32111111", "32111111", "32111111", "32111111", "32111111", "32111111", "32111111", "32111111"});
  tiles[1] = paper;
  // Style 0: corners top-left, top-right, bottom-left, bottom-right, then edges top, bottom, left, right.
  const TilePixels style0[8] = {corner, flip_x(corner), flip_y(corner), flip_x(flip_y(corner)),
                                top,    flip_y(top),    left,           flip_x(left)};
  for (std::size_t k = 0; k < 8; ++k) {
    tiles[10 + k] = style0[k];
    tiles[18 + k] = recolour(recolour(style0[k], 3, 7), 2, 6);  // style 1 in warm colours
  }
  // Joint of two windows: the left edge's line running into a full top or bottom edge.
  const TilePixels joint_top =
      tile({"33333333", "32222222", "32111111", "32111111", "32111111", "32111111", "32111111", "32111111"});
  tiles[32] = joint_top;
  tiles[33] = flip_y(joint_top);
  // More-text markers: a small triangle pointing down.
  const TilePixels more =
      tile({"11111111", "11111111", "15555511", "11555111", "11151111", "11111111", "11111111", "11111111"});
  tiles[28] = more;
  tiles[29] = recolour(more, 5, 7);
  // Scroll arrows up and down.
  const TilePixels up =
      tile({"11111111", "11155111", "11555511", "15555551", "11111111", "11111111", "11111111", "11111111"});
  tiles[50] = up;
  tiles[52] = flip_y(up);
  // Side arrows: each half is drawn upside down for the lower part, the lower half a shade darker.
  const TilePixels left_arrow =
      tile({"11111111", "11111111", "11111511", "11115511", "11155511", "11555511", "15555511", "55555511"});
  tiles[54] = left_arrow;
  tiles[55] = recolour(left_arrow, 5, 14);
  tiles[56] = flip_x(left_arrow);
  tiles[57] = flip_x(recolour(left_arrow, 5, 14));
  // List cursor bracket: top-left, bottom-left, top-right, bottom-right.
  const TilePixels bracket_top =
      tile({"11111111", "14444111", "14111111", "14111111", "11111111", "11111111", "11111111", "11111111"});
  const TilePixels bracket_bottom =
      tile({"11111111", "11111111", "11111111", "11111111", "14111111", "14111111", "14444111", "11111111"});
  tiles[59] = bracket_top;
  tiles[60] = bracket_bottom;
  tiles[61] = flip_x(bracket_top);
  tiles[62] = flip_x(bracket_bottom);
  return tiles;
}

}  // namespace

std::vector<TilePixels> window_skin_tiles(std::size_t count) {
  const auto full = full_skin();
  std::vector<TilePixels> tiles;
  tiles.reserve(count);
  for (std::size_t n = 0; n < count; ++n) tiles.push_back(n < full.size() ? full[n] : numbered(n));
  return tiles;
}

std::array<std::uint16_t, 16> window_skin_colours() {
  return {
      bgr555(0, 0, 0),    bgr555(2, 4, 11),   bgr555(6, 9, 18),   bgr555(22, 26, 31),
      bgr555(31, 27, 4),  bgr555(28, 29, 31), bgr555(16, 6, 2),   bgr555(31, 20, 10),
      bgr555(10, 4, 14),  bgr555(4, 12, 8),   bgr555(14, 10, 4),  bgr555(4, 10, 16),
      bgr555(12, 12, 12), bgr555(18, 6, 10),  bgr555(11, 11, 13), bgr555(31, 31, 31),
  };
}

}  // namespace romkit
