/*
 * Finds, checks and writes the save blocks that a table in ROM describes. read_save_descriptor
 * builds a SaveLayout from that table: a header copied from ROM, then the block sizes. In save
 * memory the header comes first, followed by copies that each hold every block, each block
 * followed by its 4-byte byte sum. Positions and sizes use saturating arithmetic, so absurd sizes
 * become huge values instead of wrapping, and place_block only gives a place once memory is known
 * to hold the whole layout. read_save_block and write_save_block check or refresh the sum, and
 * blank_save_image builds a fresh image whose blocks all pass that check.
 */
#include "formats/save.hpp"

#include <algorithm>
#include <limits>

#include "base/bytes.hpp"

namespace formats {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();
// Each block is followed by its sum, stored as a 32-bit value.
constexpr std::size_t kSumSize = 4;

constexpr std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) noexcept {
  // Clamps at UINT64_MAX instead of wrapping, so an oversized layout fails the size checks instead
  // of looking small.
  return a > kSaturated - b ? kSaturated : a + b;
}

constexpr std::uint64_t mul_saturating(std::uint64_t a, std::uint64_t b) noexcept {
  // When a is 0, the division check is skipped, since 0 times anything is 0.
  return a != 0 && b > kSaturated / a ? kSaturated : a * b;
}

SaveDataError too_short(RomImage rom, const char* what) { return SaveDataError::TooShort{rom.size(), what}; }

}  // namespace

// An empty location gives an empty string, not a bare "cannot read ".
std::string SaveDataError::where() const { return location.empty() ? std::string() : "cannot read " + location; }

namespace {
SaveDataError not_understood(const char* reason) { return SaveDataError::Descriptor{reason}; }

// The block's place when it and its sum lie inside a memory image that holds the needed size.
struct BlockPlace {
  std::size_t offset;
  std::size_t size;
};

base::Expected<BlockPlace, SaveLayoutError> place_block(std::size_t memory_size, const SaveLayout& layout,
                                                        std::size_t copy, std::size_t block) {
  // block_offset rejects a copy or block index outside the layout before blocks[block] is indexed
  // below.
  const auto offset = layout.block_offset(copy, block);
  if (!offset) return base::unexpected(SaveLayoutError::NoSuchBlock{copy, block});
  const std::uint64_t needed = layout.needed_size();
  // Checking against the size of the whole layout, not this block's end, covers every block at
  // once.
  if (memory_size < needed) return base::unexpected(SaveLayoutError::MemoryTooSmall{memory_size, needed});
  // The block and its sum end before the needed size, so they fit in the memory.
  return BlockPlace{static_cast<std::size_t>(*offset), layout.blocks[block]};
}

}  // namespace

std::string to_string(const SaveDataError& e) {
  return std::visit(base::Overloaded{
                        [](const SaveDataError::TooShort& c) {
                          return fmt::format("ROM of {} bytes is too short for the {}", c.len, c.what);
                        },
                        [](const SaveDataError::Descriptor& c) {
                          return fmt::format("the save descriptor is not understood: {}", c.reason);
                        },
                    },
                    e.kind);
}

std::string debug_string(const SaveDataError& e) {
  return std::visit(
      base::Overloaded{
          [](const SaveDataError::TooShort& c) {
            return fmt::format("TooShort {{ len: {}, what: \"{}\" }}", c.len, c.what);
          },
          [](const SaveDataError::Descriptor& c) { return fmt::format("Descriptor {{ reason: \"{}\" }}", c.reason); },
      },
      e.kind);
}

std::string to_string(const SaveLayoutError& e) {
  return std::visit(base::Overloaded{
                        [](const SaveLayoutError::MemoryTooSmall& c) {
                          return fmt::format("the save memory is {} bytes, the layout needs {}", c.len, c.needed);
                        },
                        [](const SaveLayoutError::NoSuchBlock& c) {
                          return fmt::format("the save layout has no block {} in copy {}", c.block, c.copy);
                        },
                        [](const SaveLayoutError::WrongBlockSize& c) {
                          return fmt::format("block {} holds {} bytes, not {}", c.block, c.expected, c.actual);
                        },
                    },
                    e.kind);
}

