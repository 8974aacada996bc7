#pragma once

// Failures of the PO catalogue reader, the translation check and the template writer.

#include <cstdint>
#include <string>
#include <variant>

#include "base/format.hpp"

namespace game {

struct TranslationError {
  // A line the catalogue reader could not read, counted from 1, kept as written.
  struct Syntax {
    std::uint64_t line = 0;
    std::string text;
    friend bool operator==(const Syntax&, const Syntax&) = default;
  };
  // A message key naming a table that no script table has: the table's key, and the whole message
  // key it came from (empty for a template's table spec).
  struct NoSuchTable {
    std::string key;
    std::string message_key;
    friend bool operator==(const NoSuchTable&, const NoSuchTable&) = default;
  };
  // The text of a cartridge error met while reading a table.
  struct Rom {
    std::string text;
    friend bool operator==(const Rom&, const Rom&) = default;
  };
  using Kind = std::variant<Syntax, NoSuchTable, Rom>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> TranslationError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const TranslationError&, const TranslationError&) = default;
};
std::string to_string(const TranslationError& e);
std::string debug_string(const TranslationError& e);

}  // namespace game

BASE_FORMAT_WITH_TO_STRING(game::TranslationError);
