/*
 * Checks the script decoders. decode_script_instruction turns the opcode and operands at a
 * position into a ScriptInstruction and the position after it. decode_message_token does the same
 * for one token inside a message, and decode_game_text, which decodes a whole string, is compared
 * where the two read the same bytes differently. Errors carry a byte position and format to fixed
 * texts. The last test walks ScriptWriter output as the message engine does: instructions up to
 * MessageStart, then tokens up to End, then the closing End instruction.
 */
#include "formats/script.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "formats/text.hpp"
#include "romkit/text.hpp"
#include "text_printers.hpp"

namespace {

using formats::Immediate;
using formats::MessageToken;
using formats::RegisterNumber;
using formats::ScriptDecodeError;
using I = formats::ScriptInstruction;
using Bytes = std::vector<std::uint8_t>;

// Register operands use the low three bits (0x0A is register 2, 0x0F is 7). For wait and
// choice-with-flag, the low nibble is the value and bit 4 is the flag, so 0x13 gives (3, true) and
// 0x23 gives (3, false). A 0xFF window number means every window and decodes as nullopt.
TEST(ScriptInstruction, DecodesEveryOpcodeRow) {
  struct Case {
    const char* name;
    Bytes in;
    I instruction;
    // The number of bytes the instruction takes, so next must be the start plus this.
    std::size_t length;
  };
  // Open window packs its last four bytes little-endian (01 0E 1C 06 gives 0x061C0E01). Opcodes 16
  // to 18 give comparison kinds 0 to 2. Arithmetic opcodes carry the operation: 21 is add and 24
  // is divide with an immediate, 26 is subtract and 27 is multiply with a register. Set flag 51 is
  // true only when its third byte is exactly 1. Play sound adds 60 modulo 256, so 0xC4 (196) wraps
  // to 0 and 1 becomes 61. Opcode 29 outside a message is an ordinary Other.
  const Case cases[] = {
      {"end", {34}, I::End{}, 1},
      {"nop", {0}, I::Nop{}, 1},
      {"open window", {1, 2, 3, 4, 1, 14, 28, 6}, I::OpenWindow{2, 3, 4, 0x061C0E01}, 8},
      {"suspend", {2, 9}, I::Suspend{9}, 2},
      {"close all windows", {3, 0xFF}, I::CloseWindow{std::nullopt}, 2},
      {"close window 2", {3, 0x02}, I::CloseWindow{2}, 2},
      {"show all windows", {4, 0xFF}, I::ShowWindow{std::nullopt}, 2},
      {"wait with flag", {5, 0x13}, I::WaitInput{3, true}, 2},
      {"wait without flag", {5, 0x23}, I::WaitInput{3, false}, 2},
      {"choice", {6, 4}, I::Choice{4}, 2},
      {"choice with flag 54", {54, 0x1F}, I::ChoiceWithFlag{0xF, true}, 2},
      {"choice with flag 60", {60, 0x02}, I::ChoiceWithFlag{2, false}, 2},
      {"jump", {8, 0x34, 0x12}, I::Jump{0x1234}, 3},
      {"set register masks", {9, 0x0A, 0x34, 0x12}, I::SetRegister{2, 0x1234}, 4},
      {"copy register", {10, 0x09, 0x0F}, I::CopyRegister{1, 7}, 3},
      {"save registers", {11}, I::SaveRegisters{}, 1},
      {"restore registers", {12}, I::RestoreRegisters{}, 1},
      {"select window", {13, 9}, I::SelectWindow{9}, 2},
      {"clear window", {14, 9}, I::ClearWindow{9}, 2},
      {"show picture", {15, 1, 2, 3}, I::ShowPicture{1, 2, 3}, 4},
      {"compare equal", {16, 0x0B, 5, 0, 0x10, 0}, I::CompareImmediate{3, 0, 5, 0x10}, 6},
      {"compare greater", {17, 1, 5, 0, 0x10, 0}, I::CompareImmediate{1, 1, 5, 0x10}, 6},
      {"compare less", {18, 1, 5, 0, 0x10, 0}, I::CompareImmediate{1, 2, 5, 0x10}, 6},
      {"compare registers", {19, 0x09, 0x0A, 0x20, 0}, I::CompareRegisters{1, 2, 0, 0x20}, 5},
      {"compare registers greater", {20, 1, 2, 0x20, 0}, I::CompareRegisters{1, 2, 1, 0x20}, 5},
      {"add immediate", {21, 3, 0x34, 0x12}, I::Arithmetic{3, 0, Immediate{0x1234}}, 4},
      {"divide immediate", {24, 3, 2, 0}, I::Arithmetic{3, 3, Immediate{2}}, 4},
      {"subtract register", {26, 0x03, 0x0C}, I::Arithmetic{3, 1, RegisterNumber{4}}, 3},
      {"multiply register", {27, 1, 2}, I::Arithmetic{1, 2, RegisterNumber{2}}, 3},
      {"message start", {32}, I::MessageStart{}, 1},
      {"call", {33, 0x2C, 0x01}, I::Call{300}, 3},
      {"set flag from register", {50, 0x0D, 1}, I::SetFlag{true, RegisterNumber{5}}, 3},
      {"clear flag", {51, 0x34, 0x12, 0}, I::SetFlag{false, Immediate{0x1234}}, 4},
      {"set flag needs exactly 1", {51, 1, 0, 2}, I::SetFlag{false, Immediate{1}}, 4},
      {"test flag from register", {52, 1, 0x0A}, I::TestFlag{1, RegisterNumber{2}}, 3},
      {"test flag", {53, 1, 0x34, 0x12}, I::TestFlag{1, Immediate{0x1234}}, 4},
      {"picture from registers", {55, 4, 0x09, 0x0A}, I::ShowPictureFromRegisters{4, 1, 2}, 4},
      {"set register byte skips its third byte", {57, 0x0A, 0x80, 0xEE}, I::SetRegisterByte{2, 0x80}, 4},
      {"play sound wraps", {58, 0xC4}, I::PlaySound{0}, 2},
      {"play sound", {58, 1}, I::PlaySound{61}, 2},
      {"skip", {59, 7}, I::Skip{7}, 2},
      {"wait", {61, 30}, I::Wait{30}, 2},
      {"other with an operand", {48, 5}, I::Other{48, {5}}, 2},
      {"other with two operands", {56, 5, 6}, I::Other{56, {5, 6}}, 3},
      {"other without operands", {200}, I::Other{200, {}}, 1},
      {"message end outside a message", {29}, I::Other{29, {}}, 1},
      {"switch of one entry", {7, 0x0A, 4, 0}, I::Switch{2, {4}}, 4},
      {"switch 8, 6", {7, 1, 8, 0, 6, 0}, I::Switch{1, {8, 6}}, 6},
  };
  for (const auto& c : cases) {
    Bytes data{0xEE};  // decoded from position 1, so positions are not mistaken for lengths
    data.insert(data.end(), c.in.begin(), c.in.end());
    const auto got = formats::decode_script_instruction(data, 1);
    ASSERT_TRUE(got) << c.name << ": " << formats::to_string(got.error());
    EXPECT_EQ(got->value, c.instruction) << c.name;
    EXPECT_EQ(got->next, 1 + c.length) << c.name;
  }
}

// Going by these cases, a later entry ends the table when it has bit 15 set or does not point
// beyond the bytes already consumed. That entry is left unread and becomes the next position. A
// bad first entry is an error instead.
TEST(ScriptInstruction, ABadLaterSwitchEntryEndsTheTable) {
  // The whole-string decoder refuses the same bytes.
  struct Case {
    const char* name;
    Bytes in;
    std::vector<std::uint16_t> offsets;
    std::size_t next;
  };
  const Case cases[] = {
      {"bit 15 set", {7, 0, 8, 0, 0x00, 0x80, 34}, {8}, 4},
      {"not beyond the bytes consumed", {7, 0, 8, 0, 4, 0, 34}, {8}, 4},
      {"after two good entries", {7, 0, 10, 0, 8, 0, 5, 0, 34}, {10, 8}, 6},
  };
  for (const auto& c : cases) {
    const auto got = formats::decode_script_instruction(c.in, 0);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->value, (I{I::Switch{0, c.offsets}})) << c.name;
    EXPECT_EQ(got->next, c.next) << c.name;
    // The whole-string decoder reports MalformedSwitch at the switch's position for these same
    // bytes.
    const auto whole = formats::decode_game_text(c.in);
    ASSERT_FALSE(whole) << c.name;
    EXPECT_EQ(whole.error(), formats::TextError{formats::TextError::MalformedSwitch{0}}) << c.name;
  }
}

