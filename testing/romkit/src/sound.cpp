/*
 * Builds the sound fixture of a test ROM image: lookup tables computed from formulas, 12-byte
 * voice entries, wave samples, and songs whose tracks are byte strings with jump targets resolved
 * once the track's offset in the image is known. Every pointer built from an image offset goes
 * through pointer_to, which adds kRomBase. add_sound_fixture lays things out in dependency order:
 * first waves and sub-groups, then the voice group that points at them, then tracks and songs that
 * name voice numbers, and last the song table and a separate table of broken songs.
 */
#include "romkit/sound.hpp"

#include <cmath>
#include <tuple>

#include "le_bytes.hpp"

namespace romkit {
namespace {

// The sum is truncated to 32 bits, so the pointer is only meaningful while kRomBase plus the
// offset fits.
std::uint32_t pointer_to(std::size_t target) { return static_cast<std::uint32_t>(kRomBase + target); }

// Packs the 12-byte voice entry: byte 0 type, byte 1 key, byte 2 left zero, byte 3 as given, bytes
// 4-7 a 32-bit word written by put_u32, bytes 8-11 the four envelope bytes. Callers that need
// another meaning for bytes 8-11 overwrite them afterwards.
std::array<std::uint8_t, 12> entry(std::uint8_t type, std::uint8_t key, std::uint8_t byte3, std::uint32_t word4,
                                   Envelope env) {
  std::array<std::uint8_t, 12> e{};
  e[0] = type;
  e[1] = key;
  e[3] = byte3;
  put_u32(&e[4], word4);
  e[8] = env.attack;
  e[9] = env.decay;
  e[10] = env.sustain;
  e[11] = env.release;
  return e;
}

template <std::size_t N>
std::vector<std::uint8_t> bytes_of(const std::array<std::uint8_t, N>& a) {
  return {a.begin(), a.end()};
}

// A held note on `voice` at full volume, then waits forever.
std::size_t held_note(RomBuilder& b, std::uint8_t voice, std::uint8_t key) {
  TrackAssembler t;
  t.op({0xBD, voice, 0xBE, 0x7F, 0xCF, key, 0x7F});
  // The jump target is the offset just after the note command, so only the trailing 0xB0 repeats.
  const std::size_t loop = t.label();
  t.op({0xB0}).jump(0xB2, loop);
  // Returns the track's offset in the image, which is what songs list as a track.
  return t.add_to(b);
}

std::size_t add_song(RomBuilder& b, std::array<std::uint8_t, 3> header, std::size_t group,
                     std::initializer_list<std::size_t> tracks) {
  // encode_song takes a span, so the initializer list is first copied into a vector that lives
  // through the call.
  const std::vector<std::size_t> list(tracks);
  return b.add(encode_song(header, group, list));
}

// Song table entries are 8 bytes: the pointer, a 16-bit player number, then two zero bytes.
void write_entry(RomBuilder& b, std::size_t at, std::uint32_t pointer, std::uint16_t player) {
  b.write_u32(at, pointer);
  b.write_u16(at + 4, player);
  b.write_u16(at + 6, 0);
}

// Voice numbers in the fixture's voice group.
enum : std::uint8_t {
  kVoiceFixedOneShot = 0,
  kVoiceFixedLoop = 1,
  kVoiceResampled = 2,
  kVoiceSquare1 = 3,
  kVoiceSquare2 = 4,
  kVoiceWave = 5,
  kVoiceNoise = 6,
  kVoiceNoiseShort = 7,
  kVoiceKeySplit = 8,
  kVoiceDrumKit = 9,
  kVoiceTimedSquare = 10,
  kVoiceTimedSample = 11,
  kVoiceUnsupported = 12,
  kVoiceBrokenWave = 13,
  kVoiceBrokenWaveData = 14,
  // Sizes the voice group: 15 entries of 12 bytes, 180 bytes in all.
  kVoiceCount = 15,
};

constexpr Envelope kFlat{255, 0, 255, 0};
constexpr Envelope kFlatPsg{0, 0, 15, 0};

}  // namespace

std::vector<std::uint8_t> one_shot_samples() {
  std::vector<std::uint8_t> s(1000);
  // Truncation to 8 bits makes the sequence wrap: i = 7 gives 7 * 37 + 11 = 270, stored as 14.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return s;
}

std::vector<std::uint8_t> loop_samples() {
  std::vector<std::uint8_t> s(300);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return s;
}

std::array<std::uint8_t, 180> sound_scale_table() {
  std::array<std::uint8_t, 180> t{};
  // The high nibble counts down from 14 once per 12 entries and the low nibble is the position
  // within the 12: n = 0 gives 0xE0, n = 13 gives 0xD1, n = 179 gives 0x0B. At 180 entries 14 - n
  // / 12 would go negative.
  for (std::size_t n = 0; n < t.size(); ++n) t[n] = static_cast<std::uint8_t>((14 - n / 12) << 4 | n % 12);
  return t;
}

std::array<std::uint32_t, 12> sound_frequency_table() {
  std::array<std::uint32_t, 12> t{};
  for (std::size_t k = 0; k < t.size(); ++k) {
    // Each value is 2^31 times 2^(k/12): k = 0 gives 0x80000000 and k = 11 about 4.05e9, still
    // below 2^32, so the cast cannot overflow for these 12 entries.
    t[k] = static_cast<std::uint32_t>(std::llround(2147483648.0 * std::exp2(static_cast<double>(k) / 12.0)));
  }
  return t;
}

std::array<std::uint8_t, 132> sound_psg_scale_table() {
  std::array<std::uint8_t, 132> t{};
  // Same packing as the scale table but counting up: i = 0 gives 0x00, i = 131 gives (10 << 4) |
  // 11 = 0xAB.
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>((i / 12) << 4 | i % 12);
  return t;
}

std::array<std::int16_t, 12> sound_psg_frequency_table() {
  std::array<std::int16_t, 12> t{};
  for (std::size_t k = 0; k < t.size(); ++k) {
    // The negated value of 2048 * 2^(-k/12): k = 0 gives -2048 and k = 11 gives -1085.
    t[k] = static_cast<std::int16_t>(-std::llround(2048.0 * std::exp2(-static_cast<double>(k) / 12.0)));
  }
  return t;
}

std::array<std::uint8_t, 60> sound_noise_table() {
  std::array<std::uint8_t, 60> t{};
  // The high nibble counts down from 15 every 4 entries and the low nibble cycles 7, 6, 5, 4: i =
  // 0 gives 0xF7, i = 5 gives 0xE6, i = 59 gives 0x14.
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>((15 - i / 4) << 4 | (7 - i % 4));
  return t;
}

std::array<std::uint8_t, 16> sound_wave_volume_table() {
  return {0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x40, 0x40, 0x40, 0x40, 0x80, 0x80, 0x80, 0x20, 0x20, 0x20};
}

std::array<std::uint8_t, 12> raw_voice(std::uint8_t type, std::uint8_t key, std::uint8_t byte3, std::uint32_t word4,
                                       Envelope env) {
  return entry(type, key, byte3, word4, env);
}

std::array<std::uint8_t, 12> direct_sound_voice(bool fixed, std::uint8_t key, std::size_t wave, Envelope env) {
  // Type byte 0x08 when fixed, 0x00 otherwise; the wave offset becomes a ROM pointer in bytes 4-7.
  return entry(fixed ? 0x08 : 0x00, key, 0, pointer_to(wave), env);
}

std::array<std::uint8_t, 12> square_voice(std::uint8_t channel, std::uint8_t key, std::uint8_t duty, Envelope env) {
  // Any channel other than 1 gives type 0x02; the duty value fills the 32-bit word.
  return entry(channel == 1 ? 0x01 : 0x02, key, 0, duty, env);
}

std::array<std::uint8_t, 12> wave_voice(std::uint8_t key, std::size_t data, Envelope env) {
  return entry(0x03, key, 0, pointer_to(data), env);
}

std::array<std::uint8_t, 12> noise_voice(std::uint8_t key, std::uint8_t mode, Envelope env) {
  return entry(0x04, key, 0, mode, env);
}

std::array<std::uint8_t, 12> key_split_voice(std::size_t group, std::size_t key_map) {
  // The empty envelope is a placeholder: bytes 8-11 are then replaced by the key map pointer, so
  // this entry holds two pointers.
  auto e = entry(0x40, 60, 0, pointer_to(group), {});
  put_u32(&e[8], pointer_to(key_map));
  return e;
}

std::array<std::uint8_t, 12> drum_kit_voice(std::size_t group) { return entry(0x80, 60, 0, pointer_to(group), {}); }

std::vector<std::uint8_t> encode_wave_header(bool looped, std::uint32_t pitch, std::uint32_t loop_start,
                                             std::uint32_t size) {
  std::vector<std::uint8_t> out(16);
  // Emits the 16 header bytes only; whether samples follow is up to the caller.
  put_u32(&out[0], looped ? 0x40000000u : 0u);
  put_u32(&out[4], pitch);
  put_u32(&out[8], loop_start);
  put_u32(&out[12], size);
  return out;
}

std::vector<std::uint8_t> encode_wave(bool looped, std::uint32_t pitch, std::uint32_t loop_start,
                                      std::span<const std::uint8_t> samples) {
  // The size field is taken from the span, so the header matches the bytes appended after it.
  auto out = encode_wave_header(looped, pitch, loop_start, static_cast<std::uint32_t>(samples.size()));
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

std::vector<std::uint8_t> encode_song(std::array<std::uint8_t, 3> header_bytes, std::size_t voice_group,
                                      std::span<const std::size_t> tracks) {
  std::vector<std::uint8_t> out;
  const auto word = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  // The count byte is the track count truncated to 8 bits, followed by the three caller header
  // bytes.
  out.push_back(static_cast<std::uint8_t>(tracks.size()));
  for (const std::uint8_t b : header_bytes) out.push_back(b);
  // With no tracks the song is only these 4 bytes, without a voice group pointer. With two tracks
  // it is 4 + 4 + 2 * 4 = 16 bytes, the first track's pointer at bytes 8-11.
  if (tracks.empty()) return out;
  word(pointer_to(voice_group));
  for (const std::size_t track : tracks) word(pointer_to(track));
  return out;
}

TrackAssembler& TrackAssembler::op(std::initializer_list<std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) bytes_.push_back(b);
  return *this;
}

TrackAssembler& TrackAssembler::jump(std::uint8_t command, std::size_t label) {
  bytes_.push_back(command);
  // The fixup records where the 4 operand bytes start, not the command; they stay zero until
  // add_to knows the track's offset.
  fixups_.emplace_back(bytes_.size(), label);
  bytes_.insert(bytes_.end(), 4, 0);
  return *this;
}

// Unlike jump, the operand is written as given and never relocated.
TrackAssembler& TrackAssembler::jump_raw(std::uint8_t command, std::uint32_t value) {
  bytes_.push_back(command);
  bytes_.resize(bytes_.size() + 4);
  put_u32(&bytes_[bytes_.size() - 4], value);
  return *this;
}

std::size_t TrackAssembler::add_to(RomBuilder& builder) const {
  // The space is reserved first so its offset is known before the fixups are resolved.
  const std::size_t at = builder.allocate(bytes_.size(), 1);
  std::vector<std::uint8_t> resolved = bytes_;
  // Labels are offsets within the track, so each operand becomes pointer_to(at + label). The
  // assembler is not changed, so adding it again yields a second copy resolved against its own
  // offset.
  for (const auto& [operand, label] : fixups_) put_u32(&resolved[operand], pointer_to(at + label));
  builder.write(at, resolved);
  return at;
}

SoundTableOffsets add_sound_tables(RomBuilder& b) {
  const auto scale = sound_scale_table();
  const auto psg_scale = sound_psg_scale_table();
  const auto noise = sound_noise_table();
  const auto wave_volume = sound_wave_volume_table();
  // The 32-bit and 16-bit tables are serialised into bytes here; the 8-bit arrays are placed as
  // they are.
  std::vector<std::uint8_t> frequency(48);
  for (std::size_t k = 0; k < 12; ++k) put_u32(&frequency[4 * k], sound_frequency_table()[k]);
  std::vector<std::uint8_t> psg_frequency(24);
  for (std::size_t k = 0; k < 12; ++k) {
    // The signed value is reinterpreted as 16 bits and written low byte first: -2048 becomes
    // 0xF800, stored as 0x00, 0xF8.
    const auto v = static_cast<std::uint16_t>(sound_psg_frequency_table()[k]);
    psg_frequency[2 * k] = static_cast<std::uint8_t>(v);
    psg_frequency[2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  SoundTableOffsets o{};
  // Each table goes to its fixed offset; the position place returns is what the result records.
  o.scale = b.place(kSoundScaleTable, scale);
  o.frequency = b.place(kSoundFrequencyTable, frequency);
  o.psg_scale = b.place(kSoundPsgScaleTable, psg_scale);
  o.psg_frequency = b.place(kSoundPsgFrequencyTable, psg_frequency);
  o.noise = b.place(kSoundNoiseTable, noise);
  o.wave_volume = b.place(kSoundWaveVolumeTable, wave_volume);
  return o;
}

SoundFixture add_sound_fixture(RomBuilder& b) {
  SoundFixture f;
  // The returned offsets are discarded; the tables sit at the fixed kSound constants.
  add_sound_tables(b);

  // Waves.
  f.one_shot_wave = b.add(encode_wave(false, 0, 0, one_shot_samples()));
  f.loop_wave = b.add(encode_wave(true, 0, kLoopWaveStart, loop_samples()));
  std::vector<std::uint8_t> sine(64);
  for (std::size_t i = 0; i < sine.size(); ++i) {
    // Samples are signed values kept in 8 bits: i = 16 gives 100, i = 48 gives -100, stored as
    // 156.
    sine[i] =
        static_cast<std::uint8_t>(std::lround(100.0 * std::sin(static_cast<double>(i) * 6.283185307179586 / 64.0)));
  }
  const std::size_t sine_wave = b.add(encode_wave(true, 31536u * 1024u, 0, sine));
  // A header that declares 0xFFFFFF00 samples with no sample bytes after it.
  const std::size_t broken_wave = b.add(encode_wave_header(false, 0, 0, 0xFFFFFF00u));
  std::vector<std::uint8_t> triangle(16);
  for (std::size_t k = 0; k < 16; ++k) {
    const auto step = [](std::size_t i) { return i < 16 ? i : 31 - i; };
    // step rises 0 to 15 and falls back 15 to 0 over 32 positions, packed two per byte, high
    // nibble first: k = 0 gives 0x01, k = 8 gives 0xFE, k = 15 gives 0x10.
    triangle[k] = static_cast<std::uint8_t>(step(2 * k) << 4 | step(2 * k + 1));
  }
  const std::size_t wave_data = b.add(triangle);

  // Key split: keys below 60 play a square, the others the sine sample.
  const std::size_t split_group = b.allocate(24);
  b.write(split_group, square_voice(1, 60, 1, kFlatPsg));
  b.write(split_group + 12, direct_sound_voice(false, 60, sine_wave, kFlat));
  std::vector<std::uint8_t> key_map(128);
  // Key map value 0 selects the split group's first entry and 1 its second, so key 50 gets the
  // square and key 70 the sine voice.
  for (std::size_t k = 0; k < key_map.size(); ++k) key_map[k] = k < 60 ? 0 : 1;
  const std::size_t split_map = b.add(key_map);

  // Drum kit: 128 entries, three used.
  const std::size_t kit = b.allocate(128 * 12);
  // Entries are indexed by key at 12 bytes each, so key 36 sits at byte 432; every key not written
  // here keeps a zero entry.
  b.write(kit + 36 * 12, raw_voice(0x08, 60, 0x80 | 0x20, pointer_to(f.one_shot_wave), kFlat));
  b.write(kit + 38 * 12, noise_voice(60, 0, kFlatPsg));
  // Key 40's entry is itself a drum kit pointing back at this same kit.
  b.write(kit + 40 * 12, drum_kit_voice(kit));

  // Allocated after every wave and sub-group it references, since its entries hold their pointers.
  f.voice_group = b.allocate(kVoiceCount * 12);
  const auto voice = [&](std::uint8_t n, const std::array<std::uint8_t, 12>& e) {
    b.write(f.voice_group + 12u * n, e);
  };
  voice(kVoiceFixedOneShot, direct_sound_voice(true, 60, f.one_shot_wave, kFlat));
  voice(kVoiceFixedLoop, direct_sound_voice(true, 60, f.loop_wave, kFlat));
  voice(kVoiceResampled, direct_sound_voice(false, 60, sine_wave, {255, 0, 255, 128}));
  voice(kVoiceSquare1, square_voice(1, 60, 2, kFlatPsg));
  voice(kVoiceSquare2, square_voice(2, 60, 0, kFlatPsg));
  voice(kVoiceWave, wave_voice(60, wave_data, kFlatPsg));
  voice(kVoiceNoise, noise_voice(60, 0, kFlatPsg));
  voice(kVoiceNoiseShort, noise_voice(60, 1, kFlatPsg));
  voice(kVoiceKeySplit, key_split_voice(split_group, split_map));
  voice(kVoiceDrumKit, drum_kit_voice(kit));
  voice(kVoiceTimedSquare, square_voice(1, 60, 2, {1, 2, 8, 3}));
  voice(kVoiceTimedSample, direct_sound_voice(false, 60, sine_wave, {64, 200, 128, 200}));
  voice(kVoiceUnsupported, raw_voice(0x05, 60, 0, 0, {}));
  voice(kVoiceBrokenWave, direct_sound_voice(false, 60, broken_wave, kFlat));
  // The word is written raw, not through pointer_to.
  voice(kVoiceBrokenWaveData, raw_voice(0x03, 60, 0, 0x09FFFFF8u, kFlatPsg));

  const std::size_t g = f.voice_group;
  std::array<std::size_t, kSoundSongCount> songs{};
  std::array<std::uint16_t, kSoundSongCount> players{};
  // Every song number starts as this 4-byte song with no tracks and player 0; only the numbers
  // assigned below differ.
  const std::size_t silent = b.add(encode_song({0, 0, 0}, 0, {}));
  songs.fill(silent);

  songs[kSongSquare] = add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceSquare1, 72)});
  songs[kSongFixedOneShot] = add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceFixedOneShot, 60)});
  songs[kSongFixedLoop] = add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceFixedLoop, 60)});
  songs[kSongResampled] = add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceResampled, 60)});
  songs[kSongSquareDuty] = add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceSquare2, 72)});
  songs[kSongWave] = add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceWave, 72)});
  songs[kSongNoise] = add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceNoise, 60)});
  songs[kSongNoiseShort] = add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceNoiseShort, 60)});
  songs[kSongKeySplit] =
      add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceKeySplit, 50), held_note(b, kVoiceKeySplit, 70)});
  songs[kSongDrumKit] =
      add_song(b, {0, 0, 0}, g,
               {held_note(b, kVoiceDrumKit, 36), held_note(b, kVoiceDrumKit, 38), held_note(b, kVoiceDrumKit, 40)});
  songs[kSongUnsupported] = add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceUnsupported, 60)});

  {
    // Assembled twice: the first pass finds the labels the jumps of the second pass need.
    const auto commands = [](const std::array<std::size_t, 5>& to, std::array<std::size_t, 5>& at) {
      TrackAssembler t;
      t.op({0xBA, 0x05, 0xBB, 0x4B, 0xBD, kVoiceSquare1, 0xBE, 0x64, 0xBF, 0x40, 0xBC, 0x02,
            0xC8, 0x40, 0xC1, 0x04, 0xC0, 0x48,          0xC2, 0x10, 0xC3, 0x02, 0xC4, 0x20,
            0xC5, 0x00, 0xB5, 0xB9, 0x00, 0x00,          0x00, 0xCD, 0x08, 0x01});
      // Timed notes with running status, note offs with and without running status, volumes.
      t.op({0xD3, 0x3C, 0x64, 0x02, 0x3E, 0x84, 0xCE, 0x3C, 0x3E, 0xBE, 0x50, 0x40});
      t.jump(0xB2, to[0]).op({0xBE, 0x00});  // skipped
      // Each recorded label is the offset right after the preceding jump and its trailing ops.
      at[0] = t.label();
      // Calls nested four deep: the fourth is ignored; a return with an empty stack does nothing.
      t.jump(0xB3, to[1]).op({0x83, 0xC5, 0x01, 0x83, 0xC5, 0x02, 0x83, 0xB4, 0xB1});
      at[1] = t.label();
      t.jump(0xB3, to[2]).op({0xB4});
      at[2] = t.label();
      t.jump(0xB3, to[3]).op({0xB4});
      at[3] = t.label();
      t.jump(0xB3, to[4]).op({0xCF, 0x40, 0x82, 0xCE, 0xB4});
      at[4] = t.label();
      t.op({0xBE, 0x00, 0xB4});  // never reached
      return t;
    };
    std::array<std::size_t, 5> labels{};
    std::array<std::size_t, 5> again{};
    // First pass: the jump targets are whatever labels holds so far, since only the recorded
    // positions matter. Every jump is 5 bytes whatever its target, so the positions come out the
    // same in the second pass.
    commands(labels, labels);
    // Second pass: the jumps now use the positions found; again receives the same values and is
    // not read.
    const TrackAssembler track = commands(labels, again);
    TrackAssembler second;
    second.op({0xBD, kVoiceNoise, 0xBE, 0x7F, 0xD0, 0x3C, 0x7F, 0xB1});
    // Both tracks are added to the image separately and the song lists their two offsets.
    songs[kSongCommands] = add_song(b, {0, 0, 0}, g, {track.add_to(b), second.add_to(b)});
  }
  {
    TrackAssembler t;
    t.op({0xBD, kVoiceFixedLoop, 0xBE, 0x7F, 0xD7, 0x3C, 0x7F, 0x90, 0xB1});
    // The only song here with a nonzero third header byte.
    songs[kSongReverb] = add_song(b, {0, 0, 0xC0}, g, {t.add_to(b)});
  }
  {
    TrackAssembler t;
    t.op({0xBD, kVoiceSquare2, 0xBE, 0x7F, 0xD3, 0x48, 0x7F, 0x88, 0xB1});
    songs[kSongEffect] = add_song(b, {0, 10, 0}, g, {t.add_to(b)});
    // Player numbers go into the song table; songs not set here keep player 0.
    players[kSongEffect] = 1;
  }
  {
    TrackAssembler t;
    t.op({0xBD, kVoiceNoise, 0xBE, 0x7F, 0xD3, 0x3C, 0x7F, 0x88, 0xB1});
    songs[kSongPlayerSeven] = add_song(b, {0, 0, 0}, g, {t.add_to(b)});
    players[kSongPlayerSeven] = 7;
  }
  for (const auto& [song, voice_number, key] :
       {std::tuple{kSongTimedSquare, kVoiceTimedSquare, 72}, std::tuple{kSongTimedSample, kVoiceTimedSample, 60}}) {
    TrackAssembler t;
    // key is an int in the tuple, so it is cast to a byte like the voice number.
    t.op({0xBD, static_cast<std::uint8_t>(voice_number), 0xBE, 0x7F, 0xD3, static_cast<std::uint8_t>(key), 0x7F});
    const std::size_t loop = t.label();
    t.op({0xB0}).jump(0xB2, loop);
    songs[song] = add_song(b, {0, 0, 0}, g, {t.add_to(b)});
  }
  {
    TrackAssembler t;
    t.op({0xBD, kVoiceTimedSample, 0xBE, 0x7F, 0xCF, 0x3C, 0x7F, 0x88, 0xB1});
    songs[kSongReleaseTail] = add_song(b, {0, 0, 0}, g, {t.add_to(b)});
  }
  {
    TrackAssembler t;
    // Label 0 is the jump's own first byte, so the whole track is a single jump to itself.
    t.jump(0xB2, 0);
    songs[kSongRunaway] = add_song(b, {0, 0, 0}, g, {t.add_to(b)});
  }
  {
    std::vector<std::size_t> tracks;
    for (std::uint8_t k = 0; k < 8; ++k)
      tracks.push_back(held_note(b, kVoiceResampled, static_cast<std::uint8_t>(48 + 3 * k)));
    tracks.push_back(held_note(b, kVoiceSquare1, 72));
    tracks.push_back(held_note(b, kVoiceSquare2, 76));
    tracks.push_back(held_note(b, kVoiceWave, 67));
    tracks.push_back(held_note(b, kVoiceNoise, 60));
    songs[kSongBusy] = b.add(encode_song({0, 0, 0}, g, tracks));
  }

  // The game's own numbers: the battle's song is heard, and the title menu's cue is a short effect
  // on player 1, so the title song plays on under it.
  songs[kSongBattle] = songs[kSongSquare];
  songs[kSongTitleMenu] = songs[kSongEffect];
  // players is indexed apart from songs, so the player number has to be copied as well as the song
  // offset.
  players[kSongTitleMenu] = players[kSongEffect];

  std::vector<std::uint8_t> table(kSoundSongCount * 8);
  for (std::size_t n = 0; n < kSoundSongCount; ++n) {
    // Each entry: a 4-byte pointer, the player's low and high bytes, and two bytes left zero by
    // the vector.
    put_u32(&table[8 * n], pointer_to(songs[n]));
    table[8 * n + 4] = static_cast<std::uint8_t>(players[n]);
    table[8 * n + 5] = static_cast<std::uint8_t>(players[n] >> 8);
  }
  f.song_table = b.place(kSoundSongTable, table);

  // Broken songs, in their own table.
  f.broken_table = b.allocate(kBrokenSongCount * 8);
  // Every broken entry names player 2.
  const auto broken = [&](std::size_t n, std::uint32_t pointer) { write_entry(b, f.broken_table + 8 * n, pointer, 2); };
  // A raw pointer value, not one built from an image offset.
  broken(kBrokenEntryPointer, 0x0A000000u);
  {
    // held_note runs once, so all 17 entries are the same track offset, and the count byte becomes
    // 17.
    const std::vector<std::size_t> many(17, held_note(b, kVoiceSquare1, 60));
    auto header = encode_song({0, 0, 0}, g, many);
    broken(kBrokenTrackCount, pointer_to(b.add(header)));
  }
  {
    auto header = encode_song({0, 0, 0}, g, std::vector<std::size_t>{0});
    // With one track, bytes 8-11 hold that track's pointer, so the placeholder offset 0 is
    // replaced by a raw value. The header vector is reused, and the second add stores a copy
    // carrying the other value.
    put_u32(&header[8], 0x0A000000u);
    broken(kBrokenTrackPointer, pointer_to(b.add(header)));
    put_u32(&header[8], 0x09FFFFF0u);
    broken(kBrokenTrackOffEnd, pointer_to(b.add(header)));
  }
  broken(kBrokenWaveSize, pointer_to(add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceBrokenWave, 60)})));
  broken(kBrokenWaveData, pointer_to(add_song(b, {0, 0, 0}, g, {held_note(b, kVoiceBrokenWaveData, 60)})));
  {
    TrackAssembler t;
    // The track ends right after 0xB6; no bytes follow it.
    t.op({0xBD, kVoiceSquare1, 0xB6});
    broken(kBrokenCommand, pointer_to(add_song(b, {0, 0, 0}, g, {t.add_to(b)})));
  }
  return f;
}

}  // namespace romkit
