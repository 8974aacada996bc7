/*
 * Checks the save image format against a hand-built two-block layout. build_save_image writes the
 * state into both copies, each block followed by a four-byte byte sum, and places the name and
 * statistics records in the spare area past the layout's needed size. summarize_save and
 * read_copy_record read a file back by taking the first copy whose sums hold. Each record is used
 * only if its state sum matches and its length fits; a name must also be UTF-8. Otherwise the
 * reader falls back to the state's own name and to default statistics. Further tests cover
 * stripping the records, slot summaries and the byte order of the statistics body.
 */
#include "game-core/records/save_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/save.hpp"
#include "romkit/game_state.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using game::SaveSummary;
using game::SlotSummary;
using game::StatsRecord;

// The fixture cartridge's layout: a 16-byte header, the state block and a small second block.
// Needed size 16 + 2 × (16,148 + 68) = 32,448; the spare area is the last 320 bytes.
formats::SaveLayout fixture_layout() {
  // These 16 bytes open every image, and a file whose header differs reads as no save.
  const std::string header = "TELLAN SAVE 0001";
  // Block 0 is the 16144-byte state and block 1 is 64 bytes; each is stored with four sum bytes,
  // which gives the 16148 and 68 used below.
  return formats::SaveLayout{.header = Bytes(header.begin(), header.end()), .blocks = {16144, 64}};
}
constexpr std::size_t kSpare = 32448;
// One copy is 16144 + 4 + 64 + 4 = 16216 bytes; copy 0 starts after the header at 16, and copy 1
// starts at 16 + 16216.
constexpr std::size_t kCopySize = 16148 + 68;

Bytes state_named(std::u32string_view name, std::uint32_t money = 1234) {
  romkit::GameStateBuilder b;
  b.name(name).money(money).party_level(17).area(4);
  return std::move(b).take();
}

// A plain byte sum that wraps modulo 2^32; it is both the sum stored after a block and the value
// the records carry to tie them to one state.
std::uint32_t sum_of(const Bytes& bytes) {
  std::uint32_t sum = 0;
  for (const auto b : bytes) sum += b;
  return sum;
}

// Little-endian, which is how the format stores its sums and record fields.
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The top byte is widened to uint32 before its 24-bit shift, because shifting a promoted int that
// far could overflow; the lower three bytes fit in an int.
std::uint32_t u32_at(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// story_battles is a 64-bit set whose bytes come last in the body as 21 00 00 00 01 02 00 00; the
// nine counters take the values 1 to 9 in body order.
const StatsRecord kStats{.story_battles = 0x0000'0201'0000'0021u,
                         .won = 1,
                         .lost = 2,
                         .retreated = 3,
                         .enemies_destroyed = 4,
                         .units_lost = 5,
                         .play_frames = 6,
                         .battle_money = 7,
                         .best_hit = 8,
                         .longest_battle = 9};

// Turns an optional old file into the span form that build_save_image takes; value() makes any
// build failure throw and fail the test.
Bytes build(std::optional<Bytes> old, const Bytes& state, std::string_view name, const StatsRecord& stats = kStats) {
  std::optional<std::span<const std::uint8_t>> file;
  if (old) file = *old;
  return game::build_save_image(fixture_layout(), file, state, name, stats).value();
}

// The summary owns the record, so the caller has to keep the summary alive while it uses the
// reference.
const game::SlotRecord& record_of(const SaveSummary& summary) {
  const game::SlotRecord* record = summary.record();
  if (!record) throw std::runtime_error("no good copy");
  return *record;
}

TEST(SaveImage, ABlankImageHoldsTheStateInBothCopiesAndBothRecords) {
  const Bytes state = state_named(U"ＡＢ");
  // The name "Ab" differs from the state's own "ＡＢ", so reading back shows which source the name
  // came from.
  const Bytes image = build(std::nullopt, state, "Ab");
  ASSERT_EQ(image.size(), 32768u);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 16, fixture_layout().header.begin()));
  for (const std::size_t copy : {std::size_t{16}, 16 + kCopySize}) {
    EXPECT_TRUE(std::equal(state.begin(), state.end(), image.begin() + static_cast<std::ptrdiff_t>(copy)));
    // The sum sits right after the 16144-byte state block.
    EXPECT_EQ(u32_at(image, copy + 16144), sum_of(state));
    // The second block is blank: zero bytes with a zero sum.
    EXPECT_TRUE(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(copy + 16148),
                            image.begin() + static_cast<std::ptrdiff_t>(copy + 16148 + 68),
                            [](std::uint8_t b) { return b == 0; }));
  }

  // The records, byte by byte as the format lays them out.
  Bytes name_record{'V', 'T', 'L', 'N', 0, 0, 0, 0, 2, 'A', 'b'};
  // The four bytes after the tag hold the state's sum; the length byte 2 at offset 8 comes before
  // "Ab", 11 bytes in all.
  put_u32(name_record, 4, sum_of(state));
  EXPECT_TRUE(std::equal(name_record.begin(), name_record.end(), image.begin() + kSpare));
  // The statistics record starts at spare offset 64 with its tag, the state sum and then the
  // length 44, which covers nine 4-byte counters and the 8-byte story set.
  Bytes stats_record{'V', 'T', 'L', 'T', 0, 0, 0, 0, 44};
  for (std::uint32_t v = 1; v <= 9; ++v) stats_record.insert(stats_record.end(), {std::uint8_t(v), 0, 0, 0});
  stats_record.insert(stats_record.end(), {0x21, 0, 0, 0, 0x01, 0x02, 0, 0});
  put_u32(stats_record, 4, sum_of(state));
  EXPECT_TRUE(std::equal(stats_record.begin(), stats_record.end(), image.begin() + kSpare + 64));
  // Everything else of the spare area stays blank.
  for (std::size_t i = kSpare + 11; i < kSpare + 64; ++i) ASSERT_EQ(image[i], 0xFF) << i;
  for (std::size_t i = kSpare + 117; i < image.size(); ++i) ASSERT_EQ(image[i], 0xFF) << i;

  const SaveSummary summary = game::summarize_save(fixture_layout(), image);
  ASSERT_TRUE(std::holds_alternative<SaveSummary::FirstCopy>(summary.kind));
  EXPECT_EQ(record_of(summary), (game::SlotRecord{state, "Ab", kStats}));
  // The image has one spare area, so reading copy 1 gives the same name and statistics.
  EXPECT_EQ(game::read_copy_record(image, fixture_layout(), 1), record_of(summary));
}

