/*
 * Tests a sound driver that reads its pitch and volume tables and its songs from a shared ROM
 * image built with romkit, and renders one frame of interleaved left/right 16-bit samples per
 * `frame()` call. Most tests build a fresh driver over one lazily built fixture image, start songs
 * with `play_song`, step frames and then inspect players, tracks, channel slots and voices. Other
 * tests call the driver's free functions directly: voice choice, release lookup, reverb, pitch and
 * sample mixing. The last tests feed broken, mutated and random song data and check that every
 * failure comes back as an `M4aError` and never as a crash or hang.
 */
#include "gba-runtime/apu/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "base/bytes.hpp"
#include "romkit/builder.hpp"
#include "romkit/fixture.hpp"
#include "romkit/sound.hpp"

namespace {

using formats::M4aError;
using gba::SoundDriver;
using Rom = std::shared_ptr<const std::vector<std::uint8_t>>;

// Pairs the shared image with the offsets `add_sound_fixture` reported, such as the broken-song
// table and the voice group, so tests can point configs and readers into the image.
struct Fixture {
  Rom rom;
  romkit::SoundFixture sound;
};

// The sound fixture alone, with the offsets of its broken-song table.
const Fixture& fixture() {
  // A function-local static built by an immediately called lambda, so the image is assembled once
  // and every test and driver shares that one read-only vector through the `shared_ptr`.
  static const Fixture f = [] {
    romkit::RomBuilder b;
    b.write_header();
    const auto sound = romkit::add_sound_fixture(b);
    // `take()` is called on an rvalue builder, so the builder is consumed and its bytes move into
    // the shared vector.
    return Fixture{std::make_shared<const std::vector<std::uint8_t>>(std::move(b).take()), sound};
  }();
  return f;
}

// Each call returns a new driver with its own players and voices, so tests never see state left by
// another test; only the image is shared.
SoundDriver game_driver() { return SoundDriver(fixture().rom, gba::game_sound_config(*fixture().rom)); }

// Starts from the game's config and swaps only the song table and count, so the broken songs play
// with the real pitch and volume tables and voice data.
SoundDriver broken_driver() {
  auto config = gba::game_sound_config(*fixture().rom);
  config.song_table = fixture().sound.broken_table;
  config.song_count = romkit::kBrokenSongCount;
  return SoundDriver(fixture().rom, config);
}

// Concatenates `count` frames. A failed frame is reported as a test failure and ends the loop, so
// the result can be shorter than `count` × 1056 samples.
std::vector<std::int16_t> frames(SoundDriver& d, int count) {
  std::vector<std::int16_t> out;
  for (int i = 0; i < count; ++i) {
    auto f = d.frame();
    EXPECT_TRUE(f.has_value());
    if (!f) break;
    out.insert(out.end(), f->begin(), f->end());
  }
  return out;
}

// Frames alternate left and right samples, so `which` 0 gives the left side and 1 gives the right.
// For 10 frames each side holds 5,280 samples.
std::vector<std::int16_t> side(const std::vector<std::int16_t>& out, std::size_t which) {
  std::vector<std::int16_t> s;
  for (std::size_t i = which; i < out.size(); i += 2) s.push_back(out[i]);
  return s;
}

// Counts changes between positive and non-positive, so zero sits with the negatives: {5, 0, -3, 4}
// gives 2, at 5→0 and at -3→4.
int sign_changes(const std::vector<std::int16_t>& s) {
  int n = 0;
  for (std::size_t i = 1; i < s.size(); ++i) n += (s[i] > 0) != (s[i - 1] > 0) ? 1 : 0;
  return n;
}

// Turns a frame's expected result into an optional error, nullopt on success, so the error can be
// compared with a case's expected value.
std::optional<M4aError> frame_error(SoundDriver& d) {
  auto out = d.frame();
  if (out) return std::nullopt;
  return out.error();
}

bool all_zero(std::span<const std::int16_t> s) {
  return std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; });
}

// Both fixture revisions must give the same six tables and a square song that makes sound within
// two frames.
TEST(SoundDriver, ReadsItsTablesInBothRevisions) {
  for (const auto revision : {romkit::Revision::R1, romkit::Revision::R0}) {
    const auto rom = romkit::make_fixture_rom(revision);
    const auto tables = gba::read_driver_tables(rom, gba::game_sound_config(rom));
    EXPECT_EQ(tables.scale, romkit::sound_scale_table());
    EXPECT_EQ(tables.frequency, romkit::sound_frequency_table());
    EXPECT_EQ(tables.psg_scale, romkit::sound_psg_scale_table());
    EXPECT_EQ(tables.psg_frequency, romkit::sound_psg_frequency_table());
    EXPECT_EQ(tables.noise, romkit::sound_noise_table());
    EXPECT_EQ(tables.wave_volume, romkit::sound_wave_volume_table());
    SoundDriver d(std::make_shared<const std::vector<std::uint8_t>>(rom), gba::game_sound_config(rom));
    ASSERT_TRUE(d.play_song(romkit::kSongSquare).has_value());
    EXPECT_FALSE(all_zero(frames(d, 2)));
  }
  // Tables beyond the image read as zeros; the driver is still made.
  const std::vector<std::uint8_t> tiny(0x100, 0xFF);
  EXPECT_EQ(gba::read_driver_tables(tiny, gba::game_sound_config(tiny)), gba::DriverTables{});
  // The requested master volume of 99 is expected to read back as 15.
  SoundDriver d(std::make_shared<const std::vector<std::uint8_t>>(tiny), gba::SoundConfig{.master_volume = 99});
  EXPECT_EQ(d.master_volume(), 15);
  // With no song table in the image, starting song 0 fails as a truncated read at offset 0 and
  // does not throw.
  EXPECT_EQ(d.play_song(0), base::unexpected(M4aError{M4aError::Truncated{0}}));
}

