#pragma once

// Players and tracks: reading a song's command streams in time and queueing note events.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/expected.hpp"
#include "formats/m4a.hpp"

namespace gba {

inline constexpr std::uint32_t kTempoTick = 150;
inline constexpr std::size_t kMaxCallDepth = 3;
// A track that runs this many commands in one tick without waiting is ended: it would never wait.
inline constexpr std::size_t kMaxCommandsPerTick = 4096;

inline constexpr std::uint8_t kUpdateVolume = 0x03;
inline constexpr std::uint8_t kUpdatePitch = 0x0C;

struct TrackState {
  std::array<std::size_t, kMaxCallDepth> call_stack{};
  std::size_t call_depth = 0;
  std::size_t position = 0;
  std::uint32_t wait = 0;
  formats::RunningStatus running;
  bool ended = false;
  std::uint8_t last_key = 0;
  std::uint8_t last_velocity = 0;
  std::uint8_t gate_extra = 0;
  std::int8_t key_shift = 0;
  std::uint8_t voice = 0;
  std::uint8_t volume = 0;
  std::uint8_t pan = 0x40;
  std::uint8_t bend = 0x40;
  std::uint8_t bend_range = 2;
  std::uint8_t tune = 0x40;
  std::uint8_t priority = 0;
  std::uint8_t lfo_speed = 0x16;
  std::uint8_t mod_depth = 0;
  std::uint8_t mod_type = 0;
  std::uint8_t lfo_delay = 0;
  std::uint8_t expression = 0x40;
  std::uint8_t lfo_phase = 0;
  std::uint8_t lfo_delay_counter = 0;
  std::int8_t lfo_value = 0;
  std::uint8_t update_flags = 0;

  explicit TrackState(std::size_t start = 0) : position(start) {}
};

// The volumes and pitch a track gives its notes.
struct TrackSound {
  std::uint8_t right_volume = 0;
  std::uint8_t left_volume = 0;
  std::int8_t semitone = 0;
  std::uint8_t fine = 0;  // 1/256 semitone
  friend bool operator==(const TrackSound&, const TrackSound&) = default;
};

// `modulation` is the LFO amount the values are computed with.
TrackSound track_sound(const TrackState& track, int modulation) noexcept;

struct TrackEvent {
  enum class Type : std::uint8_t { Note, NoteOff, Tick, TrackEnd };
  Type type = Type::Tick;
  std::uint8_t player = 0;
  std::uint8_t track = 0;
  bool timed = false;
  std::uint32_t duration = 0;
  TrackSound sound;
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;
  // The track's voice number and priority when the note was read: a later command of the same
  // frame must not change the note.
  std::uint8_t voice = 0;
  std::uint8_t priority = 0;
  friend bool operator==(const TrackEvent&, const TrackEvent&) = default;
};

struct MusicPlayer {
  bool active = false;
  std::size_t song = 0;
  std::vector<TrackState> tracks;
  std::size_t voice_group = 0;
  std::uint32_t tempo_step = kTempoTick;
  std::uint32_t tempo_counter = 0;
  std::uint8_t priority = 0;
};

void init_player_tracks(MusicPlayer& player, std::size_t song_number, const formats::Song& song);

// Advances one player by one frame, appending to `events`.
[[nodiscard]] base::Expected<void, formats::M4aError> tick_players(MusicPlayer& player, formats::RomImage rom,
                                                                   std::uint8_t player_index,
                                                                   std::vector<TrackEvent>& events);

}  // namespace gba
