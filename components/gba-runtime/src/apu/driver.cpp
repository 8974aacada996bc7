/*
 * The music driver: song table entries become player tracks, each frame ticks every player into
 * queued track events, the events start, time and release voices, then track changes, tone
 * envelopes and mixing follow. slots_ holds one ChannelSlot per voice, sample voices first and the
 * four tone voices after them at kSampleVoices + index, and records which player and track own
 * each voice. frame() keeps a fixed order: retire finished players, tick players, handle events,
 * apply track updates, step tone envelopes, mix. mix() writes one frame of interleaved 16-bit
 * stereo into output_, which frame() returns.
 */
#include "gba-runtime/apu/driver.hpp"

#include <algorithm>

#include "base/bytes.hpp"

namespace gba {
namespace {

using formats::M4aError;
using formats::Voice;

// One whole sample in the resampler's fraction: positions carry 23 fraction bits, and fraction >>
// 23 is the number of whole samples to advance.
constexpr std::uint32_t kFractionOne = 1u << 23;
// Turns a sample voice's frequency into its per-output-sample step in those 23-bit fractions (see
// mix).
constexpr std::uint32_t kStepFactor = 266;
// Starting capacity of the event queue, which is emptied every frame and refilled by the players.
constexpr std::size_t kEventCapacity = 1024;
// Bytes a programmable-wave voice needs readable at its data offset before it is unpacked.
constexpr std::size_t kWaveRamBytes = 16;

// The low nibble picks a note in the octave, with 12..15 folding to 0..3; the high nibble halves
// the table value once per step. Example: scale 0x2E gives note 14 - 12 = 2 and returns
// frequency[2] >> 2.
std::uint32_t frequency_base(const DriverTables& tables, std::uint8_t scale) noexcept {
  unsigned note = scale & 15u;
  if (note >= 12) note -= 12;
  return tables.frequency[note] >> (scale >> 4);
}

// Inactive slots keep their old player and track, so the active test is what stops stale matches.
bool owned_by(const ChannelSlot& s, std::uint8_t player, std::uint8_t track) noexcept {
  return s.active && s.player == player && s.track == track;
}

// Right uses rhythm_pan + 128 and left 127 - rhythm_pan, so a centred note weighs 128 and 127.
// Example: base 127, velocity 127, right side: 128 * 127 * 127 >> 14 = 126. Strong pans can exceed
// 255 and are clamped.
std::uint8_t slot_volume(int rhythm_pan, std::uint8_t base, std::uint8_t velocity, bool right) noexcept {
  const int pan = right ? rhythm_pan + 128 : 127 - rhythm_pan;
  return static_cast<std::uint8_t>(std::min(255, (pan * base * velocity) >> 14));
}

// A sample of the wave; bytes outside the image read as 0.
int sample_at(formats::RomImage rom, std::size_t data, std::uint64_t position) noexcept {
  // Checking data first and then comparing position against size - data keeps data + position from
  // overflowing.
  if (data >= rom.size() || position >= rom.size() - data) return 0;
  return static_cast<std::int8_t>(rom[data + static_cast<std::size_t>(position)]);
}

// The sample is scaled by volume / 256 and added with 8-bit wraparound, not clamping: out 100 plus
// a contribution of 50 gives 150, stored as -106.
void add_sample(std::int8_t& out, int sample, std::uint32_t volume) noexcept {
  const int contribution = (sample * static_cast<int>(volume)) >> 8;
  out = static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint8_t>(out) + contribution));
}

}  // namespace

// Interpolates between the bases of scale entries i and i + 1 by fine / 256; clamping note to
// 0..178 keeps i + 1 at most 179. Notes of 179 and up use fine 255, which lands just short of
// entry 179 itself.
std::uint32_t sample_frequency(const DriverTables& tables, int note, std::uint8_t fine) noexcept {
  const std::size_t i = static_cast<std::size_t>(std::clamp(note, 0, 178));
  const std::uint32_t a = frequency_base(tables, tables.scale[i]);
  const std::uint32_t b = frequency_base(tables, tables.scale[i + 1]);
  const std::uint64_t f = note >= 179 ? 255u : fine;
  // The step between the highest notes times 255 does not fit in 32 bits.
  return a + static_cast<std::uint32_t>((std::uint64_t{b - a} * f) >> 8);
}

