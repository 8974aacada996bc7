#include "game-core/menu/menu_numbers.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "formats/script.hpp"
#include "game-core/menu/menu_lists.hpp"
#include "game-core/text/windows.hpp"

namespace game {

namespace {

constexpr char32_t kIdeographicSpace = U'\u3000';
constexpr std::uint8_t kDigitsWindow = 1;
constexpr std::uint64_t kDigitAdvance = 8;

std::u32string full_width_digits(std::uint32_t value) { return collect_fullwidth_digits(std::to_string(value)); }

}  // namespace

void put_padded_number(Windows& windows, std::uint8_t window, std::uint32_t value, std::uint32_t width) {
  const std::u32string digits = full_width_digits(value);
  for (std::size_t i = digits.size(); i < width; ++i) windows.put_char(window, kIdeographicSpace);
  for (const char32_t c : digits) windows.put_char(window, c);
}

void put_digits_right_aligned(Windows& windows, std::uint16_t start, std::uint16_t width, std::uint32_t value) {
  Window* w = windows.slot(kDigitsWindow);
  if (w == nullptr) return;
  const std::u32string digits = full_width_digits(value);
  const std::size_t shown = std::min<std::size_t>(digits.size(), width);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    w->tab_to(static_cast<std::uint16_t>(start + width + i - shown));
    w->put_char(digits[i], kDigitAdvance, 0);
  }
}

std::uint32_t message_char_count(formats::RomImage rom, std::uint64_t offset) {
  const formats::RomImage bytes = rom;
  if (offset >= bytes.size()) return 0;
  const auto instruction = formats::decode_script_instruction(bytes, static_cast<std::size_t>(offset));
  if (!instruction || !std::holds_alternative<formats::ScriptInstruction::MessageStart>(instruction->value.kind)) {
    return 0;
  }
  std::uint32_t count = 0;
  std::size_t at = instruction->next;
  // Every token moves on by at least one byte, so the count ends within the image; and it stops at
  // a length no window line reaches, so a message without an end does not scan megabytes. Every
  // caller compares the count with a line's width or with a field of a few characters, which a longer
  // count would not change.
  constexpr std::uint32_t kCountLimit = 65'536;
  while (at < bytes.size() && count < kCountLimit) {
    const auto token = formats::decode_message_token(bytes, at);
    if (!token) break;
    if (std::holds_alternative<formats::MessageToken::End>(token->value.kind)) break;
    if (std::holds_alternative<formats::MessageToken::Char>(token->value.kind)) ++count;
    at = token->next;
  }
  return count;
}

}  // namespace game
