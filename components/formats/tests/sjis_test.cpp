/*
 * Checks the Shift_JIS decoder and encoder in formats against the C library's CP932 converter,
 * which Iconv opens once per test and runs on one short input at a time. The decode tests sweep
 * every two-byte code and every single byte and require the same result, except at 0x80. The
 * encode test tries every BMP code point and accepts only a fixed set of differences. Table cases
 * then pin down the replacement and error-offset rules, chosen encodings, a round trip, the
 * encoder's error, and agreement with romkit's code chart.
 */
#include "formats/sjis.hpp"

#include "romkit/text.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The C library's CP932 converter is the referee.
class Iconv {
 public:
  // iconv_open reports failure as (iconv_t)-1, which ok() tests; the destructor closes only a
  // descriptor that really opened.
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  // Copies are deleted because two objects holding one descriptor would both close it.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The whole input converted, or nothing when the converter refuses any of it.
  std::optional<Bytes> run(Bytes in) {
    // If a result did not fit in 64 bytes, iconv would fail and run would report a refusal.
    std::array<std::uint8_t, 64> out{};
    char* in_ptr = reinterpret_cast<char*>(in.data());
    char* out_ptr = reinterpret_cast<char*>(out.data());
    std::size_t in_left = in.size();
    std::size_t out_left = out.size();
    // Null input resets the converter to its initial state, so nothing left over from an earlier
    // call affects this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // The -1 result covers bytes the converter rejects, and in_left catches any input the call
    // left unconsumed.
    if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) {
      return std::nullopt;
    }
    return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.size() - out_left));
  }

 private:
  iconv_t cd_;
};

// Each group of four bytes packs little-endian into one code point, so 41 30 00 00 becomes U+3041;
// one to three trailing bytes are dropped.
std::u32string from_utf32le(const Bytes& b) {
  std::u32string s;
  for (std::size_t i = 0; i + 3 < b.size(); i += 4) {
    s.push_back(static_cast<char32_t>(b[i]) | static_cast<char32_t>(b[i + 1]) << 8 |
                static_cast<char32_t>(b[i + 2]) << 16 | static_cast<char32_t>(b[i + 3]) << 24);
  }
  return s;
}

// The top byte is written as zero, which is correct for every caller here because none goes above
// 0xFFFF.
Bytes to_utf32le(char32_t c) {
  return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16), 0};
}

TEST(Sjis, EveryTwoByteCodeDecodesAsTheLibraryConverterDoes) {
  Iconv cp932("UTF-32LE", "CP932");
  ASSERT_TRUE(cp932.ok());
  int decoded = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    // Leads 0xA0 to 0xDF are single-byte codes, tested in the next test; this leaves 60 leads
    // times 256 trails.
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      const Bytes pair{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
      const auto expected = cp932.run(pair);
      const auto ours = formats::sjis_decode(pair);
      if (expected) {
        ASSERT_TRUE(ours) << std::hex << lead << ' ' << trail;
        ASSERT_EQ(*ours, from_utf32le(*expected)) << std::hex << lead << ' ' << trail;
        ASSERT_EQ(ours->size(), 1u);
        ++decoded;
      } else {
        ASSERT_FALSE(ours) << std::hex << lead << ' ' << trail;
        // A refused pair must fail at offset 0, where its lead byte stands.
        ASSERT_EQ(ours.error(), formats::SjisError{0});
      }
    }
  }
  EXPECT_EQ(decoded, 9604);  // 7724 characters and 1880 user-defined codes
}

