#pragma once

// The cartridge's font tables. Offsets are revision-1 offsets, moved for revision 0.
//
//   table               offset (revision 1)  form
//   font range table    0x6BFAC8             111 entries of 8 bytes (formats/font.hpp)
//   extra tile, top     0x683D58             one 4bpp tile
//   extra tile, bottom  0x683D78             one 4bpp tile

#include <cstddef>
#include <string>
#include <variant>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "formats/font.hpp"
#include "formats/rom.hpp"

namespace extraction {

inline constexpr std::size_t kFontRangeTable = 0x6BFAC8;
inline constexpr std::size_t kFontRangeCount = 111;
inline constexpr std::size_t kFontExtraTileTop = 0x683D58;
inline constexpr std::size_t kFontExtraTileBottom = 0x683D78;

struct FontTablesError {
  struct Font {
    formats::FontError cause;
    friend bool operator==(const Font&, const Font&) = default;
  };
  struct TooShort {
    std::size_t len;
    friend bool operator==(const TooShort&, const TooShort&) = default;
  };
  using Kind = std::variant<Font, TooShort>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> FontTablesError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const FontTablesError&, const FontTablesError&) = default;
};
std::string to_string(const FontTablesError& e);

[[nodiscard]] base::Expected<formats::RomFont, FontTablesError> read_rom_font(formats::RomImage rom);

}  // namespace extraction

BASE_FORMAT_WITH_TO_STRING(extraction::FontTablesError);