// Among slots of this player, track and key whose voice still sounds and is not already releasing,
// returns the one with the highest sequence, the most recently started note; nullopt when none
// matches.
std::optional<std::size_t> find_release_voice(const Slots& slots, const SampleVoices& samples, const PsgVoices& psg,
                                              std::uint8_t player, std::uint8_t track, std::uint8_t key) noexcept {
  std::optional<std::size_t> found;
  std::uint64_t newest = 0;
  for (std::size_t i = 0; i < kSlots; ++i) {
    const ChannelSlot& s = slots[i];
    if (!owned_by(s, player, track) || s.key != key) continue;
    const std::uint8_t status = i < kSampleVoices ? samples[i].status : psg[i - kSampleVoices].status;
    if (!voice_sounds(status) || (status & kStatusRelease) != 0) continue;
    // Later slots win ties: tone voices over sample voices, higher indexes over lower.
    if (!found || s.sequence >= newest) {
      found = i;
      newest = s.sequence;
    }
  }
  return found;
}

// A silent voice is returned at once. Otherwise the first releasing voice is taken whatever its
// priority, and afterwards only a weaker releasing voice replaces it; before any releasing voice
// turns up, a sounding voice is taken only when weaker than the best so far, which starts as the
// new note. Weaker means lower priority, or equal priority with an owner key at or above the
// other's. nullopt means every voice is busy and stronger.
std::optional<std::size_t> choose_sample_voice(const Slots& slots, const SampleVoices& samples, int priority,
                                               int owner_key) noexcept {
  int best_priority = priority;
  int best_key = owner_key;
  std::optional<std::size_t> chosen;
  bool releasing_found = false;
  for (std::size_t i = 0; i < kSampleVoices; ++i) {
    const std::uint8_t status = samples[i].status;
    if (!voice_sounds(status)) return i;
    const int slot_priority = slots[i].priority;
    const int slot_key = slots[i].owner_key();
    const bool releasing = (status & kStatusRelease) != 0;
    const bool weaker = slot_priority < best_priority || (slot_priority == best_priority && slot_key >= best_key);
    if ((!releasing_found && releasing) || (weaker && (releasing || !releasing_found))) {
      chosen = i;
      best_priority = slot_priority;
      best_key = slot_key;
      releasing_found = releasing_found || releasing;
    }
  }
  return chosen;
}

// The tone voice is free when silent or releasing; otherwise the new note takes it only when the
// slot's priority is lower, or equal with an owner key at or above the new note's, so ties go to
// the new note.
bool psg_voice_available(const ChannelSlot& slot, const PsgChannel& voice, int priority, int owner_key) noexcept {
  if (!voice_sounds(voice.status) || (voice.status & kStatusRelease) != 0) return true;
  return slot.priority < priority || (slot.priority == priority && slot.owner_key() >= owner_key);
}

// One frame of a sample voice's envelope, returning its mix volume. A start flag resets playback
// and begins attack, or, when release is already set, cancels the note; release multiplies the
// level by release / 256 until it reaches 0; decay does the same with decay until it reaches
// sustain, and a sustain of 0 ends the voice; attack adds attack until above 254, then holds 255
// and moves to decay. A voice without a wave is silenced at once.
std::uint32_t sample_channel_envelope(SampleChannel& v, std::uint8_t master_volume) noexcept {
  if (!v.wave) {
    v.status = 0;
    return 0;
  }
  // The wave's loop flag is taken only on start; later phases keep the loop bit already in the
  // status.
  const std::uint8_t loop = v.wave->looped ? kStatusLoop : 0;
  const std::uint8_t kept_loop = v.status & kStatusLoop;
  if ((v.status & kStatusStart) != 0) {
    if ((v.status & kStatusRelease) != 0) {
      v.status = 0;
      return 0;
    }
    v.status = static_cast<std::uint8_t>(kPhaseAttack | loop);
    v.position = 0;
    v.remaining = v.wave->size;
    v.fraction = 0;
    v.level = v.attack;
    // An attack of 255 means full level from the first frame, so the attack phase is skipped.
    if (v.attack == 255) v.status = static_cast<std::uint8_t>(kPhaseDecay | loop);
  } else if ((v.status & kStatusRelease) != 0) {
    // Example: level 100 with release 200 becomes 100 * 200 >> 8 = 78 this frame.
    v.level = static_cast<std::uint8_t>((v.level * v.release) >> 8);
    if (v.level == 0) {
      v.status = 0;
      return 0;
    }
  } else {
    switch (v.status & kPhaseMask) {
      case kPhaseDecay: {
        const int level = (v.level * v.decay) >> 8;
        if (level <= v.sustain) {
          if (v.sustain == 0) {
            v.level = 0;
            v.status = 0;
            return 0;
          }
          v.status = static_cast<std::uint8_t>(kPhaseSustain | kept_loop);
          v.level = v.sustain;
        } else {
          v.level = static_cast<std::uint8_t>(level);
        }
        break;
      }
      case kPhaseAttack: {
        const int level = v.level + v.attack;
        if (level > 254) {
          v.status = static_cast<std::uint8_t>(kPhaseDecay | kept_loop);
          v.level = 255;
        } else {
          v.level = static_cast<std::uint8_t>(level);
        }
        break;
      }
      default:
        break;
    }
  }
  // Example: master 15 and level 255 give 16 * 255 >> 4 = 255; with volumes 126 and 127 the result
  // is 255 * 253 >> 9 = 126.
  const std::uint32_t scaled = ((master_volume + 1u) * v.level) >> 4;
  return (scaled * (std::uint32_t{v.right_volume} + v.left_volume)) >> 9;
}