// Each song runs 120 frames. Every frame must hold 1,056 samples, each a multiple of 64, and the
// song must sound in some frame exactly when `sounds` is set.
TEST(SoundDriver, EveryFrameIs1056SamplesOfSixtyFourths) {
  struct Case {
    std::size_t song;
    bool sounds;
  };
  // 21, 77 and 133 are song numbers in the fixture's table that are expected to start without
  // error and stay silent.
  const Case cases[] = {
      {romkit::kSongSilent, false},
      {romkit::kSongSquare, true},
      {romkit::kSongFixedOneShot, true},
      {romkit::kSongFixedLoop, true},
      {romkit::kSongResampled, true},
      {romkit::kSongSquareDuty, true},
      {romkit::kSongWave, true},
      {romkit::kSongNoise, true},
      {romkit::kSongNoiseShort, true},
      {romkit::kSongKeySplit, true},
      {romkit::kSongDrumKit, true},
      {romkit::kSongCommands, true},
      {romkit::kSongReverb, true},
      {romkit::kSongEffect, true},
      {romkit::kSongPlayerSeven, true},
      {romkit::kSongTimedSquare, true},
      {romkit::kSongTimedSample, true},
      {romkit::kSongRunaway, false},
      {romkit::kSongBusy, true},
      {romkit::kSongUnsupported, false},
      {romkit::kSongReleaseTail, true},
      {21, false},
      {77, false},
      {133, false},
  };
  for (const auto& c : cases) {
    auto d = game_driver();
    ASSERT_TRUE(d.play_song(c.song).has_value()) << c.song;
    bool sounded = false;
    for (int i = 0; i < 120; ++i) {
      auto out = d.frame();
      ASSERT_TRUE(out.has_value()) << c.song;
      ASSERT_EQ(out->size(), 1056u);
      // C++ `%` keeps the dividend's sign, and -128 % 64 is still 0, so negative samples pass this
      // check too.
      EXPECT_TRUE(std::all_of(out->begin(), out->end(), [](std::int16_t v) { return v % 64 == 0; })) << c.song;
      sounded = sounded || !all_zero(*out);
    }
    EXPECT_EQ(sounded, c.sounds) << c.song;
  }
}

// For each note from 0 to 177, stepping fine pitch from 1 to 255 must never lower the frequency or
// go past the next note's frequency at fine pitch 0.
TEST(SoundDriver, SamplePitchRisesWithFinePitchUpToTheNextNote) {
  const auto rom = romkit::make_fixture_rom();
  const auto tables = gba::read_driver_tables(rom, gba::game_sound_config(rom));
  for (int note = 0; note < 178; ++note) {
    const std::uint32_t next = gba::sample_frequency(tables, note + 1, 0);
    std::uint32_t previous = gba::sample_frequency(tables, note, 0);
    for (int fine = 1; fine < 256; ++fine) {
      const std::uint32_t f = gba::sample_frequency(tables, note, static_cast<std::uint8_t>(fine));
      ASSERT_GE(f, previous) << "note " << note << " fine " << fine;
      ASSERT_LE(f, next) << "note " << note << " fine " << fine;
      previous = f;
    }
  }
}

TEST(SoundDriver, SilenceIsAllZeros) {
  auto d = game_driver();
  // Before any frame has been rendered the output buffer must already be all zeros.
  EXPECT_TRUE(all_zero(d.output()));
  EXPECT_TRUE(all_zero(frames(d, 3)));
}

// The first frame is dropped so the measured frames start with the note already playing. The next
// 10 frames give 5,280 samples per side.
TEST(SoundDriver, FullLevelToneVoicesHoldTheirAmplitudeAndPitch) {
  auto d = game_driver();
  ASSERT_TRUE(d.play_song(romkit::kSongSquare).has_value());
  frames(d, 1);
  const auto out = frames(d, 10);
  // Every sample must sit at +7680 or -7680. That is 120 × 64, in line with the multiples-of-64
  // rule.
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t v) { return v == 7680 || v == -7680; }));
  // 512 Hz crosses zero 1,024 times a second: 171.4 times in 5,280 samples.
  for (const std::size_t s : {0u, 1u}) {
    const int changes = sign_changes(side(out, s));
    EXPECT_GE(changes, 170);
    EXPECT_LE(changes, 173);
  }

  auto narrow = game_driver();
  ASSERT_TRUE(narrow.play_song(romkit::kSongSquareDuty).has_value());
  frames(narrow, 1);
  const auto left = side(frames(narrow, 10), 0);
  // Since highs and lows together must make up all 5,280 left samples, the voice never sits
  // between its two levels. About an eighth of them must be high.
  const auto highs = std::count(left.begin(), left.end(), std::int16_t{7680});
  EXPECT_EQ(highs + std::count(left.begin(), left.end(), std::int16_t{-7680}), 5280);
  EXPECT_NEAR(static_cast<double>(highs) / 5280.0, 0.125, 0.01);

  // The wave voice at full level: the triangle's steps as odd multiples of 512; key 72 plays its 32
  // steps 256 times a second.
  auto wave = game_driver();
  ASSERT_TRUE(wave.play_song(romkit::kSongWave).has_value());
  frames(wave, 1);
  const auto triangle = side(frames(wave, 10), 1);
  // Negative odd multiples of 512 leave -512 under C++ `%`: -1536 % 1024 is -512, and 7680 % 1024
  // is 512.
  EXPECT_TRUE(std::all_of(triangle.begin(), triangle.end(),
                          [](std::int16_t v) { return v % 1024 == 512 || v % 1024 == -512; }));
  EXPECT_EQ(*std::max_element(triangle.begin(), triangle.end()), 7680);
  EXPECT_EQ(*std::min_element(triangle.begin(), triangle.end()), -7680);
  // 256 cycles a second give 512 crossings a second. Over 5,280 samples at 31,536 per second
  // (0.1674 s) that is about 85.7, hence 84 to 87.
  const int wave_changes = sign_changes(triangle);
  EXPECT_GE(wave_changes, 84);
  EXPECT_LE(wave_changes, 87);

  // Noise at full level: only the two extremes.
  for (const std::size_t song : {romkit::kSongNoise, romkit::kSongNoiseShort}) {
    auto noise = game_driver();
    ASSERT_TRUE(noise.play_song(song).has_value());
    const auto hiss = frames(noise, 5);
    EXPECT_TRUE(std::all_of(hiss.begin(), hiss.end(), [](std::int16_t v) { return v == 7680 || v == -7680; })) << song;
    EXPECT_GT(sign_changes(side(hiss, 0)), 10) << song;
  }
}

