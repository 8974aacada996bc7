/*
 * Tests formats' game-state accessors against a 16144-byte state image, addressing fields by raw
 * offset. read_progress and write_progress move a Progress record to and from fixed little-endian
 * offsets and refuse any other image length without writing. The map-state functions walk 16-byte
 * slots from offset 80. The counter, nibble and cell helpers edit single words and do nothing when
 * the image is too short for them. The name functions convert between UTF-8 and eight 16-bit Shift
 * JIS units, and romkit::GameStateBuilder supplies a second way to build images.
 */
#include "formats/progress.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "romkit/game_state.hpp"

namespace {

using formats::MapStateRecord;
using formats::NameUnits;
using formats::Progress;

// Offsets below are written out as numbers on purpose: the tests check the layout, not its names.
constexpr std::size_t kStateSize = 16144;

// All zero, so only the bytes a test places can be nonzero.
std::vector<std::uint8_t> zero_state() { return std::vector<std::uint8_t>(kStateSize, 0); }

// Stores little-endian, the byte order every word in the state uses.
void put16(std::vector<std::uint8_t>& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<std::uint8_t>(v);
  s[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t get16(const std::vector<std::uint8_t>& s, std::size_t at) {
  return static_cast<std::uint16_t>(s[at] | s[at + 1] << 8);
}

TEST(Progress, NeedsExactlyTheStateLength) {
  for (const std::size_t length : {std::size_t{0}, kStateSize - 1, kStateSize + 1}) {
    std::vector<std::uint8_t> image(length, 0);
    const auto read = formats::read_progress(image);
    ASSERT_FALSE(read) << length;
    EXPECT_EQ(read.error(), formats::StateLengthError{length});
    // A wrong length must fail before anything is written, which the next check confirms.
    const auto written = formats::write_progress(Progress{}, image);
    ASSERT_FALSE(written) << length;
    EXPECT_EQ(written.error(), formats::StateLengthError{length});
    EXPECT_EQ(image, std::vector<std::uint8_t>(length, 0));
  }
  EXPECT_EQ(fmt::format("{}", formats::StateLengthError{16143}), "the game state is 16143 bytes, not 16144");
}

TEST(Progress, ReadsEveryFieldFromItsOffset) {
  // Hand-placed little-endian bytes, straight from the layout table.
  auto s = zero_state();
  s[2] = 7;                                                        // area
  s[4] = 0x2A, s[5] = 0x01;                                        // map 0x012A
  s[6] = 0x11, s[7] = 0x00;                                        // x
  s[8] = 0xFE, s[9] = 0xFF;                                        // y
  s[12] = 0x80, s[77] = 0x01;                                      // first and last flag bytes
  s[3282] = 42;                                                    // party level
  s[3284] = 0x78, s[3285] = 0x56, s[3286] = 0x34, s[3287] = 0x12;  // experience
  s[3352] = 0xA0, s[3353] = 0x82;                                  // name unit 0: 0x82A0
  s[3366] = 0x40, s[3367] = 0x81;                                  // name unit 7: 0x8140
  s[3368] = 0x7F, s[3369] = 0x96, s[3370] = 0x98, s[3371] = 0x00;  // money 9,999,999
  // A stored 4 reads as progress_byte 5, because the state holds the value minus one.
  s[13848] = 4;
  // progress_word sits in the last two bytes: 0x003D is 61.
  s[16142] = 0x3D, s[16143] = 0x00;

  const auto p = formats::read_progress(s);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->area, 7);
  EXPECT_EQ(p->map, 0x012A);
  EXPECT_EQ(p->x, 0x11);
  EXPECT_EQ(p->y, 0xFFFE);
  // flags holds the 66 raw bytes from offsets 12..77 in image order.
  EXPECT_EQ(p->flags[0], 0x80);
  EXPECT_EQ(p->flags[65], 0x01);
  EXPECT_EQ(p->party_level, 42);
  EXPECT_EQ(p->experience, 0x12345678u);
  EXPECT_EQ(p->name, (NameUnits{0x82A0, 0, 0, 0, 0, 0, 0, 0x8140}));
  EXPECT_EQ(p->money, 9'999'999u);
  EXPECT_EQ(p->progress_byte, 5);
  EXPECT_EQ(p->progress_word, 61);

  // And the same bytes come back when the record is written over a zero image.
  auto copy = zero_state();
  // The round trip holds because a stored 4 reads as 5 and writes back as 4.
  ASSERT_TRUE(formats::write_progress(*p, copy));
  EXPECT_EQ(copy, s);
}

TEST(Progress, ReadsWhatTheStateBuilderWrites) {
  // The builder takes a stored progress byte of 2, which reads as 3, and a UTF-32 name, which
  // reads as its Shift JIS units with the remaining units zero.
  const auto s = romkit::GameStateBuilder()
                     .area(3)
                     .position(152, 7, 9)
                     .flag(0)
                     .flag(287)
                     .party_level(12)
                     .experience(4321)
                     .name(U"\u30C6\u30E9")
                     .money(50)
                     .stored_progress_byte(2)
                     .progress_word(68)
                     .bytes();
  const auto p = formats::read_progress(s);
  ASSERT_TRUE(p);
  // C++ requires designated initializers in declaration order, so the fields appear in Progress's
  // order rather than image order.
  Progress expected{.name = {0x8365, 0x8389},
                    .experience = 4321,
                    .money = 50,
                    .map = 152,
                    .x = 7,
                    .y = 9,
                    .progress_word = 68,
                    .area = 3,
                    .party_level = 12,
                    .progress_byte = 3};
  expected.set_flag(0, true);
  expected.set_flag(287, true);
  EXPECT_EQ(*p, expected);
  // decode_name stops at the first zero unit, so the six empty units add nothing.
  EXPECT_EQ(formats::decode_name(p->name), "\u30C6\u30E9");
}

TEST(Progress, ProgressByteIsStoredMinusOne) {
  struct Case {
    std::uint8_t stored;
    std::uint8_t value;
  };
  // Reading adds 1 except to 255; writing subtracts 1 except from 0.
  for (const Case c : {Case{0, 1}, Case{2, 3}, Case{254, 255}, Case{255, 255}}) {
    auto s = zero_state();
    s[13848] = c.stored;
    EXPECT_EQ(formats::read_progress(s)->progress_byte, c.value) << int{c.stored};
  }
  // Values 0 and 1 both store as 0. The starting 0x77 shows the byte is always overwritten.
  for (const Case c : {Case{0, 0}, Case{0, 1}, Case{2, 3}, Case{254, 255}}) {
    auto s = zero_state();
    s[13848] = 0x77;
    ASSERT_TRUE(formats::write_progress(Progress{.progress_byte = c.value}, s));
    EXPECT_EQ(s[13848], c.stored) << int{c.value};
  }
  // So a value of 0 comes back as 1, and 255 survives as 255.
  for (const auto& [value, read_back] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{255, 255}}) {
    auto s = zero_state();
    ASSERT_TRUE(formats::write_progress(Progress{.progress_byte = static_cast<std::uint8_t>(value)}, s));
    EXPECT_EQ(formats::read_progress(s)->progress_byte, read_back) << value;
  }
}

TEST(Progress, WritingTouchesOnlyTheRecordsFields) {
  std::vector<std::uint8_t> s(kStateSize);
  std::mt19937 random(7);
  // Random bytes make most fields and gaps nonzero, so untouched and rewritten bytes can be told
  // apart.
  for (auto& b : s) b = static_cast<std::uint8_t>(random());
  const auto before = s;
  const auto p = formats::read_progress(s);
  ASSERT_TRUE(p);
  ASSERT_TRUE(formats::write_progress(*p, s));
  // A stored 255 reads as 255 and writes back as 254; it is the one stored value that does not
  // survive a read-write cycle.
  if (before[13848] != 255) {
    EXPECT_EQ(s, before);
  }

  // Every byte outside the fields survives a write of an all-zero record.
  ASSERT_TRUE(formats::write_progress(Progress{}, s));
  std::vector<bool> field(kStateSize, false);
  // Each pair is an offset and a length: {4, 6} covers map, x and y, and {12, 66} covers the
  // flags. Every other byte, including 0, 1, 3, 10, 11 and the map-state slots from 80, must keep
  // its random value.
  const std::pair<std::size_t, std::size_t> ranges[] = {{2, 1},     {4, 6},    {12, 66},   {3282, 1}, {3284, 4},
                                                        {3352, 16}, {3368, 4}, {13848, 1}, {16142, 2}};
  for (const auto& [at, length] : ranges) {
    for (std::size_t i = 0; i < length; ++i) field[at + i] = true;
  }
  for (std::size_t i = 0; i < kStateSize; ++i) {
    if (field[i]) {
      EXPECT_EQ(s[i], 0) << i;
    } else {
      EXPECT_EQ(s[i], before[i]) << i;
    }
  }
}

TEST(Progress, FlagsCountFromTheHighBitOfEachWord) {
  struct Case {
    std::size_t flag;
    std::size_t byte;  // in the image
    std::uint8_t mask;
  };
  // Flags live in little-endian 16-bit words from offset 12. Flag n is bit 15 - n % 16 of word n /
  // 16, so flag 0 is the high bit of byte 13, and flag 527 is bit 0 of the word at 76, the low bit
  // of byte 76.
  const Case cases[] = {
      {0, 13, 0x80},   // bit 15 of the word at 12
      {7, 13, 0x01},   // bit 8
      {8, 12, 0x80},   // bit 7
      {15, 12, 0x01},  // bit 0
      {16, 15, 0x80},  // next word
      {527, 76, 0x01},
  };
  for (const auto& c : cases) {
    auto s = zero_state();
    s[c.byte] = c.mask;
    const auto p = formats::read_progress(s);
    // Reading all 528 flags shows that exactly one is set.
    for (std::size_t n = 0; n < 528; ++n) ASSERT_EQ(p->flag(n), n == c.flag) << c.flag << " at " << n;

    Progress set;
    set.set_flag(c.flag, true);
    auto written = zero_state();
    ASSERT_TRUE(formats::write_progress(set, written));
    EXPECT_EQ(written, s) << c.flag;
    // Clearing restores the all-zero array, so set_flag touches a single bit.
    set.set_flag(c.flag, false);
    EXPECT_EQ(set.flags, Progress{}.flags);
  }
  Progress p;
  // Flag 528 is past the last one: setting it changes nothing, and reading it gives false even
  // with every bit set.
  p.set_flag(528, true);
  EXPECT_EQ(p.flags, Progress{}.flags);
  p.flags.fill(0xFF);
  EXPECT_FALSE(p.flag(528));
  EXPECT_TRUE(p.flag(527));
}

TEST(MapStates, ReadUpToTheEndWord) {
  auto s = zero_state();
  // Slot 0: map 5 with the flag, every field distinct; slot 1: plain map 0; slot 2 ends the list.
  const std::uint8_t slot0[16] = {0x05, 0x80, 9,  10, 0x34, 0x12, 0x78, 0x56,
                                  0xBC, 0x9A, 11, 12, 0xF0, 0xDE, 0xEE, 0xEE};
  // Slot i starts at 80 + 16 * i. Bytes 0..1 hold the map, with bit 15 as the flag (0x8005 is map
  // 5 with the flag); 2 and 3 hold column and row; then come words at 4, 6 and 8, bytes 10 and 11,
  // and a word at 12. Bytes 14 and 15 (0xEE) are not read.
  std::copy(std::begin(slot0), std::end(slot0), s.begin() + 80);
  // 0xFFFF at a slot's start ends the list; slot 1, all zero, still counts as a map-0 record.
  put16(s, 112, 0xFFFF);
  put16(s, 128, 0x0001);  // after the end: not read
  const auto records = formats::read_map_state_records(s);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (MapStateRecord{.map = 5,
                                        .flag = true,
                                        .column = 9,
                                        .row = 10,
                                        .word4 = 0x1234,
                                        .word6 = 0x5678,
                                        .word8 = 0x9ABC,
                                        .byte10 = 11,
                                        .byte11 = 12,
                                        .word12 = 0xDEF0}));
  EXPECT_EQ(records[1], MapStateRecord{});
}

