/*
 * Parses unsigned integers from text: an optional leading plus, then decimal digits, or for
 * parse_unsigned hex digits after 0x or 0X. An empty digit run fails, as does any other character
 * (a minus sign included) or a value above the caller's max.
 */
#include "base/number.hpp"

namespace base {
namespace {

std::optional<unsigned> digit_value(char c, unsigned radix) noexcept {
  unsigned v = 0;
  if (c >= '0' && c <= '9') {
    v = static_cast<unsigned>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    v = static_cast<unsigned>(c - 'a') + 10;
  } else if (c >= 'A' && c <= 'F') {
    v = static_cast<unsigned>(c - 'A') + 10;
  } else {
    return std::nullopt;
  }
  if (v >= radix) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> parse_digits(std::string_view digits, unsigned radix, std::uint64_t max) noexcept {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const auto d = digit_value(c, radix);
    if (!d) return std::nullopt;
    // Tested before multiplying, so value * radix + d can neither pass max nor wrap. With max 255,
    // radix 10 and value 25: d 5 passes, since (255 - 5) / 10 is 25, but d 6 fails, since (255 -
    // 6) / 10 is 24.
    if (*d > max || value > (max - *d) / radix) return std::nullopt;
    value = value * radix + *d;
  }
  return value;
}

std::string_view without_plus(std::string_view text) noexcept {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max) noexcept {
  return parse_digits(without_plus(text), 10, max);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) noexcept {
  text = without_plus(text);
  // A bare "0x" leaves an empty digit run, which parse_digits refuses.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return parse_digits(text.substr(2), 16, max);
  }
  return parse_digits(text, 10, max);
}

}  // namespace base
