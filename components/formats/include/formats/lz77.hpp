#pragma once

// The handheld's LZ77 block (compression type 0x10).
//
//   offset  width  meaning
//   0       1      type, 0x10
//   1       3      plain size, little-endian
//   4       ...    groups: a flag byte (bit 7 first), then up to eight items
//
// A clear flag bit is one literal byte. A set bit is a back-reference b0 b1:
// length (b0 >> 4) + 3, distance ((b0 & 0x0F) << 8 | b1) + 1 back from the output's end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"

namespace formats {

struct Lz77Error {
  struct BadMagic {
    std::uint8_t actual;
    friend bool operator==(const BadMagic&, const BadMagic&) = default;
  };
  struct Truncated {
    std::size_t offset;
    friend bool operator==(const Truncated&, const Truncated&) = default;
  };
  struct BadReference {
    std::size_t offset;
    friend bool operator==(const BadReference&, const BadReference&) = default;
  };
  using Kind = std::variant<BadMagic, Truncated, BadReference>;

  template <typename Case>
    requires std::constructible_from<Kind, Case>
  Lz77Error(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const Lz77Error&, const Lz77Error&) = default;
};
std::string to_string(const Lz77Error& e);
// The debug form, e.g. "Truncated { offset: 9 }".
std::string debug_string(const Lz77Error& e);

struct Lz77Output {
  std::vector<std::uint8_t> bytes;  // may run up to 17 bytes past the size in the head
  std::size_t consumed = 0;         // input bytes read, the 4-byte head included
  friend bool operator==(const Lz77Output&, const Lz77Output&) = default;
};

// Decodes the block at the start of `input` (which may run on to the end of the image).
[[nodiscard]] base::Expected<Lz77Output, Lz77Error> decompress_lz77(std::span<const std::uint8_t> input);

}  // namespace formats

BASE_FORMAT_WITH_TO_STRING(formats::Lz77Error);
