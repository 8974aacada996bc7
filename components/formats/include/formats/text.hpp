#pragma once

// Game-text byte code: a string of control codes with operands, switch tables and messages of
// two-byte Shift_JIS characters, ending with code 34. This is the whole-string view; the message
// engine steps the same bytes one instruction at a time through formats/script.hpp.
//
//   code  operands
//   7     register byte, then u16 offsets from the code byte until the smallest one is reached
//   8,33  u16
//   19,20 two bytes, u16
//   32    message: character pairs (trail byte first), codes below 0x40, up to code 29
//   34    end of the string
//   else  the count of operand_count()

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"

namespace formats {

inline constexpr std::uint8_t kCodeSwitch = 7;
inline constexpr std::uint8_t kCodeMessage = 32;
inline constexpr std::uint8_t kCodeEnd = 34;
inline constexpr std::uint8_t kMessageNewLine = 13;
inline constexpr std::uint8_t kMessageWindow = 28;
inline constexpr std::uint8_t kMessageEnd = 29;
inline constexpr std::uint8_t kMessageName = 30;
inline constexpr std::uint8_t kMessageNumber = 31;

// Operand bytes after each code outside a message (switch, message and end are read by their own
// rules and count 0 here). Shared by both decoders.
inline constexpr std::array<std::uint8_t, 256> kOperandCounts = [] {
  std::array<std::uint8_t, 256> counts{};
  const auto set = [&counts](std::initializer_list<int> codes, std::uint8_t n) {
    for (int code : codes) counts[static_cast<std::size_t>(code)] = n;
  };
  set({1}, 7);
  set({2, 3, 4, 5, 6, 13, 14, 48, 49, 54, 58, 59, 60, 61}, 1);
  set({8, 10, 25, 26, 27, 28, 33, 50, 52, 56}, 2);
  set({9, 15, 21, 22, 23, 24, 51, 53, 55, 57}, 3);
  set({19, 20}, 4);
  set({16, 17, 18}, 5);
  return counts;
}();

struct MessagePiece {
  struct Text {
    std::string text;  // UTF-8
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct NewLine {
    friend bool operator==(const NewLine&, const NewLine&) = default;
  };
  struct Code30 {
    friend bool operator==(const Code30&, const Code30&) = default;
  };
  struct Code31 {
    std::uint16_t value;
    friend bool operator==(const Code31&, const Code31&) = default;
  };
  struct Code {
    std::uint8_t code;
    std::optional<std::uint8_t> arg;
    friend bool operator==(const Code&, const Code&) = default;
  };
  using Kind = std::variant<Text, NewLine, Code30, Code31, Code>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> MessagePiece(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const MessagePiece&, const MessagePiece&) = default;
};

struct TextElement {
  struct Message {
    std::vector<MessagePiece> pieces;
    friend bool operator==(const Message&, const Message&) = default;
  };
  struct Op33 {
    std::uint16_t value;
    friend bool operator==(const Op33&, const Op33&) = default;
  };
  struct Op8 {
    std::uint16_t value;
    friend bool operator==(const Op8&, const Op8&) = default;
  };
  struct Op19 {
    std::uint8_t code;
    std::uint8_t a;
    std::uint8_t b;
    std::uint16_t value;
    friend bool operator==(const Op19&, const Op19&) = default;
  };
  struct Switch {
    std::uint8_t register_;
    std::vector<std::uint16_t> offsets;
    friend bool operator==(const Switch&, const Switch&) = default;
  };
  struct Control {
    std::uint8_t code;
    std::vector<std::uint8_t> operands;
    friend bool operator==(const Control&, const Control&) = default;
  };
  using Kind = std::variant<Message, Op33, Op8, Op19, Switch, Control>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> TextElement(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const TextElement&, const TextElement&) = default;
};

struct TextError {
  struct UnexpectedEnd {
    std::size_t offset;
    friend bool operator==(const UnexpectedEnd&, const UnexpectedEnd&) = default;
  };
  struct InvalidCharacter {
    std::size_t offset;
    std::uint16_t code;  // lead byte × 256 + trail byte
    friend bool operator==(const InvalidCharacter&, const InvalidCharacter&) = default;
  };
  struct MalformedSwitch {
    std::size_t offset;
    friend bool operator==(const MalformedSwitch&, const MalformedSwitch&) = default;
  };
  using Kind = std::variant<UnexpectedEnd, InvalidCharacter, MalformedSwitch>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> TextError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const TextError&, const TextError&) = default;
};
std::string to_string(const TextError& e);

struct GameText {
  std::vector<TextElement> elements;
  std::size_t bytes_used = 0;  // up to and including the end code
  friend bool operator==(const GameText&, const GameText&) = default;
};

// Decodes from the first byte to the end code; nothing after it is read.
[[nodiscard]] base::Expected<GameText, TextError> decode_game_text(std::span<const std::uint8_t> data);

}  // namespace formats

BASE_FORMAT_WITH_TO_STRING(formats::TextError);
