#pragma once

// Translations are gettext PO files keyed by message context. The reader takes the subset the
// template writer produces and translators edit from it: msgctxt, msgid and msgstr with quoted
// continuation lines, comments, entries separated by blank lines. Entries flagged fuzzy are
// translations of some other text and are left out, as gettext's own programs do at run time.
//
// Context keys of ROM messages (and of windows a script opens) are "table/index/0x<offset>": the
// table key, the string's index in decimal and the message's revision-1 byte offset inside the
// string (or a window number) in lower-case hexadecimal.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "game-core/text/hooks.hpp"
#include "game-core/text/translation_error.hpp"

namespace game {

// The longest PO file the program reads: far more than a catalogue of every text of the game (a
// downloaded file may hold 16 MiB).
inline constexpr std::uint64_t kMaxPoFileBytes = 64u << 20;

// How far a window a script opens must grow to hold its translated texts.
struct WindowSize {
  std::uint64_t width_px = 0;  // the widest text it must hold
  std::uint64_t lines = 0;     // the most lines it must show at once; 0 keeps its height
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct Catalogue {
  // Translated texts by context, kept sorted so every walk over them runs the same way.
  std::map<std::string, std::string, std::less<>> messages;
  std::optional<std::string> help;  // the name entry's help line
  std::vector<AlphabetPage> pages;  // by ascending page number
  // By window key; filled by the translation check.
  std::map<std::string, WindowSize, std::less<>> window_sizes;

  // The translated messages, without the help line and the pages.
  std::size_t message_count() const noexcept { return messages.size(); }
  friend bool operator==(const Catalogue&, const Catalogue&) = default;
};

[[nodiscard]] base::Expected<Catalogue, TranslationError> parse_po(std::string_view text);

inline constexpr std::string_view kHelpContext = "name-entry/help";
inline constexpr std::string_view kAlphabetContext = "name-entry/alphabet/";

// A ROM message (or window) key taken apart; the table piece may be empty.
struct MessageKey {
  std::string_view table;
  std::uint64_t index = 0;
  std::uint64_t offset = 0;  // or the window number
  friend bool operator==(const MessageKey&, const MessageKey&) = default;
};

// "dialogue/30/0x1a".
std::string format_message_key(std::string_view table, std::uint64_t index, std::uint64_t offset);
// Three "/"-separated pieces (the third keeps any further "/"): a table, a decimal number with an
// optional leading "+", and "0x" followed by an optional "+" and hexadecimal digits in either case;
// both numbers must fit 64 bits. Nothing for any other text.
std::optional<MessageKey> parse_message_key(std::string_view key) noexcept;

}  // namespace game
