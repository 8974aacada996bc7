/*
 * Decodes m4a data from a ROM image: song headers, voice entries, wave headers and single track
 * commands. Every stored 32-bit pointer goes through m4a_pointer to become a ROM offset. Each
 * reader reports a truncation or a bad pointer at the offset where it happened.
 * decode_track_command decodes one command per call and returns the position after it; the caller
 * keeps a RunningStatus per track and passes it to each call, because a command that begins with a
 * data byte repeats the last remembered command.
 */
#include "formats/m4a.hpp"

#include "base/bytes.hpp"

namespace formats {
namespace {

// Pointers in this window map to ROM offsets by subtracting the first address: 0x08123456 gives
// 0x123456.
constexpr std::uint32_t kPointerFirst = 0x08000000;
constexpr std::uint32_t kPointerLast = 0x09FFFFFF;

// truncated_at is what a short read reports, while a bad pointer value is reported at at.
base::Expected<std::size_t, M4aError> read_pointer(const base::ByteReader& in, std::size_t at,
                                                   std::size_t truncated_at) {
  const auto value = in.u32(at);
  if (!value) return base::unexpected(M4aError::Truncated{truncated_at});
  return m4a_pointer(*value, at);
}

// 0xC8 has its own kind. The others count up from 0xBA, so 0xBA gives kSettingPriority, 0xBB the
// next kind, and so on.
std::uint8_t setting_kind(std::uint8_t command) {
  return command == 0xC8 ? kSettingTune : static_cast<std::uint8_t>(command - 0xBA + kSettingPriority);
}

// Only 0xBD to 0xC8 set the running status; 0xBA to 0xBC read their value but do not.
bool is_remembered_setting(std::uint8_t command) { return command >= 0xBD && command <= 0xC8; }

// A setting whose value byte is at `at`; 0xC6 and 0xC7 are remembered but are no command.
base::Expected<DecodedCommand, M4aError> setting(const base::ByteReader& in, std::uint8_t command, std::size_t at) {
  if (command == 0xC6 || command == 0xC7) return base::unexpected(M4aError::BadCommand{command, at});
  const auto value = in.u8(at);
  if (!value) return base::unexpected(M4aError::Truncated{at});
  return DecodedCommand{TrackCommand::Setting{setting_kind(command), *value}, at + 1};
}

// Takes the next byte when it exists and is a data byte (below 0x80).
std::optional<std::uint8_t> optional_operand(const base::ByteReader& in, std::size_t& at) {
  // Nothing is consumed when the byte is missing or is a command byte, so the caller's position
  // moves only past operands actually taken.
  const auto value = in.u8(at);
  if (!value || *value >= 0x80) return std::nullopt;
  ++at;
  return value;
}

// The note length comes from kM4aLengths at command - 0xCF. Operands form a chain: a velocity is
// read only after a key, and the extra byte only after a velocity, so the first missing or command
// byte ends the note without error. Under running status the key is the data byte already read.
DecodedCommand note(const base::ByteReader& in, std::uint8_t command, std::optional<std::uint8_t> key, std::size_t at) {
  TrackCommand::PlayNote n{kM4aLengths[command - 0xCF], key, std::nullopt, std::nullopt};
  if (!n.key) n.key = optional_operand(in, at);
  if (n.key) n.velocity = optional_operand(in, at);
  if (n.velocity) n.extra = optional_operand(in, at);
  return DecodedCommand{n, at};
}

}  // namespace

std::string to_string(const M4aError& e) {
  return std::visit(
      base::Overloaded{
          [](const M4aError::Truncated& c) { return fmt::format("m4a data truncated at offset {:#x}", c.offset); },
          [](const M4aError::BadPointer& c) {
            return fmt::format("pointer {:#010x} at offset {:#x} is not in the ROM", c.pointer, c.offset);
          },
          [](const M4aError::BadTrackCount& c) {
            return fmt::format("song at offset {:#x} has {} tracks", c.offset, c.count);
          },
          [](const M4aError::BadCommand& c) {
            return fmt::format("byte {:#04x} at offset {:#x} is not a track command", c.byte, c.offset);
          },
      },
      e.kind);
}

base::Expected<std::size_t, M4aError> m4a_pointer(std::uint32_t value, std::size_t offset) {
  if (value < kPointerFirst || value > kPointerLast) return base::unexpected(M4aError::BadPointer{value, offset});
  return static_cast<std::size_t>(value - kPointerFirst);
}

base::Expected<Song, M4aError> read_m4a_song(RomImage rom, std::size_t offset) {
  const base::ByteReader in(rom);
  // The first byte is the track count, capped at kM4aMaxTracks; the next three bytes are kept as
  // they are.
  const auto count = in.u8(offset);
  if (!count) return base::unexpected(M4aError::Truncated{offset});
  if (*count > kM4aMaxTracks) return base::unexpected(M4aError::BadTrackCount{offset, *count});
  Song song;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto b = in.u8(offset + 1 + i);
    if (!b) return base::unexpected(M4aError::Truncated{offset + 1 + i});
    song.header_bytes[i] = *b;
  }
  // A song with no tracks ends after its four header bytes. No voice group pointer is read, and
  // voice_group keeps its default.
  if (*count == 0) return song;
  auto group = read_pointer(in, offset + 4, offset + 4);
  if (!group) return base::unexpected(std::move(group).error());
  song.voice_group = *group;
  // Track pointers follow the voice group pointer at +4: a song at 0x100 with two tracks reads
  // them at 0x108 and 0x10C.
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t at = offset + 8 + 4 * i;
    auto track = read_pointer(in, at, at);
    if (!track) return base::unexpected(std::move(track).error());
    song.tracks.push_back(*track);
  }
  return song;
}

