#pragma once

// Shift_JIS as the web platform reads and writes it: ASCII and 0x80 as themselves, half-width
// katakana at 0xA1-0xDF, two-byte characters with lead 0x81-0x9F/0xE0-0xFC and trail 0x40-0x7E/
// 0x80-0xFC, the user-defined rows 0xF0-0xF9 as U+E000-U+E757.
//
// A pair without a character is an error; when its second byte is ASCII, that byte is not swallowed
// but read again as a character of its own. The one codec for game text and names; the cartridge
// header's fields are not Shift_JIS but UTF-8 (formats/header.hpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"

namespace formats {

struct SjisError {
  std::size_t offset;  // byte position of the sequence without a character
  friend bool operator==(const SjisError&, const SjisError&) = default;
};
std::string to_string(const SjisError& e);

struct SjisEncodeError {
  std::size_t index;  // position of the character in the text
  char32_t code_point;
  friend bool operator==(const SjisEncodeError&, const SjisEncodeError&) = default;
};
std::string to_string(const SjisEncodeError& e);

// One decoding step at `position` (which must be inside `bytes`): the character, or nothing for an
// error, and the number of bytes it consumed (1 or 2; an error whose second byte is ASCII consumes 1).
struct SjisStep {
  std::optional<char32_t> code_point;
  std::size_t length;
  friend bool operator==(const SjisStep&, const SjisStep&) = default;
};
SjisStep sjis_step(std::span<const std::uint8_t> bytes, std::size_t position) noexcept;

// Every character, or the first error.
[[nodiscard]] base::Expected<std::u32string, SjisError> sjis_decode(std::span<const std::uint8_t> bytes);
// Every character, U+FFFD for each error.
std::u32string sjis_decode_lossy(std::span<const std::uint8_t> bytes);
std::string sjis_to_utf8_lossy(std::span<const std::uint8_t> bytes);

// The code of one character: below 0x100 a single byte, else lead byte × 256 + trail byte.
std::optional<std::uint16_t> sjis_encode_char(char32_t code_point) noexcept;
[[nodiscard]] base::Expected<std::vector<std::uint8_t>, SjisEncodeError> sjis_encode(std::u32string_view text);

}  // namespace formats

BASE_FORMAT_WITH_TO_STRING(formats::SjisError);
BASE_FORMAT_WITH_TO_STRING(formats::SjisEncodeError);
