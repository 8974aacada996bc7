#pragma once

// The cartridge's save memory: a header, two copies of the blocks (each block followed by the
// 32-bit wrapping sum of its bytes), then a spare area up to the memory's size. The layout comes
// from a descriptor in the ROM.
//
//   descriptor (0x666E54, revision 1)
//   offset   width   meaning
//   0        4       copy size: every block plus its 4-byte sum
//   4 + 8i   4       entry i: ROM pointer, 0 ends the list (at most 16 entries)
//   8 + 8i   4       entry i: size in bytes
//
// Entry 0 points at the header bytes; entries 1 onward are the blocks, of which only the sizes
// count.
//
//   memory
//   0                                           header
//   header + c × copy size + Σ(size + 4) before b   block b of copy c, then its sum
//   header + copies × copy size                 spare area to the end
//
// Save memory comes from files that users and emulators write, so every block and spare-area
// operation checks the memory's length itself; sizes are summed in 64 bits and saturate.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "base/format.hpp"
#include "formats/rom.hpp"

namespace formats {

inline constexpr std::size_t kSaveDescriptorOffset = 0x666E54;
inline constexpr std::size_t kSaveDescriptorEntries = 16;
inline constexpr std::size_t kSaveMemorySize = 0x8000;
inline constexpr std::size_t kSaveCopies = 2;

struct SaveDataError {
  // The ROM (of `len` bytes) ends before the part named by `what`.
  struct TooShort {
    std::size_t len;
    std::string what;
    friend bool operator==(const TooShort&, const TooShort&) = default;
  };
  struct Descriptor {
    std::string reason;
    friend bool operator==(const Descriptor&, const Descriptor&) = default;
  };
  using Kind = std::variant<TooShort, Descriptor>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> SaveDataError(Case c) : kind(std::move(c)) {}

  Kind kind;
  // The table and its image offset when the reader knows them ("the starting characters at
  // 0x66c8d0"): where the failure was met, not part of it, so two errors compare by their kind.
  std::string location;
  // "cannot read " and the location, or nothing without one: the context an error chain shows.
  std::string where() const;
  friend constexpr bool operator==(const SaveDataError& a, const SaveDataError& b) { return a.kind == b.kind; }
};
std::string to_string(const SaveDataError& e);
std::string debug_string(const SaveDataError& e);

struct SaveLayoutError {
  struct MemoryTooSmall {
    std::size_t len;
    std::uint64_t needed;
    friend bool operator==(const MemoryTooSmall&, const MemoryTooSmall&) = default;
  };
  struct NoSuchBlock {
    std::size_t copy;
    std::size_t block;
    friend bool operator==(const NoSuchBlock&, const NoSuchBlock&) = default;
  };
  struct WrongBlockSize {
    std::size_t block;
    std::size_t expected;
    std::size_t actual;
    friend bool operator==(const WrongBlockSize&, const WrongBlockSize&) = default;
  };
  using Kind = std::variant<MemoryTooSmall, NoSuchBlock, WrongBlockSize>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> SaveLayoutError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const SaveLayoutError&, const SaveLayoutError&) = default;
};
std::string to_string(const SaveLayoutError& e);
std::string debug_string(const SaveLayoutError& e);

struct SaveLayout {
  std::vector<std::uint8_t> header;
  std::vector<std::size_t> blocks;  // sizes in bytes
  std::size_t copies = kSaveCopies;
  std::size_t memory_size = kSaveMemorySize;

  // Σ (size + 4) over the blocks; saturates at the largest u64.
  std::uint64_t copy_size() const noexcept;
  // header + copies × copy size; saturates.
  std::uint64_t needed_size() const noexcept;
  // Where block `block` of copy `copy` starts, for numbers in range.
  std::optional<std::uint64_t> block_offset(std::size_t copy, std::size_t block) const noexcept;

  [[nodiscard]] base::Expected<std::span<const std::uint8_t>, SaveLayoutError> check_memory(
      std::span<const std::uint8_t> memory) const;
  // Everything from the needed size to the end (empty when the memory is not longer).
  std::span<const std::uint8_t> spare_area(std::span<const std::uint8_t> memory) const noexcept;
  std::span<std::uint8_t> spare_area_mut(std::span<std::uint8_t> memory) const noexcept;

  friend bool operator==(const SaveLayout&, const SaveLayout&) = default;
};

[[nodiscard]] base::Expected<SaveLayout, SaveDataError> read_save_descriptor(RomImage rom);

// The block's bytes when the sum stored after them matches, nothing when it does not. Copy and block
// are checked first, then that the memory holds the layout's needed size.
[[nodiscard]] base::Expected<std::optional<std::span<const std::uint8_t>>, SaveLayoutError> read_save_block(
    std::span<const std::uint8_t> memory, const SaveLayout& layout, std::size_t copy, std::size_t block);

// Copies the data into the block and stores its sum. Checks copy and block, then the data's size,
// then the memory's length; on an error nothing is written.
[[nodiscard]] base::Expected<void, SaveLayoutError> write_save_block(std::span<std::uint8_t> memory,
                                                                     const SaveLayout& layout, std::size_t copy,
                                                                     std::size_t block,
                                                                     std::span<const std::uint8_t> data);

// max(memory size, needed size) bytes of 0xFF with the header at 0 and every block of every copy
// zero with a stored sum of 0. For layouts read from a descriptor (at most 32 KiB).
std::vector<std::uint8_t> blank_save_image(const SaveLayout& layout);

// The wrapping 32-bit sum of the bytes.
std::uint32_t save_checksum(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace formats

BASE_FORMAT_WITH_TO_STRING(formats::SaveDataError);
BASE_FORMAT_WITH_TO_STRING(formats::SaveLayoutError);