base::Expected<Voice, M4aError> read_m4a_voice(RomImage rom, std::size_t group, std::uint8_t index) {
  const base::ByteReader in(rom);
  // Entries are kM4aVoiceSize apart. The presence checks reach byte 11, which covers every byte
  // the cases below read, byte 4 included.
  const std::size_t entry = group + kM4aVoiceSize * index;
  for (const std::size_t byte : {0u, 1u, 3u, 8u, 9u, 10u, 11u}) {
    if (!in.contains(entry + byte, 1)) return base::unexpected(M4aError::Truncated{entry + byte});
  }
  const std::uint8_t type = *in.u8(entry);
  const std::uint8_t key = *in.u8(entry + 1);
  const std::uint8_t attack = *in.u8(entry + 8);
  const std::uint8_t decay = *in.u8(entry + 9);
  const std::uint8_t sustain = *in.u8(entry + 10);
  const std::uint8_t release = *in.u8(entry + 11);
  const std::uint8_t byte4 = *in.u8(entry + 4);

  // The exact types 0x40 and 0x80 are tested first: both have low bits 0 and would otherwise
  // decode as direct sound.
  if (type == 0x40) {
    auto split_group = read_pointer(in, entry + 4, entry + 4);
    if (!split_group) return base::unexpected(std::move(split_group).error());
    auto key_map = read_pointer(in, entry + 8, entry + 8);
    if (!key_map) return base::unexpected(std::move(key_map).error());
    return Voice{Voice::KeySplit{*split_group, *key_map}};
  }
  if (type == 0x80) {
    auto kit = read_pointer(in, entry + 4, entry + 4);
    if (!kit) return base::unexpected(std::move(kit).error());
    return Voice{Voice::DrumKit{*kit}};
  }
  // Other types go by their low three bits. Bit 3 becomes a direct-sound flag. Byte 3 and the low
  // two bits of byte 4 go to a square voice, and the low bit of byte 4 goes to a noise voice.
  // Types 5 to 7 come back as Unsupported, not as an error.
  switch (type & 7) {
    case 0: {
      auto wave = read_pointer(in, entry + 4, entry + 4);
      if (!wave) return base::unexpected(std::move(wave).error());
      return Voice{Voice::DirectSound{key, (type & 8) != 0, attack, decay, sustain, release, *wave}};
    }
    case 1:
    case 2:
      return Voice{Voice::Square{static_cast<std::uint8_t>(type & 7), key, *in.u8(entry + 3),
                                 static_cast<std::uint8_t>(byte4 & 3), attack, decay, sustain, release}};
    case 3: {
      auto data = read_pointer(in, entry + 4, entry + 4);
      if (!data) return base::unexpected(std::move(data).error());
      return Voice{Voice::ProgrammableWave{key, attack, decay, sustain, release, *data}};
    }
    case 4:
      return Voice{Voice::Noise{key, attack, decay, sustain, release, static_cast<std::uint8_t>(byte4 & 1)}};
    default:
      return Voice{Voice::Unsupported{static_cast<std::uint8_t>(type & 7)}};
  }
}

