#pragma once

// The instruction view of the game-text byte code, for the message engine: one instruction, or
// inside a message one character or code, at a time. Both decoders return the next position so the
// caller keeps nothing but a position.
//
//   opcode byte, then the operand bytes of its row (formats/text.hpp's counts); registers are the
//   operand byte & 7; 16-bit values little-endian. Inside a message: pairs (trail byte first; a
//   lead byte 0x87 names a ROM-font glyph), 13 new line, 28 + byte, 29 end, 30, 31 + two bytes.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"

namespace formats {

// An instruction operand: an immediate value or a register number (0-7).
struct Immediate {
  std::uint16_t value;
  friend bool operator==(const Immediate&, const Immediate&) = default;
};
struct RegisterNumber {
  std::uint8_t number;
  friend bool operator==(const RegisterNumber&, const RegisterNumber&) = default;
};
using ScriptOperand = std::variant<Immediate, RegisterNumber>;

struct ScriptInstruction {
  struct End {
    friend bool operator==(const End&, const End&) = default;
  };
  struct Nop {
    friend bool operator==(const Nop&, const Nop&) = default;
  };
  struct OpenWindow {
    std::uint8_t window;
    std::uint8_t kind;
    std::uint8_t extra;
    std::uint32_t rect;  // x, y, width, height in 8-pixel cells from the low byte up
    friend bool operator==(const OpenWindow&, const OpenWindow&) = default;
  };
  struct Suspend {
    std::uint8_t value;
    friend bool operator==(const Suspend&, const Suspend&) = default;
  };
  struct CloseWindow {
    std::optional<std::uint8_t> window;  // none: every window
    friend bool operator==(const CloseWindow&, const CloseWindow&) = default;
  };
  struct ShowWindow {
    std::optional<std::uint8_t> window;
    friend bool operator==(const ShowWindow&, const ShowWindow&) = default;
  };
  struct WaitInput {
    std::uint8_t mask;
    bool flag;
    friend bool operator==(const WaitInput&, const WaitInput&) = default;
  };
  struct Choice {
    std::uint8_t value;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  struct ChoiceWithFlag {
    std::uint8_t mask;
    bool flag;
    friend bool operator==(const ChoiceWithFlag&, const ChoiceWithFlag&) = default;
  };
  struct Switch {
    std::uint8_t register_;
    std::vector<std::uint16_t> offsets;  // from the opcode's position
    friend bool operator==(const Switch&, const Switch&) = default;
  };
  struct Jump {
    std::uint16_t target;
    friend bool operator==(const Jump&, const Jump&) = default;
  };
  struct SetRegister {
    std::uint8_t register_;
    std::uint16_t value;
    friend bool operator==(const SetRegister&, const SetRegister&) = default;
  };
  struct CopyRegister {
    std::uint8_t register_;
    std::uint8_t source;
    friend bool operator==(const CopyRegister&, const CopyRegister&) = default;
  };
  struct SaveRegisters {
    friend bool operator==(const SaveRegisters&, const SaveRegisters&) = default;
  };
  struct RestoreRegisters {
    friend bool operator==(const RestoreRegisters&, const RestoreRegisters&) = default;
  };
  struct SelectWindow {
    std::uint8_t window;
    friend bool operator==(const SelectWindow&, const SelectWindow&) = default;
  };
  struct ClearWindow {
    std::uint8_t window;
    friend bool operator==(const ClearWindow&, const ClearWindow&) = default;
  };
  struct ShowPicture {
    std::uint8_t window;
    std::uint8_t a;
    std::uint8_t b;
    friend bool operator==(const ShowPicture&, const ShowPicture&) = default;
  };
  struct CompareImmediate {
    std::uint8_t register_;
    std::uint8_t relation;  // 0 equal, 1 greater, 2 less
    std::uint16_t value;
    std::uint16_t target;
    friend bool operator==(const CompareImmediate&, const CompareImmediate&) = default;
  };
  struct CompareRegisters {
    std::uint8_t register_;
    std::uint8_t other;
    std::uint8_t relation;  // 0 equal, 1 greater
    std::uint16_t target;
    friend bool operator==(const CompareRegisters&, const CompareRegisters&) = default;
  };
  struct Arithmetic {
    std::uint8_t register_;
    std::uint8_t op;  // 0 add, 1 subtract, 2 multiply, 3 divide
    ScriptOperand operand;
    friend bool operator==(const Arithmetic&, const Arithmetic&) = default;
  };
  struct MessageStart {
    friend bool operator==(const MessageStart&, const MessageStart&) = default;
  };
  struct Call {
    std::uint16_t string;
    friend bool operator==(const Call&, const Call&) = default;
  };
  struct SetFlag {
    bool set;
    ScriptOperand flag;
    friend bool operator==(const SetFlag&, const SetFlag&) = default;
  };
  struct TestFlag {
    std::uint8_t register_;
    ScriptOperand flag;
    friend bool operator==(const TestFlag&, const TestFlag&) = default;
  };
  struct ShowPictureFromRegisters {
    std::uint8_t window;
    std::uint8_t a;  // register
    std::uint8_t b;  // register
    friend bool operator==(const ShowPictureFromRegisters&, const ShowPictureFromRegisters&) = default;
  };
  struct SetRegisterByte {
    std::uint8_t register_;
    std::uint8_t value;
    friend bool operator==(const SetRegisterByte&, const SetRegisterByte&) = default;
  };
  struct PlaySound {
    std::uint8_t sound;
    friend bool operator==(const PlaySound&, const PlaySound&) = default;
  };
  struct Skip {
    std::uint8_t value;
    friend bool operator==(const Skip&, const Skip&) = default;
  };
  struct Wait {
    std::uint8_t frames;
    friend bool operator==(const Wait&, const Wait&) = default;
  };
  struct Other {
    std::uint8_t code;
    std::vector<std::uint8_t> operands;
    friend bool operator==(const Other&, const Other&) = default;
  };
  using Kind =
      std::variant<End, Nop, OpenWindow, Suspend, CloseWindow, ShowWindow, WaitInput, Choice, ChoiceWithFlag, Switch,
                   Jump, SetRegister, CopyRegister, SaveRegisters, RestoreRegisters, SelectWindow, ClearWindow,
                   ShowPicture, CompareImmediate, CompareRegisters, Arithmetic, MessageStart, Call, SetFlag, TestFlag,
                   ShowPictureFromRegisters, SetRegisterByte, PlaySound, Skip, Wait, Other>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> ScriptInstruction(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const ScriptInstruction&, const ScriptInstruction&) = default;
};

struct MessageToken {
  struct Char {
    char32_t c;  // U+F8700 + b0 for a ROM-font glyph 0x87 b0
    friend bool operator==(const Char&, const Char&) = default;
  };
  struct NewLine {
    friend bool operator==(const NewLine&, const NewLine&) = default;
  };
  struct Code28 {
    std::uint8_t value;
    friend bool operator==(const Code28&, const Code28&) = default;
  };
  struct Code30 {
    friend bool operator==(const Code30&, const Code30&) = default;
  };
  // From the ROM, a and b are registers (0-7) and c a style (0-15). A translated text may carry any
  // byte in a: whoever indexes registers with it must mask it first.
  struct Code31 {
    std::uint8_t a;
    std::uint8_t b;
    std::uint8_t c;
    friend bool operator==(const Code31&, const Code31&) = default;
  };
  struct End {
    friend bool operator==(const End&, const End&) = default;
  };
  struct Other {
    std::uint8_t code;
    friend bool operator==(const Other&, const Other&) = default;
  };
  using Kind = std::variant<Char, NewLine, Code28, Code30, Code31, End, Other>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> MessageToken(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const MessageToken&, const MessageToken&) = default;
};

struct ScriptDecodeError {
  struct UnexpectedEnd {
    std::size_t offset;
    friend bool operator==(const UnexpectedEnd&, const UnexpectedEnd&) = default;
  };
  struct InvalidCharacter {
    std::uint16_t code;
    std::size_t offset;
    friend bool operator==(const InvalidCharacter&, const InvalidCharacter&) = default;
  };
  struct MalformedSwitch {
    std::size_t offset;
    friend bool operator==(const MalformedSwitch&, const MalformedSwitch&) = default;
  };
  using Kind = std::variant<UnexpectedEnd, InvalidCharacter, MalformedSwitch>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> ScriptDecodeError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const ScriptDecodeError&, const ScriptDecodeError&) = default;
};
std::string to_string(const ScriptDecodeError& e);

template <typename T>
struct Decoded {
  T value;
  std::size_t next;  // position of the following unit
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

[[nodiscard]] base::Expected<Decoded<ScriptInstruction>, ScriptDecodeError> decode_script_instruction(
    std::span<const std::uint8_t> data, std::size_t position);
[[nodiscard]] base::Expected<Decoded<MessageToken>, ScriptDecodeError> decode_message_token(
    std::span<const std::uint8_t> data, std::size_t position);

}  // namespace formats

BASE_FORMAT_WITH_TO_STRING(formats::ScriptDecodeError);
