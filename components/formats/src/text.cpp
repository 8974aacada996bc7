/*
 * Decodes one game text string from raw bytes into a list of elements: control codes with their
 * operands, switch offset tables, and messages whose two-byte Shift-JIS characters are gathered
 * into UTF-8 text between message codes. decode_game_text reads one code byte at a time from a
 * Cursor and hands that same cursor to read_switch or read_message, which move it past their part.
 * Any read past the data fails the whole string with UnexpectedEnd at the data's length, so a
 * string must close with its end code. to_string turns each error kind into a message.
 */
#include "formats/text.hpp"

#include <algorithm>

#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "formats/sjis.hpp"

namespace formats {
namespace {

// Reads forward through one string; every missing byte is an UnexpectedEnd at the data's length.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> data) : reader_(data) {}

  std::size_t position() const { return position_; }
  bool at_end() const { return position_ >= reader_.size(); }
  TextError end_error() const { return TextError::UnexpectedEnd{reader_.size()}; }

  // Advances only when the read succeeds, so after a failure position() still names the missing
  // byte.
  std::optional<std::uint8_t> u8() {
    const auto v = reader_.u8(position_);
    if (v) position_ += 1;
    return v;
  }
  std::optional<std::uint16_t> u16() {
    const auto v = reader_.u16(position_);
    if (v) position_ += 2;
    return v;
  }

 private:
  base::ByteReader reader_;
  std::size_t position_ = 0;
};

// Code 7 at `start`: register byte, then offsets from `start` until the bytes consumed reach the
// smallest offset. Every entry must be valid; a bad one fails the string.
base::Expected<TextElement, TextError> read_switch(Cursor& in, std::size_t start) {
  const auto reg = in.u8();
  const auto first = in.u16();
  if (!reg || !first) return base::unexpected(in.end_error());
  if ((*first & 0x8000) != 0 || *first < 3) return base::unexpected(TextError{TextError::MalformedSwitch{start}});
  TextElement::Switch sw{*reg, {*first}};
  if (*first >= 5) {
    // Bytes read so far, counted from `start`: the code, the register and the first offset make 4.
    // Example: with a first offset of 8 and entries 10 and 12, the loop reads 10 (consumed 6),
    // then 12 (consumed 8), and stops with offsets {8, 10, 12}. An entry of 6 would lower the
    // limit to 6 and end the table there.
    std::size_t consumed = 4;
    std::size_t smallest = *first;
    while (consumed < smallest) {
      const auto next = in.u16();
      if (!next) return base::unexpected(in.end_error());
      // Each entry must point past the bytes already read, so no offset lands inside the table
      // itself.
      if ((*next & 0x8000) != 0 || *next <= consumed) {
        return base::unexpected(TextError{TextError::MalformedSwitch{start}});
      }
      sw.offsets.push_back(*next);
      smallest = std::min<std::size_t>(smallest, *next);
      // Measured from the cursor against `start`, which lies before the code byte, so the code
      // byte counts too.
      consumed = in.position() - start;
    }
  }
  return TextElement{std::move(sw)};
}

base::Expected<TextElement, TextError> read_message(Cursor& in) {
  std::vector<MessagePiece> pieces;
  std::u32string run;
  while (true) {
    const std::size_t at = in.position();
    const auto b0 = in.u8();
    if (!b0) return base::unexpected(in.end_error());
    // Bytes from 0x40 up begin a two-byte character; lower bytes are message codes.
    if (*b0 >= 0x40) {
      const auto b1 = in.u8();
      if (!b1) return base::unexpected(in.end_error());
      // sjis_decode receives the second byte read first.
      const std::array<std::uint8_t, 2> pair{*b1, *b0};
      const auto chars = sjis_decode(pair);
      if (!chars) {
        // Reported with the second byte high and the first low, at the first byte's offset: bytes
        // 0x41 then 0x82 are reported as 0x8241.
        return base::unexpected(TextError{TextError::InvalidCharacter{at, static_cast<std::uint16_t>(*b1 << 8 | *b0)}});
      }
      run += *chars;
      continue;
    }
    // Consecutive characters form one Text piece and any code ends it. Every code byte is below
    // 0x40, so the end code also flushes the last run before the message is returned.
    if (!run.empty()) {
      pieces.emplace_back(MessagePiece::Text{base::utf8_encode(run)});
      run.clear();
    }
    switch (*b0) {
      case kMessageNewLine:
        pieces.emplace_back(MessagePiece::NewLine{});
        break;
      case kMessageWindow: {
        const auto arg = in.u8();
        if (!arg) return base::unexpected(in.end_error());
        pieces.emplace_back(MessagePiece::Code{*b0, *arg});
        break;
      }
      case kMessageName:
        pieces.emplace_back(MessagePiece::Code30{});
        break;
      case kMessageNumber: {
        const auto value = in.u16();
        if (!value) return base::unexpected(in.end_error());
        pieces.emplace_back(MessagePiece::Code31{*value});
        break;
      }
      case kMessageEnd:
        return TextElement{TextElement::Message{std::move(pieces)}};
      default:
        // Unknown codes are kept as Code pieces without an argument instead of failing the string.
        pieces.emplace_back(MessagePiece::Code{*b0, std::nullopt});
        break;
    }
  }
}

}  // namespace

