#pragma once

// The PO template for translators: every message of the chosen ROM tables under the context by
// which the translation hook finds it, the Japanese text as msgid and an empty msgstr, with the
// port's own texts, the name entry's help line and its alphabet pages.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "formats/rom.hpp"
#include "game-core/text/translation_error.hpp"

namespace game {

// One requested table: a text table key or "port", all strings or those from `first` to `last`.
struct TableSpec {
  std::string name;
  bool has_range = false;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  friend bool operator==(const TableSpec&, const TableSpec&) = default;
};

// A command-line word that is not a table spec.
struct TableSpecError {
  std::string word;
  friend bool operator==(const TableSpecError&, const TableSpecError&) = default;
};
std::string to_string(const TableSpecError& e);

// "name" or "name:first-last" (decimal numbers, each with an optional leading "+"). The name is not
// checked here.
[[nodiscard]] base::Expected<TableSpec, TableSpecError> parse_table_spec(std::string_view word);

// What the template holds when no spec is given: "title", "name-entry", "dialogue:30-41", "port".
std::vector<TableSpec> default_table_specs();

// A PO string on one line: quotes around, LF as \n, quote and backslash escaped.
std::string quote_po_string(std::string_view text);

// The whole template. A context already written (a table named twice) is not written again.
[[nodiscard]] base::Expected<std::string, TranslationError> export_po_template(formats::RomImage rom,
                                                                               std::span<const TableSpec> specs);

}  // namespace game

BASE_FORMAT_WITH_TO_STRING(game::TableSpecError);
