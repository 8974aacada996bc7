/*
 * Maps the settings names of the colour profiles, trail modes and upscalers to their enum values
 * and back, and cycles through the modes. A profile's 32768-entry colour table is built from a
 * gamma, a channel mixing matrix, a lift, a contrast and gains, then repacked into words indexed
 * straight from a packed pixel. `ScreenFilter::apply` maps each frame through that table, then
 * mixes it with the stored previous frame for the trail. When both are active it does both chunk
 * by chunk; otherwise it maps the whole frame and hands over to `blend_trail`. `previous_` is the
 * only state kept between frames, and upscaling is passed on to the upscale functions.
 */
#include "screen-filters/screen_filter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "screen-filters/upscale.hpp"

namespace screen_filters {
namespace {

// A name's index is its enum value, so the order must follow the enums.
constexpr std::array<std::string_view, 6> kColorNames{"original", "gba", "gba-sp-frontlit", "gba-sp", "micro", "ds"};
constexpr std::array<std::string_view, 3> kTrailNames{"0", "1", "fade"};
constexpr std::array<std::string_view, 3> kUpscaleNames{"none", "scale2x", "scale3x"};

// Linear and exact; no match gives 255, as the header promises.
template <typename E, std::size_t N>
E from_name(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return static_cast<E>(255);
}

template <typename E, std::size_t N>
std::optional<std::string_view> name_of(const std::array<std::string_view, N>& names, E value) {
  const auto i = static_cast<std::size_t>(value);
  // Values past the list, 255 for example, have no name.
  if (i >= N) return std::nullopt;
  return names[i];
}

// As `build_color_table` uses them: h and l weigh a channel's own linear value (h for red and
// blue, l for green), f weighs green into red and blue, c weighs red and blue into green, a weighs
// red and blue into each other; lift, contrast and the gains act after the mix.
struct Profile {
  float gamma, h, l, f, c, a, lift, contrast, red_gain, blue_gain;
};
// Row k is colour mode k + 1, so `Gba` (1) uses the first row.
constexpr std::array<Profile, 5> kProfiles{{
    {2.8f, 0.8f, 0.8f, 0.14f, 0.1f, 0.06f, 0.004f, 0.93f, 1.0f, 1.0f},
    {2.6f, 0.84f, 0.84f, 0.1f, 0.08f, 0.06f, 0.015f, 0.95f, 0.97f, 1.04f},
    {2.4f, 0.9f, 0.9f, 0.07f, 0.05f, 0.03f, 0.002f, 0.98f, 1.0f, 1.0f},
    {2.2f, 1.08f, 1.06f, -0.05f, -0.03f, -0.03f, 0.0f, 1.0f, 1.0f, 1.0f},
    {2.0f, 1.04f, 1.04f, -0.02f, -0.02f, -0.02f, 0.002f, 1.0f, 0.98f, 1.03f},
}};

std::uint8_t encode(float v) {
  // The linear value is raised to this fixed power and scaled to 0..255; the clamp keeps the
  // result a valid byte.
  const float e = std::round(std::pow(v, 0.45454544f) * 255.0f);
  return static_cast<std::uint8_t>(std::clamp(e, 0.0f, 255.0f));
}

}  // namespace

ColorMode color_mode_from_name(std::string_view text) { return from_name<ColorMode>(kColorNames, text); }
Trail trail_from_name(std::string_view text) { return from_name<Trail>(kTrailNames, text); }
Upscale upscale_from_name(std::string_view text) { return from_name<Upscale>(kUpscaleNames, text); }
std::optional<std::string_view> color_mode_name(ColorMode mode) { return name_of(kColorNames, mode); }
std::optional<std::string_view> trail_name(Trail trail) { return name_of(kTrailNames, trail); }
std::optional<std::string_view> upscale_name(Upscale upscale) { return name_of(kUpscaleNames, upscale); }

ColorMode cycle_color_mode(ColorMode mode, bool forward) {
  const unsigned m = static_cast<std::uint8_t>(mode);
  // (m + 5) % 6 steps back one without going below zero, so 0 backward gives 5; an out-of-range
  // 255 forward gives 256 % 6 = 4.
  return static_cast<ColorMode>(forward ? (m + 1) % 6 : (m + 5) % 6);
}

Trail cycle_trail(Trail trail, bool forward) {
  const unsigned t = std::min<unsigned>(static_cast<std::uint8_t>(trail), 2);
  return static_cast<Trail>(forward ? (t + 1) % 3 : (t + 2) % 3);
}

std::optional<ColorTable> build_color_table(ColorMode mode) {
  const auto m = static_cast<std::size_t>(mode);
  // `Original` (0) and anything above 5 have no table.
  if (m < 1 || m > kProfiles.size()) return std::nullopt;
  const Profile& p = kProfiles[m - 1];
  ColorTable table;
  table.entries.resize(kColorTableSize);
  // `level` takes [0, 1] to [lift, lift + (1 - lift) x contrast]; for `Gba`, 1 becomes 0.996 x
  // 0.93 + 0.004 ≈ 0.930. Negative mixes count as 0.
  const float scale = (1.0f - p.lift) * p.contrast;
  auto level = [&](float v) { return std::max(v, 0.0f) * scale + p.lift; };
  for (std::size_t i = 0; i < kColorTableSize; ++i) {
    // Bits 10..14 are red, 5..9 green and 0..4 blue; each 5-bit value over 31 is raised to the
    // profile's gamma.
    const float R = std::pow(static_cast<float>((i >> 10) & 31) / 31.0f, p.gamma);
    const float G = std::pow(static_cast<float>((i >> 5) & 31) / 31.0f, p.gamma);
    const float B = std::pow(static_cast<float>(i & 31) / 31.0f, p.gamma);
    float r = p.h * R + p.f * G + p.a * B;
    float g = p.c * R + p.l * G + p.c * B;
    float b = p.a * R + p.f * G + p.h * B;
    // Gains come after the lift and contrast, so a gain can push a channel back above the contrast
    // ceiling before the clamp.
    r = std::clamp(level(r) * p.red_gain, 0.0f, 1.0f);
    g = std::clamp(level(g), 0.0f, 1.0f);
    b = std::clamp(level(b) * p.blue_gain, 0.0f, 1.0f);
    table.entries[i] = platform::Rgb{encode(r), encode(g), encode(b)};
  }
  return table;
}

namespace {

// A packed pixel 0x00BBGGRR's index into the packed table.
constexpr std::uint32_t packed_index(std::uint32_t p) noexcept {
  // Red's top five bits (3..7) go to 0..4, green's (11..15) to 5..9 and blue's (19..23) to 10..14.
  return (p >> 3 & 0x1Fu) | (p >> 6 & 0x3E0u) | (p >> 9 & 0x7C00u);
}

std::vector<std::uint32_t> pack_table(const std::optional<ColorTable>& table) {
  std::vector<std::uint32_t> packed;
  if (!table) return packed;
  packed.resize(kColorTableSize);
  for (std::uint32_t i = 0; i < kColorTableSize; ++i) {
    // The same colour's index in the table's own order: red highest.
    const std::size_t entry = (i & 31u) << 10 | (i >> 5 & 31u) << 5 | i >> 10;
    const platform::Rgb c = table->entries[entry];
    // The top byte stays zero, which the word splicing in `map_pixels` relies on.
    packed[i] = std::uint32_t{c.r} | std::uint32_t{c.g} << 8 | std::uint32_t{c.b} << 16;
  }
  return packed;
}

std::uint32_t load_word(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

void store_word(std::uint8_t* p, std::uint32_t w) { std::memcpy(p, &w, sizeof w); }

// Maps `count` pixels through the packed table, four at a time as three whole words.
void map_pixels(std::uint8_t* bytes, std::size_t count, const std::uint32_t* table) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint8_t* p = bytes + 3 * i;
    // Twelve bytes hold four pixels: w0 is pixel 0 and red of pixel 1, w1 is green and blue of
    // pixel 1 and red and green of pixel 2, w2 is blue of pixel 2 and all of pixel 3.
    const std::uint32_t w0 = load_word(p), w1 = load_word(p + 4), w2 = load_word(p + 8);
    const std::uint32_t a = table[packed_index(w0 & 0xFFFFFFu)];
    const std::uint32_t b = table[packed_index(w0 >> 24 | (w1 & 0xFFFFu) << 8)];
    const std::uint32_t c = table[packed_index(w1 >> 16 | (w2 & 0xFFu) << 16)];
    const std::uint32_t d = table[packed_index(w2 >> 8)];
    // The results are spliced back in the same layout; clear top bytes keep neighbours from
    // overlapping.
    store_word(p, a | b << 24);
    store_word(p + 4, b >> 8 | c << 16);
    store_word(p + 8, c >> 16 | d << 8);
  }
  // The 0 to 3 pixels left over, one byte at a time.
  for (; i < count; ++i) {
    std::uint8_t* p = bytes + 3 * i;
    const std::uint32_t c =
        table[packed_index(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16)];
    p[0] = static_cast<std::uint8_t>(c);
    p[1] = static_cast<std::uint8_t>(c >> 8);
    p[2] = static_cast<std::uint8_t>(c >> 16);
  }
}

// The mean of two channels rounded up, byte by byte; `previous` keeps the mix (feed_back) or the
// channel as it came.
template <bool kFeedBack>
void mix_bytes(std::uint8_t* __restrict current, std::uint8_t* __restrict previous, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t x = current[i];
    // Adding 1 rounds up, so 3 and 4 give 4.
    const auto v = static_cast<std::uint8_t>((unsigned{x} + previous[i] + 1u) >> 1);
    current[i] = v;
    // With feedback each earlier picture fades by half per frame; without it only the last raw
    // picture contributes.
    previous[i] = kFeedBack ? v : x;
  }
}