TEST(SoundDriver, FixedRateSamplesPlayByteForByte) {
  // Volume 127 at the centre with velocity 127 gives voice volumes 126 and 124; with master volume 14
  // and level 255 the mix volume is ((15 * 255) >> 4) * 250 >> 9 = 116.
  const auto expected = [](std::uint8_t sample) {
    // The signed sample is scaled by the mix volume, shifted down 8 bits with an arithmetic shift,
    // and then scaled by 4 and by 64. Byte 0x40 (64) gives 64 × 116 = 7424, then 29 after >> 8,
    // then 7424 after × 4 × 64.
    return static_cast<std::int16_t>(((static_cast<std::int8_t>(sample) * 116) >> 8) * 4 * 64);
  };
  struct Case {
    std::size_t song;
    std::vector<std::uint8_t> bytes;  // what the first 3 frames play, in order
  };
  const auto one_shot = romkit::one_shot_samples();
  const auto loop = romkit::loop_samples();
  // The expected loop output is the whole wave once, then bytes from `kLoopWaveStart` repeated
  // with a period of 200 until three frames' worth is filled.
  std::vector<std::uint8_t> looped;
  for (std::size_t i = 0; i < 3 * gba::kFrameSamples; ++i) {
    looped.push_back(i < loop.size() ? loop[i] : loop[romkit::kLoopWaveStart + (i - loop.size()) % 200]);
  }
  const Case cases[] = {{romkit::kSongFixedOneShot, one_shot}, {romkit::kSongFixedLoop, looped}};
  for (const auto& c : cases) {
    auto d = game_driver();
    ASSERT_TRUE(d.play_song(c.song).has_value());
    const auto out = frames(d, 3);
    for (std::size_t i = 0; i < 3 * gba::kFrameSamples; ++i) {
      // Past the one-shot's last byte the voice has ended, so every remaining sample must be 0.
      const std::int16_t want = i < c.bytes.size() ? expected(c.bytes[i]) : 0;
      // Left and right must be equal, which matches a centred voice.
      ASSERT_EQ(out[2 * i], want) << c.song << " sample " << i;
      ASSERT_EQ(out[2 * i + 1], want) << c.song << " sample " << i;
    }
  }
}

TEST(SoundDriver, ResampledSampleFollowsItsPitch) {
  // The 64-byte sine plays one byte per output sample on key 60: 31,536 / 64 = 492.75 Hz.
  auto d = game_driver();
  ASSERT_TRUE(d.play_song(romkit::kSongResampled).has_value());
  // 492.75 Hz gives 985.5 crossings a second; over 0.1674 s that is about 165, hence 163 to 167.
  const int changes = sign_changes(side(frames(d, 10), 0));
  EXPECT_GE(changes, 163);
  EXPECT_LE(changes, 167);
}

// Slots list the sample voices first and then the PSG voices, so the square and noise voices sit
// at `kSampleVoices` plus their PSG index.
TEST(SoundDriver, KeySplitsDrumKitsAndUnsupportedVoices) {
  auto split = game_driver();
  ASSERT_TRUE(split.play_song(romkit::kSongKeySplit).has_value());
  frames(split, 1);
  EXPECT_TRUE(gba::voice_sounds(split.psg_voices()[gba::kPsgSquare1].status)) << "key 50: the square";
  EXPECT_EQ(split.psg_voices()[gba::kPsgSquare1].duty, 1);
  EXPECT_TRUE(gba::voice_sounds(split.sample_voices()[0].status)) << "key 70: the sample";

  auto kit = game_driver();
  ASSERT_TRUE(kit.play_song(romkit::kSongDrumKit).has_value());
  frames(kit, 1);
  // Only two notes count: the kit's nested kit entry never starts a voice.
  EXPECT_EQ(kit.note_counter(), 2u) << "the nested kit entry is dropped";
  const auto& slot = kit.slots()[0];
  EXPECT_TRUE(slot.active);
  EXPECT_EQ(slot.key, 36);
  EXPECT_EQ(slot.played_key, 60);
  // The kit entry's rhythm pan of -64 is expected to give an uneven split, with 63 on the right
  // and 186 on the left.
  EXPECT_EQ(slot.rhythm_pan, -64);
  EXPECT_EQ(kit.sample_voices()[0].right_volume, 63);
  EXPECT_EQ(kit.sample_voices()[0].left_volume, 186);
  EXPECT_TRUE(kit.slots()[gba::kSampleVoices + gba::kPsgNoise].active);

  auto unsupported = game_driver();
  ASSERT_TRUE(unsupported.play_song(romkit::kSongUnsupported).has_value());
  frames(unsupported, 1);
  // A note on an unsupported voice still counts, but it leaves every slot inactive.
  EXPECT_EQ(unsupported.note_counter(), 1u);
  EXPECT_TRUE(std::none_of(unsupported.slots().begin(), unsupported.slots().end(),
                           [](const gba::ChannelSlot& s) { return s.active; }));
}

TEST(SoundDriver, CommandsSongPlaysToItsEnd) {
  auto d = game_driver();
  ASSERT_TRUE(d.play_song(romkit::kSongCommands).has_value());
  frames(d, 1);
  // After one frame the track's controls, its wait and its last key must reflect the commands read
  // so far.
  const auto& track = d.players()[0].tracks[0];
  EXPECT_EQ(track.priority, 5);
  EXPECT_EQ(d.players()[0].tempo_step, 150u);
  EXPECT_EQ(track.volume, 100);
  EXPECT_EQ(track.key_shift, 2);
  EXPECT_EQ(track.bend, 0x48);
  EXPECT_EQ(track.bend_range, 4);
  EXPECT_EQ(track.lfo_delay, 2);
  EXPECT_EQ(track.mod_depth, 32);
  EXPECT_EQ(track.last_key, 62);
  EXPECT_EQ(track.wait, 4u);
  // The slot right after the sample voices is the first square, and it must hold the
  // running-status note's key 62 with the track's priority 5.
  EXPECT_EQ(d.slots()[gba::kSampleVoices].key, 62) << "the running-status note took the square";
  EXPECT_EQ(d.slots()[gba::kSampleVoices].priority, 5);
  int frame = 1;
  // The loop stops after 400 frames, so a song that never ends fails the next check and does not
  // hang the test.
  while (d.players()[0].active && frame < 400) {
    frames(d, 1);
    ++frame;
  }
  EXPECT_FALSE(d.players()[0].active);
  EXPECT_EQ(d.note_counter(), 4u) << "two timed notes, the tie inside the calls and the second track's note";
}

