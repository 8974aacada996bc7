#pragma once

// Shared steps of the asset readers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "extraction/assets.hpp"
#include "formats/rom.hpp"

namespace extraction::detail {

// A revision-1 offset plus a distance, moved for revision 0; nothing when the sum overflows.
std::optional<std::size_t> moved(formats::RomImage rom, std::size_t revision1_offset, std::size_t add = 0);

// Decompresses the block at an image offset; the offset past the image's end is TooShort naming `what`.
[[nodiscard]] base::Expected<std::vector<std::uint8_t>, AssetError> decompress_at(formats::RomImage rom,
                                                                                  std::size_t offset,
                                                                                  const std::string& what);

// Decompresses whatever lies at an image offset (nothing there when it is past the end), reporting
// only LZ77 errors.
[[nodiscard]] base::Expected<std::vector<std::uint8_t>, formats::Lz77Error> decompress_tail(formats::RomImage rom,
                                                                                            std::size_t offset);

// "the {what} at {offset}": where a reader met its failure.
std::string located(std::string_view what, std::size_t offset);

inline AssetError too_short(formats::RomImage rom, std::string what) {
  return AssetError::TooShort{rom.size(), std::move(what)};
}
// The same, placed at the image offset where the asset should lie.
inline AssetError too_short(formats::RomImage rom, std::string what, std::size_t offset) {
  AssetError error = AssetError::TooShort{rom.size(), what};
  error.location = located(what, offset);
  return error;
}
// An LZ77 block of the named asset at an image offset that does not decompress.
inline AssetError lz77_error(formats::Lz77Error cause, std::string_view what, std::size_t offset) {
  AssetError error = AssetError::Lz77{std::move(cause)};
  error.location = located(what, offset);
  return error;
}

}  // namespace extraction::detail
