/*
 * Turns rows of one-byte colour indexes into three bytes per pixel, leaving the old destination
 * bytes wherever a pixel is kept. There are two families. Tile rows of eight indexes go either
 * through 16-entry colour planes and byte shuffles (planar) or through 32-bit colour words. Whole
 * layer lines, in put_line, form each index as (byte & table.mask) | base and look it up in a
 * LayerTable. put_line and put_tile_rows_words choose at run time among AVX-512 VBMI, AVX2 gather
 * and portable word loops. Each probes the CPU once and is capped by the file-wide row_limit that
 * limit_row_code sets.
 */
#include "gba-runtime/ppu/pixel_rows.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
// Defined only for GCC on x86-64, not clang. It gates every gather and VBMI path below and is
// undefined again at the end of the file.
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
// Lanes 0-15 pick back the red-green vector unchanged, and lanes 16-31 put blue into the slots
// that kRedGreen filled with 0. For example, lane 2 of the first third is byte 2, the blue of
// pixel 0, so index 16 takes blue lane 0.
constexpr U8x16 kThenBlue[3] = {{0, 1, 16, 3, 4, 17, 6, 7, 18, 9, 10, 19, 12, 13, 20, 15},
                                {0, 21, 2, 3, 22, 5, 6, 23, 8, 9, 24, 11, 12, 25, 14, 15},
                                {26, 1, 2, 27, 4, 5, 28, 7, 8, 29, 10, 11, 30, 13, 14, 31}};
// For each of the 48 bytes, its pixel.
constexpr U8x16 kPixelOf[3] = {{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5},
                               {5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10},
                               {10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15}};

