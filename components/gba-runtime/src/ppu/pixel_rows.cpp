#include "gba-runtime/ppu/pixel_rows.hpp"

#include <bit>
#include <cstring>

namespace gba::detail {
namespace {

// Byte shuffles with indexes known only at run time are one instruction each on x86 from SSSE3 on,
// so the run routines are also built for AVX2 and picked at run time; the default build is plain
// SSE2.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__clang__)
#define TELLAN_ROW_CLONES __attribute__((target_clones("default", "avx2")))
#else
#define TELLAN_ROW_CLONES
#endif

using U8x16 = std::uint8_t __attribute__((vector_size(16)));
using I8x16 = std::int8_t __attribute__((vector_size(16)));
using U64x2 = std::uint64_t __attribute__((vector_size(16)));

// The 48 bytes of 16 pixels: byte k is channel k % 3 of pixel k / 3. Each third is gathered in two
// shuffles, red and green first (indexes 0-15 red, 16-31 green), then blue (16-31) over that.
constexpr U8x16 kRedGreen[3] = {{0, 16, 0, 1, 17, 0, 2, 18, 0, 3, 19, 0, 4, 20, 0, 5},
                                {21, 0, 6, 22, 0, 7, 23, 0, 8, 24, 0, 9, 25, 0, 10, 26},
                                {0, 11, 27, 0, 12, 28, 0, 13, 29, 0, 14, 30, 0, 15, 31, 0}};
constexpr U8x16 kThenBlue[3] = {{0, 1, 16, 3, 4, 17, 6, 7, 18, 9, 10, 19, 12, 13, 20, 15},
                                {0, 21, 2, 3, 22, 5, 6, 23, 8, 9, 24, 11, 12, 25, 14, 15},
                                {26, 1, 2, 27, 4, 5, 28, 7, 8, 29, 10, 11, 30, 13, 14, 31}};
// For each of the 48 bytes, its pixel.
constexpr U8x16 kPixelOf[3] = {{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5},
                               {5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10},
                               {10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15}};

[[gnu::always_inline]] inline U8x16 load16(const std::uint8_t* p) {
  U8x16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The pixels of `bytes` as up to three vectors of output bytes (the first 16, the next 16, the
// last 16), each with the mask of the bytes that keep their colour.
struct Thirds {
  U8x16 colour[3];
  U8x16 kept[3];
};

[[gnu::always_inline]] inline Thirds spread(U8x16 bytes, const ColourPlanes& planes, bool has_transparent,
                                            std::uint8_t transparent, int thirds) {
  const U8x16 index = bytes & std::uint8_t{15};
  const U8x16 red = __builtin_shuffle(load16(planes.red.data()), index);
  const U8x16 green = __builtin_shuffle(load16(planes.green.data()), index);
  const U8x16 blue = __builtin_shuffle(load16(planes.blue.data()), index);
  const U8x16 keep = has_transparent ? std::bit_cast<U8x16>(I8x16(bytes == transparent)) : U8x16{};
  Thirds t{};
  for (int third = 0; third < thirds; ++third) {
    t.colour[third] = __builtin_shuffle(__builtin_shuffle(red, green, kRedGreen[third]), blue, kThenBlue[third]);
    t.kept[third] = __builtin_shuffle(keep, kPixelOf[third]);
  }
  return t;
}

[[gnu::always_inline]] inline U8x16 merge(U8x16 colour, U8x16 kept, U8x16 old) {
  return (colour & ~kept) | (old & kept);
}

}  // namespace

TELLAN_ROW_CLONES
void put_tile_rows_planar(std::uint8_t* out, std::size_t stride, const std::uint8_t* first_row, std::ptrdiff_t row_step,
                          int rows, bool flip_x, const ColourPlanes& planes, bool has_transparent,
                          std::uint8_t transparent) noexcept {
  auto row_bytes = [&](int row) {
    std::uint64_t bytes;
    std::memcpy(&bytes, first_row + row_step * row, sizeof bytes);
    const std::uint64_t swapped = __builtin_bswap64(bytes);
    return flip_x ? swapped : bytes;
  };
  // Two rows at a time fill the 16 lanes: the first row's 24 bytes are the first third and half of
  // the second, the next row's the other half and the last third. Eight-byte halves go in and out
  // of the vectors as whole lanes, never through memory.
  auto load8 = [](const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  auto store8 = [](std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); };
  int row = 0;
  for (; row + 2 <= rows; row += 2, out += 2 * stride) {
    std::uint8_t* next = out + stride;
    const Thirds t = spread(std::bit_cast<U8x16>(U64x2{row_bytes(row), row_bytes(row + 1)}), planes, has_transparent,
                            transparent, 3);
    const U8x16 first = merge(t.colour[0], t.kept[0], load16(out));
    const U64x2 second =
        std::bit_cast<U64x2>(merge(t.colour[1], t.kept[1], std::bit_cast<U8x16>(U64x2{load8(out + 16), load8(next)})));
    const U8x16 third = merge(t.colour[2], t.kept[2], load16(next + 8));
    std::memcpy(out, &first, sizeof first);
    store8(out + 16, second[0]);
    store8(next, second[1]);
    std::memcpy(next + 8, &third, sizeof third);
  }
  if (row < rows) {
    const Thirds t = spread(std::bit_cast<U8x16>(U64x2{row_bytes(row), 0}), planes, has_transparent, transparent, 2);
    const U8x16 first = merge(t.colour[0], t.kept[0], load16(out));
    const U64x2 second =
        std::bit_cast<U64x2>(merge(t.colour[1], t.kept[1], std::bit_cast<U8x16>(U64x2{load8(out + 16), 0})));
    std::memcpy(out, &first, sizeof first);
    store8(out + 16, second[0]);
  }
}

TELLAN_ROW_CLONES
void put_sixteen_planar(std::uint8_t* out, const std::uint8_t* source, bool mirror, const ColourPlanes& planes,
                        bool has_transparent, std::uint8_t transparent) noexcept {
  U8x16 bytes = load16(source);
  if (mirror) bytes = __builtin_shuffle(bytes, U8x16{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
  const Thirds t = spread(bytes, planes, has_transparent, transparent, 3);
  for (int third = 0; third < 3; ++third) {
    const U8x16 merged = merge(t.colour[third], t.kept[third], load16(out + 16 * third));
    std::memcpy(out + 16 * third, &merged, sizeof merged);
  }
}

}  // namespace gba::detail
