/*
 * Tests the m4a readers in formats (song headers, voice-group entries, wave headers and single
 * track commands) against a kImage-byte image built by romkit::RomBuilder and filled with romkit's
 * encoders. Each reader takes the image and an offset and returns either the decoded value or an
 * M4aError that carries an offset. ROM pointers become offsets by dropping 0x08000000. 0x09FFFFFF
 * is accepted, while 0x07000100 and 0x0A000000 give BadPointer with the pointer and the offset it
 * was stored at. decode_track_command also reads and may replace a RunningStatus passed by
 * reference, and every call's status is checked afterwards.
 */
#include "formats/m4a.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "romkit/builder.hpp"
#include "romkit/sound.hpp"

namespace {

using formats::M4aError;
using formats::RunningStatus;
using formats::TrackCommand;
using formats::Voice;

// Images are 0x1000 bytes, so offsets just below kImage exercise the end-of-image checks.
constexpr std::size_t kImage = 0x1000;

romkit::RomBuilder small_image() { return romkit::RomBuilder(romkit::Revision::R1, kImage); }

TEST(M4aSong, ReadsHeadersAndRefusesBrokenOnes) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> header;
    std::size_t at;
    base::Expected<formats::Song, M4aError> expected;
  };
  // A header is a track-count byte, three more bytes, a voice-group pointer at offset 4, and one
  // track pointer per track from offset 8. Sixteen is the largest count accepted.
  std::vector<std::size_t> sixteen(16, 0x200);
  std::vector<std::uint8_t> truncated = romkit::encode_song({1, 2, 3}, 0x100, std::vector<std::size_t>{0x200});
  // Ten bytes keep the count, the three bytes, the group pointer and half of the single track
  // pointer.
  truncated.resize(10);
  auto bad_track = romkit::encode_song({0, 0, 0}, 0x100, std::vector<std::size_t>{0x200, 0x300});
  // Bytes 12..15 are the second track pointer; little-endian they form 0x0A000000, reported at
  // 0x400 + 12 = 0x40C.
  bad_track[12] = 0x00, bad_track[13] = 0x00, bad_track[14] = 0x00, bad_track[15] = 0x0A;
  auto last_pointer = romkit::encode_song({0, 0, 0}, 0x100, std::vector<std::size_t>{0x200});
  // 0x09FFFFFF is accepted and gives offset 0x1FFFFFF, far past this image, so track pointers are
  // checked against the address range and not against the image size.
  last_pointer[8] = 0xFF, last_pointer[9] = 0xFF, last_pointer[10] = 0xFF, last_pointer[11] = 0x09;
  auto bad_group = romkit::encode_song({0, 0, 0}, 0x100, std::vector<std::size_t>{0x200});
  // Byte 7 is the top byte of the group pointer, giving 0x07000100, which is reported at 0x400 +
  // 4.
  bad_group[7] = 0x07;
  auto seventeen = romkit::encode_song({0, 0, 0}, 0x100, std::vector<std::size_t>(17, 0x200));

  // A count of 0 gives no tracks and voice group 0 even though the pointer bytes are all 0xFF, so
  // that pointer is not checked without tracks. A track pointer that does not fit is reported at
  // its first byte (kImage - 2). A header cut after two bytes is reported at kImage, the first
  // byte past the image.
  const Case cases[] = {
      {"no tracks", {0, 4, 5, 6, 0xFF, 0xFF, 0xFF, 0xFF}, 0x400, formats::Song{{}, 0, {4, 5, 6}}},
      {"sixteen tracks", romkit::encode_song({1, 2, 3}, 0x100, sixteen), 0x400,
       formats::Song{sixteen, 0x100, {1, 2, 3}}},
      {"seventeen tracks", seventeen, 0x400, base::unexpected(M4aError{M4aError::BadTrackCount{0x400, 17}})},
      {"bad track pointer", bad_track, 0x400, base::unexpected(M4aError{M4aError::BadPointer{0x0A000000, 0x40C}})},
      {"last pointer", last_pointer, 0x400, formats::Song{{0x1FFFFFF}, 0x100, {0, 0, 0}}},
      {"bad voice group", bad_group, 0x400, base::unexpected(M4aError{M4aError::BadPointer{0x07000100, 0x404}})},
      {"track pointer off the end", truncated, kImage - 10,
       base::unexpected(M4aError{M4aError::Truncated{kImage - 2}})},
      {"header bytes off the end", {1, 2}, kImage - 2, base::unexpected(M4aError{M4aError::Truncated{kImage}})},
      {"beyond the image", {}, kImage, base::unexpected(M4aError{M4aError::Truncated{kImage}})},
  };
  for (const auto& c : cases) {
    auto b = small_image();
    b.write(c.at, c.header);
    EXPECT_EQ(formats::read_m4a_song(b.bytes(), c.at), c.expected) << c.name;
  }
}

