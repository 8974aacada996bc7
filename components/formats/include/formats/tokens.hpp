#pragma once

// Replacement message texts (translations) written as plain UTF-8 with a few tokens, turned into the
// same message tokens a ROM message gives:
//
//   LF              new line
//   {name}          the hero's name
//   {window:N}      the text moves to window N (0-255)
//   {varA:B}        register A shown with at least B digits (0-255 each)
//
// Numbers are decimal with an optional leading "+". A "{" that starts none of these is text.

#include <string_view>
#include <vector>

#include "formats/script.hpp"

namespace formats {

std::vector<MessageToken> parse_translated_text(std::string_view text);

}  // namespace formats
