/*
 * Tests how translated UTF-8 text becomes message tokens: plain code points, new lines, and the
 * brace forms {name}, {window:n} and {varN:n}. Their numbers must lie in 0..255, with an optional
 * leading plus. A brace text that breaks any rule stays as its literal characters, and parsing
 * resumes right after its opening brace, so "{{name}" still yields the token.
 */
#include "formats/tokens.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_printers.hpp"

namespace {

using formats::MessageToken;
using T = MessageToken;

// Gives the expected result when a brace text is not a token: one Char per code point.
std::vector<MessageToken> chars(std::u32string_view text) {
  std::vector<MessageToken> out;
  for (char32_t c : text) out.emplace_back(T::Char{c});
  return out;
}

TEST(TranslatedText, TokensAndText) {
  struct Case {
    const char* in;
    std::vector<MessageToken> out;
  };
  // Code31 keeps the variable and the value, with 255 in its third field in every case here. A
  // carriage return stays a plain character ahead of NewLine. An invalid byte becomes U+FFFD
  // without stopping the {name} that follows it.
  const Case cases[] = {
      {"", {}},
      {"Hi\n{name}!", {T::Char{U'H'}, T::Char{U'i'}, T::NewLine{}, T::Code30{}, T::Char{U'!'}}},
      {"{window:+3}", {T::Code28{3}}},
      {"{window:0}{window:255}", {T::Code28{0}, T::Code28{255}}},
      {"{var1:3}", {T::Code31{1, 3, 255}}},
      {"{var+200:+0}", {T::Code31{200, 0, 255}}},
      {"{var255:255}", {T::Code31{255, 255, 255}}},
      {"{window:}", chars(U"{window:}")},
      {"{window:-3}", chars(U"{window:-3}")},
      {"{window:+}", chars(U"{window:+}")},
      {"{window:256}", chars(U"{window:256}")},
      {"{window: 3}", chars(U"{window: 3}")},
      {"{var:3}", chars(U"{var:3}")},
      {"{var1}", chars(U"{var1}")},
      {"{var1:}", chars(U"{var1:}")},
      {"{var256:1}", chars(U"{var256:1}")},
      {"{Name}", chars(U"{Name}")},
      {"{name", chars(U"{name")},
      {"{name x}y", chars(U"{name x}y")},
      {"{{name}", {T::Char{U'{'}, T::Code30{}}},
      {"{a{name}}{", {T::Char{U'{'}, T::Char{U'a'}, T::Code30{}, T::Char{U'}'}, T::Char{U'{'}}},
      {"{name}{window:1}{", {T::Code30{}, T::Code28{1}, T::Char{U'{'}}},
      {"a}b", chars(U"a}b")},
      {"\xE3\x81\x82\r\n", {T::Char{U'\u3042'}, T::Char{U'\r'}, T::NewLine{}}},
      {"\xF3\xB8\x9D\x81", {T::Char{U'\U000F8741'}}},
      {"\xFF{name}", {T::Char{U'\uFFFD'}, T::Code30{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(formats::parse_translated_text(c.in), c.out) << c.in;
}

// Translations come from outside: a text of many unmatched braces must not take quadratic time.
TEST(TranslatedText, ManyOpenBracesBeforeAToken) {
  const std::string text = std::string(200000, '{') + "{name}}";
  const auto tokens = formats::parse_translated_text(text);
  // The 200,000 braces stay one Char each, followed by the token and the closing brace, for
  // 200,002 tokens.
  ASSERT_EQ(tokens.size(), 200002u);
  EXPECT_EQ(tokens[199999], T{T::Char{U'{'}});
  EXPECT_EQ(tokens[200000], T{T::Code30{}});
  EXPECT_EQ(tokens[200001], T{T::Char{U'}'}});
}

}  // namespace