// Rows at a time, so the trail meets each row while the profile's writes are still in cache.
constexpr std::size_t kChunkPixels = 1024;

}  // namespace

// `table_` is declared before `packed_table_`, so it is already built when `pack_table` reads it.
ScreenFilter::ScreenFilter(ColorMode color, Trail trail, Upscale upscale)
    : trail_(trail), table_(build_color_table(color)), packed_table_(pack_table(table_)), upscale_(upscale) {}

void ScreenFilter::apply(platform::Frame& frame) {
  const std::size_t n = frame.pixels.size();
  // Mixing needs the trail on and a stored frame with the same pixel count.
  const bool mixing = trail_ != Trail::Off && previous_.size() == n;
  // Without a table or without mixing, the frame is mapped whole, and `blend_trail` mixes it or,
  // on the first frame or a new size, stores it unchanged.
  if (!table_ || !mixing) {
    if (table_) map_pixels(reinterpret_cast<std::uint8_t*>(frame.pixels.data()), n, packed_table_.data());
    blend_trail(frame);
    return;
  }
  auto* bytes = reinterpret_cast<std::uint8_t*>(frame.pixels.data());
  auto* previous = reinterpret_cast<std::uint8_t*>(previous_.data());
  // Map and mix one chunk of up to 1024 pixels at a time; the last chunk may be shorter.
  for (std::size_t start = 0; start < n; start += kChunkPixels) {
    const std::size_t count = std::min(kChunkPixels, n - start);
    map_pixels(bytes + 3 * start, count, packed_table_.data());
    if (trail_ == Trail::Fade) {
      mix_bytes<true>(bytes + 3 * start, previous + 3 * start, 3 * count);
    } else {
      mix_bytes<false>(bytes + 3 * start, previous + 3 * start, 3 * count);
    }
  }
}

