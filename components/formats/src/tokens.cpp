#include "formats/tokens.hpp"

#include <optional>
#include <span>

#include "base/number.hpp"
#include "base/utf8.hpp"

namespace formats {
namespace {

constexpr std::uint64_t kByteMax = 255;

std::optional<std::uint8_t> small_number(std::string_view digits) {
  const auto n = base::parse_decimal(digits, kByteMax);
  if (!n) return std::nullopt;
  return static_cast<std::uint8_t>(*n);
}

// The token that the text between the braces names, if any.
std::optional<MessageToken> brace_token(std::string_view inside) {
  if (inside == "name") return MessageToken::Code30{};
  constexpr std::string_view kWindow = "window:";
  if (inside.starts_with(kWindow)) {
    const auto n = small_number(inside.substr(kWindow.size()));
    if (n) return MessageToken::Code28{*n};
    return std::nullopt;
  }
  constexpr std::string_view kVar = "var";
  if (inside.starts_with(kVar)) {
    const std::string_view rest = inside.substr(kVar.size());
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto a = small_number(rest.substr(0, colon));
    const auto b = small_number(rest.substr(colon + 1));
    if (a && b) return MessageToken::Code31{*a, *b, 255};
  }
  return std::nullopt;
}

}  // namespace

std::vector<MessageToken> parse_translated_text(std::string_view text) {
  const std::u32string chars =
      base::utf8_decode_lossy(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  std::vector<MessageToken> tokens;
  tokens.reserve(chars.size());
  // The first "}" after the current "{", searched again only once passed: with the check for a
  // nested "{" below, a text full of braces is read in linear time.
  std::size_t close = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\n') {
      tokens.emplace_back(MessageToken::NewLine{});
      continue;
    }
    if (c == U'{') {
      if (close != std::u32string::npos && close <= i) close = chars.find(U'}', i + 1);
      if (close != std::u32string::npos) {
        const auto inside = std::u32string_view(chars).substr(i + 1, close - i - 1);
        // No form holds a "{": the later one is where a token may start.
        auto token =
            inside.find(U'{') == std::u32string_view::npos ? brace_token(base::utf8_encode(inside)) : std::nullopt;
        if (token) {
          tokens.push_back(std::move(*token));
          i = close;
          continue;
        }
      }
    }
    tokens.emplace_back(MessageToken::Char{c});
  }
  return tokens;
}

}  // namespace formats
