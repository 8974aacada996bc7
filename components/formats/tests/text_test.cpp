/*
 * Checks decode_game_text against hand-built byte strings and against the output of romkit's
 * ScriptWriter. A decode gives a list of TextElements and the number of bytes read up to and
 * including end code 34. Errors come back as TextError values, and their to_string texts are
 * compared word for word.
 */
#include "formats/text.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "romkit/text.hpp"
#include "text_printers.hpp"

namespace {

using formats::MessagePiece;
using formats::TextElement;
using formats::TextError;
using Bytes = std::vector<std::uint8_t>;

// A switch is 7, a register byte and 16-bit offsets counted from the 7. Entries stop once the
// bytes read reach the smallest offset, so in 7 1 8 0 6 0 the table ends after six bytes, matching
// offset 6.
TEST(GameText, DecodesEveryElementKind) {
  struct Case {
    const char* name;
    Bytes in;
    // Inside 32 … 29, each pair is stored trail first: 9F 82 is 0x829F, U+3041, and B1 B2 yields
    // B2's character then B1's. A 34 here is only a code, and adjacent text merges into one piece.
    std::vector<TextElement> elements;
    std::size_t used;
  };
  // Code 1 takes seven operand bytes; 48, 56 and 57 take one, two and three; 0, 11, 62 and 0xFF
  // take none. Codes 8 and 33 read a little-endian value, so 34 12 gives 0x1234.
  const Case cases[] = {
      {"only the end code", {34}, {}, 1},
      {"nothing after the end code is read", {34, 0xFF}, {}, 1},
      {"control with operands", {1, 1, 2, 3, 4, 5, 6, 7, 34}, {TextElement::Control{1, {1, 2, 3, 4, 5, 6, 7}}}, 9},
      {"control without operands",
       {0, 11, 62, 0xFF, 34},
       {TextElement::Control{0, {}}, TextElement::Control{11, {}}, TextElement::Control{62, {}},
        TextElement::Control{0xFF, {}}},
       5},
      {"every counted code",
       {48, 9, 56, 1, 2, 57, 1, 2, 3, 34},
       {TextElement::Control{48, {9}}, TextElement::Control{56, {1, 2}}, TextElement::Control{57, {1, 2, 3}}},
       10},
      {"op8 and op33", {8, 0x34, 0x12, 33, 0xCD, 0xAB, 34}, {TextElement::Op8{0x1234}, TextElement::Op33{0xABCD}}, 7},
      {"op19 and op20",
       {19, 1, 2, 0x34, 0x12, 20, 3, 4, 5, 0, 34},
       {TextElement::Op19{19, 1, 2, 0x1234}, TextElement::Op19{20, 3, 4, 5}},
       11},
      {"switch of one entry at 4", {7, 2, 4, 0, 34}, {TextElement::Switch{2, {4}}}, 5},
      {"switch 8, 6 has two entries", {7, 1, 8, 0, 6, 0, 34}, {TextElement::Switch{1, {8, 6}}}, 7},
      {"switch ends at the smallest offset",
       {0, 7, 3, 10, 0, 9, 0, 7, 0, 34},
       {TextElement::Control{0, {}}, TextElement::Switch{3, {10, 9, 7}}},
       10},
      {"message pieces",
       {32, 0x9F, 0x82, 13, 0xA0, 0x82, 29, 34},
       {TextElement::Message{{MessagePiece::Text{"\u3041"}, MessagePiece::NewLine{}, MessagePiece::Text{"\u3042"}}}},
       8},
      {"message codes",
       {32, 28, 5, 30, 31, 0x0A, 0x35, 1, 32, 34, 0x41, 0x41, 0x9F, 0x82, 29, 34},
       {TextElement::Message{{MessagePiece::Code{28, 5}, MessagePiece::Code30{}, MessagePiece::Code31{0x350A},
                              MessagePiece::Code{1, std::nullopt}, MessagePiece::Code{32, std::nullopt},
                              MessagePiece::Code{34, std::nullopt}, MessagePiece::Text{"AA\u3041"}}}},
       16},
      {"a pair of two single-byte characters keeps both",
       {32, 0xB1, 0xB2, 29, 34},
       {TextElement::Message{{MessagePiece::Text{"\uFF72\uFF71"}}}},
       5},
      {"0x87 pairs decode as Shift_JIS",
       {32, 0x54, 0x87, 29, 34},
       {TextElement::Message{{MessagePiece::Text{"\u2160"}}}},
       5},
      {"empty message", {32, 29, 34}, {TextElement::Message{{}}}, 3},
  };
  for (const auto& c : cases) {
    const auto got = formats::decode_game_text(c.in);
    ASSERT_TRUE(got) << c.name << ": " << formats::to_string(got.error());
    EXPECT_EQ(got->elements, c.elements) << c.name;
    EXPECT_EQ(got->bytes_used, c.used) << c.name;
  }
}

// UnexpectedEnd carries the input length, even inside a message. InvalidCharacter carries the
// pair's offset and its value high byte first, so 40 85 at byte 1 reports 0x8540.
TEST(GameText, ErrorsAndTheirTexts) {
  struct Case {
    const char* name;
    Bytes in;
    TextError error;
    const char* text;
  };
  // The cases require each offset to be larger than the bytes read before it and to have bit 15
  // clear. Offset 2 after the two header bytes, and 0x8000 and 0x8005, are all malformed.
  const Case cases[] = {
      {"empty", {}, TextError::UnexpectedEnd{0}, "string ends at byte 0 without an end marker"},
      {"no end code", {0, 0, 0}, TextError::UnexpectedEnd{3}, "string ends at byte 3 without an end marker"},
      {"code 1 with six operand bytes",
       {1, 1, 2, 3, 4, 5, 6},
       TextError::UnexpectedEnd{7},
       "string ends at byte 7 without an end marker"},
      {"inside a pair", {32, 0x9F}, TextError::UnexpectedEnd{2}, "string ends at byte 2 without an end marker"},
      {"inside a message",
       {32, 0x9F, 0x82, 34},
       TextError::UnexpectedEnd{4},
       "string ends at byte 4 without an end marker"},
      {"inside a switch table",
       {7, 0, 8, 0, 6},
       TextError::UnexpectedEnd{5},
       "string ends at byte 5 without an end marker"},
      {"invalid pair",
       {0, 32, 0xFF, 0xFF, 29, 34},
       TextError::InvalidCharacter{2, 0xFFFF},
       "invalid Shift-JIS character 0xffff at byte 2"},
      {"unmapped pair",
       {32, 0x40, 0x85, 29, 34},
       TextError::InvalidCharacter{1, 0x8540},
       "invalid Shift-JIS character 0x8540 at byte 1"},
      {"second offset equals consumed",
       {0, 0, 7, 0, 8, 0, 4, 0, 34},
       TextError::MalformedSwitch{2},
       "switch at byte 2 has a malformed offset table"},
      {"later entry with bit 15",
       {7, 0, 8, 0, 0, 0x80, 34},
       TextError::MalformedSwitch{0},
       "switch at byte 0 has a malformed offset table"},
      {"first offset 0x8005",
       {7, 0, 5, 0x80, 34},
       TextError::MalformedSwitch{0},
       "switch at byte 0 has a malformed offset table"},
      {"first offset 2",
       {7, 0, 2, 0, 34},
       TextError::MalformedSwitch{0},
       "switch at byte 0 has a malformed offset table"},
  };
  for (const auto& c : cases) {
    const auto got = formats::decode_game_text(c.in);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
    EXPECT_EQ(formats::to_string(got.error()), c.text) << c.name;
  }
}

TEST(GameText, ReadsWhatTheRomkitAssemblerWrites) {
  romkit::ScriptWriter w;
  w.open_window(0, 1, 2, 1, 14, 28, 6).message_start().text(U"\u30C6\u30B9\u30C8").new_line().hero_name();
  // Here hero_name decodes as Code30, window(3) as code 28 with 3, glyph 0x41 as U+2461, and
  // message_code(5) as code 5 without an argument.
  w.window(3).number(0x0A, 0x35).glyph(0x41).message_code(5).message_end();
  // The decoded offsets count from the switch's code byte. The six-byte table ends at 6, and the
  // three-byte call after it ends at 9.
  const std::size_t sw = w.switch_table(1, 2);
  w.patch_switch_entry(sw, 0, w.position());
  w.call(7);
  w.patch_switch_entry(sw, 1, w.position());
  w.jump(0x10).compare_registers(0, 1, 2, 9).end();
  const auto got = formats::decode_game_text(w.bytes());
  ASSERT_TRUE(got) << formats::to_string(got.error());
  const std::vector<TextElement> expected{
      TextElement::Control{1, {0, 1, 2, 1, 14, 28, 6}},
      TextElement::Message{{MessagePiece::Text{"\u30C6\u30B9\u30C8"}, MessagePiece::NewLine{}, MessagePiece::Code30{},
                            MessagePiece::Code{28, 3}, MessagePiece::Code31{0x350A}, MessagePiece::Text{"\u2461"},
                            MessagePiece::Code{5, std::nullopt}}},
      TextElement::Switch{1, {6, 9}},
      TextElement::Op33{7},
      TextElement::Op8{0x10},
      TextElement::Op19{19, 1, 2, 9},
  };
  EXPECT_EQ(got->elements, expected);
  EXPECT_EQ(got->bytes_used, w.bytes().size());
}

}  // namespace
