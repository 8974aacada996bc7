/*
 * Runs ROM identification, revision and pointer reads on raw bytes, trapping on an identified
 * SHA-1 not 40 characters long.
 */
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/header.hpp"
#include "formats/rom.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> rom(data, size);
  const auto identity = formats::identify_rom(rom);
  if (identity && identity->sha1.size() != 40) __builtin_trap();
  (void)formats::rom_revision(rom);
  // The offset data[0] % size stays below size, e.g. 37 % 10 gives 7.
  if (size >= 4) (void)formats::read_rom_pointer(rom, data[0] % size);
  return 0;
}
