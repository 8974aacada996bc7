/*
 * Wraps one iconv converter from CP932 to little-endian UTF-32, opened in the constructor and
 * closed in the destructor, and uses it to turn a two-byte Shift_JIS code into its first Unicode
 * character. The handle is stored as void* and cast back by as_iconv at each use.
 */
#include "shift_jis.hpp"

#include <iconv.h>

#include <array>

#include "base/fatal.hpp"

namespace extraction::detail {
namespace {

iconv_t as_iconv(void* handle) { return static_cast<iconv_t>(handle); }

}  // namespace

ShiftJisDecoder::ShiftJisDecoder() : handle_(iconv_open("UTF-32LE", "CP932")) {
  // iconv_open reports failure as (iconv_t)-1 rather than null, so that is the value compared
  // here; the program stops instead of keeping an unusable handle.
  if (handle_ == reinterpret_cast<void*>(-1)) base::fatal("the C library has no CP932 (Shift_JIS) converter");
}

ShiftJisDecoder::~ShiftJisDecoder() { iconv_close(as_iconv(handle_)); }

char32_t ShiftJisDecoder::first_character(std::uint8_t lead, std::uint8_t trail) {
  iconv(as_iconv(handle_), nullptr, nullptr, nullptr, nullptr);  // a fresh conversion state
  std::array<char, 2> input{static_cast<char>(lead), static_cast<char>(trail)};
  std::array<unsigned char, 16> output{};
  char* in = input.data();
  std::size_t in_left = input.size();
  char* out = reinterpret_cast<char*>(output.data());
  std::size_t out_left = output.size();
  const std::size_t result = iconv(as_iconv(handle_), &in, &in_left, &out, &out_left);
  const std::size_t produced = output.size() - out_left;
  if (produced >= 4) {
    std::uint32_t code = 0;
    // The four UTF-32LE bytes are folded from the last to the first, so output bytes 0x42, 0x30,
    // 0x00, 0x00 give 0x3042.
    for (std::size_t i = 4; i-- > 0;) code = code << 8 | output[i];
    return static_cast<char32_t>(code);
  }
  // Nothing decoded before the first invalid or incomplete sequence.
  if (result == static_cast<std::size_t>(-1)) return U'\uFFFD';
  return U'\u3000';
}

}  // namespace extraction::detail
