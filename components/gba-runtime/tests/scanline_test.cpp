#include "gba-runtime/ppu/scanline.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Lines = std::array<std::int32_t, gba::kScanlines>;

// Entry i = 257 i as stored: both signs once read as signed 16-bit (entry 128 is 0x8080).
std::vector<std::uint16_t> wave() {
  std::vector<std::uint16_t> w(gba::kWaveEntries);
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = static_cast<std::uint16_t>(257 * i);
  return w;
}

std::int32_t signed_entry(std::size_t i) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(257 * i)); }

TEST(ScanlineEffect, DriftingBandsAddEveryFrame) {
  const auto w = wave();
  Lines lines{};
  std::uint8_t state = 0;
  gba::apply_scanline_effect(w, 3, lines, state);
  struct Row {
    std::size_t line;
    std::int32_t one;
  };
  // Backdrop 3: lines 56..63 drift by 8192, line 64 + k by 33536 + 768 k.
  for (const Row& r : {Row{55, 0}, Row{56, 8192}, Row{63, 8192}, Row{64, 33536}, Row{65, 34304},
                       Row{127, 33536 + 768 * 63}, Row{128, 0}}) {
    EXPECT_EQ(lines[r.line], r.one) << r.line;
  }
  gba::apply_scanline_effect(w, 3, lines, state);
  for (const Row& r : {Row{56, 8192}, Row{64, 33536}, Row{127, 33536 + 768 * 63}}) {
    EXPECT_EQ(lines[r.line], 2 * r.one) << r.line;
  }
  EXPECT_EQ(state, 0);
}

TEST(ScanlineEffect, RipplesSetTheirLinesFromTheWave) {
  const auto w = wave();
  // Backdrop 9 (and 10, 11): the state steps by 2; line k = (entry (state + k) >> 4) << 16.
  for (const int backdrop : {9, 10, 11}) {
    Lines lines{};
    lines[5] = 12345;  // set, not added to
    std::uint8_t state = 0;
    gba::apply_scanline_effect(w, static_cast<std::uint8_t>(backdrop), lines, state);
    EXPECT_EQ(state, 2);
    for (const std::size_t k : {0u, 5u, 126u, 127u}) EXPECT_EQ(lines[k], (signed_entry(2 + k) >> 4) * 65536) << k;
    EXPECT_EQ(lines[128], 0);
    gba::apply_scanline_effect(w, static_cast<std::uint8_t>(backdrop), lines, state);
    EXPECT_EQ(state, 4);
    for (const std::size_t k : {0u, 127u}) EXPECT_EQ(lines[k], (signed_entry((4 + k) & 0xFF) >> 4) * 65536);
  }
  // Backdrop 15: a mode-1 ripple on 32..79 (entry (state + 32 (k - 32)) << 10), then 64..79 drift by
  // 12288 on top and 80.. slope.
  Lines lines{};
  std::uint8_t state = 0;
  gba::apply_scanline_effect(w, 15, lines, state);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(lines[32], signed_entry(2) * 1024);
  EXPECT_EQ(lines[33], signed_entry(34) * 1024);
  EXPECT_EQ(lines[36], signed_entry(130) * 1024);  // a negative entry
  EXPECT_LT(lines[36], 0);
  EXPECT_EQ(lines[64], signed_entry((2 + 32 * 32) & 0xFF) * 1024 + 12288);
  EXPECT_EQ(lines[80], 43008);
  gba::apply_scanline_effect(w, 15, lines, state);
  EXPECT_EQ(lines[32], signed_entry(4) * 1024);
  EXPECT_EQ(lines[64], signed_entry((4 + 32 * 32) & 0xFF) * 1024 + 12288);
  EXPECT_EQ(lines[80], 2 * 43008);
}

TEST(ScanlineEffect, BackdropsWithoutMotionAndShortWaves) {
  const auto w = wave();
  for (const int backdrop : {0, 1, 2, 21, 29, 54, 255}) {
    Lines lines{};
    std::uint8_t state = 7;
    gba::apply_scanline_effect(w, static_cast<std::uint8_t>(backdrop), lines, state);
    EXPECT_EQ(lines, Lines{}) << backdrop;
    EXPECT_EQ(state, 7);
  }
  // Past the wave's end an entry counts 0.
  Lines lines{};
  lines[0] = 99;
  std::uint8_t state = 0;
  gba::apply_scanline_effect(std::span<const std::uint16_t>{}, 9, lines, state);
  EXPECT_EQ(lines, Lines{});
}

TEST(ScanlineEffect, TwentyThousandFramesWrapWithoutOverflow) {
  const auto w = wave();
  for (const int backdrop : {3, 15, 33, 48, 51}) {
    Lines lines{};
    std::uint8_t state = 0;
    for (int frame = 0; frame < 20000; ++frame)
      gba::apply_scanline_effect(w, static_cast<std::uint8_t>(backdrop), lines, state);
    if (backdrop == 51) {
      // 65536 a frame on lines 121..143 wraps modulo 2^32.
      EXPECT_EQ(lines[121], static_cast<std::int32_t>(static_cast<std::uint32_t>(20000) * 65536u));
    }
  }
}

}  // namespace
