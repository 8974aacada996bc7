#pragma once

#include <cstdint>

namespace extraction::detail {

// Decodes the two bytes as Shift_JIS text (the Windows code page, as the cartridge writes it) and
// gives its first character; an invalid code gives U+FFFD, no character at all U+3000.
class ShiftJisDecoder {
 public:
  ShiftJisDecoder();
  ~ShiftJisDecoder();
  ShiftJisDecoder(const ShiftJisDecoder&) = delete;
  ShiftJisDecoder& operator=(const ShiftJisDecoder&) = delete;

  char32_t first_character(std::uint8_t lead, std::uint8_t trail);

 private:
  void* handle_;
};

}  // namespace extraction::detail
