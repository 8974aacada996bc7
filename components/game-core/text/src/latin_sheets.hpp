#pragma once

#include <string_view>

namespace game::detail {

// The compiled-in glyph-sheet texts of the Latin font (92 glyphs) and the tiny font (49 glyphs).
std::string_view latin_sheet();
std::string_view tiny_sheet();

}  // namespace game::detail