// Fixed-frequency voices copy one source byte per output sample; the others step through the wave
// by `step` in 23-bit fractions and interpolate between neighbours. remaining counts the samples
// before the wave's end; a looped wave restarts within loop_start..size, a one-shot wave silences
// the voice.
void mix_sample_channel(SampleChannel& v, formats::RomImage rom, std::span<std::int8_t, kFrameSamples> segment,
                        std::uint32_t u, std::uint32_t step) noexcept {
  if (!v.wave) return;
  const formats::Wave& w = *v.wave;
  // A loop needs a non-empty region, so loop_length is positive whenever loops is true and the
  // wrap below ends.
  const bool loops = w.size > w.loop_start && (v.status & kStatusLoop) != 0;
  const std::int64_t loop_length = std::int64_t{w.size} - w.loop_start;
  if (v.fixed_frequency) {
    std::uint64_t position = v.position;
    std::int64_t remaining = v.remaining;
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
      if (!loops && remaining <= 0) {
        // A one-shot wave that has nothing (left) to play ends here, even one of size 0.
        v.status = 0;
        break;
      }
      add_sample(segment[i], sample_at(rom, w.data, position), u);
      ++position;
      --remaining;
      if (remaining == 0) {
        if (!loops) {
          v.status = 0;
          break;
        }
        position = w.loop_start;
        remaining = loop_length;
      }
    }
    v.position = position;
    v.remaining = remaining;
    return;
  }
  // Locals: the segment's bytes may alias anything, so the voice's fields would be reloaded each sample.
  std::uint64_t position = v.position;
  std::int64_t remaining = v.remaining;
  std::uint32_t fraction = v.fraction;
  int s0 = sample_at(rom, w.data, position);
  int s1 = sample_at(rom, w.data, position + 1);
  for (std::size_t i = 0; i < kFrameSamples; ++i) {
    // Linear interpolation: s0 + fraction * (s1 - s0) / 2^23. Example: fraction 2^22 between 10
    // and 20 gives 15.
    const auto delta = static_cast<std::int64_t>(fraction) * (s1 - s0);
    add_sample(segment[i], s0 + static_cast<int>(delta >> 23), u);
    fraction += step;
    if (fraction < kFractionOne) continue;
    // A step above one whole sample moves several samples at once, and remaining falls by all of
    // them.
    const std::uint32_t advance = fraction >> 23;
    fraction &= kFractionOne - 1;
    remaining -= advance;
    if (!loops) {
      if (remaining <= 0) {
        v.status = 0;
        break;
      }
      position += advance;
    } else if (remaining <= 0) {
      while (remaining <= 0) remaining += loop_length;
      // remaining is brought back into 1..loop_length and the position measured from loop_start.
      // Example: loop_start 100, size 200, remaining -3 becomes 97 and the position 100 + 3 = 103.
      position = static_cast<std::uint64_t>(w.loop_start + (loop_length - remaining));
    } else {
      position += advance;
    }
    // Both neighbours are read again after any advance, since the pair steps together.
    s0 = sample_at(rom, w.data, position);
    s1 = sample_at(rom, w.data, position + 1);
  }
  // Written back so the next frame carries on mid-sample with the same fraction.
  v.position = position;
  v.remaining = remaining;
  v.fraction = fraction;
}

