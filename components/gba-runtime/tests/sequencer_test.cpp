/*
 * Tests the track sequencer. init_player_tracks loads a song's track start addresses into a
 * MusicPlayer. Each tick_players call then runs one frame over a ROM image and appends Tick, Note,
 * NoteOff and TrackEnd events, each stamped with the player number passed in. Tracks are raw
 * command bytes, written straight into a small image or built with TrackAssembler. Tests check
 * both the events and TrackState fields such as volume, call depth, update flags and LFO value,
 * while track_sound is tested alone for how volume, pan and modulation shape a note.
 */
#include "gba-runtime/apu/sequencer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "romkit/builder.hpp"
#include "romkit/sound.hpp"

namespace {

using gba::TrackEvent;
using Type = gba::TrackEvent::Type;

// One player over one track whose bytes stand at 0x100 of a small image.
struct Player {
  explicit Player(std::initializer_list<std::uint8_t> track) : rom(romkit::Revision::R1, 0x1000) {
    romkit::TrackAssembler t;
    t.op(track);
    start = t.add_to(rom);
    // Song number 5 with this one track; the middle value of the last triple becomes the player's
    // priority, as StartsPlayersForSongs shows.
    gba::init_player_tracks(player, 5, formats::Song{{start}, 0x800, {0, 3, 0}});
  }
  // Runs one frame and returns its events.
  std::vector<TrackEvent> frame() {
    std::vector<TrackEvent> events;
    // Stamps player number 1 on every event; a failed frame fails the test without stopping it.
    auto ran = gba::tick_players(player, rom.bytes(), 1, events);
    EXPECT_TRUE(ran.has_value());
    return events;
  }
  // Keeps only one type of event, in order, so tests can count ticks or notes whatever else the
  // frame emitted.
  std::vector<TrackEvent> of(Type type, const std::vector<TrackEvent>& events) {
    std::vector<TrackEvent> out;
    for (const auto& e : events) {
      if (e.type == type) out.push_back(e);
    }
    return out;
  }
  const gba::TrackState& track() const { return player.tracks[0]; }

