#pragma once

// UTF-8 decoding and encoding. Code points are char32_t; every scalar value up to U+10FFFF survives
// a round trip (the game's private-use characters beyond the BMP included).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace base {

struct Utf8Error {
  std::size_t offset;  // byte position of the first invalid sequence
  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};
std::string to_string(const Utf8Error& e);

// Decodes strictly: the first invalid sequence is an error.
[[nodiscard]] Expected<std::u32string, Utf8Error> utf8_decode(std::span<const std::uint8_t> bytes);
[[nodiscard]] Expected<std::u32string, Utf8Error> utf8_decode(std::string_view text);

// Decodes, replacing each maximal invalid subpart with U+FFFD (the WHATWG/Unicode practice).
std::u32string utf8_decode_lossy(std::span<const std::uint8_t> bytes);
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

// Appends the UTF-8 form of one code point; surrogates and values past U+10FFFF become U+FFFD.
void utf8_append(std::string& out, char32_t code_point);
std::string utf8_encode(std::u32string_view text);

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

}  // namespace base
