#pragma once

// Builds synthetic cartridge images for tests, fixtures and benchmarks.
//
// Written from the cartridge's data formats, never by calling the readers it feeds, so a reader
// test checks the reader against an independent description of the bytes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace romkit {

inline constexpr std::size_t kDefaultRomSize = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxRomSize = 32 * 1024 * 1024;
inline constexpr std::uint32_t kRomBase = 0x08000000;

enum class Revision : std::uint8_t { R0 = 0, R1 = 1 };

struct HeaderFields {
  std::string title = "VORAK TELLAN";  // at most 12 bytes, NUL padded
  std::string game_code = "KQVJ";
  std::string maker_code = "A4";
  std::uint8_t fixed = 0x96;
  std::optional<std::uint8_t> version;     // the builder's revision when unset
  std::optional<std::uint8_t> complement;  // the correct one when unset
};

// Where a revision-1 offset lies in a revision-0 image.
std::size_t revision0_offset(std::size_t revision1_offset);

class RomBuilder {
 public:
  explicit RomBuilder(Revision revision = Revision::R1, std::size_t size = kDefaultRomSize);

  Revision revision() const { return revision_; }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() && { return std::move(bytes_); }

  void write_header(const HeaderFields& fields = {});

  // Raw writes at an image offset, unchecked for overlap (broken variants use them freely).
  void write(std::size_t offset, std::span<const std::uint8_t> data);
  void write_u8(std::size_t offset, std::uint8_t value);
  void write_u16(std::size_t offset, std::uint16_t value);
  void write_u32(std::size_t offset, std::uint32_t value);
  // Stores 0x08000000 + target at `offset`.
  void write_pointer(std::size_t offset, std::size_t target);

  // The image offset of a revision-1 offset in this builder's revision.
  std::size_t offset_for(std::size_t revision1_offset) const;
  // Writes data at a revision-1 offset (moved for revision 0). Overlapping an earlier placement or
  // allocation stops the program: two fixtures claiming the same bytes is a fixture bug.
  std::size_t place(std::size_t revision1_offset, std::span<const std::uint8_t> data);
  std::size_t place_pointer(std::size_t revision1_offset, std::size_t target);
  // Like place, for a table the cartridge lays over others: bytes that earlier placements claimed
  // must already hold the same values (the tables describe one image), the rest is claimed.
  std::size_t place_shared(std::size_t revision1_offset, std::span<const std::uint8_t> data);

  // Reserves space after everything else (the image grows; up to 32 MiB) and returns its offset.
  std::size_t allocate(std::size_t size, std::size_t align = 4);
  // allocate + write.
  std::size_t add(std::span<const std::uint8_t> data, std::size_t align = 4);

 private:
  void claim(std::size_t offset, std::size_t length);

  Revision revision_;
  std::vector<std::uint8_t> bytes_;
  std::size_t free_ = 0;
  std::map<std::size_t, std::size_t> claimed_;  // begin -> end of every claimed range
};

}  // namespace romkit