  romkit::RomBuilder rom;
  std::size_t start = 0;
  gba::MusicPlayer player;
};

TEST(Sequencer, StartsPlayersForSongs) {
  gba::MusicPlayer p;
  // Set beforehand to show that init_player_tracks resets the tempo step to 150 instead of keeping
  // the old value.
  p.tempo_step = 9;
  gba::init_player_tracks(p, 7, formats::Song{{0x10, 0x20}, 0x30, {1, 2, 3}});
  EXPECT_TRUE(p.active);
  EXPECT_EQ(p.song, 7u);
  EXPECT_EQ(p.tracks.size(), 2u);
  EXPECT_EQ(p.tracks[1].position, 0x20u);
  EXPECT_EQ(p.tempo_step, 150u);
  EXPECT_EQ(p.priority, 2);
  // An empty song leaves the player inactive with no tracks, even after an earlier song.
  gba::init_player_tracks(p, 8, formats::Song{});
  EXPECT_FALSE(p.active);
  EXPECT_TRUE(p.tracks.empty());
}

TEST(Sequencer, TempoGivesTicksPerFrame) {
  struct Case {
    std::uint8_t tempo;
    std::vector<std::size_t> ticks;  // from the second frame on
  };
  // The counts match a budget that gains twice the tempo each frame and spends 150 per tick: at
  // 100 the budget is 200 (one tick, 50 left), then 250 (one, 100 left), then 300 (two).
  const Case cases[] = {
      {75, {1, 1, 1, 1}}, {100, {1, 1, 2, 1, 1, 2}}, {150, {2, 2, 2}}, {30, {0, 0, 1, 0, 1, 0, 0}}, {0, {0, 0, 0}}};
  for (const auto& c : cases) {
    Player p({0xBB, c.tempo, 0xB0, 0xB2, 0, 0, 0, 0});
    EXPECT_EQ(p.of(Type::Tick, p.frame()).size(), 1u) << "a new song ticks once";
    std::vector<std::size_t> ticks;
    for (std::size_t i = 0; i < c.ticks.size(); ++i) ticks.push_back(p.of(Type::Tick, p.frame()).size());
    EXPECT_EQ(ticks, c.ticks) << int{c.tempo};
  }
}

TEST(Sequencer, NotesCarryVolumesAndPitch) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> setup;
    gba::TrackSound sound;
  };
  // Sounds are {right volume, left volume, semitone, fraction in 1/256}. Bend 0x60 is 32 above
  // centre; times the default range 2 that is 64/64, one semitone. Range 1 with 0x3F gives -1/64,
  // which is semitone -1 plus 252/256. Tune 0x50 is +16/64, which is 64/256.
  const Case cases[] = {
      {"volume never set", {}, {0, 0, 0, 0}},
      {"volume 100, centre", {0xBE, 100}, {100, 99, 0, 0}},
      {"hard right", {0xBE, 100, 0xBF, 0x7F}, {198, 0, 0, 0}},
      {"hard left", {0xBE, 100, 0xBF, 0x00}, {0, 199, 0, 0}},
      {"bend up one semitone", {0xC0, 0x60}, {0, 0, 1, 0}},
      {"bend down a little", {0xC1, 0x01, 0xC0, 0x3F}, {0, 0, -1, 252}},
      {"key shift", {0xBC, 0xFE}, {0, 0, -2, 0}},
      {"tune", {0xC8, 0x50}, {0, 0, 0, 64}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = c.setup;
    // The note 0xD3 with key 0x3C, velocity 0x50 and gate byte 2 follows each setup.
    bytes.insert(bytes.end(), {0xD3, 0x3C, 0x50, 0x02, 0xB0});
    romkit::RomBuilder rom(romkit::Revision::R1, 0x1000);
    rom.write(0x100, bytes);
    gba::MusicPlayer player;
    gba::init_player_tracks(player, 0, formats::Song{{0x100}, 0, {}});
    std::vector<TrackEvent> events;
    // Player number 2 is stamped on the events; the note is the second of the frame's two events.
    ASSERT_TRUE(gba::tick_players(player, rom.bytes(), 2, events).has_value());
    ASSERT_EQ(events.size(), 2u) << c.name;
    const TrackEvent& note = events[1];
    EXPECT_EQ(note.type, Type::Note);
    EXPECT_EQ(note.sound, c.sound) << c.name;
    EXPECT_EQ(note.player, 2);
    EXPECT_TRUE(note.timed);
    EXPECT_EQ(note.duration, 6u) << "length 4 plus the gate byte";
    EXPECT_EQ(note.key, 60);
    EXPECT_EQ(note.velocity, 0x50);
    // Whichever setup ran, no update flag is left pending after the frame.
    EXPECT_EQ(player.tracks[0].update_flags, 0) << c.name;
  }
}

TEST(Sequencer, WaitsNoteOffsAndEnd) {
  // 0x80 waits 0 ticks; the bare note off releases the last key; after the end no more ticks.
  Player p({0xBE, 0x10, 0x80, 0xBE, 0x20, 0xCF, 0x3C, 0x40, 0x80, 0x3E, 0x81, 0xCE, 0x81, 0xB1});
  // Frame one runs up to the first 0x81: both volumes, the untimed 0xCF note on key 60, and the
  // bare key 0x3E, which reuses the previous velocity.
  auto first = p.frame();
  EXPECT_EQ(p.track().volume, 0x20);
  const auto notes = p.of(Type::Note, first);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_FALSE(notes[0].timed);
  EXPECT_EQ(notes[1].key, 62);
  EXPECT_EQ(notes[1].velocity, 0x40) << "velocity carries over";
  // Frame two spends the one-tick wait, then 0xCE with no key releases key 62.
  const auto offs = p.of(Type::NoteOff, p.frame());
  ASSERT_EQ(offs.size(), 1u);
  EXPECT_EQ(offs[0].key, 62);
  // Frame three spends the second wait and reaches 0xB1.
  const auto last = p.frame();
  EXPECT_EQ(p.of(Type::TrackEnd, last).size(), 1u);
  EXPECT_TRUE(p.track().ended);
  // An ended track yields no events at all, not even a tick.
  EXPECT_TRUE(p.frame().empty());
}