std::string debug_string(const SaveLayoutError& e) {
  return std::visit(base::Overloaded{
                        [](const SaveLayoutError::MemoryTooSmall& c) {
                          return fmt::format("MemoryTooSmall {{ len: {}, needed: {} }}", c.len, c.needed);
                        },
                        [](const SaveLayoutError::NoSuchBlock& c) {
                          return fmt::format("NoSuchBlock {{ copy: {}, block: {} }}", c.copy, c.block);
                        },
                        [](const SaveLayoutError::WrongBlockSize& c) {
                          return fmt::format("WrongBlockSize {{ block: {}, expected: {}, actual: {} }}", c.block,
                                             c.expected, c.actual);
                        },
                    },
                    e.kind);
}

// Each block counts its size plus kSumSize: blocks {100, 200} give a copy size of 104 + 204 = 308.
std::uint64_t SaveLayout::copy_size() const noexcept {
  std::uint64_t total = 0;
  for (const std::size_t size : blocks) total = add_saturating(total, add_saturating(size, kSumSize));
  return total;
}

std::uint64_t SaveLayout::needed_size() const noexcept {
  // With a 16-byte header and 2 copies of that layout, 16 + 2 * 308 = 632 bytes are needed.
  return add_saturating(header.size(), mul_saturating(copies, copy_size()));
}

std::optional<std::uint64_t> SaveLayout::block_offset(std::size_t copy, std::size_t block) const noexcept {
  if (copy >= copies || block >= blocks.size()) return std::nullopt;
  // For that layout, block 1 of copy 1 starts at 16 + 308 + 104 = 428, and its sum starts at 628.
  std::uint64_t offset = add_saturating(header.size(), mul_saturating(copy, copy_size()));
  for (std::size_t b = 0; b < block; ++b) offset = add_saturating(offset, add_saturating(blocks[b], kSumSize));
  return offset;
}

base::Expected<std::span<const std::uint8_t>, SaveLayoutError> SaveLayout::check_memory(
    std::span<const std::uint8_t> memory) const {
  const std::uint64_t needed = needed_size();
  // Memory larger than the needed size is accepted.
  if (memory.size() < needed) return base::unexpected(SaveLayoutError::MemoryTooSmall{memory.size(), needed});
  return memory;
}

std::span<const std::uint8_t> SaveLayout::spare_area(std::span<const std::uint8_t> memory) const noexcept {
  const std::uint64_t needed = needed_size();
  // These are the bytes past the layout. Memory no larger than needed_size has none and gives an
  // empty span.
  if (memory.size() <= needed) return {};
  return memory.subspan(static_cast<std::size_t>(needed));
}

std::span<std::uint8_t> SaveLayout::spare_area_mut(std::span<std::uint8_t> memory) const noexcept {
  const std::uint64_t needed = needed_size();
  if (memory.size() <= needed) return {};
  return memory.subspan(static_cast<std::size_t>(needed));
}

// offset (moved for the revision)   width   meaning
// 0                                  4       copy size
// 4 + 8i                             4       entry i pointer (0 ends the list)
// 8 + 8i                             4       entry i size
base::Expected<SaveLayout, SaveDataError> read_save_descriptor(RomImage rom) {
  const base::ByteReader r(rom);
  // The descriptor's own position moves with the ROM revision, so one constant serves both
  // revisions.
  const std::size_t at = rom_offset_for_revision(rom, kSaveDescriptorOffset);
  const auto stored_copy_size = r.u32(at);
  if (!stored_copy_size) return base::unexpected(too_short(rom, "save descriptor"));

  struct Entry {
    std::uint32_t pointer;
    std::uint32_t size;
  };
  std::vector<Entry> entries;
  // At most kSaveDescriptorEntries entries are read, and a zero pointer ends the list early.
  // Running off the end of the ROM before either happens is an error.
  for (std::size_t i = 0; i < kSaveDescriptorEntries; ++i) {
    const auto pointer = r.u32(at + 4 + 8 * i);
    if (!pointer) return base::unexpected(too_short(rom, "save descriptor"));
    if (*pointer == 0) break;
    const auto size = r.u32(at + 8 + 8 * i);
    if (!size) return base::unexpected(too_short(rom, "save descriptor"));
    entries.push_back({*pointer, *size});
  }
  if (entries.empty()) return base::unexpected(not_understood("no entries"));

  // Entry 0 is the header: its pointer must lead into ROM, and its bytes are copied into the
  // layout. The other entries add only their sizes as blocks, and their pointers are not used.
  const auto header_at = rom_offset_of_pointer(entries[0].pointer);
  if (!header_at) return base::unexpected(not_understood("the header is not in ROM"));
  const auto header = r.slice(*header_at, entries[0].size);
  if (!header) return base::unexpected(too_short(rom, "save header"));

  SaveLayout layout;
  layout.header.assign(header->begin(), header->end());
  for (std::size_t i = 1; i < entries.size(); ++i) layout.blocks.push_back(entries[i].size);
  // The stored copy size must equal the one computed from the entries, for example 308 for blocks
  // {100, 200}.
  if (layout.copy_size() != *stored_copy_size) {
    return base::unexpected(not_understood("the copy size does not match"));
  }
  // copies and memory_size are not set here and keep the values SaveLayout starts with.
  if (layout.needed_size() > layout.memory_size) {
    return base::unexpected(not_understood("the copies overflow the memory"));
  }
  return layout;
}