TEST(M4aVoice, DecodesEveryKindByTypeByte) {
  // The envelope fills bytes 8..11 of each entry and comes back as the last four envelope fields
  // of DirectSound, Square, wave and noise voices.
  const romkit::Envelope env{1, 2, 3, 4};
  struct Case {
    const char* name;
    std::array<std::uint8_t, 12> entry;
    base::Expected<Voice, M4aError> expected;
  };
  // Each entry is index 3 of a group at 0x100, so it starts at 0x124; bytes 4..7 hold a pointer,
  // reported at 0x128. For type 0x40 the envelope bytes are read as a second pointer, reported at
  // 0x12C. The type byte is not matched whole: 0x88 still reads as a fixed DirectSound, and 0x41
  // as square channel 1. Squares keep the low two bits of the word (0xFE gives 2), and noise keeps
  // the low bit (3 gives 1).
  const Case cases[] = {
      {"fixed sample", romkit::raw_voice(0x08, 60, 0, 0x08000300, env),
       Voice{Voice::DirectSound{60, true, 1, 2, 3, 4, 0x300}}},
      {"resampled", romkit::raw_voice(0x00, 61, 0, 0x08000300, env),
       Voice{Voice::DirectSound{61, false, 1, 2, 3, 4, 0x300}}},
      {"0x88 is no kit", romkit::raw_voice(0x88, 61, 0, 0x08000300, env),
       Voice{Voice::DirectSound{61, true, 1, 2, 3, 4, 0x300}}},
      {"key split", romkit::key_split_voice(0x300, 0x380), Voice{Voice::KeySplit{0x300, 0x380}}},
      {"drum kit", romkit::drum_kit_voice(0x300), Voice{Voice::DrumKit{0x300}}},
      {"0x41 is a square", romkit::raw_voice(0x41, 50, 7, 0xFE, env), Voice{Voice::Square{1, 50, 7, 2, 1, 2, 3, 4}}},
      {"square 2", romkit::raw_voice(0x02, 50, 0, 0x03, env), Voice{Voice::Square{2, 50, 0, 3, 1, 2, 3, 4}}},
      {"wave", romkit::raw_voice(0x03, 40, 0, 0x08000310, env), Voice{Voice::ProgrammableWave{40, 1, 2, 3, 4, 0x310}}},
      {"noise", romkit::raw_voice(0x04, 30, 0, 0x03, env), Voice{Voice::Noise{30, 1, 2, 3, 4, 1}}},
      {"unsupported", romkit::raw_voice(0x05, 30, 0, 0, env), Voice{Voice::Unsupported{5}}},
      {"bad wave pointer", romkit::raw_voice(0x00, 30, 0, 0x0A000000, env),
       base::unexpected(M4aError{M4aError::BadPointer{0x0A000000, 0x128}})},
      {"bad key map", romkit::raw_voice(0x40, 30, 0, 0x08000000, {0, 0, 0, 0x0A}),
       base::unexpected(M4aError{M4aError::BadPointer{0x0A000000, 0x12C}})},
  };
  for (const auto& c : cases) {
    auto b = small_image();
    // Entries are 12 bytes, so index 3 starts 36 bytes into the group.
    b.write(0x100 + 3 * 12, c.entry);
    EXPECT_EQ(formats::read_m4a_voice(b.bytes(), 0x100, 3), c.expected) << c.name;
  }
  // Bytes 0, 1, 3 and 8 to 11 must lie inside; the entry's last byte is the first to miss here.
  auto b = small_image();
  EXPECT_EQ(formats::read_m4a_voice(b.bytes(), kImage - 11, 0),
            base::unexpected(M4aError{M4aError::Truncated{kImage}}));
  // From kImage - 1 only byte 0 fits, and the error still names kImage.
  EXPECT_EQ(formats::read_m4a_voice(b.bytes(), kImage - 1, 0), base::unexpected(M4aError{M4aError::Truncated{kImage}}));
}

TEST(M4aWave, ReadsHeaderAndChecksTheSamplesFit) {
  auto b = small_image();
  const std::vector<std::uint8_t> samples(32, 7);
  // encode_wave puts a 16-byte header before the samples, so the sample offset comes back as
  // 0x210.
  b.write(0x200, romkit::encode_wave(true, 0x1234, 5, samples));
  // This header claims one sample more than the bytes left after it, so the read fails at 0x310,
  // where the samples would start.
  b.write(0x300, romkit::encode_wave_header(false, 1, 0, kImage - 0x310 + 1));
  // Here the samples end exactly at kImage, which is accepted.
  b.write(0x400, romkit::encode_wave_header(false, 1, 0, kImage - 0x410));
  const auto rom = b.bytes();
  EXPECT_EQ(formats::read_m4a_wave(rom, 0x200), (formats::Wave{0x210, 0x1234, 5, 32, true}));
  EXPECT_EQ(formats::read_m4a_wave(rom, 0x300), base::unexpected(M4aError{M4aError::Truncated{0x310}}));
  EXPECT_EQ(formats::read_m4a_wave(rom, 0x400), (formats::Wave{0x410, 1, 0, kImage - 0x410, false}));
  // From kImage - 6 the first four header bytes fit. The field at header offset 4 starts at kImage
  // - 2 and does not fit, and that start is what is reported.
  EXPECT_EQ(formats::read_m4a_wave(rom, kImage - 6), base::unexpected(M4aError{M4aError::Truncated{kImage - 2}}));
}