std::string to_string(const TextError& e) {
  return std::visit(base::Overloaded{
                        [](const TextError::UnexpectedEnd& c) {
                          return fmt::format("string ends at byte {} without an end marker", c.offset);
                        },
                        [](const TextError::InvalidCharacter& c) {
                          return fmt::format("invalid Shift-JIS character {:#06x} at byte {}", c.code, c.offset);
                        },
                        [](const TextError::MalformedSwitch& c) {
                          return fmt::format("switch at byte {} has a malformed offset table", c.offset);
                        },
                    },
                    e.kind);
}

base::Expected<GameText, TextError> decode_game_text(std::span<const std::uint8_t> data) {
  Cursor in(data);
  GameText out;
  while (true) {
    // Offset of the code byte itself; read_switch measures its offsets and reports errors from
    // here.
    const std::size_t start = in.position();
    const auto code = in.u8();
    if (!code) return base::unexpected(in.end_error());
    switch (*code) {
      case kCodeEnd:
        out.bytes_used = in.position();
        return out;
      case kCodeSwitch: {
        auto sw = read_switch(in, start);
        if (!sw) return base::unexpected(std::move(sw).error());
        out.elements.push_back(std::move(*sw));
        break;
      }
      case 8:
      case 33: {
        const auto value = in.u16();
        if (!value) return base::unexpected(in.end_error());
        if (*code == 8) {
          out.elements.emplace_back(TextElement::Op8{*value});
        } else {
          out.elements.emplace_back(TextElement::Op33{*value});
        }
        break;
      }
      case 19:
      case 20: {
        const auto a = in.u8();
        const auto b = in.u8();
        const auto value = in.u16();
        // A failed read does not advance, so once one read fails the later ones fail too, and a
        // single UnexpectedEnd covers all of them.
        if (!a || !b || !value) return base::unexpected(in.end_error());
        out.elements.emplace_back(TextElement::Op19{*code, *a, *b, *value});
        break;
      }
      case kCodeMessage: {
        auto message = read_message(in);
        if (!message) return base::unexpected(std::move(message).error());
        out.elements.push_back(std::move(*message));
        break;
      }
      default: {
        TextElement::Control control{*code, {}};
        // Every other code takes as many single-byte operands as kOperandCounts lists for it,
        // indexed by the raw code byte.
        for (std::uint8_t i = 0; i < kOperandCounts[*code]; ++i) {
          const auto operand = in.u8();
          if (!operand) return base::unexpected(in.end_error());
          control.operands.push_back(*operand);
        }
        out.elements.emplace_back(std::move(control));
        break;
      }
    }
  }
}

}  // namespace formats
