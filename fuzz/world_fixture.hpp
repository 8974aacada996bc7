#pragma once

// Shared by the world readers' fuzz targets: the input patches the fixture cartridge near a list of
// tables and near everything their records point at (two pointers deep), may cut the image short
// near one of those places, then the target's readers run. The patched bytes are restored
// afterwards, so the images are built once. The bytes behind a cut are poisoned for AddressSanitizer
// while the readers run, so a read past the cut is caught like one past the image's end.
//
//   byte 0      bit 0 revision 0, bit 1 cut the image, bits 2-7 the target's choice of reader
//   bytes 1-3   where to cut: a place (byte 1) and a distance after it (bytes 2-3, below 1,024)
//   then 3-byte patches: a place, a distance after it, the new value.

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "formats/rom.hpp"
#include "romkit/builder.hpp"
#include "romkit/fixture.hpp"

namespace world_fuzz {

struct Image {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> places;  // image offsets the patches are aimed at
};

// The tables (revision-1 offsets) and the targets of the ROM pointers found in their first bytes,
// followed for `depth` levels.
inline Image build(romkit::Revision revision, std::span<const std::size_t> tables) {
  Image image{romkit::make_fixture_rom(revision), {}};
  std::vector<std::size_t> level;
  for (const std::size_t table : tables) {
    level.push_back(revision == romkit::Revision::R0 ? romkit::revision0_offset(table) : table);
  }
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<std::size_t> next;
    for (const std::size_t place : level) {
      if (std::find(image.places.begin(), image.places.end(), place) != image.places.end()) continue;
      image.places.push_back(place);
      for (std::size_t at = place; at + 4 <= image.bytes.size() && at < place + 64; at += 4) {
        const auto target = formats::read_rom_pointer(image.bytes, at);
        if (target && *target < image.bytes.size()) next.push_back(*target);
      }
    }
    level = std::move(next);
  }
  return image;
}

// Patches `image` as the input says, lends the (maybe cut) image to `run`, then restores it.
template <typename Run>
int run_patched(Image& image, const std::uint8_t* data, std::size_t size, const Run& run) {
  if (size < 4 || image.places.empty()) return 0;
  auto& rom = image.bytes;
  std::vector<std::pair<std::size_t, std::uint8_t>> undo;
  for (std::size_t at = 4; at + 3 <= size; at += 3) {
    const std::size_t position = image.places[data[at] % image.places.size()] + data[at + 1];
    if (position >= rom.size()) continue;
    undo.emplace_back(position, rom[position]);
    rom[position] = data[at + 2];
  }
  std::size_t length = rom.size();
  if ((data[0] & 2) != 0) {
    const std::size_t distance = (static_cast<std::size_t>(data[2]) | static_cast<std::size_t>(data[3]) << 8) % 1024;
    length = std::min(rom.size(), image.places[data[1] % image.places.size()] + distance);
  }
  ASAN_POISON_MEMORY_REGION(rom.data() + length, rom.size() - length);
  run(std::span<const std::uint8_t>(rom.data(), length));
  ASAN_UNPOISON_MEMORY_REGION(rom.data() + length, rom.size() - length);
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) rom[it->first] = it->second;
  return 0;
}

}  // namespace world_fuzz
