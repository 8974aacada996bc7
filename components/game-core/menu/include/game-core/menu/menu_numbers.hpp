#pragma once

// Lining up numbers and texts in the menu's windows: a number right-aligned in a field of
// characters, a number that ends at a given cell of window 1, and the length of a ROM message in
// characters (to place a number behind a name).

#include <cstdint>

#include "formats/rom.hpp"

namespace game {

class Windows;

// The value's full-width digits, after ideographic spaces up to `width` characters; a longer number
// is written whole.
void put_padded_number(Windows& windows, std::uint8_t window, std::uint32_t value, std::uint32_t width);

// Window 1: the value's digits so that the last one lands in cell start + width - 1 (a number of
// more than `width` digits starts at `start`). Nothing when window 1 is not open.
void put_digits_right_aligned(Windows& windows, std::uint16_t start, std::uint16_t width, std::uint32_t value);

// The characters of the message the script at `offset` opens (line breaks and control codes do not
// count); 0 when the script does not begin with a message or does not decode. A token that does not
// decode ends the count.
std::uint32_t message_char_count(formats::RomImage rom, std::uint64_t offset);

}  // namespace game