// An unaligned 16-byte load; memcpy makes any alignment of `p` acceptable.
[[gnu::always_inline]] inline U8x16 load16(const std::uint8_t* p) {
  U8x16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The pixels of `bytes` as up to three vectors of output bytes (the first 16, the next 16, the
// last 16), each with the mask of the bytes that keep their colour.
struct Thirds {
  // Output bytes 16 * n to 16 * n + 15 for third n.
  U8x16 colour[3];
  // 0xFF in every byte whose pixel keeps the old destination byte, 0 in bytes that take the new
  // colour.
  U8x16 kept[3];
};

// Only the low four bits of each byte index the planes, so each plane needs just its first 16
// entries. The keep test compares the whole byte with `transparent`. Thirds past `thirds` are left
// zero. When has_transparent is false the keep mask is zero, so every pixel is written.
[[gnu::always_inline]] inline Thirds spread(U8x16 bytes, const ColourPlanes& planes, bool has_transparent,
                                            std::uint8_t transparent, int thirds) {
  const U8x16 index = bytes & std::uint8_t{15};
  const U8x16 red = base::shuffle(load16(planes.red.data()), index);
  const U8x16 green = base::shuffle(load16(planes.green.data()), index);
  const U8x16 blue = base::shuffle(load16(planes.blue.data()), index);
  // The vector comparison gives all-ones lanes where a byte equals `transparent`. The signed
  // vector is then reinterpreted as a byte mask.
  const U8x16 keep = has_transparent ? std::bit_cast<U8x16>(I8x16(bytes == transparent)) : U8x16{};
  Thirds t{};
  for (int third = 0; third < thirds; ++third) {
    t.colour[third] = base::shuffle(base::shuffle(red, green, kRedGreen[third]), blue, kThenBlue[third]);
    // kPixelOf copies each pixel's keep byte to all three of its channel bytes.
    t.kept[third] = base::shuffle(keep, kPixelOf[third]);
  }
  return t;
}

// Selects bit by bit: kept bytes come from `old` and all other bytes from `colour`.
[[gnu::always_inline]] inline U8x16 merge(U8x16 colour, U8x16 kept, U8x16 old) {
  return (colour & ~kept) | (old & kept);
}

}  // namespace

// Writes `rows` rows of eight pixels, 24 bytes each, starting at `out` and advancing by `stride`.
// Source row n is read at first_row + row_step * n, so row_step may be negative. Each destination
// is read before it is written, so kept bytes can be merged back.
TELLAN_ROW_CLONES
void put_tile_rows_planar(std::uint8_t* out, std::size_t stride, const std::uint8_t* first_row, std::ptrdiff_t row_step,
                          int rows, bool flip_x, const ColourPlanes& planes, bool has_transparent,
                          std::uint8_t transparent) noexcept {
  auto row_bytes = [&](int row) {
    std::uint64_t bytes;
    std::memcpy(&bytes, first_row + row_step * row, sizeof bytes);
    // The byte swap reverses the eight indexes, which mirrors the row. Both forms are computed and
    // one is selected.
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
    // Lanes 0-7 hold row `row` and lanes 8-15 hold row `row + 1`, both in memory order. The three
    // thirds are then out[0..16), out[16..24) plus next[0..8), and next[8..24).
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
  // With an odd count, the last row is spread alone. Its 24 bytes are the first third and the low
  // half of the second, so the third vector is skipped. The zero upper lanes are looked up but
  // never stored.
  if (row < rows) {
    const Thirds t = spread(std::bit_cast<U8x16>(U64x2{row_bytes(row), 0}), planes, has_transparent, transparent, 2);
    const U8x16 first = merge(t.colour[0], t.kept[0], load16(out));
    const U64x2 second =
        std::bit_cast<U64x2>(merge(t.colour[1], t.kept[1], std::bit_cast<U8x16>(U64x2{load8(out + 16), 0})));
    std::memcpy(out, &first, sizeof first);
    store8(out + 16, second[0]);
  }
}

// Colours 16 indexes from `source` into 48 bytes at `out`, merging kept pixels with what is
// already there. With `mirror`, the reversing shuffle makes source byte 15 come out first.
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
  // The byte index is used whole, so `words` must have an entry for every byte value that can
  // occur. Here `transparent` means index 0 is kept; no other value is treated as transparent.
  std::uint8_t index[8];
  std::memcpy(index, &bytes, sizeof bytes);
  // This is the common case: nothing is kept, so all eight pixels are written in one call.
  if (!transparent || !has_zero_byte(bytes)) {
    put_eight(out, index, words);
    return;
  }
  // An all-zero row keeps every pixel, so nothing is written.
  if (bytes == 0) return;
  std::uint32_t colours[8];
  // The word of each kept pixel carries kSkip, and put_eight_or_keep gets all eight words at once.
  for (int i = 0; i < 8; ++i) colours[i] = words[index[i]] | (index[i] == 0 ? kSkip : 0u);
  put_eight_or_keep(out, colours);
}

// This matches row_bytes in put_tile_rows_planar: the byte swap mirrors the row when flip_x is
// set.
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
  // Keeps bytes 0-2 of each 32-bit word, packing four words into 12 bytes per 128-bit half. The -1
  // lanes zero the last four bytes.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                        10, 12, 13, 14, -1, -1, -1, -1);
  const auto* table = reinterpret_cast<const int*>(words);
  for (int row = 0; row < rows; ++row, out += stride, first_row += row_step) {
    const std::uint64_t bytes = tile_row(first_row, flip_x);
    // A row with a kept pixel falls back to the scalar path. Only fully opaque rows use the
    // gather.
    if (transparent && has_zero_byte(bytes)) {
      put_row_words(out, bytes, words, transparent);
      continue;
    }
    // The eight bytes are zero-extended to eight 32-bit indexes. Scale 4 in the gather steps
    // through the table in whole words.
    const __m256i index = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(bytes)));
    const __m256i colours = _mm256_shuffle_epi8(_mm256_i32gather_epi32(table, index, 4), pack);
    const __m128i high = _mm256_extracti128_si256(colours, 1);
    // Pixels 0-3 as 16 bytes (the last 4 rewritten by what follows), pixels 4-7 as 8 + 4 bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(colours));
    // Each half packs pixel 4 into bytes 0-2, pixel 5 into 3-5, pixel 6 into 6-8 and pixel 7 into
    // 9-11. This store writes pixels 4 and 5 and two bytes of pixel 6, and the extract below
    // covers bytes 8-11. No store reaches past out + 24.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
    const auto last = static_cast<std::uint32_t>(_mm_extract_epi32(high, 2));
    std::memcpy(out + 20, &last, sizeof last);
  }
}
#endif

}  // namespace

