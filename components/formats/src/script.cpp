/*
 * Decodes the game's event script one instruction at a time and message text one token at a time.
 * decode_script_instruction sizes each instruction from kOperandCounts. The exception is
 * kCodeSwitch, whose offset table has its own length and is read by read_script_switch.
 * from_operands maps an opcode and its operand bytes to a ScriptInstruction alternative.
 * decode_message_token reads control codes below 0x40 and otherwise two-byte characters stored
 * trail byte first. Each decoder returns its value with the position just after it, so a caller
 * walks the data by passing that position back in.
 */
#include "formats/script.hpp"

#include <algorithm>
#include <array>

#include "base/bytes.hpp"
#include "formats/sjis.hpp"
#include "formats/text.hpp"

namespace formats {
namespace {

using Instruction = ScriptInstruction;
using Result = base::Expected<Decoded<ScriptInstruction>, ScriptDecodeError>;

// A register operand uses only its low three bits, so registers run from 0 to 7 and 0x0A names
// register 2.
constexpr std::uint8_t reg(std::uint8_t b) { return static_cast<std::uint8_t>(b & 7); }
constexpr std::uint16_t u16(std::uint8_t lo, std::uint8_t hi) { return static_cast<std::uint16_t>(lo | hi << 8); }
// 0xFF stands for no single window.
constexpr std::optional<std::uint8_t> window_or_all(std::uint8_t b) {
  return b == 0xFF ? std::nullopt : std::optional<std::uint8_t>(b);
}

// Code 7 at `start`. Unlike the whole-string decoder, a bad entry after the first ends the table:
// the next instruction starts at that entry.
Result read_script_switch(base::ByteReader in, std::size_t start) {
  // Running out of bytes here reports the size of the script, not start.
  const auto end = [&in] { return base::unexpected(ScriptDecodeError{ScriptDecodeError::UnexpectedEnd{in.size()}}); };
  const auto r = in.u8(start + 1);
  const auto first = in.u16(start + 2);
  if (!r || !first) return end();
  if ((*first & 0x8000) != 0 || *first < 3) {
    return base::unexpected(ScriptDecodeError{ScriptDecodeError::MalformedSwitch{start}});
  }
  Instruction::Switch sw{reg(*r), {*first}};
  std::size_t consumed = 4;
  // Offsets are compared with the bytes consumed since start, so the table ends where the nearest
  // target begins. With first = 10, an entry 8 at +4 and 12 at +6, the smallest offset becomes 8
  // and reading stops at +8. The table then holds 10, 8 and 12, and the next instruction starts at
  // start + 8. A first offset of 3 or 4 leaves a one-entry table.
  if (*first >= 5) {
    std::size_t smallest = *first;
    while (consumed < smallest) {
      const auto next = in.u16(start + consumed);
      if (!next) return end();
      // An entry with the top bit set, or one pointing into the part of the table already read,
      // ends the table without an error.
      if ((*next & 0x8000) != 0 || *next <= consumed) break;
      sw.offsets.push_back(*next);
      smallest = std::min<std::size_t>(smallest, *next);
      consumed += 2;
    }
  }
  return Decoded<ScriptInstruction>{Instruction{std::move(sw)}, start + consumed};
}

// b holds 1 + kOperandCounts[op] bytes, and each case reads operand indices up to its highest,
// trusting that count to cover them.
Instruction from_operands(std::uint8_t op, std::span<const std::uint8_t> b) {
  // b[0] is the opcode, b[n] the n-th operand byte.
  switch (op) {
    case 34:
      return Instruction::End{};
    case 0:
      return Instruction::Nop{};
    case 1:
      // Bytes 4 to 7 form a little-endian 32-bit value.
      return Instruction::OpenWindow{b[1], b[2], b[3],
                                     static_cast<std::uint32_t>(b[4]) | static_cast<std::uint32_t>(b[5]) << 8 |
                                         static_cast<std::uint32_t>(b[6]) << 16 |
                                         static_cast<std::uint32_t>(b[7]) << 24};
    case 2:
      return Instruction::Suspend{b[1]};
    case 3:
      return Instruction::CloseWindow{window_or_all(b[1])};
    case 4:
      return Instruction::ShowWindow{window_or_all(b[1])};
    case 5:
      // The low nibble is the value, and the flag is true only when the high nibble is exactly 1:
      // 0x13 gives 3 and true, 0x23 gives 3 and false.
      return Instruction::WaitInput{static_cast<std::uint8_t>(b[1] & 0x0F), (b[1] >> 4) == 1};
    case 6:
      return Instruction::Choice{b[1]};
    case 54:
    case 60:
      return Instruction::ChoiceWithFlag{static_cast<std::uint8_t>(b[1] & 0x0F), (b[1] >> 4) == 1};
    case 8:
      return Instruction::Jump{u16(b[1], b[2])};
    case 9:
      return Instruction::SetRegister{reg(b[1]), u16(b[2], b[3])};
    case 10:
      return Instruction::CopyRegister{reg(b[1]), reg(b[2])};
    case 11:
      return Instruction::SaveRegisters{};
    case 12:
      return Instruction::RestoreRegisters{};
    case 13:
      return Instruction::SelectWindow{b[1]};
    case 14:
      return Instruction::ClearWindow{b[1]};
    case 15:
      return Instruction::ShowPicture{b[1], b[2], b[3]};
    case 16:
    case 17:
    case 18:
      // The opcode's distance from the first code of its group picks the kind: 16, 17 and 18 give
      // 0, 1 and 2. The same scheme holds for 19 to 20 and for the arithmetic groups starting at
      // 21 and 25.
      return Instruction::CompareImmediate{reg(b[1]), static_cast<std::uint8_t>(op - 16), u16(b[2], b[3]),
                                           u16(b[4], b[5])};
    case 19:
    case 20:
      return Instruction::CompareRegisters{reg(b[1]), reg(b[2]), static_cast<std::uint8_t>(op - 19), u16(b[3], b[4])};
    case 21:
    case 22:
    case 23:
    case 24:
      return Instruction::Arithmetic{reg(b[1]), static_cast<std::uint8_t>(op - 21), Immediate{u16(b[2], b[3])}};
    case 25:
    case 26:
    case 27:
    case 28:
      return Instruction::Arithmetic{reg(b[1]), static_cast<std::uint8_t>(op - 25), RegisterNumber{reg(b[2])}};
    case 32:
      return Instruction::MessageStart{};
    case 33:
      return Instruction::Call{u16(b[1], b[2])};
    case 50:
      // Code 50 takes the flag number from a register and reads the on/off byte second. Code 51
      // takes an immediate 16-bit flag number and reads the on/off byte third. Only a byte of 1
      // counts as on.
      return Instruction::SetFlag{b[2] == 1, RegisterNumber{reg(b[1])}};
    case 51:
      return Instruction::SetFlag{b[3] == 1, Immediate{u16(b[1], b[2])}};
    case 52:
      return Instruction::TestFlag{reg(b[1]), RegisterNumber{reg(b[2])}};
    case 53:
      return Instruction::TestFlag{reg(b[1]), Immediate{u16(b[2], b[3])}};
    case 55:
      return Instruction::ShowPictureFromRegisters{b[1], reg(b[2]), reg(b[3])};
    case 57:
      return Instruction::SetRegisterByte{reg(b[1]), b[2]};
    case 58:
      // The operand is offset by 60, and the uint8_t cast wraps, so 200 gives 4.
      return Instruction::PlaySound{static_cast<std::uint8_t>(b[1] + 60)};
    case 59:
      return Instruction::Skip{b[1]};
    case 61:
      return Instruction::Wait{b[1]};
    default:
      // Any other opcode keeps its operand bytes.
      return Instruction::Other{op, std::vector<std::uint8_t>(b.begin() + 1, b.end())};
  }
}

}  // namespace

std::string to_string(const ScriptDecodeError& e) {
  return std::visit(base::Overloaded{
                        [](const ScriptDecodeError::UnexpectedEnd& c) {
                          return fmt::format("script ends at byte {} inside an instruction", c.offset);
                        },
                        [](const ScriptDecodeError::InvalidCharacter& c) {
                          return fmt::format("invalid Shift-JIS character {:#06x} at byte {}", c.code, c.offset);
                        },
                        [](const ScriptDecodeError::MalformedSwitch& c) {
                          return fmt::format("switch at byte {} has a malformed offset table", c.offset);
                        },
                    },
                    e.kind);
}

Result decode_script_instruction(std::span<const std::uint8_t> data, std::size_t position) {
  const base::ByteReader in(data);
  const auto op = in.u8(position);
  // A missing opcode reports position, while an instruction cut off by the end reports
  // data.size().
  if (!op) return base::unexpected(ScriptDecodeError{ScriptDecodeError::UnexpectedEnd{position}});
  if (*op == kCodeSwitch) return read_script_switch(in, position);
  const std::size_t length = 1u + kOperandCounts[*op];
  const auto bytes = in.slice(position, length);
  if (!bytes) return base::unexpected(ScriptDecodeError{ScriptDecodeError::UnexpectedEnd{data.size()}});
  return Decoded<ScriptInstruction>{from_operands(*op, *bytes), position + length};
}

base::Expected<Decoded<MessageToken>, ScriptDecodeError> decode_message_token(std::span<const std::uint8_t> data,
                                                                              std::size_t position) {
  const base::ByteReader in(data);
  const auto end = [&data] {
    return base::unexpected(ScriptDecodeError{ScriptDecodeError::UnexpectedEnd{data.size()}});
  };
  const auto b0 = in.u8(position);
  if (!b0) return base::unexpected(ScriptDecodeError{ScriptDecodeError::UnexpectedEnd{position}});
  using Token = MessageToken;
  using Out = Decoded<MessageToken>;
  // Bytes below 0x40 are single-byte control codes. The exceptions are kMessageWindow and
  // kMessageNumber, which carry one and two operand bytes.
  if (*b0 < 0x40) {
    switch (*b0) {
      case kMessageNewLine:
        return Out{Token::NewLine{}, position + 1};
      case kMessageWindow: {
        const auto value = in.u8(position + 1);
        if (!value) return end();
        return Out{Token::Code28{*value}, position + 2};
      }
      case kMessageName:
        return Out{Token::Code30{}, position + 1};
      case kMessageNumber: {
        const auto x = in.u8(position + 1);
        const auto y = in.u8(position + 2);
        if (!x || !y) return end();
        // The second operand byte gives a register in its low three bits and a further value in
        // its high nibble: 0x52 gives register 2 and 5.
        return Out{Token::Code31{reg(*x), reg(*y), static_cast<std::uint8_t>(*y >> 4)}, position + 3};
      }
      case kMessageEnd:
        return Out{Token::End{}, position + 1};
      default:
        return Out{Token::Other{*b0}, position + 1};
    }
  }
  const auto b1 = in.u8(position + 1);
  if (!b1) return end();
  // Lead byte 0x87 is the ROM font's own glyph page, kept as a private-use character.
  if (*b1 == 0x87) return Out{Token::Char{static_cast<char32_t>(0xF8700 + *b0)}, position + 2};
  // Characters are stored trail byte first: the bytes 0x41 0x82 are decoded as the Shift_JIS pair
  // 0x82 0x41.
  const std::array<std::uint8_t, 2> pair{*b1, *b0};
  const auto chars = sjis_decode(pair);
  if (!chars || chars->empty()) {
    // The reported code puts the lead byte high, in Shift_JIS order, and the offset is where the
    // token starts.
    return base::unexpected(
        ScriptDecodeError{ScriptDecodeError::InvalidCharacter{static_cast<std::uint16_t>(*b1 << 8 | *b0), position}});
  }
  return Out{Token::Char{chars->front()}, position + 2};
}

}  // namespace formats