TEST(MapStates, StopAtTwoHundredWithoutAnEndWord) {
  auto s = zero_state();
  // Maps 1..200 fill slots 0..199, offsets 80..3279, with no end word.
  for (std::size_t i = 0; i < 200; ++i) put16(s, 80 + 16 * i, static_cast<std::uint16_t>(i + 1));
  put16(s, 3280, 0x0123);  // companion slots, then level and experience: never a record
  const auto records = formats::read_map_state_records(s);
  ASSERT_EQ(records.size(), 200u);
  EXPECT_EQ(records.back().map, 200);

  // A short image stops at the first slot that does not fit.
  const std::vector<std::uint8_t> cut(s.begin(), s.begin() + 80 + 16 * 3 + 15);
  EXPECT_EQ(formats::read_map_state_records(cut).size(), 3u);
  // 95 bytes end one byte short of slot 0.
  EXPECT_TRUE(formats::read_map_state_records(std::vector<std::uint8_t>(95, 0)).empty());
}

TEST(MapStates, WriteTheRecordsAndTheEndWord) {
  // Filling with 0xAB shows which bytes the writer leaves alone.
  std::vector<std::uint8_t> s(kStateSize, 0xAB);
  const std::vector<MapStateRecord> three{{.map = 1, .column = 2, .row = 3},
                                          {.map = 0x7FFF, .flag = true, .word12 = 9},
                                          {.map = 4, .byte10 = 1, .byte11 = 2}};
  // 16 is returned per record taken.
  EXPECT_EQ(formats::write_map_state_records(s, three), 48u);
  EXPECT_EQ(get16(s, 80), 1);
  EXPECT_EQ(s[82], 2);
  EXPECT_EQ(s[83], 3);
  EXPECT_EQ(get16(s, 96), 0xFFFF);  // 0x7FFF with the flag
  EXPECT_EQ(get16(s, 108), 9);
  EXPECT_EQ(s[94], 0xAB);  // bytes 14 and 15 are never written
  EXPECT_EQ(s[95], 0xAB);
  EXPECT_EQ(get16(s, 128), 0xFFFF);  // the end word
  EXPECT_EQ(s[130], 0xAB);           // slot 3 keeps its other bytes, slots 4 onward all of theirs
  EXPECT_TRUE(std::all_of(s.begin() + 144, s.begin() + 3280, [](std::uint8_t b) { return b == 0xAB; }));

  // Only the first 200 records are written. The end word lands at 3280, just past slot 199, and
  // the party level at 3282 stays 0.
  std::vector<MapStateRecord> many(250);
  for (std::size_t i = 0; i < many.size(); ++i) many[i].map = static_cast<std::uint16_t>(i);
  auto full = zero_state();
  EXPECT_EQ(formats::write_map_state_records(full, many), 3200u);
  EXPECT_EQ(get16(full, 3280), 0xFFFF);
  EXPECT_EQ(full[3282], 0);
  const auto back = formats::read_map_state_records(full);
  EXPECT_EQ(back, std::vector<MapStateRecord>(many.begin(), many.begin() + 200));

  // A short image takes what fits and the end word when it fits.
  std::vector<std::uint8_t> cut(80 + 16 + 2, 0);
  // 98 bytes hold slot 0 and the end word at 96.
  EXPECT_EQ(formats::write_map_state_records(cut, std::vector<MapStateRecord>(1, {.map = 3})), 16u);
  EXPECT_EQ(get16(cut, 96), 0xFFFF);
  std::vector<std::uint8_t> partial(80 + 16 * 2 + 8, 0);  // slot 2 does not fit: the end word goes there
  // 48 comes back even though only two records fit: the count is 16 per record taken, up to 200,
  // not what reached the image.
  EXPECT_EQ(formats::write_map_state_records(partial, std::vector<MapStateRecord>(3, {.map = 6})), 48u);
  EXPECT_EQ(get16(partial, 96), 6);
  EXPECT_EQ(get16(partial, 112), 0xFFFF);
  EXPECT_EQ(formats::read_map_state_records(partial).size(), 2u);
  // 81 bytes hold no slot and no end word, so nothing is written, yet 48 is still returned.
  std::vector<std::uint8_t> tiny(81, 0x11);
  EXPECT_EQ(formats::write_map_state_records(tiny, three), 48u);
  EXPECT_EQ(tiny, std::vector<std::uint8_t>(81, 0x11));
}