TEST(ScriptInstruction, ErrorsAndTheirTexts) {
  struct Case {
    const char* name;
    Bytes in;
    std::size_t position;
    ScriptDecodeError error;
    const char* text;
  };
  // UnexpectedEnd gives the start position when decoding begins at or past the end, and otherwise
  // the length of the data. The first switch offset is relative to the switch's own start: 2 does
  // not get past the four bytes consumed, and 0x8005 has bit 15 set, so both are malformed.
  const Case cases[] = {
      {"at the end", {34}, 1, ScriptDecodeError::UnexpectedEnd{1}, "script ends at byte 1 inside an instruction"},
      {"beyond the end", {34}, 9, ScriptDecodeError::UnexpectedEnd{9}, "script ends at byte 9 inside an instruction"},
      {"missing operand",
       {0, 1, 1, 2, 3},
       1,
       ScriptDecodeError::UnexpectedEnd{5},
       "script ends at byte 5 inside an instruction"},
      {"switch without its first offset",
       {7, 0, 8},
       0,
       ScriptDecodeError::UnexpectedEnd{3},
       "script ends at byte 3 inside an instruction"},
      {"switch table cut short",
       {7, 0, 8, 0, 6},
       0,
       ScriptDecodeError::UnexpectedEnd{5},
       "script ends at byte 5 inside an instruction"},
      {"first offset 2",
       {0, 7, 0, 2, 0},
       1,
       ScriptDecodeError::MalformedSwitch{1},
       "switch at byte 1 has a malformed offset table"},
      {"first offset 0x8005",
       {7, 0, 5, 0x80},
       0,
       ScriptDecodeError::MalformedSwitch{0},
       "switch at byte 0 has a malformed offset table"},
  };
  for (const auto& c : cases) {
    const auto got = formats::decode_script_instruction(c.in, c.position);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
    EXPECT_EQ(formats::to_string(got.error()), c.text) << c.name;
  }
}

