#pragma once

// Sequenced song data: song headers, voice entries, sampled waves and track command streams.
//
// Song header (at the song's offset):
//   offset  width  meaning
//   0       1      track count, at most 16
//   1       3      header bytes, kept as they are (block count, priority, reverb)
//   4       4      voice-group pointer (not read without tracks)
//   8 + 4i  4      pointer of track i
//
// Voice entry (12 bytes, entry n at group + 12n):
//   0   1  type              4   4  pointer, or square duty / noise mode in byte 4
//   1   1  base key          8   1  attack (key split: key-map pointer at 8..11)
//   3   1  sweep             9   1  decay, 10 sustain, 11 release
//
// Wave header (16 bytes, the samples follow):
//   0   4  flags, bit 30 = loops      8   4  loop start
//   4   4  pitch value               12   4  size in sample bytes
//
// Pointers here are 0x08000000..0x09FFFFFF; the offset is the value minus 0x08000000.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "formats/rom.hpp"

namespace formats {

inline constexpr std::size_t kM4aMaxTracks = 16;
inline constexpr std::size_t kM4aVoiceSize = 12;
inline constexpr std::size_t kM4aWaveHeaderSize = 16;

// Waits and note lengths in ticks, indexes 0 to 48.
inline constexpr std::array<std::uint8_t, 49> kM4aLengths{
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    28, 30, 32, 36, 40, 42, 44, 48, 52, 54, 56, 60, 64, 66, 68, 72, 76, 78, 80, 84, 88, 90, 92, 96};

struct M4aError {
  struct Truncated {
    std::size_t offset;
    friend bool operator==(const Truncated&, const Truncated&) = default;
  };
  struct BadPointer {
    std::uint32_t pointer;
    std::size_t offset;
    friend bool operator==(const BadPointer&, const BadPointer&) = default;
  };
  struct BadTrackCount {
    std::size_t offset;
    std::size_t count;
    friend bool operator==(const BadTrackCount&, const BadTrackCount&) = default;
  };
  struct BadCommand {
    std::uint8_t byte;
    std::size_t offset;
    friend bool operator==(const BadCommand&, const BadCommand&) = default;
  };
  using Kind = std::variant<Truncated, BadPointer, BadTrackCount, BadCommand>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> M4aError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const M4aError&, const M4aError&) = default;
};
std::string to_string(const M4aError& e);

struct Song {
  std::vector<std::size_t> tracks;
  std::size_t voice_group = 0;
  std::array<std::uint8_t, 3> header_bytes{};
  friend bool operator==(const Song&, const Song&) = default;
};

