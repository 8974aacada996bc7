#pragma once

// The four tone-generator voices: two squares, a 32-step wave and a noise shift register, with a
// hardware-like envelope and hard left/right panning.

#include <array>
#include <cstdint>
#include <span>

#include "gba-runtime/apu/tables.hpp"

namespace gba {

// Voice status bits, shared with the sample voices.
inline constexpr std::uint8_t kStatusStart = 0x80;
inline constexpr std::uint8_t kStatusRelease = 0x40;
inline constexpr std::uint8_t kStatusLoop = 0x10;
inline constexpr std::uint8_t kPhaseMask = 0x03;
inline constexpr std::uint8_t kPhaseAttack = 3;
inline constexpr std::uint8_t kPhaseDecay = 2;
inline constexpr std::uint8_t kPhaseSustain = 1;

constexpr bool voice_sounds(std::uint8_t status) noexcept { return (status & 0xC7) != 0; }

inline constexpr std::uint8_t kPsgSquare1 = 0;
inline constexpr std::uint8_t kPsgSquare2 = 1;
inline constexpr std::uint8_t kPsgWave = 2;
inline constexpr std::uint8_t kPsgNoise = 3;

struct PsgChannel {
  std::array<std::uint8_t, 32> wave_steps{};
  std::uint64_t phase = 0;  // 32.32 fixed point
  std::uint64_t step = 0;
  std::uint8_t duty = 2;
  std::uint32_t output_volume = 0;
  std::uint16_t noise_register = 0x7FFF;
  std::uint8_t wave_volume_code = 0;
  std::uint8_t index = 0;
  bool seven_bit_noise = false;
  std::uint8_t attack = 0, decay = 0, sustain = 0, release = 0;
  std::uint32_t frequency_register = 0;
  std::uint8_t status = 0;
  std::uint8_t right_volume = 0, left_volume = 0;
  std::uint8_t level = 0;
  std::uint8_t peak = 0;
  std::uint8_t sustain_level = 0;
  std::uint8_t counter = 0;
  std::uint8_t pan_mask = 0;
  std::uint8_t enable_mask = 0;

  // A silent voice of the given role (0 to 3).
  static PsgChannel initial(std::uint8_t index) noexcept;
};

// Frequency register of a square or wave voice for note n with fine pitch f (1/256 semitone).
std::uint32_t psg_frequency(const DriverTables& tables, int note, std::uint8_t fine) noexcept;
// The noise voice's register value for note n.
std::uint32_t psg_noise_register(const DriverTables& tables, int note) noexcept;
// Sets the voice's phase step per output sample from its frequency register.
void psg_update_step(PsgChannel& voice) noexcept;
// One frame of the envelope; `extra_step` gives the counter one more count.
void psg_envelope(PsgChannel& voice, bool extra_step) noexcept;
// The voice's next output value, -15 to 15.
int psg_sample(PsgChannel& voice) noexcept;
// psg_sample for each of `out`'s entries in turn.
void psg_samples(PsgChannel& voice, std::span<int> out) noexcept;
// Byte k gives step 2k its high nibble and step 2k + 1 its low nibble.
void unpack_wave_ram(PsgChannel& voice, std::span<const std::uint8_t, 16> bytes) noexcept;

}  // namespace gba
