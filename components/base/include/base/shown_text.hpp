#pragma once

// Texts and paths as messages show them on a terminal.

#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// Every control character (U+0000-U+001F, U+007F, U+0080-U+009F) and every byte of an invalid
// UTF-8 sequence is written as "\x" and two lower-case hex digits; the rest is kept. A line feed is
// kept when `keep_line_feeds` is set.
std::string shown_text(std::string_view text, bool keep_line_feeds = false);
// A path's bytes as shown_text shows them, so a file name cannot move the cursor or recolour the
// terminal.
std::string shown_path(const std::filesystem::path& path);

}  // namespace base
