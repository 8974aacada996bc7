#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/script.hpp"
#include "formats/sjis.hpp"
#include "formats/text.hpp"
#include "formats/tokens.hpp"

// Game text, message-script instructions, message tokens, Shift_JIS and translated-text tokens all
// read bytes that come from outside (the cartridge or a translation file).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)formats::decode_game_text(bytes);
  (void)formats::sjis_decode_lossy(bytes);
  for (std::size_t at = 0; at < size;) {
    const auto instruction = formats::decode_script_instruction(bytes, at);
    if (!instruction || instruction->next <= at) break;
    at = instruction->next;
  }
  for (std::size_t at = 0; at < size;) {
    const auto token = formats::decode_message_token(bytes, at);
    if (!token || token->next <= at) break;
    at = token->next;
  }
  (void)formats::parse_translated_text(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
