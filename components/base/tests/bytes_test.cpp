/*
 * Tests the base byte and text helpers. ByteReader and ByteWriter read and write little-endian
 * values at offsets, and refuse any access that would run past the end, including offsets so large
 * that adding the width would wrap. checked_add and checked_mul give nullopt on size_t overflow.
 * The UTF-8 functions are tested for lossy and strict decoding, escaping for display, and excerpts
 * measured by shown width. Most inputs come from the fixed six bytes or from tables of cases, each
 * printed when it fails.
 */
#include "base/bytes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

#include "base/shown_text.hpp"
#include "base/utf8.hpp"

namespace {

// The last two bytes, FF and 80, make signed reads negative and show little-endian order in the
// high byte.
constexpr std::array<std::uint8_t, 6> kData{0x01, 0x02, 0x03, 0x04, 0xFF, 0x80};

TEST(ByteReader, ReadsLittleEndianInsideAndNothingPastTheEnd) {
  const base::ByteReader r(kData);
  EXPECT_EQ(r.u8(0), 0x01);
  EXPECT_EQ(r.u16(0), 0x0201);
  EXPECT_EQ(r.u32(0), 0x04030201u);
  // Reads 03 04 FF 80, lowest byte first.
  EXPECT_EQ(r.u32(2), 0x80FF0403u);
  EXPECT_EQ(r.i16(4), static_cast<std::int16_t>(0x80FF));
  EXPECT_EQ(r.i8(4), -1);

  // Offset 6 equals the size, so even one byte is past the end. u16 at 5 and u32 at 3 each need
  // one byte more than remains.
  EXPECT_EQ(r.u8(6), std::nullopt);
  EXPECT_EQ(r.u16(5), std::nullopt);
  EXPECT_EQ(r.u32(3), std::nullopt);
  // Offsets near the top of the address space must not wrap into a valid range.
  EXPECT_EQ(r.u32(std::numeric_limits<std::size_t>::max() - 1), std::nullopt);
  EXPECT_EQ(r.slice(std::numeric_limits<std::size_t>::max(), 2), std::nullopt);
}

TEST(ByteReader, SlicesWholeOrNotAtAllAndTailsAreNeverInvalid) {
  const base::ByteReader r(kData);
  ASSERT_TRUE(r.slice(2, 4));
  EXPECT_EQ(r.slice(2, 4)->size(), 4u);
  EXPECT_EQ(r.slice(2, 5), std::nullopt);
  // A zero-length slice at the end is valid and empty. A tail that starts past the end is also
  // empty rather than absent.
  EXPECT_EQ(r.slice(6, 0)->size(), 0u);
  EXPECT_EQ(r.tail(4).size(), 2u);
  EXPECT_TRUE(r.tail(6).empty());
  EXPECT_TRUE(r.tail(1000).empty());
}

TEST(ByteWriter, WritesLittleEndianInsideAndNothingThatWouldPassTheEnd) {
  std::array<std::uint8_t, 6> bytes{};
  const base::ByteWriter w(bytes);
  EXPECT_TRUE(w.u32(0, 0x04030201u));
  EXPECT_TRUE(w.u16(4, 0x80FF));
  EXPECT_EQ(bytes, kData);

  EXPECT_FALSE(w.u16(5, 0));
  EXPECT_FALSE(w.u32(3, 0));
  EXPECT_FALSE(w.u8(6, 0));
  EXPECT_FALSE(w.u32(std::numeric_limits<std::size_t>::max() - 1, 0));
  // Refused writes put no partial bytes before the end, so the buffer still equals kData.
  EXPECT_EQ(bytes, kData);
}

TEST(CheckedArithmetic, RefusesOverflow) {
  constexpr auto kMax = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(base::checked_add(kMax - 1, 1), kMax);
  EXPECT_EQ(base::checked_add(kMax, 1), std::nullopt);
  // kMax is odd, so kMax / 2 * 2 is kMax - 1, and the next multiple overflows.
  EXPECT_EQ(base::checked_mul(kMax / 2, 2), kMax - 1);
  EXPECT_EQ(base::checked_mul(kMax / 2 + 1, 2), std::nullopt);
  EXPECT_EQ(base::checked_mul(0, kMax), 0u);
}

struct LossyCase {
  std::vector<std::uint8_t> bytes;
  std::u32string decoded;
};

// The number of replacements follows decode_one's maximal subparts. ED A0 80 gives three, since A0
// is outside ED's second-byte range, and C0 never starts a sequence.
TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidSubpart) {
  const LossyCase cases[] = {
      {{'a', 'b'}, U"ab"},
      {{0xFF}, U"\uFFFD"},
      {{0xE3, 0x81, 0x82}, U"\u3042"},
      {{0xE3, 0x81}, U"\uFFFD"},                    // cut sequence: one replacement
      {{0xE3, 0x81, 'a'}, U"\uFFFDa"},              // the ASCII byte is read again
      {{0xED, 0xA0, 0x80}, U"\uFFFD\uFFFD\uFFFD"},  // surrogates are not scalar values
      {{0xC0, 0xAF}, U"\uFFFD\uFFFD"},              // overlong form
      {{0xF3, 0xB8, 0x9C, 0x80}, U"\U000F8700"},    // private use beyond the BMP
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::utf8_decode_lossy(c.bytes), c.decoded);
  }
}