struct Voice {
  struct KeySplit {
    std::size_t group;
    std::size_t key_map;
    friend bool operator==(const KeySplit&, const KeySplit&) = default;
  };
  struct DrumKit {
    std::size_t group;
    friend bool operator==(const DrumKit&, const DrumKit&) = default;
  };
  struct DirectSound {
    std::uint8_t key;
    bool fixed;
    std::uint8_t attack, decay, sustain, release;
    std::size_t wave;
    friend bool operator==(const DirectSound&, const DirectSound&) = default;
  };
  struct Square {
    std::uint8_t channel;  // 1 or 2
    std::uint8_t key, sweep, duty;
    std::uint8_t attack, decay, sustain, release;
    friend bool operator==(const Square&, const Square&) = default;
  };
  struct ProgrammableWave {
    std::uint8_t key;
    std::uint8_t attack, decay, sustain, release;
    std::size_t data;
    friend bool operator==(const ProgrammableWave&, const ProgrammableWave&) = default;
  };
  struct Noise {
    std::uint8_t key;
    std::uint8_t attack, decay, sustain, release;
    std::uint8_t mode;
    friend bool operator==(const Noise&, const Noise&) = default;
  };
  struct Unsupported {
    std::uint8_t kind;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  using Kind = std::variant<KeySplit, DrumKit, DirectSound, Square, ProgrammableWave, Noise, Unsupported>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> Voice(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const Voice&, const Voice&) = default;
};

struct Wave {
  std::size_t data = 0;  // offset of the first sample byte
  std::uint32_t pitch = 0;
  std::uint32_t loop_start = 0;
  std::uint32_t size = 0;
  bool looped = false;
  friend bool operator==(const Wave&, const Wave&) = default;
};

// The byte pair a track keeps between commands so that data bytes can repeat the last command.
struct RunningStatus {
  bool remembered = false;
  std::uint8_t command = 0;
  friend bool operator==(const RunningStatus&, const RunningStatus&) = default;
};

struct TrackCommand {
  struct Wait {
    std::uint8_t length;
    friend bool operator==(const Wait&, const Wait&) = default;
  };
  struct End {
    friend bool operator==(const End&, const End&) = default;
  };
  struct Goto {
    std::size_t target;
    friend bool operator==(const Goto&, const Goto&) = default;
  };
  struct Call {
    std::size_t target;
    friend bool operator==(const Call&, const Call&) = default;
  };
  struct Return {
    friend bool operator==(const Return&, const Return&) = default;
  };
  struct Repeat {
    friend bool operator==(const Repeat&, const Repeat&) = default;
  };
  struct MemoryAccess {
    friend bool operator==(const MemoryAccess&, const MemoryAccess&) = default;
  };
  // kind 7 (0xBA) .. 18 (0xC5), 19 (0xC8).
  struct Setting {
    std::uint8_t kind;
    std::uint8_t value;
    friend bool operator==(const Setting&, const Setting&) = default;
  };
  struct Extended {
    std::uint16_t value;
    friend bool operator==(const Extended&, const Extended&) = default;
  };
  struct EndTie {
    std::optional<std::uint8_t> key;
    friend bool operator==(const EndTie&, const EndTie&) = default;
  };
  struct PlayNote {
    std::uint8_t length;
    std::optional<std::uint8_t> key;
    std::optional<std::uint8_t> velocity;
    std::optional<std::uint8_t> extra;
    friend bool operator==(const PlayNote&, const PlayNote&) = default;
  };
  using Kind = std::variant<Wait, End, Goto, Call, Return, Repeat, MemoryAccess, Setting, Extended, EndTie, PlayNote>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> TrackCommand(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const TrackCommand&, const TrackCommand&) = default;
};

struct DecodedCommand {
  TrackCommand command;
  std::size_t next;
  friend bool operator==(const DecodedCommand&, const DecodedCommand&) = default;
};

// The setting kinds by command byte.
inline constexpr std::uint8_t kSettingPriority = 7;
inline constexpr std::uint8_t kSettingTempo = 8;
inline constexpr std::uint8_t kSettingKeyShift = 9;
inline constexpr std::uint8_t kSettingVoice = 10;
inline constexpr std::uint8_t kSettingVolume = 11;
inline constexpr std::uint8_t kSettingPan = 12;
inline constexpr std::uint8_t kSettingBend = 13;
inline constexpr std::uint8_t kSettingBendRange = 14;
inline constexpr std::uint8_t kSettingLfoSpeed = 15;
inline constexpr std::uint8_t kSettingLfoDelay = 16;
inline constexpr std::uint8_t kSettingModDepth = 17;
inline constexpr std::uint8_t kSettingModType = 18;
inline constexpr std::uint8_t kSettingTune = 19;

[[nodiscard]] base::Expected<std::size_t, M4aError> m4a_pointer(std::uint32_t value, std::size_t offset);
[[nodiscard]] base::Expected<Song, M4aError> read_m4a_song(RomImage rom, std::size_t offset);
[[nodiscard]] base::Expected<Voice, M4aError> read_m4a_voice(RomImage rom, std::size_t group, std::uint8_t index);
[[nodiscard]] base::Expected<Wave, M4aError> read_m4a_wave(RomImage rom, std::size_t offset);
[[nodiscard]] base::Expected<DecodedCommand, M4aError> decode_track_command(RomImage rom, std::size_t position,
                                                                            RunningStatus& running);

}  // namespace formats

BASE_FORMAT_WITH_TO_STRING(formats::M4aError);
