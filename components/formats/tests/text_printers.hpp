/*
 * Gives gtest readable failure output for the decoded text types in formats. PrintTo overloads
 * hand each value's variant to print_kind. print_kind writes '#', the alternative's index and, in
 * braces, what the matching fields overload prints. Each fields overload passes its members to a
 * field overload chosen by type. field_list joins several fields with commas, and the vector
 * overload writes its items in brackets.
 */
#pragma once

// Readable gtest output for the decoded text types.

#include <ostream>
#include <string>
#include <type_traits>
#include <variant>

#include "formats/script.hpp"
#include "formats/text.hpp"

namespace formats::test_print {

// A byte goes through unsigned so it prints as a number, not as a character.
inline void field(std::ostream& os, std::uint8_t v) { os << static_cast<unsigned>(v); }
inline void field(std::ostream& os, std::uint16_t v) { os << v; }
// The stream returns to decimal afterwards, so fields printed later are not shown in hex.
inline void field(std::ostream& os, std::uint32_t v) { os << std::hex << "0x" << v << std::dec; }
inline void field(std::ostream& os, bool v) { os << (v ? "true" : "false"); }
inline void field(std::ostream& os, char32_t v) { os << "U+" << std::hex << static_cast<std::uint32_t>(v) << std::dec; }
inline void field(std::ostream& os, const std::string& v) { os << '"' << v << '"'; }
inline void field(std::ostream& os, const std::optional<std::uint8_t>& v) {
  if (v) {
    field(os, *v);
  } else {
    os << "none";
  }
}
// Immediates print with '#' and registers with 'r', so #5 and r5 stay distinguishable.
inline void field(std::ostream& os, const ScriptOperand& v) {
  if (const auto* i = std::get_if<Immediate>(&v)) {
    os << "#" << i->value;
  } else {
    os << "r" << static_cast<unsigned>(std::get<RegisterNumber>(v).number);
  }
}
// This is declared before the vector template and the Message overload so that ordinary lookup
// finds it. Argument-dependent lookup would search only namespace formats, and this overload is
// not there.
void field(std::ostream& os, const MessagePiece& p);

// Items are separated by single spaces inside brackets, so 1, 2, 3 prints as [1 2 3] and an empty
// vector as [].
template <typename T>
void field(std::ostream& os, const std::vector<T>& v) {
  os << '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) os << ' ';
    field(os, v[i]);
  }
  os << ']';
}

// The fields of one case, separated by commas.
template <typename... T>
void field_list(std::ostream& os, const T&... values) {
  // The fold prints the separator before each value and only then sets it to a comma, so values a,
  // b and c come out as a,b,c with nothing before the first.
  const char* separator = "";
  ((os << separator, field(os, values), separator = ","), ...);
}