namespace {

// Read on every put_line and put_tile_rows_words call. Any value other than Fastest rules out the
// VBMI path, and Baseline also rules out the AVX2 paths.
RowCode row_limit = RowCode::Fastest;

// Bytes 0xFF where `v` has a zero byte, 0 elsewhere.
std::uint64_t zero_bytes(std::uint64_t v) noexcept {
  // (v & kLow7) + kLow7 sets bit 7 of every byte whose low seven bits are not all zero, without
  // carrying into the next byte, since the largest sum is 0xFE. ORing in v adds bytes with bit 7
  // already set, and ORing in kLow7 fills the low bits. After the complement, only zero bytes keep
  // bit 7. For example, byte 0x00 becomes 0x7F and then 0x80, while byte 0x80 becomes 0xFF and
  // then 0x00.
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  const std::uint64_t high = ~(((v & kLow7) + kLow7) | v | kLow7);
  // This moves each surviving bit 7 to bit 0. Multiplying by 0xFF then fills that byte without
  // carrying, since every byte is 0 or 1.
  return (high >> 7) * 0xFF;
}

#ifdef TELLAN_GATHER
// 64 pixels at a time: each channel looked up in its 256-byte plane by two 128-byte permutes, the
// three channels interleaved by two permutes per 64 output bytes, kept pixels masked out of the
// stores.
struct Interleave {
  // One 64-byte index vector per third of the 192 output bytes of a 64-pixel run.
  std::array<std::array<std::uint8_t, 64>, 3> red_green, then_blue, pixel_of;
};

// Output byte b = 64k + j belongs to pixel b / 3 and channel b % 3. red_green takes red from the
// first source (index = pixel) and green from the second (64 + pixel), and leaves 0 in blue slots.
// then_blue keeps lane j of that result, except in blue slots, which take 64 + pixel from blue.
// For example, k = 1 and j = 0 is byte 64, the green of pixel 21, so red_green holds 85 and
// then_blue holds 0.
constexpr Interleave make_interleave() {
  Interleave t{};
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t j = 0; j < 64; ++j) {
      const std::size_t byte = 64 * k + j;
      const auto pixel = static_cast<std::uint8_t>(byte / 3);
      const std::size_t channel = byte % 3;
      t.red_green[k][j] = channel == 0 ? pixel : channel == 1 ? static_cast<std::uint8_t>(64 + pixel) : 0;
      t.then_blue[k][j] = channel == 2 ? static_cast<std::uint8_t>(64 + pixel) : static_cast<std::uint8_t>(j);
      t.pixel_of[k][j] = pixel;
    }
  }
  return t;
}

// Built at compile time, so the VBMI path only loads these tables.
constexpr Interleave kInterleave = make_interleave();

#define TELLAN_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// A channel of 64 pixels from its plane's four quarters.
TELLAN_VBMI inline __m512i look_up(__m512i index, __mmask64 high, const std::uint8_t* plane) noexcept {
  // Each two-source permute uses the low seven bits of each index to reach 128 bytes. The two
  // halves cover plane[0..128) and plane[128..256), and bit 7 of the index, passed in as `high`,
  // chooses between them. Each plane must therefore hold 256 bytes.
  const __m512i low_half = _mm512_permutex2var_epi8(_mm512_loadu_si512(plane), index, _mm512_loadu_si512(plane + 64));
  const __m512i high_half =
      _mm512_permutex2var_epi8(_mm512_loadu_si512(plane + 128), index, _mm512_loadu_si512(plane + 192));
  return _mm512_mask_blend_epi8(high, low_half, high_half);
}