// A driver over the sound tables and one song of the given tracks, whose voice group holds square
// voice 1 (voice 0) and square voice 2 (voice 1).
SoundDriver one_song_driver(const std::vector<romkit::TrackAssembler>& tracks) {
  romkit::RomBuilder b;
  b.write_header();
  romkit::add_sound_tables(b);
  const std::size_t group = b.allocate(24);
  b.write(group, romkit::square_voice(1, 60, 2, {255, 0, 255, 0}));
  b.write(group + 12, romkit::square_voice(2, 60, 2, {255, 0, 255, 0}));
  std::vector<std::size_t> offsets;
  for (const auto& t : tracks) offsets.push_back(t.add_to(b));
  const std::size_t song = b.add(romkit::encode_song({0, 0, 0}, group, offsets));
  const std::size_t table = b.allocate(8);
  // Song pointers are stored as GBA cartridge bus addresses, which map image offset 0 to
  // 0x08000000.
  b.write_u32(table, static_cast<std::uint32_t>(0x08000000u + song));
  auto rom = std::make_shared<const std::vector<std::uint8_t>>(std::move(b).take());
  auto config = gba::game_sound_config(*rom);
  // The game config supplies the table offsets, and only the song table is redirected to the new
  // one-song table.
  config.song_table = table;
  config.song_count = 1;
  return SoundDriver(rom, config);
}

TEST(SoundDriver, ANoteKeepsTheVoiceAndPriorityItWasReadWith) {
  const auto square = [](const gba::SoundDriver& d, std::size_t psg) { return d.slots()[gba::kSampleVoices + psg]; };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> before;   // commands before the two notes
    std::vector<std::uint8_t> between;  // commands between them
    int frames;
  };
  const Case cases[] = {
      // voice 0, priority 7, key 60; then voice 1, priority 3, key 72; all in the first tick.
      {"one tick", {0xBE, 0x7F, 0xBD, 0x00, 0xBA, 0x07, 0xCF, 0x3C, 0x7F}, {0xBD, 0x01, 0xBA, 0x03}, 1},
      // Tempo 150 runs two ticks a frame from the second frame on: the notes fall in one frame but
      // in two ticks.
      {"two ticks of one frame",
       {0xBB, 0x96, 0xBE, 0x7F, 0x81, 0xBD, 0x00, 0xBA, 0x07, 0xCF, 0x3C, 0x7F},
       {0x81, 0xBD, 0x01, 0xBA, 0x03},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    romkit::TrackAssembler t;
    for (const std::uint8_t byte : c.before) t.op({byte});
    for (const std::uint8_t byte : c.between) t.op({byte});
    // Key 0x48 is 72, the key expected on square 2. The trailing bytes follow that second note.
    t.op({0xCF, 0x48, 0x7F, 0xB0, 0xB0, 0xB1});
    auto d = one_song_driver({t});
    ASSERT_TRUE(d.play_song(0).has_value());
    // The one-tick case runs zero frames here, so its first check is on a driver that has rendered
    // nothing.
    frames(d, c.frames - 1);
    EXPECT_EQ(d.note_counter(), 0u) << "both notes come in the last frame";
    frames(d, 1);
    EXPECT_EQ(d.note_counter(), 2u);
    // Each note must keep the voice and priority that were current when it was read, even though
    // the second note's commands change both before the frame ends.
    EXPECT_TRUE(square(d, gba::kPsgSquare1).active);
    EXPECT_EQ(square(d, gba::kPsgSquare1).key, 60);
    EXPECT_EQ(square(d, gba::kPsgSquare1).priority, 7);
    EXPECT_TRUE(square(d, gba::kPsgSquare2).active);
    EXPECT_EQ(square(d, gba::kPsgSquare2).key, 72);
    EXPECT_EQ(square(d, gba::kPsgSquare2).priority, 3);
  }
}

TEST(SoundDriver, SongControl) {
  auto d = game_driver();
  const std::size_t table = gba::game_sound_config(*fixture().rom).song_table;
  // Song table entries are 8 bytes, so song 134's entry starts at table + 1072 (134 × 8). A song
  // that fails to start counts as stopped.
  EXPECT_EQ(d.play_song(134), base::unexpected(M4aError{M4aError::Truncated{table + 1072}}));
  EXPECT_TRUE(d.is_song_stopped(134));

  ASSERT_TRUE(d.play_song(romkit::kSongPlayerSeven).has_value());
  EXPECT_TRUE(d.players()[3].active);

  ASSERT_TRUE(d.play_song(romkit::kSongReverb).has_value());
  // The reverb level set by the reverb song stays in place when a later song without reverb
  // starts.
  EXPECT_EQ(d.reverb_level(), 64);
  ASSERT_TRUE(d.play_song(romkit::kSongSquare).has_value());
  EXPECT_EQ(d.reverb_level(), 64) << "a song without reverb keeps the level";

  frames(d, 3);
  const auto before = d.players()[0];
  const auto notes = d.note_counter();
  // The square song is still playing on player 0, so this call must leave its tempo counter, track
  // position and note count unchanged.
  ASSERT_TRUE(d.play_song_unless_playing(romkit::kSongSquare).has_value());
  EXPECT_EQ(d.players()[0].tempo_counter, before.tempo_counter);
  EXPECT_EQ(d.players()[0].tracks[0].position, before.tracks[0].position);
  EXPECT_EQ(d.note_counter(), notes);
  // The fixed-loop song is reported stopped because its player is busy with the square song.
  EXPECT_TRUE(d.is_song_stopped(romkit::kSongFixedLoop)) << "its player plays another song";

  ASSERT_TRUE(d.play_song(romkit::kSongFixedLoop).has_value());
  frames(d, 2);
  // Now the fixed-loop song holds player 0, so the square song restarts from its beginning, with a
  // track wait of 0.
  ASSERT_TRUE(d.play_song_unless_playing(romkit::kSongSquare).has_value());
  EXPECT_EQ(d.players()[0].song, romkit::kSongSquare);
  EXPECT_EQ(d.players()[0].tracks[0].wait, 0u) << "started from its beginning";
  // Song 200 fails at table + 1600 (200 × 8), the same way through either start call.
  EXPECT_EQ(d.play_song_unless_playing(200), base::unexpected(M4aError{M4aError::Truncated{table + 1600}}));

  // A failed start changes nothing.
  auto broken = broken_driver();
  ASSERT_TRUE(broken.play_song(romkit::kBrokenWaveData).has_value());
  const auto song = broken.players()[2].song;
  // The start fails on the track count, and player 2 must keep its previous song and stay active.
  EXPECT_FALSE(broken.play_song(romkit::kBrokenTrackCount).has_value());
  EXPECT_EQ(broken.players()[2].song, song);
  EXPECT_TRUE(broken.players()[2].active);
}

