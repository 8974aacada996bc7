#pragma once

// The one tile-layer routine. A background is a grid of 8 x 8 tiles named by map entries and
// scrolled by a pixel offset; what turns a tile position into an entry (the map lookup) and an entry
// plus a pixel byte into a colour (the colour rule) are small policies.
//
// Map entry: bits 0-9 tile number, bit 10 horizontal flip, bit 11 vertical flip, bits 12-15 the
// palette bank (16-colour form only). Tiles are 64 bytes each, rows of 8, one byte per pixel.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "formats/tilemap.hpp"
#include "gba-runtime/ppu/pixel_rows.hpp"
#include "platform/video.hpp"

namespace gba {

// What bounded lookups give outside their map: tile 1023, no flips. It draws nothing unless the tile
// set holds 1024 tiles or more, which then shows its tile 1023 there.
inline constexpr std::uint16_t kEmptyEntry = 0x3FF;

inline constexpr std::size_t kLayerTileBytes = 64;

// Lookups: entry for tile column c and row r, after the scroll's tile part is added.

// The map repeats in both directions. A map without entries, or with fewer than width x height,
// gives the empty entry rather than reading past its end.
struct WrappingLookup {
  const formats::TileMap& map;
  std::uint16_t operator()(std::size_t c, std::size_t r) const noexcept {
    if (map.width == 0 || map.height == 0) return kEmptyEntry;
    const std::size_t index = (r % map.height) * map.width + c % map.width;
    return index < map.entries.size() ? map.entries[index] : kEmptyEntry;
  }
  // The entries of columns c, c + 1, ... of row r: the same as one call each, two divisions in all.
  void row_entries(std::size_t c, std::size_t r, std::span<std::uint16_t> out) const noexcept {
    if (map.width == 0 || map.height == 0) {
      std::fill(out.begin(), out.end(), kEmptyEntry);
      return;
    }
    const std::size_t base = (r % map.height) * map.width;
    std::size_t column = c % map.width;
    for (std::uint16_t& entry : out) {
      const std::size_t index = base + column;
      entry = index < map.entries.size() ? map.entries[index] : kEmptyEntry;
      if (++column == map.width) column = 0;
    }
  }
};

// 16 columns repeating sideways; nothing below row 15.
struct Wrap16Lookup {
  std::span<const std::uint16_t> entries;
  std::uint16_t operator()(std::size_t c, std::size_t r) const noexcept {
    if (r > 15) return kEmptyEntry;
    const std::size_t index = r << 4 | (c & 15);
    return index < entries.size() ? entries[index] : kEmptyEntry;
  }
};

// A 16 x 16-tile picture appearing once in every 64-tile (512-pixel) wide strip.
struct Clip16Lookup {
  std::span<const std::uint16_t> entries;
  std::uint16_t operator()(std::size_t c, std::size_t r) const noexcept {
    const std::size_t column = c & 63;
    if (column > 15 || r > 15) return kEmptyEntry;
    const std::size_t index = r << 4 | column;
    return index < entries.size() ? entries[index] : kEmptyEntry;
  }
};

// Colour rules: for one map entry, the colours its pixel bytes index and the mask applied to a byte
// before indexing (the transparency test always sees the whole byte). Null colours skip the tile.
struct TileColours {
  const platform::Rgb* colours = nullptr;
  std::size_t count = 0;
  std::uint8_t mask = 0xFF;
};

namespace detail {

// A colour as the word 0x00BBGGRR; kSkip marks a byte that draws nothing.
inline constexpr std::uint32_t kSkip = 0x80000000u;

inline std::uint32_t pack_rgb(platform::Rgb c) noexcept {
  return std::uint32_t{c.r} | std::uint32_t{c.g} << 8 | std::uint32_t{c.b} << 16;
}

// Three bytes of a colour word at `p`.
inline void put_exact(std::uint8_t* p, std::uint32_t colour) noexcept {
  p[0] = static_cast<std::uint8_t>(colour);
  p[1] = static_cast<std::uint8_t>(colour >> 8);
  p[2] = static_cast<std::uint8_t>(colour >> 16);
}

// The colours of one TileColours as words for every byte after masking; a byte whose colour is
// missing maps to kSkip. `opaque` when no byte does.
struct ColourWords {
  const platform::Rgb* colours = nullptr;
  std::size_t count = 0;
  std::uint8_t mask = 0;
  bool opaque = false;
  // A whole 16-colour bank, also as planes for runs of eight.
  bool planar = false;
  ColourPlanes planes;
  std::array<std::uint32_t, 256> words;

