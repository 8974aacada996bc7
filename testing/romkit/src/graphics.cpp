/*
 * Encodes data for the cartridge image. An LZ77 compressor writes a header byte 0x10 and a 24-bit
 * size, then groups of up to eight tokens behind a flag byte. Other routines pack 4-bit tiles two
 * pixels per byte and write 16-bit entries low byte first for palettes and tile maps. At each
 * position the compressor greedily takes the longest earlier match it finds through hash chains
 * keyed on three bytes.
 */
#include "romkit/graphics.hpp"

#include <cstdio>
#include <cstdlib>

namespace romkit {
namespace {

// Token fields bound these limits: 4 bits hold length minus 3 (3 to 18), and 12 bits hold distance
// minus 1 (up to 4096). The chain limit caps the candidates tried per position.
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 18;
constexpr std::size_t kWindow = 4096;
constexpr std::size_t kHashSize = 1 << 14;
constexpr int kChainLimit = 256;

// Mixes three bytes and masks the result to 14 bits. Callers make sure i + 2 is inside the data.
std::size_t hash3(std::span<const std::uint8_t> d, std::size_t i) {
  return (static_cast<std::size_t>(d[i]) * 2654435761u ^ static_cast<std::size_t>(d[i + 1]) * 40503u ^ d[i + 2]) &
         (kHashSize - 1);
}

}  // namespace

std::vector<std::uint8_t> lz77_compress(std::span<const std::uint8_t> plain) {
  // The size must fit the 24 bits that follow the header byte.
  if (plain.size() >= (1u << 24)) {
    std::fprintf(stderr, "romkit: LZ77 input of %zu bytes does not fit a 24-bit size\n", plain.size());
    std::abort();
  }
  // A 300-byte input starts with 10 2C 01 00.
  std::vector<std::uint8_t> out{0x10, static_cast<std::uint8_t>(plain.size()),
                                static_cast<std::uint8_t>(plain.size() >> 8),
                                static_cast<std::uint8_t>(plain.size() >> 16)};
  // head[h]: last position with hash h; prev[i]: the position before i with the same hash.
  std::vector<std::ptrdiff_t> head(kHashSize, -1);
  std::vector<std::ptrdiff_t> prev(plain.size(), -1);
  auto insert = [&](std::size_t i) {
    // Positions with fewer than three bytes left are never hashed, so hash3 never reads past the
    // end.
    if (i + kMinMatch > plain.size()) return;
    const std::size_t h = hash3(plain, i);
    prev[i] = head[h];
    head[h] = static_cast<std::ptrdiff_t>(i);
  };

  std::size_t pos = 0;
  while (pos < plain.size()) {
    // Reserves the flag byte for the next group. A set bit marks a match token and a clear bit a
    // literal, from bit 7 down. In a final short group the unused bits stay 0.
    const std::size_t flag_at = out.size();
    out.push_back(0);
    for (int bit = 7; bit >= 0 && pos < plain.size(); --bit) {
      std::size_t best_len = 0;
      std::size_t best_dist = 0;
      if (pos + kMinMatch <= plain.size()) {
        const std::size_t limit = std::min(kMaxMatch, plain.size() - pos);
        int chain = 0;
        for (std::ptrdiff_t cand = head[hash3(plain, pos)]; cand >= 0 && chain < kChainLimit;
             cand = prev[static_cast<std::size_t>(cand)], ++chain) {
          const auto c = static_cast<std::size_t>(cand);
          // Chains run from newest to oldest, so once a candidate lies too far back, every later
          // one does too.
          if (pos - c > kWindow) break;
          std::size_t len = 0;
          while (len < limit && plain[c + len] == plain[pos + len]) ++len;  // may overlap pos: fine
          // The strict comparison means a tie keeps the nearer candidate, found first.
          if (len > best_len) {
            best_len = len;
            best_dist = pos - c;
            if (len == limit) break;
          }
        }
      }
      // Shorter matches cannot be encoded, since the length field stores length minus 3.
      if (best_len >= kMinMatch) {
        out[flag_at] = static_cast<std::uint8_t>(out[flag_at] | 1u << bit);
        // Length 5 at distance 300 gives d = 0x12B, which writes 0x21 then 0x2B.
        const std::size_t d = best_dist - 1;
        out.push_back(static_cast<std::uint8_t>((best_len - kMinMatch) << 4 | d >> 8));
        out.push_back(static_cast<std::uint8_t>(d & 0xFF));
        // Every position the match covers is hashed, so later matches can start inside it.
        for (std::size_t k = 0; k < best_len; ++k) insert(pos + k);
        pos += best_len;
      } else {
        out.push_back(plain[pos]);
        insert(pos);
        ++pos;
      }
    }
  }
  return out;
}

std::array<std::uint8_t, 32> encode_tile(const TilePixels& pixels) {
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t k = 0; k < 32; ++k) {
    // The even pixel goes in the low nibble: pixels 3 and 10 give 0xA3. Values above 15 are cut to
    // their low 4 bits.
    bytes[k] = static_cast<std::uint8_t>((pixels[2 * k] & 0x0F) | (pixels[2 * k + 1] & 0x0F) << 4);
  }
  return bytes;
}

std::vector<std::uint8_t> encode_tiles(std::span<const TilePixels> tiles) {
  std::vector<std::uint8_t> out;
  out.reserve(tiles.size() * 32);
  for (const auto& t : tiles) {
    const auto b = encode_tile(t);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Palette colours use the same two-bytes-per-entry, low-byte-first layout as tile map entries.
std::vector<std::uint8_t> encode_palette(std::span<const std::uint16_t> colors) { return encode_tile_map(colors); }

std::vector<std::uint8_t> encode_tile_map(std::span<const std::uint16_t> entries) {
  std::vector<std::uint8_t> out;
  out.reserve(entries.size() * 2);
  for (std::uint16_t e : entries) {
    out.push_back(static_cast<std::uint8_t>(e));
    out.push_back(static_cast<std::uint8_t>(e >> 8));
  }
  return out;
}

}  // namespace romkit