TEST(MapStates, RoundTripThroughTheStateBuilder) {
  const std::vector<romkit::MapStateSpec> specs{{.map = 12, .flag = true, .column = 200, .row = 1, .word4 = 3},
                                                {.map = 0, .word6 = 0xFFFF, .word8 = 8, .byte11 = 255}};
  const auto s = romkit::GameStateBuilder().map_states(specs).bytes();
  const auto records = formats::read_map_state_records(s);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (MapStateRecord{.map = 12, .flag = true, .column = 200, .row = 1, .word4 = 3}));
  // Fields a spec leaves out come back as zero, and map 0 without the flag is a record, not an
  // end.
  EXPECT_EQ(records[1], (MapStateRecord{.word6 = 0xFFFF, .word8 = 8, .byte11 = 255}));
}

TEST(MapStates, StoreACellOnlyInsideTheImage) {
  auto s = zero_state();
  // Column and row go to bytes 2 and 3 of the slot; 199 is the last of the 200 slots.
  formats::store_map_record_cell(s, 199, 7, 8);
  EXPECT_EQ(s[80 + 16 * 199 + 2], 7);
  EXPECT_EQ(s[80 + 16 * 199 + 3], 8);
  formats::store_map_record_cell(s, 0, 1, 2);
  EXPECT_EQ(s[82], 1);
  EXPECT_EQ(s[83], 2);

  std::vector<std::uint8_t> cut(84, 0);
  // 84 bytes hold both cells of slot 0 at 82 and 83. With 83 bytes only one cell would fit, and
  // nothing is written.
  formats::store_map_record_cell(cut, 0, 5, 6);
  EXPECT_EQ(cut[83], 6);
  std::vector<std::uint8_t> shorter(83, 0);
  formats::store_map_record_cell(shorter, 0, 5, 6);
  EXPECT_EQ(shorter, std::vector<std::uint8_t>(83, 0));
  formats::store_map_record_cell(s, SIZE_MAX / 8, 1, 1);  // far outside: nothing, and no wrap
  formats::store_map_record_cell(s, SIZE_MAX, 1, 1);
}