// Mixes two older reverb bytes scaled by level / 256 and wraps to 8 bits. The +1 on negative
// products moves the shift towards zero: p = -300 gives -2 + 1 = -1.
std::int8_t reverb_byte(std::int8_t older, std::int8_t next, std::uint8_t level) noexcept {
  const int p = (older + next) * level;
  const int q = (p >> 8) + (p < 0 ? 1 : 0);
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(q & 0xFF));
}

// A null image becomes an empty one, so rom_view_ always views a live vector; the master volume is
// capped at 15.
SoundDriver::SoundDriver(std::shared_ptr<const std::vector<std::uint8_t>> rom, const SoundConfig& config)
    : rom_(rom ? std::move(rom) : std::make_shared<const std::vector<std::uint8_t>>()),
      rom_view_(*rom_),
      config_(config),
      tables_(read_driver_tables(rom_view_, config)),
      output_(kOutputSamples, 0),
      psg_{PsgChannel::initial(0), PsgChannel::initial(1), PsgChannel::initial(2), PsgChannel::initial(3)},
      master_volume_(std::min<std::uint8_t>(config.master_volume, 15)) {
  events_.reserve(kEventCapacity);
}

// Song table entry n, 8 bytes at song table + 8n:
//   offset  width  meaning
//   0       4      song header pointer (0x08000000..0x09FFFFFF)
//   4       2      player; above 3 means 3
//   6       2      not read
base::Expected<SongEntry, M4aError> SoundDriver::song_table_entry(std::size_t n) const {
  const std::size_t e = config_.song_table + 8 * n;  // wraps only for offsets no image reaches
  const base::ByteReader in(rom_view_);
  // Checked arithmetic rejects tables whose entry address would overflow; any failure reports
  // Truncated at e.
  const auto distance = base::checked_mul(n, 8);
  const bool fits = distance && base::checked_add(config_.song_table, *distance);
  if (n >= config_.song_count || !fits || !in.contains(e, 8)) return base::unexpected(M4aError::Truncated{e});
  // The stored pointer is turned into an image offset; a pointer outside the image range returns
  // its error.
  auto offset = formats::m4a_pointer(*in.u32(e), e);
  if (!offset) return base::unexpected(std::move(offset).error());
  auto song = formats::read_m4a_song(rom_view_, *offset);
  if (!song) return base::unexpected(std::move(song).error());
  const auto player = static_cast<std::uint8_t>(std::min<unsigned>(*in.u16(e + 4), 3));
  return SongEntry{std::move(*song), player};
}

base::Expected<void, M4aError> SoundDriver::play_song(std::size_t n) {
  auto entry = song_table_entry(n);
  if (!entry) return base::unexpected(std::move(entry).error());
  // Releasing first matters: init_player_tracks reuses track indexes, and slots left owned by the
  // old tracks would match the new song's tracks.
  release_player_voices(entry->player);
  const std::uint8_t reverb = entry->song.header_bytes[2];
  // Bit 7 of the header's reverb byte sets the level from its low seven bits; without it the
  // current reverb level stays.
  if ((reverb & 0x80) != 0) reverb_level_ = reverb & 0x7F;
  init_player_tracks(players_[entry->player], n, entry->song);
  return {};
}

base::Expected<void, M4aError> SoundDriver::play_song_unless_playing(std::size_t n) {
  auto entry = song_table_entry(n);
  if (!entry) return base::unexpected(std::move(entry).error());
  const MusicPlayer& player = players_[entry->player];
  // Only the same song on the same player is left alone; a different song on that player is
  // replaced by play_song.
  if (player.active && player.song == n) return {};
  return play_song(n);
}

bool SoundDriver::is_song_stopped(std::size_t n) const {
  auto entry = song_table_entry(n);
  // An entry that cannot be read counts as stopped.
  if (!entry) return true;
  const MusicPlayer& player = players_[entry->player];
  return !(player.active && player.song == n);
}

// Only player 0 is stopped, and its voices are cut at once rather than released.
void SoundDriver::stop_first_player() {
  release_player_voices(0);
  players_[0].tracks.clear();
  players_[0].active = false;
}

