#include "formats/lz77.hpp"

#include <algorithm>

namespace formats {

std::string to_string(const Lz77Error& e) {
  return std::visit(base::Overloaded{
                        [](const Lz77Error::BadMagic& c) {
                          return fmt::format("block starts with {:#04x}, expected {:#04x}", c.actual, 0x10);
                        },
                        [](const Lz77Error::Truncated& c) {
                          return fmt::format("compressed data ends at byte {} before the block is complete", c.offset);
                        },
                        [](const Lz77Error::BadReference& c) {
                          return fmt::format("back-reference at byte {} reaches before the output start", c.offset);
                        },
                    },
                    e.kind);
}

std::string debug_string(const Lz77Error& e) {
  return std::visit(
      base::Overloaded{
          [](const Lz77Error::BadMagic& c) { return fmt::format("BadMagic {{ actual: {} }}", c.actual); },
          [](const Lz77Error::Truncated& c) { return fmt::format("Truncated {{ offset: {} }}", c.offset); },
          [](const Lz77Error::BadReference& c) { return fmt::format("BadReference {{ offset: {} }}", c.offset); },
      },
      e.kind);
}

base::Expected<Lz77Output, Lz77Error> decompress_lz77(std::span<const std::uint8_t> input) {
  const std::size_t end = input.size();
  if (end < 4) return base::unexpected(Lz77Error::Truncated{end});
  if (input[0] != 0x10) return base::unexpected(Lz77Error::BadMagic{input[0]});
  const std::size_t size = static_cast<std::size_t>(input[1]) | static_cast<std::size_t>(input[2]) << 8 |
                           static_cast<std::size_t>(input[3]) << 16;

  // Room for the over-length of a last copy, so a good block never regrows; but never more than the
  // rest of the input can produce (9 bytes a byte, for two-byte references of 18), so a cut or
  // forged head cannot make every attempt reserve 16 MiB.
  std::vector<std::uint8_t> out;
  out.reserve(std::min(size + 17, 9 * (end - 4)));
  std::size_t pos = 4;
  while (out.size() < size) {
    if (pos >= end) return base::unexpected(Lz77Error::Truncated{end});
    const std::uint8_t flags = input[pos++];
    for (int bit = 7; bit >= 0 && out.size() < size; --bit) {
      if ((flags >> bit & 1) == 0) {
        if (pos >= end) return base::unexpected(Lz77Error::Truncated{end});
        out.push_back(input[pos++]);
        continue;
      }
      if (end - pos < 2) return base::unexpected(Lz77Error::Truncated{end});
      const std::uint8_t b0 = input[pos];
      const std::uint8_t b1 = input[pos + 1];
      const std::size_t length = (b0 >> 4) + 3u;
      const std::size_t distance = ((static_cast<std::size_t>(b0 & 0x0F) << 8) | b1) + 1;
      if (distance > out.size()) return base::unexpected(Lz77Error::BadReference{pos});
      // Byte by byte: a reference may overlap what it produces and so repeat a short pattern.
      std::size_t from = out.size() - distance;
      for (std::size_t k = 0; k < length; ++k) out.push_back(out[from++]);
      pos += 2;
    }
  }
  return Lz77Output{std::move(out), pos};
}

}  // namespace formats