TEST(StateCounter, ReadsAndBumpsWhenTheImageHoldsIt) {
  auto s = zero_state();
  // The counter is the 16-bit word at offset 10, and bumping wraps it from 0xFFFF to 0.
  put16(s, 10, 0xFFFE);
  EXPECT_EQ(formats::state_counter(s), 0xFFFE);
  formats::bump_state_counter(s);
  EXPECT_EQ(get16(s, 10), 0xFFFF);
  formats::bump_state_counter(s);
  EXPECT_EQ(get16(s, 10), 0);

  // Twelve bytes are just enough to hold the counter.
  std::vector<std::uint8_t> twelve(12, 0);
  twelve[10] = 4;
  formats::bump_state_counter(twelve);
  EXPECT_EQ(formats::state_counter(twelve), 5);
  // With 11 bytes the word does not fit: state_counter returns 0, and bump_state_counter leaves
  // the image unchanged.
  std::vector<std::uint8_t> eleven(11, 9);
  EXPECT_EQ(formats::state_counter(eleven), 0);
  formats::bump_state_counter(eleven);
  EXPECT_EQ(eleven, std::vector<std::uint8_t>(11, 9));
}

TEST(StateNibble, ClearsOnlyBitTwelveBeforeSettingTheNibble) {
  struct Case {
    std::uint16_t word;
    std::uint8_t value;
    std::uint16_t result;
  };
  // Only bit 12 is cleared before the value's low four bits are ORed into bits 12..15. So 0xE000
  // with 1 gives 0xF000, and 0xF000 with 2 gives 0xE000 | 0x2000 = 0xE000.
  const Case cases[] = {
      {0xE000, 1, 0xF000},    {0x1FFF, 0, 0x0FFF},
      {0x0000, 0x0F, 0xF000}, {0x0123, 0xF5, 0x5123},  // only the low four bits of the value count
      {0xF000, 2, 0xE000},                             // bits 13-15 stay set
  };
  for (const auto& c : cases) {
    // The word is at offset 0; the trailing 0x55 shows nothing past it is written.
    std::vector<std::uint8_t> s{static_cast<std::uint8_t>(c.word), static_cast<std::uint8_t>(c.word >> 8), 0x55};
    formats::set_state_nibble(s, c.value);
    EXPECT_EQ(get16(s, 0), c.result) << std::hex << c.word;
    EXPECT_EQ(s[2], 0x55);
  }
  // A one-byte image cannot hold the word, so it is left untouched.
  std::vector<std::uint8_t> one{0x12};
  formats::set_state_nibble(one, 3);
  EXPECT_EQ(one[0], 0x12);
}