TEST(SoundDriver, SongStopsTheFrameAfterItsLastTrackEnds) {
  auto d = game_driver();
  ASSERT_TRUE(d.play_song(romkit::kSongEffect).has_value());
  int frame = 0;
  // Stepping stops at the frame where track 0 of player 1 ends, with a cap of 50 frames.
  while (!d.players()[1].tracks[0].ended && frame < 50) {
    frames(d, 1);
    ++frame;
  }
  EXPECT_EQ(frame, 9) << "note, then a wait of 8";
  EXPECT_FALSE(d.is_song_stopped(romkit::kSongEffect));
  frames(d, 1);
  // The player goes inactive only on the frame after its last track ended.
  EXPECT_TRUE(d.is_song_stopped(romkit::kSongEffect));
  EXPECT_FALSE(d.players()[1].active);
}

TEST(SoundDriver, StoppingPlayers) {
  auto d = game_driver();
  ASSERT_TRUE(d.play_song(romkit::kSongBusy).has_value());
  ASSERT_TRUE(d.play_song(romkit::kSongEffect).has_value());
  frames(d, 3);
  // Only player 0 stops; player 1 keeps running.
  d.stop_first_player();
  EXPECT_FALSE(d.players()[0].active);
  EXPECT_TRUE(d.players()[1].active);
  // Stopping all players must free every slot and zero every sample and PSG voice status, so the
  // next frame is silent.
  d.stop_all_players();
  EXPECT_TRUE(std::none_of(d.slots().begin(), d.slots().end(), [](const gba::ChannelSlot& s) { return s.active; }));
  for (const auto& v : d.sample_voices()) EXPECT_EQ(v.status, 0);
  for (const auto& v : d.psg_voices()) EXPECT_EQ(v.status, 0);
  EXPECT_TRUE(all_zero(frames(d, 1)));

  // A voice released by its track's end no longer has an owner: stopping the players leaves it to its
  // release.
  auto tail = game_driver();
  ASSERT_TRUE(tail.play_song(romkit::kSongReleaseTail).has_value());
  frames(tail, 9);
  ASSERT_TRUE(tail.players()[0].tracks[0].ended);
  // Once its track has ended, the voice's slot is inactive while the voice itself has its release
  // bit set.
  EXPECT_FALSE(tail.slots()[0].active);
  EXPECT_EQ(tail.sample_voices()[0].status & gba::kStatusRelease, gba::kStatusRelease);
  tail.stop_all_players();
  // The released voice has no slot, so stopping every player leaves it sounding, and the next
  // frame is not silent.
  EXPECT_TRUE(gba::voice_sounds(tail.sample_voices()[0].status));
  EXPECT_FALSE(all_zero(frames(tail, 1)));
}

TEST(SoundDriver, SampleVoiceChoice) {
  struct Case {
    const char* name;
    // Every slot belongs to player 0, track 2. Only the priorities differ between cases.
    std::vector<int> priorities;         // the eight voices' slot priorities (track 2 of player 0)
    std::vector<std::size_t> releasing;  // voices releasing
    std::vector<std::size_t> silent;     // voices silent
    int priority;
    int key;
    std::optional<std::size_t> chosen;
  };
  const std::vector<int> fives(8, 5);
  const Case cases[] = {
      {"same track, equal priority", fives, {}, {}, 5, 3, 7},
      {"higher track number", fives, {}, {}, 5, 6, std::nullopt},
      {"lower track number", fives, {}, {}, 5, 1, 7},
      {"lower priority", fives, {}, {}, 4, 1, std::nullopt},
      {"higher priority", fives, {}, {}, 6, 99, 7},
      {"a silent voice first", fives, {5}, {3}, 1, 99, 3},
      {"releasing voices before playing ones", fives, {2, 5}, {}, 1, 99, 5},
      {"releasing voice of higher priority", {5, 5, 5, 5, 5, 9, 5, 5}, {2, 5}, {}, 1, 99, 2},
      {"the weakest playing voice", {5, 3, 5, 3, 5, 5, 5, 5}, {}, {}, 5, 3, 3},
  };
  for (const auto& c : cases) {
    gba::Slots slots{};
    gba::SampleVoices voices{};
    for (std::size_t i = 0; i < 8; ++i) {
      slots[i] = gba::ChannelSlot{
          .player = 0, .track = 2, .priority = static_cast<std::uint8_t>(c.priorities[i]), .active = true};
      // Every voice starts in sustain. The two lists below then override chosen voices.
      voices[i].status = gba::kPhaseSustain;
    }
    for (const auto i : c.releasing) voices[i].status = gba::kStatusRelease;
    // Silent is applied after releasing, so a voice listed in both ends up silent.
    for (const auto i : c.silent) voices[i].status = 0;
    // Across these cases the choice prefers a silent voice, then a releasing one of the lowest
    // priority, then the playing voice with the lowest priority. Among equals it takes the last
    // index, or none when the new note's priority and key lose.
    EXPECT_EQ(gba::choose_sample_voice(slots, voices, c.priority, c.key), c.chosen) << c.name;
  }
}