TEST(SaveImage, AFileOfAnotherGameOrTooShortIsReplacedByABlankImage) {
  const Bytes state = state_named(U"ＡＢ");
  const Bytes fresh = build(std::nullopt, state, "Ab");
  Bytes other = fresh;
  // One changed header byte makes this another game's file; the stray spare byte has to vanish as
  // well, which shows that nothing of such a file is kept.
  other[0] ^= 1;
  other[kSpare + 200] = 0x12;
  EXPECT_EQ(build(other, state, "Ab"), fresh);
  // One byte short of the needed size counts as too short, even with a good header.
  Bytes short_file(fresh.begin(), fresh.begin() + kSpare - 1);
  EXPECT_EQ(build(short_file, state, "Ab"), fresh);
}

TEST(SaveImage, AGoodOldFileKeepsItsOtherBytes) {
  Bytes old = build(std::nullopt, state_named(U"ＡＢ"), "A much longer old name");
  // The old name is 22 bytes long, so its record ends at 9 + 22 = 31.
  for (std::size_t i = kSpare + 31; i < kSpare + 64; ++i) old[i] = 0x5A;  // after the old name
  for (std::size_t i = kSpare + 117; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i);
  old[16 + 16148 + 3] = 0x77;  // the second block of copy 0 (its sum no longer matches)

  const Bytes state = state_named(U"ＣＤ", 99);
  const Bytes image = build(old, state, "Cd");
  // "Cd" rewrites only offsets 0 to 10; the tail of the longer old name from 11 on is left as it
  // was, not blanked.
  for (std::size_t i = kSpare + 11; i < kSpare + 64; ++i) EXPECT_EQ(image[i], old[i]) << i;
  for (std::size_t i = kSpare + 117; i < image.size(); ++i) ASSERT_EQ(image[i], old[i]) << i;
  // The second block is carried over from the old file even though its sum no longer matches.
  EXPECT_EQ(image[16 + 16148 + 3], 0x77);
  EXPECT_EQ(record_of(game::summarize_save(fixture_layout(), image)).name, "Cd");
}