TEST(Names, EncodeToFullWidthCodes) {
  struct Case {
    const char* name;
    NameUnits units;
    bool exact;
  };
  // At most eight units are kept, each a double-byte Shift JIS code. exact turns false whenever a
  // character is replaced (ASCII by its full-width form, a space by 0x8140, anything without a
  // code or invalid UTF-8 by 0x8148) or the name is cut.
  const Case cases[] = {
      {"\uFF21\uFF22", {0x8260, 0x8261}, true},                   // full-width A B
      {"AB", {0x8260, 0x8261}, false},                            // ASCII becomes full width
      {"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051",  // nine hiragana: eight kept
       {0x82A0, 0x82A2, 0x82A4, 0x82A6, 0x82A8, 0x82A9, 0x82AB, 0x82AD},
       false},
      {"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F",
       {0x82A0, 0x82A2, 0x82A4, 0x82A6, 0x82A8, 0x82A9, 0x82AB, 0x82AD},
       true},
      {"a b", {0x8281, 0x8140, 0x8282}, false},  // a space is the ideographic space
      {"\u3000", {0x8140}, true},
      {"\xF0\x9F\x98\x80\u30C6", {0x8148, 0x8365}, false},  // no code: the full-width question mark
      {"\xFF", {0x8148}, false},                            // invalid UTF-8 is a character without a code
      {"\uFF71", {0x8148}, false},                          // half-width katakana has one byte only
      {"\xF3\xB8\x9D\x81", {0x8741}, true},                 // U+F8741, the font's private row
      {"~", {0x8160}, false},                               // U+FF5E
      {"", {}, true},
  };
  for (const auto& c : cases) {
    const auto encoded = formats::encode_name(c.name);
    EXPECT_EQ(encoded.units, c.units) << c.name;
    EXPECT_EQ(encoded.exact, c.exact) << c.name;
  }
}