TEST(MessageToken, DecodesEveryToken) {
  struct Case {
    const char* name;
    Bytes in;
    MessageToken token;
    std::size_t length;
  };
  // Pairs are read little-endian, so A0 82 is Shift_JIS 0x82A0. A high byte of 0x87 maps to
  // private-use U+F0000 plus the pair's value, even where Shift_JIS defines nothing. The pair
  // 0x4142 holds two single-byte characters, and only the first, 'A', becomes the token, though
  // both bytes are consumed. Number 0x0A 0x35 gives register 2, then the low and high nibbles 5
  // and 3.
  const Case cases[] = {
      {"hiragana", {0xA0, 0x82}, MessageToken::Char{U'\u3042'}, 2},
      {"font glyph page", {0x41, 0x87}, MessageToken::Char{U'\U000F8741'}, 2},
      {"glyph page even where Shift_JIS has nothing", {0xFF, 0x87}, MessageToken::Char{U'\U000F87FF'}, 2},
      {"first character only", {0x42, 0x41}, MessageToken::Char{U'A'}, 2},
      {"new line", {13}, MessageToken::NewLine{}, 1},
      {"window", {28, 3}, MessageToken::Code28{3}, 2},
      {"name", {30}, MessageToken::Code30{}, 1},
      {"number", {31, 0x0A, 0x35}, MessageToken::Code31{2, 5, 3}, 3},
      {"end", {29}, MessageToken::End{}, 1},
      {"other", {34}, MessageToken::Other{34}, 1},
      {"other zero", {0}, MessageToken::Other{0}, 1},
  };
  for (const auto& c : cases) {
    Bytes data{0xEE, 0xEE};
    data.insert(data.end(), c.in.begin(), c.in.end());
    const auto got = formats::decode_message_token(data, 2);
    ASSERT_TRUE(got) << c.name << ": " << formats::to_string(got.error());
    EXPECT_EQ(got->value, c.token) << c.name;
    EXPECT_EQ(got->next, 2 + c.length) << c.name;
  }
}

