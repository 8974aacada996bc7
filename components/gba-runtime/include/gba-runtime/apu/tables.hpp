#pragma once

// Where the music driver's data lies in the cartridge, and the constant tables it reads once.
//
//   table                 revision-1 offset  bytes read
//   song table            0x567768           134 entries of 8 bytes
//   scale                 0x5662B4           180
//   frequency             0x566368           12 x u32
//   PSG scale             0x5663B0           132
//   PSG frequency         0x566434           12 x i16
//   noise                 0x56644C           60
//   wave volume           0x566488           16

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/rom.hpp"

namespace gba {

inline constexpr std::size_t kSongTableOffset = 0x567768;
inline constexpr std::size_t kSongCount = 134;
inline constexpr std::size_t kScaleTableOffset = 0x5662B4;
inline constexpr std::size_t kFrequencyTableOffset = 0x566368;
inline constexpr std::size_t kPsgScaleTableOffset = 0x5663B0;
inline constexpr std::size_t kPsgFrequencyTableOffset = 0x566434;
inline constexpr std::size_t kNoiseTableOffset = 0x56644C;
inline constexpr std::size_t kWaveVolumeTableOffset = 0x566488;
inline constexpr std::uint8_t kGameMasterVolume = 14;

struct SoundConfig {
  std::size_t song_table = 0;
  std::size_t song_count = 0;
  std::size_t scale_table = 0;
  std::size_t frequency_table = 0;
  std::size_t psg_scale_table = 0;
  std::size_t psg_frequency_table = 0;
  std::size_t noise_table = 0;
  std::size_t wave_volume_table = 0;
  std::uint8_t master_volume = 0;
  friend bool operator==(const SoundConfig&, const SoundConfig&) = default;
};

// The game's configuration, every offset moved for the image's revision.
SoundConfig game_sound_config(formats::RomImage rom) noexcept;

struct DriverTables {
  std::array<std::uint32_t, 12> frequency{};
  std::array<std::uint8_t, 16> wave_volume{};
  std::array<std::int16_t, 12> psg_frequency{};
  std::array<std::uint8_t, 180> scale{};
  std::array<std::uint8_t, 132> psg_scale{};
  std::array<std::uint8_t, 60> noise{};
  friend bool operator==(const DriverTables&, const DriverTables&) = default;
};

// Bytes at or beyond the image's end read as 0.
DriverTables read_driver_tables(formats::RomImage rom, const SoundConfig& config) noexcept;

}  // namespace gba