TEST(Names, DecodeUpToTheFirstZeroWithoutTrailingSpaces) {
  struct Case {
    NameUnits units;
    std::string text;
  };
  // Units are emitted high byte first and decoded as Shift JIS. Reading stops at the first zero
  // unit, and trailing 0x8140 spaces are dropped. A unit such as 0x0041 is not an end and yields
  // the bytes 0x00 0x41.
  const Case cases[] = {
      {{0x82A0, 0x8140, 0}, "\u3042"},
      {{0x82A0, 0x8140, 0x82A2}, "\u3042\u3000\u3044"},  // inner spaces stay
      {{0x8140, 0x8140}, ""},
      {{0x8260, 0, 0x8261}, "\uFF21"},  // units after the first 0 are ignored
      {{0x82A0, 0x82A2, 0x82A4, 0x82A6, 0x82A8, 0x82A9, 0x82AB, 0x82AD},
       "\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F"},
      {{0x8365, 0xFFFF}, "\u30C6\uFFFD\uFFFD"},  // each undecodable byte is U+FFFD
      {{0x0041}, std::string("\0A", 2)},         // bytes 0x00 0x41
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(formats::decode_name(c.units), c.text) << c.text;
  // An encoded name decodes to itself.
  const char* name = "\u30C6\u30E9\u3000\uFF21";
  // Here encode then decode gives back the same text, because every character has an exact code
  // and the name does not end in a space.
  EXPECT_EQ(formats::decode_name(formats::encode_name(name).units), name);
}

TEST(Names, ShiftJisCodesAreDoubleByteOnly) {
  // Only two-byte codes count, so ASCII and half-width katakana have none. Code points
  // U+F0000..U+FFFFF give their low 16 bits directly, while U+100000 and characters outside Shift
  // JIS give nullopt.
  const std::pair<char32_t, std::optional<std::uint16_t>> cases[] = {
      {U'A', std::nullopt},    {U'\uFF61', std::nullopt}, {U'\u3042', 0x82A0},           {U'\u3000', 0x8140},
      {U'\U000F8741', 0x8741}, {U'\U000F0000', 0x0000},   {U'\U000FFFFF', 0xFFFF},       {U'\U00100000', std::nullopt},
      {U'\u6F22', 0x8ABF},     {U'\u2460', 0x8740},       {U'\U0001F600', std::nullopt},
  };
  for (const auto& [c, code] : cases) EXPECT_EQ(formats::shift_jis_code(c), code) << std::hex << std::uint32_t{c};
}

}  // namespace