// Works on 64 pixels and 192 output bytes per step. line.bytes, line.base and line.skip are loaded
// in whole 64-byte blocks, so each must be readable up to count rounded up to 64. A pixel is kept
// if its byte is 0 under `transparent`, or if the top bit of its skip byte is set.
TELLAN_VBMI void put_line_vbmi(std::uint8_t* out, const LayerLine& line, std::size_t count, const LayerTable& table,
                               bool transparent) noexcept {
  const __m512i mask = _mm512_set1_epi8(static_cast<char>(table.mask));
  for (std::size_t x = 0; x < count; x += 64, out += 192) {
    const __m512i bytes = _mm512_loadu_si512(line.bytes + x);
    const __m512i i = _mm512_or_si512(_mm512_and_si512(bytes, mask), _mm512_loadu_si512(line.base + x));
    __mmask64 kept = transparent ? _mm512_testn_epi8_mask(bytes, bytes) : 0;
    if (line.skip != nullptr) kept |= _mm512_movepi8_mask(_mm512_loadu_si512(line.skip + x));
    if (kept != 0) {
      // Only the pixels that exist count in the last run. For example, count - x = 10 gives a mask
      // of the low ten bits. The run is skipped when every one of them is kept.
      const __mmask64 in_line = count - x >= 64 ? ~__mmask64{0} : (__mmask64{1} << (count - x)) - 1;
      if ((kept & in_line) == in_line) continue;  // nothing of this run shows
    }
    // Expands the kept bits to 0xFF bytes, so the pixel_of permute can copy each to its three
    // output bytes.
    const __m512i k = _mm512_movm_epi8(kept);
    // Bit 7 of each index, which tells look_up which half of the plane to use.
    const __mmask64 high = _mm512_movepi8_mask(i);
    const __m512i red = look_up(i, high, table.red.data());
    const __m512i green = look_up(i, high, table.green.data());
    const __m512i blue = look_up(i, high, table.blue.data());
    // The bytes this run writes. For example, 10 pixels give 30 bytes, so only third 0 is stored,
    // with a 30-bit length mask.
    const std::size_t total = 3 * std::min<std::size_t>(64, count - x);
    for (std::size_t third = 0; third < 3 && 64 * third < total; ++third) {
      const __m512i rg = _mm512_permutex2var_epi8(red, _mm512_loadu_si512(kInterleave.red_green[third].data()), green);
      const __m512i rgb = _mm512_permutex2var_epi8(rg, _mm512_loadu_si512(kInterleave.then_blue[third].data()), blue);
      // The zero-masking form with every lane kept: the plain one starts from gcc's deliberately
      // uninitialised vector, which gcc 12 reports as maybe-uninitialised at -O3.
      const __mmask64 kept_bytes = kept != 0
                                       ? _mm512_movepi8_mask(_mm512_maskz_permutexvar_epi8(
                                             ~__mmask64{0}, _mm512_loadu_si512(kInterleave.pixel_of[third].data()), k))
                                       : 0;
      const std::size_t here = std::min<std::size_t>(64, total - 64 * third);
      const __mmask64 length = here == 64 ? ~__mmask64{0} : (__mmask64{1} << here) - 1;
      // The masked store leaves kept bytes and bytes past the run untouched in the destination.
      _mm512_mask_storeu_epi8(out + 64 * third, length & ~kept_bytes, rgb);
    }
  }
}

// Eight pixels at a time: the colour words fetched by one gather, packed to 24 bytes by one shuffle
// per half.
__attribute__((target("avx2"))) void put_line_gathered(std::uint8_t* out, const LayerLine& line, std::size_t count,
                                                       const LayerTable& table, bool transparent) noexcept {
  constexpr std::uint64_t kBytes = 0x0101010101010101u;
  // Multiplying by kBytes copies table.mask into all eight bytes, so one AND masks eight indexes.
  const std::uint64_t mask = kBytes * table.mask;
  // With `transparent`, the zero-byte mask counts as kept; without it, the mask is cleared.
  const std::uint64_t zero_kept = transparent ? ~std::uint64_t{0} : 0;
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                        10, 12, 13, 14, -1, -1, -1, -1);
  const auto* words = reinterpret_cast<const int*>(table.words.data());
  auto load8 = [](const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  std::size_t x = 0;
  for (; x + 8 <= count; x += 8, out += 24) {
    const std::uint64_t bytes = load8(line.bytes + x);
    const std::uint64_t indexes = (bytes & mask) | load8(line.base + x);
    // The per-pixel test below reads bit 0 of each byte of `kept`. zero_bytes gives 0xFF, and skip
    // bytes are taken as loaded.
    const std::uint64_t kept = (zero_bytes(bytes) & zero_kept) | (line.skip != nullptr ? load8(line.skip + x) : 0);
    // Only an all-ones word, meaning every pixel is kept, skips the run.
    if (kept == ~std::uint64_t{0}) continue;
    const __m256i index = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(indexes)));
    const __m256i colours = _mm256_i32gather_epi32(words, index, 4);
    if (kept != 0) {
      std::uint32_t each[8];
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(each), colours);
      // The word of each kept pixel gets kSkip before all eight go to put_eight_or_keep.
      for (std::size_t i = 0; i < 8; ++i) each[i] |= (kept >> (8 * i) & 1u) != 0 ? kSkip : 0u;
      put_eight_or_keep(out, each);
      continue;
    }
    const __m256i packed = _mm256_shuffle_epi8(colours, pack);
    const __m128i high = _mm256_extracti128_si256(packed, 1);
    // Pixels 0-3 as 16 bytes (the last 4 rewritten by what follows), pixels 4-7 as 8 + 4 bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
    const auto last = static_cast<std::uint32_t>(_mm_extract_epi32(high, 2));
    std::memcpy(out + 20, &last, sizeof last);
  }
  // The final count % 8 pixels, one at a time. Kept pixels are simply not written.
  for (; x < count; ++x, out += 3) {
    const std::uint8_t byte = line.bytes[x];
    const bool kept = (transparent && byte == 0) || (line.skip != nullptr && line.skip[x] != 0);
    if (!kept) put_exact(out, table.words[(byte & table.mask) | line.base[x]]);
  }
}
#undef TELLAN_VBMI
#endif