void SoundDriver::stop_all_players() {
  // Same as stop_first_player, for each player in turn.
  for (std::size_t p = 0; p < kPlayers; ++p) {
    release_player_voices(p);
    players_[p].tracks.clear();
    players_[p].active = false;
  }
}

// Silences matching voices immediately (status 0, tone level 0) instead of letting them release;
// with a track given, only that track's slots are cut.
void SoundDriver::release_player_voices(std::size_t player, std::optional<std::size_t> track) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    ChannelSlot& s = slots_[i];
    if (!s.active || s.player != player || (track && s.track != *track)) continue;
    s.active = false;
    if (i < kSampleVoices) {
      samples_[i].status = 0;
    } else {
      psg_[i - kSampleVoices].status = 0;
      psg_[i - kSampleVoices].level = 0;
    }
  }
}

base::Expected<std::span<const std::int16_t>, M4aError> SoundDriver::frame() {
  // Events never outlive the frame that queued them, even one that failed part-way.
  events_.clear();
  for (MusicPlayer& player : players_) {
    if (!player.active) continue;
    // all_of is true for an empty track list too, so an active player without tracks is retired
    // here.
    if (std::all_of(player.tracks.begin(), player.tracks.end(), [](const TrackState& t) { return t.ended; })) {
      player.tracks.clear();
      player.active = false;
    }
  }
  for (std::size_t p = 0; p < kPlayers; ++p) {
    // A failing player returns before later players tick, leaving their voices untouched this
    // frame.
    auto ticked = tick_players(players_[p], rom_view_, static_cast<std::uint8_t>(p), events_);
    if (!ticked) return base::unexpected(std::move(ticked).error());
  }
  for (const TrackEvent& event : events_) {
    auto handled = handle_event(event);
    if (!handled) {
      events_.clear();
      return base::unexpected(std::move(handled).error());
    }
  }
  events_.clear();
  apply_track_updates();

  // Counts 14 down to 0 and wraps, so extra_step is true once every 15 frames.
  envelope_tick_ = envelope_tick_ == 0 ? 14 : static_cast<std::uint8_t>(envelope_tick_ - 1);
  const bool extra_step = envelope_tick_ == 0;
  for (std::size_t i = 0; i < kPsgVoices; ++i) {
    PsgChannel& v = psg_[i];
    psg_envelope(v, extra_step);
    // A silent tone voice is given level 0; the wave channel turns the level into its volume code
    // through a table, the others clamp it to 0..15.
    const std::uint8_t level = voice_sounds(v.status) ? v.level : 0;
    if (i == kPsgWave) {
      v.wave_volume_code = tables_.wave_volume[level & 15];
    } else {
      v.output_volume = std::min<std::uint32_t>(level, 15);
    }
    psg_update_step(v);
    // Freeing the slot keeps release lookups and track updates from matching a finished tone
    // voice.
    if (!voice_sounds(v.status)) slots_[kSampleVoices + i].active = false;
  }
  mix();
  return std::span<const std::int16_t>(output_);
}

// Tick counts down the gate of timed notes (gate 0 marks an untimed note, left for NoteOff) and
// releases at 0. TrackEnd releases sounding voices and frees their slots at once, while the voice
// still fades. NoteOff releases only the newest matching note, so repeated notes of one key need
// one NoteOff each.
base::Expected<void, M4aError> SoundDriver::handle_event(const TrackEvent& event) {
  switch (event.type) {
    case TrackEvent::Type::Tick:
      for (std::size_t i = 0; i < kSlots; ++i) {
        ChannelSlot& s = slots_[i];
        if (!owned_by(s, event.player, event.track) || s.gate == 0) continue;
        std::uint8_t& status = i < kSampleVoices ? samples_[i].status : psg_[i - kSampleVoices].status;
        if (!voice_sounds(status)) continue;
        if (--s.gate == 0) status |= kStatusRelease;
      }
      return {};
    case TrackEvent::Type::TrackEnd:
      for (std::size_t i = 0; i < kSlots; ++i) {
        ChannelSlot& s = slots_[i];
        if (!owned_by(s, event.player, event.track)) continue;
        std::uint8_t& status = i < kSampleVoices ? samples_[i].status : psg_[i - kSampleVoices].status;
        if (voice_sounds(status)) status |= kStatusRelease;
        s.active = false;
      }
      return {};
    case TrackEvent::Type::NoteOff:
      if (const auto i = find_release_voice(slots_, samples_, psg_, event.player, event.track, event.key)) {
        std::uint8_t& status = *i < kSampleVoices ? samples_[*i].status : psg_[*i - kSampleVoices].status;
        status |= kStatusRelease;
      }
      return {};
    case TrackEvent::Type::Note:
      return start_voice(event);
  }
  return {};
}

