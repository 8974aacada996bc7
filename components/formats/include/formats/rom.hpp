#pragma once

// The cartridge image, its two revisions and ROM pointers.
//
// Every offset the program holds as a constant is a revision-1 offset; for a revision-0 image it is
// moved by a table of (start, delta) rows. Pointers stored in the image already point into that
// image and are never moved.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace formats {

// The cartridge image as read from the ROM file, lent read-only to every reader.
using RomImage = std::span<const std::uint8_t>;

inline constexpr std::uint32_t kRomBase = 0x08000000;
// The largest cartridge image: the 32 MiB the handheld can address. Readers of ROM files take no more.
inline constexpr std::uint64_t kMaxRomBytes = 33'554'432;

enum class RomRevision : std::uint8_t { Revision0 = 0, Revision1 = 1 };

struct RevisionOffset {
  std::uint64_t start;
  std::int64_t delta;
};

struct TextOffsetCorrection {
  std::string_view key;
  std::uint64_t index;
  std::uint64_t threshold;
  std::int64_t delta;
};

// How revision-1 offsets move in revision 0, ascending by start.
std::span<const RevisionOffset> revision_offsets() noexcept;
// Byte offsets inside text strings that differ between the revisions.
std::span<const TextOffsetCorrection> text_offset_corrections() noexcept;

// Revision 0 exactly when the image is at least 189 bytes, "KQVJ" stands at 0xAC and 0xBC holds 0.
// Decided from the raw bytes; no valid header is needed.
RomRevision rom_revision(RomImage rom) noexcept;

std::size_t rom_offset_for_revision(RomImage rom, std::size_t offset) noexcept;
std::uint32_t rom_pointer_for_revision(RomImage rom, std::uint32_t pointer) noexcept;
std::size_t correct_text_offset(bool is_revision_1, std::string_view key, std::size_t index,
                                std::size_t offset) noexcept;

// The ROM offset a stored pointer names: the value minus 0x08000000 when its top byte is at least 8,
// else nothing (each reader refuses it with its own error). The offset is not checked against the
// image.
constexpr std::optional<std::size_t> rom_offset_of_pointer(std::uint32_t pointer) noexcept {
  if (pointer < kRomBase) return std::nullopt;
  return static_cast<std::size_t>(pointer - kRomBase);
}

// Reads the 4-byte pointer at `position` and converts it as above; nothing when the 4 bytes do not
// lie inside the image or the pointer is below 0x08000000.
std::optional<std::size_t> read_rom_pointer(RomImage rom, std::size_t position) noexcept;

}  // namespace formats