// The portable form of put_line_gathered. The eight indexes are looked up in table.words one by
// one, with the same kept rules, the same all-kept skip and the same tail loop.
void put_line_words(std::uint8_t* out, const LayerLine& line, std::size_t count, const LayerTable& table,
                    bool transparent) noexcept {
  constexpr std::uint64_t kBytes = 0x0101010101010101u;
  const std::uint64_t mask = kBytes * table.mask;
  const std::uint64_t zero_kept = transparent ? ~std::uint64_t{0} : 0;
  auto load8 = [](const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  std::size_t x = 0;
  for (; x + 8 <= count; x += 8, out += 24) {
    const std::uint64_t bytes = load8(line.bytes + x);
    const std::uint64_t indexes = (bytes & mask) | load8(line.base + x);
    const std::uint64_t kept = (zero_bytes(bytes) & zero_kept) | (line.skip != nullptr ? load8(line.skip + x) : 0);
    std::uint8_t index[8];
    std::memcpy(index, &indexes, sizeof index);
    // Nothing is kept, so the eight words are written directly.
    if (kept == 0) {
      put_eight(out, index, table.words.data());
      continue;
    }
    if (kept == ~std::uint64_t{0}) continue;
    std::uint32_t colours[8];
    for (std::size_t i = 0; i < 8; ++i) colours[i] = table.words[index[i]] | ((kept >> (8 * i) & 1u) != 0 ? kSkip : 0u);
    put_eight_or_keep(out, colours);
  }
  for (; x < count; ++x, out += 3) {
    const std::uint8_t byte = line.bytes[x];
    const bool kept = (transparent && byte == 0) || (line.skip != nullptr && line.skip[x] != 0);
    if (!kept) put_exact(out, table.words[(byte & table.mask) | line.base[x]]);
  }
}

}  // namespace

// Takes effect on the next put_line or put_tile_rows_words call.
void limit_row_code(RowCode limit) noexcept { row_limit = limit; }

void put_line(std::uint8_t* out, const LayerLine& line, std::size_t count, const LayerTable& table,
              bool transparent) noexcept {
#ifdef TELLAN_GATHER
  // The static local probes the CPU once, on the first call. The VBMI path needs both VBMI and BW.
  static const bool vbmi = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  if (vbmi && row_limit == RowCode::Fastest) {
    put_line_vbmi(out, line, count, table, transparent);
    return;
  }
  static const bool gather = __builtin_cpu_supports("avx2");
  if (gather && row_limit != RowCode::Baseline) {
    put_line_gathered(out, line, count, table, transparent);
    return;
  }
#endif
  put_line_words(out, line, count, table, transparent);
}

// Uses the AVX2 gather when it is available and allowed. Otherwise each row goes through
// put_row_words, with the same flip and transparency rules.
void put_tile_rows_words(std::uint8_t* out, std::size_t stride, const std::uint8_t* first_row, std::ptrdiff_t row_step,
                         int rows, bool flip_x, const std::uint32_t* words, bool transparent) noexcept {
#ifdef TELLAN_GATHER
  static const bool gather = __builtin_cpu_supports("avx2");
  if (gather && row_limit != RowCode::Baseline) {
    put_tile_rows_gathered(out, stride, first_row, row_step, rows, flip_x, words, transparent);
    return;
  }
#endif
  for (int row = 0; row < rows; ++row, out += stride, first_row += row_step) {
    put_row_words(out, tile_row(first_row, flip_x), words, transparent);
  }
}

}  // namespace gba::detail

// Other sources of a unity build must not see it.
#undef TELLAN_GATHER