TEST(SoundDriver, NoteOffAndToneVoiceChoice) {
  gba::Slots slots{};
  gba::SampleVoices samples{};
  gba::PsgVoices psg{gba::PsgChannel::initial(0), gba::PsgChannel::initial(1), gba::PsgChannel::initial(2),
                     gba::PsgChannel::initial(3)};
  // Gives slot `i` to player 1 with the given track, key and sequence. Indices below 8 set a
  // sample voice's status and the rest set PSG voice `i - 8`.
  const auto own = [&](std::size_t i, std::uint8_t track, std::uint8_t key, std::uint64_t sequence,
                       std::uint8_t status) {
    slots[i] = gba::ChannelSlot{.player = 1, .track = track, .sequence = sequence, .key = key, .active = true};
    if (i < 8) {
      samples[i].status = status;
    } else {
      psg[i - 8].status = status;
    }
  };
  own(0, 4, 60, 4, 1);
  own(1, 4, 60, 7, 1);
  own(2, 4, 60, 9, gba::kStatusRelease);
  own(3, 5, 60, 12, 1);
  // Among unreleased voices of player 1, track 4, key 60, the highest sequence (7, slot 1) wins.
  // Slot 2's release bit keeps its 9 out.
  EXPECT_EQ(gba::find_release_voice(slots, samples, psg, 1, 4, 60), 1u) << "the newest unreleased voice";
  EXPECT_EQ(gba::find_release_voice(slots, samples, psg, 1, 4, 61), std::nullopt);
  EXPECT_EQ(gba::find_release_voice(slots, samples, psg, 0, 4, 60), std::nullopt);
  own(9, 4, 60, 7, 2);
  // Slot 9 ties slot 1 at sequence 7 and wins because it is a tone voice.
  EXPECT_EQ(gba::find_release_voice(slots, samples, psg, 1, 4, 60), 9u) << "a tone voice wins a tie";
  own(6, 4, 60, 8, 1);
  own(7, 4, 60, 8, 1);
  // Slots 6 and 7 now lead at sequence 8, and the higher index, 7, is returned.
  EXPECT_EQ(gba::find_release_voice(slots, samples, psg, 1, 4, 60), 7u) << "a higher index wins a tie";

  struct Case {
    const char* name;
    std::uint8_t status;
    int slot_priority;
    int note_priority;
    int note_key;  // the slot's key is 16 + 3 + 1 = 20
    bool available;
  };
  const Case cases[] = {
      {"silent", 0, 200, 0, 99, true},
      {"releasing", gba::kStatusRelease, 200, 0, 99, true},
      {"higher priority playing", 1, 6, 5, 1, false},
      {"lower priority playing", 1, 4, 5, 99, true},
      {"equal, later track", 1, 5, 5, 21, false},
      {"equal, same track", 1, 5, 5, 20, true},
  };
  // Every case uses a slot of player 1, track 3, and a PSG voice whose status is set from the
  // case.
  for (const auto& c : cases) {
    gba::ChannelSlot slot{
        .player = 1, .track = 3, .priority = static_cast<std::uint8_t>(c.slot_priority), .active = true};
    auto voice = gba::PsgChannel::initial(0);
    voice.status = c.status;
    // Silent and releasing voices are available whatever the priorities. A playing voice is not
    // available to a lower priority. With equal priorities the note key decides: 20 matches the
    // slot and is available, while 21 is not.
    EXPECT_EQ(gba::psg_voice_available(slot, voice, c.note_priority, c.note_key), c.available) << c.name;
  }
}

TEST(SoundDriver, GateAndEnvelopesFrameByFrame) {
  struct Case {
    const char* name;
    std::size_t song;
    std::size_t voice;        // slot index
    std::vector<int> levels;  // after each frame, -1 once silent
  };
  const Case cases[] = {
      // Attack 1, decay 2, sustain 8, release 3; released on the 4th tick after the note.
      {"square", romkit::kSongTimedSquare, 8, {0, 1, 2, 3, 3, 3, 3, 2, 2, 2, 1, 1, 1, -1}},
      // Attack 64, decay 200, sustain 128, release 200.
      {"sample", romkit::kSongTimedSample, 0, {64, 128, 192, 255, 199, 155, 121, 94, 73, 57, 44, 34,
                                               26, 20,  15,  11,  8,   6,   4,   3,  2,  1,  -1}},
  };
  for (const auto& c : cases) {
    auto d = game_driver();
    ASSERT_TRUE(d.play_song(c.song).has_value());
    std::vector<int> levels;
    std::vector<bool> released;
    for (std::size_t f = 0; f < c.levels.size(); ++f) {
      frames(d, 1);
      // Slot indices below 8 name sample voices, and from 8 on they name PSG voices `c.voice - 8`.
      const std::uint8_t status = c.voice < 8 ? d.sample_voices()[c.voice].status : d.psg_voices()[c.voice - 8].status;
      const std::uint8_t level = c.voice < 8 ? d.sample_voices()[c.voice].level : d.psg_voices()[c.voice - 8].level;
      // The level is recorded only while the voice still sounds; otherwise -1 marks it silent.
      levels.push_back(gba::voice_sounds(status) ? level : -1);
      released.push_back((status & gba::kStatusRelease) != 0);
    }
    // From 255 on, the expected sample levels follow level × 200 >> 8 each frame: 255 → 199 → 155
    // → 121, down to 1 → 0, which ends the voice.
    EXPECT_EQ(levels, c.levels) << c.name;
    // The release bit must be clear after the 4th frame and set after the 5th.
    EXPECT_FALSE(released[3]) << c.name;
    EXPECT_TRUE(released[4]) << c.name;
    EXPECT_FALSE(d.slots()[c.voice].active) << c.name << ": a silent voice frees its slot";
  }
}

TEST(SoundDriver, Reverb) {
  struct Case {
    std::int8_t older, next;
    std::uint8_t level;
    std::int8_t result;
  };
  const Case cases[] = {{-128, -128, 64, -63}, {10, 20, 64, 7}, {-1, -1, 50, 0}, {127, 127, 127, 126}, {5, -5, 100, 0}};
  for (const auto& c : cases) {
    // Fixed input and output pairs for `reverb_byte`, covering both extremes, mixed signs and
    // small negative values that must come out as 0.
    EXPECT_EQ(gba::reverb_byte(c.older, c.next, c.level), c.result) << int{c.older} << " " << int{c.next};
  }

  // After the last voice falls silent the earlier frames still sound, fading to nothing.
  auto d = game_driver();
  ASSERT_TRUE(d.play_song(romkit::kSongReverb).has_value());
  int frame = 0;
  // At least one frame is run, then frames continue until sample voice 0 stops sounding, with a
  // cap of 40 frames.
  while (frame < 40 && (frame == 0 || gba::voice_sounds(d.sample_voices()[0].status))) {
    frames(d, 1);
    ++frame;
  }
  ASSERT_LT(frame, 40);
  // With no voice left, the next frame still carries reverb from earlier frames.
  EXPECT_FALSE(all_zero(frames(d, 1)));
  frames(d, 40);
  // After 40 more frames the reverb has died out completely.
  EXPECT_TRUE(all_zero(frames(d, 1)));
}