// Every field of each case, in order.
inline void fields(std::ostream& os, const MessagePiece::Text& c) { field(os, c.text); }
// Alternatives without members print nothing between their braces.
inline void fields(std::ostream&, const MessagePiece::NewLine&) {}
inline void fields(std::ostream&, const MessagePiece::Code30&) {}
inline void fields(std::ostream& os, const MessagePiece::Code31& c) { field(os, c.value); }
inline void fields(std::ostream& os, const MessagePiece::Code& c) { field_list(os, c.code, c.arg); }
inline void fields(std::ostream& os, const TextElement::Message& c) { field(os, c.pieces); }
inline void fields(std::ostream& os, const TextElement::Op33& c) { field(os, c.value); }
inline void fields(std::ostream& os, const TextElement::Op8& c) { field(os, c.value); }
// Op19 prints its code first, which is what separates the 19 and 20 forms that share this type.
inline void fields(std::ostream& os, const TextElement::Op19& c) { field_list(os, c.code, c.a, c.b, c.value); }
inline void fields(std::ostream& os, const TextElement::Switch& c) { field_list(os, c.register_, c.offsets); }
inline void fields(std::ostream& os, const TextElement::Control& c) { field_list(os, c.code, c.operands); }
inline void fields(std::ostream&, const ScriptInstruction::End&) {}
inline void fields(std::ostream&, const ScriptInstruction::Nop&) {}
inline void fields(std::ostream& os, const ScriptInstruction::OpenWindow& c) {
  field_list(os, c.window, c.kind, c.extra, c.rect);
}
inline void fields(std::ostream& os, const ScriptInstruction::Suspend& c) { field(os, c.value); }
inline void fields(std::ostream& os, const ScriptInstruction::CloseWindow& c) { field(os, c.window); }
inline void fields(std::ostream& os, const ScriptInstruction::ShowWindow& c) { field(os, c.window); }
inline void fields(std::ostream& os, const ScriptInstruction::WaitInput& c) { field_list(os, c.mask, c.flag); }
inline void fields(std::ostream& os, const ScriptInstruction::Choice& c) { field(os, c.value); }
inline void fields(std::ostream& os, const ScriptInstruction::ChoiceWithFlag& c) { field_list(os, c.mask, c.flag); }
inline void fields(std::ostream& os, const ScriptInstruction::Switch& c) { field_list(os, c.register_, c.offsets); }
inline void fields(std::ostream& os, const ScriptInstruction::Jump& c) { field(os, c.target); }
inline void fields(std::ostream& os, const ScriptInstruction::SetRegister& c) { field_list(os, c.register_, c.value); }
inline void fields(std::ostream& os, const ScriptInstruction::CopyRegister& c) {
  field_list(os, c.register_, c.source);
}
inline void fields(std::ostream&, const ScriptInstruction::SaveRegisters&) {}
inline void fields(std::ostream&, const ScriptInstruction::RestoreRegisters&) {}
inline void fields(std::ostream& os, const ScriptInstruction::SelectWindow& c) { field(os, c.window); }
inline void fields(std::ostream& os, const ScriptInstruction::ClearWindow& c) { field(os, c.window); }
inline void fields(std::ostream& os, const ScriptInstruction::ShowPicture& c) { field_list(os, c.window, c.a, c.b); }
inline void fields(std::ostream& os, const ScriptInstruction::CompareImmediate& c) {
  field_list(os, c.register_, c.relation, c.value, c.target);
}
inline void fields(std::ostream& os, const ScriptInstruction::CompareRegisters& c) {
  field_list(os, c.register_, c.other, c.relation, c.target);
}
inline void fields(std::ostream& os, const ScriptInstruction::Arithmetic& c) {
  field_list(os, c.register_, c.op, c.operand);
}
inline void fields(std::ostream&, const ScriptInstruction::MessageStart&) {}
inline void fields(std::ostream& os, const ScriptInstruction::Call& c) { field(os, c.string); }
inline void fields(std::ostream& os, const ScriptInstruction::SetFlag& c) { field_list(os, c.set, c.flag); }
inline void fields(std::ostream& os, const ScriptInstruction::TestFlag& c) { field_list(os, c.register_, c.flag); }
inline void fields(std::ostream& os, const ScriptInstruction::ShowPictureFromRegisters& c) {
  field_list(os, c.window, c.a, c.b);
}
inline void fields(std::ostream& os, const ScriptInstruction::SetRegisterByte& c) {
  field_list(os, c.register_, c.value);
}
inline void fields(std::ostream& os, const ScriptInstruction::PlaySound& c) { field(os, c.sound); }
inline void fields(std::ostream& os, const ScriptInstruction::Skip& c) { field(os, c.value); }
inline void fields(std::ostream& os, const ScriptInstruction::Wait& c) { field(os, c.frames); }
inline void fields(std::ostream& os, const ScriptInstruction::Other& c) { field_list(os, c.code, c.operands); }
inline void fields(std::ostream& os, const MessageToken::Char& c) { field(os, c.c); }
inline void fields(std::ostream&, const MessageToken::NewLine&) {}
inline void fields(std::ostream& os, const MessageToken::Code28& c) { field(os, c.value); }
inline void fields(std::ostream&, const MessageToken::Code30&) {}
inline void fields(std::ostream& os, const MessageToken::Code31& c) { field_list(os, c.a, c.b, c.c); }
inline void fields(std::ostream&, const MessageToken::End&) {}
inline void fields(std::ostream& os, const MessageToken::Other& c) { field(os, c.code); }

template <typename Variant>
void print_kind(std::ostream& os, const Variant& v) {
  // The index tells which alternative is held: one whose fields print 1 and [2 3] appears as
  // #i{1,[2 3]}, where i is its index.
  os << '#' << v.index() << '{';
  std::visit([&os](const auto& c) { fields(os, c); }, v);
  os << '}';
}

// This is defined after print_kind, which it calls, so a MessagePiece prints in the same form as
// the top-level types.
inline void field(std::ostream& os, const MessagePiece& p) { print_kind(os, p.kind); }

}  // namespace formats::test_print

namespace formats {
// gtest finds PrintTo by argument-dependent lookup, so these overloads sit in namespace formats
// beside the types.
inline void PrintTo(const MessagePiece& v, std::ostream* os) { test_print::print_kind(*os, v.kind); }
inline void PrintTo(const TextElement& v, std::ostream* os) { test_print::print_kind(*os, v.kind); }
inline void PrintTo(const ScriptInstruction& v, std::ostream* os) { test_print::print_kind(*os, v.kind); }
inline void PrintTo(const MessageToken& v, std::ostream* os) { test_print::print_kind(*os, v.kind); }
}  // namespace formats
