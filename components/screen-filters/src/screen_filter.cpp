#include "screen-filters/screen_filter.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "screen-filters/upscale.hpp"

namespace screen_filters {
namespace {

constexpr std::array<std::string_view, 6> kColorNames{"original", "gba", "gba-sp-frontlit", "gba-sp", "micro", "ds"};
constexpr std::array<std::string_view, 3> kTrailNames{"0", "1", "fade"};
constexpr std::array<std::string_view, 3> kUpscaleNames{"none", "scale2x", "scale3x"};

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
  if (i >= N) return std::nullopt;
  return names[i];
}

struct Profile {
  float gamma, h, l, f, c, a, lift, contrast, red_gain, blue_gain;
};
constexpr std::array<Profile, 5> kProfiles{{
    {2.8f, 0.8f, 0.8f, 0.14f, 0.1f, 0.06f, 0.004f, 0.93f, 1.0f, 1.0f},
    {2.6f, 0.84f, 0.84f, 0.1f, 0.08f, 0.06f, 0.015f, 0.95f, 0.97f, 1.04f},
    {2.4f, 0.9f, 0.9f, 0.07f, 0.05f, 0.03f, 0.002f, 0.98f, 1.0f, 1.0f},
    {2.2f, 1.08f, 1.06f, -0.05f, -0.03f, -0.03f, 0.0f, 1.0f, 1.0f, 1.0f},
    {2.0f, 1.04f, 1.04f, -0.02f, -0.02f, -0.02f, 0.002f, 1.0f, 0.98f, 1.03f},
}};

std::uint8_t encode(float v) {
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
  return static_cast<ColorMode>(forward ? (m + 1) % 6 : (m + 5) % 6);
}

Trail cycle_trail(Trail trail, bool forward) {
  const unsigned t = std::min<unsigned>(static_cast<std::uint8_t>(trail), 2);
  return static_cast<Trail>(forward ? (t + 1) % 3 : (t + 2) % 3);
}

std::optional<ColorTable> build_color_table(ColorMode mode) {
  const auto m = static_cast<std::size_t>(mode);
  if (m < 1 || m > kProfiles.size()) return std::nullopt;
  const Profile& p = kProfiles[m - 1];
  ColorTable table;
  table.entries.resize(kColorTableSize);
  const float scale = (1.0f - p.lift) * p.contrast;
  auto level = [&](float v) { return std::max(v, 0.0f) * scale + p.lift; };
  for (std::size_t i = 0; i < kColorTableSize; ++i) {
    const float R = std::pow(static_cast<float>((i >> 10) & 31) / 31.0f, p.gamma);
    const float G = std::pow(static_cast<float>((i >> 5) & 31) / 31.0f, p.gamma);
    const float B = std::pow(static_cast<float>(i & 31) / 31.0f, p.gamma);
    float r = p.h * R + p.f * G + p.a * B;
    float g = p.c * R + p.l * G + p.c * B;
    float b = p.a * R + p.f * G + p.h * B;
    r = std::clamp(level(r) * p.red_gain, 0.0f, 1.0f);
    g = std::clamp(level(g), 0.0f, 1.0f);
    b = std::clamp(level(b) * p.blue_gain, 0.0f, 1.0f);
    table.entries[i] = platform::Rgb{encode(r), encode(g), encode(b)};
  }
  return table;
}

ScreenFilter::ScreenFilter(ColorMode color, Trail trail, Upscale upscale)
    : trail_(trail), table_(build_color_table(color)), upscale_(upscale) {}

void ScreenFilter::apply(platform::Frame& frame) {
  if (table_) {
    for (platform::Rgb& p : frame.pixels) p = (*table_)[p];
  }
  blend_trail(frame);
}

void ScreenFilter::blend_trail(platform::Frame& frame) {
  if (trail_ == Trail::Off) return;
  if (previous_.size() != frame.pixels.size()) {
    previous_ = frame.pixels;
    return;
  }
  const bool feed_back = trail_ == Trail::Fade;
  auto mix = [](std::uint8_t x, std::uint8_t y) {
    const unsigned sum = unsigned{x} + y;
    return static_cast<std::uint8_t>(sum - (sum >> 1));
  };
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    platform::Rgb& x = frame.pixels[i];
    platform::Rgb& y = previous_[i];
    const platform::Rgb v{mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b)};
    y = feed_back ? v : x;
    x = v;
  }
}

std::optional<platform::Frame> ScreenFilter::upscale(const platform::Frame& frame) const {
  platform::Frame out;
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
    default:
      upscale_frame_into(frame, out, 3, Kernel::Scale3x);
      return true;
  }
}

}  // namespace screen_filters
