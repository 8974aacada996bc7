#pragma once

// Texts and paths as messages show them on a terminal.

#include <cstddef>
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

// How much of a text the user gave a message quotes: a line or a key may be megabytes long.
inline constexpr std::size_t kExcerptBytes = 60;
// The longest start of the text that shown_text shows in at most `limit` bytes (a control character
// or a bad byte takes four) and that ends between two UTF-8 sequences (valid or not, as shown_text
// reads them), so no character is split.
std::string_view excerpt_head(std::string_view text, std::size_t limit = kExcerptBytes);
// The text when it is at most `limit` bytes long; else its head, "…" and its whole length:
// "msgctxt \"abc… (20000000 bytes)".
std::string excerpt(std::string_view text, std::size_t limit = kExcerptBytes);

}  // namespace base
