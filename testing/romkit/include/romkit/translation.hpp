#pragma once

// Strings the translation check and the template need beyond the game's scripts: a two-line list
// window that may grow and a list window that would grow over the window above it.
// The same bytes stand in both revisions.

#include <cstddef>

#include "romkit/builder.hpp"
#include "romkit/text.hpp"

namespace romkit {

// Adds the strings and sets their table entries; add_text_fixture calls it before the string that
// every other entry shares, which stays the last string of each table.
void add_translation_strings(RomBuilder& builder, TextTableWriter& tables);

namespace translation_scripts {
// A list window (kind bit 0 set) of 20 x 6 cells at (5, 14) and a two-line message in it.
inline constexpr std::size_t kGrowingList = 700;
// A text window 1 at (5, 6), 20 x 6, and below it list window 2 at (5, 12), 20 x 6, whose two-line
// message is the one checked.
inline constexpr std::size_t kCrowdedList = 701;
}  // namespace translation_scripts

}  // namespace romkit