TEST(SoundDriver, BrokenSongs) {
  const base::ByteReader in(*fixture().rom);
  const std::size_t table = fixture().sound.broken_table;
  // Reads broken song `n`'s entry from the table (8 bytes per entry) and turns the bus address
  // into an image offset.
  const auto header = [&](std::size_t n) { return static_cast<std::size_t>(*in.u32(table + 8 * n) - 0x08000000u); };
  const auto first_track = [&](std::size_t n) {
    // The first track pointer sits 8 bytes into a song header.
    return static_cast<std::size_t>(*in.u32(header(n) + 8) - 0x08000000u);
  };
  const auto group = fixture().sound.voice_group;
  const auto wave_of = [&](std::size_t voice) {
    // Voice entries are 12 bytes, and a wave pointer sits 4 bytes into an entry.
    return static_cast<std::size_t>(*in.u32(group + 12 * voice + 4) - 0x08000000u);
  };
  struct Case {
    std::size_t song;
    std::optional<M4aError> play;
    std::optional<M4aError> frame;
  };
  // Errors found while reading the header or pointers fail the start. Errors in track data or
  // waves appear only on the first frame, with the offset of the failing read.
  const Case cases[] = {
      {romkit::kBrokenEntryPointer, M4aError{M4aError::BadPointer{0x0A000000, table}}, std::nullopt},
      {romkit::kBrokenTrackCount, M4aError{M4aError::BadTrackCount{header(1), 17}}, std::nullopt},
      {romkit::kBrokenTrackPointer, M4aError{M4aError::BadPointer{0x0A000000, header(2) + 8}}, std::nullopt},
      {romkit::kBrokenTrackOffEnd, std::nullopt, M4aError{M4aError::Truncated{0x1FFFFF0}}},
      {romkit::kBrokenWaveSize, std::nullopt, M4aError{M4aError::Truncated{wave_of(13) + 16}}},
      {romkit::kBrokenWaveData, std::nullopt, M4aError{M4aError::Truncated{0x1FFFFF8}}},
      {romkit::kBrokenCommand, std::nullopt, M4aError{M4aError::BadCommand{0xB6, first_track(6) + 2}}},
  };
  for (const auto& c : cases) {
    auto d = broken_driver();
    const auto played = d.play_song(c.song);
    if (c.play) {
      EXPECT_EQ(played, base::unexpected(*c.play)) << c.song;
      continue;
    }
    ASSERT_TRUE(played.has_value()) << c.song;
    EXPECT_EQ(frame_error(d), c.frame) << c.song;
  }

  // A failed frame keeps the previous output, and its events are not replayed by the next frame.
  auto d = broken_driver();
  auto good = game_driver();
  ASSERT_TRUE(good.play_song(romkit::kSongSquare).has_value());
  ASSERT_TRUE(d.play_song(romkit::kBrokenWaveSize).has_value());
  // The failing frame leaves the output as it was, which is still all zeros because no frame has
  // succeeded yet.
  EXPECT_FALSE(d.frame().has_value());
  EXPECT_TRUE(all_zero(d.output()));
  // The next frame succeeds, so the note that failed is not started again.
  EXPECT_TRUE(d.frame().has_value()) << "the failed note is not started again";
}

TEST(SoundDriver, TheImageOutlivesItsOtherOwners) {
  // The driver gets its own copy of the image and becomes its sole owner once `rom` is moved in.
  auto rom = std::make_shared<const std::vector<std::uint8_t>>(*fixture().rom);
  const auto config = gba::game_sound_config(*rom);
  std::vector<SoundDriver> owners;
  owners.emplace_back(std::move(rom), config);
  ASSERT_TRUE(owners[0].play_song(romkit::kSongFixedLoop).has_value());
  frames(owners[0], 2);
  // Moving the vector and then copying a driver must leave both drivers able to read the image and
  // go on playing the loop.
  std::vector<SoundDriver> moved = std::move(owners);
  moved.emplace_back(moved[0]);
  EXPECT_FALSE(all_zero(frames(moved[0], 2)));
  EXPECT_FALSE(all_zero(frames(moved[1], 2)));
}

TEST(SampleMixing, OneShotEndsAndSizeZeroEndsAtOnce) {
  // Every byte of this image is 0x40, so each segment byte that equals 0x40 was written by the
  // mixer.
  const std::vector<std::uint8_t> rom(0x200, 0x40);
  struct Case {
    const char* name;
    bool fixed;
    std::uint32_t size;
    std::uint32_t step;
    std::size_t written;  // segment bytes changed before the voice ends
  };
  const Case cases[] = {
      {"fixed, size 0", true, 0, 0, 0},
      {"fixed, size 10", true, 10, 0, 10},
      {"resampled, size 10, two a sample", false, 10, 2u << 23, 5},
  };
  for (const auto& c : cases) {
    gba::SampleChannel v;
    v.wave = formats::Wave{0x10, 0, 0, c.size, false};
    v.fixed_frequency = c.fixed;
    v.status = gba::kPhaseSustain;
    v.remaining = c.size;
    std::array<std::int8_t, gba::kFrameSamples> segment{};
    gba::mix_sample_channel(v, rom, segment, 256, c.step);
    // Each case must end with the voice status at 0.
    EXPECT_EQ(v.status, 0) << c.name;
    const auto changed = static_cast<std::size_t>(std::count(segment.begin(), segment.end(), std::int8_t{0x40}));
    EXPECT_EQ(changed, c.written) << c.name;
  }
}

