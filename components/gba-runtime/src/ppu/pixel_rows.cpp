#include "gba-runtime/ppu/pixel_rows.hpp"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define TELLAN_GATHER 1
#endif

#include "base/vectors.hpp"
#include "gba-runtime/ppu/layer.hpp"

namespace gba::detail {
namespace {

using base::I8x16;
using base::U64x2;
using base::U8x16;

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
  const U8x16 red = base::shuffle(load16(planes.red.data()), index);
  const U8x16 green = base::shuffle(load16(planes.green.data()), index);
  const U8x16 blue = base::shuffle(load16(planes.blue.data()), index);
  const U8x16 keep = has_transparent ? std::bit_cast<U8x16>(I8x16(bytes == transparent)) : U8x16{};
  Thirds t{};
  for (int third = 0; third < thirds; ++third) {
    t.colour[third] = base::shuffle(base::shuffle(red, green, kRedGreen[third]), blue, kThenBlue[third]);
    t.kept[third] = base::shuffle(keep, kPixelOf[third]);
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
  if (mirror) bytes = base::shuffle(bytes, U8x16{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
  const Thirds t = spread(bytes, planes, has_transparent, transparent, 3);
  for (int third = 0; third < 3; ++third) {
    const U8x16 merged = merge(t.colour[third], t.kept[third], load16(out + 16 * third));
    std::memcpy(out + 16 * third, &merged, sizeof merged);
  }
}

namespace {

// One tile row of eight bytes through the colour words, one word at a time; transparent bytes 0
// keep the frame's colour.
[[gnu::always_inline]] inline void put_row_words(std::uint8_t* out, std::uint64_t bytes, const std::uint32_t* words,
                                                 bool transparent) noexcept {
  std::uint8_t index[8];
  std::memcpy(index, &bytes, sizeof bytes);
  if (!transparent || !has_zero_byte(bytes)) {
    put_eight(out, index, words);
    return;
  }
  if (bytes == 0) return;
  std::uint32_t colours[8];
  for (int i = 0; i < 8; ++i) colours[i] = words[index[i]] | (index[i] == 0 ? kSkip : 0u);
  put_eight_or_keep(out, colours);
}

[[gnu::always_inline]] inline std::uint64_t tile_row(const std::uint8_t* row, bool flip_x) noexcept {
  std::uint64_t bytes;
  std::memcpy(&bytes, row, sizeof bytes);
  const std::uint64_t swapped = __builtin_bswap64(bytes);
  return flip_x ? swapped : bytes;
}

#ifdef TELLAN_GATHER
// Eight words fetched by one gather instruction, packed to 24 bytes by one shuffle per half.
__attribute__((target("avx2"))) void put_tile_rows_gathered(std::uint8_t* out, std::size_t stride,
                                                            const std::uint8_t* first_row, std::ptrdiff_t row_step,
                                                            int rows, bool flip_x, const std::uint32_t* words,
                                                            bool transparent) noexcept {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                        10, 12, 13, 14, -1, -1, -1, -1);
  const auto* table = reinterpret_cast<const int*>(words);
  for (int row = 0; row < rows; ++row, out += stride, first_row += row_step) {
    const std::uint64_t bytes = tile_row(first_row, flip_x);
    if (transparent && has_zero_byte(bytes)) {
      put_row_words(out, bytes, words, transparent);
      continue;
    }
    const __m256i index = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(bytes)));
    const __m256i colours = _mm256_shuffle_epi8(_mm256_i32gather_epi32(table, index, 4), pack);
    const __m128i high = _mm256_extracti128_si256(colours, 1);
    // Pixels 0-3 as 16 bytes (the last 4 rewritten by what follows), pixels 4-7 as 8 + 4 bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(colours));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
    const auto last = static_cast<std::uint32_t>(_mm_extract_epi32(high, 2));
    std::memcpy(out + 20, &last, sizeof last);
  }
}
#endif

}  // namespace

void put_tile_rows_words(std::uint8_t* out, std::size_t stride, const std::uint8_t* first_row, std::ptrdiff_t row_step,
                         int rows, bool flip_x, const std::uint32_t* words, bool transparent) noexcept {
#ifdef TELLAN_GATHER
  static const bool gather = __builtin_cpu_supports("avx2");
  if (gather) {
    put_tile_rows_gathered(out, stride, first_row, row_step, rows, flip_x, words, transparent);
    return;
  }
#endif
  for (int row = 0; row < rows; ++row, out += stride, first_row += row_step) {
    put_row_words(out, tile_row(first_row, flip_x), words, transparent);
  }
}

}  // namespace gba::detail