void ScreenFilter::blend_trail(platform::Frame& frame) {
  if (trail_ == Trail::Off) return;
  // Only the pixel count is compared, so 240 x 160 and 160 x 240 count as the same size.
  if (previous_.size() != frame.pixels.size()) {
    previous_ = frame.pixels;
    return;
  }
  auto* bytes = reinterpret_cast<std::uint8_t*>(frame.pixels.data());
  auto* previous = reinterpret_cast<std::uint8_t*>(previous_.data());
  if (trail_ == Trail::Fade) {
    mix_bytes<true>(bytes, previous, 3 * frame.pixels.size());
  } else {
    mix_bytes<false>(bytes, previous, 3 * frame.pixels.size());
  }
}

std::optional<platform::Frame> ScreenFilter::upscale(const platform::Frame& frame) const {
  platform::Frame out;
  // `out` starts empty and is sized by `upscale_into`.
  if (!upscale_into(frame, out)) return std::nullopt;
  return out;
}

bool ScreenFilter::upscale_into(const platform::Frame& frame, platform::Frame& out) const {
  switch (upscale_) {
    case Upscale::None:
      return false;
    case Upscale::Scale2x:
      upscale_frame_into(frame, out, 2, Kernel::Scale2x);
      return true;
    // Any value other than `None` and `Scale2x`, out-of-range ones included, upscales by 3.
    default:
      upscale_frame_into(frame, out, 3, Kernel::Scale3x);
      return true;
  }
}

}  // namespace screen_filters
