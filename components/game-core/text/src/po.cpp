/*
 * Reads gettext PO text into a `Catalogue` that maps each message context to its translation. The
 * text is split into lines and trimmed. Keyword and continuation lines add quoted content to the
 * buffer of the current field, and a blank line or the end of the text closes the entry. After
 * parsing, the help entry is moved out of the messages. Entries whose context starts with the
 * alphabet prefix and ends in a decimal number become alphabet pages in numeric order. The file
 * also builds and splits message keys of the form table/index/0xoffset.
 */
#include "game-core/text/po.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/number.hpp"
#include "base/utf8.hpp"

namespace game {
namespace {

// Splits at every LF; a CR before the LF goes with it; a last piece is a line only when not empty.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      // The last piece keeps any trailing CR; `parse_po` trims it afterwards. Empty pieces between
      // LFs are kept, because blank lines end entries.
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t end = lf;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

// The Unicode White_Space characters beyond ASCII, as UTF-8.
constexpr std::array<std::string_view, 17> kWideSpaces{
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
    "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F",
};
constexpr std::array<std::string_view, 2> kMoreWideSpaces{"\u205F", "\u3000"};

bool ascii_space(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

// The length of the white-space character at the start (or end) of the text, 0 when there is none.
std::size_t space_at(std::string_view text, bool at_end) {
  if (text.empty()) return 0;
  // An ASCII space is always one byte.
  if (ascii_space(at_end ? text.back() : text.front())) return 1;
  const auto matches = [&](std::string_view s) { return at_end ? text.ends_with(s) : text.starts_with(s); };
  for (std::string_view s : kWideSpaces) {
    // Gives the byte length of the matched UTF-8 sequence; for example, 2 for U+00A0 or 3 for
    // U+3000.
    if (matches(s)) return s.size();
  }
  for (std::string_view s : kMoreWideSpaces) {
    if (matches(s)) return s.size();
  }
  return 0;
}

std::string_view trim(std::string_view text) {
  while (const std::size_t n = space_at(text, false)) text.remove_prefix(n);
  while (const std::size_t n = space_at(text, true)) text.remove_suffix(n);
  return text;
}

// Appends the content of a quoted string; false when it is not one.
bool append_quoted(std::string_view quoted, std::string& out) {
  // Needs a quote at each end and at least 2 characters, so a lone `"` is rejected.
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
  const std::string_view content = quoted.substr(1, quoted.size() - 2);
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash that ends the content escapes nothing, and the string is rejected.
    if (++i == content.size()) return false;
    switch (content[i]) {
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      // gettext's tools write a carriage return this way.
      case 'r':
        out.push_back('\r');
        break;
      default:
        // Any other escaped character is kept as it is, so `\"` gives a quote and `\\` gives a
        // backslash.
        out.push_back(content[i]);
        break;
    }
  }
  return true;
}

// A "#," comment whose flags include fuzzy.
bool fuzzy_flag(std::string_view line) {
  if (!line.starts_with("#,")) return false;
  std::string_view flags = line.substr(2);
  while (!flags.empty()) {
    const std::size_t comma = flags.find(',');
    // Each comma-separated flag is trimmed before the comparison, so "#, c-format, fuzzy" counts
    // as fuzzy.
    if (trim(flags.substr(0, comma)) == "fuzzy") return true;
    if (comma == std::string_view::npos) break;
    flags.remove_prefix(comma + 1);
  }
  return false;
}

AlphabetPage make_page(std::string_view text) {
  const auto lines = split_lines(text);
  AlphabetPage page;
  // The first line is the label. At most five following lines become rows, and any lines beyond
  // them are dropped.
  page.label = lines.empty() ? std::string() : std::string(lines.front());
  for (std::size_t i = 1; i < lines.size() && page.rows.size() < 5; ++i) {
    std::u32string row =
        base::utf8_decode_lossy(std::span(reinterpret_cast<const std::uint8_t*>(lines[i].data()), lines[i].size()));
    // ASCII spaces in a row become U+3000, the ideographic space.
    std::replace(row.begin(), row.end(), U' ', U'\u3000');
    page.rows.push_back(std::move(row));
  }
  return page;
}

std::optional<std::uint64_t> parse_hex(std::string_view digits) noexcept {
  // A single leading '+' is allowed; digits must follow it.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    std::uint64_t d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<std::uint64_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<std::uint64_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<std::uint64_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Refuses a shift that would lose high bits. A 17th significant hex digit is rejected, but
    // leading zeros are not.
    if (value > (UINT64_MAX >> 4)) return std::nullopt;
    value = value << 4 | d;
  }
  return value;
}

}  // namespace

