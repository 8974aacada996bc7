/*
 * Locates the sound driver's tables for the ROM's revision and copies them into a DriverTables
 * value. Every byte is read through byte_or_zero, so a table that runs past the end of the image
 * reads as zeros instead of failing.
 */
#include "gba-runtime/apu/tables.hpp"

#include "base/bytes.hpp"

namespace gba {
namespace {

// Byte `index` of the table at `table`; 0 beyond the image (or beyond the address space).
std::uint8_t byte_or_zero(const base::ByteReader& in, std::size_t table, std::size_t index) {
  // checked_add catches an offset sum that would overflow.
  const auto at = base::checked_add(table, index);
  return at ? in.u8(*at).value_or(0) : 0;
}

}  // namespace

SoundConfig game_sound_config(formats::RomImage rom) noexcept {
  const auto at = [&](std::size_t offset) { return formats::rom_offset_for_revision(rom, offset); };
  return SoundConfig{
      .song_table = at(kSongTableOffset),
      .song_count = kSongCount,
      .scale_table = at(kScaleTableOffset),
      .frequency_table = at(kFrequencyTableOffset),
      .psg_scale_table = at(kPsgScaleTableOffset),
      .psg_frequency_table = at(kPsgFrequencyTableOffset),
      .noise_table = at(kNoiseTableOffset),
      .wave_volume_table = at(kWaveVolumeTableOffset),
      .master_volume = kGameMasterVolume,
  };
}

DriverTables read_driver_tables(formats::RomImage rom, const SoundConfig& config) noexcept {
  const base::ByteReader in(rom);
  DriverTables t;
  for (std::size_t i = 0; i < t.frequency.size(); ++i) {
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < 4; ++b) {
      // The words are little-endian 32-bit: bytes 01 02 03 04 give 0x04030201.
      value |= std::uint32_t{byte_or_zero(in, config.frequency_table, 4 * i + b)} << (8 * b);
    }
    t.frequency[i] = value;
  }
  for (std::size_t i = 0; i < t.psg_frequency.size(); ++i) {
    const unsigned lo = byte_or_zero(in, config.psg_frequency_table, 2 * i);
    const unsigned hi = byte_or_zero(in, config.psg_frequency_table, 2 * i + 1);
    // These are little-endian signed 16-bit values, so FF FF reads as -1, which psg_base then
    // shifts as a negative number.
    t.psg_frequency[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
  }
  for (std::size_t i = 0; i < t.wave_volume.size(); ++i)
    t.wave_volume[i] = byte_or_zero(in, config.wave_volume_table, i);
  for (std::size_t i = 0; i < t.scale.size(); ++i) t.scale[i] = byte_or_zero(in, config.scale_table, i);
  for (std::size_t i = 0; i < t.psg_scale.size(); ++i) t.psg_scale[i] = byte_or_zero(in, config.psg_scale_table, i);
  for (std::size_t i = 0; i < t.noise.size(); ++i) t.noise[i] = byte_or_zero(in, config.noise_table, i);
  return t;
}

}  // namespace gba