TEST(Utf8, ShownTextEscapesControlsAndBrokenBytesOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"save \u00e9\u3042.sav", "save \u00e9\u3042.sav"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"tab\tbell\a\x7f", "tab\\x09bell\\x07\\x7f"},
      {"c1 \xc2\x9b", "c1 \\xc2\\x9b"},                   // U+009B, the one-byte escape's C1 form
      {"bad \xff\xe3\x81.po", "bad \\xff\\xe3\\x81.po"},  // each byte of an invalid sequence
      {"two\nlines", "two\\x0alines"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(base::shown_text(text), shown) << shown;
    // Paths are escaped exactly like text.
    EXPECT_EQ(base::shown_path(std::filesystem::path(text)), shown) << shown;
  }
  // With keep_line_feeds the line feed passes, but the escape byte is still escaped.
  EXPECT_EQ(base::shown_text("two\nlines\x1b", true), "two\nlines\\x1b");
}

TEST(Utf8, AnExcerptEndsBetweenCharactersAndNamesTheWholeLength) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string head;
  };
  const Case cases[] = {
      {"abcd", 4, "abcd"},
      {"abcde", 4, "abcd"},
      {"ab\u3042", 4, "ab"},                      // a kana's three bytes stay together
      {"\U0001F600\U0001F600", 5, "\U0001F600"},  // so do four
      {"a\xff\xe3\x81x", 3, "a"},                 // a bad byte is shown as "\xff"
      {"a\xff\xe3\x81x", 5, "a\xff"},             // an invalid sequence is one piece
      {"a\xff\xe3\x81x", 13, "a\xff\xe3\x81"},
      {"\x01\x01\x01", 8, "\x01\x01"},  // so is a control character
  };
  for (const auto& [text, limit, head] : cases) {
    EXPECT_EQ(base::excerpt_head(text, limit), head) << text;
    // Built the way excerpt builds it: the whole text if the head is all of it, otherwise the
    // head, an ellipsis and the byte count.
    const std::string expected =
        head.size() == text.size() ? text : head + "\u2026 (" + std::to_string(text.size()) + " bytes)";
    EXPECT_EQ(base::excerpt(text, limit), expected) << text;
  }
  const std::string line(20'000'000, 'x');
  // Every 'x' counts as one shown byte, so the head is exactly kExcerptBytes long.
  EXPECT_EQ(base::excerpt(line), std::string(base::kExcerptBytes, 'x') + "\u2026 (20000000 bytes)");
}

TEST(Utf8, StrictDecodingNamesTheFirstBadByteAndRoundTripsEveryScalar) {
  const std::array<std::uint8_t, 4> bad{'o', 'k', 0xC3, '!'};
  ASSERT_FALSE(base::utf8_decode(bad));
  EXPECT_EQ(base::utf8_decode(bad).error(), base::Utf8Error{2});
  EXPECT_EQ(base::to_string(base::Utf8Error{2}), "invalid UTF-8 at byte 2");

  // Covers each boundary between 1-, 2-, 3- and 4-byte encodings and the top of the range.
  for (char32_t cp :
       {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U000F8765', U'\U0010FFFF'}) {
    const std::string encoded = base::utf8_encode(std::u32string(1, cp));
    const auto decoded = base::utf8_decode(encoded);
    ASSERT_TRUE(decoded) << static_cast<unsigned>(cp);
    EXPECT_EQ(*decoded, std::u32string(1, cp));
  }
  // A lone surrogate is encoded as U+FFFD.
  EXPECT_EQ(base::utf8_encode(U"\xD800"), "\xEF\xBF\xBD");
}

}  // namespace