TEST(Sjis, SingleBytesAndTheOneDifferenceFromTheLibrary) {
  Iconv cp932("UTF-32LE", "CP932");
  ASSERT_TRUE(cp932.ok());
  for (unsigned b = 0; b <= 0xFF; ++b) {
    const Bytes one{static_cast<std::uint8_t>(b)};
    const auto ours = formats::sjis_decode(one);
    if (b == 0x80) {
      // The web form keeps 0x80 as U+0080; the library refuses it.
      EXPECT_FALSE(cp932.run(one));
      ASSERT_TRUE(ours);
      EXPECT_EQ(*ours, U"\u0080");
      continue;
    }
    const auto expected = cp932.run(one);
    // For the other 255 bytes, both sides must accept or refuse together, so a lone lead byte has
    // to be refused by both.
    ASSERT_EQ(ours.has_value(), expected.has_value()) << b;
    if (expected) {
      EXPECT_EQ(*ours, from_utf32le(*expected)) << b;
    }
  }
}

TEST(Sjis, EncodingMatchesTheLibraryExceptWhereTheWebFormIsStricter) {
  Iconv cp932("CP932", "UTF-32LE");
  ASSERT_TRUE(cp932.ok());
  std::map<char32_t, std::optional<std::uint16_t>> differences;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    // Surrogates are not characters and have no UTF-32 form, so they are skipped.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const auto ours = formats::sjis_encode_char(c);
    const auto theirs = cp932.run(to_utf32le(c));
    std::optional<std::uint16_t> expected;
    if (theirs && theirs->size() == 1) expected = (*theirs)[0];
    // Library output becomes a code in the form sjis_encode_char returns: one byte stays as it is,
    // and two bytes give lead times 256 plus trail, so 82 A0 becomes 0x82A0. A refusal leaves
    // expected empty.
    if (theirs && theirs->size() == 2) expected = static_cast<std::uint16_t>((*theirs)[0] << 8 | (*theirs)[1]);
    if (ours != expected) differences[c] = ours;
  }
  // Deliberate: U+0080 has a byte; the user-defined characters, the em dash and the JIS forms of
  // the wave dash, double bar, cent, pound and not signs have no code, as on the web.
  std::set<char32_t> expected_missing;
  // 0xE000 to 0xE757 is 1880 code points, the same count as the user-defined codes in the decode
  // test.
  for (char32_t c = 0xE000; c <= 0xE757; ++c) expected_missing.insert(c);
  for (char32_t c : {U'\u00A2', U'\u00A3', U'\u00AC', U'\u2016', U'\u301C', U'\u2014'}) {
    expected_missing.insert(c);
  }
  std::set<char32_t> missing;
  for (const auto& [c, code] : differences) {
    // U+0080 must be the only difference where ours has a code; every other difference must be
    // ours having none.
    if (c == 0x80) {
      EXPECT_EQ(code, 0x80);
    } else {
      EXPECT_EQ(code, std::nullopt) << std::hex << static_cast<unsigned>(c);
      missing.insert(c);
    }
  }
  EXPECT_TRUE(differences.contains(0x80));
  EXPECT_EQ(missing, expected_missing);
}

TEST(Sjis, WebFormRules) {
  struct Case {
    const char* name;
    Bytes in;
    std::u32string lossy;
    std::optional<std::size_t> error_at;
  };
  // When a pair fails, an ASCII trail is not consumed and is read again, giving U+FFFD then that
  // character; a higher trail is swallowed with the lead into one U+FFFD. A lead at the end fails
  // at its own offset, 1.
  const Case cases[] = {
      {"ascii stays ascii", {0x5C, 0x7E}, U"\\~", std::nullopt},
      {"half-width katakana", {0xA1, 0xDF}, U"\uFF61\uFF9F", std::nullopt},
      {"user-defined area", {0xF0, 0x40, 0xF9, 0xFC}, U"\uE000\uE757", std::nullopt},
      {"hiragana", {0x82, 0x9F}, U"\u3041", std::nullopt},
      {"bad pair with ascii trail reads the trail again", {0x81, 0x20, 0x41}, U"\uFFFD A", 0},
      {"unmapped pair with ascii trail", {0x85, 0x40}, U"\uFFFD@", 0},
      {"unmapped pair swallows a high trail", {0x85, 0x9F, 0x41}, U"\uFFFDA", 0},
      {"trail out of range above", {0x81, 0xFD}, U"\uFFFD", 0},
      {"lead at the end", {0x41, 0x82}, U"A\uFFFD", 1},
      {"never a lead", {0xA0, 0xFD, 0xFE, 0xFF}, U"\uFFFD\uFFFD\uFFFD\uFFFD", 0},
  };
  // The strict decoder must fail at the first bad byte, or else return exactly what the lossy one
  // returns.
  for (const auto& c : cases) {
    EXPECT_EQ(formats::sjis_decode_lossy(c.in), c.lossy) << c.name;
    const auto strict = formats::sjis_decode(c.in);
    if (c.error_at) {
      ASSERT_FALSE(strict) << c.name;
      EXPECT_EQ(strict.error().offset, *c.error_at) << c.name;
    } else {
      ASSERT_TRUE(strict) << c.name;
      EXPECT_EQ(*strict, c.lossy) << c.name;
    }
  }
  EXPECT_EQ(formats::to_string(formats::SjisError{3}), "invalid Shift_JIS sequence at byte 3");
}

