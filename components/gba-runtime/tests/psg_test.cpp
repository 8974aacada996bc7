/*
 * Checks the programmable sound generator model: turning notes into frequency registers and
 * per-sample phase steps, producing square, wave and noise samples, and stepping the per-frame
 * envelope. The tables come from the romkit sound tables, so expected values follow from them. A
 * PsgChannel is made with initial for a channel index, fields such as frequency_register, duty or
 * volumes are set directly, and psg_update_step, psg_sample or psg_envelope then advances it. Each
 * sample changes the channel's phase or noise register, so repeated calls read successive
 * positions.
 */
#include "gba-runtime/apu/psg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "romkit/sound.hpp"

namespace {

using gba::PsgChannel;

// Copies all six romkit tables into one DriverTables, the form psg_frequency and
// psg_noise_register read.
gba::DriverTables fixture_tables() {
  gba::DriverTables t;
  t.scale = romkit::sound_scale_table();
  t.frequency = romkit::sound_frequency_table();
  t.psg_scale = romkit::sound_psg_scale_table();
  t.psg_frequency = romkit::sound_psg_frequency_table();
  t.noise = romkit::sound_noise_table();
  t.wave_volume = romkit::sound_wave_volume_table();
  return t;
}

TEST(PsgFrequency, NotesBecomeRegistersAndSteps) {
  const auto tables = fixture_tables();
  struct Case {
    std::uint8_t index;
    std::uint32_t reg;
    std::uint64_t step;
  };
  // Register 1792 gives 512 Hz on a square channel but 8,192 steps a second on the wave channel,
  // so the step depends on the channel as well as the register.
  const Case steps[] = {
      {gba::kPsgSquare1, 1792, 69730570},   // 512 Hz
      {gba::kPsgWave, 1792, 1115689120},    // 8,192 wave steps a second
      {gba::kPsgNoise, 0x00, 71404103681},  // 524,288 Hz
      {gba::kPsgSquare2, 0, 8716321},       // 64 Hz
      {gba::kPsgNoise, 0xF7, 155648},       // 524288 / 7 / 65536 Hz
  };
  for (const auto& c : steps) {
    auto v = PsgChannel::initial(c.index);
    v.frequency_register = c.reg;
    gba::psg_update_step(v);
    EXPECT_EQ(v.step, c.step) << int{c.index} << " " << c.reg;
  }
  // Key 72 is 512 Hz, an octave per 12 keys; below key 36 the lowest entry without fine pitch; far above
  // the top entry with the fine pitch at its maximum.
  EXPECT_EQ(gba::psg_frequency(tables, 72, 0), 1792u);
  EXPECT_EQ(gba::psg_frequency(tables, 84, 0), 1920u);
  EXPECT_EQ(gba::psg_frequency(tables, 36, 0), 0u);
  EXPECT_EQ(gba::psg_frequency(tables, 30, 200), gba::psg_frequency(tables, 36, 0));
  // Above the table's top, the result interpolates between entries 10 and 11 with fine pitch 255
  // of 256, using the bits from 10 upward, and adds 2048.
  const int a = tables.psg_frequency[10] >> 10;
  const int b = tables.psg_frequency[11] >> 10;
  EXPECT_EQ(gba::psg_frequency(tables, 200, 0), static_cast<std::uint32_t>(a + (((b - a) * 255) >> 8) + 2048));
  EXPECT_EQ(gba::psg_noise_register(tables, 3), tables.noise[0]);
  EXPECT_EQ(gba::psg_noise_register(tables, 22), tables.noise[1]);
  EXPECT_EQ(gba::psg_noise_register(tables, 120), tables.noise[59]);
}

TEST(PsgSample, SquareDutyAndWaveVolumeCodes) {
  auto square = PsgChannel::initial(gba::kPsgSquare1);
  square.output_volume = 9;
  // A full period is 2^32 step units, so 2^31 moves half a period per sample and the output
  // alternates between plus and minus the volume.
  square.step = std::uint64_t{1} << 31;
  std::vector<int> out;
  for (int i = 0; i < 4; ++i) out.push_back(gba::psg_sample(square));
  EXPECT_EQ(out, (std::vector<int>{9, -9, 9, -9}));

  // With 2^29 per sample, eight samples cover one period in eighths, so duties 0..3 give 1, 2, 4
  // and 6 high eighths.
  const int highs_by_duty[4] = {1, 2, 4, 6};
  for (std::uint8_t duty = 0; duty < 4; ++duty) {
    auto v = PsgChannel::initial(gba::kPsgSquare2);
    v.duty = duty;
    v.output_volume = 1;
    v.step = std::uint64_t{1} << 29;
    int highs = 0;
    for (int i = 0; i < 8; ++i) highs += gba::psg_sample(v) > 0 ? 1 : 0;
    EXPECT_EQ(highs, highs_by_duty[duty]) << int{duty};
  }

  struct Case {
    std::uint8_t code;
    int high, low;
  };
  const Case codes[] = {{0x20, 15, -15}, {0x60, 3, -3}, {0x80, 11, -11}, {0x40, 7, -7}, {0x00, 0, 0}};
  for (const auto& c : codes) {
    auto v = PsgChannel::initial(gba::kPsgWave);
    // Each byte holds two 4-bit wave steps, high nibble first: 0xF0 gives 15 then 0, and 0x12
    // gives 1 then 2.
    const std::array<std::uint8_t, 16> ram{0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE,
                                           0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    gba::unpack_wave_ram(v, ram);
    EXPECT_EQ(v.wave_steps[0], 15);
    EXPECT_EQ(v.wave_steps[3], 2);
    v.wave_volume_code = c.code;
    // At one wave step per sample the first call reads 15 and the next reads 0, and the volume
    // code sets the swing: 0x20 gives 15, 0x40 gives 7, 0x60 gives 3, 0x80 gives 11 and 0x00
    // silence.
    v.step = std::uint64_t{1} << 32;
    EXPECT_EQ(gba::psg_sample(v), c.high) << int{c.code};
    EXPECT_EQ(gba::psg_sample(v), c.low) << int{c.code};
  }
  auto silent = PsgChannel::initial(gba::kPsgSquare1);
  silent.output_volume = 15;
  // With no step set, a freshly made square channel gives 0 even at volume 15.
  EXPECT_EQ(gba::psg_sample(silent), 0);
}

TEST(PsgSample, NoiseRegisterPeriods) {
  struct Case {
    bool short_mode;
    int period;
  };
  for (const Case c : {Case{false, 32767}, Case{true, 127}}) {
    auto v = PsgChannel::initial(gba::kPsgNoise);
    v.seven_bit_noise = c.short_mode;
    v.output_volume = 4;
    v.step = std::uint64_t{1} << 32;  // one register step per sample
    EXPECT_EQ(gba::psg_sample(v), -4) << "first step";
    EXPECT_EQ(v.noise_register, c.short_mode ? 0x3FBF : 0x3FFF);
    // The short register loses its upper bits within a few steps; measure after them.
    for (int i = 0; i < 16; ++i) gba::psg_sample(v);
    const std::uint16_t first = v.noise_register;
    int period = 0;
    do {
      gba::psg_sample(v);
      ++period;
    } while (v.noise_register != first && period < 40000);
    EXPECT_EQ(period, c.period) << c.short_mode;
  }
}

PsgChannel voice_with(std::uint8_t right, std::uint8_t left, std::uint8_t a, std::uint8_t d, std::uint8_t s,
                      std::uint8_t r) {
  // Builds a square-1 voice with the given pan volumes and attack, decay, sustain and release,
  // flagged to start on its next envelope call.
  auto v = PsgChannel::initial(gba::kPsgSquare1);
  v.right_volume = right;
  v.left_volume = left;
  v.attack = a, v.decay = d, v.sustain = s, v.release = r;
  v.status = gba::kStatusStart;
  return v;
}

TEST(PsgEnvelope, PanMaskAndPeakFollowTheVolumes) {
  struct Case {
    std::uint8_t right, left, mask, peak;
  };
  // In every case the peak is (right + left) / 16 rounded down, such as 240 / 16 = 15 and 510 / 16
  // = 31; when one side is at least twice the other, only its nibble of the mask is set (0x0F for
  // right, 0xF0 for left), otherwise both.
  const Case cases[] = {
      {200, 40, 0x0F, 15}, {40, 200, 0xF0, 15}, {100, 100, 0xFF, 12}, {255, 255, 0xFF, 31}, {100, 50, 0x0F, 9}};
  for (const auto& c : cases) {
    auto v = voice_with(c.right, c.left, 1, 0, 0, 0);
    gba::psg_envelope(v, false);
    EXPECT_EQ(v.pan_mask, c.mask) << int{c.right} << "/" << int{c.left};
    EXPECT_EQ(v.peak, c.peak) << int{c.right} << "/" << int{c.left};
  }
}

TEST(PsgEnvelope, LevelsFrameByFrame) {
  struct Case {
    const char* name;
    std::uint8_t a, d, s, r;
    std::vector<int> extra_frames;  // 1-based frames that get the extra step
    int release_frame;              // 0: never
    std::vector<int> levels;        // level after each frame, -1 once silent
  };
  // Volumes 120/120: peak 15, both sides; sustain 8 gives a sustain level of 8.
  const Case cases[] = {
      {"attack 1", 1, 2, 8, 3, {}, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 14, 14, 13}},
      {"attack 1 with an extra step", 1, 2, 8, 3, {4}, 0, {0, 1, 2, 4, 5, 6}},
      {"attack 3", 3, 0, 8, 0, {}, 0, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3}},
      {"attack 3 with an extra step", 3, 0, 8, 0, {5}, 0, {0, 0, 0, 1, 1, 2, 2, 2, 3}},
      {"no attack, no decay", 0, 0, 8, 0, {}, 0, {8, 8, 8}},
      {"no attack, decay 1", 0, 1, 8, 0, {}, 0, {15, 14, 13, 12, 11, 10, 9, 8, 8}},
      {"silent at its start", 0, 0, 0, 5, {}, 0, {-1}},
      {"release 0 silences at once", 0, 0, 8, 0, {}, 3, {8, 8, -1}},
      {"release 3", 0, 0, 8, 3, {}, 2, {8, 8, 8, 8, 7, 7, 7, 6}},
      {"released before it started", 2, 0, 8, 3, {}, 1, {-1}},
  };
  // Attack a raises the level one step every a frames from 0 to the peak 15, and an extra-step
  // frame advances early: attack 3 with an extra step on frame 5 reaches 2 on frame 6 rather than
  // 7. Decay d then lowers it one step every d frames toward sustain level 8; attack 0 starts at
  // the peak, or at the sustain level when decay is also 0.
  for (const auto& c : cases) {
    auto v = voice_with(120, 120, c.a, c.d, c.s, c.r);
    std::vector<int> levels;
    for (std::size_t f = 1; f <= c.levels.size(); ++f) {
      const int frame = static_cast<int>(f);
      // The release flag is set before that frame's envelope call; release 0 silences at once,
      // release r lowers one step every r frames, and a voice released on its first frame never
      // sounds.
      if (frame == c.release_frame) v.status |= gba::kStatusRelease;
      const bool extra = std::find(c.extra_frames.begin(), c.extra_frames.end(), frame) != c.extra_frames.end();
      gba::psg_envelope(v, extra);
      // A silent voice is recorded as -1, so any stage that stops the voice shows in the sequence.
      levels.push_back(gba::voice_sounds(v.status) ? v.level : -1);
    }
    EXPECT_EQ(levels, c.levels) << c.name;
  }
}

}  // namespace
