#pragma once

// The music driver: four players over the cartridge's song table, eight sample voices mixed in mono
// at 8 bits with a reverb of earlier frames, and four tone-generator voices added per side. Each
// frame yields 528 stereo frames at 31,536 Hz.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/expected.hpp"
#include "formats/m4a.hpp"
#include "gba-runtime/apu/psg.hpp"
#include "gba-runtime/apu/sequencer.hpp"
#include "gba-runtime/apu/tables.hpp"

namespace gba {

inline constexpr std::size_t kFrameSamples = 528;
inline constexpr std::size_t kOutputSamples = 2 * kFrameSamples;
inline constexpr std::uint32_t kOutputRate = 31536;
inline constexpr std::size_t kPlayers = 4;
inline constexpr std::size_t kSampleVoices = 8;
inline constexpr std::size_t kPsgVoices = 4;
inline constexpr std::size_t kSlots = kSampleVoices + kPsgVoices;

// Who owns a voice; slots 0 to 7 own the sample voices, 8 to 11 the tone voices.
struct ChannelSlot {
  std::uint8_t player = 0;
  std::uint8_t track = 0;
  std::uint64_t sequence = 0;
  std::uint8_t key = 0;
  std::uint8_t played_key = 0;
  std::uint8_t velocity = 0;
  std::int8_t rhythm_pan = 0;
  std::uint8_t gate = 0;
  std::uint8_t priority = 0;
  bool active = false;

  // 16 x player + track + 1 while owned, else 0.
  int owner_key() const noexcept { return active ? 16 * player + track + 1 : 0; }
};

struct SampleChannel {
  std::uint64_t position = 0;
  std::int64_t remaining = 0;
  std::optional<formats::Wave> wave;
  std::uint8_t attack = 0, decay = 0, sustain = 0, release = 0;
  std::uint32_t frequency = 0;
  std::uint32_t fraction = 0;  // 23-bit fraction of the position
  std::uint8_t status = 0;
  std::uint8_t level = 0;
  std::uint8_t right_volume = 0, left_volume = 0;
  bool fixed_frequency = false;
};

using Slots = std::array<ChannelSlot, kSlots>;
using SampleVoices = std::array<SampleChannel, kSampleVoices>;
using PsgVoices = std::array<PsgChannel, kPsgVoices>;

struct SongEntry {
  formats::Song song;
  std::uint8_t player = 0;
};

// Sample-voice playback rate for note n with fine pitch f, before the wave's own pitch.
std::uint32_t sample_frequency(const DriverTables& tables, int note, std::uint8_t fine) noexcept;
// Slot index of the voice a note off releases: the newest unreleased voice of the track sounding `key`.
std::optional<std::size_t> find_release_voice(const Slots& slots, const SampleVoices& samples, const PsgVoices& psg,
                                              std::uint8_t player, std::uint8_t track, std::uint8_t key) noexcept;
// The sample voice a note of priority P and owner key K takes, or none (the note is dropped).
std::optional<std::size_t> choose_sample_voice(const Slots& slots, const SampleVoices& samples, int priority,
                                               int owner_key) noexcept;
// Whether a tone voice gives way to a note of priority P and owner key K.
bool psg_voice_available(const ChannelSlot& slot, const PsgChannel& voice, int priority, int owner_key) noexcept;
// Steps the envelope one frame and returns the voice's mix volume.
std::uint32_t sample_channel_envelope(SampleChannel& voice, std::uint8_t master_volume) noexcept;
// Adds the voice into the 8-bit mono segment with wrap-around.
void mix_sample_channel(SampleChannel& voice, formats::RomImage rom, std::span<std::int8_t, kFrameSamples> segment,
                        std::uint32_t mix_volume, std::uint32_t step) noexcept;
// One reverb byte from the two older segments' bytes.
std::int8_t reverb_byte(std::int8_t older, std::int8_t next, std::uint8_t level) noexcept;

class SoundDriver {
 public:
  // The driver shares the image so that it stays in place for as long as the driver exists.
  SoundDriver(std::shared_ptr<const std::vector<std::uint8_t>> rom, const SoundConfig& config);

  [[nodiscard]] base::Expected<SongEntry, formats::M4aError> song_table_entry(std::size_t n) const;
  [[nodiscard]] base::Expected<void, formats::M4aError> play_song(std::size_t n);
  [[nodiscard]] base::Expected<void, formats::M4aError> play_song_unless_playing(std::size_t n);
  bool is_song_stopped(std::size_t n) const;
  void stop_first_player();
  void stop_all_players();
  void release_player_voices(std::size_t player, std::optional<std::size_t> track = std::nullopt);

  // One frame: sequencer, voices, mixing. On an error the output keeps the previous frame.
  [[nodiscard]] base::Expected<std::span<const std::int16_t>, formats::M4aError> frame();

  std::span<const std::int16_t> output() const noexcept { return output_; }
  const std::array<MusicPlayer, kPlayers>& players() const noexcept { return players_; }
  const Slots& slots() const noexcept { return slots_; }
  const SampleVoices& sample_voices() const noexcept { return samples_; }
  const PsgVoices& psg_voices() const noexcept { return psg_; }
  const DriverTables& tables() const noexcept { return tables_; }
  const SoundConfig& config() const noexcept { return config_; }
  std::uint8_t master_volume() const noexcept { return master_volume_; }
  std::uint8_t reverb_level() const noexcept { return reverb_level_; }
  std::uint64_t note_counter() const noexcept { return note_counter_; }
  formats::RomImage rom() const noexcept { return rom_view_; }

 private:
  [[nodiscard]] base::Expected<void, formats::M4aError> handle_event(const TrackEvent& event);
  [[nodiscard]] base::Expected<void, formats::M4aError> start_voice(const TrackEvent& event);
  void apply_track_updates();
  void mix();

  std::shared_ptr<const std::vector<std::uint8_t>> rom_;
  formats::RomImage rom_view_;
  SoundConfig config_;
  DriverTables tables_;
  std::array<MusicPlayer, kPlayers> players_;
  std::vector<TrackEvent> events_;
  std::vector<std::int16_t> output_;
  std::array<std::int8_t, 3 * kFrameSamples> reverb_{};
  Slots slots_{};
  SampleVoices samples_{};
  PsgVoices psg_;
  std::uint8_t master_volume_ = 0;
  std::uint8_t reverb_position_ = 0;
  std::uint64_t note_counter_ = 0;
  std::uint8_t reverb_level_ = 0;
  std::uint8_t envelope_tick_ = 0;
};

}  // namespace gba