base::Expected<Wave, M4aError> read_m4a_wave(RomImage rom, std::size_t offset) {
  const base::ByteReader in(rom);
  // The header is four 32-bit words. The fourth is the length of the data after the header, and
  // that many bytes must lie inside the image. Bit 30 of the first word becomes the wave's flag.
  std::uint32_t words[4]{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto w = in.u32(offset + 4 * i);
    if (!w) return base::unexpected(M4aError::Truncated{offset + 4 * i});
    words[i] = *w;
  }
  const std::size_t data = offset + kM4aWaveHeaderSize;
  if (!in.contains(data, words[3])) return base::unexpected(M4aError::Truncated{data});
  return Wave{data, words[1], words[2], words[3], (words[0] & 0x40000000u) != 0};
}

// Commands with operands update running before reading those operands, so a truncated operand
// still leaves the status changed.
base::Expected<DecodedCommand, M4aError> decode_track_command(RomImage rom, std::size_t position,
                                                              RunningStatus& running) {
  const base::ByteReader in(rom);
  const auto first = in.u8(position);
  if (!first) return base::unexpected(M4aError::Truncated{position});
  const std::uint8_t b = *first;
  const std::size_t p = position;

  // A data byte in first place repeats the remembered command. For a note or 0xCE it is the key.
  // For a setting it is the value itself, which is why setting reads again at p. With nothing
  // remembered it is an error.
  if (b < 0x80) {
    if (!running.remembered) return base::unexpected(M4aError::BadCommand{b, p});
    const std::uint8_t c = running.command;
    if (c >= 0xCF) return note(in, c, b, p + 1);
    if (c == 0xCE) return DecodedCommand{TrackCommand::EndTie{b}, p + 1};
    if (is_remembered_setting(c)) return setting(in, c, p);
    return base::unexpected(M4aError::BadCommand{b, p});
  }
  // 0x80 to 0xB0 are waits, their length looked up at b - 0x80.
  if (b <= 0xB0) return DecodedCommand{TrackCommand::Wait{kM4aLengths[b - 0x80]}, p + 1};
  switch (b) {
    case 0xB1:
      return DecodedCommand{TrackCommand::End{}, p + 1};
    case 0xB2:
    case 0xB3: {
      // Goto and call carry a four-byte pointer, so the next command starts five bytes on.
      auto target = read_pointer(in, p + 1, p + 1);
      if (!target) return base::unexpected(std::move(target).error());
      if (b == 0xB2) return DecodedCommand{TrackCommand::Goto{*target}, p + 5};
      return DecodedCommand{TrackCommand::Call{*target}, p + 5};
    }
    case 0xB4:
      return DecodedCommand{TrackCommand::Return{}, p + 1};
    case 0xB5:
      return DecodedCommand{TrackCommand::Repeat{}, p + 1};
    case 0xB9:
      // The three operand bytes are skipped without being read.
      return DecodedCommand{TrackCommand::MemoryAccess{}, p + 4};
    case 0xCD: {
      const auto value = in.u16(p + 1);
      if (!value) return base::unexpected(M4aError::Truncated{p + 1});
      return DecodedCommand{TrackCommand::Extended{*value}, p + 3};
    }
    default:
      break;
  }
  // All of 0xBA to 0xC8 take one value byte. 0xC6 and 0xC7 are remembered here even though setting
  // then refuses them.
  if (b >= 0xBA && b <= 0xC8) {
    if (is_remembered_setting(b)) running = RunningStatus{true, b};
    return setting(in, b, p + 1);
  }
  if (b == 0xCE) {
    running = RunningStatus{true, b};
    std::size_t at = p + 1;
    const auto key = optional_operand(in, at);
    return DecodedCommand{TrackCommand::EndTie{key}, at};
  }
  if (b >= 0xCF) {
    running = RunningStatus{true, b};
    return note(in, b, std::nullopt, p + 1);
  }
  // 0xB6 to 0xB8 and 0xC9 to 0xCC end up here and are refused.
  return base::unexpected(M4aError::BadCommand{b, p});
}

}  // namespace formats