TEST(MessageToken, DiffersFromTheWholeStringDecoderOnPurpose) {
  // 0x87 pairs: a private-use glyph here, the Shift_JIS character there.
  const Bytes glyph{32, 0x54, 0x87, 29, 34};
  // Decoding starts at 1, after the MessageStart opcode.
  EXPECT_EQ(formats::decode_message_token(glyph, 1)->value, MessageToken{MessageToken::Char{U'\U000F8754'}});
  const auto whole = formats::decode_game_text(glyph);
  ASSERT_TRUE(whole);
  // The whole-string decoder maps the same 0x8754 pair to U+2160.
  EXPECT_EQ(whole->elements[0],
            formats::TextElement{formats::TextElement::Message{{formats::MessagePiece::Text{"\u2160"}}}});
  // A pair read as two single-byte characters: the first only here, both there.
  const Bytes two{32, 0x42, 0x41, 29, 34};
  EXPECT_EQ(formats::decode_message_token(two, 1)->value, MessageToken{MessageToken::Char{U'A'}});
  EXPECT_EQ(formats::decode_game_text(two)->elements[0],
            formats::TextElement{formats::TextElement::Message{{formats::MessagePiece::Text{"AB"}}}});
}

TEST(MessageToken, ErrorsAndTheirTexts) {
  struct Case {
    const char* name;
    Bytes in;
    std::size_t position;
    ScriptDecodeError error;
    const char* text;
  };
  // A pair that starts at the last byte ends at the data length. Invalid and unmapped pairs report
  // the pair's value and the position of its first byte.
  const Case cases[] = {
      {"at the end",
       {0xA0, 0x82},
       2,
       ScriptDecodeError::UnexpectedEnd{2},
       "script ends at byte 2 inside an instruction"},
      {"half a pair", {0, 0xA0}, 1, ScriptDecodeError::UnexpectedEnd{2}, "script ends at byte 2 inside an instruction"},
      {"window without value",
       {28},
       0,
       ScriptDecodeError::UnexpectedEnd{1},
       "script ends at byte 1 inside an instruction"},
      {"number cut short",
       {31, 1},
       0,
       ScriptDecodeError::UnexpectedEnd{2},
       "script ends at byte 2 inside an instruction"},
      {"invalid pair",
       {0, 0, 0xFF, 0xFF},
       2,
       ScriptDecodeError::InvalidCharacter{0xFFFF, 2},
       "invalid Shift-JIS character 0xffff at byte 2"},
      {"unmapped pair",
       {0x40, 0x85},
       0,
       ScriptDecodeError::InvalidCharacter{0x8540, 0},
       "invalid Shift-JIS character 0x8540 at byte 0"},
  };
  for (const auto& c : cases) {
    const auto got = formats::decode_message_token(c.in, c.position);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
    EXPECT_EQ(formats::to_string(got.error()), c.text) << c.name;
  }
}

