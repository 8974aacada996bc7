#pragma once

// Strict number parsing for texts that come from users and files: no spaces, no signs other than a
// leading "+", no empty digit runs, and nothing that does not fit.

#include <cstdint>
#include <optional>
#include <string_view>

namespace base {

// Decimal digits with an optional leading "+": "42", "+7". Nothing for anything else, and for values
// above `max`.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max = UINT64_MAX) noexcept;

// Decimal as above, or "0x" followed by hexadecimal digits (either case), both with an optional
// leading "+": "+0x1F".
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max = UINT64_MAX) noexcept;

}  // namespace base