// One decode_track_command row: the command bytes placed at 0x10, the running status before the
// call, the expected command with its next offset or error, and the status after.
struct DecodeCase {
  const char* name;
  std::vector<std::uint8_t> bytes;  // at offset 0x10 of the image
  RunningStatus before;
  base::Expected<formats::DecodedCommand, M4aError> expected;
  RunningStatus after;
};

TEST(M4aTrackCommand, DecodesCommandsOperandsAndRunningStatus) {
  using D = formats::DecodedCommand;
  const RunningStatus none{};
  // r(c) is an active running status that remembers command byte c; none is inactive.
  const auto r = [](std::uint8_t c) { return RunningStatus{true, c}; };
  // BadCommand carries the failing command byte and an offset: the command's own offset, or for a
  // running or operand failure, the data byte's offset.
  const auto bad = [](std::uint8_t byte, std::size_t at) {
    return base::Expected<D, M4aError>(base::unexpected(M4aError{M4aError::BadCommand{byte, at}}));
  };
  // D pairs a command with the offset just past it. Wait lengths come from a table, not byte -
  // 0x80: 0x98 gives 24 but 0x99 gives 28. Volume, tune, notes and note-off become the running
  // status; tempo, priority and end leave it as it was. A data byte below 0x80 repeats the
  // remembered command only when the status is active, so RunningStatus{false, 0xB1} fails like
  // none. 0xC6 and 0xC7 are accepted as running commands yet fail when their data byte is reached.
  const DecodeCase cases[] = {
      {"wait 1", {0x81}, none, D{TrackCommand::Wait{1}, 0x11}, none},
      {"wait 96", {0xB0}, none, D{TrackCommand::Wait{96}, 0x11}, none},
      {"wait 24", {0x98}, none, D{TrackCommand::Wait{24}, 0x11}, none},
      {"wait 28", {0x99}, none, D{TrackCommand::Wait{28}, 0x11}, none},
      {"end", {0xB1}, r(0xD0), D{TrackCommand::End{}, 0x11}, r(0xD0)},
      {"goto", {0xB2, 0x00, 0x01, 0x00, 0x08}, none, D{TrackCommand::Goto{0x100}, 0x15}, none},
      {"call", {0xB3, 0xFF, 0xFF, 0xFF, 0x09}, none, D{TrackCommand::Call{0x1FFFFFF}, 0x15}, none},
      {"bad goto",
       {0xB2, 0x00, 0x00, 0x00, 0x0A},
       none,
       base::unexpected(M4aError{M4aError::BadPointer{0x0A000000, 0x11}}),
       none},
      {"return", {0xB4}, none, D{TrackCommand::Return{}, 0x11}, none},
      {"repeat", {0xB5, 0x01}, none, D{TrackCommand::Repeat{}, 0x11}, none},
      {"memory access", {0xB9}, none, D{TrackCommand::MemoryAccess{}, 0x14}, none},
      {"extended", {0xCD, 0x34, 0x12}, none, D{TrackCommand::Extended{0x1234}, 0x13}, none},
      {"tempo is not remembered", {0xBB, 0x20}, r(0xBE), D{TrackCommand::Setting{8, 0x20}, 0x12}, r(0xBE)},
      {"priority", {0xBA, 0x90}, none, D{TrackCommand::Setting{7, 0x90}, 0x12}, none},
      {"volume is remembered", {0xBE, 0x64}, none, D{TrackCommand::Setting{11, 100}, 0x12}, r(0xBE)},
      {"running volume", {0x50}, r(0xBE), D{TrackCommand::Setting{11, 80}, 0x11}, r(0xBE)},
      {"tune", {0xC8, 0x41}, none, D{TrackCommand::Setting{19, 0x41}, 0x12}, r(0xC8)},
      {"data byte after tempo", {0x30}, none, bad(0x30, 0x10), none},
      {"data byte after end", {0x30}, RunningStatus{false, 0xB1}, bad(0x30, 0x10), RunningStatus{false, 0xB1}},
      {"0xC6 fails at its value", {0xC6, 0x10}, none, bad(0xC6, 0x11), r(0xC6)},
      {"running 0xC7 fails", {0x10}, r(0xC7), bad(0xC7, 0x10), r(0xC7)},
      {"0xB6", {0xB6}, none, bad(0xB6, 0x10), none},
      {"0xCC", {0xCC}, none, bad(0xCC, 0x10), none},
      {"note with key and velocity",
       {0xD0, 0x3C, 0x7F, 0x80},
       none,
       D{TrackCommand::PlayNote{1, 60, 127, std::nullopt}, 0x13},
       r(0xD0)},
      {"note with gate extra",
       {0xFF, 0x3C, 0x7F, 0x05, 0x06},
       none,
       D{TrackCommand::PlayNote{96, 60, 127, 5}, 0x14},
       r(0xFF)},
      {"bare tie", {0xCF, 0xB1}, none, D{TrackCommand::PlayNote{0, std::nullopt, std::nullopt, std::nullopt}, 0x11}, r(0xCF)},
      {"running note", {0x3E, 0x80}, r(0xE0), D{TrackCommand::PlayNote{17, 62, std::nullopt, std::nullopt}, 0x11}, r(0xE0)},
      {"running note with velocity",
       {0x3E, 0x40, 0xB1},
       r(0xE0),
       D{TrackCommand::PlayNote{17, 62, 64, std::nullopt}, 0x12},
       r(0xE0)},
      {"note off", {0xCE, 0x3C}, none, D{TrackCommand::EndTie{60}, 0x12}, r(0xCE)},
      {"note off without key", {0xCE, 0xB1}, none, D{TrackCommand::EndTie{std::nullopt}, 0x11}, r(0xCE)},
      {"running note off", {0x3D, 0x20}, r(0xCE), D{TrackCommand::EndTie{61}, 0x11}, r(0xCE)},
  };
  // A note reads up to three optional operands (key, velocity, gate extra), each only while the
  // next byte is below 0x80; with 0xFF the fifth byte 0x06 is left unread. 0xCF is a tie with
  // length 0, and note-off reads at most one key.
  for (const auto& c : cases) {
    auto b = small_image();
    b.write(0x10, c.bytes);
    RunningStatus running = c.before;
    EXPECT_EQ(formats::decode_track_command(b.bytes(), 0x10, running), c.expected) << c.name;
    EXPECT_EQ(running, c.after) << c.name;
  }
}

