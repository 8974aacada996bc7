/*
 * Turns bytes of the ROM image into assets: error text for failed reads, whole 8-bit tiles or
 * colour words cut from a decompressed block, palettes, level experience and reward records. Every
 * table offset here is a revision-1 offset that is moved to the image's own revision before use.
 * decompress_at wraps decompress_tail and turns its two failures into AssetError: an offset past
 * the end becomes TooShort, and a bad block becomes Lz77. Both carry a location of the form "the
 * {what} at {offset}". The readers give nothing or an error rather than reading past the image.
 */
#include "extraction/assets.hpp"

#include <algorithm>

#include "asset_reading.hpp"
#include "base/bytes.hpp"

namespace extraction {
namespace {

// The level table holds 99 u32 experience values, 4 bytes each. The reward table holds 12-byte
// records. Both are revision-1 offsets.
constexpr std::size_t kLevelTable = 0x66BB58;
constexpr std::size_t kLevelCount = 99;
constexpr std::size_t kRewardTable = 0x66BCE4;
constexpr std::size_t kRewardSize = 12;

}  // namespace

std::string to_string(const AssetError& e) {
  return std::visit(base::Overloaded{
                        [](const AssetError::TooShort& c) {
                          return fmt::format("ROM of {} bytes is too short for the {}", c.len, c.what);
                        },
                        [](const AssetError::Lz77& c) { return formats::to_string(c.cause); },
                    },
                    e.kind);
}

// Empty unless a location was set, as the three-argument too_short and lz77_error do; the
// two-argument too_short leaves it empty.
std::string AssetError::where() const { return location.empty() ? std::string() : "cannot read " + location; }

std::string debug_string(const AssetError& e) {
  return std::visit(base::Overloaded{
                        [](const AssetError::TooShort& c) {
                          return fmt::format("TooShort {{ len: {}, what: \"{}\" }}", c.len, c.what);
                        },
                        [](const AssetError::Lz77& c) { return fmt::format("Lz77({})", debug_string(c.cause)); },
                    },
                    e.kind);
}

// Keeps only complete 64-byte tiles, and at most `limit` of them. For example, a 200-byte block
// with limit 10 gives 3 tiles (192 bytes), and the last 8 bytes are dropped.
Tiles8 whole_tiles8(std::span<const std::uint8_t> block, std::size_t limit) {
  const std::size_t count = std::min(block.size() / 64, limit);
  return Tiles8{std::vector<std::uint8_t>(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count * 64))};
}

std::vector<std::uint16_t> colour_words(std::span<const std::uint8_t> block, std::size_t limit) {
  const base::ByteReader reader(block);
  // An odd last byte is dropped; a 5-byte block gives 2 words. Each index 2*i read below lies
  // inside the block because count is at most size/2.
  const std::size_t count = std::min(block.size() / 2, limit);
  std::vector<std::uint16_t> words;
  words.reserve(count);
  for (std::size_t i = 0; i < count; ++i) words.push_back(reader.u16(2 * i).value_or(0));
  return words;
}

namespace detail {

std::optional<std::size_t> moved(formats::RomImage rom, std::size_t revision1_offset, std::size_t add) {
  // The addition is checked first, so an overflowing distance gives nothing instead of wrapping
  // before the revision move.
  const auto sum = base::checked_add(revision1_offset, add);
  if (!sum) return std::nullopt;
  return formats::rom_offset_for_revision(rom, *sum);
}

std::string located(std::string_view what, std::size_t offset) { return fmt::format("the {} at {:#x}", what, offset); }

base::Expected<std::vector<std::uint8_t>, AssetError> decompress_at(formats::RomImage rom, std::size_t offset,
                                                                    const std::string& what) {
  // An offset equal to the image size is not TooShort; the empty tail is left for the decompressor
  // to judge.
  if (offset > rom.size()) return base::unexpected(too_short(rom, what, offset));
  auto block = decompress_tail(rom, offset);
  if (!block) return base::unexpected(lz77_error(std::move(block).error(), what, offset));
  return std::move(*block);
}

base::Expected<std::vector<std::uint8_t>, formats::Lz77Error> decompress_tail(formats::RomImage rom,
                                                                              std::size_t offset) {
  auto output = formats::decompress_lz77(base::ByteReader(rom).tail(offset));
  if (!output) return base::unexpected(std::move(output).error());
  return std::move(output->bytes);
}

}  // namespace detail

// offset  width  meaning
// 0       32     16 BGR555 words
base::Expected<formats::Bgr555Palette, AssetError> read_palette_at(formats::RomImage rom, std::size_t offset,
                                                                   const std::string& what) {
  // The error location names the moved offset `at`, not the revision-1 offset the caller passed.
  const std::size_t at = formats::rom_offset_for_revision(rom, offset);
  const auto bytes = base::ByteReader(rom).slice(at, formats::kPaletteBytes);
  if (!bytes) return base::unexpected(detail::too_short(rom, what, at));
  // The slice was just checked to be kPaletteBytes long, which is what read_palette is
  // dereferenced on.
  return *formats::read_palette(*bytes);
}

// offset  width  meaning
// 4n      4      experience for level n
std::optional<std::uint32_t> read_level_experience(formats::RomImage rom, std::size_t n) {
  // n stays within 0..98, so 4n needs no overflow check; u32 gives nothing when the moved offset
  // runs past the image.
  if (n >= kLevelCount) return std::nullopt;
  return base::ByteReader(rom).u32(formats::rom_offset_for_revision(rom, kLevelTable + 4 * n));
}

// offset  width  meaning
// 0       4      money, signed
// 4       1      name index, 0 none
// 6       2      part, 0xFFFF none
// 8       1      second name index, 255 none
// 9       1      item, 255 none
std::optional<Reward> read_reward(formats::RomImage rom, std::size_t n) {
  // A huge n gives nothing here, and moved then guards the addition. The contains check covers all
  // 12 bytes, so every dereference below stays within the record.
  const auto distance = base::checked_mul(n, kRewardSize);
  if (!distance) return std::nullopt;
  const auto at = detail::moved(rom, kRewardTable, *distance);
  const base::ByteReader reader(rom);
  if (!at || !reader.contains(*at, kRewardSize)) return std::nullopt;
  const std::uint8_t name = *reader.u8(*at + 4);
  const std::uint16_t part = *reader.u16(*at + 6);
  const std::uint8_t second = *reader.u8(*at + 8);
  const std::uint8_t item = *reader.u8(*at + 9);
  Reward reward;
  reward.money = *reader.i32(*at);
  // Sentinel values leave the optional fields empty: name 0, part 0xFFFF, second name 255, item
  // 255.
  if (name != 0) reward.name_index = name;
  if (part != 0xFFFF) reward.part = part;
  if (second != 255) reward.second_name_index = second;
  if (item != 255) reward.item = item;
  return reward;
}

}  // namespace extraction