TEST(Sjis, EncodesTheWebFormsAndRoundTrips) {
  struct Case {
    char32_t c;
    std::optional<std::uint16_t> code;
  };
  // Codes can be shared: U+2212 and U+FF0D both give 0x817C. U+00A5 and U+203E take bytes 0x5C and
  // 0x7E, although decoding those bytes gives back ASCII.
  const Case cases[] = {
      {U'A', 0x41},
      {U'\u00A5', 0x5C},
      {U'\u203E', 0x7E},
      {U'\uFF71', 0xB1},
      {U'\u2212', 0x817C},
      {U'\uFF0D', 0x817C},
      {U'\u3042', 0x82A0},
      {U'\u2235', 0x81E6},
      {U'\u2160', 0x8754},
      {U'\u2170', 0xFA40},
      {U'\u7E8A', 0xFA5C},
      {U'\uFFE2', 0x81CA},
      {U'\uE000', std::nullopt},
      {U'\U0001F600', std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formats::sjis_encode_char(c.c), c.code) << std::hex << static_cast<unsigned>(c.c);

  // This encodes as 41, then 82 A0, then B1, then 8A BF: six bytes that decode back to the same
  // text.
  const std::u32string text = U"A\u3042\uFF71\u6F22";
  const auto bytes = formats::sjis_encode(text);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (Bytes{0x41, 0x82, 0xA0, 0xB1, 0x8A, 0xBF}));
  EXPECT_EQ(formats::sjis_decode(*bytes).value(), text);

  const auto bad = formats::sjis_encode(U"ab\uE001");
  ASSERT_FALSE(bad);
  // The error holds the index 2 in the input text and the character that had no code.
  EXPECT_EQ(bad.error(), (formats::SjisEncodeError{2, U'\uE001'}));
  EXPECT_EQ(formats::to_string(bad.error()), "character U+E001 at 2 has no Shift_JIS code");
}

// romkit writes its fixture text from its own small code chart; it must agree with the table.
TEST(Sjis, RomkitRepertoireAgrees) {
  std::u32string repertoire = U"\u3000\u3001\u3002\u30FB\uFF1F\uFF01\u30FC\u300C\u300D\u6F22";
  for (char32_t c = U'\uFF10'; c <= U'\uFF19'; ++c) repertoire += c;
  for (char32_t c = U'\uFF21'; c <= U'\uFF3A'; ++c) repertoire += c;
  for (char32_t c = U'\uFF41'; c <= U'\uFF5A'; ++c) repertoire += c;
  for (char32_t c = U'\u3041'; c <= U'\u3093'; ++c) repertoire += c;
  for (char32_t c = U'\u30A1'; c <= U'\u30F6'; ++c) repertoire += c;
  for (char32_t c : repertoire) {
    EXPECT_EQ(formats::sjis_encode_char(c), romkit::sjis_code(c)) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