// Besides whole voice entries and waves, a note reads single bytes:
//   key split: key map + key   1  voice number in the split's group
//   drum kit:  kit + 12 key    1  type (0x40 and up: no nested splits or kits)
//              kit + 12 key+1  1  base key, the key the voice plays
//              kit + 12 key+3  1  pan: bit 7 on, low 7 bits around 64
//   wave voice: data           16 the 32 four-bit steps
base::Expected<void, M4aError> SoundDriver::start_voice(const TrackEvent& event) {
  // Resolves the voice, then allocates: a key split maps the key to a voice of its group, a drum
  // kit uses the key's own entry, its base key and optional pan. Unreadable bytes, nested splits
  // or kits (type 0x40 and up) and unsupported voices drop the note without an error; only a bad
  // wave or short programmable-wave data return one.
  const MusicPlayer& player = players_[event.player];
  const base::ByteReader in(rom_view_);

  auto voice = formats::read_m4a_voice(rom_view_, player.voice_group, event.voice);
  if (!voice) return {};
  std::uint8_t played_key = event.key;
  int rhythm_pan = 0;
  if (const auto* split = std::get_if<Voice::KeySplit>(&voice->kind)) {
    const auto index = in.u8(split->key_map + event.key);
    if (!index) return {};
    const auto type = in.u8(split->group + formats::kM4aVoiceSize * *index);
    if (!type || *type >= 0x40) return {};
    voice = formats::read_m4a_voice(rom_view_, split->group, *index);
    if (!voice) return {};
  } else if (const auto* kit = std::get_if<Voice::DrumKit>(&voice->kind)) {
    const std::size_t entry = kit->group + formats::kM4aVoiceSize * event.key;
    const auto type = in.u8(entry);
    if (!type || *type >= 0x40) return {};
    const auto pan = in.u8(entry + 3);
    if (!pan) return {};
    voice = formats::read_m4a_voice(rom_view_, kit->group, event.key);
    if (!voice) return {};
    // Example: pan byte 0x80 | 96 gives (96 - 64) * 2 = 64; 0x80 | 0 gives -128, which sends
    // everything to the left.
    if ((*pan & 0x80) != 0) rhythm_pan = ((*pan & 0x7F) - 64) * 2;
    // Byte entry + 3 was already read, so entry + 1 lies inside the image too.
    played_key = *in.u8(entry + 1);
  }

  const auto priority = static_cast<std::uint8_t>(std::min(255, player.priority + event.priority));
  // Counted before allocation, so a dropped note still uses a number; find_release_voice relies
  // only on the order.
  const std::uint64_t sequence = ++note_counter_;
  // Untimed notes get gate 0; timed durations are capped at 255 ticks.
  const auto gate = static_cast<std::uint8_t>(event.timed ? std::min<std::uint32_t>(event.duration, 255) : 0);
  const std::uint8_t right = slot_volume(rhythm_pan, event.sound.right_volume, event.velocity, true);
  const std::uint8_t left = slot_volume(rhythm_pan, event.sound.left_volume, event.velocity, false);
  const int note = std::max(0, played_key + event.sound.semitone);
  // Example: player 1, track 2 gives 19; compared with the occupying slot's owner_key() to break
  // priority ties.
  const int owner_key = 16 * event.player + event.track + 1;

  std::optional<std::size_t> slot;
  if (const auto* ds = std::get_if<Voice::DirectSound>(&voice->kind)) {
    const auto chosen = choose_sample_voice(slots_, samples_, priority, owner_key);
    if (!chosen) return {};
    // The wave is read only after a voice is chosen; on failure the chosen voice is left as it
    // was.
    auto wave = formats::read_m4a_wave(rom_view_, ds->wave);
    if (!wave) return base::unexpected(std::move(wave).error());
    SampleChannel& v = samples_[*chosen];
    v.status = kStatusStart;
    v.level = 0;
    v.right_volume = right;
    v.left_volume = left;
    v.attack = ds->attack;
    v.decay = ds->decay;
    v.sustain = ds->sustain;
    v.release = ds->release;
    v.fixed_frequency = ds->fixed;
    v.wave = *wave;
    v.position = 0;
    v.remaining = 0;
    v.fraction = 0;
    // The note's frequency is scaled by pitch / 2^32.
    v.frequency = static_cast<std::uint32_t>(
        (std::uint64_t{sample_frequency(tables_, note, event.sound.fine)} * wave->pitch) >> 32);
    slot = *chosen;
  } else if (!std::holds_alternative<Voice::Unsupported>(voice->kind) &&
             !std::holds_alternative<Voice::KeySplit>(voice->kind) &&
             !std::holds_alternative<Voice::DrumKit>(voice->kind)) {
    // Any kind that is neither square nor programmable wave lands on the noise channel.
    std::uint8_t index = kPsgNoise;
    std::uint8_t attack = 0, decay = 0, sustain = 0, release = 0;
    std::optional<std::size_t> wave_data;
    if (const auto* sq = std::get_if<Voice::Square>(&voice->kind)) {
      index = sq->channel == 1 ? kPsgSquare1 : kPsgSquare2;
      attack = sq->attack, decay = sq->decay, sustain = sq->sustain, release = sq->release;
    } else if (const auto* pw = std::get_if<Voice::ProgrammableWave>(&voice->kind)) {
      index = kPsgWave;
      attack = pw->attack, decay = pw->decay, sustain = pw->sustain, release = pw->release;
      // Checked here so the slice below cannot fail.
      if (!in.contains(pw->data, kWaveRamBytes)) return base::unexpected(M4aError::Truncated{pw->data});
      wave_data = pw->data;
    } else if (const auto* nz = std::get_if<Voice::Noise>(&voice->kind)) {
      attack = nz->attack, decay = nz->decay, sustain = nz->sustain, release = nz->release;
    }
    PsgChannel& v = psg_[index];
    // A tone channel held by a stronger note drops the new note without an error.
    if (!psg_voice_available(slots_[kSampleVoices + index], v, priority, owner_key)) return {};
    v.status = kStatusStart;
    v.right_volume = right;
    v.left_volume = left;
    v.attack = attack;
    v.decay = decay;
    v.sustain = sustain;
    v.release = release;
    if (index == kPsgNoise) {
      v.frequency_register = psg_noise_register(tables_, note);
      v.seven_bit_noise = std::get<Voice::Noise>(voice->kind).mode != 0;
    } else {
      v.frequency_register = psg_frequency(tables_, note, event.sound.fine);
    }
    if (const auto* sq = std::get_if<Voice::Square>(&voice->kind)) v.duty = sq->duty & 3;
    if (wave_data) unpack_wave_ram(v, in.slice(*wave_data, kWaveRamBytes)->first<kWaveRamBytes>());
    slot = kSampleVoices + index;
  }
  if (!slot) return {};
  // Overwrites whatever note held the voice, so the old note can no longer be released or updated
  // through it.
  slots_[*slot] = ChannelSlot{
      .player = event.player,
      .track = event.track,
      .sequence = sequence,
      .key = event.key,
      .played_key = played_key,
      .velocity = event.velocity,
      .rhythm_pan = static_cast<std::int8_t>(rhythm_pan),
      .gate = gate,
      .priority = priority,
      .active = true,
  };
  return {};
}

