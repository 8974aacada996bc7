#pragma once

// Song data for the music driver: its six constant tables, the 134-entry song table, voice groups,
// sampled waves and track streams, written from the data formats.
//
// The tables are filled by formulas with known pitches: the sample voices play at (wave pitch / 1024)
// samples per second on key 60, and a square voice on key 72 plays at 512 Hz (64 Hz on key 36, an
// octave per 12 keys).

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "romkit/builder.hpp"

namespace romkit {

inline constexpr std::size_t kSoundSongTable = 0x567768;
inline constexpr std::size_t kSoundSongCount = 134;
inline constexpr std::size_t kSoundScaleTable = 0x5662B4;
inline constexpr std::size_t kSoundFrequencyTable = 0x566368;
inline constexpr std::size_t kSoundPsgScaleTable = 0x5663B0;
inline constexpr std::size_t kSoundPsgFrequencyTable = 0x566434;
inline constexpr std::size_t kSoundNoiseTable = 0x56644C;
inline constexpr std::size_t kSoundWaveVolumeTable = 0x566488;

// The fixture's songs in the game's song table; every other number is a silent song.
enum FixtureSong : std::size_t {
  kSongSilent = 0,
  kSongSquare = 1,        // square voice 1, duty 50 %, key 72 (512 Hz) held at full level
  kSongFixedOneShot = 2,  // fixed-rate sample without loop, held
  kSongFixedLoop = 3,     // fixed-rate sample with loop, held
  kSongResampled = 4,     // resampled looped sample, key 60 (one sample per output sample)
  kSongSquareDuty = 5,    // square voice 2, duty 12.5 %, key 72
  kSongWave = 6,          // programmable wave voice, key 72
  kSongNoise = 7,         // noise voice, 15-bit register
  kSongNoiseShort = 8,    // noise voice, 7-bit register
  kSongKeySplit = 9,      // key 50 plays the split's square, key 70 its sample
  kSongDrumKit = 10,      // keys 36 (panned sample), 38 (noise), 40 (nested kit: dropped)
  kSongCommands = 11,     // every track command family, then the end
  kSongReverb = 12,       // reverb level 64; a short sample note, then the end
  kSongEffect = 13,       // player 1: one short square note, then the end
  kSongPlayerSeven = 14,  // song table player value 7 (player 3)
  kSongTimedSquare = 15,  // square with envelope 1/2/8/3, one note of length 4
  kSongTimedSample = 16,  // sample with envelope 64/200/128/200, one note of length 4
  kSongRunaway = 17,      // a goto to itself: never waits
  kSongBusy = 18,         // twelve voices: eight samples and the four tone voices, held
  kSongUnsupported = 19,  // a voice of an unsupported kind
  kSongReleaseTail = 20,  // a held sample with a long release whose track ends after 8 ticks
  kFixtureSongCount = 21,
};

// Numbers the game plays on its own, beyond the fixture's songs: the battle's song (the square
// song's data) and the title menu's cue (the effect's data and player).
inline constexpr std::size_t kSongBattle = 22;
inline constexpr std::size_t kSongTitleMenu = 61;

// Broken songs, in a second song table of their own (the game's table holds only valid songs).
enum BrokenSong : std::size_t {
  kBrokenEntryPointer = 0,  // the entry's pointer is 0x0A000000
  kBrokenTrackCount = 1,    // 17 tracks
  kBrokenTrackPointer = 2,  // a track pointer 0x0A000000
  kBrokenTrackOffEnd = 3,   // a track pointer 0x09FFFFF0, valid but past the image's end
  kBrokenWaveSize = 4,      // a sample whose size runs past the image
  kBrokenWaveData = 5,      // a programmable wave whose 16 bytes lie past the image
  kBrokenCommand = 6,       // the byte 0xB6
  kBrokenSongCount = 7,
};

struct SoundFixture {
  std::size_t song_table = 0;    // image offsets (moved for revision 0)
  std::size_t broken_table = 0;  // kBrokenSongCount entries
  std::size_t voice_group = 0;
  std::size_t one_shot_wave = 0;  // wave headers
  std::size_t loop_wave = 0;
};

// Sample bytes of the fixed-rate waves (1,000 one-shot, 300 looped from 100).
std::vector<std::uint8_t> one_shot_samples();
std::vector<std::uint8_t> loop_samples();
inline constexpr std::uint32_t kLoopWaveStart = 100;

// Writes the driver tables and the song table at their offsets and the songs into allocated space.
SoundFixture add_sound_fixture(RomBuilder& builder);

// --- Encoders -----------------------------------------------------------------------------------

// The table contents.
std::array<std::uint8_t, 180> sound_scale_table();
std::array<std::uint32_t, 12> sound_frequency_table();
std::array<std::uint8_t, 132> sound_psg_scale_table();
std::array<std::int16_t, 12> sound_psg_frequency_table();
std::array<std::uint8_t, 60> sound_noise_table();
std::array<std::uint8_t, 16> sound_wave_volume_table();

// Writes all six tables at explicit image offsets (tests with their own small images).
struct SoundTableOffsets {
  std::size_t scale, frequency, psg_scale, psg_frequency, noise, wave_volume;
};
SoundTableOffsets add_sound_tables(RomBuilder& builder);

struct Envelope {
  std::uint8_t attack = 0, decay = 0, sustain = 0, release = 0;
};

std::array<std::uint8_t, 12> direct_sound_voice(bool fixed, std::uint8_t key, std::size_t wave, Envelope env);
std::array<std::uint8_t, 12> square_voice(std::uint8_t channel, std::uint8_t key, std::uint8_t duty, Envelope env);
std::array<std::uint8_t, 12> wave_voice(std::uint8_t key, std::size_t data, Envelope env);
std::array<std::uint8_t, 12> noise_voice(std::uint8_t key, std::uint8_t mode, Envelope env);
std::array<std::uint8_t, 12> key_split_voice(std::size_t group, std::size_t key_map);
std::array<std::uint8_t, 12> drum_kit_voice(std::size_t group);
// Any entry: type, key, byte 3, the word at 4 and the envelope bytes 8..11.
std::array<std::uint8_t, 12> raw_voice(std::uint8_t type, std::uint8_t key, std::uint8_t byte3, std::uint32_t word4,
                                       Envelope env);

// A wave header and its samples.
std::vector<std::uint8_t> encode_wave(bool looped, std::uint32_t pitch, std::uint32_t loop_start,
                                      std::span<const std::uint8_t> samples);
// A wave header whose size field is given freely (broken data).
std::vector<std::uint8_t> encode_wave_header(bool looped, std::uint32_t pitch, std::uint32_t loop_start,
                                             std::uint32_t size);

// A song header with the track pointers (the voice group too when there are tracks).
std::vector<std::uint8_t> encode_song(std::array<std::uint8_t, 3> header_bytes, std::size_t voice_group,
                                      std::span<const std::size_t> tracks);

// A track stream with jumps to its own labels or to outside offsets, resolved when it is added.
class TrackAssembler {
 public:
  TrackAssembler& op(std::initializer_list<std::uint8_t> bytes);
  std::size_t label() const { return bytes_.size(); }
  // `command` (0xB2 goto, 0xB3 call) to a label of this track.
  TrackAssembler& jump(std::uint8_t command, std::size_t label);
  // `command` followed by a raw 32-bit value (outside targets and broken pointers).
  TrackAssembler& jump_raw(std::uint8_t command, std::uint32_t value);
  // Allocates the track and returns its offset.
  std::size_t add_to(RomBuilder& builder) const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::pair<std::size_t, std::size_t>> fixups_;  // operand position -> label
};

}  // namespace romkit
