/*
 * Tests formats::decompress_lz77 on hand-built blocks, on each error it reports and that error's
 * message, on blocks from romkit's encoder, and on blocks that are cut short or corrupted. A block
 * is the byte 0x10, then a 24-bit little-endian output size, then groups that each start with a
 * flag byte. The flag byte's bits, high bit first, mark a literal (0) or a two-byte back-reference
 * (1). A success carries the output bytes and the number of input bytes consumed. An error carries
 * an input offset.
 */
#include "formats/lz77.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "romkit/graphics.hpp"

namespace {

using formats::Lz77Error;
using Bytes = std::vector<std::uint8_t>;

TEST(DecompressLz77, DecodesHandMadeBlocks) {
  struct Case {
    const char* name;
    Bytes input;
    Bytes output;
    std::size_t consumed;
  };
  // In a reference, the high nibble of the first byte is the length minus 3 and the remaining 12
  // bits are the distance minus 1. So 0xF0 0x00 copies 18 bytes from 1 back, and 0x0F 0xFF copies
  // 3 bytes from 4096 back.
  const Case cases[] = {
      {"size 0 reads no flag byte", {0x10, 0, 0, 0, 0xFF}, {}, 4},
      {"literal run", {0x10, 8, 0, 0, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, 13},
      {"distance 1 length 18 repeats one byte", {0x10, 19, 0, 0, 0x40, 'a', 0xF0, 0x00}, Bytes(19, 'a'), 8},
      {"last copy is kept whole past the size", {0x10, 5, 0, 0, 0x20, 'x', 'y', 0xF0, 0x01},
       {'x', 'y', 'x', 'y', 'x', 'y', 'x', 'y', 'x', 'y', 'x', 'y', 'x', 'y', 'x', 'y', 'x', 'y', 'x', 'y'}, 9},
      {"flag bits after the size are ignored", {0x10, 1, 0, 0, 0x7F, 'z'}, {'z'}, 6},
      {"distance 4096 reaches the first byte",
       [] {
         // Read little-endian, 0x03 0x10 0x00 is 0x1003: 4096 literals from the loop plus a 3-byte
         // copy.
         Bytes in{0x10, 0x03, 0x10, 0};  // 4099 bytes
         // Each of the 512 groups is a zero flag byte and eight literals, 9 input bytes per group,
         // which writes the values 0..4095 truncated to bytes.
         for (int g = 0; g < 512; ++g) {
           in.push_back(0);
           for (int k = 0; k < 8; ++k) in.push_back(static_cast<std::uint8_t>(g * 8 + k));
         }
         // Flag 0x80 marks one reference. 0x0F 0xFF means length 0 + 3 and distance 0xFFF + 1 =
         // 4096, which lands exactly on output byte 0 and copies 0, 1, 2.
         in.push_back(0x80);
         in.push_back(0x0F);
         in.push_back(0xFF);
         return in;
       }(),
       [] {
         Bytes out;
         for (int i = 0; i < 4096; ++i) out.push_back(static_cast<std::uint8_t>(i));
         for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(i));
         return out;
       }(),
       4 + 512 * 9 + 3},
  };
  // consumed must stop at the last byte actually decoded, so the 0xFF after a size-0 header and
  // the unused flag bits are never counted.
  for (const auto& c : cases) {
    const auto result = formats::decompress_lz77(c.input);
    ASSERT_TRUE(result) << c.name << ": " << fmt::format("{}", result.error());
    EXPECT_EQ(result->bytes, c.output) << c.name;
    EXPECT_EQ(result->consumed, c.consumed) << c.name;
  }
}

TEST(DecompressLz77, ReportsEachFaultWithItsText) {
  struct Case {
    const char* name;
    Bytes input;
    Lz77Error error;
    const char* text;
  };
  // Offsets are input positions. Truncated names the first missing byte, and BadReference names
  // the first byte of the reference pair. In "reference too far back", the pair at 6 asks for
  // distance 2 while only 'a' has been written.
  const Case cases[] = {
      {"three bytes", {0x10, 0, 0}, Lz77Error::Truncated{3},
       "compressed data ends at byte 3 before the block is complete"},
      {"wrong type", {0x11, 0, 0, 0}, Lz77Error::BadMagic{0x11}, "block starts with 0x11, expected 0x10"},
      {"reference first", {0x10, 4, 0, 0, 0x80, 0x00, 0x00}, Lz77Error::BadReference{5},
       "back-reference at byte 5 reaches before the output start"},
      {"reference too far back", {0x10, 9, 0, 0, 0x40, 'a', 0x00, 0x01}, Lz77Error::BadReference{6},
       "back-reference at byte 6 reaches before the output start"},
      {"cut after the flag byte", {0x10, 9, 0, 0, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x00}, Lz77Error::Truncated{14},
       "compressed data ends at byte 14 before the block is complete"},
      {"cut inside a reference", {0x10, 9, 0, 0, 0x40, 'a', 0x10}, Lz77Error::Truncated{7},
       "compressed data ends at byte 7 before the block is complete"},
      {"no flag byte", {0x10, 1, 0, 0}, Lz77Error::Truncated{4},
       "compressed data ends at byte 4 before the block is complete"},
  };
  for (const auto& c : cases) {
    const auto result = formats::decompress_lz77(c.input);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_EQ(fmt::format("{}", result.error()), c.text) << c.name;
  }
}

// Values are uniform in 0..alphabet-1, so alphabet must be at least 1; 256 covers every byte
// value.
Bytes random_bytes(std::mt19937& rng, std::size_t size, int alphabet) {
  std::uniform_int_distribution<int> pick(0, alphabet - 1);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(pick(rng));
  return out;
}

TEST(DecompressLz77, RoundTripsRomkitsEncoder) {
  std::mt19937 rng(1234);
  std::vector<Bytes> inputs{Bytes{}, Bytes(1, 7), Bytes(70 * 1024, 0), Bytes(4097, 0xAB)};
  // The sizes straddle 18, the longest copy, and 4096, the window size.
  for (std::size_t size : {2u, 3u, 17u, 18u, 19u, 4095u, 4096u, 4097u, 65536u, 70u * 1024u}) {
    inputs.push_back(random_bytes(rng, size, 256));  // incompressible
    inputs.push_back(random_bytes(rng, size, 3));    // short repeats everywhere
  }
  Bytes pattern;  // tile-like: repeated rows with variations
  for (int i = 0; i < 40000; ++i) pattern.push_back(static_cast<std::uint8_t>((i % 32 < 16 ? i % 4 : i % 7) * 17));
  inputs.push_back(pattern);

  for (const auto& plain : inputs) {
    const Bytes block = romkit::lz77_compress(plain);
    const auto result = formats::decompress_lz77(block);
    ASSERT_TRUE(result) << plain.size();
    EXPECT_EQ(result->bytes, plain) << plain.size();
    // The decoder must consume exactly the block the encoder produced.
    EXPECT_EQ(result->consumed, block.size()) << plain.size();
  }
  // Each 18-byte run costs 2 bytes and a flag bit: the best this format can do.
  EXPECT_LT(romkit::lz77_compress(Bytes(70 * 1024, 0)).size(), 70u * 1024u / 8u);
}

TEST(DecompressLz77, NeverReadsOutsideACutOrMutatedBlock) {
  std::mt19937 rng(99);
  Bytes plain = random_bytes(rng, 3000, 4);
  const Bytes block = romkit::lz77_compress(plain);
  // Every prefix: the input's end is the image's end, so nothing past it may be touched.
  for (std::size_t cut = 0; cut < block.size(); ++cut) {
    const Bytes prefix(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto result = formats::decompress_lz77(prefix);
    ASSERT_FALSE(result) << cut;
    // A prefix of length n always fails with Truncated{n}, so the shortfall is caught at the first
    // missing byte without reading past it.
    EXPECT_EQ(result.error(), Lz77Error::Truncated{cut}) << cut;
  }
  std::uniform_int_distribution<std::size_t> where(0, block.size() - 1);
  std::uniform_int_distribution<int> value(0, 255);
  // Four random byte changes may still decode; the only rule checked then is that consumed stays
  // within the input.
  for (int trial = 0; trial < 2000; ++trial) {
    Bytes mutated = block;
    for (int k = 0; k < 4; ++k) mutated[where(rng)] = static_cast<std::uint8_t>(value(rng));
    const auto result = formats::decompress_lz77(mutated);
    if (result) {
      EXPECT_LE(result->consumed, mutated.size());
    }
  }
}

}  // namespace
