#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "base/expected.hpp"
#include "formats/tile.hpp"
#include "romkit/builder.hpp"
#include "romkit/fixture.hpp"
#include "romkit/graphics.hpp"

namespace extraction_test {

inline constexpr romkit::Revision kRevisions[] = {romkit::Revision::R0, romkit::Revision::R1};

// The fixture image of each revision, built once.
inline const std::vector<std::uint8_t>& fixture_rom(romkit::Revision revision = romkit::Revision::R1) {
  static const std::vector<std::uint8_t> r0 = romkit::make_fixture_rom(romkit::Revision::R0);
  static const std::vector<std::uint8_t> r1 = romkit::make_fixture_rom(romkit::Revision::R1);
  return revision == romkit::Revision::R0 ? r0 : r1;
}

// An image with only a header.
inline romkit::RomBuilder plain_builder(romkit::Revision revision = romkit::Revision::R1) {
  romkit::RomBuilder builder(revision);
  builder.write_header();
  return builder;
}

// The builder of the revision-1 fixture image, built once.
inline const romkit::RomBuilder& fixture_builder() {
  static const romkit::RomBuilder builder = [] {
    romkit::RomBuilder b;
    romkit::build_fixture(b);
    return b;
  }();
  return builder;
}

// A reader's value, or nothing where it gave an error.
template <typename T, typename E>
std::optional<T> value_of(base::Expected<T, E> result) {
  if (!result) return std::nullopt;
  return std::move(*result);
}

inline std::vector<formats::Tile> as_tiles(std::span<const romkit::TilePixels> pixels) {
  std::vector<formats::Tile> tiles;
  for (const auto& p : pixels) tiles.push_back(formats::Tile{p});
  return tiles;
}

inline formats::Bgr555Palette as_palette(const std::array<std::uint16_t, 16>& colours) {
  return formats::Bgr555Palette{colours};
}

// A copy of the first `length` bytes, so a read past its end is caught by the sanitizer.
inline std::vector<std::uint8_t> truncated(const std::vector<std::uint8_t>& rom, std::size_t length) {
  return {rom.begin(), rom.begin() + static_cast<std::ptrdiff_t>(length)};
}

// A zero-filled image written by hand from the formats' descriptions, independent of romkit. Without
// a header it counts as revision 1.
class HandImage {
 public:
  explicit HandImage(std::size_t size) : bytes_(size, 0) {}

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  operator std::span<const std::uint8_t>() const { return bytes_; }  // NOLINT: an image is its bytes

  HandImage& put(std::size_t at, std::initializer_list<std::uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    return *this;
  }
  HandImage& put(std::size_t at, std::span<const std::uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    return *this;
  }
  HandImage& u16(std::size_t at, std::uint16_t v) {
    return put(at, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
  }
  HandImage& u32(std::size_t at, std::uint32_t v) {
    return put(at, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                    static_cast<std::uint8_t>(v >> 24)});
  }
  // Marks the image as revision 0: the supported game code with version byte 0.
  HandImage& revision0() { return put(0xAC, {'K', 'Q', 'V', 'J'}).put(0xBC, {0x00}); }
  // Moves `length` bytes from one offset to another, leaving zeros behind.
  HandImage& move(std::size_t from, std::size_t to, std::size_t length) {
    const std::vector<std::uint8_t> bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                                          bytes_.begin() + static_cast<std::ptrdiff_t>(from + length));
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(from), length, std::uint8_t{0});
    return put(to, bytes);
  }
  // A ROM pointer to an image offset.
  HandImage& pointer(std::size_t at, std::size_t target) {
    return u32(at, static_cast<std::uint32_t>(0x08000000 + target));
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Lends the first `length` bytes of an image without copying it. Under AddressSanitizer the bytes
// after them are poisoned while the view lives, so a read past the cut stops the test as a read past
// the end of a copy would.
class CutImage {
 public:
  CutImage(const std::vector<std::uint8_t>& image, std::size_t length) : image_(image), length_(length) {
    ASAN_POISON_MEMORY_REGION(image_.data() + length_, image_.size() - length_);
  }
  ~CutImage() { ASAN_UNPOISON_MEMORY_REGION(image_.data() + length_, image_.size() - length_); }
  CutImage(const CutImage&) = delete;
  CutImage& operator=(const CutImage&) = delete;

  operator std::span<const std::uint8_t>() const { return {image_.data(), length_}; }  // NOLINT: an image

 private:
  const std::vector<std::uint8_t>& image_;
  std::size_t length_;
};

}  // namespace extraction_test
