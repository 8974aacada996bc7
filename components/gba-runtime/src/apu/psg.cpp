/*
 * Drives the PSG voices held in PsgChannel. psg_frequency and psg_noise_register turn a note into
 * a register value from the driver tables, and psg_update_step turns frequency_register into a
 * 32.32 fixed-point phase step at kPsgOutputRate. psg_envelope advances the attack, decay, sustain
 * and release envelope kept in status, level and counter, and psg_sample or psg_samples render the
 * oscillator from phase and step. step must be recomputed after frequency_register changes, since
 * both renderers output silence while step is 0. Each envelope step rereads the volumes through
 * pan_and_peak, so volume and pan changes apply mid-note.
 */
#include "gba-runtime/apu/psg.hpp"

#include <algorithm>
#include <cmath>

namespace gba {
namespace {

constexpr double kPsgOutputRate = 31536.0;
// One full oscillator cycle: the low 32 bits of phase hold the position within a cycle.
constexpr std::uint64_t kPhaseOne = std::uint64_t{1} << 32;
constexpr std::uint8_t kEnableMasks[4] = {0x11, 0x22, 0x44, 0x88};
// A square voice outputs +volume while its phase is below the threshold chosen by duty & 3, so it
// is high for 1/8, 1/4, 1/2 or 3/4 of a cycle.
constexpr std::uint64_t kSquareThresholds[4] = {kPhaseOne / 8, kPhaseOne / 4, kPhaseOne / 2, kPhaseOne / 4 * 3};

// The low nibble of a scale byte picks the note, with 12 to 15 folding back to 0 to 3, and the
// high nibble is a right shift: 0x25 gives psg_frequency[5] >> 2. Negative table entries shift
// arithmetically and stay negative.
int psg_base(const DriverTables& tables, std::uint8_t scale) noexcept {
  int note = scale & 15;
  if (note >= 12) note -= 12;
  return tables.psg_frequency[static_cast<std::size_t>(note)] >> (scale >> 4);
}

void silence(PsgChannel& v) noexcept {
  v.status = 0;
  v.level = 0;
}

// Peak and panning follow the current volumes: a side at least twice as loud as the other takes
// the voice alone.
void pan_and_peak(PsgChannel& v) noexcept {
  const int right = v.right_volume;
  const int left = v.left_volume;
  // For example, right 200 and left 60 give a peak of 260 >> 4 = 16; since 100 >= 60 the mask
  // becomes 0x0F, and the peak is then capped at 15.
  int peak = (right + left) >> 4;
  if (right >= left) {
    v.pan_mask = (right >> 1) >= left ? 0x0F : 0xFF;
  } else {
    v.pan_mask = (left >> 1) >= right ? 0xF0 : 0xFF;
  }
  if (v.pan_mask != 0xFF) peak = std::min(peak, 15);
  v.peak = static_cast<std::uint8_t>(peak);
  const int product = peak * v.sustain;
  // The sustain level is peak * sustain / 16 rounded up, saturating to 255 from a product of 4081:
  // peak 15 with sustain 10 gives (150 + 15) >> 4 = 10.
  v.sustain_level = static_cast<std::uint8_t>(product >= 4081 ? 255 : (product + 15) >> 4);
}

// Enters sustain; false when the sustain is 0 and the voice fell silent.
bool enter_sustain(PsgChannel& v) noexcept {
  if (v.sustain == 0) {
    silence(v);
    return false;
  }
  v.status = kPhaseSustain;
  v.level = v.sustain_level;
  // In sustain the counter runs 7 counts between steps, and each step reloads sustain_level so
  // that volume changes are picked up.
  v.counter = 7;
  return true;
}

// Enters decay after the attack (or skips straight to sustain without a decay).
bool enter_decay(PsgChannel& v) noexcept {
  v.status = kPhaseDecay;
  v.level = v.peak;
  v.counter = v.decay;
  // A zero decay means no decay steps: the voice moves straight on to sustain and may fall silent
  // there.
  if (v.decay == 0) return enter_sustain(v);
  return true;
}

// One envelope step; false when the voice fell silent.
bool envelope_step(PsgChannel& v) noexcept {
  pan_and_peak(v);
  // Phase bits of 0 mean release, which psg_envelope enters by clearing them; any phase other than
  // release, sustain or decay is treated as attack.
  switch (v.status & kPhaseMask) {
    case 0: {
      // Release lowers the level by one per step, reloading release counts, and silences the voice
      // when the level would reach 0.
      const int level = v.level - 1;
      if (level <= 0) {
        silence(v);
        return false;
      }
      v.level = static_cast<std::uint8_t>(level);
      v.counter = v.release;
      return true;
    }
    case kPhaseSustain:
      v.level = v.sustain_level;
      v.counter = 7;
      return true;
    case kPhaseDecay: {
      const int level = v.level - 1;
      // Decay stops once the next level would be at or below the sustain level.
      if (level <= v.sustain_level) return enter_sustain(v);
      v.level = static_cast<std::uint8_t>(level);
      v.counter = v.decay;
      return true;
    }
    default: {
      const int level = v.level + 1;
      // Attack climbs by one per step and hands over to decay on reaching the peak.
      if (level >= v.peak) return enter_decay(v);
      v.level = static_cast<std::uint8_t>(level);
      v.counter = v.attack;
      return true;
    }
  }
}

// The counter counts down; the extra step gives it one more count this frame.
void counter_step(PsgChannel& v, bool extra_step) noexcept {
  // Without the extra step this is a single decrement. With it, the counter is decremented, an
  // envelope step runs if that reached 0 (reloading the counter), and the loop decrements once
  // more.
  for (;;) {
    v.counter = static_cast<std::uint8_t>(v.counter - 1);
    if (!extra_step) return;
    extra_step = false;
    if (v.counter == 0 && !envelope_step(v)) return;
  }
}

}  // namespace

PsgChannel PsgChannel::initial(std::uint8_t index) noexcept {
  PsgChannel v;
  v.index = index;
  // Indices above 3 reuse the masks of index & 3.
  v.enable_mask = kEnableMasks[index & 3];
  return v;
}

// Notes below 36 use the first scale entry with fine 0. Above that, the index is note - 36 capped
// at 130, and past that fine is forced to 255, so psg_scale is read up to entry 131. The result
// lies fine/256 of the way from entry index to index + 1, is clamped at -2048 and then raised by
// 2048: a = -1000, b = -900 and fine 128 give -950, returned as 1098.
std::uint32_t psg_frequency(const DriverTables& tables, int note, std::uint8_t fine) noexcept {
  int index = 0;
  int f = fine;
  if (note < 36) {
    f = 0;
  } else {
    index = std::min(note - 36, 130);
    if (note - 36 >= 131) f = 255;
  }
  const int a = psg_base(tables, tables.psg_scale[static_cast<std::size_t>(index)]);
  const int b = psg_base(tables, tables.psg_scale[static_cast<std::size_t>(index + 1)]);
  const int v = std::max(a + (((b - a) * f) >> 8), -2048);
  return static_cast<std::uint32_t>(v + 2048);
}

std::uint32_t psg_noise_register(const DriverTables& tables, int note) noexcept {
  // Notes below 21 use the first noise entry, and the index stops at 59, so up to 60 entries are
  // read.
  const int index = note < 21 ? 0 : std::min(note - 21, 59);
  return tables.noise[static_cast<std::size_t>(index)];
}

void psg_update_step(PsgChannel& voice) noexcept {
  const std::uint32_t r = voice.frequency_register;
  double frequency = 0;
  // For noise, bits 0-2 are a divisor (0 gives the doubled base, as if it were a half) and bits
  // 4-7 a shift: 0x21 gives 524288 / 2^3 = 65536. Square and wave frequencies divide by the period
  // 2048 - (r & 0x7FF): r = 0x700 gives a square at 131072 / 256 = 512.
  if (voice.index == kPsgNoise) {
    const std::uint32_t divisor = r & 7;
    const int shift = static_cast<int>((r >> 4) & 15);
    const double base = divisor != 0 ? 524288.0 / static_cast<double>(divisor) : 1048576.0;
    frequency = base / std::ldexp(1.0, shift + 1);
  } else {
    const double period = static_cast<double>(2048 - (r & 0x7FF));
    frequency = (voice.index == kPsgWave ? 2097152.0 : 131072.0) / period;
  }
  // The step is cycles per output sample in 32.32 fixed point; clamping to [0, 2^44] keeps the
  // conversion to uint64 in range.
  const double step = frequency / kPsgOutputRate * 4294967296.0;
  const double capped = std::clamp(step, 0.0, 17592186044416.0);
  voice.step = static_cast<std::uint64_t>(capped);
}

void psg_envelope(PsgChannel& v, bool extra_step) noexcept {
  if (!voice_sounds(v.status)) return;
  // A start flag restarts the voice from attack, unless a release is also pending, in which case
  // the voice is silenced instead.
  if ((v.status & kStatusStart) != 0) {
    if ((v.status & kStatusRelease) != 0) {
      silence(v);
      return;
    }
    v.status = kPhaseAttack;
    pan_and_peak(v);
    v.phase = 0;
    // The noise shift register is reseeded with all 15 bits set at every start.
    v.noise_register = 0x7FFF;
    v.counter = v.attack;
    // With no attack, the voice starts at peak in decay.
    if (v.attack != 0) {
      v.level = 0;
    } else if (!enter_decay(v)) {
      return;
    }
    counter_step(v, extra_step);
    return;
  }
  // A release request moves any other phase into release by clearing the phase bits; a zero
  // release silences the voice at once.
  if ((v.status & kStatusRelease) != 0 && (v.status & kPhaseMask) != 0) {
    v.status = static_cast<std::uint8_t>(v.status & ~kPhaseMask);
    v.counter = v.release;
    if (v.release == 0) {
      silence(v);
      return;
    }
    counter_step(v, extra_step);
    return;
  }
  // An expired counter takes its envelope step before this frame's countdown.
  if (v.counter == 0 && !envelope_step(v)) return;
  counter_step(v, extra_step);
}

int psg_sample(PsgChannel& v) noexcept {
  if (v.step == 0) return 0;
  const int volume = static_cast<int>(v.output_volume);
  switch (v.index) {
    case kPsgWave: {
      // Wave steps 0-15 map to -15..15 by 2x - 15. The phase keeps 37 bits, so its top 5 bits walk
      // through the 32 steps.
      const int x = 2 * v.wave_steps[(v.phase >> 32) & 31] - 15;
      v.phase = (v.phase + v.step) & ((std::uint64_t{1} << 37) - 1);
      // output_volume is not used for the wave: bit 7 of the code selects 3/4, and otherwise bits
      // 5-6 select full, half, quarter or mute.
      const std::uint8_t code = v.wave_volume_code;
      if ((code & 0x80) != 0) return (3 * x) / 4;
      switch ((code >> 5) & 3) {
        case 1:
          return x;
        case 2:
          return x / 2;
        case 3:
          return x / 4;
        default:
          return 0;
      }
    }
    case kPsgNoise: {
      v.phase += v.step;
      // The shift register advances once for each whole cycle the phase crossed, so a fast step
      // can clock it several times per sample.
      while (v.phase >= kPhaseOne) {
        v.phase -= kPhaseOne;
        const unsigned r = v.noise_register;
        // Feedback is bit 0 XOR bit 1, shifted in at bit 14, or in seven-bit mode at bit 6 in
        // place of the old bit 6.
        const unsigned feedback = ((r >> 1) ^ r) & 1;
        v.noise_register = static_cast<std::uint16_t>(v.seven_bit_noise ? (feedback << 6) | ((r >> 1) & ~0x40u)
                                                                        : (feedback << 14) | (r >> 1));
      }
      // Output is -volume while bit 0 is set.
      return (v.noise_register & 1) != 0 ? -volume : volume;
    }
    default: {
      const int out = v.phase < kSquareThresholds[v.duty & 3] ? volume : -volume;
      v.phase = (v.phase + v.step) & (kPhaseOne - 1);
      return out;
    }
  }
}

void psg_samples(PsgChannel& voice, std::span<int> out) noexcept {
  // A zero step outputs silence and leaves the phase untouched, as psg_sample does.
  if (voice.step == 0) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  if (voice.index == kPsgSquare1 || voice.index == kPsgSquare2) {
    // The square is the common case: no per-sample dispatch.
    const int volume = static_cast<int>(voice.output_volume);
    // This repeats psg_sample's square case with the threshold and phase kept in locals, so the
    // two must stay identical.
    const std::uint64_t threshold = kSquareThresholds[voice.duty & 3];
    std::uint64_t phase = voice.phase;
    for (int& value : out) {
      value = phase < threshold ? volume : -volume;
      phase = (phase + voice.step) & (kPhaseOne - 1);
    }
    voice.phase = phase;
    return;
  }
  for (int& value : out) value = psg_sample(voice);
}

void unpack_wave_ram(PsgChannel& voice, std::span<const std::uint8_t, 16> bytes) noexcept {
  for (std::size_t k = 0; k < 16; ++k) {
    // Each byte holds two steps, high nibble first: 0xA3 gives 10 then 3.
    voice.wave_steps[2 * k] = static_cast<std::uint8_t>(bytes[k] >> 4);
    voice.wave_steps[2 * k + 1] = static_cast<std::uint8_t>(bytes[k] & 15);
  }
}

}  // namespace gba