TEST(Sequencer, CallsNestThreeDeepAndGotoJumps) {
  // 0: a return with an empty stack; call A; volume 1; goto over volume 2 to the end.
  // A calls B, B calls C, C's call of D is one too deep and skipped; C sets volume 9 and waits.
  romkit::TrackAssembler track;
  // Offsets: 0 return, 1 call to 16, 6 volume 1, 8 goto 15, 13 volume 2, 15 end. The label checks
  // confirm those lengths.
  track.op({0xB4}).jump(0xB3, 16).op({0xBE, 0x01}).jump(0xB2, 15).op({0xBE, 0x02, 0xB1});
  ASSERT_EQ(track.label(), 16u);
  // B starts at 22, C at 28 and D at 37.
  track.jump(0xB3, 22).op({0xB4});
  track.jump(0xB3, 28).op({0xB4});
  track.jump(0xB3, 37).op({0xBE, 0x09, 0xB0, 0xB4});
  ASSERT_EQ(track.label(), 37u);
  track.op({0xBE, 0x7F, 0xB4});

  romkit::RomBuilder rom(romkit::Revision::R1, 0x1000);
  const std::size_t start = track.add_to(rom);
  gba::MusicPlayer player;
  gba::init_player_tracks(player, 0, formats::Song{{start}, 0, {}});
  std::vector<TrackEvent> events;
  // The first frame enters A, B and C, skips the call into D at depth 3, and stops at C's wait.
  // The 96 further frames let it return three times and take the goto onto the end.
  ASSERT_TRUE(gba::tick_players(player, rom.bytes(), 0, events).has_value());
  EXPECT_EQ(player.tracks[0].volume, 9) << "the fourth call is skipped";
  EXPECT_EQ(player.tracks[0].call_depth, 3u);
  for (int i = 0; i < 96; ++i) ASSERT_TRUE(gba::tick_players(player, rom.bytes(), 0, events).has_value());
  EXPECT_EQ(player.tracks[0].volume, 1) << "returned three times, then the goto skipped volume 2";
  EXPECT_TRUE(player.tracks[0].ended);
}

TEST(Sequencer, LfoTriangleAndDelay) {
  // 0xC4 sets depth 64 and 0xC2 speed 16. The expected values climb 16 a frame to 64, then fall
  // through zero.
  Player p({0xC4, 64, 0xC2, 16, 0xCF, 0x3C, 0x7F, 0xB0});
  std::vector<int> values;
  for (int i = 0; i < 10; ++i) {
    p.frame();
    values.push_back(p.track().lfo_value);
  }
  EXPECT_EQ(values, (std::vector<int>{16, 32, 48, 64, 48, 32, 16, 0, -16, -32}));
  EXPECT_EQ(p.track().update_flags & gba::kUpdatePitch, gba::kUpdatePitch);

  // 0xC3 2 holds the LFO value at 0 for the first two frames.
  Player delayed({0xC4, 64, 0xC2, 16, 0xC3, 2, 0xCF, 0x3C, 0x7F, 0xB0});
  values.clear();
  for (int i = 0; i < 4; ++i) {
    delayed.frame();
    values.push_back(delayed.track().lfo_value);
  }
  EXPECT_EQ(values, (std::vector<int>{0, 0, 16, 32}));

  // Tremolo: a type change flags both; depth 0 resets the value.
  Player tremolo({0xC5, 1, 0xC4, 64, 0xC2, 16, 0x81, 0xC4, 0, 0xB0});
  tremolo.frame();
  EXPECT_EQ(tremolo.track().lfo_value, 16);
  EXPECT_EQ(tremolo.track().update_flags, 0x0F);
  tremolo.frame();
  EXPECT_EQ(tremolo.track().lfo_value, 0);
}