// Random and mutated song data must never crash, hang or read outside the image.
TEST(SoundDriver, RandomAndMutatedSongData) {
  // A fixed seed makes every run use the same mutations, so a failure can be reproduced.
  std::mt19937 random(12345);
  const auto& base = *fixture().rom;
  const std::size_t data_start = romkit::kDefaultRomSize;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::uint8_t> bytes(base);
    const int changes = 1 + static_cast<int>(random() % 200);
    for (int i = 0; i < changes; ++i) {
      // Only bytes from `kDefaultRomSize` on are changed, so the data past that point is mutated
      // while everything before it stays intact.
      bytes[data_start + random() % (bytes.size() - data_start)] = static_cast<std::uint8_t>(random());
    }
    // Every third round also cuts the image at a random point inside the mutated region.
    if (round % 3 == 0) bytes.resize(data_start + random() % (bytes.size() - data_start));
    auto rom = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    SoundDriver d(rom, gba::game_sound_config(*rom));
    // Results are ignored here. The test passes if starting songs and rendering frames return
    // without crashing, hanging or reading out of bounds.
    for (int song = 0; song < 4; ++song) (void)d.play_song(random() % romkit::kFixtureSongCount);
    for (int f = 0; f < 30; ++f) (void)d.frame();
  }

  // Random headers, voice entries, waves and command streams in a small image: a song table at 0x100,
  // headers at 0x800, streams of mostly valid commands from 0x1000, anything else random.
  const auto pointer_into = [&](std::size_t size) { return static_cast<std::uint32_t>(0x08000000u + random() % size); };
  for (int round = 0; round < 150; ++round) {
    romkit::RomBuilder image(romkit::Revision::R1, 0x4000);
    std::vector<std::uint8_t> noise(0x4000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    // The whole 0x4000-byte image starts as noise, including the table offsets given in the config
    // below.
    image.write(0, noise);
    // Voice entries of every kind whose pointers mostly land in the image.
    constexpr std::uint8_t kTypes[] = {0x00, 0x08, 0x01, 0x02, 0x03, 0x04, 0x05, 0x40, 0x80};
    for (std::size_t at = 0x3000; at + 12 <= 0x4000; at += 12) {
      const std::uint8_t type = kTypes[random() % std::size(kTypes)];
      // One entry in eight keeps its noise type byte; the same one-in-eight rule leaves some
      // pointers as noise.
      if (random() % 8 != 0) image.write_u8(at, type);
      if (type <= 0x08 && random() % 8 != 0) {
        // For types 0x08 and below the pointer usually goes to one of the eight waves, which are
        // 128 bytes apart from 0x2C00.
        image.write_u32(at + 4, static_cast<std::uint32_t>(0x08002C00u + 128 * (random() % 8)));
      } else if (random() % 8 != 0) {
        image.write_u32(at + 4, pointer_into(0x4000));
      }
      if (random() % 8 == 0) image.write_u32(at + 8, pointer_into(0x4000));
    }
    // Eight waves of up to 112 samples at 0x2C00, with random flags, pitch and loop start.
    for (std::uint32_t k = 0; k < 8; ++k) {
      const std::size_t at = 0x2C00 + 128 * k;
      // Two of a wave's header fields are set so that each one lands in its own random small
      // range.
      image.write_u32(at, random() % 2 == 0 ? 0x40000000u : 0u);
      image.write_u32(at + 8, static_cast<std::uint32_t>(random() % 130));
      image.write_u32(at + 12, static_cast<std::uint32_t>(random() % 113));
    }
    std::size_t stream = 0x1000;
    // Each step writes one command byte, and for 0xB2 or 0xB3 a pointer into the first 0x3000
    // bytes, then one byte below 0x80. This runs until 0x2B00.
    while (stream < 0x2B00) {
      const auto r = random() % 100;
      if (r < 40) {
        image.write_u8(stream++, static_cast<std::uint8_t>(0xCF + random() % 0x31));
      } else if (r < 60) {
        image.write_u8(stream++, static_cast<std::uint8_t>(0x80 + random() % 0x31));
      } else if (r < 70) {
        image.write_u8(stream++, 0xBE);
      } else if (r < 85) {
        image.write_u8(stream++, static_cast<std::uint8_t>(0xBA + random() % 15));
      } else if (r < 95) {
        image.write_u8(stream++, static_cast<std::uint8_t>(0xB2 + random() % 2));
        image.write_u32(stream, pointer_into(0x3000));
        stream += 4;
      } else {
        image.write_u8(stream++, static_cast<std::uint8_t>(random() % 0x80));
      }
      image.write_u8(stream++, static_cast<std::uint8_t>(random() % 0x80));
    }
    for (std::size_t n = 0; n < 16; ++n) {
      // Headers are 0x48 bytes apart: a track count from 0 to 17, a voice group pointer at +4 into
      // the 12-byte entries from 0x3000, and track pointers from +8 into the streams.
      const std::size_t header = 0x800 + 0x48 * n;
      const auto tracks = static_cast<std::uint8_t>(random() % 18);
      image.write_u8(header, tracks);
      image.write_u32(header + 4, 0x08003000u + static_cast<std::uint32_t>(12 * (random() % 300)));
      for (std::size_t t = 0; t < tracks; ++t)
        image.write_u32(header + 8 + 4 * t, 0x08001000u + static_cast<std::uint32_t>(random() % 0x1B00));
      // Each header is also entered in the 16-entry song table at 0x100.
      image.write_u32(0x100 + 8 * n, static_cast<std::uint32_t>(0x08000000u + header));
    }
    auto rom = std::make_shared<const std::vector<std::uint8_t>>(std::move(image).take());
    gba::SoundConfig config{.song_table = 0x100,
                            .song_count = 16,
                            .scale_table = 0x200,
                            .frequency_table = 0x300,
                            .psg_scale_table = 0x400,
                            .psg_frequency_table = 0x500,
                            .noise_table = 0x600,
                            .wave_volume_table = 0x700,
                            .master_volume = 15};
    SoundDriver d(rom, config);
    for (int song = 0; song < 4; ++song) (void)d.play_song(random() % 16);
    for (int f = 0; f < 40; ++f) {
      const auto out = d.frame();
      if (out) {
        // A successful frame must still be 1,056 samples. After a failure, every player is stopped
        // and a new song is started.
        ASSERT_EQ(out->size(), 1056u);
      } else {
        d.stop_all_players();
        (void)d.play_song(random() % 16);
      }
    }
  }
}

}  // namespace