base::Expected<std::optional<std::span<const std::uint8_t>>, SaveLayoutError> read_save_block(
    std::span<const std::uint8_t> memory, const SaveLayout& layout, std::size_t copy, std::size_t block) {
  // Layout problems come back as errors. A block whose sum does not match comes back as an empty
  // optional instead.
  const auto place = place_block(memory.size(), layout, copy, block);
  if (!place) return base::unexpected(place.error());
  const auto bytes = memory.subspan(place->offset, place->size);
  // This dereference cannot fail, because place_block has checked that the block and its sum lie
  // inside memory.
  const std::uint32_t stored = *base::ByteReader(memory).u32(place->offset + place->size);
  if (stored != save_checksum(bytes)) return std::optional<std::span<const std::uint8_t>>{};
  return std::optional{bytes};
}

base::Expected<void, SaveLayoutError> write_save_block(std::span<std::uint8_t> memory, const SaveLayout& layout,
                                                       std::size_t copy, std::size_t block,
                                                       std::span<const std::uint8_t> data) {
  // This check must come before data.size() is compared with blocks[block], which would otherwise
  // index past the end of the block list.
  if (!layout.block_offset(copy, block)) return base::unexpected(SaveLayoutError::NoSuchBlock{copy, block});
  if (data.size() != layout.blocks[block]) {
    return base::unexpected(SaveLayoutError::WrongBlockSize{block, layout.blocks[block], data.size()});
  }
  const auto place = place_block(memory.size(), layout, copy, block);
  if (!place) return base::unexpected(place.error());
  // The data and a fresh sum are written together, so the block reads back as valid.
  std::copy(data.begin(), data.end(), memory.begin() + static_cast<std::ptrdiff_t>(place->offset));
  base::ByteWriter(memory).u32(place->offset + place->size, save_checksum(data));
  return {};
}

std::vector<std::uint8_t> blank_save_image(const SaveLayout& layout) {
  // The image is at least memory_size bytes, and grows to needed_size if the layout needs more.
  // Bytes past the blocks stay 0xFF.
  const auto size = static_cast<std::size_t>(std::max<std::uint64_t>(layout.memory_size, layout.needed_size()));
  std::vector<std::uint8_t> memory(size, 0xFF);
  std::copy(layout.header.begin(), layout.header.end(), memory.begin());
  const std::size_t blocks_end = static_cast<std::size_t>(layout.needed_size());
  // Every block and every sum of zero bytes is zero.
  std::fill(memory.begin() + static_cast<std::ptrdiff_t>(layout.header.size()),
            memory.begin() + static_cast<std::ptrdiff_t>(blocks_end), std::uint8_t{0});
  return memory;
}

std::uint32_t save_checksum(std::span<const std::uint8_t> bytes) noexcept {
  std::uint32_t sum = 0;
  const std::uint8_t* p = bytes.data();
  // A plain byte sum modulo 2^32. Zero bytes sum to 0, and an empty span gives 0.
  for (std::size_t i = 0, n = bytes.size(); i < n; ++i) sum += p[i];
  return sum;
}

}  // namespace formats