TEST(SaveImage, ANameOf55BytesIsRecordedAndOneOf56IsNot) {
  const Bytes state = state_named(U"ＡＢ");
  const std::string name55(55, 'n');
  // 9 + 55 = 64 ends exactly where the statistics record begins, so 55 is the longest name that
  // fits.
  const Bytes with55 = build(std::nullopt, state, name55);
  EXPECT_EQ(with55[kSpare + 8], 55);
  EXPECT_EQ(record_of(game::summarize_save(fixture_layout(), with55)).name, name55);

  Bytes old = build(std::nullopt, state_named(U"ＣＤ"), "old");
  // A 56-byte name would run into the statistics record, so it is not written and the old name
  // record stays.
  const Bytes with56 = build(old, state, std::string(56, 'n'));
  EXPECT_TRUE(std::equal(old.begin() + kSpare, old.begin() + kSpare + 64, with56.begin() + kSpare));
  // The old record belongs to another state, so the state's own name is read.
  EXPECT_EQ(record_of(game::summarize_save(fixture_layout(), with56)).name, "ＡＢ");
}

TEST(SaveImage, EachRecordIsWrittenOnlyWhenTheSpareAreaHoldsItWhole) {
  // A good old file longer than the layout's needed size: its length sets the spare area's.
  const Bytes state = state_named(U"ＡＢ");
  const struct {
    std::size_t spare;
    bool name;   // "Ab" needs 9 + 2 bytes
    bool stats;  // the record ends at 117
  } cases[] = {{10, false, false}, {11, true, false}, {116, true, false}, {117, true, true}};
  for (const auto& c : cases) {
    Bytes old = formats::blank_save_image(fixture_layout());
    // The spare area is exactly c.spare bytes of 0xEE, so any byte left untouched is easy to
    // recognise.
    old.resize(kSpare + c.spare, 0xEE);
    std::fill(old.begin() + kSpare, old.end(), std::uint8_t{0xEE});
    const Bytes image = build(old, state, "Ab");
    // The image keeps the old file's length.
    ASSERT_EQ(image.size(), old.size());
    EXPECT_EQ(image[kSpare] == 'V', c.name) << c.spare;
    if (!c.name) {
      EXPECT_TRUE(std::equal(old.begin() + kSpare, old.end(), image.begin() + kSpare)) << c.spare;
    }
    if (c.stats) {
      // Offset 72 is the statistics record's length byte.
      EXPECT_EQ(image[kSpare + 72], 44);
      EXPECT_EQ(image[kSpare + 116], 0);  // the story set's top byte
    } else if (c.spare > 64) {
      EXPECT_TRUE(std::all_of(image.begin() + kSpare + 64, image.end(), [](std::uint8_t b) { return b == 0xEE; }));
    }
    const game::SlotRecord record = *game::read_copy_record(image, fixture_layout(), 0);
    // A record that was not written falls back to the state's own name and to default statistics.
    EXPECT_EQ(record.name, c.name ? "Ab" : "ＡＢ") << c.spare;
    EXPECT_EQ(record.stats, c.stats ? kStats : StatsRecord{}) << c.spare;
  }
}

TEST(SaveImage, AStateOfTheWrongSizeFailsAndWritesNothing) {
  const Bytes state(16143, 0);
  auto image = game::build_save_image(fixture_layout(), std::nullopt, state, "x", kStats);
  ASSERT_FALSE(image);
  // WrongBlockSize carries the block index, the size the layout wants and the size it was given.
  EXPECT_EQ(image.error(), formats::SaveLayoutError(formats::SaveLayoutError::WrongBlockSize{0, 16144, 16143}));
  EXPECT_EQ(fmt::format("{}", image.error()), "block 0 holds 16144 bytes, not 16143");
  // An empty layout fails the build even when the state is valid.
  EXPECT_FALSE(game::build_save_image(formats::SaveLayout{}, std::nullopt, state_named(U"Ａ"), "x", kStats));
}

