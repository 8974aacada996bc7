#pragma once

// The supported game's text tables: pointer tables of byte-code strings, found by key.
//
//   offset          width  meaning
//   table + 4 × i   4      pointer to string i (0: no string), a ROM pointer 0x08000000 + offset
//   string          ...    game-text byte code up to its end code (formats/text.hpp)
//
// Table offsets are revision-1 offsets; in a revision-0 image each pointer position is moved on its
// own, and the position of "menu" string 48 (0x75B448) holds no string at all.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "formats/rom.hpp"
#include "formats/text.hpp"

namespace extraction {

struct TextTable {
  std::string_view key;
  std::size_t offset;  // revision-1 offset of the pointer table
  std::size_t count;
  friend bool operator==(const TextTable&, const TextTable&) = default;
};

struct TableString {
  std::string id;  // key_00000
  std::vector<formats::TextElement> elements;
  std::size_t offset = 0;  // 0 for an absent string
  friend bool operator==(const TableString&, const TableString&) = default;
};

struct TableError {
  struct TableOutOfBounds {
    std::string name;
    std::size_t offset;
    std::size_t count;
    friend bool operator==(const TableOutOfBounds&, const TableOutOfBounds&) = default;
  };
  struct PointerOutOfBounds {
    std::string id;
    std::uint32_t pointer;
    friend bool operator==(const PointerOutOfBounds&, const PointerOutOfBounds&) = default;
  };
  struct Decode {
    std::string id;
    formats::TextError source;
    friend bool operator==(const Decode&, const Decode&) = default;
  };
  using Kind = std::variant<TableOutOfBounds, PointerOutOfBounds, Decode>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> TableError(Case c) : kind(std::move(c)) {}

  // The text error underneath a Decode, else nothing.
  const formats::TextError* cause() const;

  Kind kind;
  friend bool operator==(const TableError&, const TableError&) = default;
};
std::string to_string(const TableError& e);

// The general tables: "name", "item", "dialogue", "battle", "menu".
std::optional<TextTable> text_table_by_name(std::string_view key);

// The id of string `index` of a table: "dialogue_00030".
std::string table_string_id(std::string_view key, std::size_t index);

// One ROM offset per string in index order, 0 for an absent string.
[[nodiscard]] base::Expected<std::vector<std::size_t>, TableError> read_text_table_offsets(const TextTable& table,
                                                                                           formats::RomImage rom);
// Every string decoded.
[[nodiscard]] base::Expected<std::vector<TableString>, TableError> read_text_table_strings(const TextTable& table,
                                                                                           formats::RomImage rom);

// ROM offsets of a table's strings in the loaded image, 0 for an absent string.
using StringPositions = std::vector<std::uint64_t>;

// The fourteen keys the screens name: "title" (the title screen's single script, read from nothing),
// "name", "item", "battle", "dialogue", "part", "system", "name-entry", "pause-menu", "battle-menu",
// "battle-text", "battle-label", "character-guide", "vorak-guide". Nothing for any other key.
[[nodiscard]] base::Expected<std::optional<StringPositions>, TableError> load_text_table(formats::RomImage rom,
                                                                                         std::string_view key);

}  // namespace extraction

BASE_FORMAT_WITH_TO_STRING(extraction::TableError);
