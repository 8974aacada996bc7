#pragma once

// The error the picture readers share, the palette reader several of them use, 8bpp tile blocks, and
// two small tables: experience per party level and event rewards.
//
//   offset (revision 1)    width       meaning
//   0x66BB58 + 4n          4           experience for level n, u32, n = 0..98
//   0x66BCE4 + 12n         12          reward n (see read_reward)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "formats/lz77.hpp"
#include "formats/rom.hpp"
#include "formats/tile.hpp"

namespace extraction {

struct AssetError {
  struct TooShort {
    std::size_t len;   // the image's length
    std::string what;  // the asset that did not fit
    friend bool operator==(const TooShort&, const TooShort&) = default;
  };
  struct Lz77 {
    formats::Lz77Error cause;
    friend bool operator==(const Lz77&, const Lz77&) = default;
  };
  using Kind = std::variant<TooShort, Lz77>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> AssetError(Case c) : kind(std::move(c)) {}

  Kind kind;
  // The asset and its image offset when the reader knows them ("the title tiles at 0x3b9428"):
  // where the failure was met, not part of it, so two errors compare by their kind alone.
  std::string location;
  // "cannot read " and the location, or nothing without one: the context an error chain shows.
  std::string where() const;
  friend constexpr bool operator==(const AssetError& a, const AssetError& b) { return a.kind == b.kind; }
};
std::string to_string(const AssetError& e);
// Names the case and its fields: TooShort { len: 175, what: "title tiles" }, Lz77(BadMagic { actual: 0 }).
std::string debug_string(const AssetError& e);

// 8bpp tiles exactly as stored: 64 bytes each (one palette index a pixel, rows of 8), only whole tiles.
struct Tiles8 {
  std::vector<std::uint8_t> bytes;
  std::size_t count() const noexcept { return bytes.size() / 64; }
  friend bool operator==(const Tiles8&, const Tiles8&) = default;
};

// The first `limit` whole 64-byte tiles of a block (a shorter remainder is dropped).
Tiles8 whole_tiles8(std::span<const std::uint8_t> block, std::size_t limit = SIZE_MAX);
// Every little-endian word of a block; an odd last byte is ignored.
std::vector<std::uint16_t> colour_words(std::span<const std::uint8_t> block, std::size_t limit = SIZE_MAX);

// The 32 bytes at a revision-1 offset (moved for revision 0) as one palette bank.
[[nodiscard]] base::Expected<formats::Bgr555Palette, AssetError> read_palette_at(formats::RomImage rom,
                                                                                 std::size_t offset,
                                                                                 const std::string& what);

// Experience needed for level n; nothing for n above 98 or past the image's end.
std::optional<std::uint32_t> read_level_experience(formats::RomImage rom, std::size_t n);

struct Reward {
  std::int32_t money = 0;
  std::optional<std::uint8_t> name_index;
  std::optional<std::uint16_t> part;
  std::optional<std::uint8_t> second_name_index;
  std::optional<std::uint8_t> item;
  friend bool operator==(const Reward&, const Reward&) = default;
};

// Reward n; nothing when its 12 bytes do not lie inside the image (there is no count).
std::optional<Reward> read_reward(formats::RomImage rom, std::size_t n);

}  // namespace extraction

BASE_FORMAT_WITH_TO_STRING(extraction::AssetError);