base::Expected<Catalogue, TranslationError> parse_po(std::string_view text) {
  // `field` records which buffer a bare continuation string adds to.
  enum class Field : std::uint8_t { None, Context, Id, Translation };
  Catalogue catalogue;
  Field field = Field::None;
  std::string context;
  std::string id;
  std::string translation;
  bool fuzzy = false;

  const auto end_entry = [&] {
    // An entry is stored only when it has a context and a translation and is not fuzzy; its msgid
    // is read but not kept. A later entry with the same context replaces an earlier one.
    if (!context.empty() && !translation.empty() && !fuzzy) {
      catalogue.messages.insert_or_assign(std::move(context), std::move(translation));
    }
    context.clear();
    id.clear();
    translation.clear();
    fuzzy = false;
    field = Field::None;
  };

  const auto lines = split_lines(text);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view raw = lines[n];
    const std::string_view line = trim(raw);
    if (line.empty()) {
      // A blank or all-space line closes the current entry.
      end_entry();
      continue;
    }
    if (line.front() == '#') {
      // A fuzzy flag set by any comment stays for the rest of the entry.
      fuzzy = fuzzy || fuzzy_flag(line);
      continue;
    }
    std::string_view quoted;
    if (line.starts_with("msgctxt ")) {
      field = Field::Context, quoted = line.substr(8);
    } else if (line.starts_with("msgid ")) {
      field = Field::Id, quoted = line.substr(6);
    } else if (line.starts_with("msgstr ")) {
      field = Field::Translation, quoted = line.substr(7);
    } else if (line.front() == '"' && field != Field::None) {
      quoted = line;
    } else {
      // The error carries the 1-based line number and the untrimmed line.
      return base::unexpected(TranslationError::Syntax{n + 1, std::string(raw)});
    }
    // Content is appended, so continuation strings join onto the text before them.
    std::string& buffer = field == Field::Context ? context : field == Field::Id ? id : translation;
    if (!append_quoted(quoted, buffer)) return base::unexpected(TranslationError::Syntax{n + 1, std::string(raw)});
  }
  // Closes the last entry when the text does not end with a blank line.
  end_entry();

  // The help text is taken out of the messages, so it is never also looked up as a message.
  if (const auto help = catalogue.messages.find(kHelpContext); help != catalogue.messages.end()) {
    catalogue.help = std::move(help->second);
    catalogue.messages.erase(help);
  }
  std::vector<std::pair<std::uint64_t, AlphabetPage>> numbered;
  // Starting from `lower_bound` of the prefix visits every key that begins with it. Each such key
  // is erased, including those whose suffix is not a number, which are dropped without becoming
  // pages.
  for (auto it = catalogue.messages.lower_bound(kAlphabetContext);
       it != catalogue.messages.end() && it->first.starts_with(kAlphabetContext);) {
    if (const auto number = base::parse_decimal(std::string_view(it->first).substr(kAlphabetContext.size()))) {
      numbered.emplace_back(*number, make_page(it->second));
    }
    it = catalogue.messages.erase(it);
  }
  // Pages follow the number, not the key order: suffixes "10" and "2" give page 2 first. The
  // stable sort keeps key order between equal numbers.
  std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [number, page] : numbered) catalogue.pages.push_back(std::move(page));
  return catalogue;
}

std::string format_message_key(std::string_view table, std::uint64_t index, std::uint64_t offset) {
  // For example, table "menu", index 3 and offset 255 give "menu/3/0xff".
  return fmt::format("{}/{}/0x{:x}", table, index, offset);
}

std::optional<MessageKey> parse_message_key(std::string_view key) noexcept {
  // The table is everything before the first '/', the index is the decimal number between the two
  // slashes, and the offset is the hex after "0x". For example, "menu/3/0xff" gives {menu, 3,
  // 255}, and the table view points into `key`.
  const std::size_t first = key.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = key.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto index = base::parse_decimal(key.substr(first + 1, second - first - 1));
  const std::string_view third = key.substr(second + 1);
  if (!index || !third.starts_with("0x")) return std::nullopt;
  const auto offset = parse_hex(third.substr(2));
  if (!offset) return std::nullopt;
  return MessageKey{key.substr(0, first), *index, *offset};
}

}  // namespace game