TEST(SaveImage, TheVerdictTakesTheFirstGoodCopy) {
  const Bytes state = state_named(U"ＡＢ");
  const Bytes good = build(std::nullopt, state, "Ab");
  Bytes first_bad = good;
  // Flipping a state byte in copy 0 breaks its sum, so the reader takes the copy after it.
  first_bad[16 + 100] ^= 0xFF;
  const SaveSummary other = game::summarize_save(fixture_layout(), first_bad);
  ASSERT_TRUE(std::holds_alternative<SaveSummary::OtherCopy>(other.kind));
  EXPECT_EQ(record_of(other).state, state);
  EXPECT_EQ(game::read_copy_record(first_bad, fixture_layout(), 0), std::nullopt);

  Bytes both_bad = first_bad;
  both_bad[16 + kCopySize + 100] ^= 0xFF;
  // With both copies bad, the file is Broken rather than NoSave.
  EXPECT_EQ(game::summarize_save(fixture_layout(), both_bad), SaveSummary(SaveSummary::Broken{}));

  const Bytes tiny(100, 0);
  Bytes other_header = good;
  // Byte 15 is the header's last character.
  other_header[15] = '2';
  // A file that is too small, carries another header or is one byte short of the needed size reads
  // as no save at all.
  for (const auto& file : {tiny, other_header, Bytes(good.begin(), good.begin() + kSpare - 1)}) {
    EXPECT_EQ(game::summarize_save(fixture_layout(), file), SaveSummary(SaveSummary::NoSave{}));
  }
  EXPECT_EQ(game::summarize_save(fixture_layout(), std::nullopt), SaveSummary(SaveSummary::NoSave{}));
  // Exactly the needed size: no spare area, so no records, but the copies are good.
  const Bytes bare(good.begin(), good.begin() + kSpare);
  // With the name record gone, the state's own name "ＡＢ" is read.
  EXPECT_EQ(record_of(game::summarize_save(fixture_layout(), bare)), (game::SlotRecord{state, "ＡＢ", {}}));
}

// A save whose spare area the test writes itself, to the record format's description.
struct HandSave {
  Bytes state = state_named(U"ＡＢ");
  Bytes image = build(std::nullopt, state, "Ab");

  // Blanks the whole spare area to 0xFF so that each case writes only the record bytes it wants;
  // the offsets given to bytes and sum are relative to the spare area.
  HandSave() { std::fill(image.begin() + kSpare, image.end(), std::uint8_t{0xFF}); }
  void bytes(std::size_t at, std::initializer_list<std::uint8_t> values) {
    std::copy(values.begin(), values.end(), image.begin() + static_cast<std::ptrdiff_t>(kSpare + at));
  }
  void sum(std::size_t at, std::uint32_t value) { put_u32(image, kSpare + at, value); }
  // Only the spare area is ever changed, so copy 0 stays good and the record can be dereferenced
  // directly.
  game::SlotRecord read() const { return *game::read_copy_record(image, fixture_layout(), 0); }
};

TEST(SaveImage, AStatisticsRecordIsReadWhenItsLengthAndSumHold) {
  const struct {
    std::uint8_t length;
    bool fits;  // the record's body lies inside the spare area
    bool read;
  } cases[] = {{44, true, true}, {50, true, true}, {43, true, false}, {248, false, false}, {247, true, true}};
  for (const auto& c : cases) {
    HandSave save;
    save.bytes(64, {'V', 'T', 'L', 'T'});
    save.sum(68, sum_of(save.state));
    save.bytes(72, {c.length});
    // Filling the body with bytes 1 to 44 makes each field's value show the positions of its bytes
    // in little-endian order.
    for (std::uint8_t i = 0; i < 44; ++i) save.bytes(73 + i, {std::uint8_t(i + 1)});
    ASSERT_EQ(73u + c.length <= 320u, c.fits);
    const StatsRecord stats = save.read().stats;
    if (c.read) {
      // won is body bytes 1 to 4, longest_battle is the ninth counter at bytes 33 to 36, and the
      // story set is bytes 37 to 44.
      EXPECT_EQ(stats.won, 0x04030201u) << int{c.length};
      EXPECT_EQ(stats.longest_battle, 0x24232221u);
      EXPECT_EQ(stats.story_battles, 0x2C2B2A2928272625u);
    } else {
      EXPECT_EQ(stats, StatsRecord{}) << int{c.length};
    }
  }

  HandSave other_state;
  other_state.bytes(64, {'V', 'T', 'L', 'T'});
  // A sum that is off by one marks the record as another state's, so it is ignored.
  other_state.sum(68, sum_of(other_state.state) + 1);
  other_state.bytes(72, {44, 1});
  EXPECT_EQ(other_state.read().stats, StatsRecord{});
}