TEST(M4aTrackCommand, OperandsPastTheEndAreTruncated) {
  struct Case {
    std::vector<std::uint8_t> tail;  // the image's last bytes
    std::size_t truncated_at;        // counted back from the end
  };
  // Required operands must fit whole. The goto pointer is reported at its first byte (kImage - 3),
  // the volume value and the empty tail at kImage, and the extended command's two-byte operand at
  // kImage - 1.
  const Case cases[] = {
      {{0xB2, 0x00, 0x00, 0x00}, 3},
      {{0xBE}, 0},
      {{0xCD, 0x01}, 1},
      {{}, 0},
  };
  for (const auto& c : cases) {
    auto b = small_image();
    b.write(kImage - c.tail.size(), c.tail);
    RunningStatus running;
    EXPECT_EQ(formats::decode_track_command(b.bytes(), kImage - c.tail.size(), running),
              base::unexpected(M4aError{M4aError::Truncated{kImage - c.truncated_at}}))
        << c.tail.size();
  }
  // Optional operands simply stop at the end.
  auto b = small_image();
  b.write(kImage - 2, std::vector<std::uint8_t>{0xD0, 0x3C});
  RunningStatus running;
  // The note keeps key 60 with no velocity, and its next offset is kImage itself.
  EXPECT_EQ(formats::decode_track_command(b.bytes(), kImage - 2, running),
            (formats::DecodedCommand{TrackCommand::PlayNote{1, 60, std::nullopt, std::nullopt}, kImage}));
}

// Bytes and offsets print as lowercase hex, pointers as eight hex digits, and track counts in
// decimal.
TEST(M4aError, ShowsItsText) {
  EXPECT_EQ(fmt::format("{}", M4aError{M4aError::Truncated{0x1234}}), "m4a data truncated at offset 0x1234");
  EXPECT_EQ(fmt::format("{}", M4aError{M4aError::BadPointer{0x0A000000, 0x40}}),
            "pointer 0x0a000000 at offset 0x40 is not in the ROM");
  EXPECT_EQ(fmt::format("{}", M4aError{M4aError::BadTrackCount{0x400, 17}}), "song at offset 0x400 has 17 tracks");
  EXPECT_EQ(fmt::format("{}", M4aError{M4aError::BadCommand{0xB6, 0x10}}),
            "byte 0xb6 at offset 0x10 is not a track command");
}

}  // namespace