TEST(Sequencer, ModulationShapesTheNote) {
  gba::TrackState t;
  t.volume = 100;
  t.mod_type = 1;
  EXPECT_EQ(gba::track_sound(t, 64).right_volume, 150) << "tremolo raises the volume by half at +64";
  t.mod_type = 2;
  const auto panned = gba::track_sound(t, 127);
  EXPECT_EQ(panned.right_volume, 199);
  EXPECT_EQ(panned.left_volume, 0);
  t.mod_type = 0;
  EXPECT_EQ(gba::track_sound(t, 16).semitone, 1) << "vibrato: 16 x 16 is a semitone";
}

TEST(Sequencer, TremoloAtFullVolumeStopsAtTheLoudest) {
  struct Case {
    const char* name;
    std::uint8_t pan;
    int modulation;
    std::uint8_t right, left;
  };
  // At volume 0x7F the loud side is capped at 255; a tremolo at -64 brings it down to 126.
  const Case cases[] = {
      {"hard right, tremolo at its top", 0x7F, 64, 255, 1},
      {"hard right, tremolo a little up", 0x7F, 18, 255, 1},
      {"hard left, tremolo at its top", 0x00, 64, 0, 255},
      {"hard right, tremolo at its bottom", 0x7F, -64, 126, 0},
  };
  for (const Case& c : cases) {
    gba::TrackState t;
    t.volume = 0x7F;
    t.pan = c.pan;
    t.mod_type = 1;
    const auto sound = gba::track_sound(t, c.modulation);
    EXPECT_EQ(sound.right_volume, c.right) << c.name;
    EXPECT_EQ(sound.left_volume, c.left) << c.name;
  }
}

TEST(Sequencer, ATrackThatNeverWaitsIsEnded) {
  struct Case {
    const char* name;
    std::initializer_list<std::uint8_t> bytes;
  };
  // The goto bytes read little-endian as 0x08000100, the image's 0x100 in the GBA ROM address
  // space. The first case therefore jumps to its own start forever.
  const Case cases[] = {
      {"goto itself", {0xB2, 0x00, 0x01, 0x00, 0x08}},
      {"notes without waits", {0xCF, 0x3C, 0x40, 0xB2, 0x00, 0x01, 0x00, 0x08}},
  };
  for (const auto& c : cases) {
    romkit::RomBuilder rom(romkit::Revision::R1, 0x1000);
    rom.write(0x100, std::vector<std::uint8_t>(c.bytes));
    gba::MusicPlayer player;
    gba::init_player_tracks(player, 0, formats::Song{{0x100}, 0, {}});
    std::vector<TrackEvent> events;
    // The frame succeeds and ends the track instead of looping endlessly.
    ASSERT_TRUE(gba::tick_players(player, rom.bytes(), 0, events).has_value()) << c.name;
    EXPECT_TRUE(player.tracks[0].ended) << c.name;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, Type::TrackEnd) << c.name;
  }
}

TEST(Sequencer, DecodingErrorsStopTheFrame) {
  romkit::RomBuilder rom(romkit::Revision::R1, 0x1000);
  // Track 0 meets the unknown command 0xB7 at 0x102 after setting its volume.
  rom.write(0x100, std::vector<std::uint8_t>{0xBE, 0x30, 0xB7});
  // Track 1 starts on the image's last byte, so the argument of 0xBE would lie at 0x1000, past the
  // end.
  rom.write(0xFFF, std::vector<std::uint8_t>{0xBE});
  gba::MusicPlayer player;
  gba::init_player_tracks(player, 0, formats::Song{{0x100, 0xFFF}, 0, {}});
  std::vector<TrackEvent> events;
  const auto ran = gba::tick_players(player, rom.bytes(), 0, events);
  EXPECT_EQ(ran, base::unexpected(formats::M4aError{formats::M4aError::BadCommand{0xB7, 0x102}}));
  EXPECT_EQ(player.tracks[0].volume, 0x30) << "what ran before the error stays";
  // Ending track 0 lets the next frame get past it, so track 1's truncation is what gets reported.
  player.tracks[0].position = 0x100;
  player.tracks[0].ended = true;
  events.clear();
  EXPECT_EQ(gba::tick_players(player, rom.bytes(), 0, events),
            base::unexpected(formats::M4aError{formats::M4aError::Truncated{0x1000}}));
}

}  // namespace
