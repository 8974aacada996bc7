#pragma once

// Walks a UTF-8 text character by character without allocating. A byte that does not start a
// valid sequence gives U+FFFD and the walk goes on with the next byte.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace game::detail {

inline char32_t next_char(std::string_view text, std::size_t& pos) noexcept {
  constexpr char32_t kBad = U'\uFFFD';
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, c = b0 & 0x1Fu, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, c = b0 & 0x0Fu, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, c = b0 & 0x07u, minimum = 0x10000;
  } else {
    ++pos;
    return kBad;
  }
  if (text.size() - pos < length) {
    ++pos;
    return kBad;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const std::uint8_t b = byte(pos + k);
    if ((b & 0xC0u) != 0x80u) {
      ++pos;
      return kBad;
    }
    c = c << 6 | (b & 0x3Fu);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kBad;
  }
  pos += length;
  return c;
}

// Calls f(c) for every character of the text.
template <typename F>
void for_each_char(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) f(next_char(text, pos));
}

}  // namespace game::detail