// Pushes each track's pending volume and pitch changes into the voices it owns, once: the flags
// are cleared before the push. Volumes use each slot's own rhythm_pan and velocity and pitch its
// played_key, so drum notes keep their kit values; silent voices are skipped.
void SoundDriver::apply_track_updates() {
  for (std::size_t p = 0; p < kPlayers; ++p) {
    auto& tracks = players_[p].tracks;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      TrackState& track = tracks[t];
      if (track.ended || track.update_flags == 0) continue;
      const std::uint8_t flags = track.update_flags;
      track.update_flags = 0;
      const TrackSound sound = track_sound(track, track.lfo_value);
      for (std::size_t i = 0; i < kSlots; ++i) {
        const ChannelSlot& s = slots_[i];
        if (!owned_by(s, static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(t))) continue;
        const std::uint8_t right = slot_volume(s.rhythm_pan, sound.right_volume, s.velocity, true);
        const std::uint8_t left = slot_volume(s.rhythm_pan, sound.left_volume, s.velocity, false);
        const int note = std::max(0, s.played_key + sound.semitone);
        if (i < kSampleVoices) {
          SampleChannel& v = samples_[i];
          if (!voice_sounds(v.status)) continue;
          if ((flags & kUpdateVolume) != 0) v.right_volume = right, v.left_volume = left;
          if ((flags & kUpdatePitch) != 0) {
            v.frequency = v.wave
                              ? static_cast<std::uint32_t>(
                                    (std::uint64_t{sample_frequency(tables_, note, sound.fine)} * v.wave->pitch) >> 32)
                              : 0;
          }
        } else {
          PsgChannel& v = psg_[i - kSampleVoices];
          if (!voice_sounds(v.status)) continue;
          if ((flags & kUpdateVolume) != 0) v.right_volume = right, v.left_volume = left;
          if ((flags & kUpdatePitch) != 0) {
            // Unlike start_voice, the fine tune's low two bits are cleared before the tone
            // frequency is worked out.
            v.frequency_register = v.index == kPsgNoise
                                       ? psg_noise_register(tables_, note)
                                       : psg_frequency(tables_, note, static_cast<std::uint8_t>(sound.fine & ~3u));
          }
        }
      }
    }
  }
}

