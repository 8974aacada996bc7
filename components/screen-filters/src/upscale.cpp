#include "screen-filters/upscale.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/fatal.hpp"
#include "base/vectors.hpp"

namespace screen_filters {

using platform::Rgb;

Block2 scale2x_block(const Neighbourhood& n) {
  const Rgb &B = n[1], &D = n[3], &E = n[4], &F = n[5], &H = n[7];
  if (B == H || D == F) return {E, E, E, E};
  return {D == B ? D : E, B == F ? F : E, D == H ? D : E, H == F ? F : E};
}

Block3 scale3x_block(const Neighbourhood& n) {
  const Rgb &A = n[0], &B = n[1], &C = n[2], &D = n[3], &E = n[4], &F = n[5], &G = n[6], &H = n[7], &I = n[8];
  if (B == H || D == F) return {E, E, E, E, E, E, E, E, E};
  return {
      D == B ? D : E,
      (D == B && E != C) || (B == F && E != A) ? B : E,
      B == F ? F : E,
      (D == B && E != G) || (D == H && E != A) ? D : E,
      E,
      (B == F && E != I) || (H == F && E != C) ? F : E,
      D == H ? D : E,
      (D == H && E != I) || (H == F && E != G) ? H : E,
      H == F ? F : E,
  };
}

namespace {

using base::I32x4;
using base::U32x4;
using base::U8x16;

// Whole-row work on four pixels at a time. A pixel travels as one 32-bit key 0x00BBGGRR, so two
// pixels are equal exactly when their keys are, and a chosen key packs straight back into bytes.

U32x4 load4(const std::uint32_t* p) {
  U32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store4(std::uint32_t* p, U32x4 v) { std::memcpy(p, &v, sizeof v); }

U32x4 pick(I32x4 mask, U32x4 yes, U32x4 no) { return mask ? yes : no; }

// Four keys as twelve bytes, then four bytes of no meaning.
U8x16 pack(U32x4 keys) {
  return base::shuffle(std::bit_cast<U8x16>(keys), U8x16{0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0});
}

// One row's keys with the edge pixel repeated on both sides: keys[0] is pixel 0, keys[1 + x]
// pixel x, keys[width + 1] pixel width - 1; lanes after that are zero.
TELLAN_ROW_CLONES
void load_keys(const platform::Rgb* row, std::size_t width, std::uint32_t* keys, std::size_t padded) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(row);
  std::size_t x = 0;
  // Sixteen bytes are read for four pixels, so the last few pixels go one at a time.
  for (; x + 6 <= width; x += 4) {
    U8x16 v;
    std::memcpy(&v, bytes + 3 * x, sizeof v);
    const U8x16 wide = base::shuffle(v, U8x16{}, U8x16{0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11, 16});
    store4(keys + 1 + x, std::bit_cast<U32x4>(wide));
  }
  for (; x < width; ++x)
    keys[1 + x] = std::uint32_t{row[x].r} | std::uint32_t{row[x].g} << 8 | std::uint32_t{row[x].b} << 16;
  keys[0] = keys[1];
  keys[width + 1] = keys[width];
  std::fill(keys + width + 2, keys + padded, 0u);
}

// Writes the first n (1..4) of four keys as pixels at `out`. A whole 16-byte store spills onto the
// next two pixels, so it is used only where `room` says those come later in the same row.
void put(platform::Rgb* out, U32x4 keys, std::size_t n, std::size_t room) {
  const U8x16 bytes = pack(keys);
  auto* target = reinterpret_cast<std::uint8_t*>(out);
  if (room >= 6) {
    std::memcpy(target, &bytes, sizeof bytes);
  } else {
    std::memcpy(target, &bytes, 3 * n);
  }
}

// The four output pixels of a row at `start`, clipped to the row's end.
void put_at(platform::Rgb* row, std::size_t row_pixels, std::size_t start, U32x4 keys) {
  if (start >= row_pixels) return;
  const std::size_t room = row_pixels - start;
  put(row + start, keys, std::min<std::size_t>(room, 4), room);
}

struct KeyRows {
  const std::uint32_t* above;
  const std::uint32_t* row;
  const std::uint32_t* below;
};

TELLAN_ROW_CLONES
void scale2x_row(KeyRows k, std::size_t width, platform::Rgb* top, platform::Rgb* bottom) {
  const std::size_t out_w = 2 * width;
  for (std::size_t x = 0; x < width; x += 4) {
    const U32x4 B = load4(k.above + 1 + x), H = load4(k.below + 1 + x);
    const U32x4 D = load4(k.row + x), E = load4(k.row + 1 + x), F = load4(k.row + 2 + x);
    const I32x4 on = (B != H) & (D != F);
    const U32x4 tl = pick(on & (D == B), D, E);
    const U32x4 tr = pick(on & (B == F), F, E);
    const U32x4 bl = pick(on & (D == H), D, E);
    const U32x4 br = pick(on & (H == F), F, E);
    const I32x4 lo{0, 4, 1, 5}, hi{2, 6, 3, 7};
    put_at(top, out_w, 2 * x, base::shuffle(tl, tr, lo));
    put_at(top, out_w, 2 * x + 4, base::shuffle(tl, tr, hi));
    put_at(bottom, out_w, 2 * x, base::shuffle(bl, br, lo));
    put_at(bottom, out_w, 2 * x + 4, base::shuffle(bl, br, hi));
  }
}

// Three planes of four pixels each as twelve pixels p0 q0 r0 p1 q1 r1 ... in three packed vectors.
struct Triples {
  U8x16 first, second, third;
};

Triples interleave(U32x4 p, U32x4 q, U32x4 r) {
  const U32x4 pq_lo = base::shuffle(p, q, I32x4{0, 4, 1, 5});
  const U32x4 pq_hi = base::shuffle(p, q, I32x4{2, 6, 3, 7});
  const U32x4 qr = base::shuffle(q, r, I32x4{1, 5, 2, 6});
  return {pack(base::shuffle(pq_lo, r, I32x4{0, 1, 4, 2})), pack(base::shuffle(qr, p, I32x4{0, 1, 6, 2})),
          pack(base::shuffle(pq_hi, r, I32x4{6, 2, 3, 7}))};
}

// Twelve pixels at `start` of a row; whole stores where the spill lands on pixels still to come.
void put_triples(platform::Rgb* row, std::size_t row_pixels, std::size_t start, const Triples& t) {
  auto* target = reinterpret_cast<std::uint8_t*>(row + start);
  if (row_pixels - start >= 14) {
    std::memcpy(target, &t.first, sizeof t.first);
    std::memcpy(target + 12, &t.second, sizeof t.second);
    std::memcpy(target + 24, &t.third, sizeof t.third);
    return;
  }
  const U8x16 parts[3] = {t.first, t.second, t.third};
  for (std::size_t i = 0; i < 3 && start + 4 * i < row_pixels; ++i) {
    const std::size_t n = std::min<std::size_t>(row_pixels - start - 4 * i, 4);
    std::memcpy(target + 12 * i, &parts[i], 3 * n);
  }
}

bool any_lane(I32x4 mask) {
  std::uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

TELLAN_ROW_CLONES
void scale3x_row(KeyRows k, std::size_t width, platform::Rgb* top, platform::Rgb* middle, platform::Rgb* bottom) {
  const std::size_t out_w = 3 * width;
  for (std::size_t x = 0; x < width; x += 4) {
    const U32x4 B = load4(k.above + 1 + x), H = load4(k.below + 1 + x);
    const U32x4 D = load4(k.row + x), E = load4(k.row + 1 + x), F = load4(k.row + 2 + x);
    const I32x4 on = (B != H) & (D != F);
    if (!any_lane(on)) {
      // Four flat blocks: every row of them is E three times.
      const Triples flat = interleave(E, E, E);
      put_triples(top, out_w, 3 * x, flat);
      put_triples(middle, out_w, 3 * x, flat);
      put_triples(bottom, out_w, 3 * x, flat);
      continue;
    }
    const U32x4 A = load4(k.above + x), C = load4(k.above + 2 + x);
    const U32x4 G = load4(k.below + x), I = load4(k.below + 2 + x);
    const I32x4 db = on & (D == B), bf = on & (B == F), dh = on & (D == H), hf = on & (H == F);
    const I32x4 not_a = E != A, not_c = E != C, not_g = E != G, not_i = E != I;
    put_triples(top, out_w, 3 * x, interleave(pick(db, D, E), pick((db & not_c) | (bf & not_a), B, E), pick(bf, F, E)));
    put_triples(middle, out_w, 3 * x,
                interleave(pick((db & not_g) | (dh & not_a), D, E), E, pick((bf & not_i) | (hf & not_c), F, E)));
    put_triples(bottom, out_w, 3 * x,
                interleave(pick(dh, D, E), pick((dh & not_i) | (hf & not_g), H, E), pick(hf, F, E)));
  }
}

// Frames up to this width keep their three key rows on the stack.
constexpr std::size_t kStackWidth = 1024;

}  // namespace

void upscale_frame_into(const platform::Frame& frame, platform::Frame& out, std::size_t factor, Kernel kernel) {
  if (factor != (kernel == Kernel::Scale2x ? 2u : 3u)) base::fatal("upscale factor does not match its kernel");
  const std::size_t w = frame.width;
  const std::size_t h = frame.height;
  out.width = w * factor;
  out.height = h * factor;
  out.pixels.resize(out.width * out.height);
  if (w == 0 || h == 0) return;

  // Room for the repeated edge pixels and for the last group of four to read whole vectors.
  const std::size_t stride = (w + 3) / 4 * 4 + 4;
  std::array<std::uint32_t, 3 * (kStackWidth + 8)> on_stack;
  std::vector<std::uint32_t> on_heap(w > kStackWidth ? 3 * stride : 0);
  std::uint32_t* keys = w > kStackWidth ? on_heap.data() : on_stack.data();
  // A ring of three key rows: source row i lives in slot i mod 3.
  auto slot = [&](std::size_t i) { return keys + (i % 3) * stride; };
  auto fill_slot = [&](std::size_t i) { load_keys(&frame.pixels[i * w], w, slot(i), stride); };
  fill_slot(0);
  if (h > 1) fill_slot(1);
  const std::size_t out_w = out.width;
  for (std::size_t y = 0; y < h; ++y) {
    const KeyRows k{slot(y == 0 ? 0 : y - 1), slot(y), slot(std::min(y + 1, h - 1))};
    platform::Rgb* target = &out.pixels[y * factor * out_w];
    if (kernel == Kernel::Scale2x) {
      scale2x_row(k, w, target, target + out_w);
    } else {
      scale3x_row(k, w, target, target + out_w, target + 2 * out_w);
    }
    if (y + 2 < h) fill_slot(y + 2);
  }
}

platform::Frame upscale_frame(const platform::Frame& frame, std::size_t factor, Kernel kernel) {
  platform::Frame out;
  upscale_frame_into(frame, out, factor, kernel);
  return out;
}

std::vector<platform::FRect> overlay_line_rects(const platform::OverlayParams& params, const platform::FRect& picture,
                                                std::size_t columns, std::size_t rows, float unit_scale) {
  std::vector<platform::FRect> lines;
  if (columns == 0 || rows == 0) return lines;
  const float cw = picture.w / static_cast<float>(columns);
  const float cell = unit_scale * cw;
  if (params.min_cell > cell) return lines;
  const float t = std::max(std::round(cell * params.line_fraction), 1.0f) / unit_scale;
  // Each line ends on its cell's edge rounded to a whole output pixel, so that a line never splits
  // an output pixel with the cell beside it. The edge is worked out in double precision: in float,
  // an edge halfway between two pixels can land just below the half and round the other way.
  const auto edge = [unit_scale](float start, float extent, std::size_t i, std::size_t count) {
    const double at = double{start} + double{extent} * static_cast<double>(i) / static_cast<double>(count);
    return static_cast<float>(std::round(at * double{unit_scale}) / double{unit_scale});
  };
  lines.reserve(rows + (params.grid ? columns : 0));
  if (params.grid) {
    for (std::size_t i = 1; i <= columns; ++i) {
      lines.push_back({edge(picture.x, picture.w, i, columns) - t, picture.y, t, picture.h});
    }
  }
  for (std::size_t i = 1; i <= rows; ++i) {
    lines.push_back({picture.x, edge(picture.y, picture.h, i, rows) - t, picture.w, t});
  }
  return lines;
}

}  // namespace screen_filters
