/*
 * Turns the game's error types into two forms: short text for people (`to_string`) and
 * field-by-field debug text (`debug_string`). Each error keeps its alternatives in a `kind`
 * variant, and `std::visit` sends each alternative to its own formatter. Wrapped errors are
 * printed through `inner_debug`, which uses their own debug form where one exists. Text taken from
 * the input is shortened by `quote_input`. `cause()` and `where()` look only inside the
 * alternatives that carry such details and give null or empty for the rest.
 */
#include "game-core/text/game_error.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "base/shown_text.hpp"

namespace game {
namespace {

// Text from the PO file in backticks; a long one is cut, its length outside the quote.
std::string quote_input(std::string_view text) {
  // When the excerpt covers the whole text, the text is quoted as it is. Otherwise the head is
  // quoted with an ellipsis, and the byte count given after it is that of the full text, not of
  // the head.
  const std::string_view head = base::excerpt_head(text);
  if (head.size() == text.size()) return fmt::format("`{}`", text);
  return fmt::format("`{}\u2026` ({} bytes)", head, text.size());
}

// The debug form of a wrapped error: its own where it has one, else its text quoted.
template <typename E>
std::string inner_debug(const E& e) {
  // The choice is made at compile time: an error type with a `debug_string` overload uses it, and
  // any other type gets its `to_string` text printed as an escaped, quoted string through `{:?}`.
  if constexpr (requires { debug_string(e); }) {
    return debug_string(e);
  } else {
    return fmt::format("{:?}", to_string(e));
  }
}

}  // namespace

std::string to_string(const TranslationError& e) {
  return std::visit(
      base::Overloaded{
          [](const TranslationError::Syntax& s) {
            // The mark is invisible in the line: say it is there.
            constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
            if (s.line == 1 && s.text.starts_with(kByteOrderMark)) {
              return fmt::format("line 1: cannot read {}: the file starts with a byte-order mark",
                                 quote_input(std::string_view(s.text).substr(kByteOrderMark.size())));
            }
            return fmt::format("line {}: cannot read {}", s.line, quote_input(s.text));
          },
          [](const TranslationError::NoSuchTable& t) {
            // A table name cut short is also the start of its key: the key would only repeat it.
            if (t.message_key.empty() || base::excerpt_head(t.key).size() < t.key.size()) {
              // With no message key, or a table name too long to quote whole, only the table is
              // named.
              return fmt::format("no script table named {}", quote_input(t.key));
            }
            return fmt::format("no script table named {} in the key {}", quote_input(t.key),
                               quote_input(t.message_key));
          },
          [](const TranslationError::Rom& r) { return fmt::format("cannot read the script tables: {}", r.text); },
      },
      e.kind);
}

std::string debug_string(const TranslationError& e) {
  return std::visit(base::Overloaded{
                        [](const TranslationError::Syntax& s) {
                          // `{:?}` escapes and quotes the strings, so control characters and the
                          // byte-order mark show up in the debug form.
                          return fmt::format("Syntax {{ line: {}, text: {:?} }}", s.line, s.text);
                        },
                        [](const TranslationError::NoSuchTable& t) {
                          // An empty message key is left out, which gives the one-field form.
                          if (t.message_key.empty()) return fmt::format("NoSuchTable({:?})", t.key);
                          return fmt::format("NoSuchTable({:?}, {:?})", t.key, t.message_key);
                        },
                        [](const TranslationError::Rom& r) { return fmt::format("Rom({:?})", r.text); },
                    },
                    e.kind);
}

std::string to_string(const FieldError& e) {
  // Forwards to the `to_string` of whichever alternative is held, so the text adds no prefix.
  return std::visit([](const auto& inner) { return to_string(inner); }, e.kind);
}

std::string debug_string(const FieldError& e) {
  // The names are indexed by `kind.index()`, so their order and count must match the alternatives
  // of `FieldError::kind`.
  static constexpr const char* kNames[] = {"Map", "Scene", "Sprite"};
  return fmt::format("{}({})", kNames[e.kind.index()],
                     std::visit([](const auto& inner) { return inner_debug(inner); }, e.kind));
}

const formats::TextError* GuideError::cause() const {
  // Only the table alternative carries a text cause; every other alternative gives null.
  if (const auto* table = std::get_if<extraction::TableError>(&kind)) return table->cause();
  return nullptr;
}

std::string to_string(const GuideError& e) {
  return std::visit([](const auto& inner) { return to_string(inner); }, e.kind);
}

std::string debug_string(const GuideError& e) {
  static constexpr const char* kNames[] = {"Script", "Picture", "Sprite", "Table"};
  return fmt::format("{}({})", kNames[e.kind.index()],
                     std::visit([](const auto& inner) { return inner_debug(inner); }, e.kind));
}

const formats::TextError* GameError::cause() const {
  // Only guide errors can have a cause, and the lookup is passed on to `GuideError::cause`.
  if (const auto* guide = std::get_if<Guide>(&kind)) return guide->error.cause();
  return nullptr;
}

// A location comes from boot or save-data errors, or from a guide error that holds an asset error.
// Every other case gives an empty string.
std::string GameError::where() const {
  if (const auto* boot = std::get_if<Boot>(&kind)) return boot->error.where();
  if (const auto* save = std::get_if<SaveData>(&kind)) return save->error.where();
  if (const auto* guide = std::get_if<Guide>(&kind)) {
    if (const auto* asset = std::get_if<extraction::AssetError>(&guide->error.kind)) return asset->where();
  }
  return {};
}

std::string to_string(const GameError& e) {
  // `Text` carries a plain message and gets its own prefix. Every other alternative is a wrapper
  // whose `error` member supplies the text.
  return std::visit(base::Overloaded{
                        [](const GameError::Text& t) { return "cannot read the text assets: " + t.text; },
                        [](const auto& wrapper) { return to_string(wrapper.error); },
                    },
                    e.kind);
}

std::string debug_string(const GameError& e) {
  // Indexed by `kind.index()`: the order must follow the alternatives of `GameError::kind`, from
  // `Boot` to `Guide`.
  static constexpr const char* kNames[] = {"Boot",  "Sound",       "Script", "Sprite", "SaveData",
                                           "Field", "Translation", "Text",   "Guide"};
  // The plain `Text` message is quoted directly; wrapped errors go through `inner_debug`.
  const std::string inner = std::visit(base::Overloaded{
                                           [](const GameError::Text& t) { return fmt::format("{:?}", t.text); },
                                           [](const auto& wrapper) { return inner_debug(wrapper.error); },
                                       },
                                       e.kind);
  return fmt::format("{}({})", kNames[e.kind.index()], inner);
}

}  // namespace game