// reverb_ holds three frame segments used as a ring; the segment written this frame is the oldest
// one, seeded from itself and the next (written the frame after it) through reverb_byte, or
// cleared when the level is 0. Sample voices add into that 8-bit segment, which feeds both sides
// at four times; each tone voice adds eight times its samples to the right when its low mask
// nibble has a bit, to the left when its high one does. Sums clamped to -512..511 and times 64
// span -32768..32704.
void SoundDriver::mix() {
  reverb_position_ = static_cast<std::uint8_t>((reverb_position_ + 1) % 3);
  const std::span<std::int8_t, kFrameSamples> segment(reverb_.data() + std::size_t{reverb_position_} * kFrameSamples,
                                                      kFrameSamples);
  const std::int8_t* next = reverb_.data() + static_cast<std::size_t>((reverb_position_ + 1) % 3) * kFrameSamples;
  if (reverb_level_ == 0) {
    std::fill(segment.begin(), segment.end(), std::int8_t{0});
  } else {
    for (std::size_t i = 0; i < kFrameSamples; ++i) segment[i] = reverb_byte(segment[i], next[i], reverb_level_);
  }

  for (std::size_t i = 0; i < kSampleVoices; ++i) {
    SampleChannel& v = samples_[i];
    if (!voice_sounds(v.status)) continue;
    const std::uint32_t volume = sample_channel_envelope(v, master_volume_);
    // The envelope runs first, so a voice it ends is not mixed this frame; its step is frequency *
    // kStepFactor.
    if (voice_sounds(v.status)) mix_sample_channel(v, rom_view_, segment, volume, v.frequency * kStepFactor);
    // Frees the slot once the voice has ended, from the envelope or from reaching its wave's end.
    if (!voice_sounds(v.status)) slots_[i].active = false;
  }

  std::array<int, kFrameSamples> left;
  std::array<int, kFrameSamples> right;
  for (std::size_t i = 0; i < kFrameSamples; ++i) left[i] = right[i] = segment[i] * 4;
  std::array<int, kFrameSamples> tone;
  for (PsgChannel& v : psg_) {
    if (!voice_sounds(v.status)) continue;
    psg_samples(v, tone);
    const std::uint8_t mask = v.enable_mask & v.pan_mask;
    if ((mask & 0x0F) != 0) {
      for (std::size_t i = 0; i < kFrameSamples; ++i) right[i] += tone[i] * 8;
    }
    if ((mask & 0xF0) != 0) {
      for (std::size_t i = 0; i < kFrameSamples; ++i) left[i] += tone[i] * 8;
    }
  }
  for (std::size_t i = 0; i < kFrameSamples; ++i) {
    output_[2 * i] = static_cast<std::int16_t>(std::clamp(left[i], -512, 511) * 64);
    output_[2 * i + 1] = static_cast<std::int16_t>(std::clamp(right[i], -512, 511) * 64);
  }
}

}  // namespace gba