  void build(const TileColours& c) noexcept {
    colours = c.colours;
    count = c.count;
    mask = c.mask;
    opaque = c.count > c.mask;
    for (std::size_t i = 0; i <= c.mask; ++i) words[i] = i < c.count ? pack_rgb(c.colours[i]) : kSkip;
    planar = opaque && c.mask == 0x0F;
    if (planar) {
      for (std::size_t i = 0; i < 16; ++i) planes.set(i, c.colours[i]);
    }
  }
  bool same(const TileColours& c) const noexcept { return colours == c.colours && count == c.count && mask == c.mask; }
};

// Word tables for the colour sets a layer meets, one slot per set by its address (16 banks laid out
// one after another land in 16 different slots), rebuilt when another set takes the slot.
class ColourCache {
 public:
  const ColourWords& get(const TileColours& c) noexcept {
    ColourWords& slot = slots_[reinterpret_cast<std::uintptr_t>(c.colours) >> 4 & (kSlots - 1)];
    if (!slot.same(c)) slot.build(c);
    return slot;
  }

 private:
  static constexpr std::size_t kSlots = 16;
  std::array<ColourWords, kSlots> slots_;
};

inline bool has_zero_byte(std::uint64_t v) noexcept {
  return ((v - 0x0101010101010101u) & ~v & 0x8080808080808080u) != 0;
}

// Eight pixels that all draw, colour words[index[i]]: pairs of colours as 8-byte stores, each
// spilling two bytes that the next store rewrites; the last two exactly, so just 24 bytes change.
inline void put_eight(std::uint8_t* out, const std::uint8_t* index, const std::uint32_t* words) noexcept {
  std::uint64_t c[8];
  for (int i = 0; i < 8; ++i) c[i] = words[index[i]];
  for (int pair = 0; pair < 3; ++pair) {
    const std::uint64_t w = c[2 * pair] | c[2 * pair + 1] << 24;
    std::memcpy(out + 6 * pair, &w, sizeof w);
  }
  const auto last = static_cast<std::uint32_t>(c[6] | c[7] << 24);
  const auto tail = static_cast<std::uint16_t>(c[7] >> 8);
  std::memcpy(out + 18, &last, sizeof last);
  std::memcpy(out + 22, &tail, sizeof tail);
}

// Eight colour words, kSkip where the pixel keeps its colour, merged into the 24 bytes at `out`
// as three words: read whole before anything is written, so no store is read back in part.
inline void put_eight_or_keep(std::uint8_t* out, const std::uint32_t* colours) noexcept {
  std::uint64_t c[8], k[8];
  for (int i = 0; i < 8; ++i) {
    k[i] = ((colours[i] >> 31) - 1u) & 0xFFFFFFu;
    c[i] = colours[i] & k[i];
  }
  auto words = [](const std::uint64_t* v, std::uint64_t* w) {
    w[0] = v[0] | v[1] << 24 | v[2] << 48;
    w[1] = v[2] >> 16 | v[3] << 8 | v[4] << 32 | v[5] << 56;
    w[2] = v[5] >> 8 | v[6] << 16 | v[7] << 40;
  };
  std::uint64_t colour[3], keep[3], old[3];
  words(c, colour);
  words(k, keep);
  std::memcpy(old, out, sizeof old);
  for (int i = 0; i < 3; ++i) old[i] = colour[i] | (old[i] & ~keep[i]);
  std::memcpy(out, old, sizeof old);
}

// A tile row where some pixel keeps its colour, or only part of the row shows: `bytes` in screen
// order, columns [begin, begin + count) drawn at `out`. Kept out of line, away from the common case.
[[gnu::noinline]] inline void draw_tile_row(std::uint8_t* out, std::uint64_t bytes, int begin, int count,
                                            const ColourWords& words, bool transparent) noexcept {
  const std::uint32_t zero_skip = transparent ? kSkip : 0u;
  std::uint32_t colours[8];
  for (int i = 0; i < 8; ++i) {
    const auto v = static_cast<std::uint8_t>(bytes >> (8 * ((begin + i) & 7)));
    colours[i] = words.words[v & words.mask] | (v == 0 ? zero_skip : 0u);
  }
  if (count == 8) {
    put_eight_or_keep(out, colours);
    return;
  }
  // Part of a row at the frame's edge.
  for (int i = 0; i < count; ++i) {
    if ((colours[i] & kSkip) == 0) put_exact(out + 3 * i, colours[i]);
  }
}

// Lookups may give a whole run of a row's entries at once (cheaper than one call per tile).
template <typename Lookup>
concept RowLookup = requires(const Lookup& l, std::size_t c, std::size_t r, std::span<std::uint16_t> out) {
  l.row_entries(c, r, out);
};

// Colour rules that can name all their colours through one LayerTable: a pixel's table index is
// its byte masked by the table's mask plus its entry's `table_base`.
template <typename Rule>
concept TableRule = requires(const Rule& rule, LayerTable& table, std::uint16_t entry) {
  { rule.layer_table(table) } -> std::same_as<bool>;
  { Rule::table_base(entry) } -> std::same_as<std::uint8_t>;
};

// The widest frame drawn a line at a time (wider ones go tile by tile).
inline constexpr std::int64_t kMaxLineWidth = 512;

// A layer a band of eight frame lines at a time: each tile's rows lay out the band's pixel bytes
// line by line, its base and whether it draws once for the band; then each line turns into colours
// in one pass.
template <typename Lookup, typename ColourRule>
void draw_tile_lines(platform::Frame& frame, const Lookup& lookup, std::span<const std::uint8_t> tiles,
                     const ColourRule& colour_rule, const LayerTable& table, std::uint32_t scroll_x,
                     std::uint32_t scroll_y, bool transparent) {
  const auto width = static_cast<std::int64_t>(frame.width);
  const auto height = static_cast<std::int64_t>(frame.height);
  const std::size_t tile_count = tiles.size() / kLayerTileBytes;
  const std::int64_t fine_x = scroll_x & 7u;
  const std::int64_t fine_y = scroll_y & 7u;
  const std::int64_t rows = (height + 7) / 8;
  // One column more than the frame holds, to cover the fine scroll.
  const auto across = static_cast<std::size_t>((width + 7) / 8 + 1);
  constexpr std::size_t kMaxAcross = kMaxLineWidth / 8 + 1;
  constexpr std::size_t kLineBytes = kMaxAcross * 8 + kLinePadding;
  constexpr std::uint64_t kBytes = 0x0101010101010101u;
  std::array<std::uint16_t, kMaxAcross> entries;
  // Bytes under a tile that draws nothing are never looked at; every byte names a colour anyway.
  alignas(64) std::array<std::array<std::uint8_t, kLineBytes>, 8> bytes{};
  alignas(64) std::array<std::uint8_t, kLineBytes> base{};
  alignas(64) std::array<std::uint8_t, kLineBytes> skip{};

  for (std::int64_t tr = 0; tr <= rows; ++tr) {
    const std::int64_t top = 8 * tr - fine_y;
    const std::int64_t first_line = std::max<std::int64_t>(0, -top);
    const std::int64_t end_line = std::min<std::int64_t>(8, height - top);
    if (first_line >= end_line) continue;
    const auto py_begin = static_cast<std::size_t>(first_line);
    const auto py_end = static_cast<std::size_t>(end_line);
    const std::size_t r = scroll_y / 8u + static_cast<std::size_t>(tr);
    const std::size_t c0 = scroll_x / 8u;
    if constexpr (RowLookup<Lookup>) {
      lookup.row_entries(c0, r, std::span(entries.data(), across));
    } else {
      for (std::size_t i = 0; i < across; ++i) entries[i] = lookup(c0 + i, r);
    }
    std::uint64_t any_skip = 0;
    for (std::size_t i = 0; i < across; ++i) {
      const std::uint16_t entry = entries[i];
      const std::size_t tile = entry & 0x3FFu;
      const bool draws = tile < tile_count && colour_rule(entry).colours != nullptr;
      const std::uint64_t skipped = draws ? 0 : ~std::uint64_t{0};
      const std::uint64_t tile_base = kBytes * ColourRule::table_base(entry);
      std::memcpy(skip.data() + 8 * i, &skipped, sizeof skipped);
      std::memcpy(base.data() + 8 * i, &tile_base, sizeof tile_base);
      any_skip |= skipped;
      if (!draws) continue;
      const std::uint8_t* pixels = tiles.data() + tile * kLayerTileBytes;
      const std::size_t flip_y = (entry & 0x800u) != 0 ? 7 : 0;
      if ((entry & 0x400u) != 0) {
        for (std::size_t py = py_begin; py < py_end; ++py) {
          std::uint64_t row;
          std::memcpy(&row, pixels + 8 * (py ^ flip_y), sizeof row);
          row = __builtin_bswap64(row);
          std::memcpy(bytes[py].data() + 8 * i, &row, sizeof row);
        }
      } else {
        for (std::size_t py = py_begin; py < py_end; ++py) {
          std::memcpy(bytes[py].data() + 8 * i, pixels + 8 * (py ^ flip_y), 8);
        }
      }
    }
    for (std::size_t py = py_begin; py < py_end; ++py) {
      auto* out = reinterpret_cast<std::uint8_t*>(frame.pixels.data() +
                                                  (top + static_cast<std::int64_t>(py)) * width);
      const LayerLine line{bytes[py].data() + fine_x, base.data() + fine_x,
                           any_skip != 0 ? skip.data() + fine_x : nullptr};
      put_line(out, line, static_cast<std::size_t>(width), table, transparent);
    }
  }
}

}  // namespace detail

template <typename Lookup, typename ColourRule>
void draw_tile_layer(platform::Frame& frame, const Lookup& lookup, std::span<const std::uint8_t> tiles,
                     const ColourRule& colour_rule, std::uint32_t scroll_x, std::uint32_t scroll_y, bool transparent) {
  const auto width = static_cast<std::int64_t>(frame.width);
  const auto height = static_cast<std::int64_t>(frame.height);
  if (width == 0 || height == 0) return;
  if constexpr (detail::TableRule<ColourRule>) {
    detail::LayerTable table;
    if (width <= detail::kMaxLineWidth && colour_rule.layer_table(table)) {
      detail::draw_tile_lines(frame, lookup, tiles, colour_rule, table, scroll_x, scroll_y, transparent);
      return;
    }
  }
  const std::size_t tile_count = tiles.size() / kLayerTileBytes;
  const std::int64_t fine_x = scroll_x & 7u;
  const std::int64_t fine_y = scroll_y & 7u;
  // One row and one column more than the frame holds, to cover the fine scroll.
  const std::int64_t rows = (height + 7) / 8;
  const std::int64_t columns = (width + 7) / 8;
  detail::ColourCache cache;
  constexpr std::int64_t kBatch = 64;
  std::array<std::uint16_t, kBatch> entries;

  for (std::int64_t tr = 0; tr <= rows; ++tr) {
    const std::int64_t top = 8 * tr - fine_y;
    const std::int64_t py_begin = std::max<std::int64_t>(0, -top);
    const std::int64_t py_end = std::min<std::int64_t>(8, height - top);
    if (py_begin >= py_end) continue;
    const std::size_t r = scroll_y / 8u + static_cast<std::size_t>(tr);
    for (std::int64_t batch = 0; batch <= columns; batch += kBatch) {
      const std::int64_t batch_size = std::min(kBatch, columns + 1 - batch);
      const std::size_t c0 = scroll_x / 8u + static_cast<std::size_t>(batch);
      if constexpr (detail::RowLookup<Lookup>) {
        lookup.row_entries(c0, r, std::span(entries.data(), static_cast<std::size_t>(batch_size)));
      } else {
        for (std::int64_t i = 0; i < batch_size; ++i)
          entries[static_cast<std::size_t>(i)] = lookup(c0 + static_cast<std::size_t>(i), r);
      }
      for (std::int64_t i = 0; i < batch_size; ++i) {
        const std::int64_t tc = batch + i;
        const std::int64_t left = 8 * tc - fine_x;
        const auto px_begin = static_cast<int>(std::max<std::int64_t>(0, -left));
        const auto px_end = static_cast<int>(std::min<std::int64_t>(8, width - left));
        if (px_begin >= px_end) continue;
        const std::uint16_t entry = entries[static_cast<std::size_t>(i)];
        const std::size_t tile = entry & 0x3FFu;
        if (tile >= tile_count) continue;
        const TileColours colours = colour_rule(entry);
        if (colours.colours == nullptr) continue;
        const detail::ColourWords& words = cache.get(colours);
        // Flips are chosen without branches: they vary from tile to tile.
        const bool flip_x = (entry & 0x400u) != 0;
        const bool flip_y = (entry & 0x800u) != 0;
        const std::uint8_t* first_row = tiles.data() + tile * kLayerTileBytes + (flip_y ? 56 : 0);
        const std::int64_t row_step = flip_y ? -8 : 8;
        const int count = px_end - px_begin;
        auto* out = reinterpret_cast<std::uint8_t*>(frame.pixels.data() + (top + py_begin) * width + left + px_begin);
        const std::uint64_t byte_mask = 0x0101010101010101u * words.mask;
        if (count == 8 && words.opaque && words.mask == 0xFF) {
          detail::put_tile_rows_words(out, static_cast<std::size_t>(3 * width), first_row + row_step * py_begin,
                                      row_step, static_cast<int>(py_end - py_begin), flip_x, words.words.data(),
                                      transparent);
          continue;
        }
        if (count == 8 && words.planar) {
          // A whole 16-colour bank: the tile's rows through byte shuffles.
          detail::put_tile_rows_planar(out, static_cast<std::size_t>(3 * width), first_row + row_step * py_begin,
                                       row_step, static_cast<int>(py_end - py_begin), flip_x, words.planes, transparent,
                                       0);
          continue;
        }
        for (std::int64_t py = py_begin; py < py_end; ++py, out += 3 * width) {
          std::uint64_t bytes;
          std::memcpy(&bytes, first_row + row_step * py, sizeof bytes);
          const std::uint64_t swapped = __builtin_bswap64(bytes);
          bytes = flip_x ? swapped : bytes;
          if (transparent && bytes == 0) continue;  // nothing shows
          std::uint8_t row[8];
          if (count == 8 && words.opaque && !(transparent && detail::has_zero_byte(bytes))) {
            // The common case: a whole tile row whose every pixel draws.
            const std::uint64_t masked = bytes & byte_mask;
            std::memcpy(row, &masked, sizeof masked);
            detail::put_eight(out, row, words.words.data());
            continue;
          }
          detail::draw_tile_row(out, bytes, px_begin, count, words, transparent);
        }
      }
    }
  }
}

}  // namespace gba
