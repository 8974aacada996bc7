/*
 * Moves ROM offsets and pointers when the image is revision 0 and leaves them unchanged for
 * revision 1. rom_revision tells the two apart from the header's game code and version byte. For
 * revision 0, an offset moves by the delta of the last kRevisionOffsets row that starts at or
 * before it. correct_text_offset separately applies a delta from kTextOffsetCorrections, chosen by
 * key, index and threshold.
 */
#include "formats/rom.hpp"

#include <array>
#include <limits>

#include "base/bytes.hpp"

namespace formats {
namespace {

// The rows are sorted by start, and move_for_revision_0 relies on this order to stop at the first
// row past the offset.
constexpr std::array<RevisionOffset, 15> kRevisionOffsets{{
    {223792, -148},
    {322248, -152},
    {336272, -180},
    {349004, -236},
    {356584, -216},
    {363916, -200},
    {365864, -280},
    {5463660, -420},
    {6774032, -424},
    {7113660, -420},
    {7335252, -416},
    {7351528, -380},
    {7374124, -452},
    {7709088, -516},
    {7713868, -520},
}};

constexpr std::array<TextOffsetCorrection, 28> kTextOffsetCorrections{{
    {"battle", 12, 122, -2},
    {"battle", 221, 1041, +2},
    {"battle-label", 21, 3455, +2},
    {"battle-label", 31, 4441, +2},
    {"battle-text", 133, 1747, +2},
    {"dialogue", 63, 163, +1},
    {"dialogue", 71, 78, +1},
    {"dialogue", 207, 70, +2},
    {"dialogue", 216, 801, +1},
    {"dialogue", 299, 2034, -2},
    {"dialogue", 301, 1561, -2},
    {"dialogue", 301, 2427, -4},
    {"dialogue", 330, 80, -2},
    {"dialogue", 334, 74, +1},
    {"dialogue", 338, 126, -1},
    {"dialogue", 349, 124, +1},
    {"dialogue", 367, 869, -2},
    {"dialogue", 372, 140, -1},
    {"dialogue", 376, 144, -1},
    {"dialogue", 380, 140, -1},
    {"dialogue", 384, 592, -1},
    {"dialogue", 511, 887, +1},
    {"dialogue", 558, 1157, +1},
    {"dialogue", 608, 100, +1},
    {"dialogue", 621, 595, +1},
    {"item", 147, 3378, +2},
    {"system", 4, 190, -4},
    {"vorak-guide", 428, 18, -2},
}};

// offset + delta, clamped to [0, SIZE_MAX].
constexpr std::size_t add_delta_saturating(std::size_t offset, std::int64_t delta) noexcept {
  if (delta < 0) {
    // delta + 1 is negated and 1 added back, so that INT64_MIN cannot overflow. For delta -148,
    // down is 147 + 1 = 148.
    const auto down = static_cast<std::uint64_t>(-(delta + 1)) + 1;
    return down > offset ? 0 : offset - static_cast<std::size_t>(down);
  }
  const auto up = static_cast<std::uint64_t>(delta);
  constexpr auto kMax = std::numeric_limits<std::size_t>::max();
  return up > kMax - offset ? kMax : offset + static_cast<std::size_t>(up);
}

std::size_t move_for_revision_0(std::size_t offset) noexcept {
  const RevisionOffset* row = nullptr;
  for (const auto& candidate : kRevisionOffsets) {
    // This keeps the last row with start <= offset. Offset 330000 picks {322248, -152} and becomes
    // 329848, while offsets below 223792 are not moved.
    if (candidate.start > offset) break;
    row = &candidate;
  }
  return row == nullptr ? offset : add_delta_saturating(offset, row->delta);
}

}  // namespace

std::span<const RevisionOffset> revision_offsets() noexcept { return kRevisionOffsets; }
std::span<const TextOffsetCorrection> text_offset_corrections() noexcept { return kTextOffsetCorrections; }

RomRevision rom_revision(RomImage rom) noexcept {
  constexpr std::size_t kGameCodeOffset = 0xAC;
  constexpr std::size_t kVersionOffset = 0xBC;
  // Reading the version byte at 0xBC needs 189 bytes. Shorter images, other game codes and nonzero
  // versions all count as revision 1.
  if (rom.size() < 189) return RomRevision::Revision1;
  const bool supported = rom[kGameCodeOffset] == 'K' && rom[kGameCodeOffset + 1] == 'Q' &&
                         rom[kGameCodeOffset + 2] == 'V' && rom[kGameCodeOffset + 3] == 'J';
  return supported && rom[kVersionOffset] == 0 ? RomRevision::Revision0 : RomRevision::Revision1;
}

std::size_t rom_offset_for_revision(RomImage rom, std::size_t offset) noexcept {
  if (rom_revision(rom) == RomRevision::Revision1) return offset;
  return move_for_revision_0(offset);
}

std::uint32_t rom_pointer_for_revision(RomImage rom, std::uint32_t pointer) noexcept {
  // Pointers below kRomBase are left alone. Any other pointer has its offset from kRomBase moved
  // and then rebased.
  if (pointer < kRomBase || rom_revision(rom) == RomRevision::Revision1) return pointer;
  const std::size_t moved = move_for_revision_0(pointer - kRomBase);
  if (moved >= 0xF8000000u) return pointer;
  return static_cast<std::uint32_t>(moved) + kRomBase;
}

std::size_t correct_text_offset(bool is_revision_1, std::string_view key, std::size_t index,
                                std::size_t offset) noexcept {
  if (is_revision_1) return offset;
  // Rows are searched from the end, so of two rows for the same key and index, the later one wins
  // once its threshold is reached. Dialogue 301 at offset 2500 moves by -4 to 2496, while offset
  // 2000 only meets the 1561 row and moves by -2 to 1998. At most one row applies.
  for (auto it = kTextOffsetCorrections.rbegin(); it != kTextOffsetCorrections.rend(); ++it) {
    if (it->key == key && it->index == index && it->threshold <= offset) return add_delta_saturating(offset, it->delta);
  }
  return offset;
}

std::optional<std::size_t> read_rom_pointer(RomImage rom, std::size_t position) noexcept {
  // Fewer than four bytes at position give nullopt. Otherwise the 32-bit value is converted by
  // rom_offset_of_pointer.
  const auto value = base::ByteReader(rom).u32(position);
  if (!value) return std::nullopt;
  return rom_offset_of_pointer(*value);
}

}  // namespace formats
