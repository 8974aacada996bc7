/*
 * Plays song tracks from the ROM one tick at a time and reports what happened as TrackEvents.
 * tick_players adds tempo_step to tempo_counter and, for each whole kTempoTick collected, runs
 * every unfinished track once. run_track decodes commands with decode_track_command until the
 * track waits or ends, applying settings to TrackState and MusicPlayer and pushing Tick, Note,
 * NoteOff and TrackEnd events as they occur. Settings mark update_flags for pitch or volume;
 * track_sound derives the current volumes and pitch, and play_note clears the flags once it has
 * sent that sound. init_player_tracks sets up the player before any tick.
 */
#include "gba-runtime/apu/sequencer.hpp"

#include <algorithm>

namespace gba {
namespace {

using formats::TrackCommand;

// In track_sound, nonzero modulation types act on volume or pan, and both end up in the volume
// outputs, so any nonzero mod_type flags volume; type 0 flags pitch.
std::uint8_t modulation_flags(const TrackState& t) noexcept { return t.mod_type != 0 ? kUpdateVolume : kUpdatePitch; }

// Clearing the LFO flags the affected output, so it is recomputed without modulation.
void reset_modulation(TrackState& t) noexcept {
  t.lfo_value = 0;
  t.lfo_phase = 0;
  t.update_flags |= modulation_flags(t);
}

void lfo_step(TrackState& t) noexcept {
  // Nothing moves while speed or depth is 0, and the delay counter must run out before the phase
  // advances.
  if (t.lfo_speed == 0 || t.mod_depth == 0) return;
  if (t.lfo_delay_counter != 0) {
    --t.lfo_delay_counter;
    return;
  }
  t.lfo_phase = static_cast<std::uint8_t>(t.lfo_phase + t.lfo_speed);
  const int phase = t.lfo_phase;
  // This is a triangle over the 8-bit phase: 0-63 rise to 63, 64-191 fall from 64 to -63, and
  // 192-255 rise from -64 to -1.
  const int triangle = phase < 64 ? phase : phase < 192 ? 128 - phase : phase - 256;
  // It is scaled by depth / 64 and truncated to a signed byte: depth 32 at phase 32 gives 16.
  const auto value = static_cast<std::int8_t>(static_cast<std::uint8_t>((t.mod_depth * triangle) >> 6));
  if (value != t.lfo_value) {
    t.lfo_value = value;
    t.update_flags |= modulation_flags(t);
  }
}

void apply_setting(TrackState& t, MusicPlayer& player, const TrackCommand::Setting& s) noexcept {
  switch (s.kind) {
    case formats::kSettingPriority:
      t.priority = s.value;
      break;
    case formats::kSettingTempo:
      // The tempo value is doubled into the step that tick_players adds on each call.
      player.tempo_step = 2u * s.value;
      break;
    case formats::kSettingKeyShift:
      t.key_shift = static_cast<std::int8_t>(s.value);
      t.update_flags |= kUpdatePitch;
      break;
    case formats::kSettingVoice:
      t.voice = s.value;
      break;
    case formats::kSettingVolume:
      t.volume = s.value;
      t.update_flags |= kUpdateVolume;
      break;
    case formats::kSettingPan:
      t.pan = s.value;
      t.update_flags |= kUpdateVolume;
      break;
    case formats::kSettingBend:
      t.bend = s.value;
      t.update_flags |= kUpdatePitch;
      break;
    case formats::kSettingBendRange:
      t.bend_range = s.value;
      t.update_flags |= kUpdatePitch;
      break;
    case formats::kSettingLfoSpeed:
      t.lfo_speed = s.value;
      // Stopping the LFO also clears its last value.
      if (s.value == 0) reset_modulation(t);
      break;
    case formats::kSettingLfoDelay:
      t.lfo_delay = s.value;
      break;
    case formats::kSettingModDepth:
      t.mod_depth = s.value;
      if (s.value == 0) reset_modulation(t);
      break;
    case formats::kSettingModType:
      // A changed type moves modulation from one output to another, so both are recomputed.
      if (s.value != t.mod_type) {
        t.mod_type = s.value;
        t.update_flags |= kUpdateVolume | kUpdatePitch;
      }
      break;
    case formats::kSettingTune:
      t.tune = s.value;
      t.update_flags |= kUpdatePitch;
      break;
    default:
      break;
  }
}

TrackEvent event_of(TrackEvent::Type type, std::uint8_t player, std::size_t track) noexcept {
  TrackEvent e;
  e.type = type;
  e.player = player;
  // Track indices are stored in one byte.
  e.track = static_cast<std::uint8_t>(track);
  return e;
}

void play_note(TrackState& t, const TrackCommand::PlayNote& n, std::uint8_t player, std::size_t index,
               std::vector<TrackEvent>& events) {
  // A missing key or velocity repeats the track's last one, and whatever is used becomes the new
  // last value.
  const std::uint8_t key = n.key.value_or(t.last_key);
  t.last_key = key;
  const std::uint8_t velocity = n.velocity.value_or(t.last_velocity);
  t.last_velocity = velocity;
  t.gate_extra = n.extra.value_or(0);
  t.lfo_delay_counter = t.lfo_delay;
  int modulation = t.lfo_value;
  // With a delay, each note restarts the LFO from zero and sounds unmodulated until the delay runs
  // out.
  if (t.lfo_delay != 0) {
    t.lfo_value = 0;
    t.lfo_phase = 0;
    modulation = 0;
  }
  TrackEvent e = event_of(TrackEvent::Type::Note, player, index);
  e.sound = track_sound(t, modulation);
  // The event carries the current sound, so pending updates count as sent.
  t.update_flags = 0;
  e.timed = n.length != 0;
  // Length 0 leaves the note untimed until an EndTie; otherwise extra is added, so length 24 with
  // extra 2 lasts 26.
  e.duration = e.timed ? std::uint32_t{n.length} + t.gate_extra : 0;
  e.key = key;
  e.velocity = velocity;
  e.voice = t.voice;
  e.priority = t.priority;
  events.push_back(e);
}

void end_track(TrackState& t, std::uint8_t player, std::size_t index, std::vector<TrackEvent>& events) {
  t.ended = true;
  events.push_back(event_of(TrackEvent::Type::TrackEnd, player, index));
}

base::Expected<void, formats::M4aError> run_track(TrackState& t, MusicPlayer& player, formats::RomImage rom,
                                                  std::uint8_t player_index, std::size_t index,
                                                  std::vector<TrackEvent>& events) {
  // Each run begins with a Tick event, and a pending wait loses one count before any command is
  // read.
  events.push_back(event_of(TrackEvent::Type::Tick, player_index, index));
  if (t.wait != 0) --t.wait;
  for (std::size_t commands = 0;; ++commands) {
    if (t.ended) return {};
    // A track still waiting after this tick advances its LFO once and stops.
    if (t.wait != 0) {
      lfo_step(t);
      return {};
    }
    // Reaching kMaxCommandsPerTick commands without a wait ends the track, so a Goto loop cannot
    // stall the tick.
    if (commands == kMaxCommandsPerTick) {
      end_track(t, player_index, index, events);
      return {};
    }
    auto decoded = formats::decode_track_command(rom, t.position, t.running);
    // A decode error returns at once, and the events already pushed stay in the list.
    if (!decoded) return base::unexpected(std::move(decoded).error());
    // The position moves past the command first, so Goto and Call replace it, and Call saves the
    // point after the call.
    t.position = decoded->next;
    std::visit(base::Overloaded{
                   [&](const TrackCommand::Wait& c) { t.wait = c.length; },
                   [&](const TrackCommand::End&) { end_track(t, player_index, index, events); },
                   [&](const TrackCommand::Goto& c) { t.position = c.target; },
                   [&](const TrackCommand::Call& c) {
                     // A call beyond kMaxCallDepth is ignored, and play goes on after it; a Return
                     // with an empty stack likewise does nothing.
                     if (t.call_depth < kMaxCallDepth) {
                       t.call_stack[t.call_depth++] = t.position;
                       t.position = c.target;
                     }
                   },
                   [&](const TrackCommand::Return&) {
                     if (t.call_depth != 0) t.position = t.call_stack[--t.call_depth];
                   },
                   [](const TrackCommand::Repeat&) {},
                   [](const TrackCommand::MemoryAccess&) {},
                   [](const TrackCommand::Extended&) {},
                   [&](const TrackCommand::Setting& c) { apply_setting(t, player, c); },
                   [&](const TrackCommand::EndTie& c) {
                     const std::uint8_t key = c.key.value_or(t.last_key);
                     t.last_key = key;
                     TrackEvent e = event_of(TrackEvent::Type::NoteOff, player_index, index);
                     e.key = key;
                     events.push_back(e);
                   },
                   [&](const TrackCommand::PlayNote& c) { play_note(t, c, player_index, index, events); },
               },
               decoded->command.kind);
  }
}

}  // namespace

// Volume is volume * expression / 32, scaled by (modulation + 128) / 128 for mod type 1. The pan
// position q is 2 * pan - 128, shifted by modulation for type 2 and clamped to a signed byte; the
// right side takes (q + 128) / 256 of the volume and the left (127 - q) / 256. With volume 100,
// expression 127 and pan 64, v is 396 and the sides are 198 and 196.
TrackSound track_sound(const TrackState& t, int modulation) noexcept {
  const int m = t.mod_type;
  int v = (t.volume * t.expression) >> 5;
  if (m == 1) v = ((modulation + 128) * v) >> 7;
  const int q = std::clamp((m == 2 ? modulation - 128 : -128) + 2 * t.pan, -128, 127);
  TrackSound s;
  // Tremolo can lift a full-volume side past a byte; it stops at the loudest instead of wrapping.
  s.right_volume = static_cast<std::uint8_t>(std::min(255, ((q + 128) * v) >> 8));
  s.left_volume = static_cast<std::uint8_t>(std::min(255, ((127 - q) * v) >> 8));
  // Pitch is built in 1/256 semitones: bend away from 64 times bend_range, plus tune, all times 4,
  // then 256 per key shift and 16 per unit of pitch modulation, less one semitone. At bend 64 with
  // no tune, shift or modulation, p is -256, giving semitone -1 and fine 0.
  const int p = ((t.bend - 64) * t.bend_range + t.tune) * 4 + t.key_shift * 256 + (m == 0 ? modulation * 16 : 0) - 256;
  s.semitone = static_cast<std::int8_t>(static_cast<std::uint8_t>((p >> 8) & 0xFF));
  s.fine = static_cast<std::uint8_t>(p & 0xFF);
  return s;
}

void init_player_tracks(MusicPlayer& player, std::size_t song_number, const formats::Song& song) {
  player.tracks.clear();
  // One track is created per listed start offset, in song order.
  for (const std::size_t start : song.tracks) player.tracks.emplace_back(start);
  player.tempo_step = kTempoTick;
  player.tempo_counter = 0;
  player.voice_group = song.voice_group;
  // The player priority comes from header byte 1.
  player.priority = song.header_bytes[1];
  player.song = song_number;
  // A song without tracks leaves the player inactive.
  player.active = !song.tracks.empty();
}

base::Expected<void, formats::M4aError> tick_players(MusicPlayer& player, formats::RomImage rom,
                                                     std::uint8_t player_index, std::vector<TrackEvent>& events) {
  if (!player.active) return {};
  player.tempo_counter += player.tempo_step;
  // A tempo_step above kTempoTick can run the tracks more than once per call, and a smaller one
  // skips some calls.
  while (player.tempo_counter >= kTempoTick) {
    player.tempo_counter -= kTempoTick;
    for (std::size_t i = 0; i < player.tracks.size(); ++i) {
      TrackState& t = player.tracks[i];
      if (t.ended) continue;
      auto ran = run_track(t, player, rom, player_index, i, events);
      // A failing track stops the whole call, and the tracks after it do not run this tick.
      if (!ran) return ran;
    }
  }
  return {};
}

}  // namespace gba