// The romkit assembler's every instruction, stepped through as the message engine steps it.
TEST(ScriptInstruction, StepsThroughWhatTheRomkitAssemblerWrites) {
  // Several writer calls take their arguments in a different order from the decoded fields. For
  // example, compare_immediate(2, 1, 9, 12) decodes as register 1 and kind 2, and
  // arithmetic_immediate(2, 3, 10) as register 3 and operation 2. The expected lists below show
  // each mapping.
  romkit::ScriptWriter w;
  w.nop().open_window(1, 2, 3, 4, 5, 6, 7).suspend(1).close_window(2).show_window(0xFF).wait_input(3, true);
  w.choice(2).choice_with_flag(54, 1, true).choice_with_flag(60, 2, false).switch_table(3, {4});
  w.jump(5).set_register(1, 500).copy_register(1, 2).save_registers().restore_registers();
  w.select_window(1).clear_window(1).show_picture(1, 2, 3).compare_immediate(2, 1, 9, 12).compare_registers(1, 1, 2, 7);
  w.arithmetic_immediate(2, 3, 10).arithmetic_register(3, 3, 4).call(9).set_flag_register(2, true).set_flag(700, false);
  w.test_flag_register(1, 2).test_flag(1, 701).show_picture_from_registers(1, 2, 3).set_register_byte(4, 200);
  w.play_sound(70).skip(3).wait(20).op(48, {1});
  w.message_start().text(U"\u30A2").new_line().window(2).hero_name().number(1, 0x32).glyph(0x50).message_code(5);
  w.message_end().end();
  const std::vector<I> instructions{
      I::Nop{},
      I::OpenWindow{1, 2, 3, 0x07060504},
      I::Suspend{1},
      I::CloseWindow{2},
      I::ShowWindow{std::nullopt},
      I::WaitInput{3, true},
      I::Choice{2},
      I::ChoiceWithFlag{1, true},
      I::ChoiceWithFlag{2, false},
      I::Switch{3, {4}},
      I::Jump{5},
      I::SetRegister{1, 500},
      I::CopyRegister{1, 2},
      I::SaveRegisters{},
      I::RestoreRegisters{},
      I::SelectWindow{1},
      I::ClearWindow{1},
      I::ShowPicture{1, 2, 3},
      I::CompareImmediate{1, 2, 9, 12},
      I::CompareRegisters{1, 2, 1, 7},
      I::Arithmetic{3, 2, Immediate{10}},
      I::Arithmetic{3, 3, RegisterNumber{4}},
      I::Call{9},
      I::SetFlag{true, RegisterNumber{2}},
      I::SetFlag{false, Immediate{700}},
      I::TestFlag{1, RegisterNumber{2}},
      I::TestFlag{1, Immediate{701}},
      I::ShowPictureFromRegisters{1, 2, 3},
      I::SetRegisterByte{4, 200},
      I::PlaySound{70},
      I::Skip{3},
      I::Wait{20},
      I::Other{48, {1}},
      I::MessageStart{},
  };
  // number(1, 0x32) splits into the nibbles 2 and 3, glyph(0x50) lands at U+F8750, and
  // message_code(5) comes back as Other.
  const std::vector<MessageToken> tokens{
      MessageToken::Char{U'\u30A2'}, MessageToken::NewLine{},           MessageToken::Code28{2}, MessageToken::Code30{},
      MessageToken::Code31{1, 2, 3}, MessageToken::Char{U'\U000F8750'}, MessageToken::Other{5},  MessageToken::End{},
  };
  const auto& bytes = w.bytes();
  std::size_t at = 0;
  for (const auto& expected : instructions) {
    const auto got = formats::decode_script_instruction(bytes, at);
    ASSERT_TRUE(got) << at;
    EXPECT_EQ(got->value, expected) << at;
    at = got->next;
  }
  for (const auto& expected : tokens) {
    const auto got = formats::decode_message_token(bytes, at);
    ASSERT_TRUE(got) << at;
    EXPECT_EQ(got->value, expected) << at;
    at = got->next;
  }
  // The final End must be the last byte the writer produced.
  const auto last = formats::decode_script_instruction(bytes, at);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->value, I{I::End{}});
  EXPECT_EQ(last->next, bytes.size());
}

}  // namespace
