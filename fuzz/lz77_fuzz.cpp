/*
 * Runs the LZ77 decompressor on raw input and traps when a success reports consuming more bytes
 * than were given.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/lz77.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const auto result = formats::decompress_lz77(input);
  if (result && result->consumed > size) __builtin_trap();
  return 0;
}