TEST(SaveImage, ANameRecordIsReadOnlyWhenItFitsMatchesAndIsUtf8) {
  const struct {
    std::uint8_t length;
    std::initializer_list<std::uint8_t> name;
    std::int32_t sum_offset;
    std::string expected;
  } cases[] = {
      {3, {'L', 'e', 'o'}, 0, "Leo"},    {0, {}, 0, ""},
      {2, {0xC3, 0xA9}, 0, "é"},         {2, {0xC3, 0x28}, 0, "ＡＢ"},  // not UTF-8
      {3, {'L', 'e', 'o'}, 1, "ＡＢ"},                                  // another state's record
      {255, {'L', 'e', 'o'}, 0, "ＡＢ"},  // fits the spare area, but its last bytes are 0xFF: not UTF-8
  };
  for (const auto& c : cases) {
    HandSave save;
    save.bytes(0, {'V', 'T', 'L', 'N'});
    // sum_offset shifts the stored sum so a case can belong to another state; length 0 gives an
    // empty name, not a fallback.
    save.sum(4, sum_of(save.state) + static_cast<std::uint32_t>(c.sum_offset));
    save.bytes(8, {c.length});
    save.bytes(9, c.name);
    EXPECT_EQ(save.read().name, c.expected) << int{c.length};
  }

  // A spare area too short for the name it announces.
  formats::SaveLayout big = fixture_layout();
  // Each copy grows by 150 bytes, 300 in all, which leaves 20 spare bytes, too few for the
  // statistics record.
  big.blocks[1] = 64 + 150;  // the spare area shrinks to 20 bytes
  const Bytes state = state_named(U"ＡＢ");
  Bytes image = game::build_save_image(big, std::nullopt, state, "Ab", kStats).value();
  const std::size_t spare = image.size() - 20;
  image[spare + 8] = 12;  // 9 + 12 > 20
  EXPECT_EQ(game::read_copy_record(image, big, 0)->name, "ＡＢ");
  image[spare + 8] = 11;  // fits exactly, but the eleven bytes are 'A', 'b' and 0xFF
  EXPECT_EQ(game::read_copy_record(image, big, 0)->name, "ＡＢ");
  image[spare + 8] = 2;
  EXPECT_EQ(game::read_copy_record(image, big, 0)->name, "Ab");
}

TEST(SaveImage, StrippedFilesReadWithTheStatesOwnNameAndNoStatistics) {
  const Bytes state = state_named(U"ＡＢ");
  const Bytes image = build(std::nullopt, state, "Ab");
  // Stripping sets the whole spare area to 0xFF and leaves the header and both copies alone, so
  // the reader falls back to the state's name and to default statistics.
  const Bytes stripped = game::strip_port_records(fixture_layout(), image);
  EXPECT_TRUE(std::all_of(stripped.begin() + kSpare, stripped.end(), [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + kSpare, stripped.begin()));
  EXPECT_EQ(record_of(game::summarize_save(fixture_layout(), stripped)), (game::SlotRecord{state, "ＡＢ", {}}));

  const Bytes short_file(image.begin(), image.begin() + 1000);
  // A file shorter than the needed size has no spare area and comes back unchanged.
  EXPECT_EQ(game::strip_port_records(fixture_layout(), short_file), short_file);
}

TEST(SaveImage, ASlotSummaryShowsNameMoneyLevelAndArea) {
  const Bytes state = state_named(U"ＡＢ", 4321);
  const Bytes image = build(std::nullopt, state, "Ab");
  // The summary takes the recorded name "Ab"; money, level and area come from the state.
  EXPECT_EQ(game::slot_summary_from_record(game::summarize_save(fixture_layout(), image)),
            SlotSummary(SlotSummary::Saved{.name = "Ab", .money = 4321, .level = 17, .area = 4}));
  EXPECT_EQ(game::slot_summary_from_record(SaveSummary::NoSave{}), SlotSummary(SlotSummary::Empty{}));
  EXPECT_EQ(game::slot_summary_from_record(SaveSummary::Broken{}), SlotSummary(SlotSummary::Broken{}));
  // A record whose state cannot be read as a progress image.
  EXPECT_EQ(game::slot_summary_from_record(SaveSummary::OtherCopy{game::SlotRecord{Bytes(10), "x", {}}}),
            SlotSummary(SlotSummary::Broken{}));
}

TEST(SaveImage, TheStatisticsBodyRoundTrips) {
  // The body is nine little-endian 4-byte counters starting with won, followed by the 8-byte story
  // set at offset 36, 44 bytes in all.
  const auto body = game::stats_body(kStats);
  EXPECT_EQ(game::stats_from_body(body), kStats);
  EXPECT_EQ(body[0], 1);      // won first
  EXPECT_EQ(body[36], 0x21);  // the story set last
}

}  // namespace
